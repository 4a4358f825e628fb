#!/usr/bin/env python3
"""A 64 by 48 RGB picture, its red rising to the right and its green
downwards on a blue of 128, written as a PNG to the path given."""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def main():
    w, h = 64, 48
    rows = b''.join(b'\0' + bytes(c for x in range(w) for c in (x * 4, y * 5, 128)) for y in range(h))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
    with open(sys.argv[1], 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    main()
