// The software renderer on an Image RGB canvas: thin and dashed lines,
// wide lines, marks, rectangles, polygon fills and interior styles, and the
// bounded walks of coordinates far outside the canvas.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "vek_rgb_canvas.h"
#include "vek/vek_sim.h"
#include "vek/vek_text.h"

namespace {

using Pixels = std::set<std::pair<long long, long long>>;

// Collects the black pixels as an ordered set so they can be compared directly with referenceLine.
Pixels blackPixels(const RgbCanvas& c) {
  Pixels p;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.at(x, y) == kBlack) p.insert({x, y});
  return p;
}

// The plain midpoint walk over every step, kept to one window: the
// reference for the bounded walk of far-away lines.
Pixels referenceLine(long long x1, long long y1, long long x2, long long y2, unsigned word, int w, int h) {
  Pixels p;
  // The spans are computed in long long, so ends as far apart as INT_MIN and INT_MAX cannot
  // overflow.
  long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  // Each step sign is 0 when the ends share that coordinate.
  int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  long long x = x1, y = y1;
  auto plot = [&](long long i) {
    // Step i uses dash bit (16 - i % 16) % 16, so step 0 takes bit 0, step 1 takes bit 15, then
    // 14, and so on. Only pixels inside the w by h window are kept.
    if ((word >> ((16 - i % 16) % 16) & 1) && x >= 0 && x < w && y >= 0 && y < h) p.insert({x, y});
  };
  plot(0);
  // For an x-major line the error starts at dx / 2, and y steps when the error exceeds dx. For 0,0
  // to 5,2: e = 2, 4, then 6 (y = 1, e = 1), 3, 5, then 7 (y = 2), which gives the first
  // MidpointExamples case.
  if (dx > dy) {
    long long e = dx / 2;
    for (long long i = 1; i <= dx; ++i) {
      x += sx;
      e += dy;
      if (e > dx) y += sy, e -= dx;
      plot(i);
    }
  } else {
    // A y-major line, including an exact diagonal, starts its error at dy rounded up over 2. For
    // 0,0 to 2,5, e = 3, 5, 7 (x = 1), 4, 6 (x = 2), which matches the second case.
    long long e = dy / 2 + dy % 2;
    for (long long i = 1; i <= dy; ++i) {
      y += sy;
      e += dx;
      if (e > dy) x += sx, e -= dy;
      plot(i);
    }
  }
  return p;
}

}  // namespace

TEST(SimLine, MidpointExamples) {
  struct Case {
    int x1, y1, x2, y2;
    const char* pixels;
  };
  // The reversed 5,2 to 0,0 walks from 5,2 with e stepping 4, 6, 3, 5, 7, so it lights 1,1 where
  // the forward line lights 1,0.
  const Case cases[] = {
      {0, 0, 5, 2, "0,0 1,0 2,1 3,1 4,1 5,2"},
      {0, 0, 2, 5, "0,0 0,1 1,2 1,3 2,4 2,5"},
      {5, 2, 0, 0, "0,0 1,1 2,1 3,1 4,2 5,2"},  // walked from its first end
      {3, 3, 3, 3, "3,3"},
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(8, 8);
    vekLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(canvas.pixelsOf(kBlack), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

// Each pixel x of a horizontal line from 0 to 15 takes one bit of the style word.
TEST(SimLine, DashPatternsStartAtBitZero) {
  struct Case {
    int style;
    const char* first16;  // x of drawn pixels
  };
  const Case cases[] = {
      {VEK_LINE_DASHED, "0,0 6,0 7,0 8,0 14,0 15,0"},
      {VEK_LINE_DOTTED, "0,0 4,0 8,0 12,0"},
      {VEK_LINE_DASH_DOT, "0,0 5,0 6,0 11,0 12,0 13,0 14,0 15,0"},
      {VEK_LINE_DASH_DOT_DOT, "0,0 4,0 8,0 12,0 13,0 14,0 15,0"},
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(16, 1);
    vekLineStyle(c.style);
    vekLine(0, 0, 15, 0);
    EXPECT_EQ(canvas.pixelsOf(kBlack), c.first16) << c.style;
    // With an opaque background the skipped pixels are painted red, so no pixel of the 16-wide row
    // can stay white.
    vekBackOpacity(VEK_OPAQUE);
    vekBackground(kRed);
    vekLine(0, 0, 15, 0);
    EXPECT_EQ(canvas.count(kWhite), 0) << c.style;  // skipped pixels in the background
  }
}

// A 3-wide line along row 5 fills rows 4 to 7 between x = 0 and x = 10; both queries afterwards
// still report width 3 and a solid interior.
TEST(SimLine, WideLineIsTheQuadrilateral) {
  RgbCanvas c(16, 12);
  vekLineWidth(3);
  vekLine(0, 5, 10, 5);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(c.at(x, y) == kBlack, x <= 10 && y >= 4 && y <= 7) << x << "," << y;
  EXPECT_EQ(vekLineWidth(VEK_QUERY), 3);
  EXPECT_EQ(vekInteriorStyle(VEK_QUERY), VEK_INTERIOR_SOLID);
}

// Each far-away line must light exactly the in-window pixels of the full walk, dash phase
// included.
TEST(SimLine, FarAwayLinesWalkOnlyTheCanvasWithTheFullWalksPixels) {
  struct Case {
    long long x1, y1, x2, y2;
    int style;
  };
  const Case cases[] = {
      {-2000000, -300, 2000000, 700, VEK_LINE_CONTINUOUS},
      {-2000000, -300, 2000000, 700, VEK_LINE_DASH_DOT},
      {-1234567, 4000000, 30, -1000000, VEK_LINE_DASHED},
      {50, -3000000, 10, 3000000, VEK_LINE_DOTTED},
      {63, 0, -5000000, 5000000, VEK_LINE_CONTINUOUS},
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(64, 48);
    vekLineStyle(c.style);
    vekLine(static_cast<int>(c.x1), static_cast<int>(c.y1), static_cast<int>(c.x2), static_cast<int>(c.y2));
    EXPECT_EQ(blackPixels(canvas), referenceLine(c.x1, c.y1, c.x2, c.y2, vekSimDashWord(c.style), 64, 48))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  // The whole int range: prompt, and the same rule decides every pixel.
  RgbCanvas canvas(64, 48);
  // These extreme lines check only that the call returns and that more than 64 pixels are drawn.
  vekLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  vekLine(INT_MIN, 20, INT_MAX, 21);
  vekLine(-2000000000, 0, 2000000000, 47);
  EXPECT_GT(canvas.count(kBlack), 64);
}

TEST(SimMark, ShapesAndXorCancelling) {
  struct Case {
    int type, size, mode;
    const char* pixels;
  };
  const Case cases[] = {
      {VEK_MARK_PLUS, 5, VEK_WRITE_REPLACE, "5,2 5,3 3,4 4,4 5,4 6,4 7,4 5,5 5,6"},
      {VEK_MARK_X, 3, VEK_WRITE_REPLACE, "4,3 6,3 5,4 4,5 6,5"},
      {VEK_MARK_STAR, 3, VEK_WRITE_XOR, "4,3 5,3 6,3 4,4 6,4 4,5 5,5 6,5"},  // centre cancels
      {VEK_MARK_STAR, 0, VEK_WRITE_REPLACE, "5,4"},
      {VEK_MARK_BOX, 3, VEK_WRITE_REPLACE, "4,3 5,3 6,3 4,4 5,4 6,4 4,5 5,5 6,5"},
      {VEK_MARK_HOLLOW_BOX, 3, VEK_WRITE_XOR, "5,3 4,4 6,4 5,5"},  // corners cancel
      {VEK_MARK_DIAMOND, 3, VEK_WRITE_REPLACE, "4,4 5,4 6,4"},  // top and bottom rows have coinciding crossings
      {VEK_MARK_HOLLOW_DIAMOND, 3, VEK_WRITE_REPLACE, "5,3 4,4 6,4 5,5"},
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(10, 10);
    vekMarkType(c.type);
    vekMarkSize(c.size);
    vekWriteMode(c.mode);
    // XOR with white turns white to black and back.
    if (c.mode == VEK_WRITE_XOR) vekForeground(kWhite);
    // DASHED draws x = 0 and then leaves gaps, yet the expected marks have unbroken 5-pixel
    // strokes, so marks are drawn solid whatever the line style.
    vekLineStyle(VEK_LINE_DASHED);
    vekMark(5, 4);
    EXPECT_EQ(canvas.pixelsOf(kBlack), c.pixels) << c.type << " size " << c.size;
    EXPECT_EQ(vekLineStyle(VEK_QUERY), VEK_LINE_DASHED);  // set back afterwards
  }
}

// Fill spans include both end columns, so the 0..10 square covers 11 by 11 = 121 pixels.
TEST(SimFill, Examples) {
  struct Case {
    std::vector<int> points;
    const char* what;
    int count;
    // A row with from greater than to, as in 1..0, must be empty.
    int row, from, to;  // one row to check exactly (-1 for none)
  };
  const Case cases[] = {
      {{0, 0, 10, 0, 10, 10, 0, 10}, "square 11 x 11", 121, 10, 0, 10},
      {{0, 0, 10, 0, 5, 10}, "triangle: nothing in the top row", -1, 10, 1, 0},
      {{0, 0, 10, 0, 5, 10}, "triangle: row 9 is 5..6", -1, 9, 5, 6},
      {{0, 3, 5, 3, 9, 3}, "all on one row", 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(16, 16);
    vekBegin(VEK_POLY_FILL);
    for (std::size_t i = 0; i < c.points.size(); i += 2) vekVertex(c.points[i], c.points[i + 1]);
    vekEnd();
    if (c.count >= 0) {
      EXPECT_EQ(canvas.count(kBlack), c.count) << c.what;
    }
    if (c.row >= 0) {
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(canvas.at(x, c.row) == kBlack, x >= c.from && x <= c.to) << c.what << " x " << x;
    }
  }
}

TEST(SimFill, FarAwayVerticesCostOnlyTheCanvasRows) {
  RgbCanvas canvas(64, 48);
  vekBegin(VEK_POLY_FILL);
  vekVertex(INT_MIN, INT_MIN), vekVertex(INT_MAX, INT_MIN), vekVertex(0, INT_MAX);
  vekEnd();
  // This triangle covers the whole canvas, so all 64 * 48 pixels are black.
  EXPECT_EQ(canvas.count(kBlack), 64 * 48);
  // A thin sliver from far away: its edges cross row y at 10 + y and at
  // 30 + y - 20 y / 2e9, rounded half up.
  RgbCanvas sliver(64, 48);
  vekBegin(VEK_POLY_FILL);
  vekVertex(10, 0), vekVertex(30, 0), vekVertex(2000000010, 2000000000);
  vekEnd();
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // For y up to 47, 20y / 2e9 stays far below 0.5, so the right crossing rounds to 30 + y.
      // Spans past column 63 are cut off at the canvas edge.
      bool inside = x >= 10 + y && x <= 30 + y;
      EXPECT_EQ(sliver.at(x, y) == kBlack, inside) << x << "," << y;
    }
  }
}

TEST(SimFill, InteriorStyles) {
  RgbCanvas c(16, 16);
  const unsigned char mask[4] = {1, 0, 0, 1};
  // vekStipple alone makes the next box stippled. The 2x2 mask sets the pixels where x + y is
  // even.
  vekStipple(2, 2, mask);
  vekBox(0, 15, 0, 15);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(c.at(x, y) == kBlack, (x + y) % 2 == 0) << x << "," << y;
  // Transparent: the clear pixels keep what was under them.
  vekInteriorStyle(VEK_INTERIOR_SOLID);
  vekForeground(kRed);
  vekBox(0, 15, 0, 15);
  vekForeground(kBlack);
  vekInteriorStyle(VEK_INTERIOR_STIPPLE);
  vekBox(0, 15, 0, 15);
  // The 128 pixels with odd x + y are clear in the stipple and keep the red.
  EXPECT_EQ(c.count(kRed), 128);
  const VekColor pattern[6] = {1, 2, 3, 4, 5, 6};
  // vekPattern alone makes the next box patterned. The pattern is anchored at the canvas origin,
  // not at the box corner: (2,1) takes entry 1 * 3 + 2, value 6, and (3,2) takes entry 0, value 1.
  vekPattern(3, 2, pattern);
  vekBox(2, 9, 1, 4);
  EXPECT_EQ(c.at(2, 1), 6u);  // row 1 mod 2, column 2 mod 3
  EXPECT_EQ(c.at(3, 2), 1u);
  // Column 10 lies outside the pattern box and keeps the stipple's black, since 10 + 2 is even.
  EXPECT_EQ(c.at(10, 2), kBlack);
}

TEST(SimPoly, OtherModesDrawNothingAndKeepTheClipPolygon) {
  RgbCanvas c(8, 8);
  int clip[8] = {0, 0, 5, 0, 5, 5};
  vekSimPoly(VEK_POLY_CLIP, clip, 3);
  int other[8] = {1, 1, 2, 2, 3, 1};
  // An unknown mode 7 must draw nothing and leave clipCount at 4, the value it has after the
  // 3-vertex clip polygon.
  vekSimPoly(7, other, 3);
  EXPECT_EQ(vekSimActive()->clipCount, 4);
  EXPECT_EQ(c.count(kWhite), 64);
}

TEST(SimText, BuiltinMetrics) {
  RgbCanvas c(8, 8);
  vekBuiltinFont(VEK_FACE_COURIER, VEK_STYLE_PLAIN, 12);
  int maxWidth, height, ascent, descent, w, h;
  vekBuiltinFontMetrics(&maxWidth, &height, &ascent, &descent);
  EXPECT_EQ(height, 19);
  EXPECT_EQ(ascent, 14);
  EXPECT_EQ(descent, 4);
  vekBuiltinTextSize("Hello", &w, &h);
  // Five characters at 10 pixels each give 50.
  EXPECT_EQ(w, 50);
  vekBuiltinTextSize("ab\nabc", &w, &h);
  // The width is the longest line, 3 * 10 = 30, and the height is two lines of 19 pixels, 38.
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 38);
}
