// Small dense linear algebra in double precision; no state, no allocation.
#pragma once

// gauss_solve works on a matrix kept in rows of exactly 13 doubles (row i,
// column j at 13 i + j), whatever the number of variables n (1..13).
constexpr int kGaussStride = 13;
using GaussMatrix13 = double[kGaussStride * kGaussStride];

// Solves A x = b by Gaussian elimination with scaled partial pivoting
// (threshold 1e-10). A and b are overwritten; on 0 b holds x. Returns -1 or 1
// when the matrix is judged singular (then b holds no solution), and -1 for
// n outside 1..13.
int gauss_solve(int n, double* A, double* b);

// Divides the 3-vector v by its length and returns the former length.
// The zero vector is left as it is (result 0).
double normalize3(double* v);

// The length of the 2D vector (x, y).
double vec2_length(double x, double y);
