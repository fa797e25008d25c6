#include "field/line_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <future>

#include "field/edge_stage.h"
#include "pitch_renderer.h"

namespace {

using Edges = std::vector<uint8_t>;

Edges blank() { return Edges(kPixelCount, 0); }

void set(Edges& e, int x, int y, uint8_t v = 100) {
  if (x >= 0 && x < kPictureWidth && y >= 0 && y < kPictureHeight) e[y * kPictureWidth + x] = v;
}

// A one-pixel-wide straight marking from (x0, y0) to (x1, y1).
void draw(Edges& e, double x0, double y0, double x1, double y1, uint8_t v = 100) {
  const int n = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
  for (int i = 0; i <= n; ++i) {
    const double t = n ? static_cast<double>(i) / n : 0;
    set(e, static_cast<int>(std::lround(x0 + t * (x1 - x0))), static_cast<int>(std::lround(y0 + t * (y1 - y0))), v);
  }
}

TEST(CellLine, MinimumPixelsAndAxisDirections) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, int>> pixels;  // offsets in the cell at (20, 20)
    int result;
    float ux, uy;
  };
  const Row rows[] = {
      {"five on a row", {{0, 3}, {2, 3}, {4, 3}, {6, 3}, {8, 3}}, 1, 1, 0},
      {"four on a row", {{0, 3}, {2, 3}, {4, 3}, {6, 3}}, 0, 0, 0},
      {"five on a column", {{4, 0}, {4, 2}, {4, 5}, {4, 7}, {4, 9}}, 1, 0, 1},
      {"a square blob", {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}, 0, 0, 0},
  };
  for (const Row& r : rows) {
    Edges e = blank();
    for (auto [dx, dy] : r.pixels) set(e, 20 + dx, 20 + dy);
    // The cell size is the last run's: run once with 10 x 10.
    count_lines(e.data(), 10, 10, 20.0f);
    float ux = 9, uy = 9;
    EXPECT_EQ(fit_cell_line(e.data(), 20, 20, 20.0f, &ux, &uy), r.result) << r.name;
    if (r.result) {
      EXPECT_EQ(ux, r.ux) << r.name;
      EXPECT_EQ(uy, r.uy) << r.name;
    }
  }
  // A diagonal: the unit direction with positive y.
  Edges e = blank();
  draw(e, 20, 29, 29, 20);
  float ux = 0, uy = 0;
  ASSERT_EQ(fit_cell_line(e.data(), 20, 20, 20.0f, &ux, &uy), 1);
  EXPECT_NEAR(ux, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(uy, std::sqrt(0.5), 1e-6);
}

TEST(SegmentFit, VerticalDiagonalAndSloped) {
  {
    const float xs[] = {10, 11, 10.5f, 11}, ys[] = {5, 9, 20, 30};
    const uint8_t w[] = {1, 1, 1, 1};
    float s[4];
    fit_line_to_pixels(xs, ys, w, 4, s);
    EXPECT_EQ(s[0], 10.5f);
    EXPECT_EQ(s[2], 10.5f);
    EXPECT_EQ(s[1], 5.0f);
    EXPECT_EQ(s[3], 30.0f);
  }
  {
    // A horizontal row: num = 0, so the box diagonal.
    const float xs[] = {0, 5, 10}, ys[] = {7, 7, 7};
    const uint8_t w[] = {3, 3, 3};
    float s[4];
    fit_line_to_pixels(xs, ys, w, 3, s);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 7.0f);
    EXPECT_EQ(s[2], 10.0f);
    EXPECT_EQ(s[3], 7.0f);
  }
  {
    // y = 2x + 1 clipped by its bounding box: from its lower to its upper end.
    std::vector<float> xs, ys;
    std::vector<uint8_t> w;
    for (int x = 0; x <= 10; ++x) {
      xs.push_back(static_cast<float>(x));
      ys.push_back(static_cast<float>(2 * x + 1));
      w.push_back(static_cast<uint8_t>(10 + x));
    }
    float s[4];
    fit_line_to_pixels(xs.data(), ys.data(), w.data(), static_cast<int>(xs.size()), s);
    EXPECT_NEAR(s[0], 0, 1e-4);
    EXPECT_NEAR(s[1], 1, 1e-4);
    EXPECT_NEAR(s[2], 10, 1e-4);
    EXPECT_NEAR(s[3], 21, 1e-4);
  }
}

TEST(SegmentAligned, AllThreeVectorsWithinTheAngle) {
  const float seg[4] = {50, 10, 60, 10};
  EXPECT_EQ(segment_aligned(seg, 1, 0, 0, 10), 1);
  EXPECT_EQ(segment_aligned(seg, 1, 0, 0, 12), 1);   // 2 px off over 50: about 2.3 degrees
  EXPECT_EQ(segment_aligned(seg, 1, 0, 0, 15), 0);   // 5 px off: about 5.7 degrees
  const float tilted[4] = {50, 10, 60, 12};          // its own direction is 11 degrees off
  EXPECT_EQ(segment_aligned(tilted, 1, 0, 0, 10), 0);
}

// Four separate markings so that enough labels arise.
void four_markings(Edges& e) {
  draw(e, 20, 30, 120, 30);
  draw(e, 20, 200, 300, 210);
  draw(e, 250, 40, 280, 180);
  draw(e, 30, 60, 130, 170);
}

TEST(FindLines, SeparateMarkingsGiveOneLineEach) {
  Edges e = blank();
  four_markings(e);
  std::vector<DetectedLine> lines;
  ASSERT_EQ(find_lines(e.data(), 10, 10, 20.0f, &lines), 4);
  EXPECT_EQ(count_lines(e.data(), 10, 10, 20.0f), 4);
  // The horizontal one, joined through left neighbours.
  bool found = false;
  for (const DetectedLine& l : lines) {
    if (std::fabs(l.y1 - 30) < 0.5f && std::fabs(l.y2 - 30) < 0.5f) {
      found = true;
      EXPECT_LE(l.x1, 21);
      EXPECT_GE(l.x2, 118);
    }
  }
  EXPECT_TRUE(found);
}

TEST(FindLines, ThreeLabelsGiveNoLines) {
  Edges e = blank();
  draw(e, 20, 30, 290, 30);
  draw(e, 20, 220, 300, 220);
  draw(e, 200, 50, 200, 200);
  std::vector<DetectedLine> lines(2);
  lines[0].x1 = 77;
  EXPECT_EQ(find_lines(e.data(), 10, 10, 20.0f, &lines), 0);
  EXPECT_EQ(lines[0].x1, 77.0f);  // the list is not written
}

TEST(FindLines, GapInAMarkingMerges) {
  Edges e = blank();
  four_markings(e);
  // A horizontal marking interrupted by a 30-pixel gap: two labels, one line.
  draw(e, 20, 120, 100, 120);
  draw(e, 131, 120, 230, 120);
  std::vector<DetectedLine> lines;
  const int n = find_lines(e.data(), 10, 10, 20.0f, &lines);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(count_lines(e.data(), 10, 10, 20.0f), n);
  int merged = 0;
  for (const DetectedLine& l : lines) {
    if (std::fabs(l.y1 - 120) < 0.5f && l.x1 <= 21 && l.x2 >= 229) ++merged;
  }
  EXPECT_EQ(merged, 1);
}

TEST(FindLines, EndpointsOnlyAreWritten) {
  Edges e = blank();
  four_markings(e);
  std::vector<DetectedLine> lines(4);
  for (DetectedLine& l : lines) {
    l.band = 5;
    l.present = 1;
  }
  ASSERT_EQ(find_lines(e.data(), 10, 10, 20.0f, &lines), 4);
  for (const DetectedLine& l : lines) {
    EXPECT_EQ(l.band, 5.0f);
    EXPECT_EQ(l.present, 1);
  }
}

// Cell sizes below 1 would never advance the scan: refused at once.
TEST(FindLines, CellSizeBelowOneIsRefused) {
  Edges e = blank();
  four_markings(e);
  auto run = [&] {
    std::vector<DetectedLine> lines;
    int r = 0;
    for (auto [dx, dy] : {std::pair{0, 10}, {10, 0}, {-3, 10}, {10, -1}}) {
      r |= find_lines(e.data(), dx, dy, 20.0f, &lines);
      r |= count_lines(e.data(), dx, dy, 20.0f);
      r |= auto_log_threshold(e.data(), dx, dy, 20.0f) != -2;
    }
    return r;
  };
  auto result = std::async(std::launch::async, run);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "hangs";
  EXPECT_EQ(result.get(), 0);
}

// More labels than the fixed list, and a label of more than 255 cells: the
// storage grows and every pixel of the big label is collected.
TEST(FindLines, LargeInputsStayInBounds) {
  Edges e = blank();
  // 60 short separate markings: 60 labels of 2 to 3 cells.
  for (int k = 0; k < 60; ++k) {
    const int x = 12 + (k % 10) * 30;
    const int y = 12 + (k / 10) * 38;
    draw(e, x, y, x + 18, y);
  }
  std::vector<DetectedLine> lines;
  EXPECT_EQ(find_lines(e.data(), 10, 10, 20.0f, &lines), 6);  // each row of ten merges into one line
  EXPECT_EQ(count_lines(e.data(), 10, 10, 20.0f), 6);

  // A solid block with 5 x 1 cells: every cell is a horizontal line and the
  // block is one label of thousands of cells.
  Edges b = blank();
  for (int y = 100; y < 140; ++y) {
    for (int x = 5; x < 315; ++x) set(b, x, y, 50);
  }
  draw(b, 20, 20, 120, 20);
  draw(b, 20, 220, 300, 220);
  draw(b, 150, 60, 250, 60);
  draw(b, 40, 180, 140, 180);
  ASSERT_GE(find_lines(b.data(), 5, 1, 2.0f, &lines), 1);
  bool whole = false;
  for (const DetectedLine& l : lines) {
    if (l.y1 <= 100.5f && l.y2 >= 138.5f && l.x1 <= 6 && l.x2 >= 310) whole = true;
  }
  EXPECT_TRUE(whole);
}

TEST(ThresholdSearch, UniformPictureAndRenderedPitch) {
  const std::vector<uint8_t> flat(kPixelCount, 90);
  EXPECT_EQ(auto_log_threshold(flat.data(), 10, 10, 20.0f), -2);

  // A rendered pitch view: the chosen threshold gives more than 4 lines.
  pitch_test::Scene scene;
  scene.camera.eye = {22, -20, 16};
  scene.camera.target = {9, 32, 0};
  scene.camera.focal = 330;
  const auto picture = pitch_test::render(scene);
  std::vector<uint8_t> gray(kPixelCount);
  for (int i = 0; i < kPixelCount; ++i) gray[i] = picture[3 * i + 1];
  const int t = auto_log_threshold(gray.data(), 10, 10, 20.0f);
  ASSERT_GT(t, 0);
  std::vector<uint32_t> s(kPixelCount);
  smooth_binomial_3x3(gray.data(), s.data());
  std::vector<uint8_t> e(kPixelCount);
  threshold_log_image(s.data(), e.data(), 16 * t);
  EXPECT_GT(count_lines(e.data(), 10, 10, 20.0f), 4);
}

// Five one-pixel lines of grey g on black respond with g / 2 grey levels, so
// the thresholds below g / 2 see the same five lines. With g = 3 only the
// threshold 1 does: the result is first - 1 = 0. With g = 8 the thresholds
// 1, 2, 3 do: the count repeats and the last threshold before the end of
// the run that keeps it, 2, wins.
TEST(ThresholdSearch, StableCountsPickTheLargerThreshold) {
  for (auto [g, want] : {std::pair{3, 0}, {8, 2}}) {
    std::vector<uint8_t> gray(kPixelCount, 0);
    auto line = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) gray[y * kPictureWidth + x] = static_cast<uint8_t>(g);
      }
    };
    line(20, 30, 140, 30);
    line(20, 200, 300, 200);
    line(250, 40, 250, 180);
    line(60, 60, 60, 170);
    line(150, 120, 230, 120);
    EXPECT_EQ(auto_log_threshold(gray.data(), 10, 10, 20.0f), want) << "g " << g;
  }
}

}  // namespace
