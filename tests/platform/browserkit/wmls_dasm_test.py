#!/usr/bin/python3
"""The interpreter's decoding of units compiled by wmlsc, instruction by
instruction (address, operation, jump target), against Kannel's wmlsdasm."""
import re
import subprocess
import sys

dump, dasm, units = sys.argv[1], sys.argv[2], sys.argv[3:]
JUMPS = ("jump_fw", "jump_bw", "tjump_fw", "tjump_bw")
failures = 0
for unit in units:
    ours = subprocess.run([dump, unit], check=True, capture_output=True, text=True).stdout.split("\n")
    ours = [l for l in ours if l]
    theirs = []
    function = None
    for line in subprocess.run([dasm, "-f", unit], check=True, capture_output=True, text=True).stdout.split("\n"):
        m = re.match(r"Function (\d+) <", line)
        if m:
            function = int(m.group(1))
            continue
        m = re.match(r"\s+([0-9a-f]+):\s+(\S+)\s*(\S*)", line)
        if m and function is not None:
            name = m.group(2)
            name = name[:-2] if name.endswith("_s") else name
            entry = "%d %s %s" % (function, m.group(1), name)
            if name.startswith(JUMPS):
                entry += " " + m.group(3)
            theirs.append(entry)
    if ours != theirs:
        failures += 1
        for a, b in zip(ours, theirs):
            if a != b:
                print("%s: ours %r, wmlsdasm %r" % (unit, a, b))
                break
        if len(ours) != len(theirs):
            print("%s: %d instructions, wmlsdasm %d" % (unit, len(ours), len(theirs)))
    else:
        print("%s: %d instructions agree" % (unit, len(ours)))
sys.exit(1 if failures else 0)
