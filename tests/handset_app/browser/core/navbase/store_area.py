#!/usr/bin/env python3
"""Reads a key store's entry area (segment 0) with struct: a big-endian
size word, then entries {keyLen, valueLen, key, value} padded to 4 bytes.
Prints one line per entry, key=value (value as hex); exits 1 on any fault
of the layout."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
if len(data) < 4:
    sys.exit("short area")
(size,) = struct.unpack_from(">I", data, 0)
if size != len(data):
    sys.exit("size word %d, area %d" % (size, len(data)))
at = 4
while at < size:
    key_len, value_len = struct.unpack_from(">II", data, at)
    key = data[at + 8:at + 8 + key_len]
    value = data[at + 8 + key_len:at + 8 + key_len + value_len]
    end = (at + key_len + value_len + 11) & ~3
    if end > size or any(data[at + 8 + key_len + value_len:end]):
        sys.exit("bad entry at %d" % at)
    print("%s=%s" % (key.decode("latin-1"), value.hex()))
    at = end
if at != size:
    sys.exit("walk ends at %d" % at)
