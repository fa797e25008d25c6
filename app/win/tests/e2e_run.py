#!/usr/bin/python3
"""The program driven like a user, through the X server, and its files checked.

A real broadcast frame is loaded, its hand-clicked landmarks are clicked and
picked in the reference diagram, players of both teams, the referee and the
ball are placed, the 3D scene is made, the offside gap is measured, every
file is saved, the program is left, started again and the scene loaded.
Menus are worked with F10, arrows and Enter; file names are typed into the
file dialogs. e2e_wintool (inside Wine) says where to click and reads the
message boxes; e2e_core gives the measurement core's own answers.

Run under scripts/with-wine.sh (DISPLAY, the prefix). Exit status 77 when
the program or xdotool is missing.
"""
import argparse
import contextlib
import math
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image

SKIPPED = 77
FRAME = "frame01"
MAIN = "Telvano"  # the main window's title starts so, before and after a load
TITLE = "Telvano (Telvano)"
# Objects placed on the pitch of the frame: list index of the kind
# (Team A, Team B, Referee, Ball) and the picture point (origin lower left).
# No kind twice in a row: the toolkit's list takes a second pick of the same
# item within the double-click time as a double click, even in a new list.
OBJECTS = [(0, 420, 300), (1, 640, 330), (0, 530, 240), (1, 720, 210), (2, 480, 190),
           (3, 580, 280)]
# The two points of the offside measure.
OFFSIDE_CLICKS = [(300, 260), (700, 320)]
# Menu bar positions: (submenu, item) counted without separators, and the
# item of a cascading submenu.
MENU = {
    "load scene": (0, 0), "load image": (0, 1), "load reference points": (0, 2),
    "save scene": (0, 5), "save reference points": (0, 6), "save object points": (0, 7),
    "export html": (0, 8), "exit": (0, 9),
    "add reference points": (1, 2), "add object points": (1, 3),
    "make 3d scene mono": (2, 3, 0),
    "offline verification": (3, 1),
    "save results": (0, 0), "save vrml": (0, 1),
}
# Generous: a loaded two-core machine reaches a state seconds late.
WAIT_S = 60
FILE_NAME_FIELD = 0x47C  # the file name box of the system's file dialogs


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Tool:
    """The Wine-side tool, up for the whole run: one command a line, one answer a line."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)

    def __call__(self, *words):
        command = "\t".join(map(str, words))
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().rstrip("\n")
        if not answer.startswith("ok"):
            raise Failure(f"{command!r}: {answer or 'the tool ended'}")
        return answer[3:]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=WAIT_S)


class Session:
    """One program run and the means to drive it."""

    def __init__(self, args, tool, log_name):
        self.args = args
        self.tool = tool
        self.log = open(os.path.join(args.work, log_name), "w")
        self.process = subprocess.Popen([args.program], cwd=args.work, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def started(self):
        # No capture driver here: start-up says so once, then goes on.
        message = self.tool("message", "Error")
        check(message == "No Capture Driver Found.", f"the start-up message \"{message}\"")
        self.tool("window", MAIN)

    def check_scene_window(self):
        """The "3D Scene" window exists from start-up, hidden."""
        check(self.tool("exists", "3D Scene") == "yes", "the program has no \"3D Scene\" window")

    def point(self, *words):
        return [int(v) for v in self.tool(*words).split()]

    def focus(self, title):
        """A real click on the title bar: the window takes Wine's foreground and the X focus."""
        click(*self.point("caption", title))
        self.tool("foreground", title)

    def menu(self, title, entry):
        """Chooses the entry of the window's menu bar with F10, arrows and Enter."""
        self.focus(title)
        position = MENU[entry]
        keys = ["F10"] + ["Right"] * position[0] + ["Down"] + ["Down"] * position[1]
        for sub in position[2:]:
            keys += ["Right"] + ["Down"] * sub
        xdotool("key", "--delay", "60", *keys, "Return")

    def file_dialog(self, title, path):
        """Types the name into the file dialog and confirms it."""
        self.tool("foreground", title)
        xdotool("type", "--delay", "8", wine_path(path))
        # The keys are sent; wait until Wine has given them all to the field.
        for _ in range(WAIT_S * 10):
            typed = self.tool("field", title, FILE_NAME_FIELD)
            if typed == wine_path(path):
                break
            time.sleep(0.1)
        check(typed == wine_path(path), f"the dialog \"{title}\" holds \"{typed}\"")
        xdotool("key", "Return")
        self.tool("gone", title)

    def wait_exit(self):
        try:
            status = self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the program did not end after File > Exit")
        check(status == 0, f"the program ended with status {status}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


@contextlib.contextmanager
def running(args, tool, log_name):
    """A started program; on a failure the screen is kept for whoever reads it."""
    session = Session(args, tool, log_name)
    try:
        session.started()
        yield session
    except Failure as failure:
        report = os.path.join(os.environ["TELVANO_TESTING_DIR"], "wine_report.sh")
        subprocess.run(["sh", report, str(failure), args.work], timeout=60)
        raise
    finally:
        session.kill()


def xdotool(*words):
    subprocess.run(["xdotool", *map(str, words)], check=True, timeout=30)


def click(x, y):
    xdotool("mousemove", x, y, "click", "1")


def canvas_point(canvas, x, y):
    """Screen point of a picture point (origin lower left) on the main canvas."""
    left, top, height = canvas
    return left + x, top + height - 1 - y


def core(args, *words):
    result = subprocess.run([args.core, *map(str, words)], capture_output=True, text=True,
                            check=True)
    return result.stdout


def clicked_landmarks(args):
    """The frame's hand-clicked landmarks: (index, x, y) rounded to pixels."""
    with open(os.path.join(args.data, FRAME + ".txt")) as f:
        rows = [line.split() for line in f if not line.startswith("#")]
    return [(int(i), round(float(x)), round(float(y))) for i, x, y in rows]


def picture_path(args):
    return os.path.join(args.data, FRAME + ".jpg")


def load_image(session, path):
    session.menu(MAIN, "load image")
    session.file_dialog("Load Image", path)
    session.tool("window", f"{TITLE} - {FRAME}.cen")
    left, top = session.point("child", MAIN, 1280, 720)
    return left, top, 720


def add_reference_points(session, canvas, landmarks, diagram):
    session.menu(MAIN, "add reference points")
    for index, x, y in landmarks:
        click(*canvas_point(canvas, x, y))
        left, top = session.point("child", "Field Reference Points", 560, 350)
        px, py = diagram[index]
        click(left + round(px), top + round(py))
        click(*session.point("button", "Field Reference Points", "Ok"))
        session.tool("gone", "Field Reference Points")


def add_objects(session, canvas):
    session.menu(MAIN, "add object points")
    for kind, x, y in OBJECTS:
        click(*canvas_point(canvas, x, y))
        click(*session.point("list-item", "Object", kind))
        click(*session.point("button", "Object", "Ok"))
        session.tool("gone", "Object")


def make_scene(session):
    """Makes the 3D scene and drags its window aside, off the main window's title bar."""
    session.menu(MAIN, "make 3d scene mono")
    title = f"3D Scene - {FRAME}.cen"
    session.tool("window", title)
    x, y = session.point("caption", title)
    # The pauses pace the drag like a hand's, so that Wine sees each move.
    xdotool("mousemove", x, y, "mousedown", "1", "sleep", "0.2", "mousemove", x + 300, y + 200,
            "sleep", "0.2", "mousemove", x + 700, y + 400, "sleep", "0.2", "mouseup", "1")


def save_from_scene(session, entry, title, path):
    session.menu("3D Scene", entry)
    session.file_dialog(title, path)


def save_from_main(session, entry, title, path):
    session.menu(MAIN, entry)
    session.file_dialog(title, path)


def measure_offside(session, canvas):
    session.menu(MAIN, "offline verification")
    for x, y in OFFSIDE_CLICKS:
        click(*canvas_point(canvas, x, y))
    return session.tool("message", "Distence of two paralel lines")


def read_numbers(path):
    with open(path) as f:
        return [float(v) for v in f.read().split()]


def pitch_landmark(index, width=105.0, length=68.0):
    """The pitch model's landmark in metres, from the official pitch's measures."""
    c = length / 2
    corners = [(0, 0), (1, 0), (0, 1), (0, length), (0, length - 1), (1, length),
               (width, 0), (width - 1, 0), (width, 1), (width, length), (width, length - 1),
               (width - 1, length)]
    arc = math.sqrt(53.4725)  # where the penalty arc meets the penalty area's line
    left_end = [(0, c - 20.16), (16.5, c - 20.16), (16.5, c + 20.16), (0, c + 20.16),
                (0, c - 9.16), (5.5, c - 9.16), (5.5, c + 9.16), (0, c + 9.16), (11, c),
                (16.5, c - arc), (16.5, c + arc), (0, c - 3.66, 0), (0, c - 3.66, 2.44),
                (0, c + 3.66, 2.44), (0, c + 3.66, 0)]
    halfway = [(width / 2, y) for y in (0, c - 9.15, c, c + 9.15, length)]
    right_end = [(width - p[0], *p[1:]) for p in left_end]
    point = (corners + left_end + halfway + right_end)[index]
    return tuple(float(v) for v in point) + (0.0,) * (3 - len(point))


def check_reference_file(path, landmarks):
    values = read_numbers(path)
    count = int(values[0])
    check(count == len(landmarks), f"{path}: {count} points for {len(landmarks)} clicks")
    rows = [values[1 + 5 * i:6 + 5 * i] for i in range(count)]
    for (index, _, _), row in zip(landmarks, rows):
        want = pitch_landmark(index)
        check(all(abs(a - b) < 1e-9 for a, b in zip(row[:3], want)),
              f"{path}: landmark {index} is {row[:3]}, the pitch's {want}")
    clicks = [(float(x), float(y)) for _, x, y in landmarks]
    check([tuple(r[3:]) for r in rows] == clicks, f"{path}: picture points {rows} for {clicks}")
    check(values[1 + 5 * count:] == [105.0, 68.0], f"{path}: dimensions {values[1 + 5 * count:]}")


def check_names(files, picture):
    """The scene names the picture and the point files as the dialogs gave them; so does the page."""
    with open(files["cen"]) as f:
        lines = f.read().split("\n")
    want = [wine_path(picture), wine_path(files["ref"]), wine_path(files["obj"]), ""]
    check(lines == want, f"{files['cen']}: {lines}, not {want}")
    with open(files["html"]) as f:
        page = f.read()
    check(f'<param name="filename" value="{wine_path(picture)}">' in page,
          f"{files['html']} does not name the picture")


def check_object_file(path):
    values = read_numbers(path)
    by_kind = [[(float(x), float(y)) for k, x, y in OBJECTS if k == kind] for kind in range(4)]
    expected = []
    for team in by_kind[:2]:
        expected += [len(team)] + [v for p in team for v in p]
    for single in by_kind[2:]:
        expected += [1, *single[0]]
    check(values == expected, f"{path}: {values}, clicked {expected}")


def plane_matrix(path):
    """The web page's pitch-plane matrix a11 .. a33."""
    with open(path) as f:
        values = dict(re.findall(r'<param name="(a\d\d)" value="\s*([-0-9.]+)">', f.read()))
    return np.array([[float(values[f"a{row}{col}"]) for col in (1, 2, 3)] for row in (1, 2, 3)])


def check_plane_matrix(plane, camera, path, reference_path):
    """The core's camera, columns 0, 1 and 3; and it shows the clicked landmarks where they were clicked."""
    want = np.array(camera).reshape(3, 4)[:, [0, 1, 3]]
    check(np.all(np.abs(plane - want) <= 1e-9 * np.abs(want)), f"{path}: {plane}, the core's {want}")
    values = read_numbers(reference_path)
    rows = np.array(values[1:1 + 5 * int(values[0])]).reshape(-1, 5)
    shown = plane @ np.c_[rows[:, :2], np.ones(len(rows))].T
    error = np.hypot(*(shown[:2] / shown[2] - rows[:, 3:].T))
    # The landmarks were clicked by hand (3 to 4 pixels of noise, the data's README).
    check(error.max() < 8, f"{path}: the landmarks land {error} pixels off their clicks")


def back_project(plane, point):
    """The pitch point (x, y) the plane matrix shows at the picture point."""
    x, y, w = np.linalg.solve(plane, [point[0], point[1], 1.0])
    return np.array([x / w, y / w])


def check_vrml_positions(path, plane):
    """Each figure stands where its click back-projects, by numpy through the exported matrix."""
    with open(path) as f:
        placed = re.findall(r"translation (\S+) (\S+) 0 *\n.*\n *USE (\w+)", f.read())
    names = ["PlayerA", "PlayerB", "Arbo", "Ball"]
    want = [(names[kind], back_project(plane, (x, y))) for kind, x, y in
            sorted(OBJECTS, key=lambda o: o[0])]
    got = [(name, np.array([float(x), float(y)])) for x, y, name in placed]
    check(len(got) == len(want) and all(
        a[0] == b[0] and np.allclose(a[1], b[1], rtol=0, atol=1e-6) for a, b in zip(got, want)),
        f"{path}: figures at {got}, the clicks back-projected to {want}")


def check_results_lines(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    check(lines[-1] == b"" and len(lines) > 1, f"{path}: no results")
    check(all(len(line) == 126 for line in lines[:-1]), f"{path}: lines not 6 x 21 characters")


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def first_run(args, tool, files, landmarks, diagram):
    """Everything made from the frame and saved; gives the offside message."""
    with running(args, tool, "first_run.log") as session:
        canvas = load_image(session, picture_path(args))
        add_reference_points(session, canvas, landmarks, diagram)
        add_objects(session, canvas)
        session.check_scene_window()
        make_scene(session)
        save_from_scene(session, "save results", "Save Results", files["res"])
        save_from_scene(session, "save vrml", "Save VRML", files["wrl"])
        click(*session.point("button", "3D Scene", "Save Image"))
        session.file_dialog("Save Image", files["bmp"])
        shown = measure_offside(session, canvas)
        save_from_main(session, "save reference points", "Save Reference Points", files["ref"])
        save_from_main(session, "save object points", "Save Object Points", files["obj"])
        save_from_main(session, "export html", "Export HTML", files["html"])
        session.menu(MAIN, "save scene")
        session.menu(MAIN, "exit")
        session.wait_exit()
    return shown


def second_run(args, tool, files):
    """The scene loaded and saved again, and a damaged file; gives its message."""
    with running(args, tool, "second_run.log") as session:
        session.menu(MAIN, "load scene")
        session.file_dialog("Load Scene", files["cen"])
        session.tool("window", f"{TITLE} - {FRAME}.cen")
        session.check_scene_window()
        make_scene(session)
        save_from_scene(session, "save results", "Save Results", files["res_again"])
        save_from_main(session, "save object points", "Save Object Points", files["obj_again"])
        # A damaged reference file: its message, and the points as they were.
        session.menu(MAIN, "load reference points")
        session.file_dialog("Load Reference Points", files["bad_ref"])
        message = session.tool("message", "Error")
        save_from_main(session, "save reference points", "Save Reference Points",
                       files["ref_again"])
        session.menu(MAIN, "exit")
        session.wait_exit()
    return message


def write_damaged_reference(good, bad):
    with open(good) as f:
        lines = f.read().split("\n")
    lines[2] = lines[2].replace(" ", " x", 1)
    with open(bad, "w") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser()
    for name in ("program", "tool", "core", "data", "work", "textures"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for name in ("program", "tool", "core", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.exists(args.program):
        print("skipped: the program telvano.exe is not built")
        return SKIPPED
    if not shutil.which("xdotool") or not os.environ.get("DISPLAY"):
        print("skipped: no xdotool or no display")
        return SKIPPED
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    for texture in ("gramado.bmp", "placas.bmp"):
        source = os.path.join(args.textures, texture)
        if os.path.exists(source):
            shutil.copy(source, args.work)
    files = {kind: os.path.join(args.work, f"{FRAME}.{kind}")
             for kind in ("cen", "ref", "obj", "res", "wrl", "bmp", "html")}
    files.update({kind: os.path.join(args.work, f"{FRAME}_{kind}")
                  for kind in ("res_again", "ref_again", "obj_again", "bad_ref")})
    landmarks = clicked_landmarks(args)
    diagram = [tuple(map(float, line.split())) for line in core(args, "diagram").splitlines()]

    started = time.monotonic()
    tool = Tool(args.tool)
    try:
        shown = first_run(args, tool, files, landmarks, diagram)
        write_damaged_reference(files["ref"], files["bad_ref"])
        message = second_run(args, tool, files)
    finally:
        tool.close()
    print(f"both runs {time.monotonic() - started:.1f} s")
    print(f"the offside message: \"{shown}\"; the damaged file's message: \"{message}\"")

    made = [path for path in files.values() if path != files["bad_ref"]]
    missing = [os.path.basename(path) for path in made if not os.path.isfile(path)]
    check(not missing, f"files not made: {', '.join(missing)}")
    check_reference_file(files["ref"], landmarks)
    check_names(files, picture_path(args))
    check_object_file(files["obj"])
    (a, b) = OFFSIDE_CLICKS
    answer = dict(line.split(" ", 1) for line in core(args, "measure", files["ref"], 1280, 720,
                                                        *a, *b).splitlines())
    camera = [float(v) for v in answer["camera"].split()]
    expected = "%5.1f %s" % (float(answer["offside"]), "meters")
    check(shown == expected, f"the program shows \"{shown}\", the core measures \"{expected}\"")
    plane = plane_matrix(files["html"])
    check_plane_matrix(plane, camera, files["html"], files["ref"])
    gap = abs(back_project(plane, a)[0] - back_project(plane, b)[0])
    check(abs(gap - float(answer["offside"])) < 1e-6, f"numpy's offside gap {gap}, the core's {answer['offside']}")
    check(same_bytes(files["obj"], files["obj_again"]), "the object points after Load Scene differ")
    check(os.path.basename(files["bad_ref"]) in message, f"the message names no file: {message}")
    check(same_bytes(files["ref"], files["ref_again"]), "the points saved again differ")

    check_vrml_positions(files["wrl"], plane)
    check_results_lines(files["res"])
    with open(files["wrl"], "rb") as f:
        check(f.read(17) == b"#VRML V1.0 ascii\n", "the VRML file's head")
    check(Image.open(files["bmp"]).size == (1280, 720), "the snapshot's size")
    check(same_bytes(files["res"], files["res_again"]), "the results after Load Scene differ")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
