#!/usr/bin/env python3
"""Writes vek/vek_simplex_font.cpp, the built-in stroke font "Simplex II",
from the Hershey Simplex Roman glyphs (Debian's hershey-fonts-data).

Codes 33 to 254 follow code page 850. Hershey coordinates become font
units with the ink starting at x = 0 and y = 9 - Hershey y, so capitals
stand 21 high on the baseline. Pen runs that meet end to end are joined.
A glyph advances max(ink width + 3, Hershey advance - 4). Accented letters
are the letter with an accent above (or a cedilla below); the few symbols
Simplex Roman lacks come from Simplex Greek or are drawn here with straight
strokes, as are box drawing and shades.

Usage: gen_simplex_font.py [HERSHEY_DIR] > vek/vek_simplex_font.cpp
"""
import math
import sys
import unicodedata

HERSHEY = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hershey-fonts"

# Rows fixed by the font's definition, kept verbatim: code -> (advance, strokes).
VERBATIM = {
    65: (19, [("m", 16, 0), ("l", 8, 21), ("l", 0, 0), ("m", 3, 7), ("l", 13, 7)]),
    73: (4, [("m", 0, 21), ("l", 0, 0)]),
    45: (22, [("m", 0, 9), ("l", 18, 9)]),
    49: (14, [("m", 0, 17), ("l", 2, 18), ("l", 5, 21), ("l", 5, 0)]),
    32: (12, []),
}


def read_jhf(name):
    """The glyphs of a Hershey file in order: (left, right, runs)."""
    data = open(f"{HERSHEY}/{name}", encoding="ascii").read().replace("\n", "")
    glyphs, at = [], 0
    while at < len(data):
        count = int(data[at + 5:at + 8])
        body = data[at + 8:at + 8 + 2 * count]
        at += 8 + 2 * count
        pairs = [(ord(body[i]) - 82, ord(body[i + 1]) - 82) for i in range(0, len(body), 2)]
        runs, run = [], []
        for x, y in pairs[1:]:
            if (x, y) == (-50, 0):  # " R": pen up
                runs.append(run)
                run = []
            else:
                run.append((x, 9 - y))
        runs.append(run)
        glyphs.append((pairs[0][0], pairs[0][1], [r for r in runs if r]))
    return glyphs


class Glyph:
    def __init__(self, runs, advance=None):
        self.runs = [list(r) for r in runs if r]
        self.advance = advance

    def ink(self):
        pts = [p for r in self.runs for p in r]
        return (min(x for x, _ in pts), max(x for x, _ in pts)) if pts else (0, 0)

    def moved(self, dx, dy):
        return Glyph([[(x + dx, y + dy) for x, y in r] for r in self.runs], self.advance)

    def scaled(self, s, dx=0, dy=0):
        return Glyph([[(round(x * s) + dx, round(y * s) + dy) for x, y in r] for r in self.runs])

    def turned(self):  # half a turn about the ink's middle, kept on the baseline
        lo, hi = self.ink()
        ys = [y for r in self.runs for _, y in r]
        return Glyph([[(lo + hi - x, min(ys) + max(ys) - y - 7) for x, y in r] for r in self.runs],
                     self.advance)

    def plus(self, *others):
        return Glyph(self.runs + [r for o in others for r in o.runs], self.advance)


def line(*pts):
    return Glyph([pts])


def lines(*runs):
    return Glyph(runs)


def hershey(glyphs, ch):
    left, right, runs = glyphs[ord(ch) - 32]
    g = Glyph(runs, right - left - 4)
    lo, _ = g.ink()
    return g.moved(-lo, 0)


ROMAN = read_jhf("rowmans.jhf")
GREEK = read_jhf("greeks.jhf")


def roman(ch):
    return hershey(ROMAN, ch)


def dot(x, y):
    return line((x, y + 1), (x - 1, y), (x, y - 1), (x + 1, y), (x, y + 1))


def circle(x, y, r, steps=16):
    return line(*[(round(x + r * math.cos(2 * math.pi * k / steps)), round(y + r * math.sin(2 * math.pi * k / steps)))
                  for k in range(steps + 1)])


def ring(x, y):
    return line((x - 1, y + 2), (x + 1, y + 2), (x + 2, y), (x + 1, y - 2), (x - 1, y - 2), (x - 2, y),
                (x - 1, y + 2))


# Accents by combining mark, drawn around (x, y): x the letter's middle, y
# just above its top.
ACCENTS = {
    "\u0301": lambda x, y: line((x - 1, y), (x + 2, y + 4)),
    "\u0300": lambda x, y: line((x + 1, y), (x - 2, y + 4)),
    "\u0302": lambda x, y: line((x - 3, y), (x, y + 3), (x + 3, y)),
    "\u0308": lambda x, y: dot(x - 3, y + 1).plus(dot(x + 3, y + 1)),
    "\u0303": lambda x, y: line((x - 4, y + 1), (x - 2, y + 3), (x + 2, y + 1), (x + 4, y + 3)),
    "\u030a": lambda x, y: ring(x, y + 2),
    "\u0327": lambda x, y: line((x, 0), (x, -2), (x + 2, -3), (x, -5), (x - 2, -5)),
    "\u0304": lambda x, y: line((x - 4, y + 1), (x + 4, y + 1)),
}


def accented(base, mark):
    g = roman(base)
    if base == "i":  # the accent replaces the dot
        g = Glyph([r for r in g.runs if max(y for _, y in r) <= 14], g.advance)
    lo, hi = g.ink()
    top = max(y for r in g.runs for _, y in r)
    return g.plus(ACCENTS[mark]((lo + hi) // 2, top + 3))


def spacing_accent(mark):
    return Glyph(ACCENTS[mark](4, 18).runs, 8)


def small(ch, raised=True):
    g = roman(ch).scaled(0.5)
    return g.moved(0, 11) if raised else g


def fraction(top, bottom):
    return small(top).plus(line((0, -2), (16, 23)), small(bottom, False).moved(10, 0))


def box(left=0, right=0, up=0, down=0):
    """Box drawing: arms from the middle (8, 7), 1 single, 2 double."""
    g = Glyph([])
    for weight, to in ((left, (0, None)), (right, (16, None)), (up, (None, 21)), (down, (None, -7))):
        offsets = {0: [], 1: [0], 2: [-2, 2]}[weight]
        for o in offsets:
            if to[1] is None:
                g = g.plus(line((8, 7 + o), (to[0], 7 + o)))
            else:
                g = g.plus(line((8 + o, 7), (8 + o, to[1])))
    g.advance = 16
    return g


def shade(step):
    runs = []
    for k in range(-28, 17, step):  # lines y - 7 = x - k across the cell
        pts = [(x, x - k - 7) for x in range(0, 17) if -7 <= x - k - 7 <= 21]
        if len(pts) > 1:
            runs.append([pts[0], pts[-1]])
    return Glyph(runs, 16)


def block(y0, y1, x0=0, x1=16):
    return Glyph([[(x0, y), (x1, y)] for y in range(y0, y1 + 1, 2)], x1 - x0)


def with_bar(ch, x0, x1, y):
    return roman(ch).plus(line((x0, y), (x1, y)))


SYMBOLS = {
    "^": line((0, 14), (5, 21), (10, 14)),  # Simplex Roman has an arrow there
    "\u2302": lines([(0, 0), (0, 10), (7, 17), (14, 10), (14, 0), (0, 0)]),
    "æ": roman("a").plus(roman("e").moved(13, 0)),
    "Æ": lines([(0, 0), (10, 21), (22, 21)], [(10, 21), (10, 0), (22, 0)], [(10, 11), (18, 11)],
               [(3, 7), (10, 7)]),
    "ø": roman("o").plus(line((0, -1), (16, 15))),
    "Ø": roman("O").plus(line((0, -1), (18, 22))),
    "£": lines([(12, 20), (10, 21), (7, 21), (5, 19), (5, 0)], [(0, 0), (14, 0)], [(1, 11), (10, 11)]),
    "×": lines([(0, 0), (14, 14)], [(14, 0), (0, 14)]),
    "ƒ": roman("f").plus(line((2, 0), (2, -5), (0, -7))),
    "ª": small("a").plus(line((0, 9), (8, 9))),
    "º": small("o").plus(line((0, 9), (8, 9))),
    "¿": roman("?").turned(),
    "¡": roman("!").turned(),
    "®": circle(7, 14, 11).plus(lines([(5, 9), (5, 19), (9, 19), (10, 17), (9, 15), (5, 15)],
                                                 [(8, 15), (10, 9)])),
    "©": circle(7, 14, 11).plus(line((10, 17), (8, 19), (6, 19), (4, 16), (4, 12), (6, 9),
                                                 (8, 9), (10, 11))),
    "¬": line((0, 10), (14, 10), (14, 5)),
    "½": fraction("1", "2"),
    "¼": fraction("1", "4"),
    "¾": fraction("3", "4"),
    "«": roman("<").scaled(0.6, 0, 3).plus(roman("<").scaled(0.6, 7, 3)),
    "»": roman(">").scaled(0.6, 0, 3).plus(roman(">").scaled(0.6, 7, 3)),
    "░": shade(6),
    "▒": shade(4),
    "▓": shade(2),
    "█": block(-7, 21),
    "▄": block(-7, 7),
    "▀": block(7, 21),
    "■": block(0, 14, 1, 13),
    "¢": roman("c").plus(line((8, 18), (8, -4))),
    "¥": roman("Y").plus(line((3, 8), (13, 8)), line((3, 4), (13, 4))),
    "¤": ring(7, 7).scaled(2, -7, -7).plus(lines([(0, 0), (3, 3)], [(14, 0), (11, 3)],
                                                 [(0, 14), (3, 11)], [(14, 14), (11, 11)])),
    "ð": roman("o").plus(lines([(4, 20), (14, 14), (14, 7)], [(6, 15), (11, 19)])),
    "Ð": roman("D").moved(3, 0).plus(line((0, 11), (8, 11))),
    "ı": Glyph([r for r in roman("i").runs if max(y for _, y in r) <= 14], roman("i").advance),
    "¦": lines([(0, 21), (0, 10)], [(0, 4), (0, -7)]),
    "ß": hershey(GREEK, "b"),
    "µ": hershey(GREEK, "l"),  # Simplex Greek runs in Greek order: l is mu, m nu
    "þ": roman("p").plus(line((0, 14), (0, 21))),
    "Þ": lines([(0, 21), (0, 0)], [(0, 16), (9, 16), (12, 15), (13, 13), (13, 10), (12, 8), (9, 7), (0, 7)]),
    "\u00ad": line((0, 9), (10, 9)),
    "±": roman("+").plus(line((0, 0), (18, 0))),
    "‗": lines([(0, -4), (16, -4)], [(0, -7), (16, -7)]),
    "¶": lines([(7, 0), (7, 21), (14, 21)], [(11, 21), (11, 0)], [(7, 21), (3, 20), (1, 18), (1, 15),
                                                                 (3, 13), (7, 12)]),
    "§": lines([(10, 19), (8, 21), (4, 21), (2, 19), (2, 17), (10, 11), (10, 8), (8, 6)],
               [(2, 2), (4, 0), (8, 0), (10, 2), (10, 4), (2, 10), (2, 13), (4, 15)]),
    "÷": roman("-").plus(dot(9, 15), dot(9, 3)),
    "°": ring(3, 18).scaled(1.5, -2, -9),
    "·": dot(1, 9),
    "¹": small("1"),
    "²": small("2"),
    "³": small("3"),
}

BOXES = {  # left, right, up, down
    "│": (0, 0, 1, 1), "┤": (1, 0, 1, 1), "╣": (2, 0, 2, 2), "║": (0, 0, 2, 2), "╗": (2, 0, 0, 2),
    "╝": (2, 0, 2, 0), "┐": (1, 0, 0, 1), "└": (0, 1, 1, 0), "┴": (1, 1, 1, 0), "┬": (1, 1, 0, 1),
    "├": (0, 1, 1, 1), "─": (1, 1, 0, 0), "┼": (1, 1, 1, 1), "╚": (0, 2, 2, 0), "╔": (0, 2, 0, 2),
    "╩": (2, 2, 2, 0), "╦": (2, 2, 0, 2), "╠": (0, 2, 2, 2), "═": (2, 2, 0, 0), "╬": (2, 2, 2, 2),
    "┘": (1, 0, 1, 0), "┌": (0, 1, 0, 1),
}


def glyph_for(ch):
    if ch in SYMBOLS:
        return SYMBOLS[ch]
    if " " < ch < "\x7f":
        return roman(ch)
    if ch in BOXES:
        return box(*BOXES[ch])
    parts = unicodedata.normalize("NFD", ch)
    if len(parts) == 2 and parts[1] in ACCENTS:
        return accented(parts[0], parts[1])
    decomposition = unicodedata.decomposition(ch).split()
    if decomposition[:2] == ["<compat>", "0020"]:
        return spacing_accent(chr(int(decomposition[2], 16)))
    raise SystemExit(f"no glyph for {ch!r}")


def joined(runs):
    """Joins runs that meet end to end, so a pen need not lift there."""
    out = []
    for run in runs:
        for prev in out:
            if prev[-1] == run[0]:
                prev.extend(run[1:])
            elif prev[-1] == run[-1]:
                prev.extend(run[-2::-1])
            elif prev[0] == run[-1]:
                prev[:0] = run[:-1]
            elif prev[0] == run[0]:
                prev[:0] = run[:0:-1]
            else:
                continue
            break
        else:
            out.append(list(run))
    return out


def strokes_of(g):
    lo, hi = g.ink()
    runs = joined([[(x - lo, y) for x, y in r] for r in g.runs])
    advance = max(hi - lo + 3, g.advance if g.advance is not None else 0)
    strokes = [("m" if i == 0 else "l", x, y) for r in runs for i, (x, y) in enumerate(r)]
    return advance, strokes


def table():
    rows = {}
    for code in range(33, 255):
        ch = "\u2302" if code == 127 else bytes([code]).decode("cp850")
        rows[code] = strokes_of(glyph_for(ch))
    rows.update(VERBATIM)
    for advance, strokes in rows.values():
        assert all(-128 <= v <= 127 for _, x, y in strokes for v in (x, y))
    return rows


def main():
    rows = table()
    out = [
        "// Generated by scripts/gen_simplex_font.py from the Hershey Simplex Roman",
        "// and Simplex Greek glyphs; do not edit. The built-in stroke font",
        '// "Simplex II" in code-page-850 order: strokes are (operation, x, y).',
        "//",
        "// The Hershey Fonts were originally created by Dr. A. V. Hershey while",
        "// working at the U. S. National Bureau of Standards.",
        "// The format of the Font data in this distribution was originally created by",
        "//   James Hurt, Cognition, Inc., 900 Technology Park Drive, Billerica, MA 01821",
        "//   (mit-eddie!ci-dandelion!hurt)",
        '#include "vek/vek_text.h"',
        "",
        "namespace {",
        "",
        "constexpr signed char kStrokes[] = {",
    ]
    starts, at = {}, 0
    for code in sorted(rows):
        _, strokes = rows[code]
        if not strokes:
            continue
        starts[code] = at
        at += len(strokes)
        body = ", ".join(f"'{op}', {x}, {y}" for op, x, y in strokes)
        out.append(f"    /* {code} */ {body},")
    out += ["};", "", "constexpr VekStrokeGlyph kGlyphs[256] = {"]
    for code in range(256):
        advance, strokes = rows.get(code, (0, []))
        where = f"kStrokes + {3 * starts[code]}" if strokes else "nullptr"
        out.append(f"    {{{advance}, {advance // 2}, {len(strokes)}, {where}}},")
    out += ["};", "", "}  // namespace", "", "const VekStrokeGlyph* vekSimplexGlyphs() { return kGlyphs; }", ""]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
