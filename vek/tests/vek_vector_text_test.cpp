// Stroke-font text through the recording driver: the polylines drawn, the
// sizes, alignments, directions and transforms, the character mapping, and
// font files good and damaged.
#include <gtest/gtest.h>
#include <iconv.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vek/vek_text.h"
#include "vek/vek_vector_text.h"
#include "vek_test_driver.h"

namespace {

// The work folder is a macro from the build; the font files are written into it, and the library
// folder that VEKDIR names sits beneath it.
const std::string kWork = TELVANO_TEST_WORK_DIR;
const std::string kLibraryDir = kWork + "/library";

// VEKDIR is read once per run: point it at the test's library folder first.
const bool kVekDirSet = [] {
  // The folder must exist before any font is looked up in it by bare name.
  std::filesystem::create_directories(kLibraryDir);
  // The lambda runs during static initialisation, ahead of every test, and SetUp asserts its
  // result, so a failed setenv stops each test there.
  return setenv("VEKDIR", kLibraryDir.c_str(), 1) == 0;
}();

// The temporary stream truncates the file and is closed at the end of the statement, so a font
// load on the next line reads the whole text.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A one-glyph font: a header line of four numbers, then code 65, whose fourth number, 5, counts
// the stroke lines that follow; each stroke is m or l with a coordinate pair, and an m starts a
// new polyline.
const char kFontA[] = "28 28 14 -7\n65 19 9 5\nm 16 0\nl 8 21\nl 0 0\nm 3 7\nl 13 7\n";

struct VectorText : ::testing::Test {
  VekTestDriverConfig config;
  VekCanvas canvas = nullptr;
  void SetUp() override {
    ASSERT_TRUE(kVekDirSet);
    // Without world slots the library draws vector text itself, so the log holds its polylines
    // rather than one vectorText call.
    config.worldSlots = false;
    canvas = vekCreateCanvas(vekTestContext(), &config);
    vekActivate(canvas);
    // Clearing after creation and activation leaves each test only the calls it makes.
    vekTestLog().clear();
  }
  void TearDown() override {
    vekKillCanvas(canvas);
    vekTestLog().clear();
  }
  // Returns the log as one text and empties it, so consecutive checks each see only their own
  // drawing.
  static std::string drawn() {
    std::string s = vekTestLogText();
    vekTestLog().clear();
    return s;
  }
  static std::string textAt(int x, int y, const char* text) {
    vekTestLog().clear();
    vekVectorText(x, y, text);
    return drawn();
  }
  // The polylines of a glyph of the built-in table drawn at the origin.
  static std::string glyphDrawn(int index) {
    // Strokes are stored as triples of kind, x and y; the result matches recorded text only for
    // text at the origin and scale 1, the fixture's default.
    const VekStrokeGlyph& g = vekSimplexGlyphs()[index];
    std::string s, run;
    int n = 0;
    auto flush = [&] {
      // Adds one polyline in the driver's log form, joined to the one before by a semicolon; an
      // empty run adds nothing.
      if (n) s += (s.empty() ? "" : "; ") + ("poly 1 " + std::to_string(n) + ":" + run);
      run.clear(), n = 0;
    };
    for (int i = 0; i < g.strokeCount; ++i) {
      // An m stroke closes the polyline collected so far and begins the next with its own point.
      if (g.strokes[3 * i] == 'm') flush();
      run += " " + std::to_string(g.strokes[3 * i + 1]) + "," + std::to_string(g.strokes[3 * i + 2]);
      ++n;
    }
    // The last polyline has no m after it, so it is added here.
    flush();
    return s;
  }
  static std::string fontName() { return vekActiveRecord()->vectorFont->name; }
};

}  // namespace

TEST_F(VectorText, LetterADrawnAsTwoPolylinesAndMeasured) {
  // At the default size the scale is 1, so glyph points only shift by the start: A's point 16,0
  // lands at 26,20.
  EXPECT_EQ(textAt(10, 20, "A"), "poly 1 3: 26,20 18,41 10,20; poly 1 2: 13,27 23,27");
  int w = 0, h = 0;
  vekGetVectorTextSize("A", &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 28);
  // Read back unchanged, the default character size is 28, the height measured above.
  EXPECT_EQ(vekVectorCharSize(-1), 28);
  EXPECT_EQ(textAt(0, 0, " "), "");  // a space only advances
  // The I, whose stroke sits at x 0 when drawn alone, lands 13 to the right, the space's advance.
  EXPECT_EQ(textAt(0, 0, " I"), "poly 1 2: 13,21 13,0");
}

TEST_F(VectorText, CharSizeScalesWidthAndDrawing) {
  // The setter returns the previous size, 28; 56 doubles every glyph coordinate.
  EXPECT_EQ(vekVectorCharSize(56), 28);
  EXPECT_EQ(vekVectorCharSize(-1), 56);
  int w = 0, h = 0;
  vekGetVectorTextSize("AI", &w, &h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 56);
  EXPECT_EQ(textAt(0, 0, "AI"), "poly 1 3: 32,0 16,42 0,0; poly 1 2: 6,14 26,14; poly 1 2: 40,42 40,0");
  vekVectorTextSize(100, 14, "AI");  // 25 units wide, 28 high
  // Width and height now scale apart: 100 / 25 = 4 across and 14 / 28 = 0.5 up.
  vekGetVectorTextSize("AI", &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 14);
}

TEST_F(VectorText, AlignmentMovesTheStart) {
  // "A" at scale 2: 40 pixels wide; its first vertex is 32 right of the start.
  struct Case {
    int alignment;
    const char* firstVertex;
  } cases[] = {
      {VEK_ALIGN_BASE_LEFT, "132,100"},  {VEK_ALIGN_BASE_CENTER, "112,100"}, {VEK_ALIGN_BASE_RIGHT, "92,100"},
      {VEK_ALIGN_NORTH_WEST, "132,44"},  {VEK_ALIGN_NORTH, "112,44"},        {VEK_ALIGN_NORTH_EAST, "92,44"},
      {VEK_ALIGN_SOUTH_WEST, "132,114"}, {VEK_ALIGN_SOUTH, "112,114"},       {VEK_ALIGN_SOUTH_EAST, "92,114"},
      {VEK_ALIGN_WEST, "132,79"},        {VEK_ALIGN_CENTER, "112,79"},       {VEK_ALIGN_EAST, "92,79"},
  };
  vekVectorCharSize(56);
  for (const Case& c : cases) {
    // Across, left, centre and right move the start by 0, -20 and -40, none, half and all of the
    // width; up, the baseline moves by 0 for the base row, -56 for the north row (the full size),
    // +14 for the south row (the descent of 7 doubled) and -21, halfway between, for the middle
    // row.
    vekTextAlignment(c.alignment);
    std::string s = textAt(100, 100, "A");
    // The first vertex follows the ten-character prefix "poly 1 3: " and ends at the next space.
    EXPECT_EQ(s.substr(10, s.find(' ', 10) - 10), c.firstVertex) << c.alignment;
  }
}

TEST_F(VectorText, DirectionTurnsTheBaseline) {
  vekVectorTextDirection(0, 0, 0, 10);
  // A baseline pointing up turns each glyph point a quarter turn anticlockwise, x,y to -y,x: 16,0
  // becomes 0,16 and 8,21 becomes -21,8.
  EXPECT_EQ(textAt(0, 0, "AI"), "poly 1 3: 0,16 -21,8 0,0; poly 1 2: -7,3 -7,13; poly 1 2: -21,20 0,20");
  int corners[8];
  vekVectorTextBounds("A", 0, 0, corners);
  // These are the corners of BoundsFromTheDescent turned the same way: 0,-7 becomes 7,0.
  EXPECT_EQ(std::vector<int>(corners, corners + 8), (std::vector<int>{7, 0, 7, 20, -21, 20, -21, 0}));
}

TEST_F(VectorText, UndefinedDirectionAndSizeAreIgnored) {
  vekVectorCharSize(56);
  // Equal start and end points give no direction, and empty or null text gives nothing to fit a
  // size to.
  vekVectorTextDirection(5, 5, 5, 5);
  vekVectorTextSize(10, 10, "");
  vekVectorTextSize(10, 10, nullptr);
  vekWorldVectorTextDirection(1.5, 2.5, 1.5, 2.5);
  vekWorldVectorTextSize(10, 10, "");
  EXPECT_EQ(vekVectorCharSize(-1), 56);
  // An upright I, 42 high, shows that both the size of 56 and the baseline held.
  EXPECT_EQ(textAt(0, 0, "I"), "poly 1 2: 0,42 0,0");
}

TEST_F(VectorText, BoundsFromTheDescent) {
  int corners[8];
  vekVectorTextBounds("A", 0, 0, corners);
  // The corners run anticlockwise from the lower left: from the descent, 7 below the baseline, up
  // to 21, and across the width of 20.
  EXPECT_EQ(std::vector<int>(corners, corners + 8), (std::vector<int>{0, -7, 20, -7, 20, 21, 0, 21}));
}

TEST_F(VectorText, ExtentsBeyondIntSaturate) {
  // "AAAA" is 80 units: about 2.9e9 pixels at this size.
  vekVectorCharSize(1000000000);
  int w = 0, h = 0, corners[8];
  vekGetVectorTextSize("AAAA", &w, &h);
  vekVectorTextBounds("AAAA", 0, 0, corners);
  // Each unit is 1e9 / 28 pixels, so the 80-unit width passes INT_MAX and stops there; the descent
  // and top, 7 and 21 units, still fit.
  EXPECT_EQ(w, INT_MAX);
  EXPECT_EQ(corners[0], 0);
  EXPECT_EQ(corners[2], INT_MAX);
  EXPECT_EQ(corners[4], INT_MAX);
  EXPECT_EQ(corners[1], -250000000);  // the descent, 7 units below
  EXPECT_EQ(corners[5], 750000000);
  // The size reads back whole though the extents saturated.
  EXPECT_EQ(vekVectorCharSize(-1), 1000000000);
}

TEST_F(VectorText, LatinOneCodesDrawTheirCodePage850Glyphs) {
  iconv_t convert = iconv_open("CP850", "ISO-8859-1");
  // Fails here when the system's iconv offers no such conversion.
  ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
  // Codes 128 to 159 have no printable Latin-1 character, so their glyph indices are listed rather
  // than converted.
  const int low[32] = {63, 63, 39, 159, 34, 46, 197, 206, 94, 37, 83, 60, 79, 63, 90, 63,
                       63, 39, 39,  34, 34, 7,  45,  45,  126, 84, 115, 62, 111, 63, 122, 89};
  for (int code = 128; code < 256; ++code) {
    int expected = code < 160 ? low[code - 128] : -1;
    if (expected < 0) {
      char in = static_cast<char>(code), out = 0;
      char *pin = &in, *pout = &out;
      std::size_t nin = 1, nout = 1;
      // One byte in, one byte out; the CP850 byte is the index of the expected glyph in the
      // built-in table.
      ASSERT_NE(iconv(convert, &pin, &nin, &pout, &nout), static_cast<std::size_t>(-1)) << code;
      expected = static_cast<unsigned char>(out);
    }
    const char text[2] = {static_cast<char>(code), 0};
    EXPECT_EQ(textAt(0, 0, text), glyphDrawn(expected)) << code;
    int w = 0;
    vekGetVectorTextSize(text, &w, nullptr);
    // The measured width is the glyph's advance plus one.
    EXPECT_EQ(w, vekSimplexGlyphs()[expected].advance + 1) << code;
  }
  iconv_close(convert);
  // A fixed case that does not rest on the system's converter.
  EXPECT_EQ(textAt(0, 0, "\xe9"), glyphDrawn(130));
}

TEST_F(VectorText, MultiLineStartsAboveForSouthAlignment) {
  vekTextAlignment(VEK_ALIGN_SOUTH_WEST);
  vekTestLog().clear();
  vekMultiLineVectorText(0, 0, "I\nI\nI");
  EXPECT_EQ(drawn(), "poly 1 2: 0,100 0,79; poly 1 2: 0,64 0,43; poly 1 2: 0,28 0,7");
  vekTextAlignment(VEK_ALIGN_NORTH_WEST);
  vekTestLog().clear();
  vekMultiLineVectorText(0, 0, "I\nI");
  // With north alignment the first line's top is at y 0, its baseline 28 below.
  EXPECT_EQ(drawn(), "poly 1 2: 0,-7 0,-28; poly 1 2: 0,-43 0,-64");
  vekMultiLineVectorText(0, 0, std::string(500, 'I').c_str());
  // A line this long draws nothing at all rather than a part of it.
  EXPECT_EQ(drawn(), "");
}

TEST_F(VectorText, TransformMatrix) {
  std::string plain = textAt(3, 4, "AI");
  const double identity[6] = {0, 1, 0, 1, 0, 0};
  // Each call returns the matrix in force before it.
  const double* previous = vekVectorTextTransform(identity);
  EXPECT_EQ(std::vector<double>(previous, previous + 6), (std::vector<double>{1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(textAt(3, 4, "AI"), plain);
  const double swap[6] = {1, 0, 0, 0, 1, 0};
  previous = vekVectorTextTransform(swap);
  EXPECT_EQ(std::vector<double>(previous, previous + 6), (std::vector<double>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(textAt(0, 0, "I"), "poly 1 2: 21,0 0,0");
  // Null returns to the drawing made before any matrix was set.
  vekVectorTextTransform(nullptr);
  EXPECT_EQ(textAt(3, 4, "AI"), plain);
}

TEST_F(VectorText, WorldFormsShareTheScale) {
  // The world form returns the previous size as a double, and the pixel form reads back the same
  // 14.
  EXPECT_DOUBLE_EQ(vekWorldVectorCharSize(14.0), 28.0);
  EXPECT_EQ(vekVectorCharSize(-1), 14);
  double w = 0, h = 0;
  vekGetWorldVectorTextSize("AI", &w, &h);
  // AI is 25 units at 14 / 28 each, 12.5.
  EXPECT_DOUBLE_EQ(w, 12.5);
  EXPECT_DOUBLE_EQ(h, 14.0);
  EXPECT_DOUBLE_EQ(vekWorldVectorCharSize(-1.0), 14.0);
}

TEST_F(VectorText, FontFilesWithAndWithoutAName) {
  writeFile(kWork + "/named.fnt", std::string("Block Letters\n") + kFontA);
  writeFile(kWork + "/unnamed.fnt", kFontA);
  vekVectorCharSize(56);
  ASSERT_NE(vekVectorFont((kWork + "/named.fnt").c_str()), nullptr);
  EXPECT_EQ(fontName(), "Block Letters");
  EXPECT_EQ(vekVectorCharSize(-1), 56);  // loading keeps the scale
  // The font has no I, so only A's two polylines are drawn, doubled by the kept scale.
  EXPECT_EQ(textAt(0, 0, "AI"), "poly 1 3: 32,0 16,42 0,0; poly 1 2: 6,14 26,14");
  // The loader returns the font's name, Unknown when the file opens with the header.
  EXPECT_STREQ(vekVectorFont((kWork + "/unnamed.fnt").c_str()), "Unknown");
  // Null selects the built-in font.
  EXPECT_STREQ(vekVectorFont(nullptr), "Simplex II");
  EXPECT_EQ(vekVectorCharSize(-1), 28);  // the built-in font resets the scale
}

TEST_F(VectorText, FontFileFoundInLibraryDirectoryAndReadOnce) {
  writeFile(kLibraryDir + "/library.fnt", std::string("First\n") + kFontA);
  // A bare name is found in the VEKDIR folder.
  EXPECT_STREQ(vekVectorFont("library.fnt"), "First");
  writeFile(kLibraryDir + "/library.fnt", std::string("Second\n") + kFontA);
  // The rewritten file is not read again: after the first load the font is kept by its name.
  EXPECT_STREQ(vekVectorFont("library.fnt"), "First");
  EXPECT_EQ(vekVectorFont("missing.fnt"), nullptr);
  // A failed load leaves the built-in font active, not the one loaded before.
  EXPECT_EQ(fontName(), "Simplex II");
  EXPECT_EQ(vekActiveRecord()->vectorFont->fileName, "");
}

TEST_F(VectorText, DamagedFontFilesLeaveTheBuiltInFont) {
  const std::string header = "28 28 14 -7\n";
  const struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"name too long", std::string(256, 'N') + "\n" + header},
      {"no metrics", "Name only\n"},
      {"height 0", "0 28 14 -7\n"},
      {"code 256", header + "256 19 9 1\nm 0 0\n"},
      {"code -1", header + "-1 19 9 1\nm 0 0\n"},
      {"negative count", header + "65 19 9 -1\n"},
      {"coordinate 128", header + "65 19 9 1\nm 128 0\n"},
      {"coordinate -129", header + "65 19 9 1\nm 0 -129\n"},
      {"number overflows", header + "65 99999999999 9 1\nm 0 0\n"},
      {"strokes cut short", header + "65 19 9 2000000000\nm 0 0\nl 1 1\n"},
      {"stroke not numbers", header + "65 19 9 1\nm x y\n"},
      {"descent INT_MIN", "28 28 14 -2147483648\n"},
      {"ascent INT_MAX", "28 2147483647 14 -7\n"},
      {"height beyond any stroke", "100000 28 14 -7\n"},
  };
  // Each case breaks one rule of the format: a 256-character name, no header, a zero height, a
  // code outside 0..255, a negative count or one the file cannot meet, a coordinate of 128 or
  // -129, a number past int, letters where numbers belong, or extreme header values.
  for (const Case& c : cases) {
    // A file font is loaded before each damaged one, so the fall back to the built-in font shows.
    writeFile(kWork + "/good.fnt", std::string("Good\n") + kFontA);
    ASSERT_STREQ(vekVectorFont((kWork + "/good.fnt").c_str()), "Good");
    writeFile(kWork + "/damaged.fnt", c.text);
    EXPECT_EQ(vekVectorFont((kWork + "/damaged.fnt").c_str()), nullptr) << c.what;
    EXPECT_EQ(fontName(), "Simplex II") << c.what;
    EXPECT_EQ(textAt(0, 0, "I"), "poly 1 2: 0,21 0,0") << c.what;
  }
}

TEST_F(VectorText, GlyphListedTwiceKeepsTheLastAndHeadersEndTheFont) {
  writeFile(kWork + "/twice.fnt", std::string(kFontA) + "65 4 2 2\nm 0 21\nl 0 0\n66 5\n");
  ASSERT_NE(vekVectorFont((kWork + "/twice.fnt").c_str()), nullptr);
  // The later A, a single upright stroke, replaced the first; the short 66 line ends the glyphs,
  // so there is no B, yet the load succeeds.
  EXPECT_EQ(textAt(0, 0, "AB"), "poly 1 2: 0,21 0,0");
}

TEST_F(VectorText, DriverSlotsTakeOver) {
  vekKillCanvas(canvas);
  config.worldSlots = true;
  canvas = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(canvas);
  vekTestLog().clear();
  vekVectorText(1, 2, "A");
  vekVectorCharSize(56);
  EXPECT_EQ(vekVectorCharSize(-1), 56);  // the setter works and tells the slot
  std::string log = drawn();
  EXPECT_NE(log.find("vectorText 1 2 A"), std::string::npos) << log;
  // With world slots the driver's vectorText slot receives the text, and the library draws no
  // polyline.
  EXPECT_EQ(log.find("poly"), std::string::npos) << log;
}
