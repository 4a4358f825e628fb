#!/usr/bin/env python3
"""The message centre's TPDU codec (sim_sms_tpdu) against python-gammu.

SUBMITs made by gammu (alphabets, classes, validity periods, report
requests, concatenated parts, long numbers) are read field by field, and
every shorter prefix of each is refused; each becomes a DELIVER as the
centre makes it (originator, time stamp, PID, DCS, UDHI and user data kept)
that gammu reads back with the same text and header and tshark's gsm_sms
dissector reads without a malformed field; DELIVERs made by gammu are read
alike; STATUS-REPORTs we write are read by gammu.
"""
import datetime
import os
import subprocess
import sys
import tempfile

import gammu

ERL_DIR = sys.argv[1]
WHEN = datetime.datetime(2026, 12, 30, 8, 36, 42)
BASE = {'Class': -1, 'Coding': 'Default_No_Compression', 'Number': '4712',
        'SMSC': {'Location': 0, 'Number': '+4412', 'Validity': 'NA'}, 'Folder': 0,
        'Location': 0, 'InboxFolder': 0, 'State': 'UnRead', 'Memory': 'ME',
        'MessageReference': 7, 'ReplaceMessage': 0, 'RejectDuplicates': False,
        'DeliveryReport': 'Default', 'Text': 'hello', 'DateTime': WHEN}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


class Tool:
    def __init__(self):
        self.process = subprocess.Popen(['erl', '-noshell', '-pa', ERL_DIR, '-s', 'sim_sms_tpdu', 'tool'],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip('\n')

    def fields(self, line):
        out = self.ask(line)
        if out.startswith('error'):
            return None
        return dict(cell.split('=', 1) for cell in out.split(' ') if '=' in cell)


def tshark(tpdu):
    """tshark's reading of a TPDU from the centre, in an RP-DATA."""
    rp = bytes([1, 1, 3, 0x91, 0x44, 0xF2, 0, len(tpdu)]) + tpdu
    fields = ['gsm_sms.tp-oa', 'gsm_sms.tp-pid', 'gsm_sms.tp-dcs', 'gsm_sms.tp.user_data_length', '_ws.malformed']
    with tempfile.TemporaryDirectory() as tmp:
        txt, pcap = os.path.join(tmp, 'in.txt'), os.path.join(tmp, 'in.pcap')
        with open(txt, 'w') as f:
            f.write('0000 ' + ' '.join('%02x' % b for b in rp) + '\n')
        subprocess.run(['text2pcap', '-q', '-l', '147', txt, pcap], check=True, capture_output=True)
        args = ['tshark', '-r', pcap, '-o', 'uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0",""',
                '-T', 'fields', '-E', 'separator=;']
        for field in fields:
            args += ['-e', field]
        out = subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()
    return dict(zip(fields, (out.split(';') + [''] * len(fields))[:len(fields)]))


def submits():
    cases = []
    for coding, text in (('Default_No_Compression', 'hello world'), ('8bit', b'data\x00\xff'),
                         ('Unicode_No_Compression', 'h\u00e9llo \u20ac')):
        for cls in (-1, 0, 1):
            cases.append(dict(BASE, Coding=coding, Text=text, Class=cls))
    for validity in ('NA', '1H', '1D', 'Max'):
        cases.append(dict(BASE, SMSC=dict(BASE['SMSC'], Validity=validity)))
    cases.append(dict(BASE, DeliveryReport='Yes', MessageReference=255))
    cases.append(dict(BASE, Number='+4712345678901234567'))
    cases.append(dict(BASE, Text='x' * 160))
    info = {'Class': -1, 'Unicode': False, 'Entries': [{'ID': 'ConcatenatedTextLong', 'Buffer': 'part ' * 70}]}
    for part in gammu.EncodeSMS(info):
        cases.append(dict(BASE, **{k: v for k, v in part.items() if k in ('UDH', 'Text', 'Coding', 'Class')}))
    return cases


def submit_case(tool, message):
    pdu = gammu.EncodePDU(dict(message, Type='Submit'), 'Submit')
    g = gammu.DecodePDU(pdu)
    tpdu = pdu[1 + pdu[0]:]
    if message['DeliveryReport'] == 'Yes':
        # gammu leaves the request to its phone's settings: set by hand.
        tpdu = bytes([tpdu[0] | 0x20]) + tpdu[1:]
    what = 'submit %s' % tpdu.hex()
    ours = tool.fields('submit ' + tpdu.hex())
    if ours is None:
        failures.append(what + ': refused')
        return
    check(int(ours['mr']) == g['MessageReference'], what + ': mr ' + ours['mr'])
    number = g['Number']
    check(ours['da'] == number.lstrip('+'), what + ': da ' + ours['da'])
    check(int(ours['toa']) == (0x91 if number.startswith('+') else 0x81), what + ': toa ' + ours['toa'])
    check(int(ours['srr']) == (tpdu[0] >> 5) & 1, what + ': srr')
    has_udh = g['UDH']['Type'] != 'NoUDH'
    check(int(ours['udhi']) == int(has_udh), what + ': udhi')
    for n in range(len(tpdu)):
        if tool.fields('submit ' + tpdu[:n].hex()) is not None:
            failures.append(what + ': prefix of %d octets taken' % n)
    # The DELIVER the centre makes of it, from 4711.
    deliver = tool.ask('deliver 4711 %s %s %s 261230083642+4 %s %s' % (
        ours['pid'], ours['dcs'], ours['udhi'], ours['udl'], ours['ud'] or '00'))
    if ours['ud'] == '':
        deliver = tool.ask('deliver 4711 %s %s %s 261230083642+4 0 ' % (ours['pid'], ours['dcs'], ours['udhi']))
    try:
        d = gammu.DecodePDU(bytes([0]) + bytes.fromhex(deliver))
    except gammu.GSMError as e:
        failures.append(what + ': gammu refused our DELIVER %s: %s' % (deliver, e))
        return
    dw = 'deliver %s' % deliver
    check(d['Number'] == '4711', dw + ': number ' + d['Number'])
    check(d['Text'] == g['Text'], dw + ': text %r, sent %r' % (d['Text'], g['Text']))
    check(d['Coding'] == g['Coding'], dw + ': coding ' + d['Coding'])
    check(d['Class'] == g['Class'], dw + ': class %d' % d['Class'])
    check(d['UDH'] == g['UDH'], dw + ': header %r' % d['UDH'])
    check(d['DateTime'].replace(tzinfo=None) == WHEN.replace(year=2026), dw + ': time %s' % d['DateTime'])
    t = tshark(bytes.fromhex(deliver))
    check(t['_ws.malformed'] == '', dw + ': tshark finds it malformed')
    check(t['gsm_sms.tp-oa'] == '4711', dw + ': tshark originator ' + t['gsm_sms.tp-oa'])
    check(t['gsm_sms.tp.user_data_length'] == ours['udl'], dw + ': tshark UDL')
    # Our reading of our own DELIVER.
    back = tool.fields('read ' + deliver)
    check(back is not None and back['oa'] == '4711' and back['ud'] == ours['ud'], dw + ': read back %r' % back)


def gammu_delivers(tool):
    for message in submits()[:6] + [dict(BASE, Number='+4477123456')]:
        pdu = gammu.EncodePDU(dict(message, Type='Deliver'), 'Deliver')
        g = gammu.DecodePDU(pdu)
        tpdu = pdu[1 + pdu[0]:]
        what = 'gammu deliver %s' % tpdu.hex()
        ours = tool.fields('read ' + tpdu.hex())
        if ours is None:
            failures.append(what + ': refused')
            continue
        check(ours['oa'] == g['Number'].lstrip('+'), what + ': oa ' + ours['oa'])
        check(ours['scts'][:12] == g['DateTime'].strftime('%y%m%d%H%M%S'), what + ': scts ' + ours['scts'])
        for n in range(len(tpdu)):
            if tool.fields('read ' + tpdu[:n].hex()) is not None:
                failures.append(what + ': prefix of %d octets taken' % n)


def reports(tool):
    for mr, status in ((0, 0), (42, 0), (255, 0x20), (9, 0x41)):
        hexed = tool.ask('report %d 4712 261230083642+4 261230083700+4 %d' % (mr, status))
        what = 'report %s' % hexed
        try:
            g = gammu.DecodePDU(bytes([0]) + bytes.fromhex(hexed))
        except gammu.GSMError as e:
            failures.append(what + ': gammu refused it: %s' % e)
            continue
        check(g['Type'] == 'Status_Report', what + ': type ' + g['Type'])
        check(g['MessageReference'] == mr, what + ': reference %d' % g['MessageReference'])
        check(g['Number'] == '4712', what + ': number ' + g['Number'])
        check(g['DeliveryStatus'] == status, what + ': status %d' % g['DeliveryStatus'])
        check(g['DateTime'].replace(tzinfo=None) == WHEN, what + ': time %s' % g['DateTime'])
        check(g['SMSCDateTime'].replace(tzinfo=None) == datetime.datetime(2026, 12, 30, 8, 37, 0),
              what + ': discharge %s' % g['SMSCDateTime'])


def main():
    tool = Tool()
    for message in submits():
        submit_case(tool, message)
    gammu_delivers(tool)
    reports(tool)
    tool.process.stdin.close()
    tool.process.wait()
    for f in failures[:40]:
        print(f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
