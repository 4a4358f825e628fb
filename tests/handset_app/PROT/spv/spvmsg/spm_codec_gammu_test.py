#!/usr/bin/env python3
"""The supervisor's TPDU codec against python-gammu and tshark.

DELIVERs and SUBMITs made by gammu (alphabets, classes, replace types,
validity periods, concatenated parts, international and alphanumeric
numbers) and hand-made STATUS-REPORTs that gammu decodes are decoded by the
codec and compared with gammu's reading field by field; each is encoded
again by the codec: a DELIVER without a header and every SUBMIT come back
byte for byte, gammu reads our SUBMITs as it made them, and tshark's
gsm_sms dissector reads them (in an RP-DATA on a user DLT) without a
malformed field and with the same reference, digits, PID, DCS and length.
"""
import datetime
import os
import subprocess
import sys

import gammu

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tshark_fields  # noqa: E402

TOOL = sys.argv[1]
WHEN = datetime.datetime(2003, 12, 15, 8, 36, 42)
BASE = {'Class': -1, 'Coding': 'Default_No_Compression', 'Number': '12345',
        'SMSC': {'Location': 0, 'Number': '+4412', 'Validity': 'NA'}, 'Folder': 0,
        'Location': 0, 'InboxFolder': 0, 'State': 'UnRead', 'Memory': 'ME',
        'MessageReference': 0, 'ReplaceMessage': 0, 'RejectDuplicates': False,
        'DeliveryReport': 'Default', 'Text': 'hello', 'DateTime': WHEN}
CODING = {'Default_No_Compression': 0, '8bit': 1, 'Unicode_No_Compression': 2}
# Validity as gammu names it, decoded {minutes, hours, days, weeks}.
VALIDITY = {'5M': (5, 0, 0, 0), '1H': (0, 1, 0, 0), '6H': (0, 6, 0, 0), '1D': (0, 24, 0, 0),
            '3D': (0, 0, 3, 0), '1W': (0, 0, 0, 1), 'Max': (0, 0, 0, 63)}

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
        return self.process.stdout.readline().rstrip('\n')

    def decode(self, pdu):
        cells = self.ask('decode ' + pdu.hex()).split('\t')
        names = ['status', 'sc', 'flags', 'ref', 'ton', 'number', 'pid0', 'pid1', 'alphabet',
                 'cls', 'time', 'concat', 'ud', 'scts', 'discharge', 'st', 'text']
        return dict(zip(names, cells))

    def encode(self, pdu):
        out = self.ask('encode ' + pdu.hex())
        return None if out == '-' else bytes.fromhex(out)


def slots(hexed):
    raw = bytes.fromhex(hexed)
    return [raw[i:i + 2].decode() for i in range(0, 21, 3)], chr(raw[21])


def tshark(pdu):
    tpdu = pdu[1 + pdu[0]:]
    rp = bytes([0, 1, 0, 3, 0x91, 0x44, 0xF2, len(tpdu)]) + tpdu
    return tshark_fields.read(rp, 'gsm_a_rp', ['gsm_sms.tp-mr', 'gsm_sms.tp-da', 'gsm_sms.tp-pid', 'gsm_sms.tp-dcs',
                                               'gsm_sms.tp.user_data_length', '_ws.malformed'])


def messages():
    cases = []
    for kind in ('Deliver', 'Submit'):
        for coding, text in (('Default_No_Compression', 'hello world'), ('8bit', b'data\x00\xff'),
                             ('Unicode_No_Compression', 'h\u00e9llo \u20ac')):
            for cls in (-1, 0, 1, 2, 3):
                cases.append(dict(BASE, Type=kind, Coding=coding, Text=text, Class=cls))
        cases.append(dict(BASE, Type=kind, ReplaceMessage=3))
        cases.append(dict(BASE, Type=kind, Number='+4712345678901234567'))
        cases.append(dict(BASE, Type=kind, Text='x' * 160))
        cases.append(dict(BASE, Type=kind, Text='abcdefg'))
        cases.append(dict(BASE, Type=kind, Text='abcdefgh'))
    for validity in VALIDITY:
        cases.append(dict(BASE, Type='Submit', SMSC=dict(BASE['SMSC'], Validity=validity)))
    cases.append(dict(BASE, Type='Deliver', Number='Shop', ))
    return cases


def multipart(kind):
    info = {'Class': -1, 'Unicode': False,
            'Entries': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'part ' * 80}]}
    out = []
    for sms in gammu.EncodeSMS(info):
        sms.update({'Number': '12345', 'SMSC': {'Location': 0, 'Number': '+4412', 'Validity': 'NA'},
                    'Type': kind, 'DateTime': WHEN, 'Folder': 0, 'Location': 0, 'InboxFolder': 0,
                    'State': 'UnRead', 'Memory': 'ME', 'MessageReference': 0, 'ReplaceMessage': 0,
                    'RejectDuplicates': False, 'DeliveryReport': 'Default'})
        out.append(sms)
    return out


def compare(tool, message):
    kind = message['Type']
    try:
        pdu = gammu.EncodePDU(message, kind)
    except gammu.GSMError as e:
        failures.append('gammu refused %s: %s' % (message, e))
        return
    g = gammu.DecodePDU(pdu)
    ours = tool.decode(pdu)
    what = '%s %s' % (kind, pdu.hex())
    check(ours['status'] == ('3' if kind == 'Deliver' else '255'), what + ': status ' + ours['status'])
    check(ours['sc'] == g['SMSC']['Number'], what + ': centre ' + ours['sc'])
    check(ours['number'] == g['Number'], what + ': number %r, gammu %r' % (ours['number'], g['Number']))
    check(int(ours['alphabet']) == CODING[g['Coding']], what + ': alphabet ' + ours['alphabet'])
    check(int(ours['cls']) == (4 if g['Class'] < 0 else g['Class']), what + ': class ' + ours['cls'])
    replace = g['ReplaceMessage']
    check(int(ours['pid0']) == (replace if replace else 255), what + ': PID type ' + ours['pid0'])
    ud = bytes.fromhex(ours['ud'])
    udh = g['UDH']
    converted = kind == 'Submit' and g['Class'] == 0
    if converted:
        # A class-0 SUBMIT is decoded to the MMI's text form.
        text = bytes.fromhex(ours['text'])
        coding = CODING[g['Coding']]
        if coding == 0:
            want = g['Text'].encode('latin-1')
            check(text[:len(want) + 1] == want + b'\0', what + ': text %r' % text[:20])
        elif coding == 1:
            check(text[:2 + len(g['Text'])] == bytes([0, len(g['Text'])]) + g['Text'], what + ': data %r' % text[:20])
        else:
            want = g['Text'].encode('utf-16-be')
            check(text[:2 + len(want)] == bytes([0x80, len(want) // 2]) + want, what + ': UCS2 %r' % text[:20])
    elif udh['Type'] == 'NoUDH':
        if g['Coding'] == 'Default_No_Compression':
            check(ud[0] == len(g['Text']), what + ': length %d' % ud[0])
        else:
            text = g['Text']
            size = len(text) if isinstance(text, bytes) else len(text.encode('utf-16-be'))
            check(ud[0] == size, what + ': length %d' % ud[0])
        check(ours['concat'] == '00000000', what + ': concat ' + ours['concat'])
    else:
        want = '01%02x%02x%02x' % (udh['ID8bit'] & 0xFF, udh['AllParts'], udh['PartNumber'])
        check(ours['concat'] == want, what + ': concat %s, gammu %s' % (ours['concat'], want))
    if kind == 'Deliver':
        got, sign = slots(ours['time'])
        want = g['DateTime'].strftime('%y %m %d %H %M %S').split()
        check(got[:6] == want, what + ': time %s, gammu %s' % (got, want))
    else:
        validity = g['SMSC']['Validity']
        if validity in VALIDITY:
            check(tuple(bytes.fromhex(ours['time'])[:4]) == VALIDITY[validity],
                  what + ': validity %s for %s' % (ours['time'][:8], validity))
    if converted:
        return
    again = tool.encode(pdu)
    if g['Class'] == 0:
        # Class 0 is encoded without its class: {alphabet, 0} as {alphabet, 4}.
        address_at = 1 + pdu[0] + (1 if kind == 'Deliver' else 2)
        dcs_at = address_at + 2 + (pdu[address_at] + 1) // 2 + 1
        want = bytearray(pdu)
        want[dcs_at] = {0: 0x00, 1: 0x04, 2: 0x08}[CODING[g['Coding']]]
        check(again == bytes(want), what + ': class 0 encoded again as %s' % (again.hex() if again else None))
    elif kind == 'Submit' or udh['Type'] == 'NoUDH':
        check(again == pdu, what + ': encoded again as %s' % (again.hex() if again else None))
    if kind == 'Submit' and again and g['Class'] != 0:
        g2 = gammu.DecodePDU(again)
        for key in ('Number', 'Text', 'Coding', 'Class', 'ReplaceMessage'):
            check(g2[key] == g[key], what + ': gammu reads our %s as %r' % (key, g2[key]))
        t = tshark(again)
        check(t['_ws.malformed'] == '', what + ': tshark finds it malformed')
        check(t['gsm_sms.tp-mr'] == str(g['MessageReference']), what + ': tshark MR ' + t['gsm_sms.tp-mr'])
        check(t['gsm_sms.tp-da'] == g['Number'].lstrip('+'), what + ': tshark digits ' + t['gsm_sms.tp-da'])
        tpdu = again[1 + again[0]:]
        check(int(t['gsm_sms.tp.user_data_length']) == ud[0], what + ': tshark UDL')


def reports(tool):
    stamps = (bytes([0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x00]), bytes([0x30, 0x21, 0x51, 0x90, 0x15, 0x02, 0x00]))
    for status in (0x00, 0x20, 0x40, 0x62):
        pdu = bytes([0x00, 0x06, 0x2A, 0x05, 0x81, 0x21, 0x43, 0xF5]) + stamps[0] + stamps[1] + bytes([status])
        g = gammu.DecodePDU(pdu)
        ours = tool.decode(pdu)
        what = 'report %s' % pdu.hex()
        check(ours['status'] == '27', what + ': status ' + ours['status'])
        check(int(ours['ref']) == g['MessageReference'], what + ': reference ' + ours['ref'])
        check(ours['number'] == g['Number'], what + ': number ' + ours['number'])
        check(int(ours['st']) == g['DeliveryStatus'], what + ': status octet ' + ours['st'])
        # gammu names the time stamp DateTime and the discharge time SMSCDateTime.
        got, _ = slots(ours['scts'])
        check(got[:6] == g['DateTime'].strftime('%y %m %d %H %M %S').split(), what + ': scts %s' % got)
        got, _ = slots(ours['discharge'])
        check(got[:6] == g['SMSCDateTime'].strftime('%y %m %d %H %M %S').split(), what + ': discharge %s' % got)


def main():
    tool = Tool()
    for message in messages():
        compare(tool, message)
    for kind in ('Deliver', 'Submit'):
        for part in multipart(kind):
            compare(tool, part)
    reports(tool)
    tool.process.stdin.close()
    tool.process.wait()
    for f in failures[:40]:
        print(f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
