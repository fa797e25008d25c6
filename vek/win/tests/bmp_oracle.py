# Prints a BMP file's size and pixels as PIL reads them, rows from the top:
#   bmp_oracle.py FILE  ->  "W H" then one "r g b" line per pixel
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
print(*image.size)
for y in range(image.size[1]):
    for x in range(image.size[0]):
        print(*image.getpixel((x, y)))
