// World coordinates: the transformation, the examples of the millimetre
// measures, the direct and pixel paths, and unusable values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "vek_rgb_canvas.h"
#include "vek_test_driver.h"

TEST(World, TransformationExamples) {
  // At 4 pixels a millimetre the 200 x 100 canvas is 50 x 25 mm, the default window.
  RgbCanvas c(200, 100, " -r4");  // 50 x 25 mm
  int x, y;
  // The middle, 25 of 50 mm across pixels 0 to 199, is 99.5 and lands on 99; 12.5 of 25 across 0
  // to 99 is 49.5, landing on 49.
  vekWorldToCanvas(25, 12.5, &x, &y);
  EXPECT_EQ(x, 99);
  EXPECT_EQ(y, 49);
  vekWorldToCanvas(0, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  vekWindow(0, 1, 0, 1);
  vekViewport(0, 99, 0, 99);
  // The window 0..1 now spans pixels 0..99: 0.5 gives 49.5, again 49.
  vekWorldToCanvas(0.5, 0.5, &x, &y);
  EXPECT_EQ(x, 49);
  EXPECT_EQ(y, 49);
  double wx, wy;
  // Pixel 99 is the viewport's right edge, world 1.
  vekCanvasToWorld(99, 0, &wx, &wy);
  EXPECT_DOUBLE_EQ(wx, 1.0);
  EXPECT_DOUBLE_EQ(wy, 0.0);
  // Unusable values saturate; they never reach a cast's undefined range.
  const double inf = std::numeric_limits<double>::infinity();
  vekWorldToCanvas(inf, -inf, &x, &y);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, INT32_MIN);
  // 1e300 is finite but beyond any int, and saturates too.
  vekWorldToCanvas(1e300, std::nan(""), &x, &y);
  EXPECT_EQ(x, INT32_MAX);
}

TEST(World, MillimetreMeasures) {
  RgbCanvas c(100, 100);  // 3.78 pixels per mm
  // The setter returns the previous width in millimetres: one pixel is 1 / 3.78 mm.
  EXPECT_NEAR(vekWorldLineWidth(0.01), 1 / 3.78, 1e-12);
  EXPECT_EQ(vekLineWidth(VEK_QUERY), 1);
  vekWorldLineWidth(2.0);
  // Millimetres become whole pixels by dropping the fraction: 2 x 3.78 = 7.56 gives 7, and 5 x
  // 3.78 = 18.9 gives 18; 0.01 mm, 0.0378 pixels, left the width at 1.
  EXPECT_EQ(vekLineWidth(VEK_QUERY), 7);
  vekWorldMarkSize(5.0);
  EXPECT_EQ(vekMarkSize(VEK_QUERY), 18);
}

TEST(World, FontSizesInMillimetres) {
  VekTestDriverConfig config;  // 3.78 pixels per mm
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  // The negative size reads back as 20 pixels, 20 / 3.78 mm.
  vekFont(0, 0, -20);
  double size = 0;
  vekWorldGetFont(nullptr, nullptr, &size);
  EXPECT_DOUBLE_EQ(size, 20 / 3.78);
  vekWorldFont(VEK_FACE_TIMES, VEK_STYLE_BOLD, 10.0);
  int points = 0;
  vekGetFont(nullptr, nullptr, &points);
  // World sizes become whole points at 2.84 a millimetre: 10 mm is 28.4, kept as 28, which reads
  // back as 28 / 2.84.
  EXPECT_EQ(points, 28);
  vekWorldGetFont(nullptr, nullptr, &size);
  EXPECT_DOUBLE_EQ(size, 28 / 2.84);
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST(World, PatternEnlargedByWholeFactors) {
  RgbCanvas c(100, 100);
  const VekColor pattern[4] = {1, 2, 3, 4};
  // 10 mm is trunc(37.8) = 37 pixels; 37 / 2 + 0.5 = 19: a 38 x 38 pattern.
  vekWorldPattern(2, 2, pattern, 10, 10);
  int w = 0, h = 0;
  const VekColor* big = vekGetPattern(&w, &h);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(w, 38);
  EXPECT_EQ(h, 38);
  // Each source cell fills 19 x 19: column 18 still belongs to the first cell, 19 to the second,
  // and row 19 starts the second source row.
  EXPECT_EQ(big[18], 1u);
  EXPECT_EQ(big[19], 2u);
  EXPECT_EQ(big[19 * 38], 3u);
  const unsigned char mask[2] = {1, 0};
  vekWorldStipple(2, 1, mask, 1.0, 0.1);  // factors 2 and at least 1
  const unsigned char* s = vekGetStipple(&w, &h);
  // 1 mm is 3 pixels, and 3 / 2 + 0.5 gives factor 2 across; 0.1 mm is no whole pixel, held at
  // factor 1.
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 1);
  // Doubled across, the mask 1 0 reads 1 1 0 0.
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(s[2], 0);
}

TEST(World, LinesDrawWhatThePixelLineDraws) {
  RgbCanvas world(60, 60), pixel(60, 60);
  vekActivate(world.canvas());
  vekWindow(-3, 7, 2, 12);
  vekViewport(5, 54, 0, 59);
  int x1, y1, x2, y2;
  vekWorldToCanvas(-2.5, 3.3, &x1, &y1);
  vekWorldToCanvas(6.1, 11.9, &x2, &y2);
  vekWorldLine(-2.5, 3.3, 6.1, 11.9);
  vekActivate(pixel.canvas());
  // The same end points, turned into pixels first, must light exactly the pixels the world line
  // lit.
  vekLine(x1, y1, x2, y2);
  EXPECT_EQ(world.pixelsOf(kBlack), pixel.pixelsOf(kBlack));
  vekActivate(nullptr);
}

TEST(World, NanDrawsNothing) {
  RgbCanvas c(20, 20);
  const double nan = std::nan("");
  vekWorldLine(nan, 0, 5, 5);
  vekWorldBox(0, nan, 0, 5);
  vekWorldArc(5, 5, nan, 3, 0, 360);
  vekWorldSector(5, 5, 3, 3, nan, 360);
  vekWorldPixel(nan, nan, 0);
  vekWorldMark(1, nan);
  vekWorldText(nan, 1, "x");
  vekWorldClipArea(nan, 5, 0, 5);
  vekBegin(VEK_POLY_FILL);
  vekWorldVertex(nan, 1);
  vekWorldVertex(1, 1);
  vekEnd();
  // Every one of the 20 x 20 pixels is still white.
  EXPECT_EQ(c.count(kWhite), 400);
}

TEST(World, MirroredWindowPassesNegativeWidths) {
  VekTestDriverConfig config;
  config.worldSlots = false;
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  // An xmin above xmax mirrors x.
  vekWindow(10, 0, 0, 10);
  vekViewport(0, 99, 0, 99);
  vekTestLog().clear();
  vekWorldArc(5, 5, 2, 2, 0, 90);
  // The width 2 is 2 x 99 / 10 = 19.8 pixels, 19, negative because x runs backwards; the centre 5
  // maps to 49.5, 49.
  EXPECT_EQ(vekTestLogText(), "arc 49 49 -19 19 0 90");
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST(World, DirectPathWithWorldSlotsAndPixelPathWhenClippingIsRouted) {
  VekTestDriverConfig config;
  // The default configuration has world slots, so world calls reach the driver as world calls.
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  vekTestLog().clear();
  vekWorldLine(1, 2, 3, 4);
  vekLine(1, 2, 3, 4);
  vekWorldBox(1, 2, 3, 4);
  // The driver is told the coordinate mode only when it changes, just before the first call of the
  // other kind.
  EXPECT_EQ(vekTestLogText(),
            "coordinateModeChanged 1; worldLine 1 2 3 4; coordinateModeChanged 0; line 1 2 3 4; "
            "coordinateModeChanged 1; worldBox 1 2 3 4");
  vekTestLog().clear();
  vekWindow(0, 1, 0, 1);
  // The window goes to the driver's world slot as well.
  EXPECT_EQ(vekTestLogText(), "worldWindow 0 1 0 1");
  // A world polygon goes to worldPoly whole.
  vekTestLog().clear();
  vekBegin(VEK_POLY_FILL);
  vekWorldVertex(0.1, 0.2), vekWorldVertex(0.5, 0.2), vekWorldVertex(0.3, 0.9);
  vekEnd();
  // The polygon's mode, 0 for fill, and its 3 vertices arrive in one call.
  EXPECT_EQ(vekTestLogText(), "worldPoly 0 3");
  // Simulated area clipping routes world drawing to the pixel slots.
  vekSimulate(VEK_SIM_CLIP_AREA);
  vekClip(VEK_CLIP_AREA);
  vekTestLog().clear();
  vekWorldLine(0, 0, 1, 1);  // routed clipping: pixels
  EXPECT_EQ(vekTestLogText(), "line 0 0 99 99");  // vekClip announced pixels already
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST(World, WithoutWorldSlotsATransformChangeIsAnnounced) {
  VekTestDriverConfig config;
  config.worldSlots = false;
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  (*c)->ops.coordinateModeChanged = [](int mode) { vekTestLog().push_back("mode " + std::to_string(mode)); };
  (*c)->worldMode = 1;
  vekTestLog().clear();
  vekViewport(0, 50, 0, 50);
  // The change is announced as -1 rather than as a mode.
  EXPECT_EQ(vekTestLogText(), "mode -1");
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST(World, WithoutAnActiveCanvasCallsDoNothingAndGettersReadZero) {
  {
    RgbCanvas killed(10, 10);  // its record is freed: nothing may reach it
  }
  // Killing the active canvas left none active.
  ASSERT_EQ(vekActiveCanvas(), nullptr);
  vekWindow(0, 1, 0, 1);
  vekViewport(0, 9, 0, 9);
  vekWorldClipArea(0, 1, 0, 1);
  vekWorldLine(0, 0, 1, 1);
  vekWorldBox(0, 1, 0, 1);
  vekWorldSector(0, 0, 1, 1, 0, 90);
  vekWorldVertex(0, 0);
  vekWorldText(0, 0, "x");
  vekWorldFont(0, 0, 3.0);
  const VekColor colours[1] = {kRed};
  vekWorldPattern(1, 1, colours, 1, 1);
  // With no canvas both setters return 0.0.
  EXPECT_EQ(vekWorldLineWidth(2.0), 0.0);
  EXPECT_EQ(vekWorldMarkSize(-1.0), 0.0);
  // Each getter's outputs, preset to -7 so that an untouched one shows.
  auto outputs = [](auto... v) { return std::vector<double>{static_cast<double>(v)...}; };
  struct Getter {
    const char* name;
    std::function<std::vector<double>()> call;
  };
  const Getter getters[] = {
      {"window",
       [&] {
         double a = -7, b = -7, c = -7, d = -7;
         vekGetWindow(&a, &b, &c, &d);
         return outputs(a, b, c, d);
       }},
      {"viewport",
       [&] {
         int a = -7, b = -7, c = -7, d = -7;
         vekGetViewport(&a, &b, &c, &d);
         return outputs(a, b, c, d);
       }},
      {"to canvas",
       [&] {
         int x = -7, y = -7;
         vekWorldToCanvas(5, 5, &x, &y);
         return outputs(x, y);
       }},
      {"to world",
       [&] {
         double x = -7, y = -7;
         vekCanvasToWorld(5, 5, &x, &y);
         return outputs(x, y);
       }},
      {"clip area",
       [&] {
         double a = -7, b = -7, c = -7, d = -7;
         int mode = vekWorldGetClipArea(&a, &b, &c, &d);
         return outputs(a, b, c, d, mode);
       }},
      {"font metrics",
       [&] {
         double a = -7, b = -7, c = -7, d = -7;
         vekWorldFontMetrics(&a, &b, &c, &d);
         return outputs(a, b, c, d);
       }},
      {"text size",
       [&] {
         double w = -7, h = -7;
         vekWorldTextSize("x", &w, &h);
         return outputs(w, h);
       }},
      {"text box",
       [&] {
         double a = -7, b = -7, c = -7, d = -7;
         vekWorldTextBox(1, 1, "x", &a, &b, &c, &d);
         return outputs(a, b, c, d);
       }},
      {"font",
       [&] {
         int typeface = -7, style = -7;
         double size = -7;
         vekWorldGetFont(&typeface, &style, &size);
         return outputs(typeface, style, size);
       }},
      {"clip polygon",
       [&] {
         int n = -7;
         const double* points = vekWorldGetClipPoly(&n);
         // A null clip polygon counts as 0.
         return outputs(n, points != nullptr);
       }},
  };
  for (const Getter& g : getters) {
    for (double v : g.call()) EXPECT_EQ(v, 0.0) << g.name;
  }
}
