#!/usr/bin/env python3
"""OMA DRM forward-lock messages (.dm) for the unwrapping tests, built with
the email package.

  dm_fixture.py TYPE ENCODING DATA_HEX BOUNDARY OUT [lower|upper]

ENCODING is base64, 7bit, 8bit, binary or none (no such header); the last
argument rewrites the header names' letter case.
"""
import email.encoders
import email.mime.base
import email.policy
import sys


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    ctype, enc, data_hex, boundary, out = sys.argv[1:6]
    case = sys.argv[6] if len(sys.argv) == 7 else ''
    main_type, sub_type = ctype.split('/', 1)
    part = email.mime.base.MIMEBase(main_type, sub_type)
    del part['MIME-Version']
    part.set_payload(bytes.fromhex(data_hex))
    if enc == 'base64':
        email.encoders.encode_base64(part)
    elif enc != 'none':
        part['Content-Transfer-Encoding'] = enc
    text = part.as_bytes(policy=email.policy.HTTP)
    head, sep, body = text.partition(b'\r\n\r\n')
    if case == 'lower':
        head = head.replace(b'Content-Type', b'content-type').replace(
            b'Content-Transfer-Encoding', b'content-transfer-encoding')
    elif case == 'upper':
        head = head.replace(b'Content-Type', b'CONTENT-TYPE').replace(
            b'Content-Transfer-Encoding', b'CONTENT-TRANSFER-ENCODING')
    if body.endswith(b'\r\n'):
        body = body[:-2]
    b = boundary.encode()
    dm = b'--' + b + b'\r\n' + head + sep + body + b'\r\n--' + b + b'--\r\n'
    open(out, 'wb').write(dm)


if __name__ == '__main__':
    main()
