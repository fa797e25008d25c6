"""The threshold dialog's preview, computed independently with scipy.

Usage: threshold_preview.py picture.rgb threshold out.rgb range.txt
picture.rgb: 320 x 240 interleaved RGB, bottom row first (the processing
picture). Writes the preview as the screen shows it (top row first): the
picture at half brightness, white where 16 x the Laplacian of the binomially
smoothed green channel exceeds the threshold (interior pixels only), and the
least and greatest response in grey levels.
"""
import sys

import numpy as np
from scipy import ndimage

picture_path, threshold, out_path, range_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
picture = np.fromfile(picture_path, np.uint8).reshape(240, 320, 3)
green = picture[:, :, 1].astype(np.int64)
binomial = np.outer([1, 2, 1], [1, 2, 1])
# Borders mirrored about the edge pixel: the row beyond is the one next to it.
smoothed = ndimage.correlate(green, binomial, mode="mirror")
# ndimage.laplace is the sum of the second differences; the edge response is its negative.
response = -ndimage.laplace(smoothed)[1:-1, 1:-1]
preview = picture >> 1
edges = np.zeros((240, 320), bool)
edges[1:-1, 1:-1] = response > threshold
preview[edges] = 255
preview[::-1].tofile(out_path)
with open(range_path, "w") as f:
    f.write("%r %r\n" % (min(response.min(), 0) / 16.0, max(response.max(), 0) / 16.0))
