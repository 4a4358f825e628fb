#!/usr/bin/env python3
"""Renders the markup compiler's name tables (elements by token and by
literal name, attributes, character entities) from their text form into a
header of constant tables sorted by name for binary search."""
import argparse
import sys


def rows_of(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield number, line.split("\t")


def fail(path, number, text):
    sys.exit("%s:%d: %s" % (path, number, text))


def check_name(path, number, name, seen):
    if not name or name != name.lower() or any(c in name for c in '"\\ '):
        fail(path, number, "a lower-case name without quotes or spaces expected")
    if name in seen:
        fail(path, number, "repeated name")
    seen.add(name)


def hex_value(path, number, text, limit):
    try:
        value = int(text, 16)
    except ValueError:
        fail(path, number, "hexadecimal value expected")
    if not 0 <= value <= limit:
        fail(path, number, "value out of range")
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--elements", required=True)
    parser.add_argument("--attributes", required=True)
    parser.add_argument("--entities", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    tokens, literals, seen = [], [], set()
    for number, fields in rows_of(args.elements):
        if len(fields) != 4 or fields[0] not in ("token", "literal") or fields[3] not in ("0", "1"):
            fail(args.elements, number, "kind, name, token and flag expected")
        kind, name, token, flag = fields
        check_name(args.elements, number, name, seen)
        if kind == "token":
            code = hex_value(args.elements, number, token, 0x3F)
            if code < 0x05:
                fail(args.elements, number, "element tokens start at 05")
            tokens.append((name, code, int(flag)))
        else:
            if token != "-":
                fail(args.elements, number, "a literal element has no token")
            literals.append((name, int(flag)))

    attributes, seen = [], set()
    for number, fields in rows_of(args.attributes):
        if len(fields) != 2:
            fail(args.attributes, number, "name and token expected")
        check_name(args.attributes, number, fields[0], seen)
        attributes.append((fields[0], hex_value(args.attributes, number, fields[1], 0x7F)))

    entities, seen = [], set()
    for number, fields in rows_of(args.entities):
        if len(fields) != 3 or not fields[0].isalnum():
            fail(args.entities, number, "a name of letters and digits, a small and a capital value expected")
        check_name(args.entities, number, fields[0], seen)
        small = hex_value(args.entities, number, fields[1], 0x10FFFF)
        capital = hex_value(args.entities, number, fields[2], 0x10FFFF)
        entities.append((fields[0], small, capital))

    def longest(rows):
        return max(len(r[0]) for r in rows)

    def shortest(rows):
        return min(len(r[0]) for r in rows)

    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/markup_elements.tsv, markup_attributes.tsv\n"
                  "// and markup_entities.tsv.\n#pragma once\n\n#include <cstdint>\n\n"
                  '#include "handset_app/browser/markup/tables/markup_rows.h"\n\n')
        out.write("inline constexpr MarkupElementRow kMarkupTokenElements[] = {\n")
        for name, code, flag in sorted(tokens):
            out.write('    {"%s", 0x%02X, %d},\n' % (name, code, flag))
        out.write("};\n\ninline constexpr MarkupElementRow kMarkupLiteralElements[] = {\n")
        for name, flag in sorted(literals):
            out.write('    {"%s", 0, %d},\n' % (name, flag))
        out.write("};\n\ninline constexpr MarkupAttributeRow kMarkupAttributes[] = {\n")
        for name, code in sorted(attributes):
            out.write('    {"%s", 0x%02X},\n' % (name, code))
        out.write("};\n\ninline constexpr MarkupEntityRow kMarkupEntities[] = {\n")
        for name, small, capital in sorted(entities):
            out.write('    {"%s", 0x%04X, 0x%04X},\n' % (name, small, capital))
        out.write("};\n\n")
        for label, rows in (("TokenElement", tokens), ("LiteralElement", literals),
                            ("Attribute", attributes), ("Entity", entities)):
            out.write("inline constexpr int kMarkup%sShortest = %d;\n" % (label, shortest(rows)))
            out.write("inline constexpr int kMarkup%sLongest = %d;\n" % (label, longest(rows)))


if __name__ == "__main__":
    main()
