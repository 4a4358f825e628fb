"""The ringtone files written from their scores, read by mido: one file at
each path of rows 3 to 18 of the file-name table, each note starting when
its score says, at the score's tempo; the WAP melody's MIDI data 40 bytes
into its file."""
import os
import sys

import mido

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../../../tools/gen_sounds"))
import gen_sounds  # noqa: E402

TABLE, ROOT, NAMES = sys.argv[1:4]
FAILS = []

with open(NAMES) as f:
    rows = [line.rstrip("\n") for line in f]
ringtones = set(rows[3:19])
made = {}
for path, tempo, program, head, score in gen_sounds.rows(TABLE):
    made[path] = (tempo, program, head, score)
if not ringtones <= set(made):
    FAILS.append("no file for " + ", ".join(sorted(ringtones - set(made))))

for path, (tempo, program, head, score) in made.items():
    host = os.path.join(ROOT, path.lstrip("/"))
    with open(host, "rb") as f:
        data = f.read()
    if data[head:head + 4] != b"MThd":
        FAILS.append("%s: no MIDI data %d bytes in" % (path, head))
        continue
    cut = host + ".cut.mid"
    with open(cut, "wb") as f:
        f.write(data[head:])
    midi = mido.MidiFile(cut)
    os.remove(cut)
    want, t = [], 0.0
    for key, length in score:
        if key is not None:
            want.append((round(t, 4), key))
        t += length * 15.0 / tempo  # a sixteenth at `tempo` quarters a minute
    got, t = [], 0.0
    programs = []
    for msg in midi:
        t += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            got.append((round(t, 4), msg.note))
        if msg.type == "program_change":
            programs.append(msg.program)
    close = len(got) == len(want) and all(g[1] == w[1] and abs(g[0] - w[0]) < 1e-3 for g, w in zip(got, want))
    if not close:
        FAILS.append("%s: onsets %s, score %s" % (path, got[:4], want[:4]))
    if programs != [program]:
        FAILS.append("%s: programs %s" % (path, programs))
    if abs(midi.length - t) > 1e-3 or abs(t - sum(l for _, l in score) * 15.0 / tempo) > 1e-3:
        FAILS.append("%s: length %.3f s" % (path, midi.length))

for fail in FAILS:
    print(fail)
print("%d files, %d failures" % (len(made), len(FAILS)))
sys.exit(1 if FAILS else 0)
