#!/usr/bin/env python3
"""Writes the C++ source of the settings section and block catalogue.

Input: data/eep/catalogue.tsv (its header comment describes the rows).
Checked here, so that a faulty row stops the build: 37 sections numbered in
order, 858 blocks, block names numbered 1.. inside their section, blocks
inside the section after the 8-byte header, in order and without overlap,
the image set, and the offsets the other modules rely on.
"""
import argparse
import re
import sys

SECTION_COUNT = 37
BLOCK_COUNT = 858
IMAGE_SET = 0x0000001FFFFBAFFF
NAME_RE = re.compile(r'[A-Z0-9_]+')
FILE_RE = re.compile(r'[A-Z0-9_]+')
DEFAULTS = {'yes': 1, 'built': 2, 'none': 0}

# BlockName, offset, size that other code quotes.
QUOTED = [
    (0x0801, 484, 12),    # the SIM-lock configuration of block 0x0800 ends here
    (0x080B, 992, 12),    # default phone lock of the engineering reset
    (0x0F17, 260, 4),     # kept by the settings restore
    (0x0F2E, 776, 1),
    (0x0F2F, 777, 1),
    (0x0F38, 865, 3),
    (0x0F3B, 870, 1),
    (0x0F43, 901, 23),
    (0x0F44, 924, 23),
    (0x0F49, 956, 4),
    (0x0A01, 8, 100),     # melody restore range 8..40
    (0x0A04, 253, 1),
    (0x0A06, 255, 1),
    (0x0C01, 8, 240),
    (0x0E01, 8, 4),
    (0x0E13, 140, 40),
    (0x2401, 8, 8),
    (0x2402, 16, 372),
    (0x2403, 388, 372),
    (0x2404, 760, 372),
]
# Section number, size: quoted elsewhere.
QUOTED_SIZES = [(2, 864), (5, 100), (6, 120), (9, 3612), (12, 2648), (14, 180), (15, 3000),
                (28, 8008), (36, 1132)]


def fail(path, line_no, why):
    sys.stderr.write(f'{path}:{line_no}: {why}\n')
    sys.exit(1)


def number(text, path, line_no):
    try:
        return int(text, 0)
    except ValueError:
        fail(path, line_no, f'bad number {text!r}')


def read(path):
    sections, blocks = [], []
    with open(path, encoding='ascii', newline='\n') as f:
        for line_no, line in enumerate(f, 1):
            if not line.endswith('\n'):
                fail(path, line_no, 'last line has no newline')
            line = line[:-1]
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if fields[0] == 'S':
                if len(fields) != 11:
                    fail(path, line_no, 'a section row has 11 fields')
                n, name, file_name, size, version, count, dflt, flags, reset, held = fields[1:]
                n = number(n, path, line_no)
                if n != len(sections):
                    fail(path, line_no, f'section {n} out of order')
                if not NAME_RE.fullmatch(name) or not FILE_RE.fullmatch(file_name):
                    fail(path, line_no, 'bad section or file name')
                if dflt not in DEFAULTS:
                    fail(path, line_no, f'bad default kind {dflt!r}')
                sec = dict(n=n, name=name, file=file_name, size=number(size, path, line_no),
                           version=number(version, path, line_no), count=number(count, path, line_no),
                           default=DEFAULTS[dflt], flags=number(flags, path, line_no),
                           reset=number(reset, path, line_no), held=number(held, path, line_no),
                           first=len(blocks), blocks=[], line=line_no)
                if not 8 <= sec['size'] <= 0xFFFF or sec['version'] > 255:
                    fail(path, line_no, 'bad size or version')
                sections.append(sec)
            elif fields[0] == 'B':
                if len(fields) != 5 or not sections:
                    fail(path, line_no, 'a block row has 5 fields and follows its section')
                ident, name, offset, size = fields[1:]
                if not NAME_RE.fullmatch(name):
                    fail(path, line_no, f'bad block name {name!r}')
                blk = dict(id=number(ident, path, line_no), name=name,
                           offset=number(offset, path, line_no), size=number(size, path, line_no),
                           line=line_no)
                sections[-1]['blocks'].append(blk)
                blocks.append(blk)
            else:
                fail(path, line_no, 'expected an S or B row')
    return sections, blocks


def check(path, sections, blocks):
    if len(sections) != SECTION_COUNT:
        fail(path, 0, f'{len(sections)} sections, expected {SECTION_COUNT}')
    if len(blocks) != BLOCK_COUNT:
        fail(path, 0, f'{len(blocks)} blocks, expected {BLOCK_COUNT}')
    image = 0
    for sec in sections:
        if len(sec['blocks']) != sec['count']:
            fail(path, sec['line'], f"{sec['name']}: {len(sec['blocks'])} blocks, row says {sec['count']}")
        end = 8
        for k, blk in enumerate(sec['blocks'], 1):
            if blk['id'] != sec['n'] * 256 + k:
                fail(path, blk['line'], f"block 0x{blk['id']:04X} should be 0x{sec['n'] * 256 + k:04X}")
            if blk['size'] == 0 or blk['offset'] < end:
                fail(path, blk['line'], f"block 0x{blk['id']:04X} overlaps the header or the block before")
            end = blk['offset'] + blk['size']
            if end > sec['size']:
                fail(path, blk['line'], f"block 0x{blk['id']:04X} ends past the section")
        if sec['n'] not in (12, 14, 18):
            image |= 1 << sec['n']
        if sec['default'] == 0 and not sec['flags'] & 0x80:
            fail(path, sec['line'], 'a section without a default image needs a section writer')
    if image != IMAGE_SET:
        fail(path, 0, 'image set differs')
    by_id = {b['id']: b for b in blocks}
    for ident, offset, size in QUOTED:
        b = by_id.get(ident)
        if b is None or b['offset'] != offset or b['size'] != size:
            fail(path, 0, f'block 0x{ident:04X} is not {offset}:{size}')
    for n, size in QUOTED_SIZES:
        if sections[n]['size'] != size:
            fail(path, sections[n]['line'], f'section {n} is not {size} bytes')
    if by_id[0x2404]['offset'] + by_id[0x2404]['size'] != sections[36]['size']:
        fail(path, 0, 'the last profile block must end the profile section')
    callog = [by_id[i]['name'] for i in range(0x0915, 0x0929)]
    if set(callog) != {'HEE_CALLOG_1'}:
        fail(path, 0, 'blocks 0x0915..0x0928 share the name HEE_CALLOG_1')


def write(sections, blocks, out_path):
    out = ['// Generated by tools/gen_eep_catalogue from data/eep/catalogue.tsv.',
           '// Do not edit.',
           '#include "handset_app/eep/image/catalogue.h"',
           '',
           'namespace eep {',
           '',
           f'const SectionRow kSections[kSectionCount] = {{']
    for s in sections:
        out.append(f'    {{"{s["name"]}", "{s["file"]}", {s["size"]}u, {s["version"]}u, 0x{s["flags"]:02X}u, '
                   f'0x{s["reset"]:02X}u, {s["held"]}u, {s["default"]}u, {s["count"]}u, {s["first"]}u}},')
    out.append('};')
    out.append('')
    out.append(f'const BlockRow kBlocks[kBlockCount] = {{')
    for b in blocks:
        out.append(f'    {{"{b["name"]}", 0x{b["id"]:04X}u, {b["offset"]}u, {b["size"]}u}},')
    out.append('};')
    out.append('')
    out.append('}  // namespace eep')
    with open(out_path, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(out) + '\n')


def write_names(blocks, out_path):
    """The block names as constants; a name several blocks share has none,
    but a run of consecutive blocks under one name has its first block and
    its length as NAME_FIRST and NAME_COUNT."""
    count = {}
    for b in blocks:
        count[b['name']] = count.get(b['name'], 0) + 1
    runs = {}
    for b in blocks:
        if count[b['name']] > 1:
            runs.setdefault(b['name'], []).append(b['id'])
    out = ['// Generated by tools/gen_eep_catalogue from data/eep/catalogue.tsv.',
           '// Do not edit.',
           '// The settings blocks by their catalogue names.',
           '#pragma once',
           '',
           '#include <cstdint>',
           '',
           'namespace eep::block {',
           '']
    for b in blocks:
        if count[b['name']] == 1:
            out.append(f'inline constexpr uint16_t {b["name"]} = 0x{b["id"]:04X};')
        elif b['id'] == runs[b['name']][0]:
            ids = runs[b['name']]
            if ids == list(range(ids[0], ids[0] + len(ids))):
                out.append(f'inline constexpr uint16_t {b["name"]}_FIRST = 0x{ids[0]:04X};')
                out.append(f'inline constexpr uint16_t {b["name"]}_COUNT = {len(ids)};')
    out.append('')
    out.append('}  // namespace eep::block')
    with open(out_path, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(out) + '\n')


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('input')
    ap.add_argument('output')
    ap.add_argument('--names', help='the header of block-name constants')
    a = ap.parse_args()
    sections, blocks = read(a.input)
    check(a.input, sections, blocks)
    write(sections, blocks, a.output)
    if a.names:
        write_names(blocks, a.names)


if __name__ == '__main__':
    main()
