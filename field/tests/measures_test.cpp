// Object positions and measures through exact synthetic cameras, the gate
// of update_camera, and the field of view against its closed form.
#include "field/measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "field/camera.h"
#include "field/shell_view.h"
#include "synthetic_camera.h"

namespace {

class MeasuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FieldModel.field_width = 105.0;
    FieldModel.field_length = 68.0;
    build_field_model();
    ref_count = 0;
    clear_object_points();
    camera = synthetic_cameras()[0];
    drawn_width = camera.width;
    drawn_height = camera.height;
  }
  // Makes the reference points the exact pictures of the given landmarks.
  void make_reference_points(std::initializer_list<int> indices) {
    ref_count = 0;
    for (int i : indices) {
      const Point2 q = pixel(i);
      ref_image[ref_count] = q;
      add_reference_point(i);
    }
  }
  Point2 pixel(int landmark) const {
    return apply_camera(camera.P, FieldModel.landmarks[landmark]);
  }
  Point2 pixel(Point3 p) const { return apply_camera(camera.P, p); }

  SyntheticCamera camera;
};

// Enough ground and post-top landmarks of the left end, seen by the camera.
const std::initializer_list<int> kLeftEnd = {12, 13, 14, 15, 16, 17, 18, 19, 20, 24, 25};

TEST_F(MeasuresTest, UpdateCameraNeedsSixReferencePoints) {
  add_team_a_point(640, 100);
  ObjectPoints.team_a_world[0] = {-7, -7, -7};
  make_reference_points({12, 13, 14, 15, 16});
  EXPECT_EQ(update_camera(), 0);
  EXPECT_EQ(ObjectPoints.team_a_world[0].x, -7.0);

  make_reference_points({12, 13, 14, 15, 16, 17});
  EXPECT_EQ(update_camera(), 1);
  const Point3 expected = back_project_point({640, 100});
  EXPECT_EQ(ObjectPoints.team_a_world[0].x, expected.x);
  EXPECT_EQ(ObjectPoints.team_a_world[0].z, 0.0);
}

TEST_F(MeasuresTest, UpdateCameraWithoutACameraChangesNothing) {
  add_team_a_point(640, 100);
  ObjectPoints.team_a_world[0] = {-7, -7, -7};
  make_reference_points({0, 2, 12, 16, 23, 26, 19});  // all on the goal line
  double P0[12];
  std::memcpy(P0, camera_matrix, sizeof P0);
  EXPECT_EQ(update_camera(), 0);
  EXPECT_EQ(ObjectPoints.team_a_world[0].x, -7.0);
  EXPECT_EQ(std::memcmp(P0, camera_matrix, sizeof P0), 0);
}

TEST_F(MeasuresTest, ObjectPositionsAreTheGroundPointsSeen) {
  make_reference_points(kLeftEnd);
  ASSERT_EQ(update_camera(), 1);
  const Point3 a[] = {{10, 20, 0}, {30, 50, 0}};
  const Point3 b = {5, 40, 0}, ball = {11, 34, 0};
  ObjectPoints.team_a_count = 2;
  ObjectPoints.team_a_image[0] = pixel(a[0]);
  ObjectPoints.team_a_image[1] = pixel(a[1]);
  ObjectPoints.team_b_count = 1;
  ObjectPoints.team_b_image[0] = pixel(b);
  ObjectPoints.ball_present = 1;
  ObjectPoints.ball_image = pixel(ball);
  ObjectPoints.referee_world = {-7, -7, -7};  // absent: left as it was
  compute_object_positions();
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(ObjectPoints.team_a_world[i].x, a[i].x, 1e-6);
    EXPECT_NEAR(ObjectPoints.team_a_world[i].y, a[i].y, 1e-6);
  }
  EXPECT_NEAR(ObjectPoints.team_b_world[0].y, b.y, 1e-6);
  EXPECT_NEAR(ObjectPoints.ball_world.x, ball.x, 1e-6);
  EXPECT_EQ(ObjectPoints.referee_world.x, -7.0);
}

TEST_F(MeasuresTest, AbsentObjectsKeepTheirPositions) {
  make_reference_points(kLeftEnd);
  ASSERT_EQ(update_camera(), 1);
  ObjectPoints.team_a_world[0] = {-7, -7, -7};
  ObjectPoints.ball_world = {-8, -8, -8};
  compute_object_positions();
  EXPECT_EQ(ObjectPoints.team_a_world[0].x, -7.0);
  EXPECT_EQ(ObjectPoints.ball_world.x, -8.0);
}

// Counters read from a point file may exceed the lists: positions are made
// for the slots that exist and nothing beyond (the sanitizer build checks).
TEST_F(MeasuresTest, CountersBeyondCapacityStayInsideTheLists) {
  make_reference_points(kLeftEnd);
  ASSERT_EQ(update_camera(), 1);
  ObjectPoints.team_a_count = 1000;
  ObjectPoints.team_b_count = -5;
  ObjectPoints.ball_world = {-8, -8, -8};
  compute_object_positions();
  EXPECT_EQ(ObjectPoints.ball_world.x, -8.0);
  ref_count = 1000;
  EXPECT_EQ(update_camera(), 0);
}

TEST_F(MeasuresTest, DistancesThroughAnExactCamera) {
  make_reference_points(kLeftEnd);
  ASSERT_EQ(update_camera(), 1);
  const double W = 105.0, L = 68.0;
  EXPECT_NEAR(field_distance(pixel(0), pixel(6)), W, 1e-6);
  EXPECT_NEAR(goal_line_parallel_distance(pixel(0), pixel(9)), W, 1e-6);
  EXPECT_NEAR(field_distance(pixel(0), pixel(9)), std::sqrt(W * W + L * L), 1e-6);
  // The offside gap: symmetric, not negative, zero along a goal-line parallel.
  const Point2 p = pixel(Point3{30, 10, 0}), q = pixel(Point3{22.5, 60, 0});
  EXPECT_NEAR(goal_line_parallel_distance(p, q), 7.5, 1e-6);
  EXPECT_EQ(goal_line_parallel_distance(p, q), goal_line_parallel_distance(q, p));
  EXPECT_NEAR(goal_line_parallel_distance(pixel(Point3{16.5, 5, 0}), pixel(Point3{16.5, 60, 0})),
              0.0, 1e-6);
}

// The angle between the rays through (cx, 1) and (cx, H) of a pinhole with
// focal length f: atan((cy - 1) / f) + atan((H - cy) / f).
double closed_form_fov(double f, int height) {
  const double cy = height / 2;
  return (std::atan((cy - 1) / f) + std::atan((height - cy) / f)) * 180.0 / M_PI;
}

TEST_F(MeasuresTest, FieldOfViewOfCalibratedCameras) {
  for (const SyntheticCamera& c : synthetic_cameras()) {
    camera = c;
    drawn_width = c.width;
    drawn_height = c.height;
    const Pairs pairs = visible_pairs(c, false);
    ASSERT_EQ(compute_camera(pairs.count(), pairs.world.data(), pairs.image.data(), camera_matrix,
                             refined_camera_matrix), 1);
    EXPECT_NEAR(camera_field_of_view(), closed_form_fov(c.focal, c.height), 1e-7);
  }
}

TEST_F(MeasuresTest, FieldOfViewLookingStraightDown) {
  const double f = 700;
  drawn_width = 640;
  drawn_height = 481;
  // A camera 40 m above (50, 30) looking down: image x along the pitch's x,
  // image y along y (x cross the view).
  const double cx = 320, cy = 240;
  const Point3 c = {50, 30, 40};
  const double rows[3][3] = {{f, 0, 0}, {0, f, 0}, {0, 0, -1}};
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 3; ++j) refined_camera_matrix[4 * r + j] = rows[r][j];
    refined_camera_matrix[4 * r + 3] = -(rows[r][0] * c.x + rows[r][1] * c.y + rows[r][2] * c.z);
  }
  for (int j = 0; j < 4; ++j) {
    refined_camera_matrix[j] += cx * refined_camera_matrix[8 + j];
    refined_camera_matrix[4 + j] += cy * refined_camera_matrix[8 + j];
  }
  camera_pose.position = c;
  camera_pose.view = {0, 0, -1};
  EXPECT_NEAR(camera_field_of_view(), closed_form_fov(f, drawn_height), 1e-9);
}

}  // namespace
