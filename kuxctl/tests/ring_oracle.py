# Writes the colour browser's ring as Python's colorsys sees it: every pixel
# of the ring away from its rims and ticks, "x y r g b", with the hue of the
# pixel's angle at lightness 0.5 and saturation 1.
import colorsys
import math
import sys

with open(sys.argv[1], "w") as out:
    for y in range(181):
        for x in range(181):
            r2 = (x - 90) ** 2 + (y - 90) ** 2
            if not (75 ** 2 <= r2 <= 83 ** 2):
                continue
            hue = math.degrees(math.atan2(y - 90, x - 90)) % 360
            rgb = colorsys.hls_to_rgb(hue / 360, 0.5, 1.0)
            out.write("%d %d %s\n" % (x, y, " ".join(str(int(c * 255)) for c in rgb)))
