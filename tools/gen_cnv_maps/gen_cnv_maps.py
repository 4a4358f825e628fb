#!/usr/bin/env python3
"""Renders the per-character maps between the MMI text code, ASCII and the
GSM 7-bit default alphabet: three 256-entry tables of {character, result}."""
import argparse

QUESTION = 0x3F


def rows(path, width):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) != width:
                raise SystemExit("%s: bad row %r" % (path, line))
            yield [int(c, 0) for c in cols]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mmi", required=True)
    parser.add_argument("--gsm", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    own = dict(rows(args.mmi, 2))
    if len(set(own.values())) != len(own):
        raise SystemExit("MMI codes repeat")
    # ASCII to MMI code.
    to_mmi = []
    for c in range(256):
        if c > 0x7F:
            to_mmi.append((0, 9))
        elif c in own:
            to_mmi.append((own[c], 0))
        elif c in (0x00, 0x0A, 0x0D) or 0x20 <= c <= 0x7E:
            to_mmi.append((c, 0))
        else:
            to_mmi.append((QUESTION, 2))
    # MMI code to ASCII: the own codes give their characters; the ASCII
    # positions of the characters that have an own code (but the
    # underscore), control codes, the grave accent and DEL are not MMI text.
    back = {code: ch for ch, code in own.items()}
    to_ascii = []
    for c in range(256):
        if c in back:
            to_ascii.append((back[c], 0))
        elif c >= 0x80:
            to_ascii.append((QUESTION, 2))
        elif (c in own and c != 0x5F) or c == 0x60 or c == 0x7F or (c < 0x20 and c not in (0x00, 0x0A, 0x0D)):
            to_ascii.append((QUESTION, 2))
        else:
            to_ascii.append((c, 0))
    gsm = {code: (ch, result) for code, ch, result in rows(args.gsm, 3)}
    gsm_ascii = []
    for c in range(256):
        if c >= 0x80:
            gsm_ascii.append((0, 9))
        elif c in gsm:
            gsm_ascii.append(gsm[c])
        else:
            gsm_ascii.append((c, 0))
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/charset by tools/gen_cnv_maps.\n")
        out.write('#include "handset_app/charset/cnv_maps.h"\n\n')
        for name, table in (("kCnvAsciiToMmi", to_mmi), ("kCnvMmiToAscii", to_ascii), ("kCnvGsmToAscii", gsm_ascii)):
            out.write("const CnvMapEntry %s[256] = {\n" % name)
            for row in range(0, 256, 8):
                out.write("    " + " ".join("{0x%02X, %d}," % v for v in table[row:row + 8]) + "\n")
            out.write("};\n")


if __name__ == "__main__":
    main()
