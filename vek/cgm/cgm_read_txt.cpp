// Clear-text token readers (ISO 8632-4 lexical rules). They read straight
// from the file, one character at a time, and push back at most one.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "vek/cgm/cgm_reader.h"

namespace {

// A comma counts as a separator, like white space.
bool isSeparator(int c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f' || c == ',';
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// EOF is not pushed back, so at end of file the next getc still returns EOF. The standard
// guarantees only one character of push-back.
void pushBack(CgmReader& r, int c)
{
    if (c != EOF)
        std::ungetc(c, r.file);
}

int peek(CgmReader& r)
{
    const int c = std::getc(r.file);
    pushBack(r, c);
    return c;
}

// Skips a comment whose opening "%" was read. Fails at end of file.
int skipCommentBody(CgmReader& r)
{
    for (;;) {
        const int c = std::getc(r.file);
        if (c == EOF)
            return 1;
        if (c == '%')
            return 0;
    }
}

// Separators and comments in any order and number.
int skipBlank(CgmReader& r)
{
    for (;;) {
        cgmSkipSeparators(r, nullptr);
        if (peek(r) != '%')
            return 0;
        std::getc(r.file);
        if (skipCommentBody(r))
            return 1;
    }
}

// The longest run of characters for which `inWord` holds.
template <class Pred>
std::string readRun(CgmReader& r, Pred inWord)
{
    std::string run;
    for (;;) {
        const int c = std::getc(r.file);
        if (c == EOF || isSeparator(c) || !inWord(c)) {
            pushBack(r, c);
            return run;
        }
        run += static_cast<char>(c);
    }
}

// A list word matches the normalised word read when they agree ignoring
// case, "_", "$" and the writer's aligning blanks.
bool wordMatches(const char* listWord, const std::string& word)
{
    size_t i = 0;
    for (const char* p = listWord; *p; ++p) {
        if (*p == '_' || *p == '$' || *p == ' ')
            continue;
        if (i == word.size() || std::tolower(static_cast<unsigned char>(*p)) != word[i])
            return false;
        ++i;
    }
    return i == word.size();
}

}  // namespace

// When run is not null, the skipped separators are appended to it. The result is always 0.
int cgmSkipSeparators(CgmReader& r, std::string* run)
{
    for (;;) {
        const int c = std::getc(r.file);
        if (!isSeparator(c)) {
            pushBack(r, c);
            return 0;
        }
        if (run)
            *run += static_cast<char>(c);
    }
}

// Unlike skipBlank, this does not skip separators before the first comment.
int cgmSkipComments(CgmReader& r)
{
    while (peek(r) == '%') {
        std::getc(r.file);
        if (skipCommentBody(r))
            return 1;
        cgmSkipSeparators(r, nullptr);
    }
    return 0;
}

// Skips any number of parentheses with blanks between them, so "(1,2)" and "1 2" read as the same
// point.
int cgmSkipParens(CgmReader& r)
{
    for (;;) {
        if (skipBlank(r))
            return 1;
        const int c = std::getc(r.file);
        if (c != '(' && c != ')') {
            pushBack(r, c);
            return 0;
        }
    }
}

int cgmReadKeywordTxt(CgmReader& r, std::string* keyword)
{
    if (skipBlank(r))
        return 1;
    const std::string token = readRun(r, [](int c) {
        return c != '/' && c != ';' && c != '%' && c != '"' && c != '(' && c != ')';
    });
    // An empty token fails only at end of file. Before another terminator it yields an empty
    // keyword.
    if (token.empty() && peek(r) == EOF)
        return 1;
    *keyword = cgmNormaliseKeyword(token);
    return 0;
}

namespace {

// A decimal integer clamped to [minimum, maximum], as a scan saturates.
int readDecimal(CgmReader& r, int64_t minimum, int64_t maximum, int64_t* value)
{
    if (skipBlank(r))
        return 1;
    int c = std::getc(r.file);
    const bool negative = c == '-';
    if (c == '-' || c == '+')
        c = std::getc(r.file);
    if (!isDigit(c)) {
        pushBack(r, c);
        return 1;
    }
    constexpr int64_t limit = int64_t{1} << 40;
    int64_t v = 0;
    for (; isDigit(c); c = std::getc(r.file))
        v = std::min(limit, v * 10 + (c - '0'));
    pushBack(r, c);
    *value = std::clamp(negative ? -v : v, minimum, maximum);
    return 0;
}

}  // namespace

int cgmReadIntegerTxt(CgmReader& r, int32_t* value)
{
    int64_t v;
    if (readDecimal(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &v))
        return 1;
    *value = static_cast<int32_t>(v);
    return 0;
}

int cgmReadRealTxt(CgmReader& r, double* value)
{
    if (skipBlank(r))
        return 1;
    std::string number;
    int c = std::getc(r.file);
    if (c == '-' || c == '+') {
        number += static_cast<char>(c);
        c = std::getc(r.file);
    }
    // Digits on either side of the point count. ".5" reads as 0.5, but a lone "." fails.
    int digits = 0;
    for (; isDigit(c); c = std::getc(r.file), ++digits)
        number += static_cast<char>(c);
    if (c == '.') {
        number += '.';
        for (c = std::getc(r.file); isDigit(c); c = std::getc(r.file), ++digits)
            number += static_cast<char>(c);
    }
    if (digits == 0) {
        pushBack(r, c);
        return 1;
    }
    // "1.5e" reads as 1.5, with the "e" consumed.
    if (c == 'e' || c == 'E') {
        // An exponent without digits is consumed and ignored, as a scan does.
        std::string exponent = "e";
        c = std::getc(r.file);
        if (c == '-' || c == '+') {
            exponent += static_cast<char>(c);
            c = std::getc(r.file);
        }
        bool any = false;
        for (; isDigit(c); c = std::getc(r.file), any = true)
            exponent += static_cast<char>(c);
        if (any)
            number += exponent;
    }
    pushBack(r, c);
    *value = std::strtod(number.c_str(), nullptr);
    return 0;
}

int cgmReadVdcTxt(CgmReader& r, double* value)
{
    if (r.vdcType != 0)
        return cgmReadRealTxt(r, value);
    int32_t v;
    if (cgmReadIntegerTxt(r, &v))
        return 1;
    *value = v;
    return 0;
}

int cgmReadPointTxt(CgmReader& r, double* x, double* y)
{
    double px, py;
    // The parentheses around a point are optional.
    if (cgmSkipParens(r) || cgmReadVdcTxt(r, &px) || cgmReadVdcTxt(r, &py) || cgmSkipParens(r))
        return 1;
    *x = px;
    *y = py;
    return 0;
}

int cgmReadColourTxt(CgmReader& r, CgmColour* colour)
{
    // Unsigned, so that components and indexes of 32 bits read whole.
    int64_t v[3] = {};
    // Direct colour reads three components. Otherwise one index is read into red.
    const int n = r.colourSelectionMode == 1 ? 3 : 1;
    for (int i = 0; i < n; ++i)
        if (readDecimal(r, 0, std::numeric_limits<uint32_t>::max(), &v[i]))
            return 1;
    *colour = {.red = static_cast<uint32_t>(v[0]), .green = static_cast<uint32_t>(v[1]),
               .blue = static_cast<uint32_t>(v[2])};
    return 0;
}

int cgmReadStringTxt(CgmReader& r, std::string* text)
{
    if (skipBlank(r))
        return 1;
    const int quote = std::getc(r.file);
    if (quote != '"' && quote != '\'') {
        pushBack(r, quote);
        return 1;
    }
    std::string out;
    out.reserve(80);
    for (;;) {
        const int c = std::getc(r.file);
        if (c == EOF)
            return 1;
        // A doubled quote character stands for one literal quote, so 'it''s' reads as it's. A
        // string that is never closed fails.
        if (c == quote) {
            const int next = std::getc(r.file);
            if (next != quote) {
                pushBack(r, next);
                break;
            }
        }
        out += static_cast<char>(c);
    }
    *text = std::move(out);
    return 0;
}

int cgmReadEnumTxt(CgmReader& r, const CgmWordList& words, int16_t* value)
{
    if (skipBlank(r))
        return 1;
    const std::string word = cgmNormaliseKeyword(
        readRun(r, [](int c) { return c != '/' && c != ';' && c != '%' && c != '"' && c != '\''; }));
    if (word.empty())
        return 1;
    // The value is the word's position in the list, and the first match wins.
    for (int k = 0; k < words.count; ++k)
        if (wordMatches(words.words[k], word)) {
            *value = static_cast<int16_t>(k);
            return 0;
        }
    return 1;
}

int cgmEndElementTxt(CgmReader& r)
{
    if (skipBlank(r))
        return 1;
    // Only ';' or '/' ends an element. Any other character is pushed back and the call fails.
    const int c = std::getc(r.file);
    if (c == ';' || c == '/')
        return 0;
    pushBack(r, c);
    return 1;
}

// Skips to the element's terminator, stepping over comments and quoted strings so that a ';'
// inside them does not end the element.
int cgmSkipElementTxt(CgmReader& r)
{
    for (;;) {
        const int c = std::getc(r.file);
        switch (c) {
        case EOF:
            return 1;
        case ';':
        case '/':
            return 0;
        case '%':
            if (skipCommentBody(r))
                return 1;
            break;
        case '"':
        case '\'': {
            std::string text;
            pushBack(r, c);
            if (cgmReadStringTxt(r, &text))
                return 1;
            break;
        }
        default:
            break;
        }
    }
}

void cgmLowerCase(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
