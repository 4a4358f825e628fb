#!/usr/bin/env python3
"""Checks a shot of the image deck against other decoders: each picture
of the folder decoded by netpbm (wbmptopbm, giftopnm for the GIF's frame
given, from 1, bmptopnm), djpeg (fast DCT, no fancy upsampling or smoothing), Pillow
(PNG, its alpha as a mask at 128) or its writer's own layout (the compact
bitmap), reduced to RGB 5-6-5 and looked for in the shot wherever the
page places it. Prints one line per picture: its name, the x and y where
it stands, and the number of its opaque pixels that differ (0 for a
match); transparent pixels must show the background."""
import io
import struct
import subprocess
import sys

from PIL import Image

shot = Image.open(sys.argv[1]).convert("RGB")
folder = sys.argv[2]
gif_frame = sys.argv[3]
background = shot.getpixel((shot.width - 2, shot.height // 2))


def q(p):
    return p[0] >> 3, p[1] >> 2, p[2] >> 3


def tool(*args):
    data = subprocess.run(args, check=True, capture_output=True).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def compact_bitmap(path):
    data = open(path, "rb").read()
    stride, w, h, _, key = struct.unpack(">HHHHH", data[4:14])
    im = Image.new("RGB", (w, h))
    opaque = set()
    for y in range(h):
        for x in range(w):
            v = struct.unpack(">H", data[16 + y * stride + 2 * x:18 + y * stride + 2 * x])[0]
            im.putpixel((x, y), ((v >> 11) << 3, (v >> 5 & 63) << 2, (v & 31) << 3))
            if v != key:
                opaque.add((x, y))
    return im, opaque


def everything(im):
    return {(x, y) for y in range(im.height) for x in range(im.width)}


png = Image.open(folder + "/pic.png").convert("RGBA")
cf, cf_opaque = compact_bitmap(folder + "/pic.cbmp")
pictures = [
    ("wbmp", tool("wbmptopbm", folder + "/pic.wbmp"), None),
    ("gif", tool("giftopnm", "--image=" + gif_frame, folder + "/anim.gif"), None),
    ("jpeg", tool("djpeg", "-dct", "fast", "-nosmooth", "-pnm", folder + "/photo.jpg"), None),
    ("png", png.convert("RGB"), {(x, y) for y in range(png.height) for x in range(png.width)
                                 if png.getpixel((x, y))[3] >= 128}),
    ("bmp", tool("bmptopnm", folder + "/pic.bmp"), None),
    ("cbmp", cf, cf_opaque),
]


pixels = [[q(shot.getpixel((x, y))) for x in range(shot.width)] for y in range(shot.height)]


def differences(want, x0, y0, limit):
    """The differing pixels of want at x0, y0, counted up to limit."""
    bad = 0
    for y, row in enumerate(want):
        line = pixels[y0 + y]
        for x, p in enumerate(row):
            if line[x0 + x] != p:
                bad += 1
                if bad >= limit:
                    return bad
    return bad


for name, im, opaque in pictures:
    opaque = opaque if opaque is not None else everything(im)
    want = [[q(im.getpixel((x, y))) if (x, y) in opaque else q(background) for x in range(im.width)]
            for y in range(im.height)]
    # The first place in reading order where it stands whole; else the
    # best one.
    found = None
    for y0 in range(0, shot.height - im.height + 1):
        for x0 in range(0, shot.width - im.width + 1):
            bad = differences(want, x0, y0, found[0] if found else im.width * im.height + 1)
            if found is None or bad < found[0]:
                found = (bad, x0, y0)
            if bad == 0:
                break
        if found[0] == 0:
            break
    bad, x0, y0 = found
    print(name, x0, y0, bad)
