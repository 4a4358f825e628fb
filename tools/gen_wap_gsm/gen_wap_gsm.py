#!/usr/bin/env python3
"""Renders the WAP text services' GSM tables (GSM to Latin-1 and back)
from the GSM 7-bit default alphabet and the handset's extension codes."""
import argparse

# The handset's extension codes 0x80..0x88.
EXTENSION = "@~[\\]^{|}"
# Greek capitals with a Unicode form; the other Greek codes give "?".
GREEK = {0x10: 0x0394, 0x12: 0x03A6, 0x14: 0x039B, 0x17: 0x03A8, 0x18: 0x03A3, 0x1A: 0x039E}
GREEK_CODES = set(range(0x12, 0x1B)) | {0x10}
# Latin-1 characters with a chosen GSM code.
CHOICES = {0x60: 0x27, 0xB4: 0x27, 0xA0: 0x20, 0xAD: 0x2D}
QUESTION = 0x3F


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--alphabet", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    default = {}
    with open(args.alphabet, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if cols[0] != "default" or cols[3] != "both":
                continue
            default[int(cols[1], 16)] = int(cols[2][2:], 16)
    to_latin = [QUESTION] * 256
    for code in range(0x80):
        ch = default.get(code)
        if code == 0x1B or code in GREEK_CODES or ch is None or ch > 0xFF:
            continue
        to_latin[code] = ch
    for i, ch in enumerate(EXTENSION):
        to_latin[0x80 + i] = ord(ch)
    from_latin = [QUESTION] * 256
    for code in range(0x80):
        ch = to_latin[code]
        if code in GREEK_CODES or code == 0x1B or (ch == QUESTION and code != 0x3F):
            continue
        from_latin[ch] = code
    for i, ch in enumerate(EXTENSION):
        from_latin[ord(ch)] = 0x80 + i
    for ch, code in CHOICES.items():
        from_latin[ch] = code
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/tsn/gsm7_alphabet.tsv by tools/gen_wap_gsm.\n")
        out.write('#include "handset_app/WAP/wctr/text_services.h"\n\n')
        for name, table in (("kGsmToLatin1", to_latin), ("kLatin1ToGsm", from_latin)):
            out.write("const uint8_t %s[256] = {\n" % name)
            for row in range(0, 256, 16):
                out.write("    " + ", ".join("0x%02X" % v for v in table[row:row + 16]) + ",\n")
            out.write("};\n")
        out.write("const uint16_t kGsmGreek[kGsmGreekCount][2] = {\n")
        for code, uni in sorted(GREEK.items()):
            out.write("    {0x%02X, 0x%04X},\n" % (code, uni))
        out.write("};\n")


if __name__ == "__main__":
    main()
