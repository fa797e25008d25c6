# Writes RGB <-> HLS pairs from Python's colorsys on a grid, one per line:
#   r g b h l s   (all 0..1; h is the turn fraction colorsys uses)
import colorsys
import sys

steps = [i / 16 for i in range(17)]
with open(sys.argv[1], "w") as out:
    for r in steps:
        for g in steps:
            for b in steps:
                h, l, s = colorsys.rgb_to_hls(r, g, b)
                out.write(f"{r:.17g} {g:.17g} {b:.17g} {h:.17g} {l:.17g} {s:.17g}\n")
