#include "field/camera.h"

#include <cmath>
#include <cstring>

#include "field/linalg.h"
#include "field/shell_view.h"

double camera_matrix[12];
double refined_camera_matrix[12];
CameraPose camera_pose;

namespace {

// Two rows of the design matrix per reference point.
constexpr int kMaxDesignRows = 2 * kMaxReferencePoints;
// Step of the numerical derivatives of camera_error, metres.
constexpr double kDerivativeStep = 1e-6;
// The search stops when the damping leaves this range.
constexpr double kMinLambda = 1e-20;
constexpr double kMaxLambda = 1e20;
// An accepted step that gains less than this ends the search.
constexpr double kMinGain = 1e-15;
// Steps of one search at most: an objective that keeps creeping down by an
// ulp would otherwise keep the loop alive; converged searches need far fewer.
constexpr int kMaxSearchSteps = 1000;

// Work matrix and right-hand side shared by the solves of this unit.
GaussMatrix13 work;
double work_rhs[kGaussStride];

// The pairs camera_error reads: ref_world / ref_image, or during
// compute_camera the pairs it was given.
const Point3* active_world = ref_world;
const Point2* active_image = ref_image;

// The state of one damped Newton search (camera_minimize).
struct MinimizerStateRecord {
  GaussMatrix13 alpha;
  GaussMatrix13 covar;
  double beta[kGaussStride];
  double da[kGaussStride];
  double atry[kGaussStride];
  double best = 0.0;
  double last = 0.0;
};
MinimizerStateRecord MinimizerState;

double principal_x() { return static_cast<double>(drawn_width / 2); }
double principal_y() { return static_cast<double>(drawn_height / 2); }

Point3 sub(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool all_finite(const double* v, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool finite3(Point3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The pinhole camera at Pc looking at T with the best focal length and roll.
struct PinholeFit {
  Point3 d;            // unit viewing direction
  double alpha = 0.0;  // first two components of the image x axis
  double beta = 0.0;
  double error = 0.0;  // sum of squared pixel residuals
};

// camera_error's rows: u - cx = (a . q) / (d . q), v - cy = ((a x d) . q) / (d . q),
// linear in the image axis a = (alpha, beta, gamma) with a . d = 0.
PinholeFit fit_pinhole(Point3 Pc, Point3 T, int n) {
  const double cx = principal_x();
  const double cy = principal_y();
  PinholeFit fit;
  if (n < 0 || n > kMaxReferencePoints) {
    fit.error = NAN;
    return fit;
  }
  double d[3] = {T.x - Pc.x, T.y - Pc.y, T.z - Pc.z};
  normalize3(d);
  const double dx = d[0], dy = d[1], dz = d[2];
  fit.d = {dx, dy, dz};
  const double e1 = (dy * dy + dz * dz) / dz;
  const double e2 = dx * dy / dz;
  const double e3 = (dx * dx + dz * dz) / dz;
  const double ax = dx / dz;
  const double ay = dy / dz;

  // Rows in the order u-rows then v-rows, so the sums run as specified.
  static double rows[kMaxDesignRows][3];
  for (int i = 0; i < n; ++i) {
    const Point3 q = sub(active_world[i], Pc);
    const double w = 1.0 / (q.x * dx + q.y * dy + q.z * dz);
    rows[i][0] = (q.x - q.z * ax) * w;
    rows[i][1] = (q.y - q.z * ay) * w;
    rows[i][2] = active_image[i].x - cx;
    rows[n + i][0] = (q.z * dy + q.x * e2 - q.y * e3) * w;
    rows[n + i][1] = (q.x * e1 - q.y * e2 - q.z * dx) * w;
    rows[n + i][2] = active_image[i].y - cy;
  }
  double n00 = 0, n01 = 0, n11 = 0, h0 = 0, h1 = 0;
  for (int r = 0; r < 2 * n; ++r) {
    n00 += rows[r][0] * rows[r][0];
    n01 += rows[r][0] * rows[r][1];
    n11 += rows[r][1] * rows[r][1];
    h0 += rows[r][0] * rows[r][2];
    h1 += rows[r][1] * rows[r][2];
  }
  work[0] = n00;
  work[1] = n01;
  work[kGaussStride] = n01;
  work[kGaussStride + 1] = n11;
  work_rhs[0] = h0;
  work_rhs[1] = h1;
  gauss_solve(2, work, work_rhs);
  fit.alpha = work_rhs[0];
  fit.beta = work_rhs[1];
  double e = 0.0;
  for (int r = 0; r < 2 * n; ++r) {
    const double res = fit.alpha * rows[r][0] + fit.beta * rows[r][1] - rows[r][2];
    e += res * res;
  }
  fit.error = e;
  return fit;
}

// The refined camera at Pc looking at T, into R and pose.
void refine(Point3 T, Point3 Pc, int n, double R[12], CameraPose* pose) {
  const PinholeFit fit = fit_pinhole(Pc, T, n);
  const double cx = principal_x();
  const double cy = principal_y();
  const double dx = fit.d.x, dy = fit.d.y, dz = fit.d.z;
  const double alpha = fit.alpha, beta = fit.beta;
  const double gamma = (-1.0 / dz) * (beta * dy + alpha * dx);
  const double row0[3] = {alpha, beta, gamma};
  const double row1[3] = {dz * beta - gamma * dy, gamma * dx - dz * alpha, dy * alpha - dx * beta};
  const double row2[3] = {dx, dy, dz};
  for (int j = 0; j < 3; ++j) {
    R[j] = row0[j];
    R[4 + j] = row1[j];
    R[8 + j] = row2[j];
  }
  pose->up = {row1[0], row1[1], row1[2]};
  pose->view = {dx, dy, dz};
  Point3 side = cross(pose->up, pose->view);
  double s[3] = {side.x, side.y, side.z};
  normalize3(s);
  pose->side = {s[0], s[1], s[2]};
  for (int r = 0; r < 3; ++r)
    R[4 * r + 3] = -(R[4 * r] * Pc.x + R[4 * r + 1] * Pc.y + R[4 * r + 2] * Pc.z);
  for (int j = 0; j < 4; ++j) {
    R[j] += cx * R[8 + j];
    R[4 + j] += cy * R[8 + j];
  }
}

// True when the world points other than point skip (-1: none) lie in one
// plane: the scatter matrix about their centroid then has a zero determinant.
bool points_coplanar(int n, const Point3* world, int skip) {
  const int m = skip >= 0 && skip < n ? n - 1 : n;
  if (m < 4) return true;
  Point3 c;
  for (int i = 0; i < n; ++i) {
    if (i == skip) continue;
    c.x += world[i].x;
    c.y += world[i].y;
    c.z += world[i].z;
  }
  c = {c.x / m, c.y / m, c.z / m};
  double s[3][3] = {};
  for (int i = 0; i < n; ++i) {
    if (i == skip) continue;
    const double v[3] = {world[i].x - c.x, world[i].y - c.y, world[i].z - c.z};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) s[j][k] += v[j] * v[k];
  }
  const double det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                     s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                     s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
  const double trace = s[0][0] + s[1][1] + s[2][2];
  // det is the product of the three spreads, trace^3 bounds it: a ratio this
  // small means one spread is negligible against the others.
  return !(det > 1e-12 * trace * trace * trace);
}

// The linear estimate needs two points off the plane of the others: the
// column of the off-plane direction has three unknowns and each point gives
// two equations. With one such point its system is singular in exact
// arithmetic, yet rounding lets the solver return a meaningless camera.
bool linear_estimate_degenerate(int n, const Point3* world) {
  if (points_coplanar(n, world, -1)) return true;
  for (int i = 0; i < n; ++i)
    if (points_coplanar(n, world, i)) return true;
  return false;
}

// Solves the 3x3 system rows (P[r][0], P[r][1], P[r][2]) c = -P[r][3].
int camera_centre(const double P[12], Point3* c) {
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 3; ++j) work[r * kGaussStride + j] = P[4 * r + j];
    work_rhs[r] = -P[4 * r + 3];
  }
  const int status = gauss_solve(3, work, work_rhs);
  *c = {work_rhs[0], work_rhs[1], work_rhs[2]};
  return status;
}

// One damped Newton search over the camera position from a; see compute_camera.
void search_camera_position(double a[3], Point3 T, int n) {
  double lambda = -2.0;
  double f = camera_minimize(3, a, &lambda, T, n, camera_error_gradient);
  for (int step = 0; step < kMaxSearchSteps; ++step) {
    const double f_prev = f;
    const double lambda_prev = lambda;
    f = camera_minimize(3, a, &lambda, T, n, camera_error_gradient);
    if (std::fabs(f_prev - f) < kMinGain && lambda < lambda_prev) break;
    if (lambda < kMinLambda || lambda > kMaxLambda) break;
  }
  lambda = 0.0;
  camera_minimize(3, a, &lambda, T, n, camera_error_gradient);
}

// Everything compute_camera stores, computed before anything is stored.
struct CameraEstimate {
  double P[12];
  double R[12];
  CameraPose pose;
  Point3 target;
};

bool estimate_camera(int n, const Point3* world, const Point2* image, CameraEstimate* est) {
  // 1. Linear estimate; coplanar or singular sets take the ground homography.
  bool have_p = false;
  if (!linear_estimate_degenerate(n, world))
    have_p = camera_dlt(n, world, image, est->P) == 0 && all_finite(est->P, 12);
  if (!have_p && camera_from_ground_points(n, world, image, est->P) == 0) return false;

  // 2. Unit third row, sign so that the points' depth comes out negative.
  double* P = est->P;
  const double norm = std::sqrt(P[8] * P[8] + P[9] * P[9] + P[10] * P[10]);
  if (!(norm > 0.0)) return false;
  const double k = -1.0 / norm;
  for (int i = 0; i < 12; ++i) P[i] *= k;

  // 3. Camera centre of P.
  Point3 centre;
  if (camera_centre(P, &centre) != 0) return false;

  // 4. The pitch point at the picture centre.
  double t[3];
  if (back_project_to_field(P, {principal_x(), principal_y()}, t) != 0) return false;
  est->target = {t[0], t[1], 0.0};

  // 5. Refine the position, 6. the pinhole camera there.
  double a[3] = {centre.x, centre.y, centre.z};
  search_camera_position(a, est->target, n);
  const Point3 refined = {a[0], a[1], a[2]};
  refine(est->target, refined, n, est->R, &est->pose);
  est->pose.position = refined;

  return all_finite(est->P, 12) && all_finite(est->R, 12) && finite3(est->pose.position) &&
         finite3(est->pose.side) && finite3(est->pose.up) && finite3(est->pose.view) &&
         finite3(est->target);
}

}  // namespace

int camera_dlt(int n, const Point3* world, const Point2* image, double P[12]) {
  if (n < 1 || n > kMaxReferencePoints) return -1;
  // 1. Design matrix: all u-rows, then all v-rows.
  static double M[kMaxDesignRows][12];
  Point3 c;
  for (int i = 0; i < n; ++i) {
    const double X = world[i].x, Y = world[i].y, Z = world[i].z;
    const double u = image[i].x, v = image[i].y;
    const double ru[12] = {X, Y, Z, 1, 0, 0, 0, 0, -u * X, -u * Y, -u * Z, -u};
    const double rv[12] = {0, 0, 0, 0, X, Y, Z, 1, -v * X, -v * Y, -v * Z, -v};
    std::memcpy(M[i], ru, sizeof ru);
    std::memcpy(M[n + i], rv, sizeof rv);
    c.x += X;
    c.y += Y;
    c.z += Z;
  }
  // 2. Centroid.
  const double inv = 1.0 / n;
  c = {c.x * inv, c.y * inv, c.z * inv};
  // 3. Minimise |M p|^2 subject to the third row mapping the centroid to 1
  //    (Lagrange multiplier in row and column 12).
  const double g[12] = {0, 0, 0, 0, 0, 0, 0, 0, c.x, c.y, c.z, 1};
  for (int j = 0; j < 12; ++j) {
    for (int k = 0; k < 12; ++k) {
      double sum = 0.0;
      for (int r = 0; r < 2 * n; ++r) sum += M[r][j] * M[r][k];
      work[j * kGaussStride + k] = sum;
    }
    work[j * kGaussStride + 12] = g[j];
    work[12 * kGaussStride + j] = g[j];
    work_rhs[j] = 0.0;
  }
  work[12 * kGaussStride + 12] = 0.0;
  work_rhs[12] = 1.0;
  // 4. Solve.
  const int status = gauss_solve(13, work, work_rhs);
  if (status == 0)
    for (int i = 0; i < 12; ++i) P[i] = work_rhs[i];
  return status;
}

int back_project_to_field(const double P[12], Point2 image_point, double out[3]) {
  const double q[3] = {image_point.x, image_point.y, 1.0};
  for (int r = 0; r < 3; ++r) {
    work[r * kGaussStride + 0] = P[4 * r + 0];
    work[r * kGaussStride + 1] = P[4 * r + 1];
    work[r * kGaussStride + 2] = -q[r];
    work_rhs[r] = -P[4 * r + 3];
  }
  const int status = gauss_solve(3, work, work_rhs);
  if (status == 0)
    for (int i = 0; i < 3; ++i) out[i] = work_rhs[i];
  return status;
}

int compute_camera(int n, const Point3* world, const Point2* image, double P[12], double R[12]) {
  if (n < 1 || n > kMaxReferencePoints) return 0;
  active_world = world;
  active_image = image;
  CameraEstimate est;
  const bool ok = estimate_camera(n, world, image, &est);
  active_world = ref_world;
  active_image = ref_image;
  if (!ok) return 0;
  // 7. Store only a finite camera.
  std::memcpy(P, est.P, sizeof est.P);
  std::memcpy(R, est.R, sizeof est.R);
  camera_pose = est.pose;
  View3D.pivot = est.target;
  View3D.camera_pivot = est.target;
  return 1;
}

double camera_error(Point3 Pc, Point3 T, int n) { return fit_pinhole(Pc, T, n).error; }

double camera_error_gradient(const double* a, double* alpha, double* beta, Point3 T, int n) {
  const double h = kDerivativeStep;
  const Point3 pc = {a[0], a[1], a[2]};
  auto E = [&](double sx, double sy, double sz) {
    return camera_error({pc.x + sx * h, pc.y + sy * h, pc.z + sz * h}, T, n);
  };
  auto axis = [](int k, double s, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    out[k] = s;
  };
  const double e0 = E(0, 0, 0);
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    axis(k, 1, u);
    beta[k] = (E(u[0], u[1], u[2]) - E(-u[0], -u[1], -u[2])) * 500000.0;
  }
  for (int k = 0; k < 3; ++k) {
    axis(k, 2, u);
    alpha[k * kGaussStride + k] = (E(u[0], u[1], u[2]) + E(-u[0], -u[1], -u[2]) - 2 * e0) * 2.5e11;
  }
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pr : pairs) {
    axis(pr[0], 1, u);
    axis(pr[1], 1, v);
    const double mixed = ((E(u[0] + v[0], u[1] + v[1], u[2] + v[2]) -
                           E(u[0] - v[0], u[1] - v[1], u[2] - v[2])) -
                          (E(-u[0] + v[0], -u[1] + v[1], -u[2] + v[2]) -
                           E(-u[0] - v[0], -u[1] - v[1], -u[2] - v[2]))) *
                         2.5e11;
    alpha[pr[0] * kGaussStride + pr[1]] = mixed;
    alpha[pr[1] * kGaussStride + pr[0]] = mixed;
  }
  return e0;
}

double camera_minimize(int n, double* a, double* lm_lambda, Point3 extra, int points,
                       CameraObjective fn) {
  MinimizerStateRecord& s = MinimizerState;
  if (n < 1 || n > kGaussStride) return s.last;
  // The vectors are fixed arrays of the state, so a start cannot fail.
  if (*lm_lambda == -2.0) {
    *lm_lambda = 0.0001;
    s.best = s.last = fn(a, s.alpha, s.beta, extra, points);
  } else if (*lm_lambda == 0.0) {
    return s.last;
  }
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) s.covar[j * kGaussStride + k] = s.alpha[j * kGaussStride + k];
    s.covar[j * kGaussStride + j] = s.alpha[j * kGaussStride + j] * (1.0 + *lm_lambda);
    s.da[j] = s.beta[j];
  }
  gauss_solve(n, s.covar, s.da);
  for (int j = 0; j < n; ++j) s.atry[j] = a[j] - s.da[j];
  const double f = fn(s.atry, s.covar, s.da, extra, points);
  s.last = f;
  if (f < s.best) {
    *lm_lambda *= 0.1;
    s.best = f;
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) s.alpha[j * kGaussStride + k] = s.covar[j * kGaussStride + k];
      s.beta[j] = s.da[j];
      a[j] = s.atry[j];
    }
  } else {
    *lm_lambda *= 10.0;
    s.last = s.best;
  }
  return s.last;
}

void camera_refine_step(Point3 T, Point3 Pc, int n, double R[12]) {
  refine(T, Pc, n, R, &camera_pose);
}
