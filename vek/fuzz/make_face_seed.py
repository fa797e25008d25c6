#!/usr/bin/env python3
"""Writes small TrueType faces for the face fuzzer's seed corpus: a few
simple glyphs (a missing-glyph box, a triangle "A", a bar "I") and one
composite ("J", the bar moved), mapped through a (3, 1) character map.

Usage: make_face_seed.py OUTPUT_DIR"""
import struct
import sys


def glyph(contours):
    """A simple glyph of on-curve points, one list per contour."""
    pts = [p for c in contours for p in c]
    xs, ys = [x for x, _ in pts], [y for _, y in pts]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0) + bytes([1] * len(pts))
    prev = 0
    for x in xs:
        out += struct.pack(">h", x - prev)
        prev = x
    prev = 0
    for y in ys:
        out += struct.pack(">h", y - prev)
        prev = y
    return out


def composite(component, dx, dy, box):
    flags = 0x0001 | 0x0002  # word arguments, x/y values
    return struct.pack(">hhhhh", -1, *box) + struct.pack(">HHhh", flags, component, dx, dy)


def cmap(mapping):
    codes = sorted(mapping)
    segs = [(c, c, mapping[c] - c) for c in codes] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    body = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 2, 0, 2 * n - 2)
    body += b"".join(struct.pack(">H", e) for _, e, _ in segs) + b"\0\0"
    body += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    body += b"".join(struct.pack(">h", d) for _, _, d in segs)
    body += b"\0\0" * n
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + body


def font(units_per_em):
    glyphs = [
        glyph([[(50, 0), (50, 700), (450, 700), (450, 0)], [(100, 50), (400, 50), (400, 650), (100, 650)]]),
        glyph([[(0, 0), (300, 700), (600, 0)]]),
        glyph([[(100, 0), (100, 700), (200, 700), (200, 0)]]),
        composite(2, 150, -100, (250, -100, 350, 600)),
    ]
    advances = [500, 600, 300, 400]
    glyf, loca = b"", []
    for g in glyphs:
        loca.append(len(glyf) // 2)
        glyf += g + b"\0" * (len(g) % 2)
    loca.append(len(glyf) // 2)
    tables = {
        b"head": struct.pack(">IIIIHH8s8shhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0x000B, units_per_em,
                             b"\0" * 8, b"\0" * 8, 0, -100, 600, 700, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhh8xhH", 0x10000, 800, -200, 90, 600, 0, 0, 600, 1, 0, 0, 0,
                             len(glyphs)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x10000, len(glyphs), 8, 2, 4, 1, 2, 0, 0, 0, 0, 0, 0, 1, 1),
        b"hmtx": b"".join(struct.pack(">Hh", a, 0) for a in advances),
        b"cmap": cmap({65: 1, 73: 2, 74: 3}),
        b"loca": b"".join(struct.pack(">H", o) for o in loca),
        b"glyf": glyf,
        b"post": struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    count = len(tables)
    out = struct.pack(">IHHHH", 0x10000, count, 64, 3, count * 16 - 64)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


if __name__ == "__main__":
    for em in (1000, 128):
        with open(f"{sys.argv[1]}/face_em{em}.ttf", "wb") as f:
            f.write(font(em))
