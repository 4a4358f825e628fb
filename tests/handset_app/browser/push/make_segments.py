#!/usr/bin/python3
"""Splits a WSP PDU into WDP-over-SMS segments (WAP-259): binary user data
with the 16-bit port element for port 2948 and the 8-bit concatenation
element, or text SMS carrying "//WD" and the Base64 of the same bytes.
Arguments: binary|text, reference, the PDU in hex; one segment a line, in
hex."""
import base64
import sys

mode, ref, pdu = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
room = 140 if mode == 'binary' else (160 - 4) // 4 * 3
single, multi = room - 7, room - 13
ports = bytes([0x05, 0x04, 0x0B, 0x84, 0xC0, 0x02])
if len(pdu) <= single:
    chunks = [pdu]
else:
    chunks = [pdu[i:i + multi] for i in range(0, len(pdu), multi)]
for number, chunk in enumerate(chunks, 1):
    elements = ports
    if len(chunks) > 1:
        elements += bytes([0x00, 0x03, ref, len(chunks), number])
    ud = bytes([len(elements)]) + elements + chunk
    if mode == 'text':
        ud = b'//WD' + base64.b64encode(ud)
    print(ud.hex())
