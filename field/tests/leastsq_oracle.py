"""The seven-parameter camera fit by scipy.optimize.leastsq (MINPACK) on the
same residuals as the coplanar calibration, from the same start.

usage: leastsq_oracle.py points.txt start.txt
points.txt: one "xw yw Xf Yf" per line; start.txt: Rx Ry Rz Tx Ty Tz f.
Prints the fitted Rx Ry Rz Tx Ty Tz f."""
import sys

import numpy as np
from scipy.optimize import leastsq

pts = np.loadtxt(sys.argv[1], ndmin=2)
start = np.loadtxt(sys.argv[2])
xw, yw, xf, yf = pts[:, 0], pts[:, 1], pts[:, 2] - 160.0, pts[:, 3] - 120.0


def residuals(p):
    rx, ry, rz, tx, ty, tz, f = p
    sa, ca, sb, cb, sg, cg = np.sin(rx), np.cos(rx), np.sin(ry), np.cos(ry), np.sin(rz), np.cos(rz)
    r1, r2 = cb * cg, cg * sb * sa - sg * ca
    r4, r5 = sg * cb, sg * sb * sa + cg * ca
    r7, r8 = -sb, cb * sa
    w = 1.0 / (r7 * xw + r8 * yw + tz)
    u = (r1 * xw + r2 * yw + tx) * w * f
    v = (r4 * xw + r5 * yw + ty) * w * f
    return np.hypot(u - xf, v - yf)


fit, _ = leastsq(residuals, start, ftol=1e-5, xtol=1e-7, gtol=0.0, maxfev=7000,
                 epsfcn=float(np.float32(1e-16)), factor=100)
print(" ".join(repr(float(v)) for v in fit))
