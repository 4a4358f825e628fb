#!/usr/bin/env python3
"""Renders the two configuration object tables (WAP profiles, MMS profiles)
from data/wap/config_objects.tsv, checking sizes, access letters and keys."""
import argparse

ACCESS = {"R": 1, "W": 2, "I": 4}


def camel(name):
    return "k" + "".join(part.capitalize() for part in name.split("_"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objects", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    tables = {"wap": [], "mms": []}
    with open(args.objects, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) != 7 or cols[0] not in tables:
                raise SystemExit("bad row: %r" % line)
            table, key, size, access, handler, proxy, bearer = cols
            size = int(size)
            if not 0 < size < 65536 or not key or '"' in key or "\\" in key:
                raise SystemExit("bad key or size: %r" % line)
            permission = 0
            for letter in access:
                if letter not in ACCESS:
                    raise SystemExit("bad access: %r" % line)
                permission |= ACCESS[letter]
            p = -1 if proxy == "-" else int(proxy)
            b = -1 if bearer == "-" else int(bearer)
            if not -1 <= p <= 4 or not -1 <= b <= 2:
                raise SystemExit("bad proxy or bearer: %r" % line)
            tables[table].append((key, size, permission, camel(handler), p, b))
    for name, rows in tables.items():
        keys = [r[0] for r in rows]
        if len(set(keys)) != len(keys):
            raise SystemExit("%s: a key repeats" % name)
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Generated from data/wap/config_objects.tsv by tools/gen_config_objects.\n")
        out.write('#include "handset_app/WAP/wctr/config_objects.h"\n\n')
        for cname, name in (("kWapObjectTable", "wap"), ("kMmsObjectTable", "mms")):
            rows = tables[name]
            out.write("const MMCObjParam %s[%d] = {\n" % (cname, len(rows) + 1))
            for key, size, permission, handler, p, b in rows:
                out.write('    {"%s", 1, ObjHandler::%s, %d, %d, 0, %d, %d},\n' % (key, handler, size, permission, p, b))
            out.write("    {nullptr, 0, ObjHandler::kIgnore, 0, 0, 0, -1, -1},\n};\n")
            out.write("const int %sRows = %d;\n" % (cname, len(rows)))


if __name__ == "__main__":
    main()
