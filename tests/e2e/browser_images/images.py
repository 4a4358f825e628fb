#!/usr/bin/env python3
"""Writes the pictures of the booted browser's image deck into a folder,
each format as its usual writer makes it: a WBMP, a GIF of three frames
(2 s, 1 s and 1 s, loop count 1), a JPEG, an RGBA PNG and an 8-bit BMP by Pillow,
and a 16-bit compact bitmap with a colour key."""
import struct
import sys

from PIL import Image

out = sys.argv[1]
W, H = 40, 12


def path(name):
    return out + "/" + name


def pattern(seed):
    im = Image.new("RGB", (W, H))
    im.putdata([((x * 6 + seed * 40) % 256, (y * 20 + seed * 70) % 256, ((x + y) * 5 + seed * 90) % 256)
                for y in range(H) for x in range(W)])
    return im


# WBMP type 0: diagonal stripes.
rows = b""
for y in range(H):
    bits = [1 if (x + y) // 3 % 2 else 0 for x in range(W)] + [0] * (-W % 8)
    rows += bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
open(path("pic.wbmp"), "wb").write(bytes([0, 0, W, H]) + rows)

# GIF: a bar moving right, red, green and blue frames.
frames = []
for k, colour in enumerate([(255, 0, 0), (0, 160, 0), (0, 0, 255)]):
    im = Image.new("P", (W, H))
    im.putpalette([255, 255, 255] + list(colour) + [0, 0, 0] * 254)
    im.putdata([1 if k * 13 <= x < k * 13 + 14 or y in (0, H - 1) else 0 for y in range(H) for x in range(W)])
    frames.append(im)
frames[0].save(path("anim.gif"), save_all=True, append_images=frames[1:], duration=[2000, 1000, 1000], loop=1,
               disposal=1)

pattern(1).save(path("photo.jpg"), quality=90)

png = pattern(2).convert("RGBA")
png.putdata([(r, g, b, 0 if (x // 4 + y // 4) % 3 == 0 else 255) for (r, g, b, _), x, y in
             ((png.getpixel((x, y)), x, y) for y in range(H) for x in range(W))])
png.save(path("pic.png"))

pattern(3).quantize(colors=32).save(path("pic.bmp"))

# Compact bitmap: 16-bit big-endian, colour key 0x1234 in a checker.
stride, key = W * 2 + 4, 0x1234
body = b""
for y in range(H):
    row = b"".join(struct.pack(">H", key if (x // 5 + y // 3) % 2 == 0 else (x * 0x0841 + y * 0x1800) & 0xFFFF)
                   for x in range(W))
    body += row + b"\0" * (stride - len(row))
open(path("pic.cbmp"), "wb").write(b"CF" + bytes([16, 2]) + struct.pack(">HHHHH", stride, W, H, 0, key) + b"\0\0" + body)
