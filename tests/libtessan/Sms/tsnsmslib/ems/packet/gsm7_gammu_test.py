#!/usr/bin/env python3
"""The engine's GSM 7-bit alphabet and septet packing against python-gammu.

Every default code and every escaped code is decoded by both; every
character of the default and extension tables, Latin-1 and the ASCII
range is encoded by both, bare and after user data headers of 1 to 7
octets (each fill-bit offset), and our streams decode in gammu to the text
we packed. Where the engine's alphabet makes its own choice (0x09 decodes
to c with cedilla, the extension table holds 0x1B as a space and no form
feed, the grave accent and the tab are not sent), that choice is checked
as such instead of against gammu.
"""
import subprocess
import sys

import gammu

TOOL = sys.argv[1]

SUBMIT = {'Class': -1, 'Coding': 'Default_No_Compression', 'Number': '12345',
          'SMSC': {'Location': 0, 'Number': '+4412'}, 'Type': 'Submit', 'Folder': 0,
          'Location': 0, 'InboxFolder': 0, 'State': 'UnSent', 'Memory': 'ME',
          'MessageReference': 0, 'ReplaceMessage': 0, 'RejectDuplicates': False,
          'DeliveryReport': 'Default'}

# The engine's own choices, where it differs from gammu by design.
DECODE_CHOICES = {0x09: 0x00E7}
ESCAPED_CHOICES = {0x1B: 0x0020, 0x0A: None}  # None: the default table's character
NOT_SENT = {0x0060, 0x0009, 0x000C}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


class Tool:
    def __init__(self):
        self.process = subprocess.Popen([TOOL], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def ucs_hex(text):
    return ''.join(f'{ord(c):04x}' for c in text) or '-'


def from_ucs_hex(hex_text):
    if hex_text == '-':
        return ''
    return ''.join(chr(int(hex_text[i:i + 4], 16)) for i in range(0, len(hex_text), 4))


def deliver(septets):
    """A deliver PDU (with its service centre) of the given septets."""
    bits = 0
    count = 0
    for septet in septets:
        bits |= septet << (7 * count)
        count += 1
    octets = (7 * count + 7) // 8
    ud = bits.to_bytes(octets, 'little') if octets else b''
    return bytes([0x03, 0x91, 0x44, 0x21, 0x04, 0x05, 0x81, 0x21, 0x43, 0xF5, 0x00, 0x00,
                  0x52, 0x10, 0x11, 0x21, 0x43, 0x65, 0x00, count]) + ud


def gammu_text(pdu):
    return gammu.DecodePDU(pdu)['Text'].rstrip('\x00')


def our_text(tool, pdu):
    answer = tool.ask('parse ' + pdu.hex()).split()
    check(answer[0] == '0', f'parse refused {pdu.hex()}: {answer}')
    return from_ucs_hex(answer[1]) if len(answer) > 1 else ''


def gammu_submit(text, header):
    sms = dict(SUBMIT)
    sms['Text'] = text
    sms['UDH'] = {'Type': 'UserUDH' if header else 'NoUDH', 'Text': header}
    return gammu.EncodePDU(sms)


def main():
    tool = Tool()
    default = {}
    # Every default code alone and every code after the escape.
    for code in range(128):
        if code == 0x1B:
            continue
        ours = our_text(tool, deliver([code]))
        default[code] = ours
        if code in DECODE_CHOICES:
            check(ours == chr(DECODE_CHOICES[code]), f'code {code:#04x} decodes to {ours!r}')
        else:
            theirs = gammu_text(deliver([code]))
            check(ours == theirs, f'code {code:#04x}: ours {ours!r}, gammu {theirs!r}')
    extension = {}
    for code in range(128):
        ours = our_text(tool, deliver([0x1B, code]))
        if code in ESCAPED_CHOICES:
            wanted = ESCAPED_CHOICES[code]
            check(ours == (chr(wanted) if wanted is not None else default[code]),
                  f'escaped {code:#04x} decodes to {ours!r}')
            continue
        theirs = gammu_text(deliver([0x1B, code]))
        if ours != default.get(code):
            extension[code] = ours
            check(ours == theirs, f'escaped {code:#04x}: ours {ours!r}, gammu {theirs!r}')
    check(sorted(extension) == [0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40, 0x65],
          f'extension codes {sorted(extension)}')

    # Encoding, one character at a time and as texts after headers.
    characters = set(range(0x20, 0x7F)) | set(range(0xA0, 0x100)) | {0x0A, 0x0D, 0x09, 0x0C, 0x20AC}
    characters |= {ord(c) for c in default.values() if c} | {ord(c) for c in extension.values()}
    sendable = []
    for character in sorted(characters):
        representable, escape, code = (int(v) for v in tool.ask(f'char {character:04x}').split())
        if character in NOT_SENT:
            check(representable == 0, f'{character:#06x} is sent')
            continue
        if character in (0x00C7, 0x00E7):
            check(representable == 1 and escape == 0 and code == 0x09, f'{character:#06x} is not 0x09')
            continue
        theirs = gammu_submit(chr(character), b'')
        # gammu writes a lone escape for some characters it cannot send.
        gammu_sends = gammu_text(theirs) == chr(character) and not theirs.hex().endswith('011b')
        check(representable == int(gammu_sends), f'{character:#06x}: ours {representable}, gammu {gammu_sends}')
        if representable:
            sendable.append(chr(character))
            ours = tool.ask(f'pack - {character:04x}')
            check(ours == theirs.hex(), f'{character:#06x}: ours {ours}, gammu {theirs.hex()}')
    check(len(sendable) == 127 + 9 - 1, f'{len(sendable)} sendable characters')  # all but c with cedilla

    texts = [''.join(sendable[i:i + 30]) for i in range(0, len(sendable), 30)]
    texts += ['abc', 'Hello [world] {x} ~y~ \\ | ^ \u20ac', '@$_\u0394\u03a6\u0393\u039b\u03a9\u03a0\u03a8\u03a3\u0398\u039e']
    headers = [b'\x00', b'\x01\x24', b'\x02\x24\x00', b'\x03\x24\x01\x00', b'\x04\x24\x02\x00\x00',
               b'\x05\x00\x03\x07\x02\x01', b'\x06\x08\x04\x00\x07\x02\x01']
    for header in [b''] + headers:
        for text in texts:
            theirs = gammu_submit(text, header)
            ours = tool.ask(f'pack {header.hex() or "-"} {ucs_hex(text)}')
            check(ours == theirs.hex(), f'header {header.hex()} text {text!r}: ours {ours}, gammu {theirs.hex()}')
            # gammu's decoder reads one character more per escape, past the
            # text, so only the text's length of its reading counts.
            decoded = gammu.DecodePDU(bytes.fromhex(ours))['Text'][:len(text)]
            check(decoded == text, f'gammu reads {decoded!r} for {text!r}')
            check(our_text(tool, bytes.fromhex(ours)) == text, f'we read our {text!r} back differently')
    tool.close()
    for failure in failures:
        print('FAIL:', failure)
    print(f'{len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
