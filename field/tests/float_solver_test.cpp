/*
 * Tests gauss_solve_float, which returns 1 on success and 0 otherwise. It checks an identity
 * matrix, a matrix with an all-zero row, sizes 0 and 40, and random systems up to size 39 whose
 * rows are scaled by 1e3 or 1e-2.
 */
#include "field/float_solver.h"

#include <gtest/gtest.h>

#include <vector>

#include "pitch_renderer.h"

namespace {

// The matrix is zeroed, kFloatSolverStride on a side; a system of size n uses its top-left n x n
// block.
std::vector<float> matrix() { return std::vector<float>(kFloatSolverStride * kFloatSolverStride, 0.0f); }

TEST(GaussSolveFloat, IdentityZeroRowAndOutOfRange) {
  auto m = matrix();
  for (int i = 0; i < 4; ++i) m[i * kFloatSolverStride + i] = 1;
  float b[4] = {1, -2, 3, 4};
  ASSERT_EQ(gauss_solve_float(m.data(), b, 4), 1);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], -2);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 4);

  auto z = matrix();
  for (int i = 0; i < 3; ++i) z[i * kFloatSolverStride + i] = 1;
  z[1 * kFloatSolverStride + 1] = 0;  // row 1 all zero
  float c[3] = {1, 1, 1};
  EXPECT_EQ(gauss_solve_float(z.data(), c, 3), 0);

  float d[1] = {1};
  EXPECT_EQ(gauss_solve_float(matrix().data(), d, 0), 0);
  EXPECT_EQ(gauss_solve_float(matrix().data(), d, 40), 0);
}

// Pivoting: a leading zero and rows of very different scales.
TEST(GaussSolveFloat, SolvesScaledSystemsOfEverySize) {
  pitch_test::Rng rng(3);
  for (int n : {1, 2, 5, 10, 22, 39}) {
    auto m = matrix();
    std::vector<double> x(n), b(n, 0.0);
    for (int j = 0; j < n; ++j) x[j] = rng.uniform() * 2 - 1;
    for (int i = 0; i < n; ++i) {
      const double scale = (i % 3 == 0) ? 1e3 : 1e-2;
      for (int j = 0; j < n; ++j) {
        // Adding 3 on the diagonal makes each row lean on its own entry. For n > 1, the zero at
        // (0, 0) forces a row swap.
        const double a = (n > 1 && i == 0 && j == 0) ? 0.0 : (rng.uniform() * 2 - 1 + (i == j ? 3 : 0)) * scale;
        m[i * kFloatSolverStride + j] = static_cast<float>(a);
        // b is summed from the float-rounded coefficient, so x stays the exact solution of the
        // stored matrix.
        b[i] += static_cast<float>(a) * x[j];
      }
    }
    std::vector<float> bf(b.begin(), b.end());
    ASSERT_EQ(gauss_solve_float(m.data(), bf.data(), n), 1) << n;
    for (int j = 0; j < n; ++j) EXPECT_NEAR(bf[j], x[j], 1e-3) << n << " " << j;
  }
}

}  // namespace
