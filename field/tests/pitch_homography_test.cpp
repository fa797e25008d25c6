#include "field/pitch_homography.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "field/edge_stage.h"
#include "field/line_labelling.h"
#include "pitch_renderer.h"

namespace {

DetectedLine segment(double x1, double y1, double x2, double y2) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  DetectedLine l;
  l.x1 = static_cast<float>(x1);
  l.y1 = static_cast<float>(y1);
  l.x2 = static_cast<float>(x2);
  l.y2 = static_cast<float>(y2);
  return l;
}

pitch_test::Camera broadcast_camera() {
  pitch_test::Camera c;
  c.eye = {22, -20, 16};
  c.target = {9, 32, 0};
  c.focal = 330;
  return c;
}

DetectedLine projected(const pitch_test::Camera& cam, int c) {
  const ModelLine& m = model_lines[c];
  double u1, v1, u2, v2;
  cam.project({m.x1, m.y1, 0}, &u1, &v1);
  cam.project({m.x2, m.y2, 0}, &u2, &v2);
  return segment(u1, v1, u2, v2);
}

void map(const float* h, double x, double y, double* u, double* v) {
  const double w = h[6] * x + h[7] * y + h[8];
  *u = (h[0] * x + h[1] * y + h[2]) / w;
  *v = (h[3] * x + h[4] * y + h[5]) / w;
}

// The homography maps the model's points where the camera sees them.
void expect_maps_like(const float* h, const pitch_test::Camera& cam, double tolerance, int first = 0) {
  for (int p = first; p < 14; ++p) {
    double u, v, tu, tv;
    map(h, model_points[p][0], model_points[p][1], &u, &v);
    cam.project({model_points[p][0], model_points[p][1], 0}, &tu, &tv);
    EXPECT_NEAR(u, tu, tolerance) << "P" << p;
    EXPECT_NEAR(v, tv, tolerance) << "P" << p;
  }
}

std::vector<DetectedLine> lines_of(const pitch_test::Camera& cam, std::initializer_list<int> classes) {
  std::vector<DetectedLine> lines;
  for (int c : classes) lines.push_back(projected(cam, c));
  return lines;
}

TEST(Interpretation, ExactLinesGiveTheCamerasHomography) {
  const auto cam = broadcast_camera();
  struct Row {
    std::initializer_list<int> classes;
    int corners;
  };
  const Row rows[] = {{{7, 0, 1, 2, 3, 4, 5, 6}, 12}, {{0, 1, 2, 3, 5}, 6}, {{0, 2, 5, 4, 1, 8}, 6}};
  for (const Row& r : rows) {
    auto lines = lines_of(cam, r.classes);
    float buffer[kHomographyBufferSize];
    ASSERT_EQ(interpret_lines(static_cast<int>(lines.size()), lines.data(), buffer), 1);
    EXPECT_EQ(corner_count, r.corners);
    EXPECT_EQ(vanishing_points.w1, 1);
    EXPECT_EQ(vanishing_points.w2, 1);
    expect_maps_like(buffer, cam, 0.05);
    // The lines' records got their direction and length.
    EXPECT_EQ(lines[0].dx, lines[0].x2 - lines[0].x1);
    EXPECT_EQ(lines[0].len2, lines[0].dx * lines[0].dx + lines[0].dy * lines[0].dy);
  }
}

// A camera looking straight across the pitch sees the side lines exactly
// parallel: no vanishing point but the direction of the last of them, and
// the homography still fits (its h3 and h6 near 0).
TEST(Interpretation, ParallelSidesGiveADirection) {
  pitch_test::Camera cam;
  cam.eye = {8, -30, 15};
  cam.target = {8, 34, 0};
  cam.focal = 300;
  auto lines = lines_of(cam, {0, 1, 2, 3, 5, 4});
  float buffer[kHomographyBufferSize];
  ASSERT_EQ(interpret_lines(static_cast<int>(lines.size()), lines.data(), buffer), 1);
  EXPECT_EQ(vanishing_points.w1, 0);
  EXPECT_NEAR(std::fabs(vanishing_points.v1x), 1.0f, 1e-6);
  EXPECT_EQ(vanishing_points.v1y, 0.0f);
  EXPECT_EQ(vanishing_points.w2, 1);
  EXPECT_NEAR(buffer[3] / buffer[0], 0.0f, 1e-4);
  EXPECT_NEAR(buffer[6] / buffer[0], 0.0f, 1e-4);
  expect_maps_like(buffer, cam, 0.05);
}

// A labelled side line parallel to an across-line has no corner with it:
// that pair is left out and everything stays finite.
TEST(Interpretation, ParallelCornerPairIsSkipped) {
  std::vector<DetectedLine> lines = {
      segment(60, 40, 40, 200),    // goal line
      segment(70, 60, 250, 60),    // y = 13.84 side
      segment(160, 40, 170, 200),  // penalty line
      segment(70, 180, 250, 180),  // y = 54.16 side
      segment(100, 40, 100, 200),  // goal-area line
      segment(150, 100, 150, 150), // y = 24.84 side, parallel to the goal-area line
  };
  const float w[6] = {1, 1, 1, 1, 1, 1};
  prepare_labelling_search(6, lines.data(), w);
  const uint8_t lab[6] = {kGoalLine, kPenaltySideLow, kPenaltyLine, kPenaltySideHigh, kGoalAreaLine, kGoalAreaSideLow};
  std::copy(lab, lab + 6, best_labelling);
  float model[kMaxCornerPairs][2], image[kMaxCornerPairs][2];
  const int n = intersect_labelled_lines(model, image);
  EXPECT_EQ(n, 8);
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(std::isfinite(image[i][0]) && std::isfinite(image[i][1]));
    EXPECT_FALSE(model[i][0] == 5.5f && model[i][1] == 24.84f);  // P7 left out
  }
}

TEST(Interpretation, NoAcceptableLabelling) {
  std::vector<DetectedLine> lines(6, segment(10, 10, 100, 12));
  float buffer[kHomographyBufferSize];
  EXPECT_EQ(interpret_lines(6, lines.data(), buffer), 0);
  EXPECT_EQ(best_score, 0.0f);
}

std::vector<uint8_t> rendered_edges(const pitch_test::Camera& cam) {
  pitch_test::Scene s;
  s.camera = cam;
  const auto picture = pitch_test::render(s);
  std::vector<uint8_t> e(kPixelCount);
  build_edge_map(picture.data(), e.data(), 320);
  return e;
}

// From a slightly wrong homography, the refinement finds the markings in a
// rendered picture and the refit lands on the camera's homography.
TEST(Refinement, PullsTheHomographyOntoThePicture) {
  const auto cam = broadcast_camera();
  const auto edges = rendered_edges(cam);
  pitch_test::Camera off = cam;
  off.focal *= 1.02;
  off.target.x += 0.3;
  auto lines = lines_of(off, {7, 0, 1, 2, 3, 4, 5, 6});
  float buffer[kHomographyBufferSize];
  ASSERT_EQ(interpret_lines(static_cast<int>(lines.size()), lines.data(), buffer), 1);
  std::copy(buffer, buffer + 9, model_homography);
  ASSERT_EQ(refine_lines_in_image(edges.data(), 4), 1);
  for (int c = 0; c < kRefinedLineCount; ++c) EXPECT_EQ(refined_lines[c].present, 1) << c;
  const int n = collect_correspondences(corner_image_points, corner_model_points);
  EXPECT_EQ(n, 12);
  ASSERT_EQ(fit_correspondences(buffer, n, corner_model_points, corner_image_points), 1);
  expect_maps_like(buffer, cam, 1.0, 2);  // the penalty area's points
}

TEST(Refinement, MissingMarkingsFail) {
  const auto cam = broadcast_camera();
  auto lines = lines_of(cam, {7, 0, 1, 2, 3, 4, 5, 6});
  float buffer[kHomographyBufferSize];
  ASSERT_EQ(interpret_lines(static_cast<int>(lines.size()), lines.data(), buffer), 1);
  std::copy(buffer, buffer + 9, model_homography);
  // An empty picture: nothing present.
  const std::vector<uint8_t> empty(kPixelCount, 0);
  EXPECT_EQ(refine_lines_in_image(empty.data(), 4), 0);
  // Only the three across-lines: no side line, still a failure.
  std::vector<uint8_t> across(kPixelCount, 0);
  for (int c : {kGoalLine, kPenaltyLine, kGoalAreaLine}) {
    const DetectedLine l = projected(cam, c);
    // The middle of each, away from every corner.
    for (int k = 90; k <= 110; ++k) {
      const int x = static_cast<int>(std::lround(l.x1 + (l.x2 - l.x1) * k / 200.0));
      const int y = static_cast<int>(std::lround(l.y1 + (l.y2 - l.y1) * k / 200.0));
      across[y * kPictureWidth + x] = 50;
    }
  }
  EXPECT_EQ(refine_lines_in_image(across.data(), 4), 0);
  EXPECT_EQ(refined_lines[kGoalLine].present, 1);
  EXPECT_EQ(refined_lines[kPenaltySideLow].present, 0);
  // A homography that maps everything to NaN finds nothing and stays safe.
  std::fill(model_homography, model_homography + 9, 0.0f);
  EXPECT_EQ(refine_lines_in_image(across.data(), 4), 0);
}

// The refit uses the first count - 1 pairs: a wild last pair has no effect,
// and too few pairs are singular.
TEST(Refinement, FitCorrespondencesUsesAllButTheLastPair) {
  const auto cam = broadcast_camera();
  float model[kMaxCornerPairs][2], image[kMaxCornerPairs][2];
  const int pts[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  for (int i = 0; i < 12; ++i) {
    model[i][0] = model_points[pts[i]][0];
    model[i][1] = model_points[pts[i]][1];
    double u, v;
    cam.project({model[i][0], model[i][1], 0}, &u, &v);
    image[i][0] = static_cast<float>(u);
    image[i][1] = static_cast<float>(v);
  }
  image[11][0] = 9999;
  float buffer[10];
  ASSERT_EQ(fit_correspondences(buffer, 12, model, image), 1);
  expect_maps_like(buffer, cam, 0.05);
  // The denominator is 1 at the centroid of the pairs used.
  double mx = 0, my = 0;
  for (int i = 0; i < 11; ++i) {
    mx += model[i][0] / 11;
    my += model[i][1] / 11;
  }
  EXPECT_NEAR(buffer[6] * mx + buffer[7] * my + buffer[8], 1.0, 1e-4);
  EXPECT_EQ(fit_correspondences(buffer, 5, model, image), 1);
  EXPECT_EQ(fit_correspondences(buffer, 4, model, image), 0);  // 3 pairs used
  EXPECT_EQ(fit_correspondences(buffer, 3, model, image), 0);
  EXPECT_EQ(fit_correspondences(buffer, 0, model, image), 0);
}

}  // namespace
