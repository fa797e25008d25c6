"""Independent edge stage for the tests: binomial 3x3 smoothing with mirrored
borders (scipy.ndimage), 5-point Laplacian (numpy), the edge and preview rules.

usage: edge_oracle.py picture.rgb threshold out_prefix [picture.rgb threshold out_prefix ...]
Writes out_prefix.smoothed (uint32 LE), .edges (uint8), .preview (uint8) and
.range (the response range in grey levels, two numbers) for each picture."""
import sys

import numpy as np
from scipy import ndimage

W, H = 320, 240


def oracle(path, threshold, prefix):
    rgb = np.fromfile(path, dtype=np.uint8).reshape(H, W, 3)
    grey = rgb[:, :, 1].astype(np.int64)
    kernel = np.outer([1, 2, 1], [1, 2, 1])
    s = ndimage.correlate(grey, kernel, mode="mirror")
    lap = (4 * s[1:-1, 1:-1] - s[2:, 1:-1] - s[:-2, 1:-1] - s[1:-1, :-2] - s[1:-1, 2:])
    edges = np.zeros((H, W), dtype=np.uint8)
    strong = (lap > threshold) & (lap >= 16)
    edges[1:-1, 1:-1] = np.where(strong, np.minimum(lap >> 4, 255), 0).astype(np.uint8)
    preview = (rgb >> 1).astype(np.uint8)
    inner = preview[1:-1, 1:-1]
    inner[lap > threshold] = 255
    s.astype("<u4").tofile(prefix + ".smoothed")
    edges.tofile(prefix + ".edges")
    preview.tofile(prefix + ".preview")
    with open(prefix + ".range", "w") as f:
        f.write("%r %r\n" % (float(min(lap.min(), 0)) / 16.0, float(max(lap.max(), 0)) / 16.0))


for i in range(1, len(sys.argv) - 2, 3):
    oracle(sys.argv[i], int(sys.argv[i + 1]), sys.argv[i + 2])
