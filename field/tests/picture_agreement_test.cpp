#include "field/picture_agreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "broadcast_frames.h"
#include "field/coplanar_calibration.h"
#include "field/edge_stage.h"
#include "field/field_model.h"
#include "field/line_finder.h"
#include "field/pitch_homography.h"
#include "field/reference_finder.h"
#include "field/shell_view.h"
#include "jpeg_round_trip.h"
#include "pitch_renderer.h"

namespace {

using pitch_test::Vec3;

// CameraParameters of a known camera. The finder's world has z pointing
// down (it projects (x, y, -z)), hence the negated third column.
void set_camera(const pitch_test::Camera& cam) {
  const Vec3 r = cam.right(), u = cam.up(), w = cam.view();
  CameraParametersRecord& c = CameraParameters;
  c = CameraParametersRecord{};
  c.f = static_cast<float>(cam.focal);
  c.r1 = static_cast<float>(r.x), c.r2 = static_cast<float>(r.y), c.r3 = static_cast<float>(-r.z);
  c.r4 = static_cast<float>(u.x), c.r5 = static_cast<float>(u.y), c.r6 = static_cast<float>(-u.z);
  c.r7 = static_cast<float>(w.x), c.r8 = static_cast<float>(w.y), c.r9 = static_cast<float>(-w.z);
  c.Tx = static_cast<float>(-pitch_test::dot(r, cam.eye));
  c.Ty = static_cast<float>(-pitch_test::dot(u, cam.eye));
  c.Tz = static_cast<float>(-pitch_test::dot(w, cam.eye));
}

// The ground-plane homography of a known camera.
void ground_homography(const pitch_test::Camera& cam, float h[9]) {
  const Vec3 r = cam.right(), u = cam.up(), w = cam.view();
  const Vec3 rows[3] = {cam.focal * r + cam.cx * w, cam.focal * u + cam.cy * w, w};
  for (int i = 0; i < 3; ++i) {
    h[3 * i] = static_cast<float>(rows[i].x);
    h[3 * i + 1] = static_cast<float>(rows[i].y);
    h[3 * i + 2] = static_cast<float>(-pitch_test::dot(rows[i], cam.eye));
  }
}

pitch_test::Camera camera(Vec3 eye, Vec3 target, double focal) {
  pitch_test::Camera c;
  c.eye = eye;
  c.target = target;
  c.focal = focal;
  return c;
}

pitch_test::Scene scene_of(const pitch_test::Camera& cam, uint64_t seed) {
  pitch_test::Scene s;
  s.camera = cam;
  s.seed = seed;
  return s;
}

// The camera that took the picture, and spoilt versions of it or of the
// picture: the check must accept the first and refuse every other.
TEST(PictureAgreement, RefusesCamerasThePictureDoesNotBearOut) {
  const pitch_test::Camera touch_line = camera({22, -20, 16}, {9, 32, 0}, 330);
  struct Case {
    const char* name;
    pitch_test::Camera taken;   // renders the picture
    pitch_test::Camera judged;  // given to the check
    bool markings;
    double homography_shift;    // pixels added to the refined homography's u
    bool below_pitch;           // the judged camera mirrored through the pitch plane
    int expected;
  };
  const Case cases[] = {
      {"from the touch line", touch_line, touch_line, true, 0, false, 1},
      {"from behind the goal", camera({-30, 30, 22}, {12, 34, 0}, 300), camera({-30, 30, 22}, {12, 34, 0}, 300), true, 0, false, 1},
      {"from a high stand", camera({40, -60, 45}, {10, 34, 0}, 500), camera({40, -60, 45}, {10, 34, 0}, 500), true, 0, false, 1},
      {"at head height", camera({20, -8, 1.8}, {9, 34, 0}, 300), camera({20, -8, 1.8}, {9, 34, 0}, 300), true, 0, false, 0},
      {"inside the pitch", camera({30, 30, 20}, {8, 34, 0}, 250), camera({30, 30, 20}, {8, 34, 0}, 250), true, 0, false, 0},
      {"field of view of 150 degrees", camera({22, -20, 16}, {9, 32, 0}, 43), camera({22, -20, 16}, {9, 32, 0}, 43), true, 0, false, 0},
      {"below the pitch", touch_line, touch_line, true, 0, true, 0},
      {"homographies disagree", touch_line, touch_line, true, 12, false, 0},
      {"no markings", touch_line, touch_line, false, 0, false, 0},
      {"camera 2 m along the goal line", touch_line, camera({22, -18, 16}, {9, 34, 0}, 330), true, 0, false, 0},
      {"zoomed 5% in", touch_line, camera({22, -20, 16}, {9, 32, 0}, 346), true, 0, false, 0},
      // Near misses: every line still on its marking, a landmark 3.7 px off.
      {"panned 0.6 m towards halfway", touch_line, camera({22, -20, 16}, {9.6, 32, 0}, 330), true, 0, false, 0},
      {"panned 0.2 m towards halfway, 1.2 px off", touch_line, camera({22, -20, 16}, {9.2, 32, 0}, 330), true, 0, false, 1},
      {"zoomed 1% in, 1.1 px off", touch_line, camera({22, -20, 16}, {9, 32, 0}, 333.3), true, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pitch_test::Scene s = scene_of(c.taken, 3);
    s.markings = c.markings;
    const auto picture = pitch_test::render(s);
    float labelled[9], refined[9];
    ground_homography(c.judged, labelled);
    ground_homography(c.judged, refined);
    for (int k = 0; k < 3; ++k) refined[k] += static_cast<float>(c.homography_shift) * refined[6 + k];
    set_camera(c.judged);
    if (c.below_pitch) {
      CameraParameters.r3 = -CameraParameters.r3;
      CameraParameters.r6 = -CameraParameters.r6;
      CameraParameters.r9 = -CameraParameters.r9;
    }
    const PictureAgreement a = measure_picture_agreement(picture.data(), labelled, refined);
    EXPECT_EQ(camera_agrees_with_picture(picture.data(), labelled, refined), c.expected)
        << "height " << a.camera_height << " m, field of view " << a.field_of_view << ", inside "
        << a.inside_pitch << " m, homography shift " << a.homography_shift << " px, " << a.samples
        << " samples, marked " << a.marked_share << ", worst line " << a.worst_line_share << ", centred "
        << a.worst_line_centred << ", landmark shift "
        << a.landmark_shift << " px";
  }
}

// Broadcast cameras round the left penalty area: 5 to 55 m along the touch
// line, 15 to 45 m behind it, 8 to 33 m high, aimed into the penalty area
// with 40 to 80 m of pitch across the picture. The same on every platform.
std::vector<pitch_test::Camera> broadcast_cameras(int count) {
  pitch_test::Rng rng(12345);
  std::vector<pitch_test::Camera> cameras;
  for (int k = 0; k < count; ++k) {
    pitch_test::Camera c;
    c.eye = {5 + 50 * rng.uniform(), -15 - 30 * rng.uniform(), 8 + 25 * rng.uniform()};
    c.target = {4 + 14 * rng.uniform(), 22 + 24 * rng.uniform(), 0};
    const Vec3 d = c.eye - c.target;
    const double across = 40 + 40 * rng.uniform();
    c.focal = c.cx * std::sqrt(pitch_test::dot(d, d)) / (across / 2);
    cameras.push_back(c);
  }
  return cameras;
}

// Every landmark the camera shows lies within 1% of the picture's width of
// where CameraParameters put it.
bool camera_is_right(const pitch_test::Camera& cam) {
  build_field_model();
  for (const Point3& l : FieldModel.landmarks) {
    double u, v;
    if (!cam.project({l.x, l.y, l.z}, &u, &v) || u < 0 || u >= kPictureWidth || v < 0 || v >= kPictureHeight) {
      continue;
    }
    float fu, fv;
    project_world_to_image(static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(-l.z), &fu, &fv);
    if (!(std::hypot(fu - u, fv - v) <= 0.01 * kPictureWidth)) return false;
  }
  return true;
}

// The finder's camera of one rendered view at 7 grey levels: right round the
// penalty area, 3.8 px off where the halfway line meets the far touch line at
// the picture's edge. Only the halfway line shows it, and its centres next
// to the touch line lean towards that line.
TEST(PictureAgreement, RefusesACameraOffOnlyAtTheHalfwayLine) {
  const pitch_test::Camera cam = broadcast_cameras(13)[12];
  const auto picture = pitch_test::render(scene_of(cam, 13));
  DetectionParameters p;
  p.log_threshold = 16 * 7;
  float refined[9];
  testing::internal::CaptureStderr();
  ASSERT_EQ(calibrate_from_picture(picture.data(), p, refined), 1);
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(camera_is_right(cam));
  const PictureAgreement a = measure_picture_agreement(picture.data(), model_homography, refined);
  EXPECT_EQ(camera_agrees_with_picture(picture.data(), model_homography, refined), 0)
      << "landmark shift " << a.landmark_shift << " px";
}

// Cameras fitted to the clicked landmarks of the real frames are right (within
// 3 px of the clicks' own homography), so the check must let some through: 4
// of the 18 (frames 02, 12, 13, 16). Of the others, 10 have lines too faint
// or hidden for the marking test; in the rest, board edges next to the touch
// lines are taken for their centres, or the lines of a far penalty area lie
// closer together than the centre search and leave its landmarks unjudged.
TEST(PictureAgreement, AcceptsCamerasFittedToClicksOfBroadcastFrames) {
  drawn_width = 1280;
  drawn_height = 720;
  const auto frames = broadcast_test::load_frames(std::string(TELVANO_SHARED_DIR) + "/data/broadcast");
  ASSERT_EQ(frames.size(), 18u);
  build_field_model();
  int accepted = 0;
  for (const auto& f : frames) {
    CalibrationData d;
    for (const auto& l : f.landmarks) {
      const Point3& p = FieldModel.landmarks[l.index];
      d.xw[d.count] = static_cast<float>(p.x);
      d.yw[d.count] = static_cast<float>(p.y);
      d.Xf[d.count] = static_cast<float>(l.x * kPictureWidth / f.width);
      d.Yf[d.count] = static_cast<float>(l.y * kPictureHeight / f.height);
      ++d.count;
    }
    ASSERT_EQ(calibrate_coplanar_full(d), 1) << f.name;
    // Both homographies are the camera's own.
    const CameraParametersRecord& c = CameraParameters;
    const float h[9] = {
        c.f * c.r1 + kPrincipalX * c.r7, c.f * c.r2 + kPrincipalX * c.r8, c.f * c.Tx + kPrincipalX * c.Tz,
        c.f * c.r4 + kPrincipalY * c.r7, c.f * c.r5 + kPrincipalY * c.r8, c.f * c.Ty + kPrincipalY * c.Tz,
        c.r7, c.r8, c.Tz};
    accepted += camera_agrees_with_picture(f.rgb.data(), h, h);
  }
  std::printf("cameras fitted to the clicks accepted: %d of %zu\n", accepted, frames.size());
  EXPECT_GE(accepted, 4);
}

// Runs the finder on rendered views with the default threshold and the
// searched one, and counts its cameras without the check (before) and with
// it (after).
struct Tally {
  int runs = 0;
  int before = 0, before_wrong = 0, after = 0, after_wrong = 0, right_refused = 0;
};

Tally solve_views(bool cluttered) {
  Tally t;
  const auto cameras = broadcast_cameras(24);
  for (size_t k = 0; k < cameras.size(); ++k) {
    pitch_test::Scene s = scene_of(cameras[k], k + 1);
    std::vector<uint8_t> picture;
    if (cluttered) {
      s.stadium = {.boards = true, .crowd = true, .players = 14, .blur = 0.6};
      picture = pitch_test::jpeg_round_trip(pitch_test::render(s), kPictureWidth, kPictureHeight, 50);
    } else {
      picture = pitch_test::render(s);
    }
    DetectionParameters searched;
    const int grey = auto_log_threshold(green_channel(picture.data()), searched.dx, searched.dy, searched.factor);
    if (grey >= 0) searched.log_threshold = 16 * grey;
    for (const DetectionParameters& p : {DetectionParameters{}, searched}) {
      ++t.runs;
      float refined[9];
      if (!calibrate_from_picture(picture.data(), p, refined)) continue;
      const bool right = camera_is_right(cameras[k]);
      const bool accepted = camera_agrees_with_picture(picture.data(), model_homography, refined) == 1;
      ++t.before;
      t.before_wrong += right ? 0 : 1;
      t.after += accepted ? 1 : 0;
      t.after_wrong += accepted && !right ? 1 : 0;
      t.right_refused += right && !accepted ? 1 : 0;
    }
  }
  std::printf("%s views, %d runs: solved before %d (%d wrong), after %d (%d wrong); right cameras refused: %d\n",
              cluttered ? "cluttered" : "clean", t.runs, t.before, t.before_wrong, t.after, t.after_wrong,
              t.right_refused);
  return t;
}

// Every camera the finder reports is right, and the check refuses none of
// the right ones.
TEST(PictureAgreement, CleanViewsGiveAllRightCamerasAndOnlyThose) {
  testing::internal::CaptureStderr();
  const Tally t = solve_views(false);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(t.before - t.before_wrong, 0);
  EXPECT_EQ(t.after_wrong, 0);
  EXPECT_EQ(t.right_refused, 0);
}

// Boards, crowd, players, blur and JPEG: every camera the finder reports
// is right.
TEST(PictureAgreement, ClutteredViewsGiveOnlyRightCameras) {
  testing::internal::CaptureStderr();
  const Tally t = solve_views(true);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(t.after, 0);
  EXPECT_EQ(t.after_wrong, 0);
}

}  // namespace
