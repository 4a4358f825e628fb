#!/usr/bin/env python3
"""Renders the browser's character-set table (name, MIBenum) from its text
form into a header; rows keep their order, which must be byte order of the
names (the lookup searches it by halves, the reverse lookup from the end)."""
import argparse
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--charsets", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = []
    with open(args.charsets, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2 or not fields[1].isdigit() or fields[0] != fields[0].lower():
                sys.exit("%s:%d: a lower-case name and a MIBenum expected" % (args.charsets, number))
            if any(c in fields[0] for c in '"\\ '):
                sys.exit("%s:%d: bad name" % (args.charsets, number))
            mib = int(fields[1])
            if not 0 < mib <= 0xFFFF:
                sys.exit("%s:%d: MIBenum out of range" % (args.charsets, number))
            rows.append((fields[0], mib))
    names = [r[0].encode() for r in rows]
    if names != sorted(names) or len(set(names)) != len(names):
        sys.exit("%s: names must be unique and in byte order" % args.charsets)
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/charsets.tsv.\n#pragma once\n\n#include <cstdint>\n\n")
        out.write("struct CharsetRow {\n  const char* name;\n  uint16_t mib;\n};\n\n")
        out.write("inline constexpr CharsetRow kCharsetTable[] = {\n")
        for name, mib in rows:
            out.write('    {"%s", %d},\n' % (name, mib))
        out.write("};\n")


if __name__ == "__main__":
    main()
