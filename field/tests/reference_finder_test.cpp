#include "field/reference_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "broadcast_frames.h"
#include "field/camera.h"
#include "field/coplanar_calibration.h"
#include "field/edge_stage.h"
#include "field/line_finder.h"
#include "field/measures.h"
#include "field/shell_view.h"
#include "pitch_renderer.h"

namespace {

pitch_test::Scene view(pitch_test::Vec3 eye, pitch_test::Vec3 target, double focal, uint64_t seed) {
  pitch_test::Scene s;
  s.camera.eye = eye;
  s.camera.target = target;
  s.camera.focal = focal;
  s.seed = seed;
  return s;
}

// Everything of the user's that a failed run must leave alone.
struct UserState {
  FieldModelRecord model;
  int count;
  Point3 world[kMaxReferencePoints];
  Point2 image[kMaxReferencePoints];
  double P[12], R[12];
  CameraPose pose;
  ObjectPointsRecord objects;

  static UserState take() {
    UserState s;
    std::memset(static_cast<void*>(&s), 0, sizeof s);  // padding too, for the comparison
    s.model = FieldModel;
    s.count = ref_count;
    std::memcpy(s.world, ref_world, sizeof ref_world);
    std::memcpy(s.image, ref_image, sizeof ref_image);
    std::memcpy(s.P, camera_matrix, sizeof s.P);
    std::memcpy(s.R, refined_camera_matrix, sizeof s.R);
    s.pose = camera_pose;
    std::memcpy(static_cast<void*>(&s.objects), &ObjectPoints, sizeof ObjectPoints);
    return s;
  }
  bool operator==(const UserState& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Marks some state the user made so that a change is visible.
void make_user_state() {
  std::memset(static_cast<void*>(&FieldModel.landmarks), 0x11, sizeof FieldModel.landmarks);
  ref_count = 3;
  for (int i = 0; i < 4; ++i) {
    ref_world[i] = {1.0 * i, 2.0, 0.0};
    ref_image[i] = {10.0 * i, 20.0};
  }
  for (int i = 0; i < 12; ++i) {
    camera_matrix[i] = i + 1;
    refined_camera_matrix[i] = -i;
  }
  ObjectPoints.team_a_count = 1;
  ObjectPoints.team_a_image[0] = {100, 100};
  ObjectPoints.team_a_world[0] = {7, 7, 0};
}

// Clean views of the left penalty area from the near touch line side, at
// several heights, distances and focal lengths, lines 1.5 to 3 pixels wide.
struct Case {
  const char* name;
  pitch_test::Scene scene;
};
pitch_test::Scene widths(pitch_test::Scene s, double near, double far) {
  s.line_width_near = near;
  s.line_width_far = far;
  return s;
}
const Case kViews[] = {
    {"touch line", view({22, -20, 16}, {9, 32, 0}, 330, 1)},
    {"high", view({28, -30, 24}, {9, 33, 0}, 420, 2)},
    {"thin lines", widths(view({24, -22, 18}, {9, 33, 0}, 340, 4), 2.0, 1.5)},
    {"farther", view({35, -25, 22}, {10, 32, 0}, 380, 8)},
    {"turned", widths(view({26, -26, 20}, {8, 30, 0}, 360, 11), 2.5, 1.5)},
    {"from the goal side", view({12, -20, 18}, {8, 34, 0}, 320, 12)},
};

TEST(FindReferencePoints, SolvesCleanPenaltyAreaViews) {
  const int display_w = 640, display_h = 480;
  for (const Case& c : kViews) {
    SCOPED_TRACE(c.name);
    const auto picture = pitch_test::render(c.scene);
    make_user_state();
    ASSERT_EQ(find_reference_points(picture.data(), DetectionParameters{}, display_w, display_h), 1);
    EXPECT_GE(ref_count, kMinLandmarksInView);
    for (int i = 0; i < ref_count; ++i) {
      double u = 0, v = 0;
      ASSERT_TRUE(c.scene.camera.project({ref_world[i].x, ref_world[i].y, ref_world[i].z}, &u, &v));
      EXPECT_NEAR(ref_image[i].x, u * 2, 2.0) << "landmark at " << ref_world[i].x << ", " << ref_world[i].y;
      EXPECT_NEAR(ref_image[i].y, v * 2, 2.0) << "landmark at " << ref_world[i].x << ", " << ref_world[i].y;
    }
    for (double v : camera_matrix) EXPECT_TRUE(std::isfinite(v));
    // The object points were placed through the new camera.
    EXPECT_NE(ObjectPoints.team_a_world[0].x, 7.0);
  }
}

TEST(FindReferencePoints, NegativesChangeNothing) {
  pitch_test::Scene grass = view({22, -20, 16}, {9, 32, 0}, 330, 6);
  grass.markings = false;
  grass.clutter = false;
  pitch_test::Scene midfield = view({52, -25, 18}, {52, 34, 0}, 300, 7);
  pitch_test::Rng rng(8);
  std::vector<uint8_t> noise(kPictureBytes);
  for (auto& b : noise) b = static_cast<uint8_t>(rng.next() & 0xff);
  const std::vector<uint8_t> pictures[] = {pitch_test::render(grass), pitch_test::render(midfield), noise,
                                           std::vector<uint8_t>(kPictureBytes, 128)};
  for (const auto& picture : pictures) {
    make_user_state();
    const UserState before = UserState::take();
    EXPECT_EQ(find_reference_points(picture.data(), DetectionParameters{}, 640, 480), 0);
    EXPECT_TRUE(UserState::take() == before);
  }
}

// A calibrated camera that sees too few landmarks, or a focal length that
// is not a number, must not replace the user's points.
TEST(FindReferencePoints, UnusableCameraChangesNothing) {
  // A real calibration first, then spoil it.
  const auto picture = pitch_test::render(kViews[0].scene);
  ASSERT_EQ(detect_field_calibration(picture.data(), DetectionParameters{}), 1);
  const CameraParametersRecord good = CameraParameters;

  CameraParameters.f = NAN;
  make_user_state();
  UserState before = UserState::take();
  EXPECT_EQ(place_reference_points(640, 480), 0);
  EXPECT_TRUE(UserState::take() == before);

  // Zoomed so far in that only the penalty mark's surroundings show.
  CameraParameters = good;
  CameraParameters.f *= 40;
  make_user_state();
  before = UserState::take();
  EXPECT_EQ(place_reference_points(640, 480), 0);
  EXPECT_TRUE(UserState::take() == before);

  CameraParameters = good;
  make_user_state();
  EXPECT_EQ(place_reference_points(640, 480), 1);
}

// A view without the goal: every landmark in view lies on the ground. The
// camera must still come out finite and put the landmarks where they are.
TEST(FindReferencePoints, GroundLandmarksOnlyGiveAFiniteCamera) {
  pitch_test::Camera cam;
  cam.eye = {35, -15, 20};
  cam.target = {22, 30, 0};
  cam.focal = 600;
  CalibrationData d;
  for (int i = 0; i <= 16; ++i) {
    for (int j = 0; j <= 16; ++j) {
      const double x = i * 1.03125, y = 13.84 + j * 2.52;
      double u = 0, v = 0;
      cam.project({x, y, 0}, &u, &v);
      d.xw[d.count] = static_cast<float>(x);
      d.yw[d.count] = static_cast<float>(y);
      d.Xf[d.count] = static_cast<float>(u);
      d.Yf[d.count] = static_cast<float>(v);
      ++d.count;
    }
  }
  ASSERT_EQ(calibrate_coplanar_full(d), 1);
  make_user_state();
  ASSERT_EQ(place_reference_points(320, 240), 1);
  ASSERT_GE(ref_count, kMinLandmarksInView);
  for (int i = 0; i < ref_count; ++i) ASSERT_EQ(ref_world[i].z, 0.0) << "a goal post is in view";
  for (double v : camera_matrix) EXPECT_TRUE(std::isfinite(v));
  for (int i = 0; i < ref_count; ++i) {
    const Point3 back = back_project_point(ref_image[i]);
    EXPECT_NEAR(back.x, ref_world[i].x, 0.05);
    EXPECT_NEAR(back.y, ref_world[i].y, 0.05);
  }
}

TEST(FindReferencePoints, LandmarksOnThePictureEdge) {
  // A camera that maps the pitch straight onto processing pixels (depth 1
  // everywhere): the landmark at (0, 0) lands on u = 0, those at x = 320 on
  // u = 320 and stay out.
  CameraParametersRecord& c = CameraParameters;
  c = CameraParametersRecord{};
  c.f = 1;
  c.r1 = 1;
  c.r5 = 1;
  c.Tx = -160;
  c.Ty = -120;
  c.Tz = 1;
  FieldModel.field_width = 320;
  FieldModel.field_length = 200;
  make_user_state();
  ASSERT_EQ(place_reference_points(640, 480), 1);
  bool origin = false;
  for (int i = 0; i < ref_count; ++i) {
    EXPECT_LT(ref_world[i].x, 320.0);
    if (ref_world[i].x == 0 && ref_world[i].y == 0) {
      origin = true;
      EXPECT_EQ(ref_image[i].x, 0.0);
    }
    // The goal-post tops project with z negated and keep z = 2.44.
    if (ref_world[i].z != 0) {
      EXPECT_EQ(ref_world[i].z, 2.44);
    }
  }
  EXPECT_TRUE(origin);
  FieldModel.field_width = 105;
  FieldModel.field_length = 68;
}

TEST(FindReferencePoints, DefaultParameters) {
  const DetectionParameters p;
  EXPECT_EQ(p.log_threshold, 320);
  EXPECT_EQ(p.dx, 10);
  EXPECT_EQ(p.dy, 10);
  EXPECT_EQ(p.factor, 20.0f);
  EXPECT_EQ(p.tolerance, 4);
  EXPECT_EQ(p.spare_3, 20.0f);
  EXPECT_EQ(p.full_optimization, 1);
}

// The real frames as the program reads them. The display picture is the
// frame itself (1280 x 720), whose centre is the principal point.
std::vector<broadcast_test::Frame> program_frames() {
  drawn_width = 1280;
  drawn_height = 720;
  return broadcast_test::load_frames(std::string(TELVANO_SHARED_DIR) + "/data/broadcast");
}

// The threshold the dialog's Find button sets: the searched one, or the
// previous (default) one when the search finds none.
DetectionParameters searched_parameters(const broadcast_test::Frame& f) {
  DetectionParameters p;
  const int t = auto_log_threshold(green_channel(f.rgb.data()), p.dx, p.dy, p.factor);
  if (t >= 0) p.log_threshold = 16 * t;
  return p;
}

// The labelling takes the halfway line and the crowd for penalty-area
// lines in frame11 at its searched threshold; the camera that results puts
// the clicked landmarks hundreds of pixels off and must not replace the
// user's points.
TEST(FindReferencePoints, WrongCameraOfABroadcastFrameChangesNothing) {
  const auto frames = program_frames();
  const auto f = std::find_if(frames.begin(), frames.end(), [](const auto& x) { return x.name == "frame11"; });
  ASSERT_NE(f, frames.end());
  const DetectionParameters p = searched_parameters(*f);
  testing::internal::CaptureStderr();
  float refined[9];
  ASSERT_EQ(calibrate_from_picture(f->rgb.data(), p, refined), 1);
  ASSERT_EQ(place_reference_points(f->width, f->height), 1);
  EXPECT_FALSE(broadcast_test::committed_camera_is_right(*f));

  make_user_state();
  const UserState before = UserState::take();
  EXPECT_EQ(find_reference_points(f->rgb.data(), p, f->width, f->height), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(UserState::take() == before);
}

// The real frames with the default threshold, the searched one and every
// threshold from 1 to 60 grey levels: every success puts each clicked
// landmark within 5% of the width of its click, the median within 1%.
// Prints the successes and wrong successes per threshold without the check
// of the camera against the picture (before) and with it (after).
TEST(FindReferencePoints, BroadcastFramesGiveOnlyRightCameras) {
  const auto frames = program_frames();
  ASSERT_EQ(frames.size(), 18u);
  struct Row {
    std::string threshold;
    int before = 0, before_wrong = 0, after = 0, after_wrong = 0;
  };
  std::vector<Row> rows;
  // The stages before the check are deterministic: where they fail, the
  // finder fails too and need not run.
  auto run = [&](Row& row, const broadcast_test::Frame& f, DetectionParameters p) {
    float refined[9];
    if (!calibrate_from_picture(f.rgb.data(), p, refined)) return;
    if (place_reference_points(f.width, f.height)) {
      ++row.before;
      row.before_wrong += broadcast_test::committed_camera_is_right(f) ? 0 : 1;
    }
    make_user_state();
    if (!find_reference_points(f.rgb.data(), p, f.width, f.height)) return;
    ++row.after;
    const auto e = broadcast_test::committed_camera_errors(f);
    const bool right = broadcast_test::committed_camera_is_right(f);
    row.after_wrong += right ? 0 : 1;
    EXPECT_TRUE(right) << f.name << " at threshold " << p.log_threshold / 16 << ": median " << e.median
                       << " px, worst " << e.worst << " px";
  };
  testing::internal::CaptureStderr();
  rows.push_back({"default"});
  for (const auto& f : frames) run(rows.back(), f, DetectionParameters{});
  rows.push_back({"searched"});
  for (const auto& f : frames) run(rows.back(), f, searched_parameters(f));
  for (int grey = 1; grey <= 60; ++grey) {
    rows.push_back({std::to_string(grey)});
    DetectionParameters p;
    p.log_threshold = 16 * grey;
    for (const auto& f : frames) run(rows.back(), f, p);
  }
  testing::internal::GetCapturedStderr();
  std::printf("threshold  successes before (wrong)  after (wrong)\n");
  for (const Row& r : rows) {
    if (r.before == 0 && r.after == 0) continue;
    std::printf("%-9s  %8d (%d)  %8d (%d)\n", r.threshold.c_str(), r.before, r.before_wrong, r.after, r.after_wrong);
  }
  std::printf("other thresholds: no success before or after\n");
}

}  // namespace
