#!/usr/bin/env python3
"""Renders a text with PIL's ImageFont in monochrome (fontmode "1") for the
TrueType comparison: font, pixel size, WxH, pen column, baseline row, output
PBM, text. Writes the text's advance width beside it (OUTPUT.length)."""
import sys

from PIL import Image, ImageDraw, ImageFont

font_path, size, dims, left, baseline, out, text = sys.argv[1:8]
width, height = (int(v) for v in dims.split("x"))
# The basic layout: FreeType's hinted advances, no shaping engine.
font = ImageFont.truetype(font_path, int(size), layout_engine=ImageFont.Layout.BASIC)
# PBM bits are 1 for black: ink is drawn black on white.
image = Image.new("1", (width, height), 1)
draw = ImageDraw.Draw(image)
draw.fontmode = "1"
draw.text((int(left), int(baseline)), text, font=font, fill=0, anchor="ls")
image.save(out)
with open(out + ".length", "w") as f:
    f.write(str(int(font.getlength(text, mode="1"))))
