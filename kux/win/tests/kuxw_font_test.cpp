// WINFONT descriptions and the toolkit's font names.
#include "kux/win/kuxw_font.h"

#include <gtest/gtest.h>

namespace {

// The face runs to the first colon and keeps its blanks. Style words match only in upper case, so
// bold in the Times case sets nothing. A missing, empty or non-numeric size falls back to 9.
TEST(KuxwFont, ParsesDescriptions) {
  const struct {
    const char* text;
    const char* face;
    int size;
    bool bold, italic, underline, strikeout;
  } cases[] = {
      {"Arial::", "Arial", 9, false, false, false, false},
      {"Arial:BOLD,UNDERLINE:12", "Arial", 12, true, false, true, false},
      {"Arial", "Arial", 9, false, false, false, false},
      {"Courier:ITALIC:10", "Courier", 10, false, true, false, false},
      {"Times New Roman:STRIKEOUT,bold:x", "Times New Roman", 9, false, false, false, true},
      {"MS Sans Serif::8", "MS Sans Serif", 8, false, false, false, false},
      {"Arial:BOLD", "Arial", 9, true, false, false, false},  // no size part
  };
  for (const auto& c : cases) {
    auto f = kuxwParseWinFont(c.text);
    ASSERT_TRUE(f) << c.text;
    EXPECT_EQ(f->face, c.face) << c.text;
    EXPECT_EQ(f->size, c.size) << c.text;
    EXPECT_EQ(f->bold, c.bold) << c.text;
    EXPECT_EQ(f->italic, c.italic) << c.text;
    EXPECT_EQ(f->underline, c.underline) << c.text;
    EXPECT_EQ(f->strikeout, c.strikeout) << c.text;
  }
}

// A face of 33 characters is accepted and one of 34 refused. The part after the face has its own
// length limit, and a null text gives no result.
TEST(KuxwFont, RefusesOverlongParts) {
  std::string face(34, 'F');
  EXPECT_FALSE(kuxwParseWinFont((face + "::9").c_str()));
  EXPECT_TRUE(kuxwParseWinFont((face.substr(1) + "::9").c_str()));
  EXPECT_TRUE(kuxwParseWinFont("A:BOLD,ITALIC,UNDERLINE,STRIKEOUT:999"));   // 35 after the face
  EXPECT_FALSE(kuxwParseWinFont("A:BOLD,ITALIC,UNDERLINE,STRIKEOUT:9999"));  // 36
  EXPECT_FALSE(kuxwParseWinFont(nullptr));
}

// Known names map to a description and back, with TIMES becoming Times New Roman. A size or name
// outside the table gives null either way.
TEST(KuxwFont, NameTable) {
  EXPECT_STREQ(kuxwFontNameDescription("HELVETICA_NORMAL_8"), "Helvetica::8");
  EXPECT_STREQ(kuxwFontNameDescription("HELVETICA_BOLD_8"), "Helvetica:BOLD:8");
  EXPECT_STREQ(kuxwFontNameDescription("COURIER_ITALIC_10"), "Courier:ITALIC:10");
  EXPECT_STREQ(kuxwFontNameDescription("TIMES_BOLD_14"), "Times New Roman:BOLD:14");
  EXPECT_EQ(kuxwFontNameDescription("TIMES_BOLD_16"), nullptr);
  EXPECT_STREQ(kuxwFontDescriptionName("Courier:ITALIC:10"), "COURIER_ITALIC_10");
  EXPECT_EQ(kuxwFontDescriptionName("Courier:ITALIC:11"), nullptr);
}

}  // namespace
