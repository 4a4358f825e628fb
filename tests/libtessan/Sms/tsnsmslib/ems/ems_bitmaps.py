"""Pictures of the EMS tests as python-gammu takes them."""


def bits_of_xpm(rows):
    """The rows of an XPM picture ('#' black) as bits, most significant
    first, rows not padded."""
    out, acc, n = bytearray(), 0, 0
    for row in rows:
        for x in range(len(row)):
            acc = (acc << 1) | (1 if row[x:x + 1] == b'#' else 0)
            n += 1
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)
