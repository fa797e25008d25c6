/*
 * Tests the colour arithmetic, the fixed palettes and the dithering of the colour library against
 * expected values. The HLS conversions are checked two ways: against a grid of values written by a
 * Python colorsys script, and against hand-picked cases such as hues outside 0 to 360 and a NaN
 * hue. The palette tests select a 125- or 216-colour cube and check the level bands and the index
 * layout. The dithering tests fill RGB planes, convert them to palette indices and check exact
 * indices, tie-breaking toward reserved colours, and how closely mean brightness is kept.
 */
#include "kuxctl/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Hls {
  float h, l, s;
};
struct Rgbf {
  float r, g, b;
};

// Wraps the out-parameter call so a case can compare one returned value.
Rgbf hlsToRgb(float h, float l, float s) {
  Rgbf c;
  kuxHlsToRgb(h, l, s, &c.r, &c.g, &c.b);
  return c;
}

// The script writes one line of r g b h l s per grid point. colorsys gives hue as a fraction of a
// turn while the library works in degrees, so hue is divided by 360 on the way out and multiplied
// by 360 on the way back.
TEST(ColorArithmetic, AgreesWithPythonColorsysOnAGrid) {
  const std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/colorsys.txt";
  const std::string cmd = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                          "/colorsys_oracle.py " + path;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(path);
  double r, g, b, h, l, s;
  int count = 0;
  while (in >> r >> g >> b >> h >> l >> s) {
    ++count;
    Hls ours;
    kuxRgbToHls(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), &ours.h,
                &ours.l, &ours.s);
    EXPECT_NEAR(ours.h / 360.0, h, 1e-6) << r << " " << g << " " << b;
    EXPECT_NEAR(ours.l, l, 1e-6) << r << " " << g << " " << b;
    EXPECT_NEAR(ours.s, s, 1e-6) << r << " " << g << " " << b;
    Rgbf back = hlsToRgb(static_cast<float>(h * 360.0), static_cast<float>(l), static_cast<float>(s));
    EXPECT_NEAR(back.r, r, 1e-6) << h << " " << l << " " << s;
    EXPECT_NEAR(back.g, g, 1e-6) << h << " " << l << " " << s;
    EXPECT_NEAR(back.b, b, 1e-6) << h << " " << l << " " << s;
  }
  // A 17-step grid in each of r, g and b gives 4913 lines. This catches a script that failed part
  // way or a file that read short.
  EXPECT_EQ(count, 17 * 17 * 17);
}

// Each case is HLS in, RGB out, with hue in degrees. For example, -30 must give (1, 0, 0.5), the
// same as 330.
TEST(ColorArithmetic, NamedCases) {
  struct Case {
    Hls in;
    Rgbf out;
  } cases[] = {
      {{0, 0.5f, 1}, {1, 0, 0}},       {{120, 0.5f, 1}, {0, 1, 0}},
      {{240, 0.25f, 1}, {0, 0, 0.5f}}, {{60, 0.75f, 1}, {1, 1, 0.5f}},
      {{77, 0.3f, 0}, {0.3f, 0.3f, 0.3f}},
      {{-30, 0.5f, 1}, {1, 0, 0.5f}},  // as 330
      {{360, 0.5f, 1}, {1, 0, 0}},     // as 0
      {{NAN, 0.5f, 1}, {0, 0, 0}},     // no sector: black, then towards grey
  };
  for (const Case& c : cases) {
    Rgbf got = hlsToRgb(c.in.h, c.in.l, c.in.s);
    EXPECT_NEAR(got.r, c.out.r, 1e-6) << c.in.h;
    EXPECT_NEAR(got.g, c.out.g, 1e-6) << c.in.h;
    EXPECT_NEAR(got.b, c.out.b, 1e-6) << c.in.h;
  }
  Hls hls;
  kuxRgbToHls(1, 0, 0, &hls.h, &hls.l, &hls.s);
  EXPECT_EQ(hls.h, 0);
  EXPECT_EQ(hls.l, 0.5f);
  EXPECT_EQ(hls.s, 1);
  kuxRgbToHls(0.5f, 0.5f, 0.5f, &hls.h, &hls.l, &hls.s);
  EXPECT_EQ(hls.h, 0);
  EXPECT_EQ(hls.s, 0);
  kuxRgbToHls(0, 0, 1, &hls.h, &hls.l, &hls.s);
  EXPECT_EQ(hls.h, 240);
}

// Each band lists every input value from first to last that kuxPaletteLevel must map to one level
// of that cube. The 125 cube has the five levels 0, 64, 127, 192, 255; the 216 cube has six.
TEST(FixedPalette, CubeBandsAndIndices) {
  struct Band {
    int cube, first, last, level;
  } bands[] = {
      {125, 0, 31, 0},    {125, 32, 95, 64},    {125, 96, 159, 127},  {125, 160, 223, 192},
      {125, 224, 255, 255}, {216, 0, 25, 0},    {216, 26, 75, 51},    {216, 76, 127, 102},
      {216, 128, 177, 153}, {216, 178, 228, 204}, {216, 229, 255, 255},
  };
  for (const Band& b : bands) {
    kuxColorBrowserSelectPalette(b.cube);
    for (int v = b.first; v <= b.last; ++v) ASSERT_EQ(kuxPaletteLevel(v), b.level) << b.cube << " " << v;
  }
  for (int cube : {125, 216}) {
    kuxColorBrowserSelectPalette(cube);
    VekColor* colours;
    int count;
    kuxPaletteGet(&colours, &count);
    // The palette holds the cube plus four further entries.
    EXPECT_EQ(count, cube + 4);
    int n = cube == 125 ? 5 : 6;
    // Level 1 of the cube: 64 for five levels, 51 for six.
    unsigned char first = cube == 125 ? 64 : 51;
    // index = r + n g + n² b over the level numbers
    EXPECT_EQ(colours[1], vekEncodeColor(first, 0, 0));
    EXPECT_EQ(colours[n], vekEncodeColor(0, first, 0));
    EXPECT_EQ(colours[n * n], vekEncodeColor(0, 0, first));
    EXPECT_EQ(colours[cube - 1], vekEncodeColor(255, 255, 255));
    EXPECT_EQ(colours[cube], 0u);  // reserved entries start empty
  }
  // Puts the 125 cube back.
  kuxColorBrowserSelectPalette(125);
}

// Three input planes and the index plane that dithering writes, all row-major with w times h
// entries.
struct Planes {
  int w, h;
  std::vector<unsigned char> r, g, b, index;
  Planes(int w_, int h_) : w(w_), h(h_), r(w_ * h_), g(w_ * h_), b(w_ * h_), index(w_ * h_) {}
  void fill(int rv, int gv, int bv) {
    std::fill(r.begin(), r.end(), rv), std::fill(g.begin(), g.end(), gv),
        std::fill(b.begin(), b.end(), bv);
  }
  void dither() { kuxColorBrowserDither(w, h, r.data(), g.data(), b.data(), index.data()); }
};

// Every input sits exactly on a cube level, so there is no error to spread and each pixel gets r +
// 5g + 25b. For example, r=1, g=2, b=3 gives 1 + 10 + 75 = 86. Reserved colours are cleared so
// that none can tie with a cube colour.
TEST(Dithering, UniformCubeColourGivesItsIndexEverywhere) {
  kuxColorBrowserSelectPalette(125);
  kuxPaletteSetReserved(nullptr, 0);
  const int levels[] = {0, 64, 127, 192, 255};
  for (int r = 0; r < 5; ++r)
    for (int g = 0; g < 5; g += 2)
      for (int b = 0; b < 5; b += 3) {
        Planes p(17, 9);
        p.fill(levels[r], levels[g], levels[b]);
        p.dither();
        for (unsigned char i : p.index) ASSERT_EQ(i, r + 5 * g + 25 * b);
      }
}

// Grey 127 is both cube index 2 + 10 + 50 = 62 and reserved entry 1, which has index 126 since
// reserved entries follow the 125 cube colours. The test requires the reserved index. Pixel 7 is
// exactly reserved entry 0, index 125.
TEST(Dithering, ReservedColourWinsOverAnEqualCubeColour) {
  kuxColorBrowserSelectPalette(125);
  VekColor reserved[] = {vekEncodeColor(1, 2, 3), vekEncodeColor(127, 127, 127)};
  kuxPaletteSetReserved(reserved, 2);
  Planes p(6, 5);
  p.fill(127, 127, 127);
  p.r[7] = 1, p.g[7] = 2, p.b[7] = 3;
  p.dither();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(p.index[i], i == 7 ? 125 : 126) << i;
  VekColor* colours;
  int count;
  kuxPaletteGetReserved(&colours, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(colours[1], reserved[1]);
  VekColor four[4] = {1, 2, 3, 4};
  // Four are offered, and the count read back must be 3.
  kuxPaletteSetReserved(four, 4);  // at most three
  kuxPaletteGetReserved(&colours, &count);
  EXPECT_EQ(count, 3);
  kuxPaletteSetReserved(nullptr, 0);
}

// Red rises by one per column up to 255, with green as its complement. The last two columns repeat
// 255.
TEST(Dithering, MeanOfAGradientStaysWithinALevelStep) {
  kuxColorBrowserSelectPalette(125);
  kuxPaletteSetReserved(nullptr, 0);
  VekColor* colours;
  int count;
  kuxPaletteGet(&colours, &count);
  // Columns of constant value: the dithered column mean follows the input.
  Planes p(258, 64);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * p.w + x;
      p.r[i] = static_cast<unsigned char>(std::min(x, 255));
      p.g[i] = static_cast<unsigned char>(255 - std::min(x, 255));
      p.b[i] = 100;
    }
  p.dither();
  // Columns from 8 to 249 in steps of 8 are sampled. Each column mean may be off by up to 64,
  // about one level step of the 125 cube.
  for (int x = 8; x < p.w - 8; x += 8) {
    double sum[3] = {};
    for (int y = 0; y < p.h; ++y) {
      VekColor c = colours[p.index[static_cast<std::size_t>(y) * p.w + x]];
      unsigned char rgb[3];
      vekDecodeColor(c, &rgb[0], &rgb[1], &rgb[2]);
      for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
    }
    std::size_t i = static_cast<std::size_t>(x);
    EXPECT_NEAR(sum[0] / p.h, p.r[i], 64) << x;
    EXPECT_NEAR(sum[1] / p.h, p.g[i], 64) << x;
    EXPECT_NEAR(sum[2] / p.h, p.b[i], 64) << x;
  }
  // Over the whole picture the mean is far closer than a level step.
  double in = 0, out = 0;
  for (std::size_t i = 0; i < p.index.size(); ++i) {
    unsigned char rgb[3];
    vekDecodeColor(colours[p.index[i]], &rgb[0], &rgb[1], &rgb[2]);
    in += p.r[i], out += rgb[0];
  }
  EXPECT_NEAR(out / p.index.size(), in / p.index.size(), 8);
}

// r = i*3 wraps at 256 through the cast, so the red plane covers many values. After quantizing,
// each channel must be a fixed point of kuxPaletteLevel, that is, a level value itself.
TEST(Dithering, QuantizeInPlaceGivesLevelValues) {
  kuxColorBrowserSelectPalette(125);
  Planes p(20, 7);
  for (std::size_t i = 0; i < p.r.size(); ++i)
    p.r[i] = static_cast<unsigned char>(i * 3), p.g[i] = 100, p.b[i] = 200;
  kuxQuantizeRgb(p.w, p.h, p.r.data(), p.g.data(), p.b.data());
  for (std::size_t i = 0; i < p.r.size(); ++i) {
    for (int v : {p.r[i], p.g[i], p.b[i]}) EXPECT_EQ(kuxPaletteLevel(v), v);
  }
}

// Magenta (255, 0, 255) is level 4 in red and blue, giving index 4 + 25*4 = 104, on pictures only
// one or two pixels wide or tall.
TEST(Dithering, DegenerateSizesStayInside) {
  kuxColorBrowserSelectPalette(125);
  for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 1}}) {
    Planes p(w, h);
    p.fill(255, 0, 255);
    p.dither();
    for (unsigned char i : p.index) EXPECT_EQ(i, 4 + 100);
  }
}

}  // namespace
