#!/usr/bin/env python3
"""Reads connection profile slots as the flash data store holds them and
checks them against the operators' data.

usage: profile_reader.py DUMP PROFILES_TSV

DUMP holds, per loader, a line "action N" and then twenty lines of hex: the
ten profile blocks (432 bytes) before the loader ran and the ten after. The
field offsets are those of the profile slot layout (name at 4, 32 bytes;
dial-up number at 36, 42; user at 78, 33; password at 111, 21; start
address at 132, 81; gateway at 213, 4 bytes; port at 217, big-endian;
access point at 262, 101; packet user at 363, 33; packet password at 396,
21; packet gateway at 417; packet port at 421, big-endian; byte 431 bits
2-3 bearer, bit 1 data-call kind). Prints one line per fault; exits 1 on any.
"""
import sys

FIELDS = [("name", 4, 32), ("dial", 36, 42), ("user", 78, 33), ("password", 111, 21),
          ("start", 132, 81), ("apn", 262, 101), ("packet_user", 363, 33), ("packet_password", 396, 21)]
WRITTEN = set(range(4, 219)) | set(range(262, 423))


def text(block, at, width):
    raw = block[at:at + width]
    end = raw.index(0) if 0 in raw else width
    if any(raw[end:]):
        return None  # bytes after the terminator
    return raw[:end].decode("latin-1")


def expected_rows(path):
    loaders = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            c = [("" if v == "-" else v) for v in line.split("\t")]
            if c[0] == "default":
                continue
            loaders.setdefault(int(c[0]), []).append(c)
    return loaders


def main():
    dump, profiles = sys.argv[1], sys.argv[2]
    want = expected_rows(profiles)
    faults = []
    lines = open(dump).read().split("\n")
    i = 0
    seen = 0
    while i < len(lines):
        if not lines[i].startswith("action "):
            i += 1
            continue
        action = int(lines[i].split()[1])
        blocks = [bytes.fromhex(lines[i + 1 + k]) for k in range(20)]
        before, after = blocks[:10], blocks[10:]
        i += 21
        seen += 1
        rows = want[action]
        first = int(rows[0][1])
        for slot in range(10):
            b, a = before[slot], after[slot]
            if slot < first or slot >= first + 5:
                if a != b:
                    faults.append("%d: slot %d of the other kind changed" % (action, slot))
                continue
            row = rows[slot - first]
            for n in range(432):
                if n not in WRITTEN and n != 431 and a[n] != b[n]:
                    faults.append("%d slot %d: byte %d changed" % (action, slot, n))
            if (a[431] & 0xF1) != (b[431] & 0xF1):
                faults.append("%d slot %d: other bits of byte 431 changed" % (action, slot))
            values = {"name": row[2], "dial": row[5], "user": row[6], "password": row[7], "start": row[8],
                      "apn": row[11], "packet_user": row[12], "packet_password": row[13]}
            for field, at, width in FIELDS:
                got = text(a, at, width)
                if got != values[field]:
                    faults.append("%d slot %d: %s %r, expected %r" % (action, slot, field, got, values[field]))
            if ".".join(str(x) for x in a[213:217]) != row[9]:
                faults.append("%d slot %d: gateway" % (action, slot))
            if a[217] << 8 | a[218] != int(row[10]):
                faults.append("%d slot %d: port" % (action, slot))
            if ".".join(str(x) for x in a[417:421]) != row[14]:
                faults.append("%d slot %d: packet gateway" % (action, slot))
            if a[421] << 8 | a[422] != int(row[15]):
                faults.append("%d slot %d: packet port" % (action, slot))
            if (a[431] >> 2) & 3 != int(row[3]) or (a[431] >> 1) & 1 != int(row[4]):
                faults.append("%d slot %d: bearer or kind" % (action, slot))
    if seen != 24:
        faults.append("%d loaders read, 24 expected" % seen)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
