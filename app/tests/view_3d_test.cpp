// The 3D windows' navigation and stereo eyes on View3D and camera_pose.
#include <gtest/gtest.h>

#include <cmath>

#include "app/view_3d.h"
#include "field/camera.h"
#include "field/shell_view.h"
#include "kux/kux.h"

namespace {

void expectNear(Point3 a, Point3 b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

double distance(Point3 a, Point3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

class View3DTest : public ::testing::Test {
 protected:
  // A camera behind the lower touch line looking at the centre spot, with
  // an up axis as long as a focal length (the pose keeps it so).
  void SetUp() override {
    View3D = {};
    Stereo = {};
    camera_pose.position = {52.5, -40.0, 20.0};
    const double n = std::hypot(74.0, 20.0);
    camera_pose.view = {0.0, 74.0 / n, -20.0 / n};
    camera_pose.up = {0.0, 900.0 * 20.0 / n, 900.0 * 74.0 / n};
    camera_pose.side = {-1.0, 0.0, 0.0};  // up x view
    View3D.pivot = View3D.camera_pivot = {52.5, 34.0, 0.0};
    set_view_from_camera();
  }
  void press(int key, int times = 1, bool stereo = false) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(apply_view_key(key, stereo)) << key;
  }
};

TEST_F(View3DTest, CameraViewIsUnitUpAndOneViewAxisAhead) {
  expectNear(View3D.eye, camera_pose.position);
  expectNear(View3D.target, {52.5, -40.0 + camera_pose.view.y, 20.0 + camera_pose.view.z});
  EXPECT_NEAR(std::hypot(View3D.up.x, View3D.up.y, View3D.up.z), 1.0, 1e-15);
  expectNear(View3D.camera_up, View3D.up, 0.0);
}

TEST_F(View3DTest, UpAndDownMoveOneMetreAlongTheView) {
  const View3DRecord start = View3D;
  press(K_UP, 10);
  expectNear(View3D.eye, {52.5, -40.0 + 10 * camera_pose.view.y, 20.0 + 10 * camera_pose.view.z});
  EXPECT_NEAR(distance(View3D.target, start.target), 10.0, 1e-12);
  press(K_DOWN, 10);
  expectNear(View3D.eye, start.eye);
  expectNear(View3D.target, start.target);
}

TEST_F(View3DTest, RotationsUndoAndGoAllTheWayRound) {
  const View3DRecord start = View3D;
  for (char axis : {'x', 'y', 'z'}) {
    press(axis);
    EXPECT_GT(distance(View3D.eye, start.eye), 0.1) << axis;
    press(axis - 'a' + 'A');
    expectNear(View3D.eye, start.eye);
    expectNear(View3D.target, start.target);
    expectNear(View3D.up, start.up);
  }
  press('x', 360);
  expectNear(View3D.eye, start.eye, 1e-9);
  expectNear(View3D.target, start.target, 1e-9);
  expectNear(View3D.up, start.up, 1e-12);
  // The pivot is the centre of every rotation.
  EXPECT_NEAR(distance(View3D.eye, View3D.pivot), distance(start.eye, start.pivot), 1e-9);
}

TEST_F(View3DTest, RotationCarriesTheCameraAxesAlong) {
  press('z', 90);
  // The view turned a quarter about the vertical through the pivot.
  expectNear(View3D.eye, {52.5 + 74.0, 34.0, 20.0}, 1e-9);
  const double n = std::hypot(camera_pose.view.x, camera_pose.view.y, camera_pose.view.z);
  EXPECT_NEAR(n, 1.0, 1e-12);  // target - eye, as long as the camera's view axis
  expectNear(camera_pose.up, View3D.up, 0.0);
  expectNear(camera_pose.side, {0.0, -1.0, 0.0}, 1e-9);
}

TEST_F(View3DTest, TopViewAndResetToCamera) {
  press(K_LEFT, 7);
  press('C');
  expectNear(View3D.eye, {52.5, 34.0, 550.0}, 0.0);
  expectNear(View3D.target, {52.5, 34.0, 0.0}, 0.0);
  expectNear(View3D.up, {0.0, 1.0, 0.0}, 0.0);
  expectNear(View3D.pivot, View3D.target, 0.0);
  press('r');
  expectNear(View3D.eye, View3D.camera_eye, 0.0);
  expectNear(View3D.target, View3D.camera_target, 0.0);
  expectNear(View3D.up, View3D.camera_up, 0.0);
  expectNear(View3D.pivot, View3D.camera_pivot, 0.0);
}

TEST_F(View3DTest, TurningMovesThePivotWithTheView) {
  const Point3 eye = View3D.eye;
  press(K_LEFT, 90);
  expectNear(View3D.eye, eye, 0.0);
  // The pivot 74 m ahead of the camera along +y is now 74 m along -x.
  expectNear(View3D.pivot, {52.5 - 74.0, -40.0, 0.0}, 1e-9);
  // A rotation then turns about the moved pivot.
  press('z', 180);
  expectNear(View3D.eye, {52.5 - 148.0, -40.0, 20.0}, 1e-9);
  press(K_RIGHT, 1);
  EXPECT_FALSE(apply_view_key('q', false));
}

TEST_F(View3DTest, EyeSwapBelongsToTheStereoWindow) {
  EXPECT_FALSE(apply_view_key('e', false));
  EXPECT_EQ(Stereo.eye_swap, 0);
  press('e', 1, true);
  EXPECT_TRUE(left_buffer_shows_right_eye());
  press('E', 1, true);
  EXPECT_FALSE(left_buffer_shows_right_eye());
  EXPECT_TRUE(apply_view_key(13, false));
}

TEST_F(View3DTest, StereoEyesStandApartAlongTheSideAxis) {
  set_stereo_frustum(1280, 720, 40.0);
  const double top = std::tan(20.0 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(Stereo.stereo_top, top);
  const EyeView right = stereo_eye_view(true), left = stereo_eye_view(false);
  EXPECT_NEAR(distance(right.eye, left.eye), 0.2, 1e-12);
  expectNear(right.eye, {52.6, -40.0, 20.0}, 1e-12);  // side axis -x: right eye at +x
  expectNear(left.target, {View3D.target.x - 0.1, View3D.target.y, View3D.target.z}, 1e-12);
  // Mirror-image frusta, each a tenth of a millimetre off centre at the near plane.
  EXPECT_DOUBLE_EQ(left.left, -right.right);
  EXPECT_DOUBLE_EQ(left.right, -right.left);
  EXPECT_NEAR((right.left + right.right) / 2.0, 0.0001, 1e-15);
  EXPECT_NEAR(right.right - right.left, 2.0 * 1280.0 / 720.0 * top, 1e-12);
  EXPECT_EQ(right.bottom, -top);
  EXPECT_EQ(right.near_plane, 1.0);
  EXPECT_EQ(right.far_plane, 2000.0);
}

}  // namespace
