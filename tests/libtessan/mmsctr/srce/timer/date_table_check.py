#!/usr/bin/env python3
"""Checks the expiry and delivery tables and the timer ticks against
Python's datetime and integer arithmetic."""
import datetime
import subprocess
import sys

EXPIRY = {0: ("h", 1), 1: ("h", 6), 2: ("h", 12), 3: ("d", 1), 4: ("d", 7), 5: None}
DELIVERY = {0: None, 1: ("h", 1), 2: ("h", 6), 3: ("h", 12), 4: ("d", 1), 5: ("d", 3), 6: ("d", 7), 7: ("m", 1)}


def expected(start, offset):
    if offset is None:
        return (0, 0, 0, 0, 0, 0, 0)
    kind, n = offset
    if kind == "h":
        t = start + datetime.timedelta(hours=n)
    elif kind == "d":
        t = start + datetime.timedelta(days=n)
    else:
        # The next month; days past its end carry into the month after.
        y, m = (start.year + 1, 1) if start.month == 12 else (start.year, start.month + 1)
        t = datetime.datetime(y, m, 1, start.hour, start.minute, start.second) + datetime.timedelta(days=start.day - 1)
    return (2, t.year, t.month, t.day, t.hour, t.minute, t.second)


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    bad = 0
    rows = 0
    for line in out.splitlines():
        f = line.split()
        if f[0] == "T":
            ms, ticks = int(f[1]), int(f[2])
            want = ms * 128 // 1000 + (0 if ms % 125 == 0 else 1)
            if ticks != want:
                print("ticks", ms, ticks, "want", want)
                bad += 1
            rows += 1
            continue
        year, month, day, hour, setting = map(int, f[1:6])
        got = tuple(map(int, f[6:]))
        try:
            start = datetime.datetime(year, month, day, hour, 59, 30)
        except ValueError:
            continue  # not a date
        table = EXPIRY if f[0] == "E" else DELIVERY
        offset = table.get(setting, ("h", 0))
        want = expected(start, offset)
        rows += 1
        if got != want:
            print(f[0], start, "setting", setting, "got", got, "want", want)
            bad += 1
    print(rows, "rows,", bad, "wrong")
    return 1 if bad or rows < 1000 else 0


if __name__ == "__main__":
    sys.exit(main())
