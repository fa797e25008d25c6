// The glyph cache against FreeType's own monochrome rendering, and whole
// strings against PIL's: the same faces, sizes and resolution.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "vek/vek_sim.h"
#include "vek/vek_text.h"
#include "vek_rgb_canvas.h"

namespace {

const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/Liberation";
constexpr double kRes = 3.78;  // pixels per mm: 96 dpi
using Ink = std::set<std::pair<int, int>>;  // (x, y), y up from the baseline

// Dots per inch of a resolution in pixels per mm, as the cache takes them.
int dpi(double res) { return static_cast<int>(res * 25.4); }

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeType(const std::string& path, int points, double xRes = kRes, double yRes = kRes) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, path.c_str(), 0, &face);
    FT_Set_Char_Size(face, points * 64, points * 64, dpi(xRes), dpi(yRes));
  }
  ~FreeType() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // FreeType's rendering of a code through the face's Unicode map.
  Ink render(int code, int* advance) {
    *advance = 0;
    Ink ink;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_TARGET_MONO)) return ink;
    *advance = static_cast<int>(face->glyph->advance.x / 64);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO)) return ink;
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned r = 0; r < b.rows; ++r)
      for (unsigned c = 0; c < b.width; ++c)
        if (b.buffer[r * b.pitch + (c >> 3)] & (0x80 >> (c & 7)))
          ink.insert({face->glyph->bitmap_left + static_cast<int>(c), face->glyph->bitmap_top - 1 - static_cast<int>(r)});
    return ink;
  }
};

Ink cachedInk(const VekGlyphCache& cache, const VekGlyph& g) {
  Ink ink;
  int base = cache.height - cache.ascent;
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i)
      if (g.bitmap[j * g.width + i]) ink.insert({g.xOffset + i, g.yOffset - base + j});
  return ink;
}

// The pixels in one ink and not the other, marked + and -.
std::string difference(const Ink& ours, const Ink& theirs) {
  std::string s;
  for (auto [sign, a, b] : {std::tuple{'+', &ours, &theirs}, std::tuple{'-', &theirs, &ours}})
    for (auto [x, y] : *a)
      if (!b->count({x, y})) s += std::string(" ") + sign + std::to_string(x) + "," + std::to_string(y);
  return s;
}

using Cache = std::unique_ptr<VekGlyphCache, void (*)(VekGlyphCache*)>;
Cache newCache() { return Cache(vekTrueTypeCacheCreate(), vekTrueTypeCacheKill); }

// The glyphs of codes 0 to 255 in the cache against FreeType's rendering;
// the first few that differ are reported under `what`.
void expectFreeTypeGlyphs(const VekGlyphCache& cache, FreeType& oracle, const std::string& what) {
  int mismatches = 0;
  for (int code = 0; code < 256; ++code) {
    int advance = 0;
    Ink expected = oracle.render(code, &advance);
    const VekGlyph& g = cache.glyphs[code];
    bool same = g.advance == advance && cachedInk(cache, g) == expected && g.hasBitmap == !expected.empty() &&
                g.width % 4 == 0;
    if (!same && ++mismatches <= 3)
      ADD_FAILURE() << what << ", code " << code << ": advance " << g.advance << " for " << advance
                    << ", pixels differing at" << difference(cachedInk(cache, g), expected);
  }
  EXPECT_EQ(mismatches, 0) << what;
}

}  // namespace

TEST(TrueTypeFreeType, EveryGlyphMatchesMonochromeRendering) {
  const char* faces[] = {"Sans-Regular", "Sans-Bold", "Serif-Regular", "Serif-Bold", "Mono-Regular", "Mono-Bold"};
  for (const char* face : faces) {
    for (int points : {8, 12, 24}) {
      std::string path = kLiberation + face + ".ttf";
      Cache cache = newCache();
      vekTrueTypeOpen(cache.get(), path.c_str(), points, kRes, kRes);
      ASSERT_EQ(cache->noFace, 0) << face;
      FreeType oracle(path, points);
      expectFreeTypeGlyphs(*cache, oracle, std::string(face) + " " + std::to_string(points) + " pt");
    }
  }
}

TEST(TrueTypeFreeType, ACacheGivenAnotherFontHoldsThatFontsGlyphs) {
  // One cache takes the fonts in turn, as a canvas's does; each step changes
  // one thing of the font, and FreeType renders each font afresh.
  const struct Step {
    const char* face;
    int points;
    double xRes, yRes;  // pixels per mm
  } steps[] = {
      {"Sans-Regular", 12, 4, 4},
      {"Serif-Regular", 12, 4, 4},  // another file at the same size
      {"Serif-Regular", 12, 4, 8},  // another vertical resolution
      {"Serif-Regular", 12, 8, 8},  // another horizontal one
      {"Serif-Regular", 16, 8, 8},  // another size
      {"Sans-Regular", 12, 4, 4},   // the first again
  };
  Cache cache = newCache();
  std::string before = "a new cache";
  for (const Step& step : steps) {
    std::ostringstream font;
    font << step.face << " " << step.points << " pt at " << step.xRes << " x " << step.yRes << " px/mm";
    std::string path = kLiberation + step.face + ".ttf";
    vekTrueTypeOpen(cache.get(), path.c_str(), step.points, step.xRes, step.yRes);
    ASSERT_EQ(cache->noFace, 0) << font.str();
    FreeType oracle(path, step.points, step.xRes, step.yRes);
    expectFreeTypeGlyphs(*cache, oracle, font.str() + " after " + before);
    before = font.str();
  }
}

namespace {

// The ink of a PIL rendering, as a PBM written by pil_text.py: rows top down,
// the baseline at row `baseline`, the pen starting at column `left`.
struct Picture {
  int width = 0, height = 0;
  std::string bits;
};

Picture readPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Picture p;
  in >> magic >> p.width >> p.height;
  in.get();
  std::string raw((std::istreambuf_iterator<char>(in)), {});
  int pitch = (p.width + 7) / 8;
  p.bits.assign(static_cast<std::size_t>(p.width) * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.bits[y * p.width + x] = (static_cast<unsigned char>(raw[y * pitch + x / 8]) >> (7 - x % 8)) & 1;
  return p;
}

}  // namespace

TEST(TrueTypePil, StringsMatchPilInk) {
  const int width = 400, height = 60, left = 10, baseline = 40;
  const struct Case {
    int typeface, style, points;
    const char* file;
    const char* text;
    bool kerned;
  } cases[] = {
      {VEK_FACE_HELVETICA, VEK_STYLE_PLAIN, 12, "Sans-Regular", "Sphinx of black quartz, judge my vow!", true},
      {VEK_FACE_HELVETICA, VEK_STYLE_BOLD, 24, "Sans-Bold", "minimum 0123456789", false},
      {VEK_FACE_TIMES, VEK_STYLE_PLAIN, 12, "Serif-Regular", "The quick brown fox jumps", true},
      {VEK_FACE_TIMES, VEK_STYLE_BOLD, 9, "Serif-Bold", "hills and mills in line", false},
      {VEK_FACE_COURIER, VEK_STYLE_BOLD, 12, "Mono-Bold", "Mono {x} = [y];", false},
  };
  const std::string work = TELVANO_TEST_WORK_DIR;
  for (const Case& c : cases) {
    std::string pbm = work + "/pil.pbm", font = kLiberation + c.file + ".ttf";
    std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/pil_text.py " + font +
                          " " + std::to_string(c.points * 4 / 3) + " " + std::to_string(width) + "x" +
                          std::to_string(height) + " " + std::to_string(left) + " " + std::to_string(baseline) +
                          " " + pbm + " '" + c.text + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Picture pil = readPbm(pbm);
    ASSERT_EQ(pil.width, width);

    RgbCanvas canvas(width, height);
    vekNativeFont((font + ", " + std::to_string(c.points)).c_str());
    vekForeground(kBlack);
    vekTextAlignment(VEK_ALIGN_BASE_LEFT);
    // The canvas's rows run bottom up and a text's y is its first row above
    // the baseline: PIL's row baseline - 1.
    vekText(left, height - baseline, c.text);
    int both = 0, either = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        bool ours = canvas.at(x, height - 1 - y) == kBlack, theirs = pil.bits[y * width + x];
        both += ours && theirs;
        either += ours || theirs;
      }
    ASSERT_GT(either, 0);
    EXPECT_GE(static_cast<double>(both) / either, 0.95) << c.text;
    if (!c.kerned) {
      int w = 0;
      vekTextSize(c.text, &w, nullptr);
      std::ifstream length(pbm + ".length");
      int pilWidth = -1;
      length >> pilWidth;
      EXPECT_EQ(w, pilWidth) << c.text;
    }
  }
}
