#!/usr/bin/env python3
"""Renders the look engine's icon tables from their text form: the icon
table (--icons) and the frames of the animated icon (--animated).

Each row of a table file is: id, x, y, width, height, period, look (tab
separated; '#' starts a comment). The look is a list of drawing steps
separated by ';', painted in turn onto a white picture of the row's size:

  fill C                    the whole picture
  rect X Y W H C            a filled rectangle
  box X Y W H C [N]         an outline N pixels wide (1)
  vgrad C1 C2 / hgrad C1 C2 a gradient over the whole picture
  disc CX CY R C            a filled circle
  ring CX CY R C            a circle one pixel wide
  line X0 Y0 X1 Y1 C        a line
  tri X0 Y0 X1 Y1 X2 Y2 C   a filled triangle
  bars N C                  N vertical bars rising from left to right
  checker S C1 C2           a checkerboard of S-pixel squares

Colours are RRGGBB. Pixels are RGB 5-6-5, two bytes each, low byte first.
A row of width or height 0 has no pixels (its caller gives the size).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tsvdata'))
from tsvdata import lines  # noqa: E402


def rgb565(c):
    v = int(c, 16)
    r, g, b = v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def lerp565(a, b, t):
    ar, ag, ab = a >> 11, a >> 5 & 63, a & 31
    br, bg, bb = b >> 11, b >> 5 & 63, b & 31
    return (round(ar + (br - ar) * t) << 11 | round(ag + (bg - ag) * t) << 5 | round(ab + (bb - ab) * t))


# The 5 x 7 digits of the 'number' step, one row a value (bit 4 leftmost).
DIGITS = {
    '0': (0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E),
    '1': (0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E),
    '2': (0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F),
    '3': (0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E),
    '4': (0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02),
    '5': (0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E),
    '6': (0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E),
    '7': (0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08),
    '8': (0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E),
    '9': (0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C),
}

# The 3 x 5 digits (bit 2 leftmost).
SMALL_DIGITS = {
    '0': (7, 5, 5, 5, 7), '1': (2, 6, 2, 2, 7), '2': (7, 1, 7, 4, 7), '3': (7, 1, 3, 1, 7), '4': (5, 5, 7, 1, 1),
    '5': (7, 4, 7, 1, 7), '6': (7, 4, 7, 5, 7), '7': (7, 1, 1, 2, 2), '8': (7, 5, 7, 5, 7), '9': (7, 5, 7, 1, 7),
}


def render(w, h, look, where):
    px = [[0xFFFF] * w for _ in range(h)]

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            px[y][x] = c

    for step in filter(None, (s.strip() for s in look.split(';'))):
        a = step.split()
        op, args = a[0], a[1:]
        try:
            if op == 'fill':
                c = rgb565(args[0])
                for y in range(h):
                    for x in range(w):
                        px[y][x] = c
            elif op == 'rect':
                x0, y0, rw, rh = map(int, args[:4])
                c = rgb565(args[4])
                for y in range(y0, y0 + rh):
                    for x in range(x0, x0 + rw):
                        put(x, y, c)
            elif op == 'box':
                x0, y0, rw, rh = map(int, args[:4])
                c = rgb565(args[4])
                n = int(args[5]) if len(args) > 5 else 1
                for y in range(y0, y0 + rh):
                    for x in range(x0, x0 + rw):
                        if x < x0 + n or x >= x0 + rw - n or y < y0 + n or y >= y0 + rh - n:
                            put(x, y, c)
            elif op in ('vgrad', 'hgrad'):
                c1, c2 = rgb565(args[0]), rgb565(args[1])
                for y in range(h):
                    for x in range(w):
                        t = (y / max(h - 1, 1)) if op == 'vgrad' else (x / max(w - 1, 1))
                        px[y][x] = lerp565(c1, c2, t)
            elif op in ('disc', 'ring'):
                cx, cy, r = map(float, args[:3])
                c = rgb565(args[3])
                for y in range(h):
                    for x in range(w):
                        d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                        if (op == 'disc' and d <= r) or (op == 'ring' and abs(d - r) <= 0.5):
                            px[y][x] = c
            elif op == 'line':
                x0, y0, x1, y1 = map(int, args[:4])
                c = rgb565(args[4])
                n = max(abs(x1 - x0), abs(y1 - y0), 1)
                for i in range(n + 1):
                    put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)
            elif op == 'tri':
                p = list(map(int, args[:6]))
                c = rgb565(args[6])
                (ax, ay), (bx, by), (qx, qy) = (p[0], p[1]), (p[2], p[3]), (p[4], p[5])

                def side(x1, y1, x2, y2, x, y):
                    return (x - x2) * (y1 - y2) - (x1 - x2) * (y - y2)
                for y in range(h):
                    for x in range(w):
                        fx, fy = x + 0.5, y + 0.5
                        d1, d2, d3 = side(ax, ay, bx, by, fx, fy), side(bx, by, qx, qy, fx, fy), side(qx, qy, ax, ay, fx, fy)
                        if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)):
                            px[y][x] = c
            elif op == 'bars':
                n = int(args[0])
                c = rgb565(args[1])
                bw = max(w // (2 * n), 1)
                for i in range(n):
                    bh = max(h * (i + 1) // n, 1)
                    for y in range(h - bh, h):
                        for x in range(i * 2 * bw, i * 2 * bw + bw):
                            put(x, y, c)
            elif op == 'number':
                # Decimal digits, centred: one in the 5 x 7 font, more in the
                # 3 x 5 font, one column apart.
                text, c = args[0], rgb565(args[1])
                font, fw, fh = (DIGITS, 5, 7) if len(text) == 1 else (SMALL_DIGITS, 3, 5)
                tw = (fw + 1) * len(text) - 1
                x0, y0 = (w - tw + 1) // 2, (h - fh + 1) // 2
                for i, ch in enumerate(text):
                    for y, bits in enumerate(font[ch]):
                        for x in range(fw):
                            if bits & (1 << (fw - 1 - x)):
                                put(x0 + (fw + 1) * i + x, y0 + y, c)
            elif op == 'checker':
                s = int(args[0])
                c1, c2 = rgb565(args[1]), rgb565(args[2])
                for y in range(h):
                    for x in range(w):
                        px[y][x] = c1 if (x // s + y // s) % 2 == 0 else c2
            else:
                raise ValueError('unknown step ' + op)
        except (IndexError, ValueError) as e:
            sys.exit('%s: %s: %s' % (where, step, e))
    out = bytearray()
    for row in px:
        for c in row:
            out += bytes((c & 0xFF, c >> 8))
    return out


def read_rows(path):
    rows = []
    for n, cols in lines(path):
        if len(cols) < 6:
            sys.exit('%s:%d: expected id, x, y, width, height, period, look' % (path, n))
        ident, x, y, w, h, period = map(int, cols[:6])
        look = cols[6] if len(cols) > 6 else ''
        rows.append((ident, x, y, w, h, period, look, '%s:%d' % (path, n)))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--icons', required=True)
    ap.add_argument('--count', type=int, required=True)
    ap.add_argument('--animated', required=True)
    ap.add_argument('--output', required=True)
    args = ap.parse_args()
    rows = read_rows(args.icons)
    by_id = {}
    for r in rows:
        if r[0] in by_id:
            sys.exit('%s: icon %d given twice' % (r[7], r[0]))
        if not 0 <= r[0] < args.count:
            sys.exit('%s: icon %d out of range' % (r[7], r[0]))
        by_id[r[0]] = r
    missing = [i for i in range(args.count) if i not in by_id]
    if missing:
        sys.exit('%s: icons without a row: %s' % (args.icons, missing))
    out = ['// Generated by tools/gen_icons from data/icons; do not edit.',
           '#include "handset_app/MMI/look/srce/lk_icons.h"', '', 'namespace {']
    for i in range(args.count):
        ident, x, y, w, h, period, look, where = by_id[i]
        if w > 0 and h > 0:
            data = render(w, h, look, where)
            out.append('const uint8_t kIcon%d[%d] = {%s};' % (i, len(data), ','.join(str(b) for b in data)))
    out += ['}  // namespace', '', 'const LkIconRow kLkIconTable[kLkIconCount] = {']
    for i in range(args.count):
        ident, x, y, w, h, period, look, where = by_id[i]
        has = w > 0 and h > 0
        size = w * h * 2 if has else 0
        out.append('    {%d, %d, %d, %d, %d, 3, 6, %s, %d, 0},' % (x, y, w, h, size, 'kIcon%d' % i if has else 'nullptr', period))
    out.append('};')
    animated = read_rows(args.animated)
    rows_out = []
    for k, (ident, x, y, w, h, period, look, where) in enumerate(animated):
        if ident != k:
            sys.exit('%s: frame %d out of order' % (where, ident))
        data = render(w, h, look, where)
        out.insert(4, 'const uint8_t kAnimated%d[%d] = {%s};' % (k, len(data), ','.join(str(b) for b in data)))
        rows_out.append('    {%d, %d, %d, %d, %d, 3, 6, kAnimated%d, %d, 0},' % (x, y, w, h, w * h * 2, k, period))
    out += ['', 'const LkIconRow kLkAnimatedIcons[kLkAnimatedIconFrames] = {'] + rows_out + ['};']
    with open(args.output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
