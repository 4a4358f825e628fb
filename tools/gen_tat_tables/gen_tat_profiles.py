#!/usr/bin/env python3
"""Generates the operators' connection profiles and bookmarks of MAT.

Reads data/eng/operator_profiles.tsv (action, slot, name, bearer, kind,
dial-up number, user, password, start address, gateway, port, access point,
packet user, packet password, packet gateway, packet port; '-' an empty
text) and data/eng/operator_bookmarks.tsv (action, entry, title, URL; the
row "uaprof" holds the MMS user-agent profile URL). Checks that every loader
(166-177 WAP in slots 0-4, 179-190 MMS in slots 5-9) has its five slots in
order, the texts fit their fields (names 31, numbers 41, users 32,
passwords 20, addresses 80, access points 100 bytes in Latin-1) and the
addresses and ports are valid; writes the C++ tables.
"""
import argparse
import sys

WIDTHS = {"name": 32, "dial": 42, "user": 33, "password": 21, "start": 81, "apn": 101,
          "packet_user": 33, "packet_password": 21}
WAP = range(166, 178)
MMS = range(179, 191)


class DataError(Exception):
    pass


def rows(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield "%s:%d" % (path, number), line.split("\t")


def text(value, field, where):
    value = "" if value == "-" else value
    try:
        raw = value.encode("latin-1")
    except UnicodeEncodeError:
        raise DataError("%s: %s is not Latin-1" % (where, field))
    if any(b < 0x20 or b == 0x7F for b in raw):
        raise DataError("%s: control character in %s" % (where, field))
    if len(raw) > WIDTHS[field] - 1:
        raise DataError("%s: %s longer than %d" % (where, field, WIDTHS[field] - 1))
    return '"' + "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else "\\%03o" % b for b in raw) + '"'


def address(value, where):
    parts = value.split(".")
    if len(parts) != 4 or not all(p.isdigit() and int(p) < 256 for p in parts):
        raise DataError("%s: bad address %r" % (where, value))
    return "{%s}" % ", ".join(str(int(p)) for p in parts)


def port(value, where):
    v = int(value)
    if not 0 < v < 65536:
        raise DataError("%s: bad port" % where)
    return str(v)


def profile(cols, where):
    if len(cols) != 16:
        raise DataError("%s: 16 columns expected" % where)
    bearer, kind = int(cols[3]), int(cols[4])
    if bearer not in (1, 2, 3) or kind not in (0, 1):
        raise DataError("%s: bad bearer or kind" % where)
    return "{%s}" % ", ".join([
        text(cols[2], "name", where), text(cols[5], "dial", where), text(cols[6], "user", where),
        text(cols[7], "password", where), text(cols[8], "start", where), address(cols[9], where),
        port(cols[10], where), text(cols[11], "apn", where), text(cols[12], "packet_user", where),
        text(cols[13], "packet_password", where), address(cols[14], where), port(cols[15], where),
        str(bearer), str(kind)])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--output", required=True)
    ap.add_argument("profiles")
    ap.add_argument("bookmarks")
    args = ap.parse_args()
    try:
        loaders, default = {}, None
        for where, cols in rows(args.profiles):
            slot = int(cols[1])
            if cols[0] == "default":
                if slot != 5 or default is not None:
                    raise DataError("%s: one default, in slot 5" % where)
                default = profile(cols, where)
                continue
            action = int(cols[0])
            if action not in WAP and action not in MMS:
                raise DataError("%s: action %d has no loader" % (where, action))
            first = 0 if action in WAP else 5
            got = loaders.setdefault(action, [])
            if slot != first + len(got):
                raise DataError("%s: slot %d out of order" % (where, slot))
            got.append(profile(cols, where))
        for action in list(WAP) + list(MMS):
            if len(loaders.get(action, [])) != 5:
                raise DataError("loader %d needs five slots" % action)
        if default is None:
            raise DataError("no default MMS profile")
        marks, uaprof = [], None
        for where, cols in rows(args.bookmarks):
            if len(cols) != 4:
                raise DataError("%s: 4 columns expected" % where)
            if cols[0] == "uaprof":
                uaprof = cols[3]
                continue
            index = int(cols[1])
            if int(cols[0]) not in WAP or not 0 <= index < 10:
                raise DataError("%s: bad bookmark" % where)
            WIDTHS["title"], WIDTHS["url"] = 32, 81
            marks.append("{%s, %d, %s, %s}" % (cols[0], index, text(cols[2], "title", where), text(cols[3], "url", where)))
        if uaprof is None:
            raise DataError("no uaprof row")
    except (DataError, ValueError, OSError) as e:
        print("gen_tat_profiles: %s" % e, file=sys.stderr)
        return 1
    out = ["// Generated by tools/gen_tat_tables/gen_tat_profiles.py from data/eng.",
           '#include "handset_app/TAT/tatman/tat_profiles.h"', "",
           "const TatProfileLoader tat_ProfileLoaders[kTatProfileLoaders] = {"]
    for action in list(WAP) + list(MMS):
        textid = 84 + action - 166 if action in WAP else 97 + action - 179
        out.append("    {%d, %d, %d, {" % (action, textid, 0 if action in WAP else 5))
        out.extend("        %s," % p for p in loaders[action])
        out.append("    }},")
    out.append("};")
    out.append("const TatProfile tat_DefaultMmsProfile = %s;" % default)
    out.append("const TatBookmark tat_Bookmarks[kTatBookmarkRows] = {")
    out.extend("    %s," % m for m in marks)
    out.append("};")
    out.append('const char* const tat_MmsUaProfileUrl = "%s";' % uaprof)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
