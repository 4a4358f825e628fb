"""WAP-209 MMS PDUs for the relay: headers as (name, value) lists.

  mms_pdu.py encode JSON OUT   JSON: [[name, value], ...] (values as below)
  mms_pdu.py decode IN         prints one "name<TAB>value" line per field

Names and values: message-type (int 128..134), transaction-id, mms-version
(int, 0x10 for 1.0), from (text, or null for insert-address), to, cc, bcc,
subject (text), message-class (int or text), priority, delivery-report,
read-reply, report-allowed, sender-visibility, status, response-status
(int), response-text, message-id, content-location (text), message-size,
date (int), expiry and delivery-time ([absolute 0|1, seconds]),
content-type (text, last; the body follows it).
"""
import json
import sys

FIELDS = {
    'bcc': 0x01, 'cc': 0x02, 'content-location': 0x03, 'content-type': 0x04,
    'date': 0x05, 'delivery-report': 0x06, 'delivery-time': 0x07, 'expiry': 0x08,
    'from': 0x09, 'message-class': 0x0A, 'message-id': 0x0B, 'message-type': 0x0C,
    'mms-version': 0x0D, 'message-size': 0x0E, 'priority': 0x0F, 'read-reply': 0x10,
    'report-allowed': 0x11, 'response-status': 0x12, 'response-text': 0x13,
    'sender-visibility': 0x14, 'status': 0x15, 'subject': 0x16, 'to': 0x17,
    'transaction-id': 0x18,
}
NAMES = {v: k for k, v in FIELDS.items()}
OCTETS = {'message-type', 'priority', 'delivery-report', 'read-reply', 'report-allowed',
          'sender-visibility', 'status', 'response-status'}
ENCODED = {'to', 'cc', 'bcc', 'subject', 'response-text'}
TEXTS = {'transaction-id', 'message-id', 'content-location'}
CONTENT_TYPES = {'application/vnd.wap.multipart.related': 0x33,
                 'application/vnd.wap.multipart.mixed': 0x23, 'text/plain': 0x03}


def uintvar(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def value_length(n):
    return bytes([n]) if n < 31 else b'\x1f' + uintvar(n)


def long_integer(v):
    b = v.to_bytes(max(1, (v.bit_length() + 7) // 8), 'big')
    return bytes([len(b)]) + b


def text_string(s):
    b = s.encode('utf-8') if isinstance(s, str) else s
    return (b'\x7f' if b and b[0] >= 0x80 else b'') + b + b'\x00'


def encoded_string(s):
    if all(ord(c) < 0x80 for c in s):
        return text_string(s)
    v = b'\xea' + text_string(s)  # UTF-8, MIBenum 106
    return value_length(len(v)) + v


def field(name, value):
    code = bytes([0x80 | FIELDS[name]])
    if name in OCTETS:
        return code + bytes([value])
    if name == 'mms-version':
        return code + bytes([0x80 | value])
    if name in ENCODED:
        return code + encoded_string(value)
    if name in TEXTS:
        return code + text_string(value)
    if name == 'from':
        v = b'\x81' if value is None else b'\x80' + encoded_string(value)
        return code + value_length(len(v)) + v
    if name == 'message-class':
        return code + (bytes([value]) if isinstance(value, int) else text_string(value))
    if name in ('date', 'message-size'):
        return code + long_integer(value)
    if name in ('expiry', 'delivery-time'):
        absolute, seconds = value
        v = (b'\x80' if absolute else b'\x81') + long_integer(seconds)
        return code + value_length(len(v)) + v
    if name == 'content-type':
        if value in CONTENT_TYPES:
            return code + bytes([0x80 | CONTENT_TYPES[value]])
        return code + text_string(value)
    raise ValueError(name)


def encode(headers, body=b''):
    return b''.join(field(n, v) for n, v in headers) + body


class Short(Exception):
    pass


class Reader:
    def __init__(self, data, pos=0, end=None):
        self.d, self.p, self.end = data, pos, len(data) if end is None else end

    def byte(self):
        if self.p >= self.end:
            raise Short()
        b = self.d[self.p]
        self.p += 1
        return b

    def uintvar(self):
        v = 0
        for _ in range(5):
            b = self.byte()
            v = (v << 7) | (b & 0x7F)
            if not b & 0x80:
                return v
        raise ValueError('uintvar')

    def value_length(self):
        b = self.byte()
        if b < 31:
            return b
        if b == 31:
            return self.uintvar()
        raise ValueError('value-length')

    def text(self):
        end = self.d.find(b'\x00', self.p, self.end)
        if end < 0:
            raise Short()
        s = self.d[self.p:end]
        self.p = end + 1
        if s[:1] == b'\x7f':
            s = s[1:]
        return s.decode('utf-8', 'replace')

    def long_integer(self):
        n = self.byte()
        if n > 30 or self.p + n > self.end:
            raise ValueError('long-integer')
        v = int.from_bytes(self.d[self.p:self.p + n], 'big')
        self.p += n
        return v

    def integer(self):
        if self.d[self.p] & 0x80:
            return self.byte() & 0x7F
        return self.long_integer()

    def encoded_string(self):
        if self.d[self.p] > 31:
            return self.text()
        n = self.value_length()
        inner = Reader(self.d, self.p, self.p + n)
        charset = inner.integer()
        raw = self.d[inner.p:self.p + n]
        self.p += n
        if charset in (1000, 1013, 1015):
            return raw.decode('utf-16-be', 'replace').rstrip('\x00')
        raw = raw.split(b'\x00')[0]
        if raw[:1] == b'\x7f':
            raw = raw[1:]
        return raw.decode('utf-8' if charset == 106 else 'latin-1', 'replace')


def decode(data):
    """(headers, body offset or None): the header list up to Content-Type."""
    r = Reader(data)
    out = []
    while r.p < len(data):
        code = r.byte() & 0x7F
        name = NAMES.get(code)
        if name == 'content-type':
            return out, r.p - 1
        if name is None:
            raise ValueError('field 0x%02x' % code)
        if name in OCTETS:
            v = r.byte()
        elif name == 'mms-version':
            v = r.byte() & 0x7F
        elif name in ENCODED:
            v = r.encoded_string()
        elif name in TEXTS:
            v = r.text()
        elif name == 'from':
            n = r.value_length()
            end = r.p + n
            tok = r.byte()
            v = None if tok == 0x81 else r.encoded_string()
            r.p = end
        elif name == 'message-class':
            v = r.byte() if data[r.p] & 0x80 else r.text()
        elif name == 'date':
            v = r.long_integer()
        elif name == 'message-size':
            v = r.integer()
        else:  # expiry, delivery-time
            n = r.value_length()
            end = r.p + n
            tok = r.byte()
            v = [1 if tok == 0x80 else 0, r.long_integer() if tok == 0x80 else r.integer()]
            r.p = end
        out.append((name, v))
    return out, None


def main():
    if len(sys.argv) == 4 and sys.argv[1] == 'encode':
        pdu = json.load(open(sys.argv[2]))
        body = b''
        if isinstance(pdu, dict):
            body = bytes.fromhex(pdu.get('body', ''))
            pdu = pdu['headers']
        open(sys.argv[3], 'wb').write(encode([tuple(h) for h in pdu], body))
    elif len(sys.argv) == 3 and sys.argv[1] == 'decode':
        headers, _ = decode(open(sys.argv[2], 'rb').read())
        for n, v in headers:
            print('%s\t%s' % (n, json.dumps(v, ensure_ascii=False)))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
