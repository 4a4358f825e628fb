#!/usr/bin/python3
"""Pictures for the image codec tests, made by Pillow, netpbm and
libjpeg-turbo's tools, with their pixels as those tools read them.

image_fixture.py DIR writes into DIR:
  cases.tsv   name, object type, file, width, height, reference (raw RGB at
              native size, as Pillow, netpbm or djpeg decode the file)
  anim.tsv    the animated GIF: loop count (Pillow), then a row per frame
              (giftext): index, delay, disposal, reference
  jpeg.tsv    JPEG scales: file, M (djpeg -scale M/8), width, height, reference
  thumbs.tsv  JPEG thumbnails: file, width, height, reference, what
              djpeg -verbose reports of the JFIF extension
and square.png (4 x 4), orange.png (one pixel 0xFF 0x80 0x00) and huge.*,
pictures whose headers claim sides far beyond what is decoded.
"""
import os
import re
import subprocess
import struct
import sys
import zlib

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def raw(image, name):
    with open(path(name), "wb") as f:
        f.write(image.convert("RGB").tobytes())
    return name


def pattern(w, h, seed):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37 + y * 11 + seed) % 256, (x * 5 + y * 53 + 2 * seed) % 256, (x * y * 7 + seed * 3) % 256)
                for y in range(h) for x in range(w)])
    return im


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


cases = []


def case(name, kind, file, image):
    cases.append((name, kind, file, image.width, image.height, raw(image, name + ".rgb")))


JPEG, GIF, WBMP, PNG, BMP = 8, 9, 23, 24, 32

rgb = pattern(37, 23, 1)
palette = pattern(19, 11, 2).quantize(16)
bits = pattern(21, 9, 3).convert("L").point(lambda v: 255 if v > 127 else 0).convert("1")

rgb.save(path("rgb.png"))
case("png_rgb", PNG, "rgb.png", rgb)
palette.save(path("palette.png"))
case("png_palette", PNG, "palette.png", palette)
bits.save(path("bits.png"))
case("png_bits", PNG, "bits.png", bits)
gray_alpha = pattern(13, 7, 4).convert("LA")
gray_alpha.save(path("gray_alpha.png"))
case("png_gray_alpha", PNG, "gray_alpha.png", gray_alpha)
rgba = pattern(15, 10, 5).convert("RGBA")
rgba.putalpha(Image.new("L", (15, 10), 77))
rgba.save(path("rgba.png"))
case("png_rgba", PNG, "rgba.png", rgba)
transparent = palette.copy()
transparent.save(path("trns.png"), transparency=0)
case("png_trns", PNG, "trns.png", transparent)
# netpbm's writer, interlaced (Adam7).
rgb.save(path("rgb.ppm"))
with open(path("interlaced.png"), "wb") as f:
    f.write(run(["pnmtopng", "-interlace", path("rgb.ppm")]).stdout)
case("png_interlaced", PNG, "interlaced.png", rgb)

rgb.save(path("rgb24.bmp"))
case("bmp_24", BMP, "rgb24.bmp", rgb)
palette.save(path("pal8.bmp"))
case("bmp_8", BMP, "pal8.bmp", palette)
bits.save(path("bits1.bmp"))
case("bmp_1", BMP, "bits1.bmp", bits)
rgba.save(path("rgba32.bmp"))
case("bmp_32", BMP, "rgba32.bmp", rgba)
palette.convert("RGB").save(path("pal.ppm"))
with open(path("pal4.bmp"), "wb") as f:
    f.write(run(["ppmtobmp", "-bpp", "4", path("pal.ppm")]).stdout)
case("bmp_4", BMP, "pal4.bmp", palette)
# The 24-bit bitmap with its rows top-down (a negative height).
data = bytearray(open(path("rgb24.bmp"), "rb").read())
offset = int.from_bytes(data[10:14], "little")
stride = (rgb.width * 3 + 3) // 4 * 4
rows = [data[offset + i * stride: offset + (i + 1) * stride] for i in range(rgb.height)]
data[22:26] = (-rgb.height).to_bytes(4, "little", signed=True)
data[offset:offset + stride * rgb.height] = b"".join(reversed(rows))
open(path("topdown.bmp"), "wb").write(data)
case("bmp_topdown", BMP, "topdown.bmp", rgb)


# Bitmaps Pillow reads but does not write: 16 bits with 5-6-5 bit fields,
# 16 bits 5-5-5, and the 12-byte core header; Pillow's reading is the
# reference.
def bitmap(name, header, bpp, compression, pixel, masks=b"", core=False):
    w, h = rgb.width, rgb.height
    stride = (w * bpp + 31) // 32 * 4
    rows = b""
    for y in reversed(range(h)):
        line = b"".join(pixel(*rgb.getpixel((x, y))) for x in range(w))
        rows += line + b"\0" * (stride - len(line))
    if core:
        info = struct.pack("<IHHHH", 12, w, h, 1, bpp)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, h, 1, bpp, compression, len(rows), 2835, 2835, 0, 0)
        info += b"\0" * (header - 40)
    offset = 14 + len(info) + len(masks)
    data = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + masks + rows
    open(path(name), "wb").write(data)
    return Image.open(path(name))


p565 = lambda r, g, b: struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
p555 = lambda r, g, b: struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
bgr = lambda r, g, b: bytes([b, g, r])
case("bmp_16_565", BMP, "rgb565.bmp",
     bitmap("rgb565.bmp", 40, 16, 3, p565, struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
case("bmp_16_555", BMP, "rgb555.bmp", bitmap("rgb555.bmp", 40, 16, 0, p555))
case("bmp_core", BMP, "core.bmp", bitmap("core.bmp", 12, 24, 0, bgr, core=True))

palette.save(path("still.gif"))
case("gif_still", GIF, "still.gif", palette)
# A still picture with a transparent colour (index 0); its indices beside it.
palette.save(path("transparent.gif"), transparency=0)
open(path("transparent.idx"), "wb").write(bytes(palette.getdata()))
raw(palette, "transparent.rgb")
tall = pattern(19, 23, 6).quantize(32)
tall.save(path("interlaced.gif"), interlace=True)
case("gif_interlaced", GIF, "interlaced.gif", tall)

bits.save(path("bits.pbm"))
with open(path("bits.wbmp"), "wb") as f:
    f.write(run(["pbmtowbmp", path("bits.pbm")]).stdout)
# netpbm's reader gives the reference.
back = run(["wbmptopbm", path("bits.wbmp")]).stdout
open(path("bits_back.pbm"), "wb").write(back)
case("wbmp", WBMP, "bits.wbmp", Image.open(path("bits_back.pbm")))

with open(path("cases.tsv"), "w") as f:
    for row in cases:
        f.write("\t".join(str(c) for c in row) + "\n")

# An animation of three frames covering the canvas.
frames = [pattern(8, 6, 10 + i).quantize(8) for i in range(3)]
frames[0].save(path("anim.gif"), save_all=True, append_images=frames[1:], duration=[100, 250, 70], loop=2,
               disposal=[0, 1, 2])
opened = Image.open(path("anim.gif"))
text = run(["giftext", path("anim.gif")]).stdout.decode()
delays = [int(v) for v in re.findall(r"DelayTime: (\d+)", text)]
disposals = [int(v) for v in re.findall(r"Disposal Mode: (\d+)", text)]
images = len(re.findall(r"^Image #\d+:", text, re.M))
assert images == 3 and len(delays) == 3, text
with open(path("anim.tsv"), "w") as f:
    f.write("%d\n" % opened.info.get("loop", 1))
    for i in range(images):
        opened.seek(i)
        f.write("%d\t%d\t%d\t%s\n" % (i, delays[i], disposals[i], raw(opened, "anim_%d.rgb" % i)))

# Partial frames with each disposal, written by giflib's gifbuild from its
# text form: a red canvas (kept), a green box (restore previous), a blue
# box (restore background), a green box. disposal.tsv: a row per frame with
# its reference as Pillow composes it.
lines = ["screen width 8", "screen height 6", "screen colors 4", "screen background 0", "pixel aspect byte 0", "",
         "screen map", "\tsort flag off", "\trgb 000 000 000", "\trgb 255 000 000", "\trgb 000 255 000",
         "\trgb 000 000 255", "end", ""]
boxes = [(0, 0, 8, 6, 1, 1), (2, 1, 4, 3, 2, 3), (1, 2, 3, 2, 3, 2), (5, 0, 2, 2, 2, 1)]
for i, (left, top, w, h, colour, disposal) in enumerate(boxes):
    lines += ["graphics control", "\tdisposal mode %d" % disposal, "\tuser input flag off", "\tdelay 5",
              "\ttransparent index -1", "end", "", "image # %d" % (i + 1), "image left %d" % left, "image top %d" % top,
              "image bits %d by %d hex" % (w, h)]
    lines += [("%02x" % colour) * w for _ in range(h)] + [""]
open(path("disposal.txt"), "w").write("\n".join(lines) + "\n")
with open(path("disposal.gif"), "wb") as f:
    f.write(run(["gifbuild", path("disposal.txt")]).stdout)
opened = Image.open(path("disposal.gif"))
with open(path("disposal.tsv"), "w") as f:
    for i in range(opened.n_frames):
        opened.seek(i)
        f.write("%d\t%s\n" % (i, raw(opened, "disposal_%d.rgb" % i)))

# JPEG at the DCT scales, decoded by djpeg.
pattern(64, 48, 7).save(path("main.jpg"), quality=90)
with open(path("jpeg.tsv"), "w") as f:
    for m in (1, 2, 4, 8):
        ppm = run(["djpeg", "-scale", "%d/8" % m, "-ppm", path("main.jpg")]).stdout
        open(path("main_%d.ppm" % m), "wb").write(ppm)
        im = Image.open(path("main_%d.ppm" % m))
        f.write("main.jpg\t%d\t%d\t%d\t%s\n" % (m, im.width, im.height, raw(im, "main_%d.rgb" % m)))

# Thumbnails in JFIF extension segments after the leading JFIF one.
main = open(path("main.jpg"), "rb").read()
assert main[2:4] == b"\xff\xe0" and main[6:11] == b"JFIF\0"
jfif_end = 4 + int.from_bytes(main[4:6], "big")


def with_app0(name, body):
    segment = b"\xff\xe0" + (len(body) + 2).to_bytes(2, "big") + body
    open(path(name), "wb").write(main[:jfif_end] + segment + main[jfif_end:])
    return run(["djpeg", "-verbose", "-ppm", "-outfile", os.devnull, path(name)]).stderr.decode()


pattern(16, 12, 8).save(path("thumb.jpg"), quality=80)
thumb = open(path("thumb.jpg"), "rb").read()
with open(path("thumbs.tsv"), "w") as f:
    said = with_app0("jfxx_jpeg.jpg", b"JFXX\0\x10" + thumb)
    line = re.search(r"JFIF extension marker: .*", said).group(0)
    ppm = run(["djpeg", "-ppm", path("thumb.jpg")]).stdout
    open(path("thumb.ppm"), "wb").write(ppm)
    im = Image.open(path("thumb.ppm"))
    f.write("jfxx_jpeg.jpg\t%d\t%d\t%s\t%s\n" % (im.width, im.height, raw(im, "thumb.rgb"), line))
    small = pattern(5, 4, 9)
    said = with_app0("jfxx_rgb.jpg", b"JFXX\0\x13" + bytes([5, 4]) + small.tobytes())
    line = re.search(r"JFIF extension marker: .*", said).group(0)
    f.write("jfxx_rgb.jpg\t5\t4\t%s\t%s\n" % (raw(small, "small.rgb"), line))

square = pattern(4, 4, 11)
square.save(path("square.png"))
raw(square, "square.rgb")
Image.new("RGB", (1, 1), (0xFF, 0x80, 0x00)).save(path("orange.png"))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


open(path("huge.png"), "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 8, 2, 0, 0, 0))
                                  + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
open(path("huge.gif"), "wb").write(b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\0" * 6 + b";")
open(path("huge.bmp"), "wb").write(b"BM" + struct.pack("<IHHI", 54, 0, 0, 54)
                                  + struct.pack("<IiiHHIIiiII", 40, 40000, 40000, 1, 24, 0, 0, 0, 0, 0, 0))
open(path("huge.wbmp"), "wb").write(bytes([0, 0, 0x86, 0x8D, 0x20, 0x86, 0x8D, 0x20]) + b"\0" * 16)
jpeg = bytearray(main)
sof = jpeg.index(b"\xff\xc0")
jpeg[sof + 5:sof + 9] = struct.pack(">HH", 60000, 60000)
open(path("huge.jpg"), "wb").write(jpeg)
