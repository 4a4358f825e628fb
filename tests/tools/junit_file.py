"""A ctest JUnit file of given cases, and a tool run on it: for the tests of
the tools that read one (tools/list-skips, tools/list-failures)."""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')


def case(name, out, status='run', mark=''):
    return ('<testcase name="%s" classname="%s" time="0.1" status="%s">%s<system-out>%s</system-out></testcase>'
            % (name, name, status, mark, escape(out)))


def run_tool(tool, cases, label):
    """tools/TOOL on a JUnit file of `cases`, with `label`."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'junit.xml')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="%d">%s</testsuite>\n'
                    % (len(cases), ''.join(cases)))
        return subprocess.run([sys.executable, os.path.join(ROOT, 'tools', tool), path, label],
                              capture_output=True, text=True)
