#!/usr/bin/python3
"""Pictures for the LCD conversion tests, made by Pillow (netpbm's
pbmtowbmp for WBMP), with the size each conversion box gives and Pillow's
own resampling of the picture to that size.

lcd_fixture.py DIR writes DIR/cases.tsv: file, object type, conversion
type, expected width, expected height, reference (raw RGB at that size),
tolerance (mean absolute difference per channel), and the files.
"""
import os
import subprocess
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

TYPES = {"jpg": 8, "gif": 9, "wbmp": 23, "png": 24, "bmp": 32}
# Conversion type: box (width, height).
BOXES = {0: (128, 90), 1: (40, 39), 3: (128, 96)}


def fit(w, h, bw, bh):
    """Never enlarged; the width first, then the height (rule 2)."""
    if w <= bw and h <= bh:
        return w, h
    nw = min(w, bw)
    nh = nw * h // w
    if nh > bh:
        nh = bh
        nw = nh * w // h
    return max(nw, 1), max(nh, 1)


def converted(w, h, bw, bh):
    """The fitted box, then the device rule (the width only) into it."""
    fw, fh = fit(w, h, bw, bh)
    if w < fw:
        return w, h
    return max(fw, 1), max(fw * h // w, 1)


def gradient(w, h):
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            # Smooth at every scale: a picture only a few rows high has no
            # vertical ramp.
            px[x, y] = (255 * x // max(w - 1, 1), 255 * y // (h - 1) if h > 8 else 128, 128)
    return im


def blocks(w, h):
    im = Image.new("1", (w, h), 1)
    px = im.load()
    side = max(max(w, h) // 4, 1)
    for y in range(h):
        for x in range(w):
            if (x // side + y // side) % 2 == 0:
                px[x, y] = 0
    return im


rows = []
sizes = [(20, 20), (200, 100), (100, 200), (640, 480), (128, 90), (300, 2), (64, 64)]
for w, h in sizes:
    base = gradient(w, h)
    for ext in ("png", "jpg", "gif", "bmp", "wbmp"):
        name = "p%dx%d.%s" % (w, h, ext)
        path = os.path.join(out, name)
        if ext == "wbmp":
            pbm = os.path.join(out, "p%dx%d.pbm" % (w, h))
            blocks(w, h).save(pbm)
            with open(path, "wb") as f:
                subprocess.run(["pbmtowbmp", pbm], stdout=f, check=True)
            os.remove(pbm)
            decoded = blocks(w, h).convert("RGB")
            tolerance = 0 if (w <= 40 and h <= 39) else 40
        elif ext == "jpg":
            base.save(path, quality=95)
            decoded = Image.open(path).convert("RGB")
            tolerance = 10
        elif ext == "gif":
            base.quantize(colors=256).save(path)
            decoded = Image.open(path).convert("RGB")
            tolerance = 10
        else:
            base.save(path)
            decoded = Image.open(path).convert("RGB")
            tolerance = 8
        for conversion, (bw, bh) in BOXES.items():
            ew, eh = converted(w, h, bw, bh)
            ref = decoded.resize((ew, eh), Image.BILINEAR) if (ew, eh) != (w, h) else decoded
            refname = "%s.c%d.rgb" % (name, conversion)
            with open(os.path.join(out, refname), "wb") as f:
                f.write(ref.tobytes())
            t = tolerance if (ew, eh) != (w, h) else min(tolerance, 4) if ext not in ("jpg", "gif") else tolerance
            rows.append((name, TYPES[ext], conversion, ew, eh, refname, t))

with open(os.path.join(out, "cases.tsv"), "w") as f:
    for r in rows:
        f.write("\t".join(map(str, r)) + "\n")
