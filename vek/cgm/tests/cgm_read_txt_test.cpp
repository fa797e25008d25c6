// Clear-text token readers: keywords, comments, terminators, numbers,
// points, strings and enumeration words.
#include <gtest/gtest.h>

#include "cgm_test_support.h"

namespace {

// Each spelling must fold to the same lowercase keyword. Case is ignored, and underscores and '$'
// are dropped. Whitespace, form feed, commas and %...% comments before the keyword are skipped.
// Either ';' or '/' ends the element. cgmFindElement then maps the keyword to class 0, id 4.
TEST(CgmReadKeywordTxt, SpellingsOfOneKeyword)
{
    // The last spelling opens with an empty comment "%%", so the keyword starts right after the
    // second '%'.
    for (const char* text : {"BEG_PIC_BODY;", "begpicbody;", "BegPic$Body;", " \n\t%comment%\f,BEG_PIC_BODY;",
                             "%%BEGPICBODY/"}) {
        ByteReader in(text);
        std::string keyword;
        ASSERT_EQ(cgmReadKeywordTxt(in.reader, &keyword), 0) << text;
        EXPECT_EQ(keyword, "begpicbody") << text;
        int elementClass = -1, id = -1;
        ASSERT_TRUE(cgmFindElement(keyword, &elementClass, &id));
        EXPECT_EQ(elementClass, 0);
        EXPECT_EQ(id, 4);
        EXPECT_EQ(cgmEndElementTxt(in.reader), 0) << text;
    }
}

// A return of 1 means no keyword was found. That covers input holding only a comment and a comment
// that never closes.
TEST(CgmReadKeywordTxt, EndOfFileAndKeywordsOfNoElement)
{
    std::string keyword;
    ByteReader empty("  %only a comment%  ");
    EXPECT_EQ(cgmReadKeywordTxt(empty.reader, &keyword), 1);
    ByteReader open("%unterminated comment");
    EXPECT_EQ(cgmReadKeywordTxt(open.reader, &keyword), 1);
    int c, i;
    // cgmFindElement returns false for a word it does not know and for the empty string, leaving
    // the test to tell these from real elements.
    EXPECT_FALSE(cgmFindElement("incrline", &c, &i));
    EXPECT_FALSE(cgmFindElement("", &c, &i));
    ASSERT_TRUE(cgmFindElement("colrtable", &c, &i));
    // Class and id are packed as class*100+id, so class 5, id 34 gives 534.
    EXPECT_EQ(c * 100 + i, 534);
    // A keyword stops at a quote or a parenthesis.
    ByteReader quoted("BEGMF\"name\";");
    // The keyword ends at the quote, which stays in the input for the string reader.
    ASSERT_EQ(cgmReadKeywordTxt(quoted.reader, &keyword), 0);
    EXPECT_EQ(keyword, "begmf");
}

// LINE_WIDTH 2 in the spellings a clear-text file may use.
TEST(CgmReadTxt, OneElementWrittenManyWays)
{
    // These cover comments and a comma between keyword and value, an empty comment "%%" ahead of a
    // newline, '/' as terminator, and exponent form.
    for (const char* text : {"LINE_WIDTH 2 ;", "LINEWIDTH 2/", "linewidth %the width% 2;",
                             "LineWidth,2%c1%%%\n%c2% ;", "LINE_WIDTH\n2.0e0;"}) {
        ByteReader in(text);
        std::string keyword;
        double width = 0;
        ASSERT_EQ(cgmReadKeywordTxt(in.reader, &keyword), 0) << text;
        EXPECT_EQ(keyword, "linewidth");
        ASSERT_EQ(cgmReadRealTxt(in.reader, &width), 0) << text;
        EXPECT_EQ(width, 2.0) << text;
        EXPECT_EQ(cgmEndElementTxt(in.reader), 0) << text;
    }
}

// The integer reader keeps only the leading whole part, so "2E3" gives 2 and "-0.25e1" gives 0. It
// saturates at the int32 limits instead of wrapping.
TEST(CgmReadTxt, Numbers)
{
    struct Case {
        const char* text;
        double real;
        int32_t integer;
    };
    const Case cases[] = {
        {"12", 12, 12}, {"-7", -7, -7}, {"+3", 3, 3}, {"1.5", 1.5, 1}, {"-0.25e1", -2.5, 0},
        {"2E3", 2000, 2}, {"99999999999", 99999999999.0, INT32_MAX}, {"-99999999999", -99999999999.0, INT32_MIN},
    };
    for (const Case& c : cases) {
        ByteReader realIn(c.text), integerIn(c.text);
        double real = 0;
        int32_t integer = 0;
        ASSERT_EQ(cgmReadRealTxt(realIn.reader, &real), 0) << c.text;
        EXPECT_DOUBLE_EQ(real, c.real) << c.text;
        ASSERT_EQ(cgmReadIntegerTxt(integerIn.reader, &integer), 0) << c.text;
        EXPECT_EQ(integer, c.integer) << c.text;
    }
    // On failure both readers return 1 and leave the output at its old value of 4. A quoted "1"
    // counts as a failure.
    for (const char* bad : {"x", "-", ".", ";", "", "\"1\""}) {
        ByteReader realIn(bad), integerIn(bad);
        double real = 4;
        int32_t integer = 4;
        EXPECT_EQ(cgmReadRealTxt(realIn.reader, &real), 1) << bad;
        EXPECT_EQ(cgmReadIntegerTxt(integerIn.reader, &integer), 1) << bad;
        EXPECT_EQ(real, 4);
        EXPECT_EQ(integer, 4);
    }
}

TEST(CgmReadTxt, PointsWithAndWithoutParentheses)
{
    // Points may be parenthesised or bare, split by spaces or commas, with comments inside.
    ByteReader in("(1, 2) 3 4 (5,6),(7 %c% ,8)) 9,10;");
    CgmReader& r = in.reader;
    std::vector<double> read;
    // cgmEndElementTxt returns 1 until it meets the ';', so the loop reads every point before
    // stopping.
    do {
        double x, y;
        ASSERT_EQ(cgmReadPointTxt(r, &x, &y), 0);
        read.push_back(x);
        read.push_back(y);
    } while (cgmEndElementTxt(r) != 0);
    EXPECT_EQ(read, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    ByteReader real("(1.5, -2.25)");
    // With vdcType set to 1, VDC are read as reals, so the fractions come back intact.
    real.reader.vdcType = 1;
    double x, y;
    ASSERT_EQ(cgmReadPointTxt(real.reader, &x, &y), 0);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.25);
}

// Either quote kind opens a string, and a doubled quote of the same kind stands for one. The other
// kind is plain text inside. Newlines, ';', '/' and '%' inside a string are kept as they are.
TEST(CgmReadTxt, Strings)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"\"plain\"", "plain"},
        {"'it''s'", "it's"},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"'a \"b\" c'", "a \"b\" c"},
        {"%c% \"two\nlines; / %not a comment%\"", "two\nlines; / %not a comment%"},
        {"\"\"", ""},
    };
    for (const Case& c : cases) {
        // A ';' is appended so each case also checks that the string reader stops right before the
        // terminator.
        ByteReader in(std::string(c.text) + ";");
        std::string text;
        ASSERT_EQ(cgmReadStringTxt(in.reader, &text), 0) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
        EXPECT_EQ(cgmEndElementTxt(in.reader), 0) << c.text;
    }
    // An unclosed string, a missing quote or mismatched quotes return 1 and leave the output
    // unchanged.
    for (const char* bad : {"\"runs to the end", "noquote", "'mixed\""}) {
        ByteReader in(bad);
        std::string text = "kept";
        EXPECT_EQ(cgmReadStringTxt(in.reader, &text), 1) << bad;
        EXPECT_EQ(text, "kept");
    }
}

// Words match regardless of case, '_' and '$'. A word ends at a quote, as in "FINAL" followed by a
// string.
TEST(CgmReadTxt, EnumerationWords)
{
    struct Case {
        const char* text;
        const CgmWordList* words;
        int expected;
    };
    const Case cases[] = {
        {"ON", &cgmWordsOnOff, 1},
        {"off", &cgmWordsOnOff, 0},
        {"Cont_Vert", &cgmWordsVerticalAlign, 6},
        {"%c%FINAL\"text\"", &cgmWordsFinalFlag, 1},
        {"not_final", &cgmWordsFinalFlag, 0},
        {"ALL$EDGE", &cgmWordsAsfType, 23},
        {"direct", &cgmWordsColourMode, 1},
    };
    for (const Case& c : cases) {
        ByteReader in(c.text);
        int16_t value = -1;
        ASSERT_EQ(cgmReadEnumTxt(in.reader, *c.words, &value), 0) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // A misspelling, a bare terminator or a quoted word returns 1 and keeps the old value of 5.
    for (const char* bad : {"onn", ";", "\"on\""}) {
        ByteReader in(bad);
        int16_t value = 5;
        EXPECT_EQ(cgmReadEnumTxt(in.reader, cgmWordsOnOff, &value), 1) << bad;
        EXPECT_EQ(value, 5);
    }
}

TEST(CgmReadTxt, ColoursFollowTheSelectionMode)
{
    ByteReader in("7 1 2 3");
    CgmColour c;
    // In selection mode 0 a colour is one index, stored in red. Only the 7 is consumed, which
    // leaves "1 2 3" for the direct read after mode 1 is set.
    ASSERT_EQ(cgmReadColourTxt(in.reader, &c), 0);
    EXPECT_EQ(c.red, 7u);
    in.reader.colourSelectionMode = 1;
    ASSERT_EQ(cgmReadColourTxt(in.reader, &c), 0);
    EXPECT_EQ(c.red, 1u);
    EXPECT_EQ(c.green, 2u);
    EXPECT_EQ(c.blue, 3u);
}

TEST(CgmReadTxt, EndElementConsumesNothingButATerminator)
{
    ByteReader in("  %c% 5;");
    // The whitespace and comment are passed, but 5 is not a terminator. The call returns 1, and
    // the 5 is still there for the integer read.
    EXPECT_EQ(cgmEndElementTxt(in.reader), 1);
    int32_t v;
    ASSERT_EQ(cgmReadIntegerTxt(in.reader, &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(cgmEndElementTxt(in.reader), 0);
    EXPECT_EQ(cgmEndElementTxt(in.reader), 1);  // end of file
}

TEST(CgmReadTxt, SkippingAnElementReadsStringsAndCommentsWhole)
{
    // The ';' and '/' inside the quoted strings and the comment must not end FONTPROP. The skip
    // has to stop only at the '/' after 4.
    ByteReader in("FONTPROP 1 ' 11; 1' \"a/b\" %; / % 4 / LINE 1 2 3 4;");
    std::string keyword;
    ASSERT_EQ(cgmReadKeywordTxt(in.reader, &keyword), 0);
    EXPECT_EQ(keyword, "fontprop");
    ASSERT_EQ(cgmSkipElementTxt(in.reader), 0);
    ASSERT_EQ(cgmReadKeywordTxt(in.reader, &keyword), 0);
    EXPECT_EQ(keyword, "line");
    ASSERT_EQ(cgmSkipElementTxt(in.reader), 0);
    // With no element left, skipping returns 1.
    EXPECT_EQ(cgmSkipElementTxt(in.reader), 1);
    // An unclosed string, an unclosed comment or a missing terminator also makes the skip return
    // 1.
    for (const char* open : {"X 'never closed;", "X %never closed;", "X 1 2"}) {
        ByteReader cut(open);
        ASSERT_EQ(cgmReadKeywordTxt(cut.reader, &keyword), 0);
        EXPECT_EQ(cgmSkipElementTxt(cut.reader), 1) << open;
    }
}

TEST(CgmReadTxt, SeparatorsAreReturnedForTheCaller)
{
    ByteReader in(" \t, \n(1");
    std::string run;
    // cgmSkipSeparators hands back the exact whitespace and commas it passed. It stops before '('
    // and leaves it for the caller.
    ASSERT_EQ(cgmSkipSeparators(in.reader, &run), 0);
    EXPECT_EQ(run, " \t, \n");
    std::string lower = "BegPic";
    cgmLowerCase(lower);
    EXPECT_EQ(lower, "begpic");
}

}  // namespace
