#!/usr/bin/env python3
"""Prints the element tree of xmllint's HTML reading of a page (on stdin, as
--xmlout XML) as name(children), texts inline with white space collapsed;
the html, head and body wrappers are left out."""
import re
import sys
import xml.etree.ElementTree as ET

text = sys.stdin.read()
text = re.sub(r"<!DOCTYPE[^>]*>", "", text)
root = ET.fromstring(text)


def norm(s):
    return re.sub(r"\s+", " ", s or "")


def walk(e):
    out = ""
    if e.tag in ("html", "head", "body"):
        out += norm(e.text)
        for c in e:
            out += walk(c) + norm(c.tail)
        return out
    out += e.tag
    inner = norm(e.text) + "".join(walk(c) + norm(c.tail) for c in e)
    if inner or len(e):
        out += "(" + inner + ")"
    return out


sys.stdout.write(walk(root))
