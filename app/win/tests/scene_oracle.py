"""Independent numbers for the 3D scene's tests, from the camera pose alone.

project FOLDER FRAME...: each FRAME.pose holds the camera position, view
axis, up axis, vertical field of view (degrees) and viewport; FRAME.res the
program's results file. The landmarks (FRAME.landmarks, 47 lines) are
projected with numpy's own perspective and look-at matrices; every landmark
inside the viewport must be in the file with window coordinates within
0.01 px, and no other. Prints the largest difference.

stereo FOLDER: stereo.pose as above; stereo.right and stereo.left hold the
projection then the model-view matrix (column-major) read back after setting
each eye. Checks them against the frustum and look-at of eyes 0.2 m apart.
"""
import sys

import numpy as np

TOLERANCE_PX = 0.01
NEAR, FAR = 1.0, 2000.0


def read_pose(path):
    rows = [list(map(float, line.split())) for line in open(path) if line.strip()]
    position, view, up = (np.array(r) for r in rows[:3])
    fov = rows[3][0]
    viewport = rows[4]
    side = np.array(rows[5]) if len(rows) > 5 else None
    return position, view, up, fov, viewport, side


def look_at(eye, target, up):
    f = target - eye
    f = f / np.linalg.norm(f)
    s = np.cross(f, up)
    s = s / np.linalg.norm(s)
    u = np.cross(s, f)
    m = np.identity(4)
    m[0, :3], m[1, :3], m[2, :3] = s, u, -f
    m[:3, 3] = -m[:3, :3] @ eye
    return m


def perspective(fov_degrees, aspect):
    f = 1.0 / np.tan(np.radians(fov_degrees) / 2.0)
    return np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                     [0, 0, (FAR + NEAR) / (NEAR - FAR), 2 * FAR * NEAR / (NEAR - FAR)],
                     [0, 0, -1, 0]])


def frustum(l, r, b, t, n, f):
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0],
                     [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)],
                     [0, 0, -1, 0]])


def project(folder, frames):
    worst = 0.0
    for frame in frames:
        position, view, up, fov, (vx, vy, w, h), _ = read_pose(f"{folder}/{frame}.pose")
        up = up / np.linalg.norm(up)
        m = perspective(fov, w / h) @ look_at(position, position + view, up)
        landmarks = np.loadtxt(f"{folder}/{frame}.landmarks")
        expected = {}
        for p in landmarks:
            c = m @ np.append(p, 1.0)
            if c[3] == 0:
                continue
            ndc = c[:3] / c[3]
            win = np.array([(ndc[0] + 1) / 2 * w + vx, (ndc[1] + 1) / 2 * h + vy, (ndc[2] + 1) / 2])
            margin = min(win[0] - vx, vx + w - win[0], win[1] - vy, vy + h - win[1])
            if abs(margin) < TOLERANCE_PX:
                continue  # on an edge: either answer is right
            if margin > 0 and 0 <= win[2] <= 1:
                expected[tuple(p)] = win
        got = {}
        for line in open(f"{folder}/{frame}.res"):
            v = np.array(list(map(float, line.split())))
            # The file keeps 16 significant digits of each landmark.
            nearest = min(expected_keys(landmarks), key=lambda p: np.abs(np.array(p) - v[:3]).max())
            got[nearest] = v[3:]
        missing = [p for p in expected if p not in got]
        extra = [p for p in got if p not in expected and not near_edge(got[p], vx, vy, w, h)]
        if missing or extra:
            print(f"{frame}: missing {missing} extra {extra}")
            return 1
        if not expected:
            print(f"{frame}: no landmark in view")
            return 1
        for p, win in expected.items():
            error = np.max(np.abs(got[p][:2] - win[:2]))
            worst = max(worst, error)
            if error > TOLERANCE_PX or abs(got[p][2] - win[2]) > 1e-4:
                print(f"{frame}: landmark {p} at {got[p]} against {win}")
                return 1
    print(f"largest difference {worst:.3g} px over {len(frames)} frames")
    return 0


def expected_keys(landmarks):
    return [tuple(p) for p in landmarks]


def near_edge(win, vx, vy, w, h):
    return min(abs(win[0] - vx), abs(vx + w - win[0]), abs(win[1] - vy), abs(vy + h - win[1])) < TOLERANCE_PX


def stereo(folder):
    position, view, up, fov, (vx, vy, w, h), side = read_pose(f"{folder}/stereo.pose")
    up = up / np.linalg.norm(up)
    side = side / np.linalg.norm(side)
    top = np.tan(np.radians(fov) / 2)
    q = w * top * 1000 / h
    left, right = (q - 0.1) * -0.001, (q + 0.1) * 0.001
    cases = {"right": (frustum(left, right, -top, top, NEAR, FAR), position - 0.1 * side),
             "left": (frustum(-right, -left, -top, top, NEAR, FAR), position + 0.1 * side)}
    eyes = {}
    for name, (projection, eye) in cases.items():
        values = np.loadtxt(f"{folder}/stereo.{name}")
        got_projection = values[:16].reshape(4, 4).T  # column-major
        got_modelview = values[16:].reshape(4, 4).T
        expected_modelview = look_at(eye, eye + view, up)
        # OpenGL keeps its matrices in single precision.
        for what, a, b in (("projection", got_projection, projection), ("model-view", got_modelview, expected_modelview)):
            if not np.allclose(a, b, rtol=1e-6, atol=1e-6 * max(1.0, np.abs(b).max())):
                print(f"{name} eye {what}:\n{a}\nexpected\n{b}")
                return 1
        # The eye's position in the field: -R^T t of the model-view.
        eyes[name] = -got_modelview[:3, :3].T @ got_modelview[:3, 3]
    gap = np.linalg.norm(eyes["right"] - eyes["left"])
    if abs(gap - 0.2) > 1e-4:
        print(f"eyes {gap} m apart")
        return 1
    print(f"eyes {gap:.6f} m apart")
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "project":
        sys.exit(project(sys.argv[2], sys.argv[3:]))
    sys.exit(stereo(sys.argv[2]))
