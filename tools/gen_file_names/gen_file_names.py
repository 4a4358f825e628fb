#!/usr/bin/env python3
"""Writes the C++ source of the file-name table of the flash file API.

Input: one absolute handset path per line, the line number less one being
the row. The row count and the form of each path are checked; any fault
stops the build with a message naming the line.
"""
import re
import sys

EXPECTED_ROWS = 148
PATH_RE = re.compile(r'(/[A-Za-z0-9_.]+)+')


def fail(path, line_no, why):
    sys.stderr.write(f'{path}:{line_no}: {why}\n')
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write('usage: gen_file_names.py INPUT OUTPUT\n')
        sys.exit(2)
    src, out = sys.argv[1], sys.argv[2]
    rows = []
    with open(src, encoding='ascii', newline='\n') as f:
        for line_no, line in enumerate(f, 1):
            if not line.endswith('\n'):
                fail(src, line_no, 'last line has no newline')
            name = line[:-1]
            if not PATH_RE.fullmatch(name) or '/../' in name + '/' or '/./' in name + '/':
                fail(src, line_no, f'bad path {name!r}')
            rows.append(name)
    if len(rows) != EXPECTED_ROWS:
        fail(src, len(rows), f'{len(rows)} rows, expected {EXPECTED_ROWS}')
    with open(out, 'w', encoding='ascii') as f:
        f.write('// Generated from data/files/file_names.txt; do not edit.\n')
        f.write('#include "handset_app/files/ffs.h"\n\n')
        f.write(f'const char* const kFfsFileNames[kFfsFileNameRows] = {{\n')
        for name in rows:
            f.write(f'    "{name}",\n')
        f.write('};\n')


if __name__ == '__main__':
    main()
