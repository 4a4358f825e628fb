"""WAP push of an MMS PDU over SMS: WSP Push PDU, WDP segments in 8-bit
SMS with 16-bit ports (IE 5), 23.040 SMS-DELIVER TPDUs.

  sms_push.py tpdus PDUFILE [--concat 8|16] [--ref N] [--originator NUMBER]
      prints one DELIVER TPDU a line, in hexadecimal
"""
import argparse
import sys
import time

WAP_PUSH_PORT = 2948
WSP_SOURCE_PORT = 9200
UD_MAX = 140
CT_MMS = 0xBE            # application/vnd.wap.mms-message (0x3E)
APP_ID_MMS = b'\xaf\x84'  # X-Wap-Application-Id: x-wap-application:mms.ua


def wsp_push(pdu, tid=1):
    headers = bytes([CT_MMS]) + APP_ID_MMS
    return bytes([tid, 0x06, len(headers)]) + headers + pdu


def ports_ie():
    return bytes([0x05, 0x04]) + WAP_PUSH_PORT.to_bytes(2, 'big') + WSP_SOURCE_PORT.to_bytes(2, 'big')


def segments(data, concat=8, ref=1):
    """User data of each segment (UDHL, UDH, payload)."""
    single = bytes([len(ports_ie())]) + ports_ie()
    if len(single) + len(data) <= UD_MAX:
        return [single + data]
    if concat == 8:
        def head(total, seq):
            return bytes([0x00, 0x03, ref & 0xFF, total, seq])
        size = UD_MAX - (1 + len(ports_ie()) + 5)
    else:
        def head(total, seq):
            return bytes([0x08, 0x04, (ref >> 8) & 0xFF, ref & 0xFF, total, seq])
        size = UD_MAX - (1 + len(ports_ie()) + 6)
    chunks = [data[i:i + size] for i in range(0, len(data), size)]
    out = []
    for k, chunk in enumerate(chunks, 1):
        udh = ports_ie() + head(len(chunks), k)
        out.append(bytes([len(udh)]) + udh + chunk)
    return out


def semi_octets(digits):
    if len(digits) % 2:
        digits += 'F'
    return bytes(int(digits[i + 1] + digits[i], 16) for i in range(0, len(digits), 2))


def address(number):
    toa = 0x91 if number.startswith('+') else 0x81
    digits = number.lstrip('+')
    return bytes([len(digits), toa]) + semi_octets(digits)


def scts(t):
    tm = time.gmtime(t)
    parts = [tm.tm_year % 100, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0]
    return bytes(((v % 10) << 4) | (v // 10) for v in parts)


def deliver(ud, originator, now=None):
    """SMS-DELIVER: MTI 0, no more messages, UDHI; PID 0, DCS 8-bit data."""
    first = 0x04 | 0x40
    return (bytes([first]) + address(originator) + bytes([0x00, 0x04]) +
            scts(time.time() if now is None else now) + bytes([len(ud)]) + ud)


def tpdus(pdu, concat=8, ref=1, originator='+4477000009', tid=1, now=None):
    return [deliver(ud, originator, now) for ud in segments(wsp_push(pdu, tid), concat, ref)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('command', choices=['tpdus'])
    ap.add_argument('pdu')
    ap.add_argument('--concat', type=int, choices=[8, 16], default=8)
    ap.add_argument('--ref', type=int, default=1)
    ap.add_argument('--originator', default='+4477000009')
    a = ap.parse_args()
    for t in tpdus(open(a.pdu, 'rb').read(), a.concat, a.ref, a.originator):
        print(t.hex().upper())


if __name__ == '__main__':
    sys.exit(main())
