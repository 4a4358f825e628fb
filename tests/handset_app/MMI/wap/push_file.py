#!/usr/bin/env python3
"""Reads a WAP push inbox file on its own and prints one row per record.

Each record is 1044 bytes at slot x 1044: an 8-byte kernel header, the
status (3 unread, 1 read), the urgency character, the title (terminated,
at offset 11), the URL (terminated, at offset 636) and the time field at
1023 (7 semi-octet bytes, then 13 zero bytes). An erased record is 1044
bytes of 0xFF. Prints "size N", then for every record that is not erased:
slot, status, urgency, title, url, and the time as YYMMDDhhmmss.
"""
import sys

RECORD = 1044


def text(record, at, width):
    raw = record[at:at + width]
    end = raw.find(b'\0')
    if end < 0:
        sys.exit('unterminated field at %d' % at)
    return raw[:end].decode('utf-8')


def semi_octets(b):
    return '%d%d' % (b & 0x0F, b >> 4)


def main():
    data = open(sys.argv[1], 'rb').read()
    print('size\t%d' % len(data))
    for slot in range(len(data) // RECORD):
        record = data[slot * RECORD:(slot + 1) * RECORD]
        if record == b'\xff' * RECORD:
            continue
        header_length = record[0] | record[1] << 8
        if header_length != RECORD:
            sys.exit('slot %d: header length %d' % (slot, header_length))
        time = record[1023:1043]
        if any(time[7:]):
            sys.exit('slot %d: time field tail not zero' % slot)
        stamp = ''.join(semi_octets(b) for b in time[:6])
        print('\t'.join([str(slot), str(record[8]), chr(record[9]), text(record, 11, 624),
                         text(record, 636, 293), stamp]))


main()
