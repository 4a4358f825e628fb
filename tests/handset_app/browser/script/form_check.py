"""Reads a form body back with Python's own parsers and prints its fields,
one "name=value" line each (values as Python byte reprs).

form_check.py urlencoded BODY
form_check.py multipart BODY CONTENT-TYPE
"""
import sys
import urllib.parse
from email.parser import BytesParser
from email import policy


def main():
    mode, path = sys.argv[1], sys.argv[2]
    body = open(path, "rb").read()
    if mode == "urlencoded":
        pairs = urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True, strict_parsing=True,
                                       encoding="latin-1")
        for name, value in pairs:
            print("%r=%r" % (name.encode("latin-1"), value.encode("latin-1")))
        return 0
    content_type = sys.argv[3]
    message = BytesParser(policy=policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    if message.defects or not message.is_multipart():
        print("defects: %r" % (message.defects,))
        return 1
    for part in message.iter_parts():
        if part.defects:
            print("part defects: %r" % (part.defects,))
            return 1
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        line = "%r=%r %s" % (name, part.get_payload(decode=True), part.get_content_type())
        if filename is not None:
            line += " file=%r" % filename
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
