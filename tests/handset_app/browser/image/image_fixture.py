#!/usr/bin/python3
"""Pictures for the browser image decoder tests, made by Pillow and
netpbm, decoded by Pillow or netpbm, reduced by the nearest-lower-neighbour
maps and written as the 16-bit pixels the decoders must give.

image_fixture.py DIR writes into DIR the picture files and cases.tsv:
  name, file, requested width, requested height, output width, output
  height, expected pixels (R5 G6 B5, host byte order)
"""
import os
import struct
import subprocess
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def pattern(w, h, seed):
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 37 + y * 11 + seed * 53) & 255, (x * 5 + y * 29 + seed) & 255, (x * y + seed * 7) & 255)
    return im


def row_map(src, dst):
    if dst >= src:
        return list(range(1, src + 1))
    ratio = dst * 65536 // src
    m, j, n = [], 0, 1
    for i in range(src):
        if (i * ratio) >> 16 == j:
            m.append(n)
            n += 1
            j += 1
        else:
            m.append(0)
    if n - 1 < dst:
        m[-1] = n
    return m


def kept_columns(src, dst):
    if dst >= src:
        return list(range(src))
    return [k * src // dst for k in range(dst)]


def out_size(w, h, rw, rh):
    if rw == 0:
        return w, h
    return min(rw, w, 320), min(rh, h, 320)


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def reduce(rgb, w, h, rw, rh, bottom_up):
    """The output pixels; the row map runs over the rows in file order."""
    ow, oh = out_size(w, h, rw, rh)
    rows = [i for i, e in enumerate(row_map(h, oh)) if e][:oh]
    if bottom_up:
        rows = [h - 1 - i for i in reversed(rows)]
    cols = kept_columns(w, ow)
    px = rgb.load()
    vals = []
    for y in rows:
        for x in cols:
            vals.append(rgb565(*px[x, y][:3]))
    return ow, oh, struct.pack("=%dH" % len(vals), *vals)


def netpbm_rgb(file):
    ppm = subprocess.run(["bmptopnm", path(file)], check=True, capture_output=True).stdout
    pnm = path(file + ".pnm")
    with open(pnm, "wb") as f:
        f.write(ppm)
    im = Image.open(pnm).convert("RGB")
    im.load()
    os.remove(pnm)
    return im


rle8_bmp = None


def rle8_encode(im):
    """RLE8 rows, bottom-up, as runs, absolute runs and end-of-line."""
    w, h = im.size
    data = list(im.getdata())
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = data[y * w:(y + 1) * w]
        x = 0
        while x < w:
            n = 1
            while x + n < w and n < 255 and row[x + n] == row[x]:
                n += 1
            if n >= 2 or w - x < 3:
                out += bytes([n, row[x]])
                x += n
                continue
            m = 1
            while x + m < w and m < 255 and (x + m + 1 >= w or row[x + m] != row[x + m + 1]):
                m += 1
            if m < 3:
                out += bytes([1, row[x]])
                x += 1
                continue
            out += bytes([0, m]) + bytes(row[x:x + m])
            if m & 1:
                out += b"\0"
            x += m
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


def write_rle8(im, name):
    pal = im.getpalette()[:768]
    pal += [0] * (768 - len(pal))
    body = rle8_encode(im)
    w, h = im.size
    palette = b"".join(bytes([pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0]) for i in range(256))
    off = 14 + 40 + len(palette)
    head = b"BM" + struct.pack("<IHHI", off + len(body), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(body), 2835, 2835, 256, 0)
    with open(path(name), "wb") as f:
        f.write(head + info + palette + body)


cases = []


def add(name, file, im_oracle, sizes, bottom_up=True):
    w, h = im_oracle.size
    for rw, rh in sizes:
        ow, oh, px = reduce(im_oracle, w, h, rw, rh, bottom_up)
        ref = "%s.%dx%d.565" % (name, rw, rh)
        with open(path(ref), "wb") as f:
            f.write(px)
        cases.append((name, file, rw, rh, ow, oh, ref))


sizes = [(0, 0), (4, 3), (7, 100), (500, 500)]
for w, h in [(4, 3), (5, 4), (9, 5), (33, 17), (400, 350)]:
    base = pattern(w, h, w)
    pal8 = base.quantize(colors=200)
    name = "pal8_%dx%d" % (w, h)
    pal8.save(path(name + ".bmp"))
    add(name, name + ".bmp", netpbm_rgb(name + ".bmp"), sizes)
    one = base.convert("1")
    name = "bit1_%dx%d" % (w, h)
    one.save(path(name + ".bmp"))
    add(name, name + ".bmp", netpbm_rgb(name + ".bmp"), sizes)
    name = "rle8_%dx%d" % (w, h)
    posterised = pattern(w, h, 3).quantize(colors=6)
    write_rle8(posterised, name + ".bmp")
    oracle = Image.open(path(name + ".bmp")).convert("RGB")
    add(name, name + ".bmp", oracle, sizes)

with open(path("cases.tsv"), "w") as f:
    for c in cases:
        f.write("\t".join(str(v) for v in c) + "\n")
