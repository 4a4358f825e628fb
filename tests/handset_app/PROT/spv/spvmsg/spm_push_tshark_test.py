#!/usr/bin/python3
"""The supervisor's push finders against tshark's wsp dissector.

Push PDUs of several kinds (MMS notification, service indication, service
loading, with more headers before and after the application id, and a
GET that is no push) are wrapped in a user-data area with the port and
concatenation elements; what the finders read (PDU type, the
X-Wap-Application-Id value, MMS or not) must be what tshark reads of the
same WSP PDU, and the WDP reference, total and segment what was put in.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tshark_fields  # noqa: E402

TOOL = sys.argv[1]
failures = []

APPLICATION = {0x84: 'x-wap-application:mms.ua', 0x82: 'x-wap-application:wml.ua',
               0x80: 'x-wap-application:*', 0x81: 'x-wap-application:push.sia',
               0x83: 'x-wap-application:wta.ua'}


def check(condition, what):
    if not condition:
        failures.append(what)


def tshark(pdu):
    return tshark_fields.read(pdu, 'wsp-cl', ['wsp.pdu_type', 'wsp.header.x_wap_application_id', 'wsp.headers_length'])


def push(tid, pdu_type, headers, body=b''):
    return bytes([tid, pdu_type, len(headers)]) + headers + body


def pdus():
    yield 'mms', push(0x01, 0x06, bytes([0xBE, 0xAF, 0x84]), bytes([0x8C, 0x82, 0x98, 0x41, 0x00]))
    yield 'mms after a date', push(0x02, 0x06, bytes([0xBE, 0x92, 0x04, 0x5A, 0x0B, 0x3C, 0x20, 0xAF, 0x84]),
                                   bytes([0x8C, 0x82]))
    yield 'service indication', push(0x03, 0x06, bytes([0xAE, 0xAF, 0x82]), bytes([0x02, 0x05]))
    yield 'service loading', push(0x04, 0x06, bytes([0xB0, 0xAF, 0x82, 0x8D, 0x10]), bytes([0x02]))
    yield 'no application id', push(0x05, 0x06, bytes([0xBE, 0x8D, 0x20]), bytes([0x8C, 0x82]))
    yield 'any application', push(0x06, 0x06, bytes([0xAE, 0xAF, 0x81]), bytes([0x02]))
    yield 'a GET', bytes([0x07, 0x40, 0x04]) + b'/abc'


def main():
    tool = subprocess.Popen([TOOL], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    udhs = [('port', bytes([0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0]), (0, 0, 0)),
            ('port and part 1 of 2', bytes([0x0B, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x00, 0x03, 0x5C, 0x02, 0x01]),
             (0x5C, 2, 1))]
    for name, pdu in pdus():
        t = tshark(pdu)
        for udh_name, udh, (ref, total, seg) in udhs:
            what = name + ' / ' + udh_name
            ud = udh + pdu
            tool.stdin.write('push ' + (bytes([len(ud)]) + ud).hex() + '\n')
            tool.stdin.flush()
            mms, wdp, r, tot, sg, wsp, ptype, value = tool.stdout.readline().split()
            check(wdp == '1' and (int(r), int(tot), int(sg)) == (ref, total, seg), what + ': WDP ' + str((wdp, r, tot, sg)))
            check(int(t['wsp.pdu_type'], 0) == int(ptype), what + ': PDU type %s, tshark %s' % (ptype, t['wsp.pdu_type']))
            seen = t['wsp.header.x_wap_application_id']
            if wsp == '1':
                check(APPLICATION.get(int(value)) == seen, what + ': application %s, tshark %r' % (value, seen))
            else:
                check(seen == '', what + ': no application found, tshark %r' % seen)
            wanted = '1' if seen == '' and ptype == '6' or seen == APPLICATION[0x84] else '0'
            if ptype != '6':
                wanted = '1'  # not a push: no WSP headers, a later segment
            check(mms == wanted, what + ': MMS %s' % mms)
    tool.stdin.close()
    tool.wait()
    for f in failures:
        print('FAIL', f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
