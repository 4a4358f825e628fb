#!/usr/bin/env python3
"""The engine's MD5 and the settings fingerprints against python's hashlib:
the digest of a text covers its bytes up to the first zero, and a
fingerprint is the digest of exactly the identity text the device wrote
(the default device, which writes nothing, gives the digest of the empty
text)."""
import hashlib
import random
import subprocess
import sys

rng = random.Random(61)
texts = [b'', b'a', b'abc', b'490154203237518', b'208150123456789', bytes(range(1, 256)),
         b'message digest', b'x' * 55, b'x' * 56, b'x' * 64, b'stop\x00after']
texts += [bytes(rng.randrange(1, 256) for _ in range(rng.randrange(0, 200))) for _ in range(200)]
lines = [t.hex() for t in texts] + ['-']
answer = subprocess.run([sys.argv[1]], input=''.join(f'{line}\n' for line in lines), capture_output=True,
                        text=True, check=True).stdout.splitlines()
wrong = 0
for text, line, ours in zip(texts + [b''], lines, answer):
    text = text.split(b'\x00')[0]
    theirs = hashlib.md5(text).hexdigest()
    digest, imei, imsi = ours.split()
    # Identity texts of at most 15 characters fill the 16-byte buffer.
    identity = theirs if len(text) < 16 or line == '-' else hashlib.md5(b'').hexdigest()
    if digest != theirs or imei != identity or imsi != identity:
        wrong += 1
        if wrong < 10:
            print(f'{line[:40]}: ours {ours}, hashlib {theirs} / {identity}')
if len(answer) != len(lines):
    print(f'{len(answer)} answers for {len(lines)} texts')
    wrong += 1
print(f'{len(lines)} texts, {wrong} wrong')
sys.exit(1 if wrong else 0)
