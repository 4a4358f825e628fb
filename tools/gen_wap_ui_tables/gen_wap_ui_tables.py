#!/usr/bin/env python3
"""Renders the WAP UI's input and language tables: the language table, the
predictive-text language ids, the multi-tap key maps of the native sets and
the symbol pages."""
import argparse

NAMES = {"space": " ", "dq": '"', "ap": "'", "bs": "\\", "bar": "|"}


def rows(path, width):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) != width:
                raise SystemExit("%s: bad row %r" % (path, line))
            yield cols


def char(token):
    c = NAMES.get(token, token)
    if len(c) != 1:
        raise SystemExit("not one character: %r" % token)
    return c


def literal(data):
    """A C string literal of the bytes, hex escapes for all but plain ASCII."""
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append('\\x%02X""' % b)
    return '"' + "".join(out) + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--languages", required=True)
    parser.add_argument("--predictive", required=True)
    parser.add_argument("--multitap", required=True)
    parser.add_argument("--symbols", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    languages = [(int(c), t) for c, t in rows(args.languages, 2)]
    if len(languages) != 37:
        raise SystemExit("the language table has 37 rows")
    predictive = []
    default = None
    for c, i in rows(args.predictive, 2):
        if c == "default":
            default = int(i)
        else:
            predictive.append((int(c), int(i)))
    if default is None or len({c for c, _ in predictive}) != len(predictive):
        raise SystemExit("predictive ids: one default row, codes once each")
    keys = list(rows(args.multitap, 3))
    if [k for k, _, _ in keys] != [str(d) for d in range(10)]:
        raise SystemExit("multi-tap rows are the keys 0 to 9 in order")
    pages = list(rows(args.symbols, 10))
    if [p[0] for p in pages] != [str(p) for p in range(len(pages))]:
        raise SystemExit("symbol pages in order from 0")

    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/wap by tools/gen_wap_ui_tables.\n")
        out.write('#include "handset_app/WAP/wctr/ui_tables.h"\n\n')
        out.write("static_assert(kWuiLanguageRows == %d);\n" % len(languages))
        out.write("const WuiLanguageRow kWuiLanguages[kWuiLanguageRows] = {\n")
        for row, (code, tag) in enumerate(languages):
            out.write('    {%d, %d, "%s"},\n' % (code, row, tag))
        out.write("};\n\n")
        out.write("const WuiP9LanguageRow kWuiP9Languages[kWuiP9LanguageCount] = {\n")
        for code, ident in predictive:
            out.write("    {%d, %d},\n" % (code, ident))
        out.write("};\n")
        out.write("static_assert(kWuiP9LanguageCount == %d);\n" % len(predictive))
        out.write("const uint16_t kWuiP9DefaultLanguage = %d;\n\n" % default)
        for name, column, encoding in (("Other", 1, "ascii"), ("Utf8", 2, "utf-8"), ("Latin1", 2, "latin-1")):
            out.write("const DevKeyMapEntry kWuiKeyMap%s[kWuiKeyMapEntries] = {\n" % name)
            for cols in keys:
                seq = "".join(char(t) for t in cols[column].split(" "))
                out.write('    {"%s", "%s", %s},\n' % (cols[0], cols[0], literal(seq.encode(encoding))))
            out.write("};\n\n")
        out.write("const DevSymbolPage kWuiSymbolPages[kWuiSymbolPageCount] = {\n")
        for cols in pages:
            symbols = ["nullptr" if t == "-" else literal(char(t).encode("ascii")) for t in cols[1:]]
            out.write("    {{%s}},\n" % ", ".join(symbols))
        out.write("};\n")
        out.write("static_assert(sizeof kWuiSymbolPages / sizeof kWuiSymbolPages[0] == %d);\n" % len(pages))


if __name__ == "__main__":
    main()
