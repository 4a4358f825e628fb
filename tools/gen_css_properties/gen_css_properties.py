#!/usr/bin/env python3
"""Renders the style lookup's property and attribute name table from its
text form into a header: the names by id, the inherited flags and the ids
in name order for the lookup by name."""
import argparse
import re
import sys

PROPERTY_FIRST = 1
ATTRIBUTE_FIRST = 80
COUNT = 145


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = []
    with open(args.table, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4:
                sys.exit("%s:%d: four fields expected" % (args.table, number))
            ident, name, kind, inherited = fields
            if int(ident) != len(rows):
                sys.exit("%s:%d: ids must run from 0 without gaps" % (args.table, number))
            i = int(ident)
            want = "none" if i == 0 else ("property" if i < ATTRIBUTE_FIRST else "attribute")
            if kind != want:
                sys.exit("%s:%d: id %d must be of kind %s" % (args.table, number, i, want))
            if not re.fullmatch(r"-?[a-z][a-z0-9-]*", name):
                sys.exit("%s:%d: names are lower case identifiers" % (args.table, number))
            if inherited not in ("0", "1") or (inherited == "1" and kind != "property"):
                sys.exit("%s:%d: only a property can be inherited" % (args.table, number))
            rows.append((name, kind, inherited == "1"))
    if len(rows) != COUNT:
        sys.exit("%s: %d rows, %d expected" % (args.table, len(rows), COUNT))
    names = [r[0] for r in rows]
    if len(set(names)) != len(names):
        sys.exit("%s: names must be unique" % args.table)
    order = sorted(range(COUNT), key=lambda i: names[i])
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/css_properties.tsv.\n#pragma once\n\n#include <cstdint>\n\n")
        out.write("inline constexpr int kCssTableCount = %d;\n" % COUNT)
        out.write("inline constexpr int kCssTableFirstAttribute = %d;\n" % ATTRIBUTE_FIRST)
        out.write("inline constexpr const char* kCssTableNames[] = {\n")
        for n in names:
            out.write('    "%s",\n' % n)
        out.write("};\n")
        out.write("inline constexpr bool kCssTableInherited[] = {\n")
        for r in rows:
            out.write("    %s,\n" % ("true" if r[2] else "false"))
        out.write("};\n")
        out.write("// Ids sorted by name.\ninline constexpr uint8_t kCssTableByName[] = {\n")
        for i in order:
            out.write("    %d,\n" % i)
        out.write("};\n")
        out.write("static_assert(sizeof kCssTableNames / sizeof kCssTableNames[0] == kCssTableCount);\n")
        out.write("static_assert(sizeof kCssTableInherited == kCssTableCount);\n")
        out.write("static_assert(sizeof kCssTableByName == kCssTableCount);\n")


if __name__ == "__main__":
    main()
