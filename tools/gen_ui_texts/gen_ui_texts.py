#!/usr/bin/env python3
"""Renders the window manager's kit texts, its readable device objects and the browser menu."""
import argparse
import sys


def rows(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line.split("\t")


def quote(text):
    return '"' + "".join(c if c not in '"\\' else "\\" + c for c in text) + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--texts", required=True)
    parser.add_argument("--objects", required=True)
    parser.add_argument("--menu", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    texts = []
    for fields in rows(args.texts):
        if len(fields) != 2 or not fields[0].isdigit():
            sys.exit("ui texts: bad row %r" % (fields,))
        texts.append((int(fields[0]), fields[1]))
    ids = [i for i, _ in texts]
    if ids != sorted(ids) or len(set(ids)) != len(ids):
        sys.exit("ui texts: ids are not sorted and unique")
    objects = []
    for fields in rows(args.objects):
        if len(fields) != 2 or fields[0] not in ("object", "prefix"):
            sys.exit("validfor objects: bad row %r" % (fields,))
        objects.append((1 if fields[0] == "prefix" else 0, fields[1]))
    menu = []
    for fields in rows(args.menu):
        if len(fields) != 3 or not fields[2].isdigit() or int(fields[2]) not in ids:
            sys.exit("browser menu: bad row %r" % (fields,))
        menu.append((fields[0], fields[1], int(fields[2])))
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/browser/ui_texts.tsv, validfor_objects.tsv and browser_menu.tsv.\n")
        out.write('#include "handset_app/browser/core/ui/ui_tables.h"\n\n')
        out.write("const UIKitText kUIKitTexts[] = {\n")
        for i, text in texts:
            out.write("    {%d, %s},\n" % (i, quote(text)))
        out.write("};\n")
        out.write("const int kUIKitTextCount = %d;\n\n" % len(texts))
        out.write("const UIValidforObject kUIValidforObjects[] = {\n")
        for prefix, name in objects:
            out.write("    {%d, %s},\n" % (prefix, quote(name)))
        out.write("};\n")
        out.write("const int kUIValidforObjectCount = %d;\n\n" % len(objects))
        out.write("const UIMenuItem kUIBrowserMenu[] = {\n")
        for address, icon, label in menu:
            out.write("    {%s, %s, %d},\n" % (quote(address), quote(icon), label))
        out.write("};\n")
        out.write("const int kUIBrowserMenuCount = %d;\n" % len(menu))


if __name__ == "__main__":
    main()
