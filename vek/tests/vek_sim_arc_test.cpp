// Software arcs and sectors: the range rules at the boundary rays, the two
// tracer variants, mirrored canvases, sector rows between ray crossings and
// the pixels drawn twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "vek_rgb_canvas.h"
#include "vek_test_driver.h"
#include "vek/vek_sim.h"

namespace {

// Distance of a point from the ellipse, by dense sampling.
double ellipseError(double x, double y, double a, double b) {
  double best = 1e9;
  for (int i = 0; i < 4000; ++i) {
    double t = i * 2 * M_PI / 4000;
    best = std::min(best, std::hypot(x - a * std::cos(t), y - b * std::sin(t)));
  }
  return best;
}

}  // namespace

TEST(SimArc, BoundaryRays) {
  struct Case {
    double a1, a2;
    bool hasStartPixel;  // (xc + a, yc), on the start ray
    bool hasLeftPixel;   // (xc - a, yc)
  };
  const Case cases[] = {
      {0, 90, false, false},
      {0, 270, true, true},  // reversed range: its rays are included
      {0, 360, true, true},  // whole ellipse
      {90, 180, false, false},  // 180 is its end ray
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(32, 32);
    vekArc(15, 15, 11, 11, c.a1, c.a2);
    EXPECT_EQ(canvas.at(20, 15) == kBlack, c.hasStartPixel) << c.a1 << " " << c.a2;
    EXPECT_EQ(canvas.at(10, 15) == kBlack, c.hasLeftPixel) << c.a1 << " " << c.a2;
  }
}

TEST(SimArc, WholeEllipsesLieOnTheEllipse) {
  struct Case {
    int w, h;
  };
  for (const Case& c : {Case{11, 11}, Case{9, 17}, Case{40, 12}, Case{3, 30}, Case{1, 9}}) {
    RgbCanvas canvas(64, 64);
    vekArc(32, 32, c.w, c.h, 0, 360);
    double a = c.w / 2, b = c.h / 2;
    int n = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (canvas.at(x, y) == kBlack) {
          ++n;
          if (a > 0 && b > 0) {
            EXPECT_LE(ellipseError(x - 32, y - 32, a, b), 1.0) << c.w << "x" << c.h;
          }
          // Four-fold symmetry.
          EXPECT_EQ(canvas.at(64 - x, y), kBlack);
          EXPECT_EQ(canvas.at(x, 64 - y), kBlack);
        }
    EXPECT_GT(n, 0);
  }
}

TEST(SimArc, InvertedCanvasKeepsTheQuadrantAsSeen) {
  // Through the recording driver with rows running down: 0..90 degrees lie
  // up and right as the user sees them, that is at smaller device y.
  VekTestDriverConfig config;
  config.invertY = 1;
  VekCanvas c = vekCreateCanvas(vekTestContext(), &config);
  vekActivate(c);
  vekSimulate(VEK_SIM_ARC);
  vekTestLog().clear();
  vekArc(50, 50, 21, 21, 0, 90);
  std::vector<std::string> pixels = vekTestLogOf({"pixel"});
  ASSERT_FALSE(pixels.empty());
  for (const std::string& p : pixels) {
    int x, y;
    ASSERT_EQ(std::sscanf(p.c_str(), "pixel %d %d", &x, &y), 2);
    EXPECT_GE(x, 49 + 0) << p;
    EXPECT_LE(y, 49 + 1) << p;  // device rows above the centre (49 after inversion)
  }
  vekKillCanvas(c);
  vekTestLog().clear();
}

TEST(SimSector, RowsBetweenTheRays) {
  // 80..100 degrees: in upper rows both rays cross, only the stretch between
  // them is filled. 100..80 fills the complement.
  RgbCanvas narrow(64, 64), wide(64, 64);
  vekActivate(narrow.canvas());
  vekSector(32, 32, 60, 60, 80, 100);
  vekActivate(wide.canvas());
  vekSector(32, 32, 60, 60, 100, 80);
  for (int y = 40; y < 60; ++y) {
    for (int x = 0; x < 64; ++x) {
      double dx = x - 32, dy = y - 32;
      double angle = std::atan2(dy, dx) * 180 / M_PI;
      // Spans include their crossing columns: judge only pixels more than
      // 1.5 pixels away from both rays.
      auto rayDistance = [&](double degrees) {
        double t = degrees * M_PI / 180;
        return std::fabs(std::cos(t) * dy - std::sin(t) * dx);
      };
      bool farFromRays = rayDistance(80) > 1.5 && rayDistance(100) > 1.5;
      bool clearlyInside = farFromRays && std::hypot(dx, dy) < 28 && angle > 80 && angle < 100;
      bool clearlyOutside = farFromRays && (angle < 80 || angle > 100);
      if (clearlyInside) {
        EXPECT_EQ(narrow.at(x, y), kBlack) << x << "," << y;
        EXPECT_EQ(wide.at(x, y), kWhite) << x << "," << y;
      }
      if (clearlyOutside) {
        EXPECT_EQ(narrow.at(x, y), kWhite) << x << "," << y;
      }
    }
  }
  // Lower rows: the wide sector fills them whole.
  for (int x = 20; x <= 44; ++x) EXPECT_EQ(wide.at(x, 20), kBlack) << x;
  vekActivate(nullptr);
}

TEST(SimFill, EachPixelOfAFilledShapeIsDrawnOnce) {
  // XOR and NOT_XOR undo a pixel drawn twice (a cursor drawn twice
  // vanishes), so a filled shape drawn in either on white must show just
  // what REPLACE shows.
  struct Case {
    const char* what;
    std::function<void()> draw;
  };
  auto polygon = [](std::vector<int> points) {
    vekBegin(VEK_POLY_FILL);
    for (std::size_t i = 0; i < points.size(); i += 2) vekVertex(points[i], points[i + 1]);
    vekEnd();
  };
  const Case cases[] = {
      {"6x6 circle", [] { vekSector(20, 20, 6, 6, 0, 360); }},
      {"11x11 circle", [] { vekSector(20, 20, 11, 11, 0, 360); }},
      {"quarter", [] { vekSector(20, 20, 30, 24, 0, 90); }},
      {"all but a narrow wedge", [] { vekSector(32, 32, 50, 50, 91, 89); }},
      {"narrow wedge", [] { vekSector(32, 32, 50, 50, 89, 91); }},
      {"all but a downward wedge", [] { vekSector(32, 32, 41, 37, 280, 260); }},
      {"flat: one row", [] { vekSector(32, 20, 40, 1, 0, 360); }},
      {"flat: three rows", [] { vekSector(32, 20, 41, 3, 30, 300); }},
      {"flat: region 1 ends on the centre row", [] { vekSector(32, 20, 60, 7, 0, 360); }},
      {"tall: one column", [] { vekSector(20, 32, 1, 40, 0, 360); }},
      {"half off the canvas", [] { vekSector(-10, 30, 90, 70, 10, 300); }},
      {"square", [&] { polygon({5, 5, 30, 5, 30, 30, 5, 30}); }},
      {"self-intersecting star", [&] { polygon({5, 5, 30, 50, 55, 5, 2, 35, 60, 35}); }},
      {"bow tie: both edges cross row 25 at 25", [&] { polygon({5, 5, 45, 45, 45, 5, 5, 45}); }},
      {"edges along each other", [&] { polygon({5, 5, 30, 5, 30, 40, 20, 40, 30, 20, 40, 20, 40, 50, 5, 50}); }},
      {"wide line", [] { vekLineWidth(5), vekLine(4, 7, 50, 33); }},
      {"box", [] { vekBox(3, 40, 8, 12); }},
  };
  for (const Case& c : cases) {
    RgbCanvas replace(64, 64);
    c.draw();
    for (int mode : {VEK_WRITE_XOR, VEK_WRITE_NOT_XOR}) {
      RgbCanvas once(64, 64);
      vekWriteMode(mode);
      vekForeground(mode == VEK_WRITE_XOR ? kWhite : kBlack);
      c.draw();
      int differing = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differing += once.at(x, y) != replace.at(x, y);
      EXPECT_EQ(differing, 0) << c.what << (mode == VEK_WRITE_XOR ? " in XOR" : " in NOT_XOR");
    }
  }
}

TEST(SimArc, ACanvasShowsItsWindowOfTheWholeShape) {
  // Of a shape reaching beyond the canvas only the rows and columns that
  // can reach it are traced: a small canvas must show exactly the window of
  // a large one that holds the whole shape, the shape moved by the window's
  // corner. The windows lie on the tops, sides and the diagonals of the
  // ellipses, where the tracer's two regions meet.
  constexpr int kBig = 600, kCentre = 300;
  struct Shape {
    bool sector;
    int w, h;
    double a1, a2;
  };
  const Shape shapes[] = {
      {false, 581, 581, 0, 360},  {true, 581, 581, 0, 360},  {false, 590, 41, 0, 360},
      {true, 590, 41, 20, 300},   {false, 31, 590, 0, 360},  {true, 31, 590, 100, 80},
      {false, 595, 3, 0, 360},    {true, 595, 5, 0, 360},    {false, 401, 250, 30, 250},
      {true, 401, 250, 250, 30},  {false, 250, 401, 0, 360}, {true, 250, 401, 0, 360},
  };
  std::mt19937 random(18);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (const Shape& s : shapes) {
    auto draw = [&](int dx, int dy) {
      (s.sector ? vekSector : vekArc)(kCentre - dx, kCentre - dy, s.w, s.h, s.a1, s.a2);
    };
    RgbCanvas whole(kBig, kBig);
    draw(0, 0);
    for (int i = 0; i < 40; ++i) {
      int ww = uniform(1, 60), wh = uniform(1, 60);
      // A window around a point of the outline, or anywhere.
      double t = uniform(0, 359) * M_PI / 180;
      int px = kCentre + static_cast<int>(s.w / 2 * std::cos(t)), py = kCentre + static_cast<int>(s.h / 2 * std::sin(t));
      int ox = i % 4 ? px - uniform(0, ww) : uniform(0, kBig - ww);
      int oy = i % 4 ? py - uniform(0, wh) : uniform(0, kBig - wh);
      ox = std::clamp(ox, 0, kBig - ww), oy = std::clamp(oy, 0, kBig - wh);
      RgbCanvas window(ww, wh);
      draw(ox, oy);
      int differing = 0;
      for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) differing += window.at(x, y) != whole.at(ox + x, oy + y);
      ASSERT_EQ(differing, 0) << (s.sector ? "sector " : "arc ") << s.w << "x" << s.h << " " << s.a1 << ".."
                              << s.a2 << " window " << ox << "," << oy << " " << ww << "x" << wh;
    }
  }
}

TEST(SimArc, ClipAreaShowsOnlyTheInsidePixels) {
  RgbCanvas c(64, 64);
  vekClipArea(20, 40, 20, 40);
  vekClip(VEK_CLIP_AREA);
  vekArc(32, 32, 50, 50, 0, 360);
  vekSector(32, 32, 30, 30, 0, 360);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (x < 20 || x > 40 || y < 20 || y > 40) {
        EXPECT_EQ(c.at(x, y), kWhite) << x << "," << y;
      }
  EXPECT_EQ(c.at(32, 32), kBlack);
}

TEST(SimArc, FarAwayAndHugeArcs) {
  RgbCanvas c(64, 64);
  vekArc(INT32_MAX, INT32_MAX, 100, 100, 0, 360);      // box misses the canvas: dropped
  vekSector(-100000, 5, 2000, 2000, 0, 360);
  vekArc(32, -100000, 60, 200022, 0, 360);  // its top passes through the canvas
  EXPECT_EQ(c.at(32, 11), kBlack);  // 100011 above a centre at -100000
}
