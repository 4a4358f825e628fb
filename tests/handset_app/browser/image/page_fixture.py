#!/usr/bin/env python3
"""Writes the pictures of the card-layout test into a folder: a WBMP, an
animated GIF (delays 10, 100 and 500 ms, loop count 2, a transparent
index), a JPEG, an RGBA PNG, an 8-bit BMP, a 16-bit compact bitmap with a
colour key, a PNG larger than the browser area and a broken GIF."""
import struct
import sys
import zlib

from PIL import Image

out = sys.argv[1]


def path(name):
    return out + "/" + name


def pattern(w, h, seed):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37 + seed * 11) % 256, (y * 53 + seed * 29) % 256, ((x + y) * 19 + seed * 7) % 256)
                for y in range(h) for x in range(w)])
    return im


# WBMP type 0: 12 x 5, a checker of 3-pixel squares.
w, h = 12, 5
rows = b""
for y in range(h):
    bits = 0
    for x in range(16):
        bits = bits << 1 | (1 if x < w and (x // 3 + y) % 2 else 0)
    rows += struct.pack(">H", bits)
open(path("pic.wbmp"), "wb").write(bytes([0, 0, w, h]) + rows)

# WBMP of 200 x 4, wider than the browser area, in stripes of 7.
w, h = 200, 4
rows = b""
for y in range(h):
    bits = [1 if (x // 7 + y) % 2 else 0 for x in range(w)] + [0] * (-w % 8)
    rows += bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
open(path("wide.wbmp"), "wb").write(bytes([0, 0, 0x81, 0x48, h]) + rows)

# Animated GIF: three frames of 10 x 6, the last with a transparent hole.
frames = []
for k, colour in enumerate([(255, 0, 0), (0, 255, 0), (0, 0, 255)]):
    im = Image.new("P", (10, 6))
    im.putpalette(list(colour) + [255, 255, 0] + [0, 0, 0] * 254)
    im.putdata([1 if (x + y + k) % 4 == 0 else 0 for y in range(6) for x in range(10)])
    frames.append(im)
frames[0].save(path("anim.gif"), save_all=True, append_images=frames[1:], duration=[10, 100, 500], loop=2,
               transparency=1, disposal=1)

pattern(16, 8, 1).save(path("photo.jpg"), quality=90)

png = pattern(9, 7, 2).convert("RGBA")
png.putdata([(r, g, b, 255 if (x * 7 + y) % 3 else 0) for (r, g, b, _), x, y in
             ((png.getpixel((x, y)), x, y) for y in range(7) for x in range(9))])
png.save(path("pic.png"))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def smallest_window(name):
    """Deflates the image data again with the smallest window its raw size
    allows (Pillow always declares 32 KB, which the decoder refuses)."""
    data = open(path(name), "rb").read()
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    raw = w * h if colour == 3 else (w * h * depth + 7) // 8 * {2: 3, 4: 2, 6: 4}.get(colour, 1)
    bits = 8
    while bits < 15 and (1 << bits) < raw:
        bits += 1
    at, chunks, idat = 8, [], b""
    while at < len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        kind = data[at + 4:at + 8]
        if kind == b"IDAT":
            if not idat:
                chunks.append(None)
            idat += data[at + 8:at + 8 + n]
        else:
            chunks.append((kind, data[at + 8:at + 8 + n]))
        at += n + 12
    co = zlib.compressobj(9, zlib.DEFLATED, max(bits, 9))
    body = bytearray(co.compress(zlib.decompress(idat)) + co.flush())
    # No distance reaches past the raw size, so the header may declare the
    # smaller window.
    body[0] = (bits - 8) << 4 | 8
    body[1] &= 0xE0
    body[1] += 31 - ((body[0] << 8 | body[1]) % 31)
    out = data[:8] + b"".join(chunk(*c) if c else chunk(b"IDAT", bytes(body)) for c in chunks)
    open(path(name), "wb").write(out)


smallest_window("pic.png")

pattern(11, 6, 3).quantize(colors=16).save(path("pic.bmp"))

# Compact bitmap: 7 x 4, 16-bit big-endian, stride 16, colour key 0x1234.
cw, ch, stride, key = 7, 4, 16, 0x1234
body = b""
for y in range(ch):
    row = b"".join(struct.pack(">H", key if (x + y) % 5 == 0 else (x * 0x0841 + y * 0x1000) & 0xFFFF)
                   for x in range(cw))
    body += row + b"\0" * (stride - len(row))
open(path("pic.cbmp"), "wb").write(b"CF" + bytes([16, 2]) + struct.pack(">HHHHH", stride, cw, ch, 0, key) + b"\0\0" +
                                   body)

pattern(200, 150, 4).save(path("big.png"))

open(path("bad.gif"), "wb").write(open(path("anim.gif"), "rb").read()[:40])
