"""Checks the camera of VRML files with numpy: the orientation must turn the
camera's -z onto the view direction and +y onto the view's up within 1e-9.

usage: vrml_orientation.py <cases>; each line of <cases> is a VRML file
name, then eye, target and up (nine numbers). Exits 1 on any failure."""
import sys

import numpy as np


def rotation(axis, angle):
    k = np.array(axis, float)
    k /= np.linalg.norm(k)
    K = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    return np.eye(3) + np.sin(angle) * K + (1 - np.cos(angle)) * K @ K


def camera(path):
    values = {}
    for line in open(path):
        words = line.split()
        if words and words[0] in ("position", "orientation", "heightAngle"):
            values[words[0]] = [float(w) for w in words[1:]]
    return values


failures = 0
for line in open(sys.argv[1]):
    words = line.split()
    eye, target, up = (np.array([float(w) for w in words[i:i + 3]]) for i in (1, 4, 7))
    cam = camera(words[0])
    o = cam["orientation"]
    if not all(np.isfinite(cam["position"] + o + cam["heightAngle"])):
        print("not finite:", line.strip())
        failures += 1
        continue
    R = rotation(o[:3], o[3])
    view = (target - eye) / np.linalg.norm(target - eye)
    side = np.cross(up, -view)
    side /= np.linalg.norm(side)
    true_up = np.cross(-view, side)
    errors = (np.abs(R @ [0, 0, -1] - view).max(), np.abs(R @ [0, 1, 0] - true_up).max(),
              np.abs(np.array(cam["position"]) - eye).max())
    if max(errors) > 1e-9:
        print("off by %g %g %g:" % errors, line.strip())
        failures += 1
sys.exit(1 if failures else 0)
