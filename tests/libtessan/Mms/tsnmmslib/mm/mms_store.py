#!/usr/bin/env python3
"""The MMS message store's files, read and written with plain struct.

The index ("1" in /data/mms/inbox): a big-endian 32-bit record count, then
each record as a 16-bit length L and L bytes. A record's fields follow one
another from its start (texts as a 16-bit byte count and UCS-2 big-endian);
its length is the name's bytes plus 125 and the nine texts' bytes for an
MMS message (types 3 to 8), plus 145 and the address's bytes for an SMS
message (types 0 to 2); the bytes past the fields are zero.
A body file: 16-bit part count P, 32-bit owner word, 32-bit total T (the
sum of each part's length + 10), then each part as a 16-bit number, a
32-bit word, a 32-bit length m and m bytes.

Commands:
  show-index FILE     one line for the count, then one per record
  show-body FILE      one line for the header, then one per part
  write-store ROOT SPEC   writes the store a JSON SPEC describes under
                          ROOT (index and bodies); with "expect", also
                          writes ROOT/expected-index from those records
SPEC: {"index": [record, ...], "count": N, "truncate": BYTES,
       "bodies": [{"folder": F, "key": K, "owner": O,
                   "parts": [[number, word, "hex"], ...]}, ...],
       "expect": [{"id": ID, field: value, ...}, ...]}
a record: its fields by the names show-index prints (missing ones 0 or
empty), "length" to cut it short.
"""
import json
import os
import struct
import sys

DATE = struct.Struct('>IHBBBBBB')
MMS_TEXTS_HEAD = ('transaction_id', 'server_id')
MMS_TEXTS_TAIL = ('from', 'to', 'cc', 'bcc', 'subject', 'url')
MMS_FLAGS = ('delivered', 'deferred', 'rejected', 'read_remote', 'expired', 'retrieved', 'pending_ack')
FOLDERS = {1: 'inbox', 2: 'outbox', 3: 'draft', 4: 'myfolder', 5: 'template', 6: 'voice'}


class Malformed(ValueError):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise Malformed(f'{fmt} at {self.at} runs past {len(self.data)} bytes')
        value = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return value if len(value) > 1 else value[0]

    def text(self):
        n = self.take('>H')
        if n % 2:
            raise Malformed(f'odd text length {n} at {self.at - 2}')
        if self.at + n > len(self.data):
            raise Malformed(f'text of {n} bytes at {self.at} runs past {len(self.data)}')
        raw = self.data[self.at:self.at + n]
        self.at += n
        return raw.decode('utf-16-be')

    def date(self):
        return list(self.take('>IHBBBBBB'))


def is_sms(kind):
    return kind <= 2


def is_mms(kind):
    return 3 <= kind <= 8


def text_bytes(t):
    return len(t.encode('utf-16-be'))


def record_length(r):
    n = text_bytes(r.get('name', ''))
    if is_mms(r['type']):
        return n + 125 + sum(text_bytes(r.get(k, '')) for k in MMS_TEXTS_HEAD + ('content_type',) + MMS_TEXTS_TAIL)
    if is_sms(r['type']):
        return n + 145 + text_bytes(r.get('address', ''))
    return n


def parse_record(data):
    rd = Reader(data)
    r = {}
    r['body_key'], r['id'], r['type'], r['folder'], r['flags'] = rd.take('>IiBBI')
    r['date'] = rd.date()
    r['concat_ref'], r['read'], r['complete'], r['creator'] = rd.take('>HBBB')
    r['name'] = rd.text()
    if is_mms(r['type']):
        for k in MMS_TEXTS_HEAD:
            r[k] = rd.text()
        r['class'] = rd.take('>B')
        r['update_type'], r['retrieval'], r['sent_status'], r['size'] = rd.take('>IIII')
        for k, v in zip(MMS_FLAGS, rd.take('>7B')):
            r[k] = v
        r['expiry'] = rd.date()
        r['second_date'] = rd.date()
        r['priority'] = rd.take('>B')
        r['content_type'] = rd.text()
        r['version'] = rd.take('>H')
        r['reports'] = rd.take('>B')
        for k in MMS_TEXTS_TAIL:
            r[k] = rd.text()
        r['download_date'] = rd.date()
    elif is_sms(r['type']):
        r['sms_byte0'], r['segments'], r['first_segment'], r['sms_value'] = rd.take('>4B')
        r['address'] = rd.text()
    r['fields_end'] = rd.at
    r['slack_zero'] = all(b == 0 for b in data[rd.at:])
    return r


def read_index(data):
    rd = Reader(data)
    count = rd.take('>I')
    records = []
    for _ in range(count):
        length = rd.take('>H')
        if rd.at + length > len(data):
            raise Malformed(f'record of {length} bytes at {rd.at} runs past {len(data)}')
        records.append(dict(parse_record(data[rd.at:rd.at + length]), length=length))
        rd.at += length
    if rd.at != len(data):
        raise Malformed(f'{len(data) - rd.at} bytes after the last record')
    return count, records


def write_text(t):
    raw = t.encode('utf-16-be')
    return struct.pack('>H', len(raw)) + raw


def write_date(d):
    return DATE.pack(*(list(d) + [0] * 8)[:8])


def build_record(r):
    out = struct.pack('>IiBBI', r.get('body_key', 0), r['id'], r['type'], r.get('folder', 0), r.get('flags', 0))
    out += write_date(r.get('date', [0] * 8))
    out += struct.pack('>HBBB', r.get('concat_ref', 0), r.get('read', 0), r.get('complete', 0), r.get('creator', 0))
    out += write_text(r.get('name', ''))
    if is_mms(r['type']):
        for k in MMS_TEXTS_HEAD:
            out += write_text(r.get(k, ''))
        out += struct.pack('>B', r.get('class', 0))
        out += struct.pack('>IIII', r.get('update_type', 0), r.get('retrieval', 0), r.get('sent_status', 0),
                           r.get('size', 0))
        out += struct.pack('>7B', *(r.get(k, 0) for k in MMS_FLAGS))
        out += write_date(r.get('expiry', [0] * 8)) + write_date(r.get('second_date', [0] * 8))
        out += struct.pack('>B', r.get('priority', 0))
        out += write_text(r.get('content_type', ''))
        out += struct.pack('>HB', r.get('version', 0), r.get('reports', 0))
        for k in MMS_TEXTS_TAIL:
            out += write_text(r.get(k, ''))
        out += write_date(r.get('download_date', [0] * 8))
    elif is_sms(r['type']):
        out += struct.pack('>4B', r.get('sms_byte0', 0), r.get('segments', 0), r.get('first_segment', 0),
                           r.get('sms_value', 0))
        out += write_text(r.get('address', ''))
    length = record_length(r)
    if len(out) > length:
        raise Malformed(f'record {r["id"]}: {len(out)} bytes of fields in a length of {length}')
    if 'length' in r:  # a record cut short, for damaged stores
        return struct.pack('>H', r['length']) + out[:r['length']]
    return struct.pack('>H', length) + out + bytes(length - len(out))


def write_index(records, count=None):
    return struct.pack('>I', len(records) if count is None else count) + b''.join(build_record(r) for r in records)


def read_body(data):
    rd = Reader(data)
    count, owner, total = rd.take('>HiI')
    parts = []
    for _ in range(count):
        number, word, length = rd.take('>HII')
        if rd.at + length > len(data):
            raise Malformed(f'part of {length} bytes at {rd.at} runs past {len(data)}')
        parts.append((number, word, data[rd.at:rd.at + length]))
        rd.at += length
    if rd.at != len(data):
        raise Malformed(f'{len(data) - rd.at} bytes after the last part')
    return owner, total, parts


def write_body(owner, parts):
    total = sum(len(p[2]) + 10 for p in parts)
    out = struct.pack('>HiI', len(parts), owner, total)
    for number, word, data in parts:
        out += struct.pack('>HII', number, word, len(data)) + data
    return out


def show_index(path):
    with open(path, 'rb') as f:
        count, records = read_index(f.read())
    print(f'count {count}')
    for r in records:
        print('record ' + ' '.join(f'{k}={json.dumps(v, separators=(",", ":"))}' for k, v in r.items()))


def show_body(path):
    with open(path, 'rb') as f:
        owner, total, parts = read_body(f.read())
    print(f'body parts={len(parts)} owner={owner} total={total}')
    for number, word, data in parts:
        print(f'part number={number} word={word} length={len(data)} data={data.hex()}')


def write_store(root, spec_path):
    with open(spec_path, encoding='utf-8') as f:
        spec = json.load(f)
    inbox = os.path.join(root, 'data/mms/inbox')
    os.makedirs(inbox, exist_ok=True)
    index = write_index(spec['index'], spec.get('count'))
    with open(os.path.join(inbox, '1'), 'wb') as f:
        f.write(index[:spec['truncate']] if 'truncate' in spec else index)
    for b in spec.get('bodies', []):
        folder = os.path.join(root, 'data/mms', FOLDERS[b['folder']])
        os.makedirs(folder, exist_ok=True)
        parts = [(p[0], p[1], bytes.fromhex(p[2])) for p in b['parts']]
        with open(os.path.join(folder, str(b['key'])), 'wb') as f:
            f.write(write_body(b['owner'], parts))
    if 'expect' in spec:
        kept = {r['id']: r for r in spec['index']}
        records = [dict(kept[e['id']], **{k: v for k, v in e.items() if k != 'id'}) for e in spec['expect']]
        with open(os.path.join(root, 'expected-index'), 'wb') as f:
            f.write(write_index(records))


def main():
    try:
        if len(sys.argv) == 3 and sys.argv[1] == 'show-index':
            show_index(sys.argv[2])
        elif len(sys.argv) == 3 and sys.argv[1] == 'show-body':
            show_body(sys.argv[2])
        elif len(sys.argv) == 4 and sys.argv[1] == 'write-store':
            write_store(sys.argv[2], sys.argv[3])
        else:
            sys.stderr.write(__doc__)
            return 2
    except Malformed as e:
        print(f'malformed: {e}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
