/*
 * Converts between the numeric forms the CGM encodings use and ordinary values, and maps element
 * names and enumeration words to numbers and back. The tables (cgmRealPrecisions, the per-class
 * name arrays and the word lists) are fixed at static initialisation, so each lookup is a bounds
 * check or a short linear scan over constant data. The numeric converters clamp rather than fail:
 * out-of-range input gives a boundary value, and NaN gives zero. Keyword lookup compares
 * normalised forms on both sides, so callers must normalise a keyword with cgmNormaliseKeyword
 * before passing it to cgmFindElement.
 */
#include "vek/cgm/cgm_encoding.h"

#include <cctype>
#include <cmath>
#include <iterator>

// The code is bits / 8 - 1 for the four listed widths, so cgmBytesOfPrecision(code) = code + 1
// inverts it; widths such as 12 or 0 give -1.
int cgmPrecisionCodeOfBits(long bits)
{
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    default: return -1;
    }
}

// Indexed by CgmRealCode, so the row order must match the enum. Rows 0 and 1 hold the IEEE single
// and double limits; rows 2 and 3 are fixed point with equal whole and fraction widths.
// cgmBytesOfReal sums the two widths, so row 0 gives (9 + 23) / 8 = 4 bytes.
const CgmRealPrecision cgmRealPrecisions[4] = {
    {.form = 0, .wholeBits = 9, .fractionBits = 23, .digits = 6,
     .minimum = -3.4028234663852886e38, .maximum = 3.4028234663852886e38},
    {.form = 0, .wholeBits = 12, .fractionBits = 52, .digits = 15,
     .minimum = -1.7976931348623157e308, .maximum = 1.7976931348623157e308},
    {.form = 1, .wholeBits = 16, .fractionBits = 16, .digits = 5,
     .minimum = -32768.99998474121, .maximum = 32767.99998474121},
    {.form = 1, .wholeBits = 32, .fractionBits = 32, .digits = 9,
     .minimum = -2147483649.0, .maximum = 2147483648.0},
};

// A linear search over the four rows in which the first match wins. Example: (1, 16, 16) matches
// row 2, kCgmFixed32, while (0, 8, 24) matches nothing and gives -1.
int cgmRealCodeOfTriple(long form, long wholeBits, long fractionBits)
{
    for (int code = 0; code < 4; ++code) {
        const CgmRealPrecision& p = cgmRealPrecisions[code];
        if (p.form == form && p.wholeBits == wholeBits && p.fractionBits == fractionBits)
            return code;
    }
    return -1;
}

// Eight bytes or more take the full int64_t range directly, because the shift below would need 1
// << 63, which int64_t cannot hold.
CgmIntegerRange cgmIntegerRange(int bytes)
{
    if (bytes >= 8)
        return {.minimum = INT64_MIN, .maximum = INT64_MAX};
    // This is the two's-complement range of the width: bytes = 2 gives half = 32768, so the range
    // is -32768..32767.
    const int64_t half = int64_t{1} << (8 * bytes - 1);
    return {.minimum = -half, .maximum = half - 1};
}

void cgmFixedFromReal(double value, int fractionBits, int64_t* whole, uint64_t* fraction)
{
    const double scale = std::ldexp(1.0, fractionBits);
    // The whole part has as many bits as the fraction (16 or 32). Clamp so
    // that it fits its field; NaN becomes 0.
    const double lowest = -std::ldexp(1.0, fractionBits - 1);
    // highest is one fraction step below 2^(fractionBits-1). With 16 bits the range is -32768 to
    // 32767.99998474121.
    const double highest = -lowest - 1.0 / scale;
    // The test is written as a negated >= so that NaN, for which every comparison is false, enters
    // this branch and is then told apart from a low value.
    if (!(value >= lowest))
        value = std::isnan(value) ? 0.0 : lowest;
    if (value > highest)
        value = highest;
    // floor, not trunc, rounds the whole part toward minus infinity so the fraction stays
    // non-negative. With 16 bits, -1.25 gives whole -2 and fraction trunc(0.75 * 65536) = 49152.
    const double w = std::floor(value);
    *whole = static_cast<int64_t>(w);
    // Rounding in the product can reach scale when value - w is just below 1. The cap keeps the
    // fraction at or below scale - 1, inside fractionBits bits.
    double f = std::trunc((value - w) * scale);
    *fraction = f >= scale ? static_cast<uint64_t>(scale - 1) : static_cast<uint64_t>(f);
}

double cgmRealFromFixed(int64_t whole, uint64_t fraction, int fractionBits)
{
    // This inverts cgmFixedFromReal as whole + fraction / 2^fractionBits. With 16 bits, whole -2
    // and fraction 49152 give -2 + 0.75 = -1.25.
    return static_cast<double>(whole) + std::ldexp(static_cast<double>(fraction), -fractionBits);
}

int64_t cgmIntegerVdc(double value, int bytes)
{
    if (std::isnan(value))
        return 0;
    const CgmIntegerRange range = cgmIntegerRange(bytes);
    // The limits are compared as doubles before any cast, so no out-of-range value reaches
    // static_cast<int64_t>. For 8 bytes, INT64_MAX rounds up to 2^63 as a double, and the >= below
    // catches it.
    if (value <= static_cast<double>(range.minimum))
        return range.minimum;
    if (value >= static_cast<double>(range.maximum))
        return range.maximum;
    // Example with 1 byte: 200.7 gives 127 and -3.9 gives -3.
    return static_cast<int64_t>(std::trunc(value));
}

uint32_t cgmComponentValue(double component, int bits)
{
    // top is the largest value of the width, 255 for 8 bits. So 0.5 gives 127.5, truncated to 127,
    // and 1.2 clamps to 255.
    const double top = std::ldexp(1.0, bits) - 1;
    const double v = component * top;
    // The negated test sends NaN, zero and negative products all to 0.
    if (!(v > 0))
        return 0;
    return v >= top ? static_cast<uint32_t>(top) : static_cast<uint32_t>(v);
}

namespace {

// Writer names by class, indexed by id.
const char* const class0Names[] = {nullptr, "BEGMF", "ENDMF", "BEG_PIC", "BEG_PIC_BODY", "END_PIC"};
// Class 1 starts at id 0 with END_MF_DEFAULTS. Every other class has null at id 0, so
// cgmElementName returns null for id 0 there.
const char* const class1Names[] = {
    "END_MF_DEFAULTS", "MF_VERSION", "MF_DESC", "VDC_TYPE", "INTEGER_PREC", "REAL_PREC",
    "INDEX_PREC", "COLR_PREC", "COLR_INDEX_PREC", "MAX_COLR_INDEX", "COLR_VALUE_EXT",
    "MF_ELEM_LIST", "BEG_MF_DEFAULTS", "FONT_LIST", "CHAR_SET_LIST", "CHAR_CODING"};
const char* const class2Names[] = {nullptr, "SCALE_MODE", "COLR_MODE", "LINE_WIDTH_MODE",
                                   "MARKER_SIZE_MODE", "EDGE_WIDTH_MODE", "VDC_EXT", "BACK_COLR"};
const char* const class3Names[] = {nullptr, "VDC_INTEGER_PREC", "VDC_REAL_PREC", "AUX_COLR",
                                   "TRANSPARENCY", "CLIP_RECT", "CLIP"};
const char* const class4Names[] = {
    nullptr, "LINE", "DISJT_LINE", "MARKER", "TEXT", "RESTR_TEXT", "APND_TEXT", "POLYGON",
    "POLYGON_SET", "CELL_ARRAY", "GDP", "RECT", "CIRCLE", "ARC_3_PT", "ARC_3_PT_CLOSE", "ARC_CTR",
    "ARC_CTR_CLOSE", "ELLIPSE", "ELLIP_ARC", "ELLIP_ARC_CLOSE"};
const char* const class5Names[] = {
    nullptr, "LINE_INDEX", "LINE_TYPE", "LINE_WIDTH", "LINE_COLR", "MARKER_INDEX", "MARKER_TYPE",
    "MARKER_SIZE", "MARKER_COLR", "TEXT_INDEX", "TEXT_FONT_INDEX", "TEXT_PREC", "CHAR_EXPAN",
    "CHAR_SPACE", "TEXT_COLR", "CHAR_HEIGHT", "CHAR_ORI", "TEXT_PATH", "TEXT_ALIGN",
    "CHAR_SET_INDEX", "ALT_CHAR_SET_INDEX", "FILL_INDEX", "INT_STYLE", "FILL_COLR", "HATCH_INDEX",
    "PAT_INDEX", "EDGE_INDEX", "EDGE_TYPE", "EDGE_WIDTH", "EDGE_COLR", "EDGE_VIS", "FILL_REF_PT",
    "PAT_TABLE", "PAT_SIZE", "COLR_TABLE", "ASF"};
const char* const class6Names[] = {nullptr, "ESCAPE", "DOMAIN_RING"};
const char* const class7Names[] = {nullptr, "MESSAGE", "APPL_DATA"};

// Pairs each name table with its element count, taken by std::size at compile time. cgmElementName
// and cgmFindElement check ids against this count.
struct NameTable {
    const char* const* names;
    int count;
};
#define CGM_NAMES(table) {.names = table, .count = static_cast<int>(std::size(table))}
const NameTable elementNames[] = {
    CGM_NAMES(class0Names), CGM_NAMES(class1Names), CGM_NAMES(class2Names), CGM_NAMES(class3Names),
    CGM_NAMES(class4Names), CGM_NAMES(class5Names), CGM_NAMES(class6Names), CGM_NAMES(class7Names),
};

}  // namespace

// Returns null for a class outside the table, an id outside its class's names, or a slot that
// holds null.
const char* cgmElementName(int elementClass, int id)
{
    if (elementClass < 0 || elementClass >= static_cast<int>(std::size(elementNames)))
        return nullptr;
    const NameTable& table = elementNames[elementClass];
    return id >= 0 && id < table.count ? table.names[id] : nullptr;
}

// Example: "BEG_PIC" and "beg_$pic" both give "begpic". Each character is cast to unsigned char
// before tolower, so bytes above 127 are not passed as negative values.
std::string cgmNormaliseKeyword(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    for (char c : word)
        if (c != '_' && c != '$')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Scans every class and id in order, normalising each stored name on every call, and returns the
// first match. The keyword itself is not normalised here, so "BEG_PIC" finds nothing while
// "begpic" gives class 0, id 3. The outputs are written only on success, and null slots are
// skipped.
bool cgmFindElement(std::string_view keyword, int* elementClass, int* id)
{
    if (keyword.empty())
        return false;
    for (int c = 0; c < static_cast<int>(std::size(elementNames)); ++c)
        for (int i = 0; i < elementNames[c].count; ++i) {
            const char* name = elementNames[c].names[i];
            if (name && cgmNormaliseKeyword(name) == keyword) {
                *elementClass = c;
                *id = i;
                return true;
            }
        }
    return false;
}

namespace {
const char* const vdcTypeWords[] = {"integer", "real"};
const char* const scaleModeWords[] = {"abstract", "metric"};
const char* const colourModeWords[] = {"indexed", "direct"};
const char* const widthModeWords[] = {"abstract", "scaled"};
const char* const onOffWords[] = {"OFF", "ON"};
// The same column for the string after either flag.
const char* const finalFlagWords[] = {"NOT_FINAL", "   FINAL"};
const char* const edgeFlagWords[] = {"invis", "vis", "closeinvis", "closevis"};
const char* const arcClosureWords[] = {"pie", "chord"};
const char* const textPrecisionWords[] = {"STRING", "CHAR", "STROKE"};
const char* const textPathWords[] = {"RIGHT", "LEFT", "UP", "DOWN"};
const char* const horizontalAlignWords[] = {"NORMHORIZ", "LEFT", "CTR", "RIGHT", "CONTHORIZ"};
const char* const verticalAlignWords[] = {"NORMVERT", "TOP", "CAP", "HALF", "BASE", "BOTTOM", "CONTVERT"};
const char* const interiorStyleWords[] = {"HOLLOW", "SOLID", "PAT", "HATCH", "EMPTY"};
const char* const asfTypeWords[] = {
    "LINE_TYPE", "LINE_WIDTH", "LINE_COLR", "MARKER_TYPE", "MARKER_SIZE", "MARKER_COLR",
    "TEXT_FONT_INDEX", "TEXT_PREC", "CHAR_EXP", "CHAR_SPACE", "TEXT_COLR", "INT_STYLE",
    "FILL_COLR", "HATCH_INDEX", "PAT_INDEX", "EDGE_TYPE", "EDGE_WIDTH", "EDGE_COLR", "ALL",
    "ALL_LINE", "ALL_MARKER", "ALL_TEXT", "ALL_FILL", "ALL_EDGE"};
const char* const asfValueWords[] = {"INDIV", "BUNDLED"};
const char* const messageActionWords[] = {"NOACTION", "ACTION"};
const char* const charSetTypeWords[] = {"std94", "std96", "std94multibyte", "std96multibyte", "completecode"};
const char* const charCodingWords[] = {"basic7bit", "basic8bit", "extd7bit", "extd8bit"};
// As with CGM_NAMES, the count comes from std::size, so each list's count equals its array length.
#define CGM_WORDS(table) {.words = table, .count = static_cast<int>(std::size(table))}
}  // namespace

// The position in each array is the encoded value, so reordering the words changes the numbers
// both read and written.
const CgmWordList cgmWordsVdcType = CGM_WORDS(vdcTypeWords);
const CgmWordList cgmWordsScaleMode = CGM_WORDS(scaleModeWords);
const CgmWordList cgmWordsColourMode = CGM_WORDS(colourModeWords);
const CgmWordList cgmWordsWidthMode = CGM_WORDS(widthModeWords);
const CgmWordList cgmWordsOnOff = CGM_WORDS(onOffWords);
const CgmWordList cgmWordsFinalFlag = CGM_WORDS(finalFlagWords);
const CgmWordList cgmWordsEdgeFlag = CGM_WORDS(edgeFlagWords);
const CgmWordList cgmWordsArcClosure = CGM_WORDS(arcClosureWords);
const CgmWordList cgmWordsTextPrecision = CGM_WORDS(textPrecisionWords);
const CgmWordList cgmWordsTextPath = CGM_WORDS(textPathWords);
const CgmWordList cgmWordsHorizontalAlign = CGM_WORDS(horizontalAlignWords);
const CgmWordList cgmWordsVerticalAlign = CGM_WORDS(verticalAlignWords);
const CgmWordList cgmWordsInteriorStyle = CGM_WORDS(interiorStyleWords);
const CgmWordList cgmWordsAsfType = CGM_WORDS(asfTypeWords);
const CgmWordList cgmWordsAsfValue = CGM_WORDS(asfValueWords);
const CgmWordList cgmWordsMessageAction = CGM_WORDS(messageActionWords);
const CgmWordList cgmWordsCharSetType = CGM_WORDS(charSetTypeWords);
const CgmWordList cgmWordsCharCoding = CGM_WORDS(charCodingWords);

// Negative and too-large values both give "" rather than null, so the result can be written out
// directly.
const char* cgmWord(const CgmWordList& list, int value)
{
    return value >= 0 && value < list.count ? list.words[value] : "";
}
