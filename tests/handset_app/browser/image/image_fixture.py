#!/usr/bin/python3
"""Pictures for the browser image decoder tests, made by Pillow and
netpbm, decoded by Pillow or netpbm, reduced by the nearest-lower-neighbour
maps and written as the 16-bit pixels the decoders must give.

image_fixture.py DIR [--seeds SEEDS] writes into DIR the picture files and cases.tsv:
  name, file, requested width, requested height, output width, output
  height, expected pixels (R5 G6 B5, host byte order), expected mask (one
  bit a pixel, first pixel in the least significant bit) or "-", and the
  largest difference of a 5- or 6-bit component allowed (0: exact)
"""
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
# With "--seeds SEEDS", the smaller picture files are also copied into
# SEEDS (the image fuzz target's corpus).
seeds = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--seeds" else None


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


def reduce(rgb, w, h, rw, rh, bottom_up, alpha=None):
    """The output pixels and mask; the row map runs over the rows in file
    order."""
    ow, oh = out_size(w, h, rw, rh)
    rows = [i for i, e in enumerate(row_map(h, oh)) if e][:oh]
    if bottom_up:
        rows = [h - 1 - i for i in reversed(rows)]
    cols = kept_columns(w, ow)
    vals = []
    mask = bytearray()
    for y in rows:
        bits = bytearray((ow + 7) // 8)
        for k, x in enumerate(cols):
            r, g, b = rgb[y][x]
            opaque = alpha is None or alpha[y][x] >= 128
            # Transparent pixels carry no meaning; they read as 0 here.
            vals.append(rgb565(r, g, b) if opaque else 0)
            if opaque:
                bits[k // 8] |= 1 << (k % 8)
        mask += bits
    return ow, oh, struct.pack("=%dH" % len(vals), *vals), (bytes(mask) if alpha is not None else None)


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


def rows_of(im):
    w, h = im.size
    px = im.convert("RGB").load()
    return [[px[x, y] for x in range(w)] for y in range(h)]


def add(name, file, im_oracle, sizes, bottom_up=True):
    add_rows(name, file, im_oracle.size, rows_of(im_oracle), None, sizes, bottom_up)


def add_rows(name, file, size, rgb, alpha, sizes, bottom_up=False, tolerance=0):
    w, h = size
    for rw, rh in sizes:
        ow, oh, px, mask = reduce(rgb, w, h, rw, rh, bottom_up, alpha)
        ref = "%s.%dx%d.565" % (name, rw, rh)
        with open(path(ref), "wb") as f:
            f.write(px)
        mref = "-"
        if mask is not None:
            mref = ref + ".mask"
            with open(path(mref), "wb") as f:
                f.write(mask)
        cases.append((name, file, rw, rh, ow, oh, ref, mref, tolerance))


def pam_of(file):
    """netpbm's reading of a PNG: rows of RGB (high bytes of 16-bit
    samples) and the alpha rows, or None without alpha."""
    pam = subprocess.run(["pngtopam", "-alphapam", path(file)], check=True, capture_output=True).stdout
    head_end = pam.index(b"ENDHDR\n") + 7
    fields = dict(line.split(b" ", 1) for line in pam[:head_end].split(b"\n")[1:-2])
    w, h, depth, maxval = (int(fields[k]) for k in (b"WIDTH", b"HEIGHT", b"DEPTH", b"MAXVAL"))
    size = 2 if maxval > 255 else 1
    body = pam[head_end:]
    rgb, alpha = [], [] if depth in (2, 4) else None
    i = 0
    for y in range(h):
        row, arow = [], []
        for x in range(w):
            s = []
            for c in range(depth):
                v = body[i]  # the high byte of a 16-bit sample
                if maxval not in (255, 65535):
                    v = body[i] * 255 // maxval
                s.append(v)
                i += size
            if depth in (1, 2):
                row.append((s[0], s[0], s[0]))
            else:
                row.append(tuple(s[:3]))
            if alpha is not None:
                arow.append(s[-1])
        rgb.append(row)
        if alpha is not None:
            alpha.append(arow)
    data = open(path(file), "rb").read()
    if data[25] not in (4, 6) and b"tRNS" not in data:
        alpha = None  # -alphapam gives every picture an alpha plane
    elif data[25] in (0, 2):
        # This pngtopam ignores the transparent colour of gray and RGB
        # pictures; Pillow reads it.
        a = Image.open(path(file)).convert("RGBA").getchannel("A").load()
        alpha = [[a[x, y] for x in range(w)] for y in range(h)]
    return (w, h), rgb, alpha


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(name, w, h, depth, colour, rows, extra=b"", wbits=15):
    raw = b"".join(b"\0" + r for r in rows)
    co = zlib.compressobj(9, zlib.DEFLATED, wbits)
    body = co.compress(raw) + co.flush()
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0))
    data += extra + png_chunk(b"IDAT", body) + png_chunk(b"IEND", b"")
    with open(path(name), "wb") as f:
        f.write(data)
    return data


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

def window_bits(data):
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    raw = w * h if colour == 3 else (w * h * depth + 7) // 8 * {2: 3, 4: 2, 6: 4}.get(colour, 1)
    bits = 8
    while bits < 15 and (1 << bits) < raw:
        bits += 1
    return bits


def rewindow(name):
    """The file with its image data deflated with the smallest window its
    raw size allows, as libpng's own writer does (Pillow always declares
    32 KB)."""
    data = open(path(name), "rb").read()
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
    bits = window_bits(data)
    co = zlib.compressobj(9, zlib.DEFLATED, max(bits, 9))
    body = bytearray(co.compress(zlib.decompress(idat)) + co.flush())
    # zlib writes 9 bits at least; no distance reaches past the raw size, so
    # the header may declare the smaller window (as libpng's writer does).
    body[0] = (bits - 8) << 4 | 8
    body[1] &= 0xE0
    body[1] += 31 - ((body[0] << 8 | body[1]) % 31)
    body = bytes(body)
    out = data[:8] + b"".join(png_chunk(*c) if c else png_chunk(b"IDAT", body) for c in chunks)
    with open(path(name), "wb") as f:
        f.write(out)


def pnm(im, name, maxval=255):
    """A PPM or PAM file of the picture, at 8 or 16 bits."""
    w, h = im.size
    px = im.convert("RGBA").load()
    if im.mode == "RGBA":
        head = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL %d\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h, maxval)
        n = 4
    else:
        head = b"P6\n%d %d\n%d\n" % (w, h, maxval)
        n = 3
    body = bytearray()
    for y in range(h):
        for x in range(w):
            for c in px[x, y][:n]:
                if maxval == 255:
                    body.append(c)
                else:
                    body += struct.pack(">H", c * 256 + (x * 3 + y) % 256)
    with open(path(name), "wb") as f:
        f.write(head + body)


png_sizes = [(0, 0), (5, 4), (13, 100), (500, 500)]
for w, h in [(7, 5), (37, 21), (360, 330)]:
    base = pattern(w, h, w + 1)
    alpha = Image.new("L", (w, h))
    alpha.putdata([(x * 23 + y * 7) & 255 for y in range(h) for x in range(w)])
    rgba = base.copy()
    rgba.putalpha(alpha)
    pictures = {
        "rgb": base, "rgba": rgba, "l": base.convert("L"), "la": rgba.convert("LA"), "bw": base.convert("1"),
        "p": base.quantize(colors=100),
    }
    for kind, im in pictures.items():
        name = "png_%s_%dx%d" % (kind, w, h)
        im.save(path(name + ".png"))
        rewindow(name + ".png")
        size, rgb, a = pam_of(name + ".png")
        add_rows(name, name + ".png", size, rgb, a, png_sizes)
    ptrns = base.quantize(colors=50)
    name = "png_ptrns_%dx%d" % (w, h)
    ptrns.save(path(name + ".png"), transparency=3)
    rewindow(name + ".png")
    size, rgb, a = pam_of(name + ".png")
    add_rows(name, name + ".png", size, rgb, a, png_sizes)
    l4 = base.convert("L").point(lambda v: v & 0xF0)
    name = "png_gray4_%dx%d" % (w, h)
    l4.save(path(name + ".png"), bits=4)
    rewindow(name + ".png")
    size, rgb, a = pam_of(name + ".png")
    add_rows(name, name + ".png", size, rgb, a, png_sizes)
    # netpbm: interlaced, 16-bit, with alpha, a transparent colour.
    for kind, im, maxval, opts in [("i8", base, 255, ["-interlace"]), ("i16", base, 65535, ["-interlace"]),
                                   ("s16", base, 65535, []), ("ia", rgba, 255, ["-interlace"]),
                                   ("trns", base, 255, ["-transparent", "=rgb:%02x/%02x/%02x" % base.getpixel((1, 1))])]:
        name = "png_%s_%dx%d" % (kind, w, h)
        pnm(im, name + ".pnm", maxval)
        src = name + ".pnm"
        if im.mode == "RGBA":
            im.convert("RGB").save(path(name + ".ppm"))
            im.getchannel("A").save(path(name + ".alpha.pgm"))
            subprocess.run(["pnmtopng", "-alpha", path(name + ".alpha.pgm")] + opts + [path(name + ".ppm")],
                           check=True, stdout=open(path(name + ".png"), "wb"), stderr=subprocess.DEVNULL)
        else:
            subprocess.run(["pnmtopng"] + opts + [path(src)], check=True, stdout=open(path(name + ".png"), "wb"),
                           stderr=subprocess.DEVNULL)
        size, rgb, a = pam_of(name + ".png")
        add_rows(name, name + ".png", size, rgb, a, png_sizes)

def djpeg_rows(file):
    """djpeg's reading: fast integer DCT, no fancy upsampling (-nosmooth);
    block smoothing stays on for progressive files."""
    ppm = subprocess.run(["djpeg", "-dct", "fast", "-nosmooth", "-ppm", path(file)], check=True,
                         capture_output=True).stdout
    tmp = path(file + ".ppm")
    with open(tmp, "wb") as f:
        f.write(ppm)
    im = Image.open(tmp).convert("RGB")
    im.load()
    os.remove(tmp)
    return im.size, rows_of(im)


jpeg_sizes = [(0, 0), (100, 80), (9, 7), (500, 500)]
for w, h in [(37, 21), (160, 120), (640, 480)]:
    base = pattern(w, h, 5).resize((w, h))
    for kind, opts in [("q85", dict(quality=85)), ("q444", dict(quality=90, subsampling=0)),
                       ("q422", dict(quality=75, subsampling=1))]:
        name = "jpeg_%s_%dx%d" % (kind, w, h)
        base.save(path(name + ".jpg"), **opts)
        size, rgb = djpeg_rows(name + ".jpg")
        add_rows(name, name + ".jpg", size, rgb, None, jpeg_sizes)
    name = "jpeg_gray_%dx%d" % (w, h)
    base.convert("L").save(path(name + ".jpg"), quality=80)
    size, rgb = djpeg_rows(name + ".jpg")
    add_rows(name, name + ".jpg", size, rgb, None, jpeg_sizes)
    if w * h <= 160 * 120:
        # Progressive: its coefficient buffers must fit the largest block.
        name = "jpeg_prog_%dx%d" % (w, h)
        base.save(path(name + ".jpg"), quality=85, progressive=True)
        size, rgb = djpeg_rows(name + ".jpg")
        add_rows(name, name + ".jpg", size, rgb, None, jpeg_sizes, tolerance=6)

for w, h in [(1, 1), (9, 3), (64, 40), (333, 211)]:
    name = "wbmp_%dx%d" % (w, h)
    pattern(w, h, 2).convert("1").save(path(name + ".pbm"))
    subprocess.run(["pbmtowbmp", path(name + ".pbm")], check=True, stdout=open(path(name + ".wbmp"), "wb"),
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wbmptopbm", path(name + ".wbmp")], check=True, stdout=open(path(name + ".back.pbm"), "wb"),
                   stderr=subprocess.DEVNULL)
    oracle = Image.open(path(name + ".back.pbm"))
    add_rows(name, name + ".wbmp", oracle.size, rows_of(oracle), None, [(0, 0)])

# GIF: an animation with chosen delays and loop count, a still picture.
frames = [pattern(24, 16, k).quantize(colors=32) for k in range(3)]
frames[0].save(path("gif_anim.gif"), save_all=True, append_images=frames[1:], duration=[10, 100, 500], loop=2,
               disposal=1)
frames[0].save(path("gif_still.gif"))
frames[0].save(path("gif_zero_d2.gif"), save_all=True, append_images=frames[1:], duration=0, loop=0, disposal=2)
frames[0].save(path("gif_zero_d1.gif"), save_all=True, append_images=frames[1:], duration=0, loop=0, disposal=1)
# Large enough that the code table fills and is cleared.
pattern(300, 200, 6).quantize(colors=256).save(path("gif_large.gif"))
for file in ("gif_anim.gif", "gif_still.gif", "gif_large.gif"):
    subprocess.run(["giftopnm", path(file)], check=True, stdout=open(path(file + ".ppm"), "wb"), stderr=subprocess.DEVNULL)
    first = Image.open(path(file + ".ppm"))
    add_rows(file[:-4], file, first.size, rows_of(first), None, [(0, 0)])

pattern(640, 480, 9).save(path("jpeg_big_progressive.jpg"), quality=85, progressive=True)


# GIF composition: a stream written here image by image (offsets, local
# palettes, interlacing, transparency, every disposal, an image reaching
# past the screen), each image decoded alone by giftopnm and composed on
# the screen by GIF89a's rules. Written as gif_compose.gif with, for each
# frame N, gif_compose.N.rgb (R5 G6 B5) and gif_compose.N.mask.
def lzw_literal(indices):
    """LZW codes of 9 bits (minimum code size 8): literals with a clear code
    often enough that the table never widens the codes."""
    codes = [256]
    for k, i in enumerate(indices):
        if k and k % 250 == 0:
            codes.append(256)
        codes.append(i)
    codes.append(257)
    return lzw_pack(codes)


def lzw_pack(codes):
    acc, bits, out = 0, 0, bytearray()
    for c in codes:
        acc |= c << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for k in range(0, len(data), 255):
        out += bytes([len(data[k:k + 255])]) + data[k:k + 255]
    return bytes(out) + b"\0"


def palette_bytes(pal):
    size = 2
    while size < len(pal):
        size *= 2
    flat = bytearray()
    for c in pal + [(0, 0, 0)] * (size - len(pal)):
        flat += bytes(c)
    return size.bit_length() - 2, bytes(flat)


def interlaced_order(h):
    return [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]


def gif_stream(sw, sh, global_pal, background, images, loop=None, lzw=lzw_literal):
    bits, flat = palette_bytes(global_pal)
    out = bytearray(b"GIF89a" + struct.pack("<HH", sw, sh) + bytes([0xF0 | bits, background, 0]) + flat)
    if loop is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\0"
    for im in images:
        transparent = im.get("transparent")
        packed = im.get("disposal", 0) << 2 | (1 if transparent is not None else 0)
        out += b"\x21\xf9\x04" + bytes([packed]) + struct.pack("<H", im.get("delay", 0)) + bytes([transparent or 0, 0])
        flags = 0x40 if im.get("interlaced") else 0
        local = b""
        if "palette" in im:
            lbits, local = palette_bytes(im["palette"])
            flags |= 0x80 | lbits
        out += b"\x2c" + struct.pack("<HHHH", im["left"], im["top"], im["w"], im["h"]) + bytes([flags]) + local
        rows = interlaced_order(im["h"]) if im.get("interlaced") else range(im["h"])
        stream = [im["pixels"][y * im["w"] + x] for y in rows for x in range(im["w"])]
        out += b"\x08" + sub_blocks(lzw(stream))
    return bytes(out + b"\x3b")


def gif_image(left, top, w, h, colours, seed, **kw):
    return dict(left=left, top=top, w=w, h=h, pixels=[(x * 3 + y * 5 + seed) % colours for y in range(h) for x in range(w)],
                **kw)


compose_pal = [((k * 40) & 255, (k * 90) & 255, (255 - k * 30) & 255) for k in range(6)]
compose_images = [
    gif_image(2, 1, 10, 6, 6, 0, disposal=1),
    gif_image(8, 4, 10, 6, 6, 1, disposal=2, transparent=3),
    gif_image(0, 0, 6, 9, 4, 2, disposal=3, interlaced=True,
              palette=[(250, 10, 10), (10, 250, 10), (10, 10, 250), (250, 250, 10)]),
    gif_image(15, 8, 10, 10, 6, 3, disposal=0, transparent=0),
    gif_image(4, 2, 5, 5, 6, 4, disposal=2, transparent=5),
    gif_image(1, 1, 3, 3, 6, 5, disposal=1),
]
compose_w, compose_h = 20, 12
with open(path("gif_compose.gif"), "wb") as f:
    f.write(gif_stream(compose_w, compose_h, compose_pal, 4, compose_images, loop=0))


def cropped(im):
    """The part of an image on the screen (giftopnm refuses the rest)."""
    w, h = min(im["w"], compose_w - im["left"]), min(im["h"], compose_h - im["top"])
    return dict(im, w=w, h=h, pixels=[im["pixels"][y * im["w"] + x] for y in range(h) for x in range(w)])


compose_images = [cropped(im) for im in compose_images]
with open(path("gif_compose_on_screen.gif"), "wb") as f:
    f.write(gif_stream(compose_w, compose_h, compose_pal, 4, compose_images, loop=0))
background = compose_pal[4]
canvas = [[background] * compose_w for _ in range(compose_h)]
alpha = [[0] * compose_w for _ in range(compose_h)]
saved = None
previous = None
for n, im in enumerate(compose_images):
    subprocess.run(["giftopnm", "-image=%d" % (n + 1), "-alphaout=" + path("gif_frame.pgm"),
                    path("gif_compose_on_screen.gif")],
                   check=True, stdout=open(path("gif_frame.ppm"), "wb"), stderr=subprocess.DEVNULL)
    rgb = Image.open(path("gif_frame.ppm")).convert("RGB")
    assert rgb.size == (im["w"], im["h"])
    a = Image.open(path("gif_frame.pgm")).convert("L") if im.get("transparent") is not None else None
    if previous is not None:
        if previous["disposal"] == 2:
            for y in range(previous["top"], min(previous["top"] + previous["h"], compose_h)):
                for x in range(previous["left"], min(previous["left"] + previous["w"], compose_w)):
                    canvas[y][x], alpha[y][x] = background, 0
        elif previous["disposal"] == 3:
            canvas, alpha = saved
    if im["disposal"] == 3:
        saved = ([row[:] for row in canvas], [row[:] for row in alpha])
    for y in range(im["h"]):
        for x in range(im["w"]):
            sx, sy = im["left"] + x, im["top"] + y
            if sx >= compose_w or sy >= compose_h or (a is not None and a.getpixel((x, y)) == 0):
                continue
            canvas[sy][sx], alpha[sy][sx] = rgb.getpixel((x, y)), 255
    previous = im
    with open(path("gif_compose.%d.rgb" % n), "wb") as f:
        f.write(struct.pack("=%dH" % (compose_w * compose_h), *[rgb565(*canvas[y][x]) for y in range(compose_h)
                                                               for x in range(compose_w)]))
    with open(path("gif_compose.%d.mask" % n), "wb") as f:
        mask = bytearray()
        for y in range(compose_h):
            bits = bytearray((compose_w + 7) // 8)
            for x in range(compose_w):
                if alpha[y][x]:
                    bits[x // 8] |= 1 << (x % 8)
            mask += bits
        f.write(bytes(mask))
os.remove(path("gif_frame.ppm"))
os.remove(path("gif_frame.pgm"))


# Broken LZW: a code beyond the table right after the clear code, and the
# image data cut in the middle of an image.
def lzw_bad_code(indices):
    return lzw_pack([256] + indices[:2] + [400] + indices[2:] + [257])


with open(path("gif_bad_lzw.gif"), "wb") as f:
    f.write(gif_stream(8, 8, compose_pal, 0, [gif_image(0, 0, 8, 8, 6, 0)], lzw=lzw_bad_code))
whole = gif_stream(8, 8, compose_pal, 0, [gif_image(0, 0, 8, 8, 6, 0)])
with open(path("gif_cut_lzw.gif"), "wb") as f:
    f.write(whole[:len(whole) - 40])

with open(path("cases.tsv"), "w") as f:
    for c in cases:
        f.write("\t".join(str(v) for v in c) + "\n")

if seeds:
    os.makedirs(seeds, exist_ok=True)
    for name in sorted(os.listdir(out)):
        if name.rsplit(".", 1)[-1] in ("gif", "png", "jpg", "bmp", "wbmp") and os.path.getsize(path(name)) <= 16384:
            with open(path(name), "rb") as src, open(os.path.join(seeds, name), "wb") as dst:
                dst.write(src.read())
