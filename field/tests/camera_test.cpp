// The camera from reference points: exact synthetic cameras (with and
// without goal-post tops), degenerate point sets, the damped Newton step,
// and held-out landmarks of real broadcast pictures.
#include "field/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "field/linalg.h"
#include "field/measures.h"
#include "field/shell_view.h"
#include "synthetic_camera.h"

namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FieldModel.field_width = 105.0;
    FieldModel.field_length = 68.0;
    build_field_model();
  }
  void use_picture(const SyntheticCamera& c) {
    drawn_width = c.width;
    drawn_height = c.height;
  }
  int compute(const Pairs& pairs) {
    return compute_camera(pairs.count(), pairs.world.data(), pairs.image.data(), camera_matrix,
                          refined_camera_matrix);
  }
};

double distance(Point3 a, Point3 b) { return std::sqrt(syn_dot(syn_sub(a, b), syn_sub(a, b))); }
double length(Point3 a) { return std::sqrt(syn_dot(a, a)); }

double max_reprojection_error(const double* P, const Pairs& pairs) {
  double worst = 0.0;
  for (int i = 0; i < pairs.count(); ++i) {
    const Point2 q = apply_camera(P, pairs.world[i]);
    worst = std::max(worst, vec2_length(q.x - pairs.image[i].x, q.y - pairs.image[i].y));
  }
  return worst;
}

// Compares two 3x4 matrices up to a positive scale.
void expect_proportional(const double* A, const double* B, double tolerance) {
  double na = 0, nb = 0;
  for (int i = 0; i < 12; ++i) {
    na += A[i] * A[i];
    nb += B[i] * B[i];
  }
  na = std::sqrt(na);
  nb = std::sqrt(nb);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(A[i] / na, B[i] / nb, tolerance) << "entry " << i;
}

// What every exact camera must show, whatever points made it.
void expect_exact_camera(const SyntheticCamera& c, const Pairs& pairs, const Pairs& check) {
  EXPECT_LT(max_reprojection_error(camera_matrix, check), 1e-6);
  EXPECT_LT(max_reprojection_error(refined_camera_matrix, check), 1e-6);
  EXPECT_LT(distance(camera_pose.position, c.centre), 1e-4);
  expect_proportional(refined_camera_matrix, c.P, 1e-9);

  // Normalisation: unit third row, negative scale at the centroid.
  const double* P = camera_matrix;
  EXPECT_NEAR(P[8] * P[8] + P[9] * P[9] + P[10] * P[10], 1.0, 1e-12);
  Point3 centroid;
  for (const Point3& p : pairs.world)
    centroid = {centroid.x + p.x, centroid.y + p.y, centroid.z + p.z};
  centroid = {centroid.x / pairs.count(), centroid.y / pairs.count(), centroid.z / pairs.count()};
  double s = 0;
  apply_camera(P, centroid, &s);
  EXPECT_LT(s, 0.0);

  // Pose: unit side and view, up perpendicular to the view with the focal length.
  EXPECT_NEAR(length(camera_pose.side), 1.0, 1e-12);
  EXPECT_NEAR(length(camera_pose.view), 1.0, 1e-12);
  EXPECT_NEAR(syn_dot(camera_pose.up, camera_pose.view), 0.0, 1e-9);
  EXPECT_NEAR(length(camera_pose.up), c.focal, 1e-6 * c.focal);
  EXPECT_LT(distance(camera_pose.view, syn_unit(syn_sub(c.target, c.centre))), 1e-9);

  // The pivot is the pitch point at the picture centre.
  EXPECT_LT(distance(View3D.pivot, c.target), 1e-6);
  EXPECT_EQ(std::memcmp(&View3D.pivot, &View3D.camera_pivot, sizeof(Point3)), 0);
  EXPECT_LT(camera_error(camera_pose.position, View3D.pivot, pairs.count()), 1e-9);
}

TEST_F(CameraTest, ExactCamerasFromPointsWithPostTops) {
  for (const SyntheticCamera& c : synthetic_cameras()) {
    SCOPED_TRACE(::testing::Message() << "camera at " << c.centre.x << "," << c.centre.y);
    use_picture(c);
    const Pairs pairs = visible_pairs(c, false);
    ASSERT_GE(pairs.count(), 6);
    ASSERT_TRUE(std::any_of(pairs.world.begin(), pairs.world.end(),
                            [](Point3 p) { return p.z > 0; }));
    ASSERT_EQ(compute(pairs), 1);
    expect_exact_camera(c, pairs, pairs);
  }
}

// Ground points alone leave the linear estimate singular, and so does a
// single post top added to them (three unknowns, two equations); the camera
// then comes from the pitch-plane homography and must be as exact.
TEST_F(CameraTest, ExactCamerasFromGroundPointsAndAtMostOnePostTop) {
  for (const SyntheticCamera& c : synthetic_cameras()) {
    SCOPED_TRACE(::testing::Message() << "camera at " << c.centre.x << "," << c.centre.y);
    use_picture(c);
    const Pairs all = visible_pairs(c, false);
    const Pairs ground = visible_pairs(c, true);
    ASSERT_GE(ground.count(), 6);
    double P[12];
    EXPECT_NE(camera_dlt(ground.count(), ground.world.data(), ground.image.data(), P), 0);
    ASSERT_EQ(compute(ground), 1);
    for (double v : camera_matrix) ASSERT_TRUE(std::isfinite(v));
    // The post tops were not used, yet the completed camera shows them too.
    expect_exact_camera(c, ground, all);

    Pairs one_top = ground;
    const auto top =
        std::find_if(all.world.begin(), all.world.end(), [](Point3 p) { return p.z > 0; });
    ASSERT_NE(top, all.world.end());
    one_top.world.push_back(*top);
    one_top.image.push_back(all.image[top - all.world.begin()]);
    ASSERT_EQ(compute(one_top), 1);
    expect_exact_camera(c, one_top, all);
  }
}

TEST_F(CameraTest, BackProjectionInvertsTheCameraOnTheGround) {
  const SyntheticCamera c = synthetic_cameras()[0];
  use_picture(c);
  ASSERT_EQ(compute(visible_pairs(c, false)), 1);
  const Point3 ground[] = {{10, 20, 0}, {52.5, 34, 0}, {0, 68, 0}, {-5, -5, 0}};
  for (const Point3& p : ground) {
    double s = 0;
    const Point2 q = apply_camera(camera_matrix, p, &s);
    double out[3];
    ASSERT_EQ(back_project_to_field(camera_matrix, q, out), 0);
    EXPECT_NEAR(out[0], p.x, 1e-9);
    EXPECT_NEAR(out[1], p.y, 1e-9);
    EXPECT_NEAR(out[2], s, 1e-9 * std::fabs(s));
  }
}

// Point sets that fix no camera: compute_camera reports 0 and every record
// keeps its previous value (no NaN is stored).
TEST_F(CameraTest, DegenerateSetsKeepThePreviousCamera) {
  const SyntheticCamera c = synthetic_cameras()[1];
  use_picture(c);
  ASSERT_EQ(compute(visible_pairs(c, false)), 1);
  double P0[12], R0[12];
  std::memcpy(P0, camera_matrix, sizeof P0);
  std::memcpy(R0, refined_camera_matrix, sizeof R0);
  const CameraPose pose0 = camera_pose;
  const View3DRecord view0 = View3D;

  auto from_landmarks = [&](std::vector<int> indices) {
    Pairs p;
    for (int i : indices) {
      p.landmark.push_back(i);
      p.world.push_back(FieldModel.landmarks[i]);
      p.image.push_back(apply_camera(c.P, FieldModel.landmarks[i]));
    }
    return p;
  };
  struct Case {
    const char* name;
    Pairs pairs;
  } cases[] = {
      {"ground points on one line", from_landmarks({0, 2, 12, 16, 23, 26, 19, 15, 4, 3})},
      {"goal line plane with post tops", from_landmarks({0, 2, 12, 16, 23, 24, 25, 26, 19, 3})},
      {"three points", from_landmarks({0, 6, 9})},
      {"one point repeated", from_landmarks({20, 20, 20, 20, 20, 20})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(compute(k.pairs), 0);
  }
  const Pairs all = visible_pairs(c, false);
  EXPECT_EQ(compute_camera(0, all.world.data(), all.image.data(), camera_matrix,
                           refined_camera_matrix), 0);
  EXPECT_EQ(compute_camera(kMaxReferencePoints + 1, all.world.data(), all.image.data(),
                           camera_matrix, refined_camera_matrix), 0);
  // Pictures a camera cannot have made: every point at one pixel.
  Pairs flat = all;
  for (Point2& q : flat.image) q = {100, 100};
  EXPECT_EQ(compute(flat), 0);

  EXPECT_EQ(std::memcmp(P0, camera_matrix, sizeof P0), 0);
  EXPECT_EQ(std::memcmp(R0, refined_camera_matrix, sizeof R0), 0);
  EXPECT_EQ(std::memcmp(&pose0, &camera_pose, sizeof pose0), 0);
  EXPECT_EQ(std::memcmp(&view0, &View3D, sizeof view0), 0);
}

// f(a) = sum (a_k - 1)^2 with its exact curvature, and a variant whose
// curvature has the wrong sign so that the first step goes uphill.
double bowl(const double* a, double* alpha, double* beta, double sign) {
  double f = 0;
  for (int k = 0; k < 3; ++k) {
    f += (a[k] - 1) * (a[k] - 1);
    beta[k] = 2 * (a[k] - 1);
    for (int j = 0; j < 3; ++j) alpha[k * kGaussStride + j] = k == j ? 2 * sign : 0;
  }
  return f;
}
double good_bowl(const double* a, double* alpha, double* beta, Point3, int) {
  return bowl(a, alpha, beta, 1);
}
double bad_bowl(const double* a, double* alpha, double* beta, Point3, int) {
  return bowl(a, alpha, beta, -1);
}

TEST(CameraMinimize, DampingFollowsAcceptedAndRejectedSteps) {
  double a[3] = {3, -2, 5};
  double lambda = -2.0;
  const double f = camera_minimize(3, a, &lambda, {}, 0, good_bowl);
  EXPECT_DOUBLE_EQ(lambda, 0.00001);
  EXPECT_LT(f, 1e-6);
  EXPECT_NEAR(a[0], 1, 1e-3);
  lambda = 0.0;
  EXPECT_EQ(camera_minimize(3, a, &lambda, {}, 0, good_bowl), f);

  double b[3] = {3, -2, 5};
  lambda = -2.0;
  EXPECT_EQ(camera_minimize(3, b, &lambda, {}, 0, bad_bowl), 4 + 9 + 16);
  EXPECT_DOUBLE_EQ(lambda, 0.001);
  EXPECT_EQ(b[0], 3.0);  // a rejected step leaves the parameters
  lambda = 0.0;
  camera_minimize(3, b, &lambda, {}, 0, bad_bowl);
}

// Real broadcast frames with hand-clicked ground landmarks: calibrate from
// all landmarks of a frame but one, project the one left out.
struct Frame {
  std::string name;
  std::vector<int> landmark;
  std::vector<Point2> image;
};

std::vector<Frame> read_broadcast_frames() {
  std::vector<Frame> frames;
  for (int k = 1; k <= 99; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%02d.txt", k);
    std::ifstream in(std::string(TELVANO_SHARED_DIR) + "/data/broadcast/" + name);
    if (!in) continue;
    Frame f{name, {}, {}};
    std::string line;
    std::getline(in, line);  // comment line
    while (std::getline(in, line)) {
      std::istringstream s(line);
      int index = 0;
      Point2 p;
      if (!(s >> index >> p.x >> p.y)) continue;
      f.landmark.push_back(index);
      f.image.push_back(p);
    }
    frames.push_back(f);
  }
  return frames;
}

TEST_F(CameraTest, HeldOutLandmarksOfBroadcastFrames) {
  const std::vector<Frame> frames = read_broadcast_frames();
  ASSERT_EQ(frames.size(), 18u);
  drawn_width = 1280;
  drawn_height = 720;
  std::vector<double> errors;
  int failed = 0;
  for (const Frame& f : frames) {
    const int n = static_cast<int>(f.landmark.size());
    if (n < 7) continue;
    for (int out = 0; out < n; ++out) {
      Pairs pairs;
      for (int i = 0; i < n; ++i) {
        if (i == out) continue;
        ASSERT_TRUE(f.landmark[i] >= 0 && f.landmark[i] < kLandmarkCount) << f.name;
        pairs.world.push_back(FieldModel.landmarks[f.landmark[i]]);
        pairs.image.push_back(f.image[i]);
      }
      if (compute(pairs) != 1) {
        ++failed;
        continue;
      }
      const Point2 q = apply_camera(camera_matrix, FieldModel.landmarks[f.landmark[out]]);
      errors.push_back(vec2_length(q.x - f.image[out].x, q.y - f.image[out].y));
    }
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(failed, 0);
  std::sort(errors.begin(), errors.end());
  const double median = errors[errors.size() / 2];
  std::printf("held-out landmarks: %zu, median error %.2f px, worst %.2f px\n", errors.size(),
              median, errors.back());
  EXPECT_LT(median, 0.01 * 1280);
}

}  // namespace
