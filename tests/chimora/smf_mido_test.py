"""The MIDI file reader's events, times and durations against mido's
reading of the same files (tempo at 480000 us per quarter note until a
tempo event; mido's default of 500000 is scaled for files without one)."""
import os
import subprocess
import sys
import tempfile

import mido

DUMP = sys.argv[1]
FAILS = []


def dump(path):
    out = subprocess.run([DUMP, path], check=True, capture_output=True, text=True).stdout.split("\n")
    opened = out[0] == "open 1"
    events, duration = [], None
    for line in out[1:]:
        if line.startswith("duration "):
            duration = int(line.split()[1])
        elif line:
            tick, time, status, data = (line.split() + [""])[:4]
            events.append((int(tick), int(time), int(status, 16), bytes.fromhex(data)))
    return opened, events, duration


def expected(path, scale):
    """(seconds, status, data) of every event mido yields but markers and
    ends of track, in mido's merged order."""
    mid = mido.MidiFile(path)
    now, rows = 0.0, []
    for msg in mid:
        now += msg.time
        if msg.is_meta and msg.type in ("marker", "end_of_track"):
            continue
        raw = bytes(msg.bytes())
        if msg.is_meta:
            # FF, type, a variable-length length, data: the reader keeps the type and the data.
            at = 2
            while raw[at] & 0x80:
                at += 1
            rows.append((now * scale, 0xFF, raw[1:2] + raw[at + 1:]))
        elif raw[0] == 0xF0:
            rows.append((now * scale, 0xF0, raw[1:]))
        else:
            rows.append((now * scale, raw[0], raw[1:]))
    return rows, mid.length * scale


def check(name, path, scale):
    opened, events, duration = dump(path)
    if not opened:
        FAILS.append(f"{name}: not opened")
        return
    want, length = expected(path, scale)
    if len(events) != len(want):
        FAILS.append(f"{name}: {len(events)} events, mido {len(want)}")
        return
    for i, ((tick, time, status, data), (sec, wstatus, wdata)) in enumerate(zip(events, want)):
        if status != wstatus or data != wdata:
            FAILS.append(f"{name}: event {i}: {status:02x} {data.hex()} against {wstatus:02x} {wdata.hex()}")
        if abs(time - sec * 10000) > 1.01:
            FAILS.append(f"{name}: event {i} at {time} (0.1 ms), mido {sec * 10000:.2f}")
    if abs(duration - length * 10000) > 1.01:
        FAILS.append(f"{name}: duration {duration}, mido {length * 10000:.2f}")


def track(*msgs):
    t = mido.MidiTrack()
    t.extend(msgs)
    return t


def files(d):
    m = mido.Message
    mm = mido.MetaMessage
    out = []
    # One track, a tempo at its start and a change midway.
    f = mido.MidiFile(type=0, ticks_per_beat=96)
    f.tracks.append(track(mm("set_tempo", tempo=400000, time=0), m("program_change", program=5, time=0),
                          m("note_on", note=60, velocity=100, time=0), m("note_off", note=60, time=96),
                          mm("set_tempo", tempo=250000, time=10), m("note_on", note=64, velocity=90, time=5),
                          m("pitchwheel", pitch=1000, time=48), m("note_off", note=64, time=100),
                          mm("end_of_track", time=7)))
    out.append(("tempo-change", f, 500000 / 500000))
    # Three tracks of a format 1 file, events at equal ticks, a tempo in the
    # conductor track, a marker, a sysex and an aftertouch.
    f = mido.MidiFile(type=1, ticks_per_beat=480)
    f.tracks.append(track(mm("set_tempo", tempo=600000, time=0), mm("marker", text="A", time=240),
                          mm("set_tempo", tempo=300000, time=240), mm("end_of_track", time=0)))
    f.tracks.append(track(m("note_on", channel=1, note=50, velocity=80, time=480),
                          m("aftertouch", channel=1, value=30, time=0), m("note_off", channel=1, note=50, time=960)))
    f.tracks.append(track(m("note_on", channel=2, note=70, velocity=80, time=480),
                          m("sysex", data=[0x7E, 0x7F, 0x09, 0x01], time=10),
                          m("control_change", channel=2, control=7, value=100, time=0),
                          m("note_off", channel=2, note=70, time=2000)))
    out.append(("three-tracks", f, 1.0))
    # No tempo at all: 480000 us per quarter note.
    f = mido.MidiFile(type=1, ticks_per_beat=120)
    f.tracks.append(track(m("note_on", note=62, velocity=64, time=0), m("note_off", note=62, time=120),
                          m("note_on", note=65, velocity=64, time=240), m("note_off", note=65, time=1)))
    out.append(("no-tempo", f, 480000 / 500000))
    paths = []
    for name, f, scale in out:
        p = os.path.join(d, name + ".mid")
        f.save(p)
        paths.append((name, p, scale))
    # Running status and a tempo event, written by hand.
    body = bytes([0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  # 500000
                  0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x81, 0x00, 0x3C, 0x00,
                  0x00, 0xC0, 0x07, 0x20, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00])
    raw = b"MThd" + (6).to_bytes(4, "big") + bytes([0, 0, 0, 1, 0, 0x60]) + b"MTrk" + len(body).to_bytes(4, "big") + body
    p = os.path.join(d, "running-status.mid")
    with open(p, "wb") as fh:
        fh.write(raw)
    paths.append(("running-status", p, 1.0))
    return paths


with tempfile.TemporaryDirectory() as d:
    for name, path, scale in files(d):
        check(name, path, scale)
    # The same file wrapped in RIFF "RMID" reads alike.
    with open(os.path.join(d, "three-tracks.mid"), "rb") as fh:
        smf = fh.read()
    body = b"RMID" + b"data" + len(smf).to_bytes(4, "little") + smf + (b"\0" if len(smf) % 2 else b"")
    rmid = os.path.join(d, "wrapped.rmi")
    with open(rmid, "wb") as fh:
        fh.write(b"RIFF" + len(body).to_bytes(4, "little") + body)
    plain = dump(os.path.join(d, "three-tracks.mid"))
    if dump(rmid) != plain:
        FAILS.append("RMID: differs from the plain file")

for f in FAILS:
    print(f)
sys.exit(1 if FAILS else 0)
