"""Writes the application's text files from a JSON description with
Python's printf formats, as an independent oracle of the C++ writers.

usage: writers.py <input.json> <output folder>
Writes <name>.ref, .obj, .cen and .wrl for every case of the input."""
import json
import math
import sys

import numpy as np


def ref_text(c):
    out = "%d\n" % len(c["ref"])
    for p in c["ref"]:
        out += "%.16g %.16g %.16g %.16g %.16g\n" % tuple(p)
    return out + "%.16g %.16g" % (c["width"], c["length"])


def obj_text(c):
    out = ""
    for team in (c["team_a"], c["team_b"]):
        out += "%d\n" % len(team)
        for p in team:
            out += "%.16g %.16g\n" % tuple(p)
    for key in ("referee", "ball"):
        p = c[key]
        out += "%d\n" % (p is not None)
        if p is not None:
            out += "%.16g %.16g\n" % tuple(p)
    return out


def scene_text(c):
    return "".join("%s\n" % n for n in c["scene"])


PERSON = [
    "   Transform {\n", "    rotation 1 0 0 1.57\n", "   }\n", "   Separator {\n", "    Material {\n",
    "     diffuseColor [0.88 0.74 0.51 ]\n", "    }\n", "    Transform {\n",
    "     translation 0.0 0.375 -0.195\n", "    }\n", "    Cylinder {\n", "     radius 0.11\n",
    "     height 0.75\n", "    }\n", "    Transform {\n", "     translation 0.0 0.0 0.39\n", "    }\n",
    "    Cylinder {\n", "     radius 0.11\n", "     height 0.75\n", "    }\n", "    Transform {\n",
    "     translation 0.0 0.475 -0.195\n", "    }\n", "    Material {\n", "     diffuseColor [1.0 1.0 1.0]\n",
    "    }\n", "    Cylinder {\n", "     radius 0.25\n", "     height 0.20\n", "    }\n", "    Transform {\n",
    "     translation 0.0 0.45 0.0\n", "    }\n", "    Material {\n", None, "    }\n", "    Cylinder {\n",
    "     radius 0.25\n", "     height 0.70\n", "    }\n", "    Material {\n",
    "     diffuseColor [0.88 0.74 0.51]\n", "    }\n", "    Transform {\n", "     translation 0.0 0.50 0.0\n",
    "    }\n", "    Sphere {\n", "     radius 0.15\n", "    }\n", "    Transform {\n",
    "     translation 0.0  -0.6 0.295\n", "    }\n", "    Cylinder {\n", "     radius 0.09\n",
    "     height 0.90\n", "    }\n", "    Transform {\n", "     translation 0.0  0.0 -0.59\n", "    }\n",
    "    Cylinder {\n", "     radius 0.09\n", "     height 0.90\n", "    }\n", "   }\n", "  }\n",
]
assert len(PERSON) == 66  # lines 2 to 67


def person(name, shirt_line):
    return "  DEF %s Separator {\n" % name + "".join(shirt_line if l is None else l for l in PERSON)


def shirt(rgb):
    k = 0.00392156862745098
    return "     diffuseColor [%.16g %.16g %.16g]\n" % (rgb[0] * k, rgb[1] * k, rgb[2] * k)


def arc(points):
    n = len(points) - 1
    out = " Coordinate3 {\n"
    out += "   point[%.16g  %.16g  0 ,\n" % points[0]
    for p in points[1:n]:
        out += "         %.16g  %.16g  0 ,\n" % p
    out += "         %.16g  %.16g  0]\n" % points[n]
    out += " }\n" + "\n\n" + " Material {\n" + "  diffuseColor [1.0 1.0 1.0 ]\n" + " }\n" + "\n"
    out += " IndexedLineSet {\n" + "  coordIndex [ " + "".join(" %d, " % i for i in range(n)) + " %d]\n" % n
    return out + " }\n" + "\n\n"


def orientation(eye, target, up):
    eye, target, up = (np.array(v, float) for v in (eye, target, up))
    Z = eye - target
    if np.linalg.norm(Z) == 0:
        return (0, 0, 1, 0)
    Z /= np.linalg.norm(Z)
    X = np.cross(up, Z)
    X /= np.linalg.norm(X)
    Y = np.cross(Z, X)
    R = np.column_stack([X, Y, Z])
    # The rotation's axis and angle from its matrix (Rodrigues).
    angle = math.acos(max(-1.0, min(1.0, (np.trace(R) - 1) / 2)))
    if angle < 1e-12:
        return (0, 0, 1, 0)
    w, v = np.linalg.eig(R)
    axis = np.real(v[:, np.argmin(abs(w - 1))])
    axis /= np.linalg.norm(axis)
    s = np.array([R[2, 1] - R[1, 2], R[0, 2] - R[2, 0], R[1, 0] - R[0, 1]])
    if np.dot(axis, s) < 0:
        axis = -axis
    if axis[2] < 0:
        axis, angle = -axis, -angle
    return (axis[0], axis[1], axis[2], angle)


def vrml_text(c):
    v = c["vrml"]
    L = v["landmarks"]
    out = "#VRML V1.0 ascii\n Material {\n  diffuseColor [0.0 1.0 0.0]\n }\n\n"
    out += " PolygonOffset {\n  factor 1\n  units 1\n }\n\n Switch {\n  whichChild -1\n"
    out += person("PlayerA", shirt(v["shirt_a"])) + "\n\n"
    out += person("PlayerB", shirt(v["shirt_b"])) + "\n\n"
    out += person("Arbo", "     diffuseColor [0.0 0.0 0.0]\n")
    out += "  DEF Ball Separator {\n   Material {\n    diffuseColor [1.0 1.0 1.0]\n   }\n"
    out += "   Sphere {\n    radius 0.15\n   }\n  }\n }\n\n"
    out += " Coordinate3 {\n"
    out += "   point[%.16g  %.16g  %.16g ,\n" % tuple(L[0])
    for p in L[1:46]:
        out += "         %.16g  %.16g  %.16g ,\n" % tuple(p)
    out += "         %.16g  %.16g  %.16g]\n" % tuple(L[46])
    out += " }\n\n\n Material {\n  diffuseColor [\n   1.0 1.0 1.0 ]\n }\n\n IndexedLineSet {\n"
    out += "  coordIndex [ 0,  3,  9,  6,  0,  -1,  \n              12, 13, 14, 15, -1, \n"
    out += "              16, 17, 18, 19, -1,\n              23, 24, 25, 26, -1,\n"
    out += "              27, 31, -1,\n              32, 33, 34, 35, -1,\n"
    out += "              36, 37, 38, 39, -1,\n              43, 44, 45, 46]\n }\n\n\n"
    rad = 0.017453292519943295
    cx, cy = L[29][0], L[29][1]
    pts = [(cx + 9.15, cy)] + [(cx + 9.15 * math.cos(a * 10 * rad), cy + 9.15 * math.sin(a * 10 * rad))
                               for a in range(36)] + [(cx + 9.15, cy)]
    out += arc(pts)
    for centre, first, second in ((L[20], -0.9258971681829917, -47.745), (L[40], 2.2156954854068016, 132.255)):
        cx, cy = centre[0], centre[1]
        pts = [(cx + 9.15 * math.cos(first), cy + 9.15 * math.sin(first))]
        a = second
        for k in range(1, 21):
            pts.append((cx + 9.15 * math.cos(a * rad), cy + 9.15 * math.sin(a * rad)))
            if k < 20:
                a += 5.305
        out += arc(pts)
    left = float(np.float32(-105.0 / 11.0))
    right = -3 * left
    out += " Separator {\n   Material {\n    diffuseColor [1.0 1.0 1.0]\n   }\n"
    out += "   Texture2 {\n    filename \"gramado.bmp\"\n   }\n   TextureCoordinate2 {\n"
    out += "    point [%.16g -16.0,\n" % left + "           %.16g -16.0,\n" % right
    out += "           %.16g  32.0,\n" % right + "           %.16g  32.0]\n" % left
    out += "   }\n   TextureCoordinateBinding {\n    value PER_VERTEX\n   }\n"
    out += "   Coordinate3 {\n    point [-52.5 -68.0 0,\n           157.5 -68.0 0,\n"
    out += "           157.5 136.0 0,\n           -52.5 136.0 0]\n   }\n"
    out += "   ShapeHints {\n    vertexOrdering COUNTERCLOCKWISE\n    shapeType UNKNOWN_SHAPE_TYPE\n   }\n"
    out += "   IndexedFaceSet {\n    coordIndex [0, 1, 2, 3, -1]\n   }\n }\n\n\n"
    blocks = [(p, "   translation %.16g %.16g %.16g \n", "PlayerA") for p in v["team_a"]]
    blocks += [(p, "   translation %.16g %.16g %.16g \n", "PlayerB") for p in v["team_b"]]
    if v["referee"] is not None:
        blocks.append((v["referee"], "   translation %.16g %.16g %.16g\n", "Arbo"))
    if v["ball"] is not None:
        blocks.append((v["ball"], "   translation %.16g %.16g %.16g\n", "Ball"))
    for p, fmt, use in blocks:
        out += " Separator { \n  Transform {\n" + fmt % tuple(p) + "  }\n  USE %s\n }\n\n\n" % use
    out += " DEF Camera1 PerspectiveCamera {\n   position %.16g %.16g %.16g\n" % tuple(v["eye"])
    out += "   orientation  %.16g  %.16g  %.16g  %.16g\n" % orientation(v["eye"], v["target"], v["up"])
    out += "   focalDistance 50\n   heightAngle %.16g\n }\n" % v["height_angle"]
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    for c in cases:
        base = sys.argv[2] + "/" + c["name"]
        for ext, writer in ((".ref", ref_text), (".obj", obj_text), (".cen", scene_text), (".wrl", vrml_text)):
            with open(base + ext, "wb") as f:
                f.write(writer(c).encode("latin-1"))


main()
