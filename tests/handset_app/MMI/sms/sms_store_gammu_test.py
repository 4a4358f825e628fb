#!/usr/bin/env python3
"""The handset store against python-gammu and a reader of the slot table.

Texts split by gammu into two and three DELIVERs, fed in every arrival
order, form one inbox entry whose parts read back as the text, before and
after a reload; the file, read with struct from the slot table, holds each
part in its own slot with its status, packet and stamp; a tool killed while
it rewrites the file again and again leaves a file that still holds every
message, and the next load removes the half-written file beside it.
"""
import datetime
import itertools
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

import gammu

TOOL = sys.argv[1]
WHEN = datetime.datetime(2026, 12, 30, 8, 36, 42)
SLOT = struct.Struct('>H176s7sBB3s8s2s')  # status, packet, discharge, report, byte 186, spare, stamp, end
assert SLOT.size == 200
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


class Tool:
    def __init__(self, root):
        self.p = subprocess.Popen([TOOL], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.ask('root ' + root)

    def ask(self, line):
        self.p.stdin.write(line + '\n')
        self.p.stdin.flush()
        return self.p.stdout.readline().rstrip('\n')

    def inbox(self):
        self.p.stdin.write('inbox\n')
        self.p.stdin.flush()
        rows = []
        while True:
            line = self.p.stdout.readline().rstrip('\n')
            if line == 'end' or line == '':
                return rows
            rows.append(line.split('\t'))

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def delivers(text, parts_wanted):
    info = {'Class': -1, 'Unicode': False, 'Entries': [{'ID': 'ConcatenatedTextLong', 'Buffer': text}]}
    out = []
    for sms in gammu.EncodeSMS(info):
        sms.update({'Number': '+447700900123', 'SMSC': {'Location': 0, 'Number': '+4412', 'Validity': 'NA'},
                    'Type': 'Deliver', 'DateTime': WHEN, 'Folder': 0, 'Location': 0, 'InboxFolder': 0,
                    'State': 'UnRead', 'Memory': 'ME', 'MessageReference': 0, 'ReplaceMessage': 0,
                    'RejectDuplicates': False, 'DeliveryReport': 'Default'})
        out.append(gammu.EncodePDU(sms, 'Deliver').hex())
    assert len(out) == parts_wanted, len(out)
    return out


def read_slots(path):
    with open(path, 'rb') as f:
        data = f.read()
    check(len(data) == 40000, 'file size %d' % len(data))
    slots = []
    for n in range(200):
        status, packet, discharge, report, b186, _, stamp, _ = SLOT.unpack_from(data, 200 * n)
        if stamp == b'DEADBEEF' and status in (1, 3, 5, 7, 0x19, 0x1B):
            slots.append((n, status, packet, discharge, report, b186))
    return slots


def arrival_orders():
    for text, n in (('two parts ' * 20, 2), ('three parts of text ' * 20, 3)):
        pdus = delivers(text, n)
        for order in itertools.permutations(range(n)):
            with tempfile.TemporaryDirectory() as root:
                tool = Tool(root)
                tool.ask('load')
                results = [tool.ask('receive ' + pdus[i]) for i in order]
                what = '%d parts in order %s' % (n, order)
                check(results == ['0'] * (n - 1) + ['1'], what + ': results ' + str(results))
                for reload in (False, True):
                    if reload:
                        tool.ask('load')
                    rows = tool.inbox()
                    check(len(rows) == 1, what + ': %d entries (reload %s)' % (len(rows), reload))
                    if rows:
                        check(rows[0][:3] == ['+447700900123', str(n), str(n)], what + ': ' + str(rows[0][:3]))
                        check(rows[0][3] == text, what + ': text ' + rows[0][3][:40])
                tool.close()
                slots = read_slots(os.path.join(root, 'data/sms/sms.dat'))
                check([s[0] for s in slots] == list(range(n)), what + ': slots ' + str([s[0] for s in slots]))
                for k, (slot, status, packet, discharge, report, b186) in enumerate(slots):
                    check(status == 3, what + ': status %d' % status)
                    check(discharge == b'\xff' * 7 and report == 0xFF and b186 == 0xFF, what + ': report bytes')
                    # The packet is the PDU from its first octet on, after a 12-byte service-centre field.
                    pdu = bytes.fromhex(pdus[order[k]])
                    sca = pdu[0] + 1
                    check(packet[:sca] == pdu[:sca], what + ': service centre')
                    check(packet[12] == pdu[sca], what + ': first octet')
                    address = 2 + (pdu[sca + 1] + 1) // 2
                    check(packet[14:14 + address] == pdu[sca + 1:sca + 1 + address], what + ': originator')
                    rest = pdu[sca + 1 + address:]
                    check(packet[26:28] == rest[:2], what + ': PID, DCS')
                    check(packet[28:35] == rest[2:9], what + ': time stamp')
                    check(packet[35:36 + len(rest) - 10] == rest[9:], what + ': user data')


def kill_during_rewrite():
    text = 'kept message ' * 30
    pdus = delivers(text, 3)
    single = delivers('churned', 1)[0]
    with tempfile.TemporaryDirectory() as root:
        tool = Tool(root)
        tool.ask('load')
        for p in pdus:
            tool.ask('receive ' + p)
        path = os.path.join(root, 'data/sms/sms.dat')
        kept = read_slots(path)
        for round_ in range(20):
            check(tool.ask('prime ' + single) == 'ok', 'prime')
            check(tool.ask('churn') == 'churning', 'churn')
            time.sleep(0.005 + 0.002 * round_)
            tool.p.send_signal(signal.SIGKILL)
            tool.p.wait()
            slots = read_slots(path)
            check(slots[:3] == kept, 'round %d: the three parts kept' % round_)
            check(len(slots) <= 3 + round_ + 1, 'round %d: %d messages' % (round_, len(slots)))
            tool = Tool(root)
            tool.ask('load')
            check(os.listdir(os.path.dirname(path)) == ['sms.dat'], 'round %d: files beside the store' % round_)
            rows = tool.inbox()
            check(sum(1 for r in rows if r[3] == text) == 1, 'round %d: the text reads back once' % round_)
        tool.close()


def main():
    arrival_orders()
    kill_during_rewrite()
    for f in failures:
        print('FAIL', f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
