"""Reads the tab-separated data files of the table generators.

A data line is split at its tabs; blank lines and lines whose first
non-blank character is # are passed over. A fault stops the generator with
a message naming the file and line.
"""
import re
import sys


class DataError(Exception):
    """A fault in a data file or a header; the generator reports it and stops."""


def header_constant(header, name):
    """The value of `name = N;` (decimal or 0x hexadecimal) in a header's text."""
    m = re.search(r"\b%s\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;" % re.escape(name), header)
    if not m:
        raise DataError("%s not found in the header" % name)
    return int(m.group(1), 0)


def fail(path, n, why):
    sys.stderr.write(f'{path}:{n}: {why}\n')
    sys.exit(1)


def number(path, n, text, limit=0xFFFF):
    if not text.isdigit() or int(text) > limit:
        fail(path, n, f'bad number {text!r}')
    return int(text)


def lines(path):
    """Yields (line number, fields) for each data line of path."""
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            yield n, line.split('\t')


def rows_of(path, least):
    """(fields, 'path:line') for each data line; a line of fewer than least
    fields stops the generator."""
    out = []
    for n, cols in lines(path):
        if len(cols) < least:
            sys.exit('%s:%d: too few fields' % (path, n))
        out.append((cols, '%s:%d' % (path, n)))
    return out
