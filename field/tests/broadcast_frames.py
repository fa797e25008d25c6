"""Turns the real broadcast frames into processing pictures for the tests.

usage: broadcast_frames.py data_dir out_dir
For every frameNN.jpg: decodes it (PIL), scales it to 320x240, stores it as
raw RGB with row 0 at the bottom (out_dir/frameNN.rgb). Frames of the right
end are mirrored left to right. out_dir/frameNN.landmarks gets the clicked
landmarks in the same picture: "index x y" in pixels of a 1280x720 display
picture (origin lower left), mirrored and renumbered to the left end where
the frame was mirrored."""
import os
import sys

from PIL import Image

data_dir, out_dir = sys.argv[1], sys.argv[2]
W, H = 320, 240
DISPLAY_W = 1280


def mirrored_index(i):
    # x -> pitch width - x: right-end corners and areas become left-end ones.
    if i < 12:
        return (i + 6) % 12
    if 12 <= i <= 26:
        return i + 20
    if 32 <= i <= 46:
        return i - 20
    return i


for name in sorted(os.listdir(data_dir)):
    if not (name.startswith("frame") and name.endswith(".jpg")):
        continue
    stem = name[:-4]
    with open(os.path.join(data_dir, stem + ".txt")) as f:
        lines = f.read().splitlines()
    right = "shown: right" in lines[0]
    img = Image.open(os.path.join(data_dir, name)).convert("RGB")
    img = img.resize((W, H), Image.BILINEAR)
    if right:
        img = img.transpose(Image.FLIP_LEFT_RIGHT)
    img = img.transpose(Image.FLIP_TOP_BOTTOM)
    with open(os.path.join(out_dir, stem + ".rgb"), "wb") as f:
        f.write(img.tobytes())
    with open(os.path.join(out_dir, stem + ".landmarks"), "w") as f:
        for line in lines[1:]:
            parts = line.split()
            if len(parts) != 3:
                continue
            i, x, y = int(parts[0]), float(parts[1]), float(parts[2])
            if right:
                i, x = mirrored_index(i), DISPLAY_W - 1 - x
            f.write("%d %r %r\n" % (i, x, y))
