"""Reads a picture with PIL and writes its pixels as raw RGB bytes, bottom
row first (the order the application keeps pictures in)."""
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
open(sys.argv[2], "wb").write(image.transpose(Image.FLIP_TOP_BOTTOM).tobytes())
