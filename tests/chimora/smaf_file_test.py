"""The SMAF file reader on hand-built files: the CRC against Python's
binascii (CRC-16/GENIBUS is crc_hqx from 0xFFFF, inverted), the refusals,
the track limits, durations of MA-2 and MA-3 sequences, stop points and
stream and audio waves."""
import binascii
import os
import subprocess
import sys
import tempfile

DUMP = sys.argv[1]
FAILS = []


def chunk(tag, data):
    return tag + len(data).to_bytes(4, "big") + data


def mmmd(*subs, crc_fix=0):
    body = b"".join(subs)
    head = b"MMMD" + (len(body) + 2).to_bytes(4, "big") + body
    crc = binascii.crc_hqx(head, 0xFFFF) ^ 0xFFFF
    return head + ((crc ^ crc_fix) & 0xFFFF).to_bytes(2, "big")


CNTI = chunk(b"CNTI", bytes([0, 1, 2, 3, 0]))


def ma3_track(n, seq, extra=b"", tb=0x10):
    return chunk(b"MTR" + bytes([n]), bytes([2, 0, tb, tb]) + bytes(16) + extra + chunk(b"Mtsq", seq))


def ma2_track(n, seq, extra=b"", tb=0x10):
    return chunk(b"MTR" + bytes([n]), bytes([0, 0, tb, tb]) + bytes(2) + extra + chunk(b"Mtsq", seq))


# MA-3: 2 s of controllers, then a note; ends 1.5 s after it (10 ms ticks).
MA3_SEQ = bytes([0x00, 0xB0, 0x07, 0x64, 0x81, 0x48, 0x90, 0x3C, 0x64, 0x32,
                 0x64, 0x80, 0x3C, 0x0A, 0x32, 0xFF, 0x2F, 0x00])
# MA-2: a control, a note after 100 ticks (gate 20), a control 50 ticks
# later, the end mark.
MA2_SEQ = bytes([0x00, 0x00, 0x14, 0x64, 0x15, 0x14, 0x32, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00])


def run(name, data, waves=()):
    with tempfile.NamedTemporaryFile(dir=TMP, suffix=".mmf", delete=False) as fh:
        fh.write(data)
    out = subprocess.run([DUMP, fh.name] + [str(w) for w in waves], check=True, capture_output=True,
                         text=True).stdout.split("\n")
    res = {"open": out[0] == "open 1", "tracks": [], "duration": None, "waves": {}}
    for line in out[1:]:
        p = line.split()
        if not p:
            continue
        if p[0] == "track":
            res["tracks"].append(tuple(int(x) for x in p[1:]))
        elif p[0] == "duration":
            res["duration"] = int(p[1])
        elif p[0] == "wave":
            res["waves"][int(p[1])] = None if p[2] == "none" else tuple(int(x) for x in p[3:])
    return res


def expect(name, got, want):
    if got != want:
        FAILS.append(f"{name}: {got!r}, expected {want!r}")


def main():
    good = mmmd(CNTI, ma3_track(1, MA3_SEQ))
    r = run("good", good)
    expect("CRC accepted", r["open"], True)
    expect("MA-3 duration from the first note", r["duration"], 15000)
    expect("refused CRC", run("bad crc", mmmd(CNTI, ma3_track(1, MA3_SEQ), crc_fix=1))["open"], False)
    flipped = bytearray(good)
    flipped[20] ^= 0x40
    expect("a changed byte", run("flipped", bytes(flipped))["open"], False)
    expect("no leading CNTI", run("no cnti", mmmd(ma3_track(1, MA3_SEQ), CNTI))["open"], False)
    expect("not MMMD", run("not mmmd", b"MMMX" + good[4:])["open"], False)
    expect("too short", run("short", good[:9])["open"], False)

    r = run("ma2", mmmd(CNTI, ma2_track(1, MA2_SEQ)))
    expect("MA-2 open", r["open"], True)
    expect("MA-2 duration", r["duration"], 50 * 10 * 10)  # the end less the first note, in 0.1 ms
    five = mmmd(CNTI, *[ma2_track(i, MA2_SEQ) for i in range(5)])
    expect("five MA-2 tracks", run("five ma2", five)["open"], False)
    six = mmmd(CNTI, *[ma2_track(i, MA2_SEQ) for i in range(2)], *[ma3_track(i, MA3_SEQ) for i in range(4)])
    r = run("six", six)
    expect("a sixth track is ignored", (r["open"], len(r["tracks"])), (True, 5))
    expect("MA-2 numbers in file order", sorted(t[1] for t in r["tracks"] if t[0] == 0), [0, 1])
    fmt1 = chunk(b"MTR\x01", bytes([1, 0, 0x10, 0x10]) + bytes(16) + chunk(b"Mtsq", MA3_SEQ))
    r = run("format 1", mmmd(CNTI, fmt1, ma3_track(2, MA3_SEQ)))
    expect("a compressed track is ignored", (r["open"], len(r["tracks"])), (True, 1))

    # A stop point after the note-off drops the last 50 ticks.
    spi = chunk(b"MspI", b"sp:" + (14).to_bytes(4, "big") + b",")
    r = run("stop", mmmd(CNTI, ma3_track(1, MA3_SEQ, spi)))
    expect("stop point", (r["tracks"][0][4], r["duration"]), (14, 100 * 10 * 10))
    bad = chunk(b"MspI", b"sp?" + (4).to_bytes(4, "big") + b",")
    expect("seek info without its colon", run("bad spi", mmmd(CNTI, ma3_track(1, MA3_SEQ, bad)))["open"], True)
    # Malformed sequences end the scan where they break.
    gate0 = bytes([0x00, 0x15, 0x00, 0x10, 0x15, 0x05])
    expect("MA-2 gate 0", run("gate0", mmmd(CNTI, ma2_track(1, gate0)))["duration"], 0)
    nobit = bytes([0x0A, 0x90, 0x3C, 0x40, 0x05, 0x0A, 0x3C, 0x40, 0x05, 0x10, 0xFF, 0x2F, 0x00])
    expect("MA-3 data byte for a status", run("nobit", mmmd(CNTI, ma3_track(1, nobit)))["duration"], 10 * 10 * 10)

    # Stream waves of an MA-3 track: ADPCM at 8000 Hz, 4 bits; PCM 8 bits
    # stereo; a bit-depth index of 5 is not found.
    waves = chunk(b"Mtsp", chunk(b"Mwa\x01", bytes([0x20, 0x1F, 0x40]) + bytes(10)) +
                  chunk(b"Mwa\x02", bytes([0x81, 0x56, 0x22]) + bytes(40)) +
                  chunk(b"Mwa\x03", bytes([0x05, 0x1F, 0x40]) + bytes(4)))
    r = run("stream waves", mmmd(CNTI, ma3_track(1, MA3_SEQ, waves)), waves=(1, 2, 3, 4))
    expect("ADPCM stream wave", r["waves"].get(1), (0x20, 8000, 4, 1, 10))
    expect("PCM stream wave", r["waves"].get(2), (1, 22050, 8, 2, 40))
    expect("bit depth index 5", r["waves"].get(3), None)
    expect("no such wave", r["waves"].get(4), None)
    # An audio track: Yamaha ADPCM at 8000 Hz, 4 bits.
    atr = chunk(b"ATR\x00", bytes([0, 0, 0x11, 0x00, 0x10, 0x10]) + chunk(b"Atsq", bytes([0x00, 0x01, 0x05])) +
                chunk(b"Awa\x01", bytes(100)))
    r = run("audio", mmmd(CNTI, atr), waves=(1, 2))
    expect("audio track", r["tracks"], [(2, 0, 0, 10, 3)])
    expect("audio wave", r["waves"].get(1), (0x20, 8000, 4, 1, 100))
    bad_rate = chunk(b"ATR\x00", bytes([0, 0, 0x15, 0x00, 0x10, 0x10]) + chunk(b"Atsq", bytes(3)))
    expect("refused wave type", run("bad rate", mmmd(CNTI, bad_rate))["tracks"], [])


with tempfile.TemporaryDirectory() as TMP:
    main()
for f in FAILS:
    print(f)
sys.exit(1 if FAILS else 0)
