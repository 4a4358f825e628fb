#!/usr/bin/python3
"""Reads Standard MIDI Files with mido and prints what a player sees.

usage: midi_reader.py FILE...
For each file: "file NAME type T tracks N tpq Q", then one line a message
of the first track: "tick ABS TYPE ..." with the note and velocity of
notes, the tempo of set_tempo, the fields of the signatures, the data of a
SysEx. mido refuses a file whose chunks or events are malformed.
"""
import sys

import mido


def main():
    for path in sys.argv[1:]:
        mid = mido.MidiFile(path)
        print(f"file {path} type {mid.type} tracks {len(mid.tracks)} tpq {mid.ticks_per_beat}")
        tick = 0
        for msg in mid.tracks[0]:
            tick += msg.time
            if msg.type in ("note_on", "note_off"):
                print(f"tick {tick} {msg.type} {msg.note} {msg.velocity} {msg.channel}")
            elif msg.type == "set_tempo":
                print(f"tick {tick} set_tempo {msg.tempo}")
            elif msg.type == "time_signature":
                print(f"tick {tick} time_signature {msg.numerator} {msg.denominator} "
                      f"{msg.clocks_per_click} {msg.notated_32nd_notes_per_beat}")
            elif msg.type == "key_signature":
                print(f"tick {tick} key_signature {msg.key}")
            elif msg.type == "sysex":
                print(f"tick {tick} sysex " + " ".join(f"{b:02X}" for b in msg.data))
            else:
                print(f"tick {tick} {msg.type}")
        print(f"length {mid.length:.6f}")


if __name__ == "__main__":
    main()
