"""Checks the main view's drawings of the broadcast frames against the
pictures as PIL decodes them.

Usage: main_view_check.py crosses|lines <manifest>
The manifest has one line per frame: the raw file of what the screen shows
(width x height RGB, bottom row first), the JPEG, width, height, the 12 numbers of the
camera matrix (rows; "lines" only), then the clicks as x,y pairs (picture
pixels, origin lower left).

lines: the field lines drawn in red through the camera. Every ground
landmark on a line of the 105 x 68 m pitch model that the plane matrix (columns 0, 1
and 3 of the camera) puts inside the picture must have a red pixel within
2 px; prints per frame the landmarks checked and the largest such distance,
then "fewest <landmarks checked in a frame>", "worst <distance>", and the median and worst distance from the clicked
landmarks to the red lines ("clicks <median> <worst>"). The clicks are given as landmark:x,y.

crosses: Every reference marker is a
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
from scipy.spatial import cKDTree

HALF = 5           # the marker's half-size in pixels
BOX = HALF + 2     # searched around a click (line width 2, smoothing)
CHANGED = 60       # summed channel difference of a marker pixel


def shown_and_picture(raw, jpeg, width, height):
    """What the screen showed and the picture, both bottom row first."""
    drawn = np.fromfile(raw, np.uint8).reshape(height, width, 3).astype(int)
    picture = np.asarray(Image.open(jpeg).convert("RGB"))[::-1].astype(int)
    return drawn, picture


def frames(manifest, camera=False):
    for line in open(manifest):
        raw, jpeg, width, height, *rest = line.split()
        width, height = int(width), int(height)
        if camera:
            P = np.array(list(map(float, rest[:12]))).reshape(3, 4)
            rest = rest[12:]
        clicks = rest
        drawn, picture = shown_and_picture(raw, jpeg, width, height)
        # "x,y" or "landmark:x,y"
        points = [tuple(map(float, c.split(":")[-1].split(","))) for c in clicks]
        landmarks = [int(c.split(":")[0]) if ":" in c else -1 for c in clicks]
        yield (drawn, picture, points, P, landmarks) if camera else (drawn, picture, points)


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


def ground_landmarks(W=105.0, L=68.0):
    """The pitch model's landmarks on the ground (x, y), by index."""
    c = L / 2
    arc = np.sqrt(53.4725)
    points = {0: (0, 0), 1: (1, 0), 2: (0, 1), 3: (0, L), 4: (0, L - 1), 5: (1, L), 6: (W, 0),
              7: (W - 1, 0), 8: (W, 1), 9: (W, L), 10: (W, L - 1), 11: (W - 1, L),
              12: (0, c - 20.16), 13: (16.5, c - 20.16), 14: (16.5, c + 20.16), 15: (0, c + 20.16),
              16: (0, c - 9.16), 17: (5.5, c - 9.16), 18: (5.5, c + 9.16), 19: (0, c + 9.16),
              20: (11, c), 21: (16.5, c - arc), 22: (16.5, c + arc), 23: (0, c - 3.66),
              26: (0, c + 3.66), 27: (W / 2, 0), 28: (W / 2, c - 9.15), 29: (W / 2, c),
              30: (W / 2, c + 9.15), 31: (W / 2, L)}
    for i in list(range(12, 24)) + [26]:
        x, y = points[i]
        points[i + 20] = (W - x, y)
    return points


# Drawn as discs of 0.2 m, not lines: a pixel or two, too faint to find.
PENALTY_MARKS = (20, 40)


def red_pixels(drawn, picture):
    diff = np.abs(drawn - picture).sum(axis=2)
    r, g, b = drawn[..., 0], drawn[..., 1], drawn[..., 2]
    rows, cols = np.nonzero((diff > CHANGED) & (r > 150) & (g < 110) & (b < 110))
    return np.stack([cols + 0.5, rows + 0.5], axis=1)


def nearest(red, u, v):
    if len(red) == 0:
        return float("inf")
    return float(np.sqrt(((red - (u, v)) ** 2).sum(axis=1)).min())


def lines(manifest):
    worst, fewest, click_distances = 0.0, None, []
    for drawn, picture, points, P, clicked in frames(manifest, camera=True):
        height, width = picture.shape[:2]
        red = red_pixels(drawn, picture)
        H = P[:, [0, 1, 3]]
        # The side of the camera the pitch is on: that of the point seen at the picture centre.
        centre = np.linalg.solve(H, (width / 2, height / 2, 1.0))
        front = np.sign(P[2] @ (centre[0] / centre[2], centre[1] / centre[2], 0.0, 1.0))
        checked, frame_worst = 0, 0.0
        for index, (x, y) in ground_landmarks().items():
            if index in PENALTY_MARKS:
                continue
            s = H @ (x, y, 1.0)
            u, v = s[0] / s[2], s[1] / s[2]
            # In front of the camera (the projection's depth sign) and inside the picture.
            if np.sign(P[2] @ (x, y, 0.0, 1.0)) != front or not (2 <= u < width - 2 and 2 <= v < height - 2):
                continue
            d = nearest(red, u, v)
            if d > 2:
                print(f"landmark {index} at {u:.1f},{v:.1f}: nearest red {d:.2f} px")
            frame_worst = max(frame_worst, d)
            checked += 1
        for (u, v), index in zip(points, clicked):
            if index not in PENALTY_MARKS:
                click_distances.append(nearest(red, u, v))
        worst = max(worst, frame_worst)
        fewest = checked if fewest is None else min(fewest, checked)
        print(f"checked {checked} worst {frame_worst:.3f}")
    print(f"fewest {fewest}")
    print(f"clicks {np.median(click_distances):.3f} {max(click_distances):.3f}")
    print(f"worst {worst:.3f}")


def markers(manifest):
    worst_centre = worst_colour = worst_diagonal = 0.0
    stray = []
    for line in open(manifest):
        raw, jpeg, width, height, *placed = line.split()
        drawn, picture = shown_and_picture(raw, jpeg, int(width), int(height))
        diff = np.abs(drawn - picture).sum(axis=2)
        near_marker = np.zeros(diff.shape, bool)
        for item in placed:
            colour, at = item.split(":")
            colour = np.array(list(map(int, colour.split(","))))
            x, y = map(int, at.split(","))
            box = (slice(y - BOX, y + BOX + 1), slice(x - BOX, x + BOX + 1))
            near_marker[box] = True
            rows, cols = np.nonzero(diff[box] > CHANGED)
            if len(rows) == 0:
                print(f"no marker at {x},{y}")
                worst_centre = float("inf")
                continue
            centre = float(np.hypot(x - BOX + cols.mean() + 0.5 - x, y - BOX + rows.mean() + 0.5 - y))
            # Lines of width 2 through the point cover rows y - 1, y and
            # columns x - 1, x whole, up to a pixel from their ends.
            arms = [(r, c) for r in (y - 1, y) for c in (x - 4, x - 3, x + 2, x + 3)]
            arms += [(r, c) for c in (x - 1, x) for r in (y - 4, y - 3, y + 2, y + 3)]
            colour_off = max(int(np.abs(drawn[r, c] - colour).max()) for r, c in arms)
            # A diagonal cross would pass through these pixels; an upright one leaves them.
            diagonal = max(int(diff[r, c]) for r in (y - 3, y + 2) for c in (x - 3, x + 2))
            print(f"marker {x},{y} centre {centre:.3f} colour {colour_off} diagonal {diagonal}")
            worst_centre = max(worst_centre, centre)
            worst_colour = max(worst_colour, colour_off)
            worst_diagonal = max(worst_diagonal, diagonal)
        stray.append(float((diff[~near_marker] > 6).mean()))
    print(f"stray {max(stray):.6f}")
    print(f"diagonal {worst_diagonal}")
    print(f"colour {worst_colour}")
    print(f"centre {worst_centre:.3f}")


# The measures' overlays: colour by part, and their sizes on the pitch.
OVERLAY_COLOURS = {"first": (128, 255, 255), "second": (255, 255, 128), "segment": (255, 128, 255)}
OFFSIDE_LENGTH = 68.0
PITCH_CROSS = 0.3
NEAR = 2.0        # pixels between a drawn overlay pixel and its projected line
SAMPLES = 4000    # points taken along each projected segment
END = 1.5         # pixels at each end of a segment that smoothing may leave faint


def back_project(H, point):
    x, y, w = np.linalg.solve(H, (point[0], point[1], 1.0))
    return np.array([x / w, y / w])


def measure_segments(kind, phase, H, first, second):
    """(part, start, end) on the pitch of what the measure shows at its phase."""
    a, b = back_project(H, first), back_project(H, second)
    if kind == "offside":
        return [(part, (p[0], 0.0), (p[0], OFFSIDE_LENGTH))
                for part, p in [("first", a), ("second", b)][:phase]]
    if kind != "distance":
        return []

    def cross(part, p):
        return [(part, p - (PITCH_CROSS, 0), p + (PITCH_CROSS, 0)),
                (part, p - (0, PITCH_CROSS), p + (0, PITCH_CROSS))]
    return (cross("first", a) if phase >= 1 else []) + \
        ([("segment", a, b)] + cross("second", b) if phase >= 2 else [])


def projected(H, start, end):
    t = np.linspace(0.0, 1.0, SAMPLES)[:, None]
    ground = np.c_[(1 - t) * start + t * end, np.ones(SAMPLES)]
    s = ground @ H.T
    return s[:, :2] / s[:, 2:]


def measures(manifest):
    worst, stray, count = 0.0, [], 0
    for line in open(manifest):
        raw, jpeg, width, height, *rest = line.split()
        width, height = int(width), int(height)
        drawn, picture = shown_and_picture(raw, jpeg, width, height)
        H = np.array(list(map(float, rest[:12]))).reshape(3, 4)[:, [0, 1, 3]]
        kind, phase, first, second, covered = rest[12:]
        first, second = (tuple(map(float, p.split(","))) for p in (first, second))
        x0, y0, x1, y1 = map(int, covered.split(","))
        cols, rows = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
        # The area a window covered (the result box) is not the canvas's.
        visible = ~((cols >= x0) & (cols <= x1) & (rows >= y0) & (rows <= y1))
        diff = np.abs(drawn - picture).sum(axis=2)
        segments = measure_segments(kind, int(phase), H, first, second)
        on_lines = [projected(H, np.array(a, float), np.array(b, float)) for _, a, b in segments]
        # Smoothing leaves a line's last pixel faint: its ends are not looked for.
        inner = [p[(np.hypot(*(p - p[0]).T) > END) & (np.hypot(*(p - p[-1]).T) > END)] for p in on_lines]
        frame_worst, checked = 0.0, 0
        overlay = (diff > CHANGED) & visible
        # A part drawn later may cover an earlier one where they meet.
        any_part = cKDTree(np.stack([cols[overlay], rows[overlay]], axis=1)) if overlay.any() else None
        for part, colour in OVERLAY_COLOURS.items():
            of_part = [i for i, (name, _, _) in enumerate(segments) if name == part]
            samples = np.concatenate([on_lines[i] for i in of_part]) if of_part else np.empty((0, 2))
            middles = np.concatenate([inner[i] for i in of_part]) if of_part else np.empty((0, 2))
            mask = overlay & (np.abs(drawn - colour).max(axis=2) <= 40)
            pixels = np.stack([cols[mask], rows[mask]], axis=1)
            # Every pixel of the part's colour lies on one of its lines ...
            if len(pixels):
                off = cKDTree(samples).query(pixels)[0].max() if len(samples) else float("inf")
                if off > NEAR:
                    print(f"{kind} phase {phase}: {part} pixels {off:.2f} px off its lines")
                frame_worst = max(frame_worst, float(off))
            # ... and every point of its lines in view has such a pixel near it.
            inside = middles[(middles[:, 0] >= 2) & (middles[:, 0] < width - 2) &
                             (middles[:, 1] >= 2) & (middles[:, 1] < height - 2)]
            inside = inside[visible[inside[:, 1].astype(int), inside[:, 0].astype(int)]]
            if len(inside):
                gaps = any_part.query(inside)[0] if any_part else np.full(len(inside), np.inf)
                gap = gaps.max()
                if gap > NEAR:
                    u, v = inside[gaps.argmax()]
                    print(f"{kind} phase {phase}: {part} line at {u:.1f},{v:.1f} {gap:.2f} px from a drawn pixel")
                frame_worst = max(frame_worst, float(gap))
                checked += len(inside)
        # Nothing else changed: the picture away from the lines is the picture.
        changed = (diff > 6) & visible
        if on_lines:
            every = np.concatenate(on_lines)
            changed[changed] = cKDTree(every).query(np.stack([cols[changed], rows[changed]], 1))[0] > 3
        stray.append(float(changed.mean()))
        print(f"{kind} phase {phase} checked {checked} worst {frame_worst:.3f} stray {stray[-1]:.6f}")
        worst = max(worst, frame_worst)
        count += 1
    print(f"pictures {count}")
    print(f"stray {max(stray):.6f}")
    print(f"worst {worst:.3f}")


if __name__ == "__main__":
    {"crosses": crosses, "lines": lines, "markers": markers,
     "measures": measures}[sys.argv[1]](sys.argv[2])
