# Writes the inner colours of a saturation bar and a lightness bar from
# Python's colorsys, one "r g b" line per pixel (rows from the bottom):
#   bars_oracle.py OUT WIDTH HEIGHT HUE_DEGREES LIGHTNESS SATURATION
import colorsys
import sys

out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
hue, lightness, saturation = float(sys.argv[4]) / 360, float(sys.argv[5]), float(sys.argv[6])


def byte(v):
    return min(255, max(0, int(v * 255)))


with open(out, "w") as f:
    for y in range(height):  # saturation bar: saturation across
        for x in range(width):
            f.write("%d %d %d\n" % tuple(byte(c) for c in colorsys.hls_to_rgb(hue, lightness, x / width)))
    for y in range(height):  # lightness bar: lightness upward
        for x in range(width):
            f.write("%d %d %d\n" % tuple(byte(c) for c in colorsys.hls_to_rgb(hue, y / height, saturation)))
