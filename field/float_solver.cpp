/*
 * Reduces the system to upper-triangular form column by column, swapping rows only from column k
 * on, then back-substitutes into b.
 */
#include "field/float_solver.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kSingular = 1e-10f;

float& at(float* M, int i, int j) { return M[i * kFloatSolverStride + j]; }

}  // namespace

int gauss_solve_float(float* M, float* b, int n) {
  if (n < 1 || n > kFloatSolverStride) return 0;
  for (int k = 0; k + 1 < n; ++k) {
    // 1. Pivot: the largest entry relative to its row's scale.
    int pivot = -1;
    float best = 0.0f;
    for (int i = k; i < n; ++i) {
      float scale = 0.0f;
      for (int j = k; j < n; ++j) scale = std::fmax(scale, std::fabs(at(M, i, j)));
      // A row whose remaining entries are all below 1e-10 makes the system singular at once.
      if (!(scale >= kSingular)) return 0;
      const float a = std::fabs(at(M, i, k));
      // Scaled choice: at k = 0, rows (2, 100) and (1, 1) give ratios 0.02 and 1, so the second
      // row becomes the pivot although 2 > 1.
      if (a >= kSingular && (pivot < 0 || a / scale > best)) {
        best = a / scale;
        pivot = i;
      }
    }
    if (pivot < 0) return 0;
    // 2. Swap.
    if (pivot != k) {
      for (int j = k; j < n; ++j) std::swap(at(M, pivot, j), at(M, k, j));
      std::swap(b[pivot], b[k]);
    }
    // 3. Eliminate.
    for (int i = k + 1; i < n; ++i) {
      // Column k below the pivot is never zeroed, because it is not read again.
      const float f = at(M, i, k) / at(M, k, k);
      for (int j = k + 1; j < n; ++j) at(M, i, j) -= f * at(M, k, j);
      b[i] -= f * b[k];
    }
  }
  // 4. Back substitution; the negated test also rejects a NaN pivot.
  if (!(std::fabs(at(M, n - 1, n - 1)) >= kSingular)) return 0;
  for (int i = n - 1; i >= 0; --i) {
    float sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= at(M, i, j) * b[j];
    b[i] = sum / at(M, i, i);
  }
  return 1;
}
