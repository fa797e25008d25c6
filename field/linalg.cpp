#include "field/linalg.h"

#include <cmath>
#include <utility>

namespace {

// Entries and row scales below this are taken as zero.
constexpr double kSingularEps = 1e-10;

double& at(double* A, int i, int j) { return A[i * kGaussStride + j]; }

// Picks the pivot row for column k by the largest |A[i][k]| / scale(i).
// Returns -1 when some row is all but zero from column k on.
int find_pivot(int n, double* A, int k, int* pivot) {
  double best = 0.0;
  *pivot = k;
  for (int i = k; i < n; ++i) {
    double scale = 0.0;
    for (int j = k; j < n; ++j) scale = std::max(scale, std::fabs(at(A, i, j)));
    if (scale < kSingularEps) return -1;
    const double a = std::fabs(at(A, i, k));
    if (a > scale * best && a >= kSingularEps) {
      best = a / scale;
      *pivot = i;
    }
  }
  return 0;
}

}  // namespace

int gauss_solve(int n, double* A, double* b) {
  if (n < 1 || n > kGaussStride) return -1;
  // 1. Elimination.
  for (int k = 0; k + 1 < n; ++k) {
    int p = k;
    if (find_pivot(n, A, k, &p) != 0) return -1;
    if (std::fabs(at(A, p, k)) < kSingularEps) return 1;
    if (p != k) {
      for (int j = k; j < n; ++j) std::swap(at(A, p, j), at(A, k, j));
      std::swap(b[p], b[k]);
    }
    for (int i = k + 1; i < n; ++i) {
      const double m = at(A, i, k) / at(A, k, k);
      for (int j = k + 1; j < n; ++j) at(A, i, j) -= m * at(A, k, j);
      b[i] -= m * b[k];
    }
  }
  // 2. Last pivot. The negated test also rejects a NaN pivot.
  if (!(std::fabs(at(A, n - 1, n - 1)) > kSingularEps)) return -1;
  // 3. Back substitution.
  b[n - 1] /= at(A, n - 1, n - 1);
  for (int i = n - 2; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) b[i] -= at(A, i, j) * b[j];
    b[i] /= at(A, i, i);
  }
  return 0;
}

double normalize3(double* v) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len == 0.0) return 0.0;
  const double k = 1.0 / len;
  v[0] *= k;
  v[1] *= k;
  v[2] *= k;
  return len;
}

double vec2_length(double x, double y) { return std::sqrt(x * x + y * y); }
