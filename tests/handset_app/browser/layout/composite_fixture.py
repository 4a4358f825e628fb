#!/usr/bin/python3
"""Pictures for the composition tests, written by Pillow, and the area
Pillow composes from them.

composite_fixture.py DIR writes into DIR:
  tile.png   a 3 x 2 RGB tile
  anim.gif   a 4 x 3 two-frame GIF (100 ms a frame, looping), its centre
             pixels transparent in both frames
  expected.tsv  one line per row of a 10 x 8 area: the R5 G6 B5 values of
             the tile repeated from the area's corner, then frame 2 of the
             GIF doubled (nearest neighbour) to 8 x 6 at 1,1 where it is not
             transparent
"""
import os
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

tile = Image.new("RGB", (3, 2))
tile.putdata([(250, 10, 10), (10, 240, 20), (30, 40, 230), (200, 200, 16), (16, 200, 200), (129, 66, 33)])
tile.save(os.path.join(out, "tile.png"))

palette = [255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 200, 100, 50] + [0] * (256 * 3 - 18)


def frame(indices):
    im = Image.new("P", (4, 3))
    im.putpalette(palette)
    im.putdata(indices)
    return im


# Index 4 is transparent; the frames differ at every other pixel.
one = frame([0, 1, 2, 3, 1, 4, 4, 0, 2, 3, 0, 1])
two = frame([3, 2, 1, 0, 5, 4, 4, 2, 1, 0, 3, 5])
one.save(os.path.join(out, "anim.gif"), save_all=True, append_images=[two], duration=100, loop=0, transparency=4,
         disposal=1, optimize=False)

# Read back by Pillow: the oracle of what is shown.
tile_rgb = Image.open(os.path.join(out, "tile.png")).convert("RGB")
gif = Image.open(os.path.join(out, "anim.gif"))
gif.seek(1)
shown = gif.convert("RGBA").resize((8, 6), Image.NEAREST)


def rgb565(r, g, b):
    c = r << 16 | g << 8 | b
    return ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | (c >> 3) & 0x1F


area = Image.new("RGBA", (10, 8), (0, 0, 0, 255))
for y in range(8):
    for x in range(10):
        area.putpixel((x, y), tile_rgb.getpixel((x % 3, y % 2)) + (255,))
for y in range(6):
    for x in range(8):
        p = shown.getpixel((x, y))
        if p[3] != 0:
            area.putpixel((x + 1, y + 1), p)
with open(os.path.join(out, "expected.tsv"), "w") as f:
    for y in range(8):
        f.write("\t".join(str(rgb565(*area.getpixel((x, y))[:3])) for x in range(10)) + "\n")
