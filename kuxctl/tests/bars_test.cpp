// The colour bars: colours from Python's colorsys inside a sunken frame of
// the shades.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kuxctl/color.h"

namespace {

constexpr int W = 24, H = 10;
constexpr float kHue = 200, kLightness = 0.4f, kSaturation = 0.7f;

struct Planes {
  std::vector<unsigned char> r = std::vector<unsigned char>(W * H), g = r, b = r;
  std::string at(int x, int y) const {
    int i = y * W + x;
    return std::to_string(r[i]) + " " + std::to_string(g[i]) + " " + std::to_string(b[i]);
  }
};

// colorsys's bar pixels, saturation bar then lightness bar.
std::vector<std::vector<int>> oracle() {
  const std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/bars.txt";
  const std::string cmd = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/bars_oracle.py " +
                          path + " " + std::to_string(W) + " " + std::to_string(H) + " " +
                          std::to_string(kHue) + " " + std::to_string(kLightness) + " " +
                          std::to_string(kSaturation);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(path);
  std::vector<std::vector<int>> pixels;
  for (int r, g, b; in >> r >> g >> b;) pixels.push_back({r, g, b});
  return pixels;
}

TEST(ColorBars, InnerColoursFollowColorsysAndTheFrameTakesTheShades) {
  kuxColorBrowserSetShades(192, 192, 192, 250, 251, 252, 10, 11, 12);
  const std::string light = "250 251 252", dark = "10 11 12";
  Planes saturation, lightness;
  kuxRenderSaturationBar(W, H, kHue, kLightness, saturation.r.data(), saturation.g.data(), saturation.b.data());
  kuxRenderLightnessBar(W, H, kHue, kSaturation, lightness.r.data(), lightness.g.data(), lightness.b.data());
  std::vector<std::vector<int>> expected = oracle();
  ASSERT_EQ(expected.size(), 2u * W * H);
  const Planes* bars[] = {&saturation, &lightness};
  for (int bar = 0; bar < 2; ++bar)
    for (int y = 1; y < H - 1; ++y)
      for (int x = 1; x < W - 1; ++x) {
        const Planes& p = *bars[bar];
        int i = y * W + x;
        const std::vector<int>& e = expected[bar * W * H + i];
        // The bars step in float sums, colorsys in exact fractions: a unit apart at most.
        EXPECT_NEAR(p.r[i], e[0], 1) << bar << " " << x << "," << y;
        EXPECT_NEAR(p.g[i], e[1], 1) << bar << " " << x << "," << y;
        EXPECT_NEAR(p.b[i], e[2], 1) << bar << " " << x << "," << y;
      }
  // Saturation bar: bottom row light, top dark, left column dark, right light, corner (0, 0) light.
  for (int x = 1; x < W - 1; ++x) {
    EXPECT_EQ(saturation.at(x, 0), light) << x;
    EXPECT_EQ(saturation.at(x, H - 1), dark) << x;
  }
  for (int y = 1; y < H; ++y) EXPECT_EQ(saturation.at(0, y), dark) << y;
  for (int y = 0; y < H; ++y) EXPECT_EQ(saturation.at(W - 1, y), light) << y;
  EXPECT_EQ(saturation.at(0, 0), light);
  // Lightness bar: left column dark and right light, then bottom row light and top dark over them.
  for (int y = 1; y < H - 1; ++y) {
    EXPECT_EQ(lightness.at(0, y), dark) << y;
    EXPECT_EQ(lightness.at(W - 1, y), light) << y;
  }
  for (int x = 0; x < W; ++x) {
    EXPECT_EQ(lightness.at(x, 0), light) << x;
    EXPECT_EQ(lightness.at(x, H - 1), dark) << x;
  }
}

TEST(ColorBars, EmptyBarsWriteNothing) {
  unsigned char r = 7, g = 7, b = 7;
  kuxRenderSaturationBar(0, 5, 0, 0.5f, &r, &g, &b);
  kuxRenderLightnessBar(5, 0, 0, 0.5f, &r, &g, &b);
  EXPECT_EQ(r + g + b, 21);
}

}  // namespace
