// Single-precision dense solver for the detection stages' least-squares fits.
#pragma once

// Rows of the solver's matrix hold this many floats, whatever the system size.
constexpr int kFloatSolverStride = 39;

// Solves M x = b (n variables, 1 <= n <= 39, the leading n x n block of M)
// by Gaussian elimination with scaled partial pivoting; entries, scales and
// pivots below 1e-10 count as zero. Returns 1 with x in b, or 0 when the
// system is singular or n is out of range. M is destroyed.
int gauss_solve_float(float* M, float* b, int n);
