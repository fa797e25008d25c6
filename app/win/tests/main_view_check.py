"""Checks the main view's drawings of the broadcast frames against the
pictures as PIL decodes them.

Usage: main_view_check.py crosses <manifest>
The manifest has one line per frame: the raw read-back file (width x height
RGB, bottom row first), the JPEG, width, height, then the clicks as x,y
pairs (picture pixels, origin lower left). Every reference marker is a
diagonal cross centred on its click; the script finds each isolated cross
in the difference between the drawing and the picture and prints, per
frame, the number of crosses checked and the largest distance in pixels
from a click to its cross's centre, then a last line "worst <distance>".
Pixels away from the markers must equal the picture (drawn bottom row
first, uncut): the share that differs is printed as "stray <fraction>".
"""
import sys

import numpy as np
from PIL import Image

HALF = 5           # the marker's half-size in pixels
BOX = HALF + 2     # searched around a click (line width 2, smoothing)
CHANGED = 60       # summed channel difference of a marker pixel


def frames(manifest):
    for line in open(manifest):
        raw, jpeg, width, height, *clicks = line.split()
        width, height = int(width), int(height)
        drawn = np.fromfile(raw, np.uint8).reshape(height, width, 3).astype(int)
        picture = np.asarray(Image.open(jpeg).convert("RGB"))[::-1].astype(int)
        points = [tuple(map(float, c.split(","))) for c in clicks]
        yield drawn, picture, points


def crosses(manifest):
    worst = 0.0
    stray = []
    for drawn, picture, points in frames(manifest):
        height, width = picture.shape[:2]
        diff = np.abs(drawn - picture).sum(axis=2)
        near_marker = np.zeros(diff.shape, bool)
        for x, y in points:
            near_marker[max(0, int(y) - BOX):int(y) + BOX + 1, max(0, int(x) - BOX):int(x) + BOX + 1] = True
        stray.append(float((diff[~near_marker] > 6).mean()))
        checked, frame_worst = 0, 0.0
        for i, (x, y) in enumerate(points):
            inside = BOX <= x < width - BOX and BOX <= y < height - BOX
            alone = all(np.hypot(x - u, y - v) > 2 * BOX + 2 for j, (u, v) in enumerate(points) if j != i)
            if not (inside and alone):
                continue
            x0, y0 = int(x) - BOX, int(y) - BOX
            window = diff[y0:y0 + 2 * BOX + 2, x0:x0 + 2 * BOX + 2] > CHANGED
            rows, cols = np.nonzero(window)
            if len(rows) == 0:
                print(f"no cross at {x:.2f},{y:.2f}")
                worst = float("inf")
                continue
            # Pixel (i, j) covers [i, i + 1] x [j, j + 1] of the picture projection.
            cx, cy = x0 + cols.mean() + 0.5, y0 + rows.mean() + 0.5
            distance = float(np.hypot(cx - x, cy - y))
            frame_worst = max(frame_worst, distance)
            checked += 1
        worst = max(worst, frame_worst)
        print(f"checked {checked} worst {frame_worst:.3f}")
    print(f"stray {max(stray):.6f}")
    print(f"worst {worst:.3f}")


if __name__ == "__main__":
    {"crosses": crosses}[sys.argv[1]](sys.argv[2])
