#!/usr/bin/env python3
"""Builds the games' art (palettes, glyphs, pictures) into C++ tables.

gen_game_art.py --palettes P --fonts F --images I [--images I2 ...] --output OUT.cpp
Refuses (exit 1) art whose sizes, types, palette indices or pixel values
the picture format does not allow.
"""
import argparse
import sys

PALETTE_SIZE = 182
PALETTES = 6
CUBE_RB = (0, 16, 24, 31)
CUBE_G = (0, 16, 32, 40, 48, 56, 60, 63)
DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"
FONT_BITS = {0: (3, 5), 1: (5, 7)}
FONT2_ROWS = 11
FONT2_TOP = 2
MAX_SIDE = 128
MAX_HEIGHT = 144  # the tallest picture the games place, clipped to the screen
# type: (bits a pixel, local colours, palette-mapped, map bytes or nibbles)
TYPES = {2: (1, 2, "nibbles"), 3: (2, 4, "nibbles"), 4: (4, 16, "none"), 5: (1, 2, "bytes"),
         6: (2, 4, "bytes"), 7: (4, 16, "bytes"), 8: (8, 182, "none"), 9: (1, 2, "rgb"),
         10: (2, 4, "rgb"), 11: (4, 16, "rgb"), 12: (8, 256, "rgb")}


class ArtError(Exception):
    pass


def fail(where, text):
    raise ArtError("%s: %s" % (where, text))


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            yield "%s:%d" % (path, number), line


def rgb565(r, g, b):
    return (r << 11) | (g << 5) | b


def read_palettes(path):
    shared = None
    own = {}
    extra = []
    for where, line in read_lines(path):
        words = line.split()
        try:
            if words[0] == "shared":
                shared = [int(w, 16) for w in words[1:]]
            elif words[0] == "palette":
                own[int(words[1])] = [int(w, 16) for w in words[2:]]
            elif words[0] == "extra":
                extra += [int(w, 16) for w in words[1:]]
            else:
                fail(where, "unknown line")
        except ValueError:
            fail(where, "bad number")
    if shared is None or len(shared) != 5:
        fail(path, "'shared' needs 5 colours")
    if sorted(own) != list(range(PALETTES)):
        fail(path, "palettes 0..5 needed")
    if len(extra) != PALETTE_SIZE - 140:
        fail(path, "%d extra colours, 42 needed" % len(extra))
    tables = []
    for p in range(PALETTES):
        if len(own[p]) != 11:
            fail(path, "palette %d needs 11 colours" % p)
        head = shared + own[p]
        cube = [rgb565(r, g, b) for r in CUBE_RB for g in CUBE_G for b in CUBE_RB
                if rgb565(r, g, b) not in head]
        if len(cube) != 124:
            fail(path, "palette %d: its colours 5..15 fall on the cube" % p)
        table = head + cube + extra
        if any(c < 0 or c > 0xFFFF for c in table):
            fail(path, "colour out of range")
        tables.append(table)
    return tables


def glyph_bits(where, rows, width, height):
    if len(rows) != height or any(len(r) != width or set(r) - {"#", "."} for r in rows):
        fail(where, "a glyph needs %d rows of %d" % (height, width))
    return "".join("1" if c == "#" else "0" for r in rows for c in r)


def pack_bits(bits):
    bits += "0" * (-len(bits) % 8)
    return [int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)]


def read_fonts(path):
    glyphs = {0: {}, 1: {}}
    for where, line in read_lines(path):
        words = line.split()
        if len(words) < 2 or words[0] not in ("0", "1"):
            fail(where, "a glyph line is FONT CHAR ROWS")
        font = int(words[0])
        char = words[1]
        code = int(char[2:], 16) if char.startswith("U+") else (ord(char) if len(char) == 1 else -1)
        if code < 0 or code > 127:
            fail(where, "character codes 0..127 only")
        width, height = FONT_BITS[font]
        glyphs[font][code] = glyph_bits(where, words[2:], width, height)
    out = {}
    for font in (0, 1):
        width, height = FONT_BITS[font]
        table = []
        for code in range(128):
            bits = glyphs[font].get(code)
            if bits is None and ord("a") <= code <= ord("z"):
                bits = glyphs[font].get(code - 32)
            table.append(bits or "0" * (width * height))
        out[font] = table
    blank = "0" * 5
    out[2] = [blank * FONT2_TOP + bits + blank * (FONT2_ROWS - FONT2_TOP - 7) for bits in out[1]]
    return {font: [pack_bits(b) for b in table] for font, table in out.items()}


def check_size(where, width, height):
    if not (1 <= width <= MAX_SIDE and 1 <= height <= MAX_HEIGHT):
        fail(where, "widths 1..%d and heights 1..%d only" % (MAX_SIDE, MAX_HEIGHT))


def check_index(where, index):
    if not 0 <= index < PALETTE_SIZE:
        fail(where, "palette index %d outside 0..181" % index)


def encode(where, kind, width, height, hot, mapping, rgb, rows):
    bits, colours, form = TYPES[kind]
    check_size(where, width, height)
    if not all(-128 <= h <= 127 for h in hot):
        fail(where, "hot spot outside -128..127")
    out = [kind, width, height, hot[0] & 0xFF, hot[1] & 0xFF]
    if form in ("nibbles", "bytes"):
        if len(mapping) != colours:
            fail(where, "type %d needs %d map entries" % (kind, colours))
        for index in mapping:
            check_index(where, index)
        if form == "nibbles":
            if any(index > 15 for index in mapping):
                fail(where, "type %d maps to palette indices 0..15 only" % kind)
            out += [(mapping[i] << 4) | mapping[i + 1] for i in range(0, colours, 2)]
        else:
            out += mapping
    elif form == "rgb":
        flag, triples = rgb
        if not 1 <= len(triples) <= min(colours, 255):
            fail(where, "type %d holds 1..%d colours" % (kind, min(colours, 255)))
        colours = len(triples)
        out += [1 if flag else 0, colours]
        for t in triples:
            if len(t) != 3 or any(not 0 <= c <= 255 for c in t):
                fail(where, "a colour is three values 0..255")
            out += t
    if len(rows) != height:
        fail(where, "%d rows, %d needed" % (len(rows), height))
    stream = ""
    for row in rows:
        if kind in (8, 12):
            if len(row) != 2 * width:
                fail(where, "a row needs %d hex digits" % (2 * width))
            try:
                values = [int(row[i:i + 2], 16) for i in range(0, len(row), 2)]
            except ValueError:
                fail(where, "bad hex digit")
        else:
            if len(row) != width or any(c not in DIGITS for c in row):
                fail(where, "a row needs %d pixels" % width)
            values = [DIGITS.index(c) for c in row]
        for v in values:
            if v >= colours:
                fail(where, "pixel value %d outside the %d colours" % (v, colours))
            stream += format(v, "0%db" % bits)
    return out + pack_bits(stream)


def text_picture(where, width, height, ink, paper, text, font1, centred=False, hot_centre=None):
    check_size(where, width, height)
    check_index(where, ink)
    check_index(where, paper)
    if ink > 15 or paper > 15:
        fail(where, "text pictures map to palette indices 0..15 only")
    # Lines are parted by '|', 9 pixels apart.
    lines = [line.strip() for line in text.split("|")]
    text_height = 9 * len(lines) - 2
    if any(len(line) * 6 - 1 > width for line in lines) or height < text_height:
        fail(where, "the text does not fit")
    top = (height - text_height) // 2
    grid = [["0"] * width for _ in range(height)]
    for k, line in enumerate(lines):
        cells = len(line) * 6 - 1
        left = (width - cells) // 2 if centred else 0
        for n, char in enumerate(line):
            code = ord(char)
            if code > 127:
                fail(where, "character codes 0..127 only")
            bits = "".join(format(b, "08b") for b in font1[code])[:35]
            for r in range(7):
                for c in range(5):
                    if bits[r * 5 + c] == "1":
                        grid[top + 9 * k + r][left + n * 6 + c] = "1"
    if hot_centre is None:
        hot_centre = centred
    hot = (width // 2, height // 2) if hot_centre else (0, 0)
    return encode(where, 2, width, height, hot, [paper, ink], None, ["".join(r) for r in grid])


def tiled(where, rows, width, height, hex_pixels):
    """The tile's rows repeated across and down to width x height."""
    step = 2 if hex_pixels else 1
    if any(len(r) != len(rows[0]) or len(r) % step for r in rows):
        fail(where, "ragged tile rows")
    check_size(where, width, height)
    across = len(rows[0]) // step
    out = []
    for y in range(height):
        row = rows[y % len(rows)]
        out.append("".join(row[(x % across) * step:(x % across) * step + step] for x in range(width)))
    return out


def scene_picture(where, words, shapes, fonts):
    """A type-8 picture drawn from shapes in palette indices."""
    width, height, hx, hy, background = (int(w) for w in words[2:7])
    check_size(where, width, height)
    check_index(where, background)
    pixels = [[background] * width for _ in range(height)]

    def inside(w, x, y):
        if not (0 <= x < width and 0 <= y < height):
            fail(w, "point %d,%d outside the picture" % (x, y))

    for w, line in shapes:
        parts = line.split()
        shape = parts[0]
        if shape in ("text", "textc"):
            x, y, index = int(parts[1]), int(parts[2]), int(parts[3])
            check_index(w, index)
            text = " ".join(parts[4:])
            cells = len(text) * 6 - 1
            left = x - cells // 2 if shape == "textc" else x
            inside(w, left, y)
            inside(w, left + cells - 1, y + 6)
            for n, char in enumerate(text):
                if ord(char) > 127:
                    fail(w, "character codes 0..127 only")
                bits = "".join(format(b, "08b") for b in fonts[1][ord(char)])[:35]
                for r in range(7):
                    for c in range(5):
                        if bits[r * 5 + c] == "1":
                            pixels[y + r][left + n * 6 + c] = index
            continue
        values = [int(v) for v in parts[1:]]
        if shape in ("rect", "frame", "checks"):
            x1, y1, x2, y2 = values[:4]
            inside(w, x1, y1)
            inside(w, x2, y2)
            if x2 < x1 or y2 < y1:
                fail(w, "corners out of order")
            size = values[4] if shape == "checks" else 1
            index = values[5] if shape == "checks" else values[4]
            if size < 1:
                fail(w, "check size 1 or more")
            check_index(w, index)
            for y in range(y1, y2 + 1):
                for x in range(x1, x2 + 1):
                    edge = x in (x1, x2) or y in (y1, y2)
                    odd = ((x - x1) // size + (y - y1) // size) % 2 == 1
                    if shape == "rect" or (shape == "frame" and edge) or (shape == "checks" and odd):
                        pixels[y][x] = index
        elif shape == "disc":
            cx, cy, radius, index = values
            inside(w, cx, cy)
            check_index(w, index)
            for y in range(max(0, cy - radius), min(height, cy + radius + 1)):
                for x in range(max(0, cx - radius), min(width, cx + radius + 1)):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                        pixels[y][x] = index
        else:
            fail(w, "unknown shape %s" % shape)
    rows = ["".join("%02x" % v for v in row) for row in pixels]
    return encode(where, 8, width, height, (hx, hy), [], None, rows)


def shape_rows(where, kind, width, height, ops, fonts):
    """Paints a picture from drawing steps on a grid of local colour values."""
    check_size(where, width, height)
    grid = [[0] * width for _ in range(height)]

    def put(x, y, v):
        if 0 <= x < width and 0 <= y < height:
            grid[y][x] = v

    for w, words in ops:
        op, args = words[0], words[1:]
        if op in ("text", "small"):
            x, y, v = (int(a) for a in args[:3])
            font = 1 if op == "text" else 0
            cw, ch = FONT_BITS[font]
            for n, char in enumerate(" ".join(args[3:])):
                code = ord(char)
                if code > 127:
                    fail(w, "character codes 0..127 only")
                bits = "".join(format(b, "08b") for b in fonts[font][code])[:cw * ch]
                for r in range(ch):
                    for c in range(cw):
                        if bits[r * cw + c] == "1":
                            put(x + n * (cw + 1) + c, y + r, v)
            continue
        a = [int(v) for v in args]
        if op == "fill" and len(a) == 1:
            grid = [[a[0]] * width for _ in range(height)]
        elif op in ("rect", "frame") and len(a) == 5:
            x1, y1, x2, y2, v = a
            for y in range(min(y1, y2), max(y1, y2) + 1):
                for x in range(min(x1, x2), max(x1, x2) + 1):
                    if op == "rect" or y in (y1, y2) or x in (x1, x2):
                        put(x, y, v)
        elif op in ("disc", "ring") and len(a) == 5:
            cx, cy, rx, ry, v = a
            for y in range(cy - ry, cy + ry + 1):
                for x in range(cx - rx, cx + rx + 1):
                    d = ((x - cx) * ry) ** 2 + ((y - cy) * rx) ** 2
                    outer = (rx * ry) ** 2 + rx * ry
                    inner = ((rx - 1) * (ry - 1)) ** 2
                    if d <= outer and (op == "disc" or d > inner):
                        put(x, y, v)
        elif op == "quad" and len(a) == 7:
            # Rows y1..y2 from x1..x2 at the top to x3..x4 at the bottom.
            x1, x2, y1, x3, x4, y2, v = a
            for y in range(y1, y2 + 1):
                t = (y - y1, max(y2 - y1, 1))
                left = x1 + (x3 - x1) * t[0] // t[1]
                right = x2 + (x4 - x2) * t[0] // t[1]
                for x in range(left, right + 1):
                    put(x, y, v)
        elif op == "line" and len(a) == 5:
            x1, y1, x2, y2, v = a
            steps = max(abs(x2 - x1), abs(y2 - y1), 1)
            for i in range(steps + 1):
                put(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps, v)
        else:
            fail(w, "unknown drawing step")
    if kind in (8, 12):
        return ["".join("%02x" % v for v in row) for row in grid]
    for row in grid:
        if any(v >= len(DIGITS) for v in row):
            fail(where, "pixel value outside the picture's colours")
    return ["".join(DIGITS[v] for v in row) for row in grid]


def read_body(where, lines, i):
    """The lines of a picture up to its 'end' from line i: its colour map,
    RGB flag and colours, and the other lines; and the line after 'end'."""
    mapping, flag, triples, body = [], 0, [], []
    while i < len(lines) and lines[i][1].split()[0] != "end":
        w, row = lines[i]
        parts = row.split()
        if parts[0] == "map":
            mapping = [int(v) for v in parts[1:]]
        elif parts[0] == "rgb":
            flag = int(parts[1])
        elif parts[0] == "colour":
            triples.append([int(v) for v in parts[1:]])
        else:
            body.append((w, row))
        i += 1
    if i >= len(lines):
        fail(where, "no 'end'")
    return (mapping, flag, triples, body), i + 1


def read_images(path, fonts, images):
    lines = list(read_lines(path))
    i = 0
    while i < len(lines):
        where, line = lines[i]
        words = line.split()
        i += 1
        try:
            if words[0] in ("text", "textc", "textbox"):
                # textbox: lines centred, the hot spot at the top-left corner.
                name = words[1]
                data = text_picture(where, int(words[2]), int(words[3]), int(words[4]), int(words[5]),
                                    " ".join(words[6:]), fonts[1], words[0] != "text", words[0] == "textc")
            elif words[0] == "shape":
                name = words[1]
                kind, width, height, hotx, hoty = (int(v) for v in words[2:7])
                if kind not in TYPES:
                    fail(where, "picture types 2..12 only")
                (mapping, flag, triples, body), i = read_body(where, lines, i)
                ops = [(w, row.split()) for w, row in body]
                rows = shape_rows(where, kind, width, height, ops, fonts)
                data = encode(where, kind, width, height, (hotx, hoty), mapping, (flag, triples), rows)
            elif words[0] == "scene":
                name = words[1]
                shapes = []
                while i < len(lines) and lines[i][1].split()[0] != "end":
                    shapes.append(lines[i])
                    i += 1
                if i >= len(lines):
                    fail(where, "no 'end'")
                i += 1
                data = scene_picture(where, words, shapes, fonts)
            elif words[0] in ("image", "tile"):
                # tile NAME TYPE HOTX HOTY WIDTH HEIGHT: its rows repeated.
                name = words[1]
                kind = int(words[2])
                if kind not in TYPES:
                    fail(where, "picture types 2..12 only")
                hot = (int(words[3]), int(words[4]))
                size = (int(words[5]), int(words[6])) if words[0] == "tile" else None
                (mapping, flag, triples, body), i = read_body(where, lines, i)
                rows = [row.strip() for _, row in body]
                if not rows:
                    fail(where, "no rows")
                if size is not None:
                    rows = tiled(where, rows, size[0], size[1], kind in (8, 12))
                width = len(rows[0]) // (2 if kind in (8, 12) else 1)
                data = encode(where, kind, width, len(rows), hot, mapping, (flag, triples), rows)
            else:
                fail(where, "unknown line")
        except (ValueError, IndexError):
            fail(where, "bad line")
        if name in images:
            fail(where, "picture %s twice" % name)
        images[name] = data


def c_bytes(values):
    return ", ".join(str(v) for v in values)


def write(path, palettes, fonts, images):
    out = ["// Generated by tools/gen_game_art from data/games; do not edit.",
           '#include "handset_app/MMI/game128/game_art.h"', "", "#include <cstring>", ""]
    out.append("const uint16_t kGameStoredPalettes[kGfxPaletteCount][kGfxPaletteSize] = {")
    for table in palettes:
        out.append("    {" + ", ".join("0x%04X" % c for c in table) + "},")
    out.append("};")
    for font, size in ((0, 2), (1, 5), (2, 7)):
        out.append("const uint8_t kGameFont%d[128][%d] = {" % (font, size))
        for glyph in fonts[font]:
            out.append("    {" + c_bytes(glyph) + "},")
        out.append("};")
    out.append("namespace {")
    for name, data in sorted(images.items()):
        out.append("const uint8_t k_%s[] = {%s};" % (name, c_bytes(data)))
    out.append("struct Named { const char* name; const uint8_t* data; };")
    out.append("const Named kImages[] = {")
    for name in sorted(images):
        out.append('    {"%s", k_%s},' % (name, name))
    out.append("};")
    out.append("}  // namespace")
    out.append("const uint8_t* game_FindImage(const char* name) {")
    out.append("  for (const Named& n : kImages) {")
    out.append("    if (std::strcmp(n.name, name) == 0) return n.data;")
    out.append("  }")
    out.append("  return nullptr;")
    out.append("}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--palettes", required=True)
    parser.add_argument("--fonts", required=True)
    parser.add_argument("--images", required=True, action="append")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    try:
        palettes = read_palettes(args.palettes)
        fonts = read_fonts(args.fonts)
        images = {}
        for path in args.images:
            read_images(path, fonts, images)
    except ArtError as e:
        print("gen_game_art: %s" % e, file=sys.stderr)
        return 1
    write(args.output, palettes, fonts, images)
    return 0


if __name__ == "__main__":
    sys.exit(main())
