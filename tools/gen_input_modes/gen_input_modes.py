#!/usr/bin/env python3
"""Renders the entry-mode names and "istyle" values of input fields from
their text form into a header of two tables."""
import argparse
import re
import sys

HINT = re.compile(r"kEntryHint[A-Za-z]+")


def rows(path, width):
    out = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != width:
                sys.exit("%s:%d: %d fields expected" % (path, number, width))
            if not HINT.fullmatch(fields[-1]):
                sys.exit("%s:%d: a kEntryHint constant expected" % (path, number))
            out.append((number, fields))
    if not out:
        sys.exit("%s: no rows" % path)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modes", required=True)
    parser.add_argument("--istyles", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    modes = rows(args.modes, 3)
    names = set()
    for number, (name, compare, _) in modes:
        if not re.fullmatch(r"[A-Za-z]+", name):
            sys.exit("%s:%d: a name of letters expected" % (args.modes, number))
        if compare not in ("exact", "any-case"):
            sys.exit("%s:%d: exact or any-case expected" % (args.modes, number))
        if name in names:
            sys.exit("%s:%d: %s twice" % (args.modes, number, name))
        names.add(name)
    istyles = rows(args.istyles, 2)
    values = set()
    for number, (value, _) in istyles:
        if not re.fullmatch(r"[0-9]+", value) or value in values:
            sys.exit("%s:%d: a new number expected" % (args.istyles, number))
        values.add(value)
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/input_modes.tsv and input_istyles.tsv.\n#pragma once\n\n")
        out.write('#include <cstdint>\n\n#include "handset_app/browser/entry/text_entry.h"\n\n')
        out.write("struct InputModeName {\n  const char* name;\n  bool anyCase;\n  uint16_t flag;\n};\n")
        out.write("inline constexpr InputModeName kInputModeNames[] = {\n")
        for _, (name, compare, hint) in modes:
            out.write('    {"%s", %s, %s},\n' % (name, "true" if compare == "any-case" else "false", hint))
        out.write("};\n\n")
        out.write("struct InputIstyle {\n  int value;\n  uint16_t flag;\n};\n")
        out.write("inline constexpr InputIstyle kInputIstyles[] = {\n")
        for _, (value, hint) in istyles:
            out.write("    {%s, %s},\n" % (value, hint))
        out.write("};\n")


if __name__ == "__main__":
    main()
