"""vCards written by python3-vobject and vCalendar 1.0 events read by the
parser, field by field."""
import os
import subprocess
import sys
import tempfile

import vobject

DUMP = sys.argv[1]
FAILS = []


def dump(kind, text):
    with tempfile.NamedTemporaryFile("wb", suffix=".vcf", delete=False) as f:
        f.write(text.encode("utf-8") if isinstance(text, str) else text)
        path = f.name
    try:
        out = subprocess.run([DUMP, kind, path], check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    fields, tels = {}, []
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        if key == "tel":
            tels.append(tuple(value.split(" ")))
        else:
            fields[key] = value
    return fields, tels


def check(what, got, want):
    if got != want:
        FAILS.append(f"{what}: got {got!r}, want {want!r}")


def two_one(text):
    """vobject writes vCard 3.0: a type list "TYPE=A,B" is written in the
    2.1 form, one parameter per type."""
    out = []
    for line in text.split("\r\n"):
        head, sep, value = line.partition(":")
        parts = head.split(";")
        fixed = [parts[0]]
        for p in parts[1:]:
            name, eq, values = p.partition("=")
            if eq and "," in values:
                fixed += [f"{name}={v}" for v in values.split(",")]
            else:
                fixed.append(p)
        out.append(";".join(fixed) + sep + value)
    return "\r\n".join(out)


def card(family, given, tels, email=None, note=None):
    c = vobject.vCard()
    c.add("n").value = vobject.vcard.Name(family=family, given=given)
    c.n.charset_param = "UTF-8"
    c.add("fn").value = f"{given} {family}"
    c.fn.charset_param = "UTF-8"
    for number, kinds in tels:
        t = c.add("tel")
        t.value = number
        t.type_param = kinds
    if email:
        c.add("email").value = email
    if note:
        c.add("note").value = note
        c.note.charset_param = "UTF-8"
    return two_one(c.serialize())


CASES = [
    ("Doe", "John", [("+49 (30) 1234-56", ["CELL"])], None, None,
     [("+4930123456", "3", "0")], "0"),
    ("Müller", "Jürgen", [("0301", ["HOME", "VOICE"]), ("0302", ["WORK", "PREF"])], "jm@example.org", "Kollege",
     [("0301", "1", "7"), ("0302", "2", "0")], "1"),
    ("Ngô", "Thị", [("1", ["FAX"])], None, None, [("1", "4", "0")], "0"),
]

for family, given, tels, email, note, want_tels, preferred in CASES:
    fields, got_tels = dump("card", card(family, given, tels, email, note))
    what = f"card {family}"
    check(what + " status", fields.get("status"), "1")
    check(what + " family", fields.get("family"), family)
    check(what + " given", fields.get("given"), given)
    check(what + " formatted", fields.get("formatted"), f"{given} {family}")
    check(what + " tels", got_tels, want_tels)
    check(what + " preferred", fields.get("preferred"), preferred)
    if email:
        check(what + " email", fields.get("email"), email)
    if note:
        check(what + " note", fields.get("note"), note)

# A note without any name is not usable.
c = vobject.vCard()
c.add("note").value = "only a note"
fields, _ = dump("card", c.serialize(validate=False))
check("note only status", fields.get("status"), "2")

# vCalendar 1.0 events with a time zone and repetition rules.
EVENT = """BEGIN:VCALENDAR\r
VERSION:1.0\r
TZ:+01:00\r
BEGIN:VEVENT\r
SUMMARY:Team meeting\r
DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Room =\r
4\r
CATEGORIES:MEETING\r
DTSTART:20050102T030400Z\r
DTEND:20050102T050000\r
AALARM:20050102T024500Z\r
RRULE:{rule}\r
X-IRMC-LUID:42\r
END:VEVENT\r
END:VCALENDAR\r
"""
for rule, recurrence in [("W1 MO #10", "2"), ("MD12 #3", "4"), ("YD1 #0", "4"), ("D1 #5", "1"), ("MD1 1+", "3")]:
    fields, _ = dump("calendar", EVENT.format(rule=rule))
    what = f"event {rule}"
    check(what + " status", fields.get("status"), "1")
    check(what + " start", fields.get("start"), "2005-01-02 04:04")
    check(what + " end", fields.get("end"), "2005-01-02 05:00")
    check(what + " alarm", fields.get("alarm"), "2005-01-02 03:45")
    check(what + " summary", fields.get("summary"), "Team meeting")
    check(what + " description", fields.get("description"), "Room 4")
    check(what + " category", fields.get("category"), "1")
    check(what + " recurrence", fields.get("recurrence"), recurrence)
    check(what + " id", fields.get("id"), "42")
    check(what + " type", fields.get("type"), "0")

fields, _ = dump("calendar", "BEGIN:VCALENDAR\r\nTZ:-05\r\nBEGIN:VTODO\r\nDUE:20051231T233000Z\r\n"
                              "SUMMARY:Year end\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
check("todo type", fields.get("type"), "1")
check("todo due west of UTC", fields.get("start"), "2005-12-31 18:30")
fields, _ = dump("calendar", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
check("no start status", fields.get("status"), "2")

if FAILS:
    print("\n".join(FAILS))
    sys.exit(1)
print("ok")
