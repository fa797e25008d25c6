// Software clipping: the rectangle line clipper (examples and a
// double-precision Liang-Barsky oracle), boxes, the polygon point test and
// line clipper, and text against the rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vek_rgb_canvas.h"
#include "vek_test_driver.h"
#include "vek/vek_sim.h"

namespace {

struct ClipRect : ::testing::Test {
  RgbCanvas canvas{64, 64};
  void SetUp() override { setRect(0, 10, 0, 10); }
  void setRect(int x0, int x1, int y0, int y1) {
    VekCanvasRecord* r = *canvas.canvas();
    r->clipXmin = x0, r->clipXmax = x1, r->clipYmin = y0, r->clipYmax = y1;
  }
};

// Liang-Barsky in doubles: false when the segment misses the rectangle.
bool liangBarsky(double x1, double y1, double x2, double y2, double xmin, double xmax, double ymin,
                 double ymax, double* t0, double* t1) {
  double dx = x2 - x1, dy = y2 - y1;
  double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
  *t0 = 0, *t1 = 1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) *t0 = std::max(*t0, t);
    else *t1 = std::min(*t1, t);
  }
  return *t0 <= *t1;
}

}  // namespace

TEST_F(ClipRect, Examples) {
  struct Case {
    int x1, y1, x2, y2;
    int result;
    int ex1, ey1, ex2, ey2;
  };
  const Case cases[] = {
      {-10, 5, 20, 5, 1, 0, 5, 10, 5},
      {5, 5, 20, 5, 1, 10, 5, 5, 5},  // ends exchanged: enters from the outside end
      {-5, -5, 15, 15, 1, 0, 0, 10, 10},
      {2, 3, 4, 5, 1, 2, 3, 4, 5},
      {-5, 0, -1, 10, 0, 0, 0, 0, 0},  // wholly left: dropped at once
      {0, 0, 10, 0, 1, 0, 0, 10, 0},   // on the border: inside
  };
  for (const Case& c : cases) {
    int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    EXPECT_EQ(vekSimClipLine(&x1, &y1, &x2, &y2), c.result) << c.x1 << "," << c.y1;
    if (!c.result) continue;
    EXPECT_EQ(x1, c.ex1);
    EXPECT_EQ(y1, c.ey1);
    EXPECT_EQ(x2, c.ex2);
    EXPECT_EQ(y2, c.ey2);
  }
  EXPECT_EQ(vekSimClipPointRect(10, 10), 1);
  EXPECT_EQ(vekSimClipPointRect(11, 10), 0);
}

TEST_F(ClipRect, AgreesWithLiangBarsky) {
  std::mt19937 random(18);
  std::uniform_int_distribution<int> coordinate(-40, 60);
  setRect(5, 30, 10, 40);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    int x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random), y2 = coordinate(random);
    if (x1 == x2 && y1 == y2) continue;
    // Lines through a corner are decided by the region rules.
    bool corner = false;
    for (int cx : {5, 30})
      for (int cy : {10, 40})
        corner |= static_cast<long long>(cx - x1) * (y2 - y1) == static_cast<long long>(cy - y1) * (x2 - x1);
    if (corner) continue;
    double t0, t1;
    bool visible = liangBarsky(x1, y1, x2, y2, 5, 30, 10, 40, &t0, &t1);
    int a = x1, b = y1, c = x2, d = y2;
    int kept = vekSimClipLine(&a, &b, &c, &d);
    ASSERT_EQ(kept, visible) << x1 << "," << y1 << " " << x2 << "," << y2;
    if (!kept) continue;
    double ex[2] = {x1 + t0 * (x2 - x1), x1 + t1 * (x2 - x1)};
    double ey[2] = {y1 + t0 * (y2 - y1), y1 + t1 * (y2 - y1)};
    // The clipper may give the ends in either order.
    auto near = [](double x, double y, int px, int py) { return std::hypot(x - px, y - py) <= 1.0; };
    bool same = near(ex[0], ey[0], a, b) && near(ex[1], ey[1], c, d);
    bool swapped = near(ex[0], ey[0], c, d) && near(ex[1], ey[1], a, b);
    ASSERT_TRUE(same || swapped) << x1 << "," << y1 << " " << x2 << "," << y2 << " -> " << a << "," << b
                                 << " " << c << "," << d;
    ++compared;
  }
  EXPECT_GT(compared, 5000);
}

TEST_F(ClipRect, Boxes) {
  struct Case {
    int xmin, xmax, ymin, ymax, result, rxmin, rxmax, rymin, rymax;
  };
  const Case cases[] = {
      {-5, 0, 2, 8, 0, 0, 0, 0, 0},        // right edge on the rectangle's left edge: dropped
      {-5, 50, -5, 50, 1, 0, 10, 0, 10},   // larger: exactly the rectangle
      {2, 4, 3, 12, 1, 2, 4, 3, 10},
  };
  for (const Case& c : cases) {
    int a = c.xmin, b = c.xmax, d = c.ymin, e = c.ymax;
    EXPECT_EQ(vekSimClipBox(&a, &b, &d, &e), c.result);
    if (!c.result) continue;
    EXPECT_EQ(a, c.rxmin);
    EXPECT_EQ(b, c.rxmax);
    EXPECT_EQ(d, c.rymin);
    EXPECT_EQ(e, c.rymax);
  }
}

namespace {

struct ClipPolygon : ::testing::Test {
  RgbCanvas canvas{40, 40};
  void SetUp() override {
    // A convex pentagon with a horizontal bottom and top, set as the clip polygon.
    vekBegin(VEK_POLY_CLIP);
    for (auto [x, y] : {std::pair{10, 5}, {30, 5}, {35, 20}, {30, 30}, {10, 30}, {5, 18}})
      vekVertex(x, y);
    vekEnd();
    // The Image RGB driver takes the renderer's polygon routine, which keeps
    // the clip polygon for the point test and the fills.
  }
};

}  // namespace

TEST_F(ClipPolygon, PointTest) {
  struct Case {
    int x, y, inside;
    const char* what;
  };
  const Case cases[] = {
      {20, 20, 1, "centre"},           {2, 20, 0, "left of it"},
      {10, 30, 0, "top-left vertex"},  {20, 5, 1, "inside the bottom edge"},
      {20, 30, 1, "inside the top edge"}, {5, 18, 0, "left vertex"},
      {34, 25, 0, "right of the upper right edge"}, {30, 12, 1, "on the right slanted edge"},
      {7, 14, 0, "left of the left slanted edge"},
  };
  for (const Case& c : cases) EXPECT_EQ(vekSimClipPointPoly(c.x, c.y), c.inside) << c.what;
}

TEST(ClipPolygonLines, DrawnBetweenTheCrossings) {
  // Through the recording driver: the Image RGB driver does not route lines.
  VekTestDriverConfig config;
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  vekSimulate(VEK_SIM_CLIP_POLYGON);
  vekBegin(VEK_POLY_CLIP);
  for (auto [x, y] : {std::pair{10, 5}, {30, 5}, {35, 20}, {30, 30}, {10, 30}, {5, 18}}) vekVertex(x, y);
  vekEnd();
  vekClip(VEK_CLIP_POLYGON);
  struct Case {
    int x1, y1, x2, y2;
    const char* drawn;
  };
  const Case cases[] = {
      {0, 25, 39, 25, "line 8 25 33 25"},      // left crossing to right crossing (32.5 rounds up)
      {39, 25, 0, 25, "line 8 25 33 25"},      // sorted along the line
      {20, 0, 20, 39, "line 20 5 20 30"},      // through the horizontal edges
      {20, 10, 20, 20, "line 20 10 20 20"},    // wholly inside
      {0, 0, 4, 39, ""},                       // wholly outside
  };
  for (const Case& k : cases) {
    vekTestLog().clear();
    vekLine(k.x1, k.y1, k.x2, k.y2);
    EXPECT_EQ(vekTestLogText(), k.drawn) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
    EXPECT_EQ(vekClip(VEK_QUERY), VEK_CLIP_POLYGON);
  }
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST_F(ClipPolygon, BoxIsCutIntoInsidePieces) {
  vekClip(VEK_CLIP_POLYGON);
  vekBox(0, 39, 0, 39);
  EXPECT_EQ(canvas.at(20, 20), kBlack);
  EXPECT_EQ(canvas.at(2, 2), kWhite);
  EXPECT_EQ(canvas.at(36, 20), kWhite);
}

TEST(ClipText, CutToTheRectangleThroughTheRecordingDriver) {
  VekTestDriverConfig config;
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  vekSimulate(VEK_SIM_CLIP_AREA);
  vekClipArea(20, 80, 20, 80);
  vekClip(VEK_CLIP_AREA);
  vekTextAlignment(VEK_ALIGN_SOUTH_WEST);
  struct Case {
    int x, y;
    const char* text;
    const char* drawn;
  };
  // 6 pixels a character, 12 high.
  const Case cases[] = {
      {30, 30, "abc", "text 30 30 abc"},
      {30, 75, "abc", ""},                 // sticks out at the top
      {8, 30, "abcdef", "text 20 30 cdef"},  // loses the characters left of 20
      {70, 30, "abcdef", "text 76 30 a"},    // keeps those that fit, south-east aligned at s(k)
  };
  for (const Case& k : cases) {
    vekTestLog().clear();
    vekText(k.x, k.y, k.text);
    std::vector<std::string> drawn = vekTestLogOf({"text"});
    EXPECT_EQ(drawn.empty() ? std::string() : drawn[0], k.drawn) << k.x << " " << k.text;
    EXPECT_EQ(vekTextAlignment(VEK_QUERY), VEK_ALIGN_SOUTH_WEST);
    EXPECT_EQ(vekClip(VEK_QUERY), VEK_CLIP_AREA);
  }
  vekKillCanvas(c);
  vekTestLog().clear();
}
