#!/usr/bin/env python3
"""Writes the downloads of the plug-in tests into a folder, each made by a
program other than the handset's: tone.mid (python3-mido, one track, a
C major arpeggio), cut.mid (the same cut inside its track), two.mid (two
tracks), one.gif and two.gif (Pillow: one frame, and two frames of an
animation)."""
import os
import sys

import mido
from PIL import Image


def main():
    out = sys.argv[1]
    song = mido.MidiFile(type=0, ticks_per_beat=96)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    for note in (60, 64, 67, 72):
        track.append(mido.Message('note_on', note=note, velocity=90, time=0))
        track.append(mido.Message('note_off', note=note, velocity=0, time=96))
    path = os.path.join(out, 'tone.mid')
    song.save(path)
    data = open(path, 'rb').read()
    open(os.path.join(out, 'cut.mid'), 'wb').write(data[:len(data) - 10])
    duet = mido.MidiFile(type=1, ticks_per_beat=96)
    for note in (60, 67):
        t = mido.MidiTrack()
        t.append(mido.Message('note_on', note=note, velocity=80, time=0))
        t.append(mido.Message('note_off', note=note, velocity=0, time=192))
        duet.tracks.append(t)
    duet.save(os.path.join(out, 'two.mid'))
    red = Image.new('P', (40, 30), 0)
    red.putpalette([255, 0, 0, 0, 0, 255] + [0] * 762)
    red.save(os.path.join(out, 'one.gif'))
    blue = red.copy()
    blue.paste(1, (0, 0, 40, 30))
    red.save(os.path.join(out, 'two.gif'), save_all=True, append_images=[blue], duration=200, loop=0)


main()
