#!/usr/bin/env python3
"""Renders the browser kit's named-colour table from its text form."""
import argparse
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--colours", required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = []
    with open(args.colours, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, value = line.split("\t")
            rows.append((name, int(value, 16)))
    names = [n for n, _ in rows]
    if names != sorted(names, key=lambda n: n.encode()):
        sys.exit("colours: names are not sorted")
    if len(rows) != args.count:
        sys.exit("colours: %d rows, %d expected" % (len(rows), args.count))
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/colours.tsv.\n")
        out.write('#include "handset_app/browser/core/util/colour.h"\n\n')
        out.write("const ColourName kColourNames[kColourNameCount] = {\n")
        for name, value in rows:
            out.write('    {"%s", 0x%06X},\n' % (name, value))
        out.write("};\n")


if __name__ == "__main__":
    main()
