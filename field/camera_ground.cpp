// The camera from ground points alone. Pairs that all lie on z = 0 leave the
// linear camera estimate singular (its Z column is zero), yet they fix the
// pitch-plane homography H = K [r1 r2 t]; with the principal point at the
// picture centre and square pixels, K and the rotation follow from H
// (Zhang's constraints, H&Z section 8.8), and r3 = +-(r1 x r2).
#include <cmath>

#include "field/camera.h"
#include "field/linalg.h"
#include "field/shell_view.h"

namespace {

// A world point is on the ground when |z| is below this (metres).
constexpr double kGroundTolerance = 1e-9;
// Four points fix a homography.
constexpr int kMinGroundPoints = 4;

// Hartley normalisation: centroid to the origin, mean distance sqrt(2).
struct Similarity {
  double cx = 0.0, cy = 0.0, scale = 1.0;
};

Similarity normalising(int n, const double* x, const double* y) {
  Similarity s;
  for (int i = 0; i < n; ++i) {
    s.cx += x[i];
    s.cy += y[i];
  }
  s.cx /= n;
  s.cy /= n;
  double mean = 0.0;
  for (int i = 0; i < n; ++i) mean += vec2_length(x[i] - s.cx, y[i] - s.cy);
  mean /= n;
  s.scale = mean > 0.0 ? std::sqrt(2.0) / mean : 0.0;
  return s;
}

// Fits H (row-major 3x3, h[8] = 1 in normalised coordinates) to the ground
// pairs by linear least squares. Returns false when the pairs fix no H.
bool fit_homography(int n, const double* X, const double* Y, const double* u, const double* v,
                    double H[9]) {
  const Similarity sw = normalising(n, X, Y);
  const Similarity si = normalising(n, u, v);
  if (sw.scale == 0.0 || si.scale == 0.0) return false;
  // Normal equations of the 8 unknowns h0..h7 with h8 = 1.
  GaussMatrix13 A = {};
  double b[kGaussStride] = {};
  for (int i = 0; i < n; ++i) {
    const double x = (X[i] - sw.cx) * sw.scale, y = (Y[i] - sw.cy) * sw.scale;
    const double p = (u[i] - si.cx) * si.scale, q = (v[i] - si.cy) * si.scale;
    const double rows[2][9] = {{x, y, 1, 0, 0, 0, -p * x, -p * y, -p},
                               {0, 0, 0, x, y, 1, -q * x, -q * y, -q}};
    for (const auto& r : rows) {
      for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) A[j * kGaussStride + k] += r[j] * r[k];
        b[j] -= r[j] * r[8];
      }
    }
  }
  if (gauss_solve(8, A, b) != 0) return false;
  const double Hn[9] = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], 1.0};
  // H = Ti^-1 Hn Tw.
  const double Tw[9] = {sw.scale, 0, -sw.scale * sw.cx, 0, sw.scale, -sw.scale * sw.cy, 0, 0, 1};
  const double Ti_inv[9] = {1 / si.scale, 0, si.cx, 0, 1 / si.scale, si.cy, 0, 0, 1};
  double tmp[9] = {};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) tmp[3 * r + c] += Hn[3 * r + k] * Tw[3 * k + c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      H[3 * r + c] = 0.0;
      for (int k = 0; k < 3; ++k) H[3 * r + c] += Ti_inv[3 * r + k] * tmp[3 * k + c];
    }
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(H[i])) return false;
  return true;
}

// 1 / f^2 from the columns h1, h2 of H with the principal point moved to the
// origin: with w = diag(1/f^2, 1/f^2, 1), h1' w h2 = 0 and h1' w h1 = h2' w h2.
// Both are linear in 1/f^2; least squares over the two.
double inverse_focal_squared(const double Hc[9]) {
  const double h1x = Hc[0], h1y = Hc[3], h1z = Hc[6];
  const double h2x = Hc[1], h2y = Hc[4], h2z = Hc[7];
  const double a1 = h1x * h2x + h1y * h2y, b1 = h1z * h2z;
  const double a2 = h1x * h1x + h1y * h1y - h2x * h2x - h2y * h2y, b2 = h1z * h1z - h2z * h2z;
  const double den = a1 * a1 + a2 * a2;
  if (!(den > 0.0)) return NAN;
  return -(a1 * b1 + a2 * b2) / den;
}

}  // namespace

int camera_from_ground_points(int n, const Point3* world, const Point2* image, double P[12]) {
  if (n < 1 || n > kMaxReferencePoints) return 0;
  double X[kMaxReferencePoints], Y[kMaxReferencePoints];
  double u[kMaxReferencePoints], v[kMaxReferencePoints];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (!(std::fabs(world[i].z) < kGroundTolerance)) continue;
    X[m] = world[i].x;
    Y[m] = world[i].y;
    u[m] = image[i].x;
    v[m] = image[i].y;
    ++m;
  }
  if (m < kMinGroundPoints) return 0;
  double H[9];
  if (!fit_homography(m, X, Y, u, v, H)) return 0;

  // Principal point to the origin: Hc = [1 0 -cx; 0 1 -cy; 0 0 1] H.
  const double cx = drawn_width / 2, cy = drawn_height / 2;
  double Hc[9];
  for (int c = 0; c < 3; ++c) {
    Hc[c] = H[c] - cx * H[6 + c];
    Hc[3 + c] = H[3 + c] - cy * H[6 + c];
    Hc[6 + c] = H[6 + c];
  }
  const double w = inverse_focal_squared(Hc);
  if (!(w > 0.0) || !std::isfinite(w)) return 0;
  const double f = 1.0 / std::sqrt(w);

  // B = K^-1 H = lambda^-1 [r1 r2 t].
  double B[9];
  for (int c = 0; c < 3; ++c) {
    B[c] = Hc[c] / f;
    B[3 + c] = Hc[3 + c] / f;
    B[6 + c] = Hc[6 + c];
  }
  Point3 r1 = {B[0], B[3], B[6]};
  Point3 r2 = {B[1], B[4], B[7]};
  Point3 t = {B[2], B[5], B[8]};
  const double n1 = std::sqrt(r1.x * r1.x + r1.y * r1.y + r1.z * r1.z);
  const double n2 = std::sqrt(r2.x * r2.x + r2.y * r2.y + r2.z * r2.z);
  double lambda = 1.0 / std::sqrt(n1 * n2);
  if (!std::isfinite(lambda)) return 0;
  // The points lie in front of the camera: positive depth at their centroid.
  double xc = 0.0, yc = 0.0;
  for (int i = 0; i < m; ++i) {
    xc += X[i];
    yc += Y[i];
  }
  xc /= m;
  yc /= m;
  if (r1.z * xc + r2.z * yc + t.z < 0.0) lambda = -lambda;
  auto scale = [](Point3 p, double s) { return Point3{p.x * s, p.y * s, p.z * s}; };
  r1 = scale(r1, lambda);
  r2 = scale(r2, lambda);
  t = scale(t, lambda);

  // r3 = +-(r1 x r2): of the camera and its mirror image below the ground,
  // keep the one above the pitch.
  double r3[3] = {r1.y * r2.z - r1.z * r2.y, r1.z * r2.x - r1.x * r2.z, r1.x * r2.y - r1.y * r2.x};
  if (normalize3(r3) == 0.0) return 0;
  GaussMatrix13 A = {};
  const Point3 cols[3] = {r1, r2, {r3[0], r3[1], r3[2]}};
  for (int c = 0; c < 3; ++c) {
    A[0 * kGaussStride + c] = cols[c].x;
    A[1 * kGaussStride + c] = cols[c].y;
    A[2 * kGaussStride + c] = cols[c].z;
  }
  double centre[kGaussStride] = {-t.x, -t.y, -t.z};
  if (gauss_solve(3, A, centre) != 0) return 0;
  if (centre[2] < 0.0)
    for (double& e : r3) e = -e;

  // P = K [r1 r2 r3 t], then its third row maps the centroid to 1.
  const double C[3][4] = {
      {r1.x, r2.x, r3[0], t.x}, {r1.y, r2.y, r3[1], t.y}, {r1.z, r2.z, r3[2], t.z}};
  for (int j = 0; j < 4; ++j) {
    P[j] = f * C[0][j] + cx * C[2][j];
    P[4 + j] = f * C[1][j] + cy * C[2][j];
    P[8 + j] = C[2][j];
  }
  const double depth = P[8] * xc + P[9] * yc + P[11];
  if (!(depth > 0.0)) return 0;
  for (int i = 0; i < 12; ++i) P[i] /= depth;
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(P[i])) return 0;
  return 1;
}
