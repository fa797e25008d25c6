// The generated tables: each generator, run again on the installed data,
// writes the committed unit byte for byte; and the stroke font keeps the
// shape its users rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "vek/vek_text.h"

namespace {

const std::string kSource = std::string(TELVANO_TEST_SOURCE_DIR) + "/../..";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string generated(const std::string& script) {
  std::string out = std::string(TELVANO_TEST_WORK_DIR) + "/" + script + ".cpp";
  std::string command = std::string(TELVANO_PYTHON) + " " + kSource + "/scripts/" + script + ".py > " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return readAll(out);
}

}  // namespace

TEST(GeneratedTables, RegeneratedUnitsMatchTheCommittedOnes) {
  EXPECT_EQ(generated("gen_simplex_font"), readAll(kSource + "/vek/vek_simplex_font.cpp"));
  EXPECT_EQ(generated("gen_width_tables"), readAll(kSource + "/vek/vek_width_tables.cpp"));
}

TEST(GeneratedTables, SimplexCoversItsCodesWithinItsMetrics) {
  const VekStrokeGlyph* glyphs = vekSimplexGlyphs();
  for (int code = 0; code < 256; ++code) {
    const VekStrokeGlyph& g = glyphs[code];
    bool drawn = code >= 33 && code <= 254;
    EXPECT_EQ(g.strokeCount > 0, drawn) << code;
    EXPECT_EQ(g.advance > 0, drawn || code == 32) << code;
    if (!drawn) continue;
    EXPECT_EQ(g.strokes[0], 'm') << code;
    int left = 127;
    for (int i = 0; i < g.strokeCount; ++i) {
      const signed char* s = g.strokes + 3 * i;
      EXPECT_TRUE(s[0] == 'm' || s[0] == 'l') << code;
      EXPECT_TRUE(s[1] >= -1 && s[1] <= 25 && s[2] >= -7 && s[2] <= 28) << code;
      left = std::min<int>(left, s[1]);
      // A polyline of one point would draw nothing.
      if (s[0] == 'm') {
        EXPECT_TRUE(i + 1 < g.strokeCount && g.strokes[3 * i + 3] == 'l') << code;
      }
    }
    EXPECT_EQ(left, 0) << code;  // ink starts at the origin
  }
  EXPECT_EQ(glyphs[32].advance, 12);
  EXPECT_EQ(glyphs[49].advance, 14);
}

TEST(GeneratedTables, SimplexSymbolsHaveTheShapeOfTheirCharacter) {
  // Code-page-850 codes, with what sets each character apart from a glyph
  // that merely resembles it.
  const struct Case {
    int code;
    const char* what;
    int lowestAtMost, lowestAtLeast, heightAtLeast;
  } cases[] = {
      {230, "micro sign descends (a nu does not)", -1, -7, 14},
      {169, "registered sign: a circle around a capital", 4, 0, 21},
      {184, "copyright sign: a circle around a capital", 4, 0, 21},
      {94, "circumflex stays high (an arrow stands on the baseline)", 28, 10, 0},
  };
  for (const Case& c : cases) {
    const VekStrokeGlyph& g = vekSimplexGlyphs()[c.code];
    int low = 127, high = -128;
    for (int i = 0; i < g.strokeCount; ++i) {
      low = std::min<int>(low, g.strokes[3 * i + 2]);
      high = std::max<int>(high, g.strokes[3 * i + 2]);
    }
    EXPECT_LE(low, c.lowestAtMost) << c.what;
    EXPECT_GE(low, c.lowestAtLeast) << c.what;
    EXPECT_GE(high - low, c.heightAtLeast) << c.what;
  }
}
