#!/usr/bin/env python3
"""Rewrites a compiled WML deck in place so that each variable reference
written in an inline string ("$(name)", "$(name:conv)", "$name") becomes
the variable token a WAP gateway sends (EXT_I_0 escaped, EXT_I_1
unescaped, EXT_I_2 as it is); xml2wbxml leaves them as text. "$$" stays
a "$". The deck must have an empty string table (no length moves)."""
import re
import sys

STR_I, EXT_I = 0x03, {"e": 0x40, "escape": 0x40, "u": 0x41, "unesc": 0x41, "n": 0x42, "noesc": 0x42}
VAR = re.compile(rb"\$\$|\$\(([A-Za-z_][A-Za-z0-9_]*)(?::([A-Za-z]+))?\)|\$([A-Za-z_][A-Za-z0-9_]*)")

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
if data[3] != 0:
    sys.exit(path + ": a string table")


def pieces(text):
    out, at = bytearray(), 0
    for m in VAR.finditer(text):
        if m.group(0) == b"$$":
            continue
        if m.start() > at:
            out += bytes([STR_I]) + text[at:m.start()] + b"\0"
        name = m.group(1) or m.group(3)
        token = EXT_I.get((m.group(2) or b"n").decode().lower(), 0x42)
        out += bytes([token]) + name + b"\0"
        at = m.end()
    if at < len(text):
        out += bytes([STR_I]) + text[at:] + b"\0"
    return out


out, i = bytearray(data[:4]), 4
while i < len(data):
    if data[i] == STR_I:
        end = data.index(0, i + 1)
        out += pieces(bytes(data[i + 1:end]))
        i = end + 1
    else:
        out.append(data[i])
        i += 1
open(path, "wb").write(out)
