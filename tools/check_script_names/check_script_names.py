#!/usr/bin/env python3
"""Checks that every screen script the program starts by name exists.

The names the code starts are the string literals "mcc_..." of the C++
sources under the given folders; the scripts are the "script NAME" lines of
the given .mcc files. Prints each missing name with the file that starts
it and exits 1 when one is missing; with --stamp writes that file when all
are present.
"""
import argparse
import os
import re
import sys

NAME = re.compile(r'"(mcc_[A-Za-z0-9_]+)"')
SCRIPT = re.compile(r'^\s*script\s+(\S+)')


def started_names(folders):
    names = {}
    for folder in folders:
        for root, _, files in os.walk(folder):
            for f in sorted(files):
                if not f.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(root, f)
                with open(path, encoding='utf-8', errors='replace') as src:
                    for name in NAME.findall(src.read()):
                        names.setdefault(name, path)
    return names


def script_names(files):
    names = set()
    for path in files:
        with open(path, encoding='utf-8') as src:
            for line in src:
                m = SCRIPT.match(line.split(';', 1)[0].split('#', 1)[0])
                if m:
                    names.add(m.group(1))
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--sources', nargs='+', required=True, help='folders of C++ sources')
    parser.add_argument('--scripts', nargs='+', required=True, help='.mcc files')
    parser.add_argument('--stamp', help='written when every name exists')
    args = parser.parse_args()
    started = started_names(args.sources)
    have = script_names(args.scripts)
    missing = sorted(n for n in started if n not in have)
    for name in missing:
        print('%s: starts script %s, which data/scripts does not hold' % (started[name], name), file=sys.stderr)
    if missing:
        return 1
    if args.stamp:
        with open(args.stamp, 'w') as out:
            out.write('%d names\n' % len(started))
    return 0


if __name__ == '__main__':
    sys.exit(main())
