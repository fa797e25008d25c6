#include "field/line_labelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "field/pitch_homography.h"
#include "pitch_renderer.h"

namespace {

DetectedLine segment(float x1, float y1, float x2, float y2) {
  DetectedLine l;
  // The finder's segments run left to right.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  l.x1 = x1;
  l.y1 = y1;
  l.x2 = x2;
  l.y2 = y2;
  l.dx = x2 - x1;
  l.dy = y2 - y1;
  l.len2 = l.dx * l.dx + l.dy * l.dy;
  return l;
}

pitch_test::Camera broadcast_camera() {
  pitch_test::Camera c;
  c.eye = {22, -20, 16};
  c.target = {9, 32, 0};
  c.focal = 330;
  return c;
}

// The picture of model line c through the camera.
DetectedLine projected(const pitch_test::Camera& cam, int c) {
  const ModelLine& m = model_lines[c];
  double u1, v1, u2, v2;
  cam.project({m.x1, m.y1, 0}, &u1, &v1);
  cam.project({m.x2, m.y2, 0}, &u2, &v2);
  return segment(static_cast<float>(u1), static_cast<float>(v1), static_cast<float>(u2), static_cast<float>(v2));
}

TEST(ModelLines, BuiltBeforeMain) {
  EXPECT_EQ(model_lines[kPenaltyLine].x1, 16.5f);
  EXPECT_EQ(model_lines[kPenaltyLine].dy, 54.16f - 13.84f);
  EXPECT_EQ(model_lines[kTouchLineLow].x1, 52.5f);
  EXPECT_EQ(model_lines[kTouchLineLow].dx, -52.5f);
  EXPECT_EQ(model_lines[kGoalAreaSideHigh].x2, 0.0f);
  EXPECT_EQ(model_lines[kGoalLine].len2, 0.0f);
}

TEST(SideOfLine, DetectedAndModel) {
  const DetectedLine b = segment(0, 0, 100, 0);
  struct Row {
    DetectedLine a;
    int side;
  };
  const Row rows[] = {
      {segment(10, 10, 90, 20), 1},     // above
      {segment(10, -10, 90, -20), -1},  // below
      {segment(10, -10, 90, 20), 0},    // crosses
      {segment(10, 2, 90, 2), 0},       // within sqrt(5) px: both ends on B
      {segment(10, 2, 90, 30), 1},      // one end on B, the other above
      {segment(10, 2, 90, -30), -1},
  };
  for (const Row& r : rows) EXPECT_EQ(side_of_detected_line(r.a, b), r.side);
  EXPECT_EQ(side_of_model_line(model_lines[kGoalAreaLine], model_lines[kGoalLine]),
            -side_of_model_line(model_lines[kGoalAreaLine], model_lines[kPenaltyLine]));
  // The goal line crosses the sides; the goal-area line lies on one side of them.
  EXPECT_EQ(side_of_model_line(model_lines[kGoalLine], model_lines[kPenaltySideLow]), 0);
  EXPECT_NE(side_of_model_line(model_lines[kGoalAreaLine], model_lines[kPenaltySideLow]), 0);
  EXPECT_EQ(side_of_model_line(model_lines[kPenaltySideLow], model_lines[kGoalLine]), side_of_model_line(model_lines[kPenaltyLine], model_lines[kGoalLine]));
}

TEST(Parallel, VerticalComponentsCountTwice) {
  const DetectedLine h = segment(0, 0, 10, 0);
  EXPECT_EQ(lines_nearly_parallel(h, segment(0, 0, 10, 3)), 1);  // cos^2 0.74 with doubling
  EXPECT_EQ(lines_nearly_parallel(h, segment(0, 0, 10, 5)), 0);  // 0.8 plain, 0.5 doubled
  const DetectedLine zero = segment(5, 5, 5, 5);
  EXPECT_EQ(lines_nearly_parallel(zero, zero), 0);
}

TEST(Labelling, CompleteAndConsistent) {
  std::vector<DetectedLine> lines(5, segment(0, 0, 10, 10));
  const float w[5] = {1, 1, 1, 1, 1};
  prepare_labelling_search(5, lines.data(), w);
  struct Row {
    uint8_t lab[5];
    int complete;
  };
  const Row rows[] = {
      {{0, 2, 5, 4, 6}, 0}, {{0, 2, 5, 1, 3}, 1}, {{5, 1, 0, 4, 2}, 1},
      {{0, 2, 5, 3, 6}, 1}, {{0, 2, 1, 3, kNoClass}, 0}, {{0, 7, 5, 1, 3}, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(labelling_complete(r.lab), r.complete);

  // An upright goal line passes whatever the sides; a sloped one needs the
  // side of smaller model y lower when the goal line rises to the right.
  lines[0] = segment(50, 10, 50, 200);
  lines[1] = segment(60, 150, 200, 150);
  lines[2] = segment(60, 50, 200, 50);
  const uint8_t lab[5] = {0, 1, 3, kNoClass, kNoClass};
  EXPECT_EQ(labelling_consistent(lab), 1);
  lines[0] = segment(50, 10, 80, 200);
  EXPECT_EQ(labelling_consistent(lab), 0);
  const uint8_t swapped[5] = {0, 3, 1, kNoClass, kNoClass};
  EXPECT_EQ(labelling_consistent(swapped), 1);
  EXPECT_EQ(labelling_weight(swapped), 1.0f);
}

TEST(Labelling, ClassTwiceAndParallelPairsArePruned) {
  const pitch_test::Camera cam = broadcast_camera();
  std::vector<DetectedLine> lines;
  for (int c : {0, 1, 2, 3, 5}) lines.push_back(projected(cam, c));
  const float w[5] = {1, 1, 1, 1, 1};
  prepare_labelling_search(5, lines.data(), w);
  uint8_t lab[5] = {0, 0, kNoClass, kNoClass, kNoClass};
  EXPECT_EQ(evaluate_labelling(1, lab), 0);
  lab[1] = 1;
  EXPECT_EQ(evaluate_labelling(1, lab), 1);
  // The goal line and the penalty line are nearly parallel: 0 and 1 is wrong.
  uint8_t wrong[5] = {0, kNoClass, 1, kNoClass, kNoClass};
  EXPECT_EQ(evaluate_labelling(2, wrong), 0);
  // With 5 lines every line must be labelled: one left out prunes.
  const uint8_t skip[5] = {kNoClass, 0, kNoClass, kNoClass, kNoClass};
  EXPECT_EQ(evaluate_labelling(0, skip), 1);
  EXPECT_EQ(evaluate_labelling(1, skip), 0);
}

// The search keeps only the conditions that involve the position just
// placed; the full rule, applied at every node, must pick the same labelling.
float reference_best;
uint8_t reference_labelling[kMaxDetectedLines];
void reference_search(int d, uint8_t* lab, float weight) {
  const int n = labelling_line_count;
  if (d == n) {
    if (!labelling_complete(lab) || !labelling_consistent(lab)) return;
    float goal_best = 0;
    for (int i = 0; i < n; ++i) {
      if (reference_labelling[i] == 0) {
        goal_best = line_weights[i];
        break;
      }
    }
    if (weight > reference_best || (weight == reference_best && labelling_weight(lab) > goal_best)) {
      std::copy(lab, lab + n, reference_labelling);
      reference_best = weight;
    }
    return;
  }
  lab[d] = kNoClass;
  if (d == 0 || evaluate_labelling(d, lab)) reference_search(d + 1, lab, weight);
  for (int c = 0; c < kLineClassCount; ++c) {
    lab[d] = static_cast<uint8_t>(c);
    if (d == 0 || evaluate_labelling(d, lab)) reference_search(d + 1, lab, weight + line_weights[d]);
  }
}

TEST(Labelling, SearchMatchesTheFullPruningRule) {
  const pitch_test::Camera cam = broadcast_camera();
  pitch_test::Rng rng(4);
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<DetectedLine> lines;
    for (int c : {7, 0, 1, 2, 4, 5, 6}) {
      if (trial == 1 && c == 6) continue;
      lines.push_back(projected(cam, c));
    }
    // Distractors: random segments.
    for (int k = 0; k < trial; ++k) {
      lines.push_back(segment(static_cast<float>(rng.uniform() * 320), static_cast<float>(rng.uniform() * 240),
                              static_cast<float>(rng.uniform() * 320), static_cast<float>(rng.uniform() * 240)));
    }
    std::vector<DetectedLine> copy = lines;
    float buffer[kHomographyBufferSize];
    const int ok = interpret_lines(static_cast<int>(lines.size()), lines.data(), buffer);
    const float score = best_score;
    const std::vector<uint8_t> best(best_labelling, best_labelling + lines.size());

    reference_best = 0;
    std::fill(std::begin(reference_labelling), std::end(reference_labelling), kNoClass);
    uint8_t lab[kMaxDetectedLines];
    reference_search(0, lab, 0.0f);
    EXPECT_EQ(score, reference_best) << trial;
    EXPECT_EQ(best, std::vector<uint8_t>(reference_labelling, reference_labelling + lines.size())) << trial;
    EXPECT_EQ(ok, 1) << trial;
    // The true classes of the projected lines.
    int k = 0;
    for (int c : {7, 0, 1, 2, 4, 5, 6}) {
      if (trial == 1 && c == 6) continue;
      if (c != 7) {
        EXPECT_EQ(best[k], c) << trial << " line " << k;
      }
      ++k;
    }
  }
}

}  // namespace
