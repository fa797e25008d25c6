// TrueType text on Image RGB canvases with the Liberation faces linked under
// the names the typefaces look for: lookup, sizes, drawing over transparent
// and opaque backs, clipping, the built-in metrics and hostile sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vek/vek_sim.h"
#include "vek/vek_text.h"
#include "vek_rgb_canvas.h"
#include "vek_test_driver.h"

namespace {

namespace fs = std::filesystem;
// The work directory comes from the build definition.
const std::string kWork = TELVANO_TEST_WORK_DIR;
const std::string kLibraryDir = kWork + "/library";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/Liberation";

// The typefaces' file names, linked to Liberation; cour.ttf is left out so
// that the canvases' first font (system, plain) has no file.
const std::pair<const char*, const char*> kLinks[] = {
    {"arial.ttf", "Sans-Regular"},    {"arialbd.ttf", "Sans-Bold"},       {"arialbi.ttf", "Sans-BoldItalic"},
    {"ariali.ttf", "Sans-Italic"},
    {"times.ttf", "Serif-Regular"},   {"timesbd.ttf", "Serif-Bold"},      {"timesi.ttf", "Serif-Italic"},
    {"timesbi.ttf", "Serif-BoldItalic"}, {"courbd.ttf", "Mono-Bold"},
    {"couri.ttf", "Mono-Italic"},     {"courbi.ttf", "Mono-BoldItalic"},
};

// This runs once during static initialisation, before any test. Errors are ignored, so links left
// from an earlier run do no harm. Removing cour.ttf guarantees that plain Courier has no file. The
// value only records whether setenv succeeded, and SetUp asserts it.
const bool kLibraryReady = [] {
  std::error_code ignored;
  fs::create_directories(kLibraryDir, ignored);
  for (const auto& [name, face] : kLinks)
    fs::create_symlink(kLiberation + face + ".ttf", kLibraryDir + "/" + name, ignored);
  fs::remove(kLibraryDir + "/cour.ttf", ignored);
  return setenv("VEKDIR", kLibraryDir.c_str(), 1) == 0;
}();

// This is valid only while a canvas is active, since it goes through the active record's
// simulation.
VekGlyphCache* cache() { return vekSimGlyphCache(vekActiveRecord()->simulation); }

// Counts the non-zero bitmap bytes of each character's cached glyph, counting a repeated character
// again. Tests compare this with the pixels drawn in the foreground colour.
int inkOf(const char* text) {
  int n = 0;
  for (const char* c = text; *c; ++c) {
    const VekGlyph& g = cache()->glyphs[static_cast<unsigned char>(*c)];
    for (int i = 0; i < g.width * g.height; ++i) n += g.bitmap[i] != 0;
  }
  return n;
}

struct TrueType : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(kLibraryReady); }
};

}  // namespace

// A bare file name is tried first, then the same name in the VEKDIR directory. No Windows fonts
// folder is found here.
TEST_F(TrueType, FontFileLookupOrder) {
  EXPECT_EQ(vekTrueTypeCandidates("arialbi.ttf"),
            (std::vector<std::string>{"arialbi.ttf", kLibraryDir + "/arialbi.ttf"}));
  EXPECT_EQ(vekWindowsFontsFolder(), "");
  RgbCanvas canvas(40, 40);
  vekFont(VEK_FACE_HELVETICA, VEK_STYLE_BOLD_ITALIC, 10);
  EXPECT_EQ(cache()->noFace, 0);
}

TEST_F(TrueType, NegativeSizeIsPixels) {
  RgbCanvas canvas(40, 40);
  vekFont(VEK_FACE_TIMES, VEK_STYLE_PLAIN, -20);
  int typeface = 0, style = 0, size = 0;
  vekGetFont(&typeface, &style, &size);
  // Traced: 20 / 3.78 is about 5.291, times 2.84 is about 15.03, truncated to 15.
  EXPECT_EQ(size, 15);  // trunc(20 / 3.78 * 2.84)
  EXPECT_EQ(typeface, VEK_FACE_TIMES);
}

// Plain Courier is the one typeface without a file, so the cache reports no face.
TEST_F(TrueType, WithoutAFaceNothingIsDrawnOrMeasured) {
  RgbCanvas canvas(40, 40);
  vekFont(VEK_FACE_COURIER, VEK_STYLE_PLAIN, 10);  // no cour.ttf
  EXPECT_EQ(cache()->noFace, 1);
  int typeface = -1, style = -1, size = -1;
  vekGetFont(&typeface, &style, &size);
  EXPECT_EQ(typeface, VEK_FACE_SYSTEM);  // the canvas keeps its font
  EXPECT_EQ(size, 12);
  vekText(5, 20, "Hello");
  EXPECT_EQ(canvas.count(kWhite), 40 * 40);
  // The sentinel values show that vekTextSize leaves its outputs untouched when there is no face.
  int w = -7, h = -8;
  vekTextSize("Hello", &w, &h);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -8);
  // A face loaded earlier stays when a later file is missing.
  vekFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 10);
  vekTextSize("Hello", &w, &h);
  // cour.ttf is missing, so Helvetica 10 stays loaded and the measures below match the ones just
  // taken.
  vekFont(VEK_FACE_COURIER, VEK_STYLE_PLAIN, 30);
  int w2 = 0, h2 = 0;
  vekTextSize("Hello", &w2, &h2);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
}

TEST_F(TrueType, NativeFontNamesFileAndSize) {
  RgbCanvas canvas(40, 40);
  // A size of 0, or no size at all, loads no face. Only "file, size" with a positive size does.
  vekNativeFont("arial.ttf, 0");
  EXPECT_EQ(cache()->noFace, 1);
  vekNativeFont("arial.ttf");
  EXPECT_EQ(cache()->noFace, 1);
  vekNativeFont("arial.ttf, 14");
  ASSERT_EQ(cache()->noFace, 0);
  // Liberation Sans at 14 points, 96 dpi: 19 pixels an em.
  int maxWidth = 0, height = 0, ascent = 0, descent = 0;
  vekFontMetrics(&maxWidth, &height, &ascent, &descent);
  // 2355 * 19 / 2048 = 21 in integer arithmetic.
  EXPECT_EQ(height, 2355 * 19 / 2048);
  EXPECT_EQ(ascent, 17);
  EXPECT_EQ(descent, 3);
  // 2740 * 19 / 2048 = 25, a lower bound for the widest glyph.
  EXPECT_GE(maxWidth, 2740 * 19 / 2048);
  // The space has an advance but no bitmap.
  const VekGlyph& space = cache()->glyphs[' '];
  EXPECT_EQ(space.hasBitmap, 0);
  EXPECT_GT(space.advance, 0);
}

// With a transparent back only ink pixels change, so no blue shows and every other pixel stays
// white.
TEST_F(TrueType, TransparentBackChangesOnlyInk) {
  RgbCanvas canvas(80, 40);
  vekFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 14);
  vekForeground(kBlack);
  vekBackground(kBlue);
  vekBackOpacity(VEK_TRANSPARENT);
  vekText(5, 20, "Hi!");
  EXPECT_EQ(canvas.count(kBlack), inkOf("Hi!"));
  EXPECT_EQ(canvas.count(kBlack) + canvas.count(kWhite), 80 * 40);
}

TEST_F(TrueType, OpaqueBackFillsTheTextBox) {
  RgbCanvas canvas(80, 40);
  vekFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 14);
  vekForeground(kBlack);
  vekBackground(kBlue);
  vekBackOpacity(VEK_OPAQUE);
  int w = 0, h = 0;
  // The text is measured before drawing, so the filled box's size is known. A w of 20 and an h of
  // 16 would give 21 * 16 = 336 pixels that are black or blue.
  vekTextSize("Hi!", &w, &h);
  vekText(5, 20, "Hi!");
  EXPECT_EQ(canvas.count(kBlack), inkOf("Hi!"));
  // The opaque fill takes columns x0 to x0 + w.
  EXPECT_EQ(canvas.count(kBlack) + canvas.count(kBlue), (w + 1) * h);
}

TEST_F(TrueType, GlyphsStayInsideTheClipBox) {
  RgbCanvas canvas(80, 40);
  vekFont(VEK_FACE_HELVETICA, VEK_STYLE_BOLD, 14);
  // The clip box spans columns 10 to 20. "WWWW" drawn from x 0 runs past both edges, so both sides
  // are cut.
  vekClipArea(10, 20, 0, 39);
  vekClip(VEK_CLIP_AREA);
  vekText(0, 15, "WWWW");
  int inside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      if (canvas.at(x, y) == kWhite) continue;
      EXPECT_TRUE(x >= 10 && x <= 20) << x << "," << y;
      ++inside;
    }
  EXPECT_GT(inside, 0);
}

TEST_F(TrueType, TextStartingLeftOfTheCanvasDrawsItsVisiblePart) {
  // The same text drawn 5 pixels further right on a canvas 5 wider: the
  // first canvas shows its columns from 5 on.
  auto draw = [](RgbCanvas& canvas, int x) {
    vekFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 14);
    vekForeground(kBlack);
    vekText(x, 20, "Hello");
    std::vector<VekColor> pixels;
    for (int y = 0; y < canvas.height(); ++y)
      for (int i = canvas.width() - 60; i < canvas.width(); ++i) pixels.push_back(canvas.at(i, y));
    return pixels;
  };
  RgbCanvas cut(60, 40);
  std::vector<VekColor> shown = draw(cut, -5);
  RgbCanvas whole(65, 40);
  EXPECT_EQ(shown, draw(whole, 0));
  EXPECT_GT(cut.count(kBlack), 0);
}

TEST_F(TrueType, SizesTakenAgainMeasureAndDrawAsBeforeWithoutRenderingAgain) {
  RgbCanvas canvas(40, 40);
  // Collects the four font metrics, the width and height of "Hg", and the ink count of "Hg".
  auto measures = [] {
    std::vector<int> m(6);
    vekFontMetrics(&m[0], &m[1], &m[2], &m[3]);
    vekTextSize("Hg", &m[4], &m[5]);
    m.push_back(inkOf("Hg"));
    return m;
  };
  // The faces FreeType renders for the font change.
  auto rendersOf = [](int size) {
    // The render count is cumulative, so the difference isolates this one vekFont call.
    long before = vekTrueTypeFacesRendered();
    vekFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, size);
    return vekTrueTypeFacesRendered() - before;
  };
  EXPECT_EQ(rendersOf(10), 1);
  std::vector<int> small = measures();
  EXPECT_EQ(rendersOf(20), 1);
  std::vector<int> large = measures();
  EXPECT_NE(small, large);
  // Each size is taken again both right after itself and right after the other. Zero renders every
  // time shows that both faces stay cached.
  for (int size : {10, 20, 20, 10}) {
    EXPECT_EQ(rendersOf(size), 0) << size << " points, taken again, rendered again";
    EXPECT_EQ(measures(), size == 10 ? small : large) << size;
  }
}

TEST_F(TrueType, BuiltInMetrics) {
  RgbCanvas canvas(40, 40);
  // 12 points at 96 dpi is 16 pixels an em.
  vekBuiltinFont(VEK_FACE_COURIER, VEK_STYLE_PLAIN, 12);
  int maxWidth = 0, height = 0, ascent = 0, descent = 0;
  vekBuiltinFontMetrics(&maxWidth, &height, &ascent, &descent);
  EXPECT_EQ(height, 19);
  EXPECT_EQ(ascent, 14);
  EXPECT_EQ(descent, 4);
  EXPECT_EQ(maxWidth, 10);  // trunc(0.65 * 16.0 + 0.5)
  int w = 0, h = 0;
  vekBuiltinTextSize("abcde", &w, &h);
  // Five Courier cells at the max width of 10 give 50.
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 19);
  vekBuiltinFont(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 12);
  vekBuiltinTextSize("Wi\nm", &w, &h);
  EXPECT_EQ(w, 16 + 4);  // 100 % and 25 % of 16 pixels
  // Two lines at a height of 19 each give 38.
  EXPECT_EQ(h, 38);
  EXPECT_EQ(vekBuiltinWidthPercent(VEK_FACE_TIMES, VEK_STYLE_BOLD_ITALIC, 'W'), 90);
  EXPECT_EQ(vekBuiltinWidthPercent(VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 31), 0);
  EXPECT_EQ(vekBuiltinWidthPercent(VEK_FACE_COURIER, VEK_STYLE_PLAIN, 'W'), -1);
}

namespace {

// A copy of Liberation Sans that claims `unitsPerEm` units an em, so that
// every glyph comes out 2048 / unitsPerEm times its size.
std::string faceWithEm(int unitsPerEm) {
  // The file is copied afresh each time, overwriting any earlier copy.
  std::string path = kWork + "/em" + std::to_string(unitsPerEm) + ".ttf";
  fs::copy_file(kLiberation + "Sans-Regular.ttf", path, fs::copy_options::overwrite_existing);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // The buffer holds the 12-byte sfnt offset table and 32 table records of 16 bytes. The "head"
  // record is searched for after the offset table.
  std::string header(12 + 16 * 32, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  std::size_t entry = header.find("head", 12);
  auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(header[i])); };
  // Bytes 8 to 11 of a table record hold the big-endian offset of its table.
  std::size_t head = byte(entry + 8) << 24 | byte(entry + 9) << 16 | byte(entry + 10) << 8 | byte(entry + 11);
  // unitsPerEm sits 18 bytes into the head table and is written big-endian.
  file.seekp(static_cast<std::streamoff>(head + 18));
  const char em[2] = {static_cast<char>(unitsPerEm >> 8), static_cast<char>(unitsPerEm)};
  file.write(em, 2);
  return path;
}

}  // namespace

TEST_F(TrueType, HugeGlyphsKeepOnlyTheirAdvance) {
  // 16 units an em at 400 points: every glyph would need far more than 16 MB.
  RgbCanvas canvas(40, 40);
  vekNativeFont((faceWithEm(16) + ", 400").c_str());
  ASSERT_EQ(cache()->noFace, 0);
  for (char c : std::string("W.a")) {
    EXPECT_EQ(cache()->glyphs[static_cast<unsigned char>(c)].hasBitmap, 0) << c;
    // The advance is still computed even though no bitmap is kept.
    EXPECT_GT(cache()->glyphs[static_cast<unsigned char>(c)].advance, 4000) << c;
  }
}

TEST_F(TrueType, AllBitmapsOfAFaceStayWithinTheirBudget) {
  // Each glyph a few MB, together well beyond the 256 MB a face may hold.
  RgbCanvas canvas(40, 40);
  vekNativeFont((faceWithEm(256) + ", 300").c_str());
  ASSERT_EQ(cache()->noFace, 0);
  long long held = 0;
  int without = 0;
  // Codes 33 to 255 are summed, which skips the control codes and the space. capacity is the bytes
  // each glyph holds.
  for (int code = 33; code < 256; ++code) {
    const VekGlyph& g = cache()->glyphs[code];
    held += g.capacity;
    without += !g.hasBitmap;
  }
  EXPECT_LE(held, 256LL << 20);
  EXPECT_EQ(cache()->glyphs['A'].hasBitmap, 1);
  // At least one glyph went without a bitmap, which shows the budget was applied.
  EXPECT_GT(without, 0);
}

TEST_F(TrueType, RoutedTextPutsOneImageOfTheTextBox) {
  VekTestDriverConfig config;
  VekCanvas canvas = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(canvas);
  // Text is routed through the simulation onto the recording driver, so the log shows the image
  // slots used.
  vekSimulate(VEK_SIM_TEXT);
  vekNativeFont("arial.ttf, 12");
  int w = 0, h = 0;
  vekTextSize("Hi", &w, &h);
  ASSERT_GT(w, 0);
  struct Case {
    int opacity;
    bool readsBack;
  } cases[] = {{VEK_TRANSPARENT, true}, {VEK_OPAQUE, false}};
  for (const Case& c : cases) {
    vekBackOpacity(c.opacity);
    // The log is cleared before each draw, so only this vekText's calls are checked.
    vekTestLog().clear();
    vekText(30, 40, "Hi");
    std::string log = vekTestLogText();
    // A transparent back reads the canvas back to draw over it, and an opaque one does not.
    EXPECT_EQ(log.find("getImageRgb") != std::string::npos, c.readsBack) << log;
    // putRgb logs the image width and height first, so this prefix checks that one image of the
    // measured text box was put.
    std::string put = "putImageRectRgb " + std::to_string(w) + " " + std::to_string(h);
    EXPECT_NE(log.find(put), std::string::npos) << log;
  }
  vekKillCanvas(canvas);
}
