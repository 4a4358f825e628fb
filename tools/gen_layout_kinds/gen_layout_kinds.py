#!/usr/bin/env python3
"""Renders the element kinds of compiled tags (by WML tag token and by tag
name) from their text form into a header of two tables: the token table
indexed from the first tag token, the name table sorted for a binary
search without regard to case."""
import argparse
import re
import sys

FIRST_TOKEN = 9
LAST_TOKEN = 63


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    tokens = {}
    names = {}
    with open(args.rows, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            where = "%s:%d" % (args.rows, number)
            if len(fields) != 3 or fields[0] not in ("token", "name"):
                sys.exit(where + ": token or name, a key and a kind expected")
            if not re.fullmatch(r"[0-9]+", fields[2]) or int(fields[2]) > 255:
                sys.exit(where + ": a kind of 0-255 expected")
            kind = int(fields[2])
            if fields[0] == "token":
                token = int(fields[1], 0)
                if not FIRST_TOKEN <= token <= LAST_TOKEN or token in tokens:
                    sys.exit(where + ": a new token of %d-%d expected" % (FIRST_TOKEN, LAST_TOKEN))
                tokens[token] = kind
            else:
                name = fields[1]
                if not re.fullmatch(r"[a-z0-9:]+", name) or name in names:
                    sys.exit(where + ": a new lower-case name expected")
                names[name] = kind
    if not tokens or not names:
        sys.exit(args.rows + ": rows of both forms expected")
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/layout_element_kinds.tsv.\n#pragma once\n\n")
        out.write('#include <cstdint>\n\n#include "handset_app/browser/layout/element_kinds.h"\n\n')
        out.write("inline constexpr uint8_t kTagTokenFirst = %d;\n" % FIRST_TOKEN)
        count = LAST_TOKEN - FIRST_TOKEN + 1
        out.write("inline constexpr uint8_t kTagTokenMappings[%d] = {\n" % count)
        for token in range(FIRST_TOKEN, LAST_TOKEN + 1):
            kind = tokens.get(token)
            out.write("    %s,  // 0x%02X\n" % (kind if kind is not None else "kKindTransparent", token))
        out.write("};\n\n")
        out.write("inline constexpr ElementKindName kTagLiteralMappings[%d] = {\n" % len(names))
        for name in sorted(names, key=lambda n: n.encode("ascii")):
            out.write('    {"%s", %d},\n' % (name, names[name]))
        out.write("};\n")


if __name__ == "__main__":
    main()
