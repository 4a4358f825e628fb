#!/usr/bin/env python3
"""Writes the handset image's ringtone files and WAP melodies from their
scores (data/sounds/ringtones.tsv) as standard MIDI files, format 0, under
a root folder: tools/run-handset installs them into the handset's root.
A WAP melody gets a head of its own in front of the MIDI data."""
import argparse
import os
import re
import struct
import sys

DIVISION = 96  # ticks a quarter note; a sixteenth is 24
NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
VELOCITY = 100


def key(name):
    m = re.fullmatch(r"([A-G])(#?)(-?\d)", name)
    if not m:
        raise ValueError("bad pitch " + name)
    return 12 * (int(m.group(3)) + 1) + NAMES[m.group(1)] + (1 if m.group(2) else 0)


def parse(line, where):
    cols = line.split("\t")
    if len(cols) != 5:
        raise ValueError("%s: five columns expected" % where)
    path, tempo, program, head, notes = cols
    score = []
    for note in notes.split():
        name, length = note.split("/")
        score.append((None if name == "R" else key(name), int(length)))
    if int(head) not in (0, 40) or not 0 <= int(program) <= 127 or not score:
        raise ValueError("%s: bad row" % where)
    return path, int(tempo), int(program), int(head), score


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def smf(tempo, program, score):
    track = bytearray()
    track += varlen(0) + b"\xFF\x51\x03" + struct.pack(">I", 60000000 // tempo)[1:]
    track += varlen(0) + bytes([0xC0, program])
    wait = 0
    for k, length in score:
        ticks = length * DIVISION // 4
        if k is None:
            wait += ticks
            continue
        track += varlen(wait) + bytes([0x90, k, VELOCITY])
        track += varlen(ticks) + bytes([0x80, k, 0])
        wait = 0
    track += varlen(wait) + b"\xFF\x2F\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, DIVISION) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def wap_head(path, size):
    name = os.path.basename(path).encode()[:24]
    return b"WAPMEL\x00\x01" + struct.pack(">I", size) + name.ljust(28, b"\x00")


def rows(table):
    with open(table) as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield parse(line, "%s:%d" % (table, n))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("table")
    ap.add_argument("--root", required=True)
    ap.add_argument("--stamp")
    a = ap.parse_args()
    for path, tempo, program, head, score in rows(a.table):
        data = smf(tempo, program, score)
        if head:
            data = wap_head(path, len(data)) + data
            assert len(data) - len(smf(tempo, program, score)) == head
        out = os.path.join(a.root, path.lstrip("/"))
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "wb") as f:
            f.write(data)
    if a.stamp:
        with open(a.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
