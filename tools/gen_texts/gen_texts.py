#!/usr/bin/env python3
"""Generates the C++ tables of the UI texts and softkey labels.

Reads one data file per language (in the order of the UI language index)
and the table sizes from the header that owns them (and the project
headers it includes); checks ids, duplicate
ids, the same ids in every language, UTF-8 of at most three bytes a
character, no printf conversions and the byte limits; writes the tables and
reports how many texts are empty in every language (only those the
handset's screens use are filled).
"""
import argparse
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tsvdata'))
from tsvdata import DataError, header_constant  # noqa: E402


# Byte limits of the texts: English, any language.
TEXT_LIMITS = (75, 96)
SOFTKEY_LIMITS = (10, 16)
CONVERSION = re.compile(r"%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcspn%]")


def read_header(path):
    """The header's text followed by that of the project headers it
    includes, each found below the nearest folder above it that holds it."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    parts = [text]
    for inc in re.findall(r'^#include "([^"]+)"', text, re.M):
        d = os.path.dirname(os.path.abspath(path))
        while True:
            candidate = os.path.join(d, inc)
            if os.path.isfile(candidate):
                with open(candidate, encoding="utf-8") as f:
                    parts.append(f.read())
                break
            parent = os.path.dirname(d)
            if parent == d:
                break
            d = parent
    return "\n".join(parts)


def unescape(text, where):
    out = bytearray()
    i = 0
    raw = text.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        nxt = raw[i + 1:i + 2]
        if nxt == b"n":
            out += b"\n"
            i += 2
        elif nxt == b"t":
            out += b"\t"
            i += 2
        elif nxt == b"\\":
            out += b"\\"
            i += 2
        elif nxt == b"x" and re.fullmatch(rb"[0-9A-Fa-f]{2}", raw[i + 2:i + 4] or b""):
            out.append(int(raw[i + 2:i + 4], 16))
            i += 4
        else:
            raise DataError("%s: bad escape" % where)
    return bytes(out)


def check_text(data, where):
    try:
        s = data.decode("utf-8")
    except UnicodeDecodeError:
        raise DataError("%s: not UTF-8" % where)
    if any(ord(ch) > 0xFFFF for ch in s):
        raise DataError("%s: a character beyond three UTF-8 bytes" % where)
    if "\0" in s:
        raise DataError("%s: a zero byte" % where)
    if CONVERSION.search(s):
        raise DataError("%s: a printf conversion" % where)


def read_language(path, counts):
    tables = {"text": {}, "softkey": {}}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            fields = line.split("\t")
            if len(fields) != 3 or fields[0] not in tables:
                raise DataError("%s: expected kind, id and text" % where)
            kind, id_text, text = fields
            if not id_text.isdigit():
                raise DataError("%s: bad id" % where)
            id_ = int(id_text)
            if id_ >= counts[kind]:
                raise DataError("%s: %s id %d out of range" % (where, kind, id_))
            if id_ == 0:
                raise DataError("%s: id 0 is the empty %s" % (where, kind))
            if id_ in tables[kind]:
                raise DataError("%s: %s id %d given twice" % (where, kind, id_))
            data = unescape(text, where)
            check_text(data, where)
            tables[kind][id_] = data
    return tables


def c_literal(data):
    out = '"'
    prev_hex = False
    for b in data:
        ch = chr(b)
        if ch == '"' or ch == "\\":
            out += "\\" + ch
            prev_hex = False
        elif 0x20 <= b < 0x7F and not (prev_hex and ch in "0123456789abcdefABCDEF"):
            out += ch
            prev_hex = False
        else:
            out += "\\x%02X" % b
            prev_hex = True
    return out + '"'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", required=True)
    ap.add_argument("--output", required=True)
    ap.add_argument("languages", nargs="+", help="data files, English first, by language index")
    args = ap.parse_args()
    try:
        header = read_header(args.header)
        counts = {"text": header_constant(header, "kLkTextCount"),
                  "softkey": header_constant(header, "kLkSoftkeyCount")}
        nlang = header_constant(header, "kLkLanguageCount")
        if len(args.languages) != nlang:
            raise DataError("%d data files for %d languages" % (len(args.languages), nlang))
        langs = [read_language(p, counts) for p in args.languages]
        limits = {"text": TEXT_LIMITS, "softkey": SOFTKEY_LIMITS}
        for kind in ("text", "softkey"):
            ids = set(langs[0][kind])
            for p, lang in zip(args.languages, langs):
                if set(lang[kind]) != ids:
                    diff = sorted(ids.symmetric_difference(lang[kind]))
                    raise DataError("%s: %s ids differ from English: %s" % (p, kind, diff[:10]))
                first, other = limits[kind]
                for id_, data in lang[kind].items():
                    limit = first if lang is langs[0] else other
                    if len(data) > limit:
                        raise DataError("%s: %s id %d is %d bytes (at most %d)" % (p, kind, id_, len(data), limit))
    except (DataError, OSError) as e:
        print("gen_texts: %s" % e, file=sys.stderr)
        return 1

    out = ["// Generated by tools/gen_texts from data/texts; do not edit.",
           '#include "handset_app/uitexts/lk_texts.h"', "", "namespace {", ""]
    for kind, count, name in (("text", counts["text"], "Texts"), ("softkey", counts["softkey"], "Softkeys")):
        for i, lang in enumerate(langs):
            out.append("constexpr const char* k%s%d[%d] = {" % (name, i, count + 1))
            for id_ in range(count + 1):
                out.append("    %s," % c_literal(lang[kind].get(id_, b"")))
            out.append("};")
            out.append("")
    out.append("}  // namespace")
    out.append("")
    for name, var in (("Texts", "gLkTextTables"), ("Softkeys", "gLkSoftkeyTables")):
        out.append("const char* const* const %s[kLkLanguageCount] = {%s};" %
                   (var, ", ".join("k%s%d" % (name, i) for i in range(nlang))))
    out.append("")
    text = "\n".join(out)
    try:
        with open(args.output, encoding="utf-8") as f:
            same = f.read() == text
    except OSError:
        same = False
    if not same:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    empty = sum(1 for id_ in range(counts["text"]) if all(id_ not in lang["text"] for lang in langs))
    breaks = sum(1 for data in langs[0]["text"].values() if b"\n" in data)
    print("gen_texts: %d of %d UI texts empty in every language: only the texts the handset's screens "
          "use are filled (the full table has 51 empty); "
          "%d English texts hold a line break (the full table has 48)" % (empty, counts["text"], breaks))
    return 0


if __name__ == "__main__":
    sys.exit(main())
