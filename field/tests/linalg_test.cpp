// gauss_solve against numpy's LAPACK solver, its singular codes, and the
// two small vector helpers.
#include "field/linalg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
  int n;
  std::vector<double> a;  // n x n, row-major
  std::vector<double> b;
  int expected;            // gauss_solve's result
  std::vector<double> x;   // solution when expected is 0
};

int solve(const Case& c, std::vector<double>* x) {
  GaussMatrix13 A = {};
  double b[kGaussStride] = {};
  for (int i = 0; i < c.n; ++i) {
    for (int j = 0; j < c.n; ++j) A[i * kGaussStride + j] = c.a[i * c.n + j];
    b[i] = c.b[i];
  }
  const int r = gauss_solve(c.n, A, b);
  x->assign(b, b + c.n);
  return r;
}

TEST(GaussSolve, SmallCasesAndSingularCodes) {
  const Case cases[] = {
      // Needs the row swap.
      {2, {0, 1, 1, 0}, {2, 3}, 0, {3, 2}},
      // Scaled ratios 0.002 and 1: the second row is the pivot. Exact answer
      // of 2x + 1000y = 1002, x + y = 2 is (1, 1).
      {2, {2, 1000, 1, 1}, {1002, 2}, 0, {1, 1}},
      {1, {4}, {2}, 0, {0.5}},
      // Second row twice the first.
      {3, {1, 2, 3, 2, 4, 6, 1, 0, 1}, {1, 2, 3}, -1, {}},
      // First column zero, rows otherwise non-zero.
      {3, {0, 1, 2, 0, 3, 1, 0, 1, 1}, {1, 1, 1}, 1, {}},
      // Last pivot zero after elimination.
      {2, {1, 1, 1, 1}, {1, 2}, -1, {}},
      {1, {0}, {1}, -1, {}},
      // A row all below the threshold.
      {2, {1, 0, 1e-11, 1e-11}, {1, 1}, -1, {}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << number++);
    std::vector<double> x;
    ASSERT_EQ(solve(c, &x), c.expected);
    for (int i = 0; i < static_cast<int>(c.x.size()); ++i) EXPECT_NEAR(x[i], c.x[i], 1e-12);
  }
}

TEST(GaussSolve, RejectsSizesOutsideTheLayout) {
  GaussMatrix13 A = {};
  double b[kGaussStride] = {};
  EXPECT_EQ(gauss_solve(0, A, b), -1);
  EXPECT_EQ(gauss_solve(14, A, b), -1);
}

TEST(GaussSolve, AgreesWithNumpy) {
  const std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/linalg_oracle.txt";
  const std::string cmd = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                          "/linalg_oracle.py " + path;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(path);
  std::string line;
  int systems = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double nd = 0;
    s >> nd;
    Case c{static_cast<int>(nd), {}, {}, 0, {}};
    c.a.resize(c.n * c.n);
    c.b.resize(c.n);
    c.x.resize(c.n);
    for (double& v : c.a) s >> v;
    for (double& v : c.b) s >> v;
    for (double& v : c.x) s >> v;
    ASSERT_TRUE(s) << line;
    std::vector<double> x;
    ASSERT_EQ(solve(c, &x), 0) << "n=" << c.n;
    for (int i = 0; i < c.n; ++i)
      EXPECT_NEAR(x[i], c.x[i], 1e-9 * (1 + std::fabs(c.x[i]))) << "n=" << c.n << " i=" << i;
    ++systems;
  }
  EXPECT_EQ(systems, 13 * 8);
}

TEST(VectorHelpers, LengthsAndNormalisation) {
  double v[3] = {3, 0, 4};
  EXPECT_EQ(normalize3(v), 5.0);
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_DOUBLE_EQ(v[2], 0.8);
  double zero[3] = {0, 0, 0};
  EXPECT_EQ(normalize3(zero), 0.0);
  EXPECT_EQ(zero[0], 0.0);  // no NaN left behind
  EXPECT_EQ(vec2_length(3, 4), 5.0);
  EXPECT_EQ(vec2_length(-3, -4), 5.0);
}

}  // namespace
