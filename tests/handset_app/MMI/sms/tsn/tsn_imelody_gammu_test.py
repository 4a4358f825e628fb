#!/usr/bin/env python3
"""iMelody written by gammu from RTTL and from Nokia OTT tones, read by the
handset's parser: its notes, octaves, durations, dots and beat against the
RTTL source, its tone durations against 60000 / beat.

gammu writes an octave mark before every note outside RTTL octave 5 and
none before an octave-5 note (it treats the mark as the note's own), while
an iMelody mark holds for the notes after it; so each tune keeps to
octave 5 throughout or marks every note.
usage: tsn_imelody_gammu_test.py IMELODY_TOOL
"""
import os
import subprocess
import sys
import tempfile

GAMMU = '/usr/bin/gammu'
NOTES = {'c': 1, 'c#': 2, 'd': 3, 'd#': 4, 'e': 5, 'f': 6, 'f#': 7, 'g': 8, 'g#': 9, 'a': 10, 'a#': 11, 'b': 12,
         'p': 0}
DURATIONS = {1: 0, 2: 1, 4: 2, 8: 3, 16: 4, 32: 5}
UNITS = [32, 16, 8, 4, 2, 1]

TUNES = [
    'Scale:d=4,o=5,b=120:c,d,e,f,g,a,b,8c,8d,16e,32f,2g,1a',
    'Sharps:d=8,o=5,b=63:c#,d#,f#,g#,a#,4c#.,2p,16d#.,p',
    'Beat:d=16,o=5,b=200:c,4e.,8g,2p,1b.',
    'High:d=4,o=6,b=90:c6,e6,g7,8b4,16a6,2c7,p',
    'Slow:d=2,o=5,b=25:c,4d.,8e',
]


def rttl_notes(tune):
    _, defaults, body = tune.split(':')
    d = dict(kv.split('=') for kv in defaults.split(','))
    dur0, oct0, beat = int(d['d']), int(d['o']), int(d['b'])
    out = []
    for token in body.split(','):
        token = token.strip()
        i = 0
        digits = ''
        while i < len(token) and token[i].isdigit():
            digits += token[i]
            i += 1
        dur = int(digits) if digits else dur0
        name = token[i]
        i += 1
        if i < len(token) and token[i] == '#':
            name += '#'
            i += 1
        dot = False
        if i < len(token) and token[i] == '.':
            dot = True
            i += 1
        octave = oct0
        if i < len(token) and token[i].isdigit():
            octave = int(token[i])
            i += 1
        if i < len(token) and token[i] == '.':
            dot = True
        # RTTL octave 5 is iMelody's default octave 4.
        out.append((NOTES[name], octave - 1, DURATIONS[dur], 1 if dot else 0))
    return beat, out


def run(tool, path):
    text = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout.split('\n')
    beat = int(text[0].split()[1])
    notes = [tuple(int(v) for v in line.split()[1:]) for line in text if line.startswith('note ')]
    tones = [tuple(int(v) for v in line.split()[1:]) for line in text if line.startswith('tone ')]
    return beat, notes, tones


def gammu(src, dst):
    subprocess.run([GAMMU, 'copyringtone', src, dst], check=True, capture_output=True)


def main():
    tool = sys.argv[1]
    failures = 0
    checks = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n, tune in enumerate(TUNES):
            rttl = os.path.join(tmp, f'{n}.rttl')
            with open(rttl, 'w') as f:
                f.write(tune + '\n')
            ott = os.path.join(tmp, f'{n}.ott')
            gammu(rttl, ott)
            beat, want = rttl_notes(tune)
            for kind, src in (('rttl', rttl), ('ott', ott)):
                imy = os.path.join(tmp, f'{n}-{kind}.imy')
                gammu(src, imy)
                got_beat, got, tones = run(tool, imy)
                checks += 1
                # The OTT tempo is one of a fixed set of beats: compare with
                # what gammu wrote.
                with open(imy) as f:
                    written = [line for line in f.read().splitlines() if line.startswith('BEAT:')]
                want_beat = int(written[0][5:]) if written else 63
                if kind == 'rttl' and want_beat != beat:
                    print(f'{tune}: gammu wrote beat {want_beat}')
                    failures += 1
                problems = []
                if got_beat != max(25, min(900, want_beat)):
                    problems.append(f'beat {got_beat} != {want_beat}')
                # A rest has no octave.
                plain = [(nt, o if nt else 0, d, s) for nt, o, d, s in got]
                if plain != [(nt, o if nt else 0, d, s) for nt, o, d, s in want]:
                    problems.append(f'notes {got} != {want}')
                for (note, octave, dur, dot), (code, value) in zip(want, tones):
                    ms = 60000.0 / got_beat * UNITS[dur] / 8 * (18 if dot else 12) / 12
                    want_code = 97 + 12 * octave + note if note and 1 <= octave <= 6 else 0
                    if code != want_code or value != int(ms / 20) * 8:
                        problems.append(f'tone {code}/{value} for {note},{octave},{dur},{dot}')
                if problems:
                    failures += 1
                    print(f'FAIL {kind} {tune}: ' + '; '.join(problems))
    print(f'{checks - failures} passed, {failures} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
