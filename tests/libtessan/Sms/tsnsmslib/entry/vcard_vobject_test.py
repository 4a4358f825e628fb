"""vCards written by python3-vobject, read by the engine's vCard reader:
the name and the preferred number it takes must be those vobject reads
back from the same text."""
import os
import random
import subprocess
import sys
import tempfile

import vobject

DUMP = sys.argv[1]
rng = random.Random(61)
FAILS = []


def dump(text):
    with tempfile.NamedTemporaryFile("wb", suffix=".vcf", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        out = subprocess.run([DUMP, path], check=True, capture_output=True).stdout
    finally:
        os.unlink(path)
    fields = {}
    for line in out.split(b"\n"):
        key, _, value = line.partition(b" ")
        if key:
            fields[key.decode()] = value
    return fields


def word(lo, hi):
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" + "éöß"
    return "".join(rng.choice(letters) for _ in range(rng.randint(lo, hi)))


def phone():
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(3, 40)))
    if rng.random() < 0.4:
        digits = "+" + digits
    # separators a user writes between digit groups
    out = []
    for ch in digits:
        out.append(ch)
        if rng.random() < 0.15:
            out.append(rng.choice(" -()."))
    return "".join(out)


def expected(parsed):
    n = parsed.contents.get("n")
    family = given = b""
    if n:
        family = n[0].value.family.encode()[:50]
        given = n[0].value.given.encode()[:50]
    name = b" ".join(p for p in (given, family) if p)
    number = b""
    first = True
    for tel in parsed.contents.get("tel", []):
        if not tel.params:  # a TEL without parameters is not read
            continue
        digits = []
        for c in tel.value:
            if c.isdigit() or (c == "+" and not digits):
                digits.append(c)
        value = "".join(digits)[:32].encode()
        pref = any("PREF" in v.upper() for vs in tel.params.values() for v in vs)
        if pref or first:
            number = value
        first = False
        if pref:
            break
    return name, number


def main():
    cards = 0
    for _ in range(300):
        c = vobject.vCard()
        family, given = word(0, 30), word(0, 30)
        if family or given or rng.random() < 0.5:
            c.add("n").value = vobject.vcard.Name(family=family, given=given)
        c.add("fn").value = (given + " " + family).strip() or "x"
        for _ in range(rng.randint(0, 4)):
            t = c.add("tel")
            t.value = phone()
            kinds = rng.sample(["CELL", "HOME", "WORK", "VOICE", "PREF"], rng.randint(0, 2))
            if kinds:
                t.type_param = kinds
        text = c.serialize().encode()
        if b"\r\n " in text:  # folded lines are not in this reader's form
            continue
        parsed = vobject.readOne(text.decode())
        want_name, want_number = expected(parsed)
        got = dump(text)
        cards += 1
        if got.get("name") != want_name or got.get("number") != want_number:
            FAILS.append(f"{text!r}: got {got}, want name {want_name!r} number {want_number!r}")
    if cards < 250:
        FAILS.append(f"only {cards} cards written unfolded")
    for f in FAILS[:10]:
        print(f)
    print(f"{cards} cards, {len(FAILS)} differences")
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
