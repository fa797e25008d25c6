#include "field/coplanar_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "detection_test_support.h"
#include "pitch_renderer.h"

using pitch_test::Vec3;

namespace {

// A camera in the calibration's terms. Points on a plane fix only the first
// two columns of the rotation, up to one sign shared with the translation;
// the calibration takes the solution with the points in front (positive
// camera z), so the physical camera's (right, up, view) rows and
// T = -R eye. The third column is whatever makes the rotation proper.
struct Truth {
  double R[9];
  double T[3];
  double f;
};

Truth truth_of(const pitch_test::Camera& cam) {
  const Vec3 rows[3] = {cam.right(), cam.up(), cam.view()};
  Truth t;
  for (int r = 0; r < 3; ++r) {
    t.R[3 * r] = rows[r].x;
    t.R[3 * r + 1] = rows[r].y;
    t.R[3 * r + 2] = rows[r].z;
    t.T[r] = -pitch_test::dot(rows[r], cam.eye);
  }
  t.f = cam.focal;
  return t;
}

pitch_test::Camera camera(Vec3 eye, Vec3 target, double focal) {
  pitch_test::Camera c;
  c.eye = eye;
  c.target = target;
  c.focal = focal;
  return c;
}

// The finder's grid over the penalty area, projected by the camera, with
// optional Gaussian pixel noise.
CalibrationData grid_data(const pitch_test::Camera& cam, double noise = 0.0, uint64_t seed = 1) {
  CalibrationData d;
  pitch_test::Rng rng(seed);
  for (int i = 0; i <= 16; ++i) {
    for (int j = 0; j <= 16; ++j) {
      const double x = i * 1.03125, y = 13.84 + j * 2.52;
      double u = 0, v = 0;
      EXPECT_TRUE(cam.project({x, y, 0}, &u, &v));
      d.xw[d.count] = static_cast<float>(x);
      d.yw[d.count] = static_cast<float>(y);
      d.Xf[d.count] = static_cast<float>(u + noise * rng.normal());
      d.Yf[d.count] = static_cast<float>(v + noise * rng.normal());
      ++d.count;
    }
  }
  return d;
}

const pitch_test::Camera kCameras[] = {
    camera({22, -20, 16}, {9, 32, 0}, 330),   // broadcast-like, from the touch line
    camera({40, -30, 25}, {8, 34, 0}, 420),   // higher and farther
    camera({-15, 34, 20}, {10, 34, 0}, 250),  // behind the goal
    camera({30, 10, 12}, {5, 40, 0}, 300),    // low, turned
};

TEST(CoplanarCalibration, RecoversKnownCameras) {
  for (int full = 0; full < 2; ++full) {
    for (const auto& cam : kCameras) {
      const Truth t = truth_of(cam);
      const CalibrationData d = grid_data(cam);
      ASSERT_EQ(full ? calibrate_coplanar_full(d) : calibrate_coplanar(d), 1);
      const CameraParametersRecord& c = CameraParameters;
      EXPECT_NEAR(c.f, t.f, 1e-3 * t.f) << "full " << full;
      const double tnorm = std::sqrt(t.T[0] * t.T[0] + t.T[1] * t.T[1] + t.T[2] * t.T[2]);
      EXPECT_NEAR(c.Tx, t.T[0], 1e-3 * tnorm);
      EXPECT_NEAR(c.Ty, t.T[1], 1e-3 * tnorm);
      EXPECT_NEAR(c.Tz, t.T[2], 1e-3 * tnorm);
      const float r[9] = {c.r1, c.r2, c.r3, c.r4, c.r5, c.r6, c.r7, c.r8, c.r9};
      for (int k : {0, 1, 3, 4, 6, 7}) EXPECT_NEAR(r[k], t.R[k], 1e-3) << k;
      const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                         r[2] * (r[3] * r[7] - r[4] * r[6]);
      EXPECT_NEAR(det, 1.0, 1e-5);
      for (int i = 0; i < d.count; ++i) {
        float u = 0, v = 0;
        project_world_to_image(d.xw[i], d.yw[i], 0.0f, &u, &v);
        EXPECT_NEAR(u, d.Xf[i], 0.05);
        EXPECT_NEAR(v, d.Yf[i], 0.05);
      }
    }
  }
}

// The seven-parameter fit against scipy.optimize.leastsq (the same MINPACK
// algorithm, independent residual code) from the same start.
TEST(CoplanarCalibration, FullFitAgreesWithScipyLeastsq) {
  for (uint64_t seed : {3u, 4u}) {
    const auto& cam = kCameras[seed % 2];
    const CalibrationData d = grid_data(cam, 1.0, seed);
    // calibrate_coplanar stops where the full fit starts.
    ASSERT_EQ(calibrate_coplanar(d), 1);
    const CameraParametersRecord s = CameraParameters;
    ASSERT_EQ(calibrate_coplanar_full(d), 1);
    const float f = CameraParameters.f;

    const std::string points = detection_test::work_path("leastsq_points.txt");
    const std::string start = detection_test::work_path("leastsq_start.txt");
    {
      std::ofstream p(points);
      p.precision(17);
      for (int i = 0; i < d.count; ++i) p << d.xw[i] << ' ' << d.yw[i] << ' ' << d.Xf[i] << ' ' << d.Yf[i] << '\n';
      std::ofstream q(start);
      q.precision(17);
      q << s.Rx << ' ' << s.Ry << ' ' << s.Rz << ' ' << s.Tx << ' ' << s.Ty << ' ' << s.Tz << ' ' << s.f << '\n';
    }
    std::string out;
    ASSERT_EQ(detection_test::run_oracle("leastsq_oracle.py", points + " " + start, &out), 0);
    std::istringstream in(out);
    double fit[7] = {};
    for (double& v : fit) in >> v;
    EXPECT_NEAR(f, fit[6], 1e-3 * fit[6]) << "seed " << seed;
    EXPECT_NEAR(f, cam.focal, 0.02 * cam.focal);
    // The fit moved away from its start: it did not silently do nothing.
    EXPECT_NE(f, s.f);
  }
}

// A mirror picture of a plane is the view of a proper camera from the other
// side of the plane, so mirrored grids calibrate (to that camera); only data
// that no camera explains fails the handedness test, with the message.
TEST(CoplanarCalibration, MirroredGridCalibratesToTheCameraBehindThePlane) {
  for (const auto& cam : kCameras) {
    CalibrationData d = grid_data(cam);
    for (int i = 0; i < d.count; ++i) d.Xf[i] = 320.0f - d.Xf[i];
    ASSERT_EQ(calibrate_coplanar_full(d), 1);
    EXPECT_NEAR(CameraParameters.f, cam.focal, 1e-3 * cam.focal);
    for (int i = 0; i < d.count; i += 7) {
      float u = 0, v = 0;
      project_world_to_image(d.xw[i], d.yw[i], 0.0f, &u, &v);
      EXPECT_NEAR(u, d.Xf[i], 0.05);
      EXPECT_NEAR(v, d.Yf[i], 0.05);
    }
  }
}

TEST(CoplanarCalibration, InconsistentDataIsAHandednessFailure) {
  // Grid points paired with pixels of random places: of 40 such sets, the
  // ones whose focal length comes out negative both ways must say so.
  int failures = 0;
  pitch_test::Rng rng(11);
  for (int k = 0; k < 40; ++k) {
    CalibrationData d = grid_data(kCameras[0]);
    for (int i = 0; i < d.count; ++i) {
      d.Xf[i] = static_cast<float>(rng.uniform() * 320);
      d.Yf[i] = static_cast<float>(rng.uniform() * 240);
    }
    testing::internal::CaptureStderr();
    const int ok = calibrate_coplanar(d);
    const std::string message = testing::internal::GetCapturedStderr();
    if (ok) {
      EXPECT_EQ(message, "");
      EXPECT_TRUE(std::isfinite(CameraParameters.f));
      EXPECT_GE(CameraParameters.f, 0.0f);
    } else {
      EXPECT_EQ(message, "error - possible handedness problem with data\n");
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

// A camera looking straight down: r3 = r6 = 0 and the discriminant of Ty^2
// is 0, so the closed form takes square roots of numbers that rounding and
// noise leave at or just around 0 (and f and Tz are only known as a ratio).
// The fit may wander along that ratio, but the result must be a finite
// camera or a failure: never a NaN camera reported as calibrated.
TEST(CoplanarCalibration, NoNaNCameraReportedAsCalibrated) {
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    CalibrationData d;
    pitch_test::Rng rng(seed);
    const double turn = 0.37 * seed, c = std::cos(turn), s = std::sin(turn);
    const double noise = seed % 2 ? 0.5 : 0.0;
    for (int i = 0; i <= 16; ++i) {
      for (int j = 0; j <= 16; ++j) {
        const double x = i * 1.03125, y = 13.84 + j * 2.52;
        const double ex = 5 * (x - 8), ey = 5 * (y - 34);
        d.xw[d.count] = static_cast<float>(x);
        d.yw[d.count] = static_cast<float>(y);
        d.Xf[d.count] = static_cast<float>(160 + c * ex - s * ey + noise * rng.normal());
        d.Yf[d.count] = static_cast<float>(120 + s * ex + c * ey + noise * rng.normal());
        ++d.count;
      }
    }
    testing::internal::CaptureStderr();
    const int ok = calibrate_coplanar_full(d);
    testing::internal::GetCapturedStderr();
    if (!ok) continue;
    const CameraParametersRecord& p = CameraParameters;
    for (float v : {p.f, p.Tx, p.Ty, p.Tz, p.r1, p.r2, p.r3, p.r4, p.r5, p.r6, p.r7, p.r8, p.r9}) {
      EXPECT_TRUE(std::isfinite(v)) << seed;
    }
    EXPECT_GE(p.f, 0.0f);
  }
}

TEST(CoplanarCalibration, CountOutOfRangeIsRefused) {
  CalibrationData d = grid_data(kCameras[0]);
  d.count = 0;
  EXPECT_EQ(calibrate_coplanar(d), 0);
  d.count = kMaxCalibrationPoints + 1;
  EXPECT_EQ(calibrate_coplanar_full(d), 0);
}

// Fewer points than the seven parameters: lmdif does not iterate, the
// closed form stands and still reproduces exact data.
TEST(CoplanarCalibration, FewPointsKeepTheClosedForm) {
  const CalibrationData all = grid_data(kCameras[0]);
  CalibrationData d;
  const int pick[] = {0, 16, 144, 272, 288, 100};
  for (int i : pick) {
    d.xw[d.count] = all.xw[i];
    d.yw[d.count] = all.yw[i];
    d.Xf[d.count] = all.Xf[i];
    d.Yf[d.count] = all.Yf[i];
    ++d.count;
  }
  ASSERT_EQ(calibrate_coplanar_full(d), 1);
  EXPECT_NEAR(CameraParameters.f, 330, 1.0);
}

TEST(CoplanarCalibration, RotationAnglesRoundTrip) {
  pitch_test::Rng rng(9);
  for (int k = 0; k < 50; ++k) {
    CameraParameters.Rx = static_cast<float>(rng.uniform() * 6 - 3);
    CameraParameters.Ry = static_cast<float>(rng.uniform() * 3 - 1.5);
    CameraParameters.Rz = static_cast<float>(rng.uniform() * 6 - 3);
    rotation_matrix_from_angles();
    const CameraParametersRecord before = CameraParameters;
    rotation_angles_from_matrix();
    rotation_matrix_from_angles();
    const CameraParametersRecord& c = CameraParameters;
    const float a[9] = {before.r1, before.r2, before.r3, before.r4, before.r5, before.r6, before.r7, before.r8, before.r9};
    const float b[9] = {c.r1, c.r2, c.r3, c.r4, c.r5, c.r6, c.r7, c.r8, c.r9};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-5);
  }
}

TEST(CoplanarCalibration, LeastSquaresSolvers) {
  // Two equal rows: singular, right side untouched.
  const float same[4] = {1, 2, 1, 2};
  float rhs[2] = {3, 4};
  EXPECT_EQ(lsq_solve_2(2, same, rhs), 0);
  EXPECT_EQ(rhs[0], 3.0f);
  EXPECT_EQ(rhs[1], 4.0f);
  // An overdetermined consistent system: x = (2, -1).
  const float m[6] = {1, 0, 0, 1, 1, 1};
  float b[3] = {2, -1, 1};
  ASSERT_EQ(lsq_solve_2(3, m, b), 1);
  EXPECT_FLOAT_EQ(b[0], 2);
  EXPECT_FLOAT_EQ(b[1], -1);
  // Five unknowns.
  float m5[7 * 5];
  float b5[7];
  const float x[5] = {1, -2, 0.5f, 3, -0.25f};
  pitch_test::Rng rng(5);
  for (int i = 0; i < 7; ++i) {
    b5[i] = 0;
    for (int j = 0; j < 5; ++j) {
      m5[5 * i + j] = static_cast<float>(rng.uniform() * 4 - 2);
      b5[i] += m5[5 * i + j] * x[j];
    }
  }
  ASSERT_EQ(lsq_solve_5(7, m5, b5), 1);
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(b5[j], x[j], 1e-4);
}

}  // namespace
