// The GDI driver's Win32-free routines.
#include "vek/win/vekw_gdi_logic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VekGdiLogic, ColorRefSwapsRedAndBlueAndMarksPaletteCanvases) {
  // For 24- and 32-bit canvases red and blue swap, and any alpha byte is dropped.
  EXPECT_EQ(vekGdiColorRef(0xff0000, 24), 0x0000ffu);
  EXPECT_EQ(vekGdiColorRef(0x123456, 32), 0x563412u);
  // An 8-bit canvas also gets 0x02 in the top byte, the marker Win32's PALETTERGB sets for
  // palette-relative colours.
  EXPECT_EQ(vekGdiColorRef(0x0000ff, 8), 0x02ff0000u);
  EXPECT_EQ(vekGdiColorRef(0xff123456, 24), 0x563412u);  // alpha is not a colour
}

TEST(VekGdiLogic, MaskBitmapRowsAreWordAlignedTopFirst) {
  // 3 x 2 mask, row 0 at the bottom: bottom row sets x = 0, top row x = 2.
  const unsigned char mask[6] = {1, 0, 0, 0, 0, 1};
  // Three-bit rows round up to one 16-bit word, two bytes each, and bits run from the high bit, so
  // x = 2 is 0x20; with 0 a set mask pixel clears its bit and all other bits, padding included,
  // are 1.
  auto bits = vekGdiMaskBitmap(3, 2, mask, 0);
  ASSERT_EQ(bits.size(), 4u);
  EXPECT_EQ(bits[0], 0xdf);  // top row: bit 5 cleared
  EXPECT_EQ(bits[1], 0xff);
  EXPECT_EQ(bits[2], 0x7f);
  // With 1 the bits flip: only set mask pixels are 1 and the padding is 0.
  auto inverted = vekGdiMaskBitmap(3, 2, mask, 1);
  EXPECT_EQ(inverted[0], 0x20);
  EXPECT_EQ(inverted[3], 0x00);
}

TEST(VekGdiLogic, CompactPolygonDropsPointsOnRuns) {
  struct {
    const char* name;
    std::vector<int> points;  // with the closing point
    std::vector<int> kept;
  } cases[] = {
      {"point on the bottom run", {0, 0, 5, 0, 10, 0, 10, 10, 0, 10, 0, 0},
       {0, 0, 10, 0, 10, 10, 0, 10}},
      {"point on a vertical run", {0, 0, 10, 0, 10, 5, 10, 10, 0, 10, 0, 0},
       {0, 0, 10, 0, 10, 10, 0, 10}},
      {"last point on the closing run", {0, 0, 10, 0, 10, 10, 0, 10, 0, 5, 0, 0},
       {0, 0, 10, 0, 10, 10, 0, 10}},
      {"triangle kept whole", {0, 0, 10, 5, 0, 10, 0, 0}, {0, 0, 10, 5, 0, 10}},
      {"first point kept on a run", {5, 0, 10, 0, 10, 10, 0, 10, 0, 0, 5, 0},
       {5, 0, 10, 0, 10, 10, 0, 10, 0, 0}},
  };
  // A point between neighbours on one horizontal or vertical line is dropped, the closing run
  // included, but the first point stays even on a run; the count passed and the result both leave
  // out the closing point.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vekGdiCompactPolygon(c.points.data(), static_cast<int>(c.points.size() / 2 - 1)),
              c.kept);
  }
}

TEST(VekGdiLogic, SectorPolygonWalksCornersCounterClockwise) {
  // Box (0, 0)-(100, 100), centre (50, 50), y downward.
  struct {
    const char* name;
    double a1, a2;
    std::vector<int> poly;
  } cases[] = {
      {"0 to 90: right to top", 0, 90, {50, 50, 100, 50, 100, 0, 50, 0, 50, 50}},
      {"90 to 180: top to left", 90, 180, {50, 50, 50, 0, 0, 0, 0, 50, 50, 50}},
      {"0 to 270: three corners", 0, 270,
       {50, 50, 100, 50, 100, 0, 0, 0, 0, 100, 50, 100, 50, 50}},
      {"10 to 20: same side", 10, 20, {50, 50, 100, 42, 100, 32, 50, 50}},
      {"20 to 10: round the box", 20, 10,
       {50, 50, 100, 32, 100, 0, 0, 0, 0, 100, 100, 100, 100, 42, 50, 50}},
      {"-90 and 450 reduce", -90, 450,
       {50, 50, 50, 100, 100, 100, 100, 0, 50, 0, 50, 50}},
  };
  // Each polygon runs from the centre to the box edge at a1, through the corners counterclockwise
  // on screen, to the edge at a2 and back; 90 degrees points up, to y = 0, and -90 reduces to 270.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vekGdiSectorPolygon(0, 0, 100, 100, c.a1, c.a2), c.poly);
  }
}

struct SpecCase {
  const char* text;
  const char* face;
  int size, weight, italic, underline, strikeout;
};

TEST(VekGdiLogic, FontTextsInColonAndCommaForms) {
  const std::string longFace(40, 'F');
  const std::string cut(31, 'F');
  const std::string longColon = longFace + ":BOLD:8";
  const std::string longComma = longFace + ", 8 0";
  const SpecCase cases[] = {
      {"Arial:BOLD,ITALIC:14", "Arial", 14, 700, 1, 0, 0},
      {"Arial::10", "Arial", 10, 400, 0, 0, 0},
      {"Arial:BOLD", "Arial", 9, 700, 0, 0, 0},
      {"Arial:UNDERLINE,STRIKEOUT,WIDE:11", "Arial", 11, 400, 0, 1, 1},
      {"Arial:", "Arial", 9, 400, 0, 0, 0},
      {"Courier New, 10 2 -u", "Courier New", 10, 400, 1, 1, 0},
      {"Courier New, 10 3 -k -u", "Courier New", 10, 700, 1, 1, 1},
      {"Courier New, -20 1", "Courier New", -20, 700, 0, 0, 0},
      {"Courier New, x", "Courier New", 12, 400, 0, 0, 0},
      {"no comma at all", "", 12, 400, 0, 0, 0},
      {longColon.c_str(), cut.c_str(), 8, 700, 0, 0, 0},
      {longComma.c_str(), cut.c_str(), 8, 400, 0, 0, 0},
  };
  // The colon form defaults size to 9 and ignores unknown styles; the comma form reads a number
  // whose 1 bit is bold and 2 bit italic, plus -u and -k, defaults size to 12, and faces are cut
  // to 31 characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    VekGdiFontSpec s = vekGdiReadFontText(c.text);
    EXPECT_STREQ(s.face, c.face);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.weight, c.weight);
    EXPECT_EQ(s.italic, c.italic);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.strikeout, c.strikeout);
  }
}

TEST(VekGdiLogic, DialogRewriteAndTypefaces) {
  // The writer gives the comma form back, with the face cut to 31 characters.
  EXPECT_EQ(vekGdiFontText("Arial", 16, 400, 0, 0, 0), "Arial, 16 0");
  EXPECT_EQ(vekGdiFontText("Arial", 16, 700, 1, 1, 1), "Arial, 16 3 -u -k");
  EXPECT_EQ(vekGdiFontText(std::string(40, 'G').c_str(), 9, 400, 1, 0, 0),
            std::string(31, 'G') + ", 9 2");
  EXPECT_EQ(vekGdiTypefaceOf("Times New Roman", VEK_FACE_SYSTEM), VEK_FACE_TIMES);
  EXPECT_EQ(vekGdiTypefaceOf("Arial System", VEK_FACE_TIMES), VEK_FACE_SYSTEM);
  EXPECT_EQ(vekGdiTypefaceOf("MS Sans Serif", VEK_FACE_COURIER), VEK_FACE_COURIER);
  EXPECT_EQ(vekGdiAlignFlags(VEK_ALIGN_SOUTH), 14);
  EXPECT_EQ(vekGdiAlignFlags(VEK_ALIGN_CENTER), 30);
}

TEST(VekGdiLogic, FontsFolderValueNeedNotEndInNul) {
  const char unterminated[] = {'C', ':', '\\', 'F', 'o', 'n', 't', 's'};
  // The length bounds the read, so a value without a final NUL is taken whole; an embedded NUL
  // ends it early and backslashes become forward slashes.
  EXPECT_EQ(vekGdiFontsFolderValue(unterminated, sizeof unterminated), "C:/Fonts");
  EXPECT_EQ(vekGdiFontsFolderValue("C:\\W\\Fonts\0junk", 15), "C:/W/Fonts");
  EXPECT_EQ(vekGdiFontsFolderValue("", 0), "");
}

}  // namespace
