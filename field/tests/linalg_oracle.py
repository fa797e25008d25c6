# Random well-conditioned linear systems and their solutions by numpy
# (LAPACK gesv), one system per line: n, A row-major, b, x.
import sys
import numpy as np

rng = np.random.default_rng(20261214)
out = open(sys.argv[1], "w")
for n in range(1, 14):
    made = 0
    while made < 8:
        # Mixed row scales make the scaled pivoting matter.
        A = rng.normal(size=(n, n)) * rng.choice([1e-3, 1.0, 1e3], size=(n, 1))
        if np.linalg.cond(A) > 1e5:
            continue
        b = rng.normal(size=n) * 10
        x = np.linalg.solve(A, b)
        out.write(" ".join(repr(float(v)) for v in [n, *A.ravel(), *b, *x]) + "\n")
        made += 1
