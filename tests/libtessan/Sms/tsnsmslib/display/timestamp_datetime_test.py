#!/usr/bin/env python3
"""The engine's time stamps against python's datetime: every day boundary
(first and last second) from 1970 to 2106 and random seconds over the
whole 32-bit range."""
import datetime
import random
import subprocess
import sys

EPOCH = datetime.datetime(1970, 1, 1)
LAST = 2 ** 32 - 1

seconds = []
day = 0
while day * 86400 <= LAST:
    seconds.append(day * 86400)
    if day * 86400 + 86399 <= LAST:
        seconds.append(day * 86400 + 86399)
    day += 1
rng = random.Random(58)
seconds += [rng.randrange(0, LAST + 1) for _ in range(20000)] + [LAST]

answer = subprocess.run([sys.argv[1]], input=''.join(f'{s}\n' for s in seconds), capture_output=True,
                        text=True, check=True).stdout.splitlines()
wrong = 0
for value, ours in zip(seconds, answer):
    theirs = (EPOCH + datetime.timedelta(seconds=value)).strftime('%Y-%m-%d %H:%M:%S')
    if ours != theirs:
        wrong += 1
        if wrong < 10:
            print(f'{value}: ours {ours}, datetime {theirs}')
if len(answer) != len(seconds):
    print(f'{len(answer)} answers for {len(seconds)} values')
    wrong += 1
print(f'{len(seconds)} values, {wrong} wrong')
sys.exit(1 if wrong else 0)
