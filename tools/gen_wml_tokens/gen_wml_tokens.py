#!/usr/bin/env python3
"""Renders the WML token tables (tags, attribute starts, attribute values)
from their text form into a header of constant tables."""
import argparse
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tokens", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = {"tag": [], "attr": [], "value": []}
    seen = set()
    with open(args.tokens, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4 or fields[0] not in rows:
                sys.exit("tokens:%d: kind, token, name and value expected" % number)
            kind, token, name, value = fields
            code = int(token, 16)
            if not 0 <= code <= 0xFF or (kind, code) in seen:
                sys.exit("tokens:%d: bad or repeated token" % number)
            if '"' in name or '"' in value or "\\" in name or "\\" in value:
                sys.exit("tokens:%d: quotes are not allowed" % number)
            seen.add((kind, code))
            rows[kind].append((code, name, value))
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/wml_tokens.tsv.\n#pragma once\n\n#include <cstdint>\n\n")
        out.write("struct WmlToken {\n  uint8_t token;\n  const char* name;\n  const char* value;\n};\n\n")
        for kind, label in (("tag", "kWmlTags"), ("attr", "kWmlAttributeStarts"), ("value", "kWmlAttributeValues")):
            out.write("inline constexpr WmlToken %s[] = {\n" % label)
            for code, name, value in rows[kind]:
                out.write('    {0x%02X, "%s", "%s"},\n' % (code, name, value))
            out.write("};\n\n")


if __name__ == "__main__":
    main()
