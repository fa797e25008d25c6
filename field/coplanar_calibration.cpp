/*
 * Calibrates a camera from planar world points (xw, yw, with z taken as zero) and their pixels,
 * keeping every intermediate in file-level globals. closed_form copies the data into calib_data,
 * centres the pixels on the principal point, solves five linear unknowns, derives Ty, Tx and the
 * rotation from them, then f and Tz. If f comes out negative or NaN, it takes the other sign of r3
 * and r6 and estimates f and Tz again. Each step reads what the one before it wrote, so that order
 * is required. The entries then refine with MINPACK lmdif: f and Tz only, or afterwards all seven
 * parameters.
 */
#include "field/coplanar_calibration.h"

#include <minpack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "field/float_solver.h"
#include "field/linalg.h"

// Shared camera state: every step below reads and writes it through the alias cam.
CameraParametersRecord CameraParameters;
CalibrationData calib_data;
// Pixel coordinates relative to the principal point, written by center_calibration_points;
// calib_r2 holds their squared radii.
float Xd[kMaxCalibrationPoints];
float Yd[kMaxCalibrationPoints];
float calib_r2[kMaxCalibrationPoints];
// From the rotation and translation steps, these five hold r1/Ty, r2/Ty, Tx/Ty, r4/Ty and r5/Ty,
// in that order.
float calib_u[5];

const char* const kHandednessMessage = "error - possible handedness problem with data\n";

namespace {

// |U| below this counts as zero when choosing the Ty^2 formula.
constexpr double kUEps = 1e-8;

// The fits' settings: relative reduction of the sum of squares and of the
// step, no gradient test, evaluation limits, a forward-difference step left
// to the machine precision (1e-16 given as a float), lmdif scaling the
// variables itself, initial step bound factor 100.
constexpr double kFtol = 1e-5;
constexpr double kXtol = 1e-7;
constexpr double kGtol = 0.0;
constexpr int kMaxfevFTz = 2000;
constexpr int kMaxfevFull = 7000;
constexpr double kEpsfcn = static_cast<double>(1e-16f);
constexpr int kModeAutoScale = 1;
constexpr double kStepFactor = 100.0;

CameraParametersRecord& cam = CameraParameters;

double sq(double v) { return v * v; }

// Square root of a quantity that is never negative in exact arithmetic;
// rounding can make it slightly so, and a NaN would pass every sign test.
double sqrt_clamped(double v) { return std::sqrt(std::max(v, 0.0)); }

// Only the entries that multiply xw and yw are kept: r1 and r2 for camera x, r4 and r5 for camera
// y, r7 and r8 for depth.
struct Rotation {
  double r1, r2, r4, r5, r7, r8;
};

// Gives the same six entries as rotation_matrix_from_angles, but in double and without touching
// cam, so lmdif can try angles freely.
Rotation rotation_of(double rx, double ry, double rz) {
  const double sa = std::sin(rx), ca = std::cos(rx);
  const double sb = std::sin(ry), cb = std::cos(ry);
  const double sg = std::sin(rz), cg = std::cos(rz);
  return {cb * cg, cg * sb * sa - sg * ca, sg * cb, sg * sb * sa + cg * ca, -sb, cb * sa};
}

// Distance in pixels between the projection of world point i and its
// centred image point.
double residual(const Rotation& r, double tx, double ty, double tz, double f, int i) {
  const double xw = calib_data.xw[i];
  const double yw = calib_data.yw[i];
  // w is the inverse depth of the point; a point at zero depth gives an infinite residual.
  const double w = 1.0 / (r.r7 * xw + r.r8 * yw + tz);
  const double u = (r.r1 * xw + r.r2 * yw + tx) * w * f;
  const double v = (r.r4 * xw + r.r5 * yw + ty) * w * f;
  return vec2_length(u - (static_cast<double>(calib_data.Xf[i]) - kPrincipalX),
                     v - (static_cast<double>(calib_data.Yf[i]) - kPrincipalY));
}

// MINPACK callback with x = (f, Tz); the rotation, Tx and Ty are read from cam and stay fixed
// during this fit.
void residual_f_tz(int* m, int*, double* x, double* fvec, int*) {
  const Rotation r{cam.r1, cam.r2, cam.r4, cam.r5, cam.r7, cam.r8};
  for (int i = 0; i < *m; ++i) fvec[i] = residual(r, cam.Tx, cam.Ty, x[1], x[0], i);
}

// x = (Rx, Ry, Rz, Tx, Ty, Tz, f), the layout calib_optimize_full packs and unpacks.
void residual_full(int* m, int*, double* x, double* fvec, int*) {
  const Rotation r = rotation_of(x[0], x[1], x[2]);
  for (int i = 0; i < *m; ++i) fvec[i] = residual(r, x[3], x[4], x[5], x[6], i);
}

// One lmdif run over x with the fits' settings; x keeps the start when
// there are fewer residuals than parameters (lmdif then does not iterate).
void run_lmdif(void (*fcn)(int*, int*, double*, double*, int*), int n, double* x, int maxfev) {
  int m = calib_data.count;
  // ldfjac and the residual buffers use this row count, kept at least 1 so no buffer is empty.
  const int rows = std::max(m, 1);
  std::vector<double> fvec(rows), fjac(static_cast<size_t>(rows) * n), wa4(rows);
  std::vector<double> diag(n), qtf(n), wa1(n), wa2(n), wa3(n);
  std::vector<int> ipvt(n);
  double ftol = kFtol, xtol = kXtol, gtol = kGtol, epsfcn = kEpsfcn, factor = kStepFactor;
  int mode = kModeAutoScale, nprint = 0, info = 0, nfev = 0, ldfjac = rows;
  lmdif_(fcn, &m, &n, x, fvec.data(), &ftol, &xtol, &gtol, &maxfev, &epsfcn, diag.data(), &mode,
         &factor, &nprint, &info, &nfev, fjac.data(), &ldfjac, ipvt.data(), qtf.data(), wa1.data(),
         wa2.data(), wa3.data(), wa4.data());
}

// Rx, Ry and Rz are not checked here.
bool camera_finite() {
  const float v[] = {cam.f, cam.Tx, cam.Ty, cam.Tz, cam.r1, cam.r2, cam.r3,
                     cam.r4, cam.r5, cam.r6, cam.r7, cam.r8, cam.r9};
  return std::all_of(std::begin(v), std::end(v), [](float e) { return std::isfinite(e); });
}

bool focal_usable() { return std::isfinite(cam.f) && cam.f >= 0.0f; }

int handedness_failure() {
  std::fputs(kHandednessMessage, stderr);
  return 0;
}

// The closed-form steps and the handedness retry shared by both entries.
bool closed_form(const CalibrationData& data) {
  // The lmdif callbacks get no user pointer, so the data must sit in the global calib_data for
  // residual to reach it.
  calib_data = data;
  center_calibration_points();
  calib_solve_u();
  calib_rotation_translation();
  calib_complete_rotation();
  calib_estimate_f_tz();
  if (focal_usable()) return true;
  // The other sign choice of r3 and r6 flips r3, r6, r7, r8 (r9 stays).
  cam.r3 = -cam.r3;
  cam.r6 = -cam.r6;
  cam.r7 = -cam.r7;
  cam.r8 = -cam.r8;
  // The angles are recomputed from the flipped matrix so that calib_optimize_full starts from the
  // flipped rotation.
  rotation_angles_from_matrix();
  calib_estimate_f_tz();
  return focal_usable();
}

bool count_valid(const CalibrationData& data) {
  return data.count >= 1 && data.count <= kMaxCalibrationPoints;
}

}  // namespace

void center_calibration_points() {
  for (int i = 0; i < calib_data.count; ++i) {
    Xd[i] = calib_data.Xf[i] - kPrincipalX;
    Yd[i] = calib_data.Yf[i] - kPrincipalY;
    // Computed in double, stored as float; only compared to find the point farthest from the
    // centre.
    calib_r2[i] = static_cast<float>(sq(Yd[i]) + sq(Xd[i]));
  }
}

// Each point gives one equation Xd = u1 Yd xw + u2 Yd yw + u3 Yd - u4 Xd xw - u5 Xd yw, so five
// points in general position are needed. rhs has at least five entries because lsq_solve_5 writes
// the five unknowns back into it.
void calib_solve_u() {
  const int n = calib_data.count;
  std::vector<float> M(static_cast<size_t>(n) * 5);
  std::vector<float> rhs(std::max(n, 5), 0.0f);
  for (int i = 0; i < n; ++i) {
    const float xw = calib_data.xw[i];
    const float yw = calib_data.yw[i];
    float* row = &M[static_cast<size_t>(i) * 5];
    row[0] = Yd[i] * xw;
    row[1] = Yd[i] * yw;
    row[2] = Yd[i];
    row[3] = -Xd[i] * xw;
    row[4] = -Xd[i] * yw;
    rhs[i] = Xd[i];
  }
  lsq_solve_5(n, M.data(), rhs.data());
  std::copy(rhs.begin(), rhs.begin() + 5, calib_u);
}

void calib_rotation_translation() {
  const double u1 = calib_u[0], u2 = calib_u[1], u3 = calib_u[2], u4 = calib_u[3], u5 = calib_u[4];
  auto small = [](double a, double b) { return std::fabs(a) < kUEps && std::fabs(b) < kUEps; };
  // 1. Ty^2 from the 2x2 block of U (the first degenerate case that applies).
  double ty2;
  // Example for the general branch: u1 = u5 = 1 and u2 = u4 = 0 give sr = 2, d = 1, a square root
  // of 0 and ty2 = 2 / 2 = 1. With u1 = u2 = 0, u4 = 0.6 and u5 = 0.8, the first branch gives ty2
  // = 1 / (0.36 + 0.64) = 1.
  if (small(u1, u2)) {
    ty2 = 1.0 / (sq(u4) + sq(u5));
  } else if (small(u4, u5)) {
    ty2 = 1.0 / (sq(u1) + sq(u2));
  } else if (small(u1, u4)) {
    ty2 = 1.0 / (sq(u2) + sq(u5));
  } else if (small(u2, u5)) {
    ty2 = 1.0 / (sq(u1) + sq(u4));
  } else {
    const double sr = sq(u1) + sq(u2) + sq(u4) + sq(u5);
    const double d = u1 * u5 - u4 * u2;
    ty2 = (sr - sqrt_clamped(sq(sr) - 4.0 * sq(d))) / (2.0 * sq(d));
  }
  // 2. The point farthest from the centre decides the sign of Ty.
  int far = 0;
  float best = 0.0f;
  // Ties keep the lower index; if every point sits on the principal point, far stays 0.
  for (int i = 0; i < calib_data.count; ++i) {
    if (calib_r2[i] > best) {
      best = calib_r2[i];
      far = i;
    }
  }
  // 3. Its predicted camera x and y must lie on the side of its pixel.
  double ty = sqrt_clamped(ty2);
  const double xw = calib_data.xw[far];
  const double yw = calib_data.yw[far];
  const double x = u1 * ty * xw + u2 * ty * yw + u3 * ty;
  const double y = u4 * ty * xw + u5 * ty * yw + ty;
  // With the positive root, the predicted camera x and y of the far point must lie in the same
  // quadrant as its centred pixel; otherwise the negative root is taken.
  if (!((x <= 0.0) == (Xd[far] <= 0.0f) && (y <= 0.0) == (Yd[far] <= 0.0f))) ty = -ty;
  cam.Ty = static_cast<float>(ty);
  // 4.
  cam.Tx = static_cast<float>(u3 * ty);
}

void calib_complete_rotation() {
  const double ty = cam.Ty;
  const double r1 = calib_u[0] * ty, r2 = calib_u[1] * ty;
  const double r4 = calib_u[3] * ty, r5 = calib_u[4] * ty;
  // r3 takes the positive root. Orthogonal rows need r3 r6 = -(r1 r4 + r2 r5), so r6 is given the
  // sign opposite to that sum.
  const double r3 = sqrt_clamped(1.0 - sq(r1) - sq(r2));
  double r6 = sqrt_clamped(1.0 - sq(r4) - sq(r5));
  if (r1 * r4 + r2 * r5 > 0.0) r6 = -r6;
  cam.r1 = static_cast<float>(r1);
  cam.r2 = static_cast<float>(r2);
  cam.r3 = static_cast<float>(r3);
  cam.r4 = static_cast<float>(r4);
  cam.r5 = static_cast<float>(r5);
  cam.r6 = static_cast<float>(r6);
  // The third row is the cross product of the first two rows.
  cam.r7 = static_cast<float>(r2 * r6 - r3 * r5);
  cam.r8 = static_cast<float>(r3 * r4 - r1 * r6);
  cam.r9 = static_cast<float>(r1 * r5 - r2 * r4);
  rotation_angles_from_matrix();
}

// Uses only the y equation per point: f (r4 xw + r5 yw + Ty) - Tz Yd = (r7 xw + r8 yw) Yd, which
// is linear in f and Tz.
void calib_estimate_f_tz() {
  const int n = calib_data.count;
  std::vector<float> M(static_cast<size_t>(n) * 2);
  std::vector<float> rhs(std::max(n, 2), 0.0f);
  for (int i = 0; i < n; ++i) {
    const double xw = calib_data.xw[i];
    const double yw = calib_data.yw[i];
    const double yi = cam.r4 * xw + cam.r5 * yw + cam.Ty;
    const double wi = cam.r7 * xw + cam.r8 * yw;
    M[2 * i] = static_cast<float>(yi);
    M[2 * i + 1] = -Yd[i];
    rhs[i] = static_cast<float>(wi * Yd[i]);
  }
  // A singular system leaves the first two right sides as f and Tz.
  lsq_solve_2(n, M.data(), rhs.data());
  cam.f = rhs[0];
  cam.Tz = rhs[1];
}

// Always returns 1; lmdif's info code is not looked at.
int calib_optimize_f_tz() {
  double x[2] = {cam.f, cam.Tz};
  run_lmdif(residual_f_tz, 2, x, kMaxfevFTz);
  cam.f = static_cast<float>(x[0]);
  cam.Tz = static_cast<float>(x[1]);
  return 1;
}

int calib_optimize_full() {
  double x[7] = {cam.Rx, cam.Ry, cam.Rz, cam.Tx, cam.Ty, cam.Tz, cam.f};
  run_lmdif(residual_full, 7, x, kMaxfevFull);
  cam.Rx = static_cast<float>(x[0]);
  cam.Ry = static_cast<float>(x[1]);
  cam.Rz = static_cast<float>(x[2]);
  rotation_matrix_from_angles();
  cam.Tx = static_cast<float>(x[3]);
  cam.Ty = static_cast<float>(x[4]);
  cam.Tz = static_cast<float>(x[5]);
  cam.f = static_cast<float>(x[6]);
  return 1;
}

int calibrate_coplanar(CalibrationData data) {
  if (!count_valid(data)) return 0;
  // Reached when f is still unusable after the sign flip.
  if (!closed_form(data)) return handedness_failure();
  calib_optimize_f_tz();
  return camera_finite() && focal_usable() ? 1 : handedness_failure();
}

int calibrate_coplanar_full(CalibrationData data) {
  if (!count_valid(data)) return 0;
  if (!closed_form(data)) return handedness_failure();
  calib_optimize_f_tz();
  calib_optimize_full();
  return camera_finite() && focal_usable() ? 1 : handedness_failure();
}

// Full projection including z, with the principal point added back; for z = 0 it matches the model
// that residual measures.
void project_world_to_image(float x, float y, float z, float* u, float* v) {
  const double w = 1.0 / (static_cast<double>(cam.r7) * x + static_cast<double>(cam.r8) * y +
                          static_cast<double>(cam.r9) * z + cam.Tz);
  *u = static_cast<float>(cam.f * (static_cast<double>(cam.r1) * x + static_cast<double>(cam.r2) * y +
                                   static_cast<double>(cam.r3) * z + cam.Tx) * w + kPrincipalX);
  *v = static_cast<float>(cam.f * (static_cast<double>(cam.r4) * x + static_cast<double>(cam.r5) * y +
                                   static_cast<double>(cam.r6) * z + cam.Ty) * w + kPrincipalY);
}

// Inverts rotation_matrix_from_angles: r1 cg + r4 sg reduces to cos Ry, r3 sg - r6 cg to sin Rx,
// and r5 cg - r2 sg to cos Rx. A matrix built from angles with cos Ry > 0 therefore gives those
// angles back.
void rotation_angles_from_matrix() {
  const double rz = std::atan2(static_cast<double>(cam.r4), static_cast<double>(cam.r1));
  const double sg = std::sin(rz), cg = std::cos(rz);
  const double ry = std::atan2(-static_cast<double>(cam.r7), cam.r1 * cg + cam.r4 * sg);
  const double rx = std::atan2(cam.r3 * sg - cam.r6 * cg, cam.r5 * cg - cam.r2 * sg);
  cam.Rx = static_cast<float>(rx);
  cam.Ry = static_cast<float>(ry);
  cam.Rz = static_cast<float>(rz);
}

void rotation_matrix_from_angles() {
  const double sa = std::sin(cam.Rx), ca = std::cos(cam.Rx);
  const double sb = std::sin(cam.Ry), cb = std::cos(cam.Ry);
  const double sg = std::sin(cam.Rz), cg = std::cos(cam.Rz);
  cam.r1 = static_cast<float>(cb * cg);
  cam.r2 = static_cast<float>(cg * sb * sa - sg * ca);
  cam.r3 = static_cast<float>(cg * sb * ca + sg * sa);
  cam.r4 = static_cast<float>(sg * cb);
  cam.r5 = static_cast<float>(sg * sb * sa + cg * ca);
  cam.r6 = static_cast<float>(sg * sb * ca - cg * sa);
  cam.r7 = static_cast<float>(-sb);
  cam.r8 = static_cast<float>(cb * sa);
  cam.r9 = static_cast<float>(cb * ca);
}

// Normal equations of the two-column system, accumulated in double and solved by Cramer's rule.
// When det is exactly zero it returns 0 and leaves rhs untouched. Example: rows (1, 0) and (0, 1)
// with rhs (3, 4) give det 1 and the result (3, 4).
int lsq_solve_2(int n, const float* M, float* rhs) {
  double a00 = 0.0, a01 = 0.0, a11 = 0.0, b0 = 0.0, b1 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double m0 = M[2 * i], m1 = M[2 * i + 1];
    a00 += m0 * m0;
    a01 += m0 * m1;
    a11 += m1 * m1;
    b0 += m0 * rhs[i];
    b1 += m1 * rhs[i];
  }
  const double det = a00 * a11 - a01 * a01;
  if (det == 0.0) return 0;
  rhs[0] = static_cast<float>((b0 * a11 - b1 * a01) / det);
  rhs[1] = static_cast<float>((b1 * a00 - b0 * a01) / det);
  return 1;
}

// Normal equations are accumulated in double but solved in float through gauss_solve_float, whose
// status is returned.
int lsq_solve_5(int n, const float* M, float* rhs) {
  double a[5][5] = {};
  double b[5] = {};
  for (int i = 0; i < n; ++i) {
    const float* row = M + 5 * i;
    for (int j = 0; j < 5; ++j) {
      b[j] += static_cast<double>(row[j]) * rhs[i];
      for (int k = 0; k < 5; ++k) a[j][k] += static_cast<double>(row[j]) * row[k];
    }
  }
  float solver[5 * kFloatSolverStride] = {};
  float x[5];
  for (int j = 0; j < 5; ++j) {
    x[j] = static_cast<float>(b[j]);
    for (int k = 0; k < 5; ++k) solver[j * kFloatSolverStride + k] = static_cast<float>(a[j][k]);
  }
  const int status = gauss_solve_float(solver, x, 5);
  std::copy(x, x + 5, rhs);
  return status;
}
