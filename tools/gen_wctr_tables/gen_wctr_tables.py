#!/usr/bin/env python3
"""Renders the WAP control's kit tables: the porting-interface revision
text and the names of the kit's error types."""
import argparse


def rows(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) != 2 or '"' in line or "\\" in line:
                raise SystemExit("%s: bad row %r" % (path, line))
            yield cols


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--revisions", required=True)
    parser.add_argument("--errors", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    text = "".join("%s$Revision: %s $" % (m, r) for m, r in rows(args.revisions))
    errors = [(int(t, 16), n) for t, n in rows(args.errors)]
    if len({t for t, _ in errors}) != len(errors):
        raise SystemExit("an error type repeats")
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/wap by tools/gen_wctr_tables.\n")
        out.write('#include "handset_app/WAP/wctr/kit_tables.h"\n\n')
        out.write('const char kWctrPortingRevisions[] = "%s";\n' % text)
        out.write("const size_t kWctrPortingRevisionsLength = %d;\n" % len(text))
        out.write("const WctrErrorName kWctrErrorNames[] = {\n")
        for t, n in errors:
            out.write('    {0x%04X, "%s"},\n' % (t, n))
        out.write("};\n")
        out.write("const size_t kWctrErrorNameCount = %d;\n" % len(errors))


if __name__ == "__main__":
    main()
