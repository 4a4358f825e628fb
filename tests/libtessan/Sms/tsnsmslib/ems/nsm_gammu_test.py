#!/usr/bin/python3
"""Smart messages made by python-gammu (ringing tones, operator and caller
logos, picture messages) are parsed by the engine: the ringing tone's
iMelody notes and beat are those gammu writes when it converts the same
tone to iMelody, the pictures are the bitmaps they were made from.

Usage: nsm_gammu_test.py TOOL
"""

import json
import os
import re
import subprocess
import sys
import tempfile

import gammu

sys.dont_write_bytecode = True  # nothing written beside the sources
from ems_bitmaps import bits_of_xpm  # noqa: E402

TOOL = sys.argv[1]


def xpm(width, height, seed):
    rows = [b''.join(b'#' if (x * 5 + y * 3 + seed) % 4 == 0 else b' ' for x in range(width)) for y in range(height)]
    return [b'%d %d 2 1' % (width, height), b'  c white', b'# c black'] + rows


def note(n, d, spec='NoSpecialDuration', tempo=125):
    return {'Type': 'Note', 'Note': n, 'Duration': d, 'DurationSpec': spec, 'Scale': 880, 'Style': 'Natural',
            'Tempo': tempo, 'Value': 0}


TONES = {
    'scale': {'Name': 'Scale', 'Notes': [note(n, '1_4') for n in ('C', 'D', 'E', 'F', 'G', 'A', 'H')]},
    'rhythm': {'Name': 'Beat', 'Notes': [note('C', '1_8', 'DottedNote', 200), note('Pause', '1_4', tempo=200),
                                         note('Cis', '1_2', tempo=200), note('E', '1_16', 'Length_2_3', tempo=200),
                                         note('Fis', 'Full', tempo=200)]},
    'slow': {'Name': '', 'Notes': [note('G', '1_4', tempo=40), note('A', '1_32', tempo=40)]},
}

PICTURES = {
    'operator logo': ({'ID': 'NokiaOperatorLogo', 'Bitmap': [{'Type': 'OperatorLogo', 'NetworkCode': '260 01',
                                                               'XPM': xpm(72, 14, 1)}]}, 6, 3),
    'caller logo': ({'ID': 'NokiaCallerLogo', 'Bitmap': [{'Type': 'CallerGroupLogo', 'XPM': xpm(72, 14, 2)}]}, 4, 3),
    'picture message': ({'ID': 'NokiaPictureImageLong', 'Bitmap': [{'Type': 'PictureImage', 'XPM': xpm(72, 28, 3)}]},
                        7, 0),
}


def encode(entries):
    streams = []
    for m in gammu.EncodeSMS({'Class': -1, 'Unicode': False, 'Entries': entries}):
        m['SMSC'] = {'Location': 0, 'Number': '+4412', 'Validity': 'NA'}
        m['Number'] = '123456'
        streams.append(gammu.EncodePDU(m))
    return streams


def run_tool(messages):
    out = subprocess.run([TOOL], input=''.join(' '.join(s.hex() for s in m) + '\n' for m in messages),
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def field(imelody, name):
    m = re.search(r'^' + name + r':(.*?)\r$', imelody, re.M)
    return m.group(1) if m else None


def notes_of(melody):
    """The notes and rests of an iMelody melody, without octave prefixes,
    repeat marks and volume changes."""
    return re.findall(r'(#?[a-g]|r)([0-5])([.:;]?)', re.sub(r'\*[0-8]|V\d+|@\d+|[()]', '', melody))


def gammu_imelody(payload):
    with tempfile.TemporaryDirectory() as tmp:
        ott, imy = os.path.join(tmp, 'tone.ott'), os.path.join(tmp, 'tone.imy')
        with open(ott, 'wb') as f:
            f.write(payload)
        subprocess.run(['gammu', 'copyringtone', ott, imy], check=True, capture_output=True)
        with open(imy, 'rb') as f:
            return f.read().decode('latin-1').replace('\r\n', '\n').replace('\n', '\r\n')


def main():
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    tones = {name: encode([{'ID': 'NokiaRingtone', 'Ringtone': t}]) for name, t in TONES.items()}
    answers = run_tool(tones.values())
    for (name, streams), answer in zip(tones.items(), answers):
        check(answer['result'] == 0, '%s: result %s' % (name, answer.get('result')))
        if answer['result'] != 0:
            continue
        tags = answer['tags']
        check(len(tags) == 1 and tags[0]['base'] == 6 and tags[0]['sub'] == 5 and tags[0]['control'] == 3,
              '%s: tags %s' % (name, tags))
        ours = bytes.fromhex(tags[0]['data']).decode('latin-1')
        # The tone: the user data after the header gammu's decoder gives.
        udh = gammu.DecodePDU(streams[0])['UDH']['Text']
        payload = streams[0][streams[0].index(udh) + len(udh):]
        theirs = gammu_imelody(payload)
        check(notes_of(field(ours, 'MELODY')) == notes_of(field(theirs, 'MELODY')),
              '%s: notes %s, gammu %s' % (name, field(ours, 'MELODY'), field(theirs, 'MELODY')))
        check(field(ours, 'BEAT') == field(theirs, 'BEAT'),
              '%s: beat %s, gammu %s' % (name, field(ours, 'BEAT'), field(theirs, 'BEAT')))
        check(ours.startswith('BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n') and
              ours.endswith('END:IMELODY\r\n'), '%s: iMelody frame %r' % (name, ours))

    pictures = {name: encode([entry]) for name, (entry, _, _) in PICTURES.items()}
    answers = run_tool(pictures.values())
    for (name, streams), answer in zip(pictures.items(), answers):
        entry, sub, control = PICTURES[name]
        check(answer['result'] == 0, '%s: result %s' % (name, answer.get('result')))
        if answer['result'] != 0:
            continue
        pics = [t for t in answer['tags'] if t['base'] == 4]
        check(len(pics) == 1, '%s: tags %s' % (name, answer['tags']))
        if not pics:
            continue
        t = pics[0]
        rows = entry['Bitmap'][0]['XPM'][3:]
        check((t['width'], t['height']) == (len(rows[0]), len(rows)), '%s: size %dx%d' % (name, t['width'], t['height']))
        check(bytes.fromhex(t['data']) == bits_of_xpm(rows), '%s: bitmap differs' % name)
        check(t['sub'] == sub and t['control'] == control, '%s: sub-type %d control %d' % (name, t['sub'], t['control']))

    for f in failures:
        print('FAIL', f)
    print('%d tones, %d pictures, %d failures' % (len(TONES), len(PICTURES), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
