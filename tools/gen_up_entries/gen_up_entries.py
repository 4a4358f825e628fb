#!/usr/bin/env python3
"""Renders the browser kit's API entry table (name, guard kind, report line)
from its text form into a header of constants."""
import argparse
import re
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entries", required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = []
    with open(args.entries, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line.startswith("name\t"):
                continue
            fields = line.split("\t")
            if len(fields) != 3:
                sys.exit("entries:%d: three fields expected" % number)
            name, kind, report = fields
            if not re.fullmatch(r"UP[A-Za-z0-9]+", name):
                sys.exit("entries:%d: bad name %r" % (number, name))
            if kind not in ("O", "N", "P"):
                sys.exit("entries:%d: kind must be O, N or P" % number)
            if not report.isdigit() or not 0 < int(report) < 65536:
                sys.exit("entries:%d: bad line %r" % (number, report))
            rows.append((name, kind, int(report)))
    names = [r[0] for r in rows]
    if len(set(names)) != len(names):
        sys.exit("entries: a name appears twice")
    if len(rows) != args.count:
        sys.exit("entries: %d rows, %d expected" % (len(rows), args.count))
    kinds = {"O": "kUpOutermost", "N": "kUpNested", "P": "kUpPlain"}
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/up_entries.tsv.\n")
        out.write("#pragma once\n\n#include <cstdint>\n\n")
        out.write("enum UpGuardKind : uint8_t { kUpOutermost, kUpNested, kUpPlain };\n\n")
        out.write("struct UpEntryRow {\n  const char* name;\n  UpGuardKind kind;\n  uint16_t line;\n};\n\n")
        out.write("enum UpEntryId : uint16_t {\n")
        for name, _, _ in rows:
            out.write("  kUp%s,\n" % name[2:])
        out.write("  kUpEntryCount\n};\n\n")
        out.write("inline constexpr UpEntryRow kUpEntries[kUpEntryCount] = {\n")
        for name, kind, report in rows:
            out.write('    {"%s", %s, %d},\n' % (name, kinds[kind], report))
        out.write("};\n")


if __name__ == "__main__":
    main()
