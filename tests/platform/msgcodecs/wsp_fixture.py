#!/usr/bin/env python3
"""WSP multipart bodies for the codec's tests, encoded from WAP-230 alone.

  wsp_fixture.py body SPEC OUT        writes the stored body (0x84, content type,
                                      multipart) that SPEC describes
  wsp_fixture.py pcap BODY OUT        wraps a stored body in an m-retrieve-conf
                                      head, sent as a connectionless WSP push
                                      (one UDP packet to port 2948)

SPEC is JSON: {"type": number or string, "params": [[code or name, value], ...],
"parts": [{"type": ..., "charset": n, "name": s, "location": s, "id": s,
"disposition": n, "encoding": n, "drm": true, "headers_hex": s,
"data_hex": s | "data": s}, ...]}; without "parts" the body is the type and
"data_hex" alone.
"""
import json
import struct
import sys


def uintvar(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def text(s):
    b = s.encode('latin-1') if isinstance(s, str) else s
    return (b'\x7f' if b and b[0] >= 0x80 else b'') + b + b'\x00'


def integer(v):
    if v < 0x80:
        return bytes([0x80 | v])
    raw = v.to_bytes((v.bit_length() + 7) // 8, 'big')
    return bytes([len(raw)]) + raw


def value_length(n):
    return bytes([n]) if n <= 30 else b'\x1f' + uintvar(n)


def content_type(t, params):
    media = integer(t) if isinstance(t, int) else text(t)
    body = b''
    for code, val in params:
        if isinstance(code, str):  # untyped: Token-text and Text-value
            body += text(code) + (integer(val) if isinstance(val, int) else text(val))
            continue
        body += bytes([0x80 | code])
        if code == 0x01:
            body += integer(val)
        elif code == 0x09 and isinstance(val, int):
            body += bytes([0x80 | val])
        else:
            body += text(val)
    if not body and (not isinstance(t, int) or t < 0x80):
        return media
    return value_length(len(media) + len(body)) + media + body


def part_bytes(p):
    params = []
    if 'charset' in p:
        params.append((0x01, p['charset']))
    if 'name' in p:
        params.append((0x05, p['name']))
    params += [tuple(x) for x in p.get('params', [])]
    headers = content_type(p['type'], params)
    if 'location' in p:
        headers += b'\x8e' + text(p['location'])
    if 'id' in p:
        headers += b'\xc0"' + p['id'].encode('latin-1') + b'\x00'
    if 'disposition' in p:
        headers += b'\xae\x01' + bytes([p['disposition']])
    if 'encoding' in p:
        headers += b'\x8b' + bytes([p['encoding']])
    if p.get('drm'):
        headers += text('X-DRM') + text('NoForward')
    headers += bytes.fromhex(p.get('headers_hex', ''))
    data = bytes.fromhex(p['data_hex']) if 'data_hex' in p else p.get('data', '').encode('utf-8')
    return uintvar(len(headers)) + uintvar(len(data)) + headers + data


def body(spec):
    out = b'\x84' + content_type(spec['type'], [tuple(x) for x in spec.get('params', [])])
    if 'parts' not in spec:
        return out + bytes.fromhex(spec.get('data_hex', ''))
    out += uintvar(len(spec['parts']))
    for p in spec['parts']:
        out += part_bytes(p)
    return out


def pcap(payload):
    # m-retrieve-conf, MMS 1.0, then the stored body (its Content-Type last).
    mms = b'\x8c\x84\x8d\x90' + payload
    # WSP Push: TID, PDU type 6, HeadersLen 1, application/vnd.wap.mms-message.
    pdu = b'\x01\x06\x01\xbe' + mms
    udp = struct.pack('>HHHH', 2948, 2948, 8 + len(pdu), 0) + pdu
    ip = struct.pack('>BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                     bytes([127, 0, 0, 2]), bytes([127, 0, 0, 3])) + udp
    frame = b'\x00' * 12 + b'\x08\x00' + ip
    head = struct.pack('<IHHiIII', 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1)
    rec = struct.pack('<IIII', 0, 0, len(frame), len(frame))
    return head + rec + frame


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ('body', 'pcap'):
        sys.exit(__doc__)
    if sys.argv[1] == 'body':
        out = body(json.loads(open(sys.argv[2]).read()))
    else:
        out = pcap(open(sys.argv[2], 'rb').read())
    open(sys.argv[3], 'wb').write(out)


if __name__ == '__main__':
    main()
