#!/usr/bin/env python3
"""Renders the content-type registry and the default plain-text deck
template from their text form into a header."""
import argparse
import sys


def fail(path, number, text):
    sys.exit("%s:%d: %s" % (path, number, text))


def c_text(value):
    if value == "-":
        return "nullptr"
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--types", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = []
    with open(args.types, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 8:
                fail(args.types, number, "eight fields expected")
            ident, name, param, cls, flags, alias, conv, handler = fields
            if int(ident) != len(rows):
                fail(args.types, number, "ids must run from 0 without gaps")
            if name != "-" and name != name.lower():
                fail(args.types, number, "names are lower case")
            rows.append((int(ident), name, param, int(cls, 16), int(flags, 16), int(alias), conv, handler))
    names = [r[1].lower() for r in rows[1:]]
    if names != sorted(names) or len(set(names)) != len(names):
        sys.exit("%s: rows from 1 must be unique and in name order" % args.types)
    for r in rows:
        if r[5] >= len(rows):
            sys.exit("%s: alias %d out of range" % (args.types, r[5]))
    template = []
    with open(args.template, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                template += [int(b, 16) for b in line.split()]
    if 0x82 not in template[:-1]:
        sys.exit("%s: the template needs an 82 byte before its last" % args.template)
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/content_types.tsv and plain_text_template.tsv.\n#pragma once\n\n")
        out.write('#include "handset_app/browser/markup/content/content_types.h"\n\n')
        out.write("inline constexpr ContentDefinition kContentDefinitionRows[] = {\n")
        for ident, name, param, cls, flags, alias, conv, handler in rows:
            out.write("    {%s, %s, 0x%02X, 0x%04X, %d, %s, %s},\n" % (
                c_text(name), c_text(param), cls, flags, alias,
                "nullptr" if conv == "-" else conv, "nullptr" if handler == "-" else handler))
        out.write("};\n\ninline constexpr uint8_t kPlainTextTemplate[] = {")
        out.write(", ".join("0x%02X" % b for b in template))
        out.write("};\n")


if __name__ == "__main__":
    main()
