#!/usr/bin/python3
"""EMS messages made by python-gammu's encoder are parsed by the engine to
the text that gammu's decoder reads from them and to the objects that an
element reader of this script finds in the headers gammu's decoder gives
(pictures also against the bitmaps they were made from); the engine repacks each message, and tshark's
gsm_sms dissector and gammu's decoder read the repacked segments back to
the same elements.

Usage: ems_gammu_test.py TOOL
"""

import json
import os
import subprocess
import sys
import tempfile

import gammu

sys.dont_write_bytecode = True  # nothing written beside the sources
from ems_bitmaps import bits_of_xpm  # noqa: E402

TOOL = sys.argv[1]

# Length octets of the basic elements as the element tables give them.
FIXED_LENGTHS = {0: 3, 8: 4, 10: 3, 11: 2, 13: 2, 14: 129, 15: 33, 16: 129, 17: 33}


def xpm(width, height, rows):
    return [b'%d %d 2 1' % (width, height), b'  c white', b'# c black'] + rows


def pattern(width, height, seed):
    return [b''.join(b'#' if (x * 3 + y * 5 + seed) % 7 < 3 else b' ' for x in range(width)) for y in range(height)]


def bitmap(width, height, seed):
    return {'Type': 'PictureImage', 'XPM': xpm(width, height, pattern(width, height, seed))}


def tone(notes):
    return {'Name': 'Tune', 'Notes': [{'Type': 'Note', 'Note': n, 'Duration': '1_4', 'DurationSpec': 'NoSpecialDuration',
                                       'Scale': 880, 'Style': 'Natural', 'Tempo': 125, 'Value': 0} for n in notes]}


CASES = {
    'formatted text': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'Plain start '},
                       {'ID': 'ConcatenatedTextLong', 'Buffer': 'bold words', 'Bold': True},
                       {'ID': 'ConcatenatedTextLong', 'Buffer': ' plain end'}],
    'predefined sound and animation': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'Hi there'},
                                       {'ID': 'EMSPredefinedSound', 'Number': 3}],
    'predefined animation': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'Look'},
                             {'ID': 'EMSPredefinedAnimation', 'Number': 7}],
    'small picture': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'Pic:'},
                      {'ID': 'EMSFixedBitmap', 'Bitmap': [bitmap(16, 16, 1)]}],
    'large picture': [{'ID': 'EMSFixedBitmap', 'Bitmap': [bitmap(32, 32, 2)]}],
    'variable picture': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'var'},
                         {'ID': 'EMSVariableBitmap', 'Bitmap': [bitmap(24, 10, 3)]}],
    'small animation': [{'ID': 'EMSAnimation', 'Bitmap': [bitmap(8, 8, s) for s in range(4)]}],
    'large animation': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'anim'},
                        {'ID': 'EMSAnimation', 'Bitmap': [bitmap(16, 16, s) for s in range(4)]}],
    'imelody': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'Tune'},
                {'ID': 'EMSSound12', 'Ringtone': tone(['C', 'D', 'E', 'F'])}],
    # gammu's encoder leaves out the fill bits of some GSM 7-bit segments
    # after a header; its concatenated EMS messages are made in UCS-2.
    'concatenated': [{'ID': 'ConcatenatedTextLong', 'Buffer': ''.join(chr(ord('a') + i % 26) for i in range(100))},
                     {'ID': 'EMSPredefinedSound', 'Number': 1},
                     {'ID': 'ConcatenatedTextLong', 'Buffer': 'tail \u0416'}],
    'concatenated text': [{'ID': 'ConcatenatedTextLong', 'Buffer': ''.join(chr(ord('A') + i % 26) for i in range(300))}],
}


def encode(entries):
    unicode = any(ord(c) > 0xFF for e in entries for c in e.get('Buffer', '') if isinstance(e.get('Buffer'), str))
    messages = gammu.EncodeSMS({'Class': -1, 'Unicode': unicode, 'Entries': entries})
    streams = []
    for m in messages:
        m['SMSC'] = {'Location': 0, 'Number': '+4412', 'Validity': 'NA'}
        m['Number'] = '123456'
        streams.append(gammu.EncodePDU(m))
    return streams


def elements(udh):
    """The elements of a header given with its length octet."""
    out, off = [], 1
    while off + 2 <= len(udh):
        ident, length = udh[off], udh[off + 1]
        out.append((ident, bytes(udh[off + 2:off + 2 + length])))
        off += 2 + length
    return out


def objects_of(streams, clamp=True):
    """(kind, absolute position, content) of every object element, read with
    gammu's decoder for the text and headers of each segment; positions
    beyond the text are the text's end."""
    found, offset = [], 0
    for stream in streams:
        d = gammu.DecodePDU(stream)
        for ident, data in elements(d['UDH']['Text'] or b''):
            if ident in (11, 13):
                found.append((ident, offset + data[0], data[1:]))
            elif 12 <= ident <= 18:
                found.append((ident, offset + data[0], data[1:]))
            elif ident == 10:
                found.append((ident, offset + data[0], data[1:3]))
        offset += len(d['Text'])
    return [(i, min(p, offset) if clamp else p, c) for i, p, c in found]


def text_of(streams):
    return ''.join(gammu.DecodePDU(s)['Text'] for s in streams)


def run_tool(lines):
    out = subprocess.run([TOOL], input=''.join(' '.join(s.hex() for s in l) + '\n' for l in lines),
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def ucs2(hexchars):
    return ''.join(chr(int(hexchars[i:i + 4], 16)) for i in range(0, len(hexchars), 4))


def tshark_elements(stream):
    """IE identifiers and lengths of one submit as tshark dissects it."""
    tpdu = stream[1 + stream[0]:]
    rp = bytes([0, 1, 0, 3, 0x91, 0x44, 0xF2, len(tpdu)]) + tpdu
    with tempfile.TemporaryDirectory() as tmp:
        txt, pcap = os.path.join(tmp, 'in.txt'), os.path.join(tmp, 'in.pcap')
        with open(txt, 'w') as f:
            f.write('0000 ' + ' '.join('%02x' % b for b in rp) + '\n')
        subprocess.run(['text2pcap', '-q', '-l', '147', txt, pcap], check=True, capture_output=True)
        out = subprocess.run(['tshark', '-r', pcap, '-o',
                              'uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0",""',
                              '-T', 'fields', '-E', 'separator=;', '-e', 'gsm_sms.ie_identifier',
                              '-e', 'gsm_sms.dis_field_ud_iei.length', '-e', '_ws.malformed'],
                             capture_output=True, text=True, check=True).stdout.strip()
    ids, lengths, malformed = (out.split(';') + ['', '', ''])[:3]
    ids = [int(x, 16) if x.startswith('0x') else int(x) for x in ids.split(',') if x]
    lengths = [int(x) for x in lengths.split(',') if x]
    return ids, lengths, malformed


def main():
    failures = []
    names = list(CASES)
    originals = [encode(CASES[n]) for n in names]
    answers = run_tool(originals)
    for name, streams, answer in zip(names, originals, answers):
        def check(cond, what):
            if not cond:
                failures.append('%s: %s' % (name, what))
        check(answer['result'] == 0, 'parse result %s' % answer.get('result'))
        if answer['result'] != 0:
            continue
        check(ucs2(answer['text']) == text_of(streams), 'text %r, gammu %r' % (ucs2(answer['text']), text_of(streams)))
        want = objects_of(streams, clamp=False)
        got = [t for t in answer['tags']]
        # Every object element gammu wrote is a tag at its position.
        for ident, pos, content in want:
            match = [t for t in got if t['pos'] == pos and t['iei'] == ident]
            check(match, 'no tag for element %d at %d' % (ident, pos))
            if not match:
                continue
            t = match[0]
            if ident in (11, 13):
                check(t['number'] == content[0], 'element %d number %d, tag %d' % (ident, content[0], t['number']))
            elif ident == 12:
                check(bytes.fromhex(t['data']) == content, 'iMelody differs')
            elif ident in (14, 15, 16, 17):
                check(bytes.fromhex(t['data']) == content, 'bitmap of element %d differs' % ident)
            elif ident == 18:
                check(t['width'] == content[0] * 8 and t['height'] == content[1], 'variable picture size')
                check(bytes.fromhex(t['data']) == content[2:], 'variable picture bits differ')
            elif ident == 10:
                check(t['length'] == content[0] and t['format'] == content[1], 'formatting %s vs %s' % (t, content))
        check(len([t for t in got if t['iei'] != 10 or any(w[0] == 10 for w in want)]) == len(want),
              'tags %s, elements %s' % ([(t['iei'], t['pos']) for t in got], [(w[0], w[1]) for w in want]))
        # Pictures and animations against the bitmaps they were made from.
        pics = [e for e in CASES[name] if e.get('Bitmap')]
        ours = [t for t in got if t['base'] in (4, 5)]
        check(len(pics) == len(ours), '%d pictures made, tags %d' % (len(pics), len(ours)))
        for e, t in zip(pics, ours):
            frames = b''.join(bits_of_xpm(b['XPM'][3:]) for b in e['Bitmap'])
            check(frames == bytes.fromhex(t['data']), 'picture bits differ from the picture made')
        # The repacked message.
        check(answer['pack'] == 0, 'pack result %d' % answer['pack'])
        repacked = [bytes.fromhex(s) for s in answer['repacked']]
        check(answer['estimated'] == len(repacked), 'estimate %d segments, produced %d' %
              (answer['estimated'], len(repacked)))
        check(text_of(repacked) == text_of(streams), 'repacked text %r' % text_of(repacked))
        mine = sorted((i, p, c) for i, p, c in objects_of(repacked) if i != 10)
        theirs = sorted((i, p, c) for i, p, c in objects_of(streams) if i != 10)
        check(mine == theirs, 'repacked elements %s, original %s' % ([(i, p) for i, p, _ in mine],
                                                                     [(i, p) for i, p, _ in theirs]))
        for stream in repacked:
            ids, lengths, malformed = tshark_elements(stream)
            d = gammu.DecodePDU(stream)
            ours_udh = elements(d['UDH']['Text'] or b'')
            check(not malformed, 'tshark finds a segment malformed')
            check(ids == [i for i, _ in ours_udh], 'tshark IEs %s, header %s' % (ids, [i for i, _ in ours_udh]))
            check(lengths == [len(c) for _, c in ours_udh], 'tshark lengths %s' % lengths)
            for ident, content in ours_udh:
                if ident in FIXED_LENGTHS:
                    check(len(content) == FIXED_LENGTHS[ident], 'element %d of length %d' % (ident, len(content)))
                if ident == 18:
                    check(len(content) == 3 + content[1] * 8 * content[2] // 8, 'variable picture length')
    for f in failures:
        print('FAIL', f)
    print('%d messages, %d failures' % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
