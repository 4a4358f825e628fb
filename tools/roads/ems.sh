# The EMS road, sourced by tools/run-roads with both handsets registered
# and idle: the centre delivers A an iMelody in an EMS, which A saves into
# its mailbox through the message's options; A writes "Home" with the
# object chooser's first predefined picture and that melody from the
# mailbox, each inserted through the editor's options, and sends it to
# B's extension; B opens it, shows the picture, and plays the melody when
# its focus reaches it (recorded on B's outputs, its notes measured
# against the iMelody's). Every TPDU of the road is read by tshark's
# gsm_sms dissector and by gammu, field by field and element by element.

# shellcheck source=tools/roads/shared/sms.sh
. "$top/tools/roads/shared/sms.sh"

# The iMelody: a4 then e5, a quarter note each at beat 120.
melody=$'BEGIN:IMELODY\r\nBEAT:120\r\nMELODY:*4a2*5e2\r\nEND:IMELODY\r\n'
melody_hex="$(printf '%s' "$melody" | od -An -v -tx1 | tr -d ' \n')"
# Its user-defined sound element at the text's start, behind the header's
# length octet.
sound_ie="0c$(printf '%02x' $((1 + ${#melody})))00$melody_hex"
road_start="$(lines)"

step "A saves a received melody"
mark="$(lines)"
answer="$(smsc "deliver 4711 $(deliver 4799 30 04 "$(printf '%02x' $((${#sound_ie} / 2)))$sound_ie" Tune)")"
[ "$answer" = ok ] || fail "deliver the melody" "the centre answered \"$answer\""
check "A takes the melody" "no receive_rsp from 4711" \
  wait_in "$sim_log" "smsc receive_rsp from=4711 result=0 cause=0" 30 "$mark"
sleep 5
# The inbox lists unread messages first: A opens the first until its
# viewer shows the melody's message (after other roads others come
# before it; each one read goes down the list). Then Options > Save
# object (its fourth entry), the first free slot, no name.
to_inbox "$a_root"
sleep 1
for ((i = 0; i < 6; i++)); do
  key "$a_root" f20 2
  shot a ems_viewer
  "$png_compare" "$golden/e2e_write_a_viewer.png" "$out/a/ems_viewer.png" >/dev/null 2>&1 && break
  key "$a_root" f16 1
done
keys "$a_root" f20 f11 f11 f11
sleep 1
shot a ems_options
key "$a_root" f20 1
shot a ems_slots
key "$a_root" f20 1
shot a ems_name
key "$a_root" f20 0.5
shot a ems_saved
sleep 3
key "$a_root" f21 1
key "$a_root" f21 2

# "Home" in predictive text; Options > Insert picture: the chooser's
# first; Options > Insert melody (its fourth entry): the mailbox's.
step "A writes to 4712 with a picture and the melody"
to_write "$a_root"
sleep 1
digits "$a_root" 4663
sleep 1
keys "$a_root" f20 f11 f20
sleep 1
key "$a_root" f20 1
keys "$a_root" f20 f11 f11 f11 f20
sleep 1
shot a ems_melodies
key "$a_root" f20 1
shot a ems_inserted
# Options > Send, to B's number.
keys "$a_root" f20 f20
sleep 1
digits "$a_root" 4712
shot a ems_recipient
mark="$(lines)"
key "$a_root" f20
check "A's EMS submit" "no submit from 4711 to 4712" wait_in "$sim_log" "smsc submit from=4711 to=4712" 30 "$mark"
check "B takes the EMS" "no receive_rsp from 4712" \
  wait_in "$sim_log" "smsc receive_rsp from=4712 result=0 cause=0" 30 "$mark"
# B's alert over before its outputs are recorded.
sleep 8

# B opens it (the picture in focus), moves the focus onto the melody,
# which plays, and back.
step "B shows the picture and plays the melody"
to_inbox "$b_root"
sleep 1
key "$b_root" f20 3
shot b ems_viewer
"$boardctl" --root "$b_root" record start >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker start >/dev/null
sleep 0.5
key "$b_root" f11 4
"$boardctl" --root "$b_root" record stop "$out/b/melody_earpiece.wav" >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker stop "$out/b/melody_loudspeaker.wav" >/dev/null
shot b ems_melody
key "$b_root" f10 1
key "$b_root" f21 1
key "$b_root" f21 2

# The screens against their golden pictures: the editor's cursor column,
# the melody's length in the title bar, B's header (the centre's time).
golden a/ems_viewer e2e_write_a_viewer
golden a/ems_options e2e_write_a_options
golden a/ems_slots e2e_write_a_slots
golden a/ems_name e2e_write_a_name 1,20,2,20
golden a/ems_saved e2e_write_a_saved
golden a/ems_melodies e2e_write_a_melodies
golden a/ems_inserted e2e_write_a_inserted 1,20,2,20 60,20,10,20
golden a/ems_recipient e2e_road_text_recipient
golden b/ems_viewer e2e_write_b_ems_viewer 32,0,88,38
golden b/ems_melody e2e_write_b_ems_melody 32,0,88,38

tpdus_read "$road_start"
# The EMS elements of each TPDU: element ids in the header's order; the
# small picture's position and bytes; the user-defined sound's position
# and bytes (hex).
ems_tshark() {  # KIND TPDU
  tpdu_pcap "$1" "$2"
  tshark -r "$road/tpdu.pcap" -o 'uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0",""' -T fields \
    -E separator=';' -e gsm_sms.ie_identifier -e gsm_sms.dis_iei_sp.position -e gsm_sms.dis_iei_sp.small_picture \
    -e gsm_sms.dis_iei_uds.position -e gsm_sms.dis_iei_uds.user_defined_sound -e _ws.malformed 2>/dev/null |
    awk -F';' '{ if ($6 != "") print "malformed"; else print $1 ";" $2 ";" $3 ";" $4 ";" $5 }'
}
# gammu's reading: the elements of the header its decoder gives, the
# small picture of its EMS decoding (rows of its bitmap, black 1), the
# sound element's bytes.
ems_gammu() {  # TPDU
  /usr/bin/python3 -c '
import binascii, sys, gammu
d = gammu.DecodePDU(binascii.unhexlify("00" + sys.argv[1]))
udh = d["UDH"]["Text"] or b""
ids, pic_at, snd_at, snd = [], "", "", ""
off = 1
while off + 2 <= len(udh):
    ident, length = udh[off], udh[off + 1]
    data = udh[off + 2:off + 2 + length]
    ids.append("0x%02x" % ident)
    if ident == 0x11:
        pic_at = str(data[0])
    elif ident == 0x0C:
        snd_at, snd = str(data[0]), data[1:].hex()
    off += 2 + length
pic = ""
for linked in gammu.LinkSMS([[d]]):
    for e in (gammu.DecodeSMS(linked) or {"Entries": []})["Entries"]:
        if e["ID"] == "EMSFixedBitmap":
            bits = "".join(r.decode() for r in e["Bitmap"][0]["XPM"][3:])
            pic = "".join("%02x" % int("".join("1" if c == "#" else "0" for c in bits[i:i + 8]), 2)
                          for i in range(0, len(bits), 8))
print(";".join((",".join(ids), pic_at, pic, snd_at, snd)))' "$1" 2>&1
}
# The chooser's first predefined picture as a small picture's bytes.
picture_hex="$(awk -F'\t' '!/^#/ && $1 == 0 { print $2 }' "$top/data/tsn/predefined_pictures.tsv" |
  python3 -c 'import sys; b = "".join(sys.stdin.read().split()).replace("#", "1").replace(".", "0")
print("".join("%02x" % int(b[i:i + 8], 2) for i in range(0, len(b), 8)))')"
: > "$road/ems_fields.txt"
: > "$road/wire.txt"
k=0
while read -r kind tpdu; do
  k=$((k + 1))
  shark="$(ems_tshark "$kind" "$tpdu")"
  gam="$(ems_gammu "$tpdu")"
  printf '%d %s %s\n  tshark %s\n  gammu  %s\n' "$k" "$kind" "$tpdu" "$shark" "$gam" >> "$road/ems_fields.txt"
  check "TPDU $k ($kind): EMS elements read alike by tshark and gammu" "tshark \"$shark\", gammu \"$gam\"" \
    test "$shark" = "$gam"
  # gammu's reading whole: the kind, the common fields, the elements.
  echo "$kind|$(gammu_fields "$tpdu")|$gam" >> "$road/wire.txt"
done < "$road/tpdus.txt"
# What reached the wire, as gammu read it: the melody to A alone at the
# text's start; A's submit to B and B's deliver from A, each "Home" in the
# default alphabet with the chooser's picture and the melody after the word.
wire() { grep -cxF -- "$1" "$road/wire.txt"; }
check "the melody to A on the wire" "gammu read no deliver to A of \"Tune\" with the melody alone (ems/wire.txt)" \
  test "$(wire "deliver|0;4799;4;;54756e65;;;|0x0c;;;0;$melody_hex")" = 1
mr="$(awk -F'|' '$1 == "submit" { split($2, f, ";"); print f[4]; exit }' "$road/wire.txt")"
check "A's EMS submit on the wire" "gammu read no submit to 4712 of \"Home\" with the chooser's picture and the melody (ems/wire.txt)" \
  test "$(wire "submit|1;4712;0;$mr;Home;;;|0x11,0x0c;4;$picture_hex;4;$melody_hex")" = 1
check "A's EMS delivered to B on the wire" "gammu read no deliver from 4711 of \"Home\" with the chooser's picture and the melody (ems/wire.txt)" \
  test "$(wire "deliver|0;4711;0;;Home;;;|0x11,0x0c;4;$picture_hex;4;$melody_hex")" = 1

# The melody as B played it: the notes of the iMelody B received (as
# gammu read its element) against the recording of B's louder output,
# cut into notes where its pitch changes; each note's pitch within 1.5 %
# and its length within 0.1 s of the iMelody's.
heard="$(awk -F'|' '$1 == "deliver" && $3 ~ /^0x11/ { split($3, f, ";"); print f[5]; exit }' "$road/wire.txt")"
python3 - "${heard:-00}" "$out/b/melody_earpiece.wav" "$out/b/melody_loudspeaker.wav" > "$road/melody.txt" 2>&1 <<'PY'
import math, re, struct, sys, wave

def notes_of(imelody):
    """(hertz or 0 for a rest, seconds) of each note of an iMelody."""
    if "MELODY:" not in imelody:
        print("FAIL no iMelody in the message B received")
        sys.exit(1)
    beat = int(re.search(r"BEAT:(\d+)", imelody).group(1)) if "BEAT:" in imelody else 120
    body = re.search(r"MELODY:([^\r\n]*)", imelody).group(1)
    semis = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}
    octave, out = 4, []
    for o, acc, name, dur, spec in re.findall(r"(\*\d)?([&#]?)([a-gr])([0-5])([.:;]?)", body):
        if o:
            octave = int(o[1])
        seconds = 60.0 / beat * 4 / 2 ** int(dur) * {"": 1, ".": 1.5, ":": 1.75, ";": 2 / 3}[spec]
        if name == "r":
            out.append((0.0, seconds))
            continue
        semi = semis[name] + (1 if acc == "#" else -1 if acc == "&" else 0)
        out.append((440.0 * 2 ** ((semi - 9) / 12 + octave - 4), seconds))
    return out

def samples(path):
    w = wave.open(path)
    rate, n = w.getframerate(), w.getnframes()
    data = struct.unpack("<%dh" % (n * w.getnchannels()), w.readframes(n))
    return rate, list(data[::w.getnchannels()])

def rms(s):
    return math.sqrt(sum(v * v for v in s) / len(s)) if s else 0.0

def power(s, f, rate):
    w = 2 * math.pi * f / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    n = len(s)
    for i, v in enumerate(s):
        s0 = v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) + c * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - c * s1 * s2

def pitch(s, rate):
    """The strongest frequency from 200 to 2000 Hz: quarter semitones,
    then hertz about the best."""
    grid = [200 * 2 ** (i / 48) for i in range(int(48 * math.log2(10)) + 1)]
    best = max(grid, key=lambda f: power(s, f, rate))
    return max((best * (1 + d / 1000) for d in range(-15, 16)), key=lambda f: power(s, f, rate))

want = notes_of(bytes.fromhex(sys.argv[1]).decode("latin-1"))
outputs = {name: samples(path) for name, path in (("earpiece", sys.argv[2]), ("loudspeaker", sys.argv[3]))}
for name, (_, s) in outputs.items():
    print("%s rms %.1f" % (name, rms(s)))
louder = max(outputs, key=lambda name: rms(outputs[name][1]))
rate, speaker = outputs[louder]
frame = rate // 100
levels = [rms(speaker[i:i + frame]) for i in range(0, len(speaker) - frame, frame)]
loud = max(levels) if levels else 0
on = [i for i, v in enumerate(levels) if v >= loud / 10]
print("iMelody: " + " ".join("%.2f Hz %.3f s" % n for n in want))
print("measured: the " + louder)
if not loud or not on:
    print("FAIL nothing heard")
    sys.exit(1)
start, end = on[0] * frame, (on[-1] + 1) * frame
hop, win = rate // 50, rate // 20
heard = []  # (start seconds, hertz) of each window
for at in range(start, end - win + 1, hop):
    heard.append((at / rate, pitch(speaker[at:at + win], rate)))
# Consecutive windows within 3 % of each other are one note; a lone
# window is a change of note.
groups = []
for t, f in heard:
    if groups and abs(f - groups[-1][1][-1]) <= 0.03 * groups[-1][1][-1]:
        groups[-1][1].append(f)
    else:
        groups.append((t, [f]))
groups = [g for g in groups if len(g[1]) > 1]
got = []
for i, (t, fs) in enumerate(groups):
    until = groups[i + 1][0] if i + 1 < len(groups) else end / rate
    got.append((sorted(fs)[len(fs) // 2], until - (t if i else start / rate)))
print("heard:   " + " ".join("%.2f Hz %.3f s" % n for n in got))
ok = len(got) == len([n for n in want if n[0]])
for (f, d), (wf, wd) in zip(got, [n for n in want if n[0]]):
    ok = ok and abs(f - wf) <= 0.015 * wf and abs(d - wd) <= 0.1
print("PASS" if ok else "FAIL")
sys.exit(0 if ok else 1)
PY
note "B's melody: $(grep -E '^(iMelody|heard)' "$road/melody.txt" | tr '\n' ' ')(ems/melody.txt)"
check "B plays the iMelody's notes" "$(tail -n 1 "$road/melody.txt") (ems/melody.txt)" grep -qx PASS "$road/melody.txt"
for word in "smsc error" disagree undecodable; do
  check "simulator: no $word in the EMS road" "$(tail -n +"$((road_start + 1))" "$sim_log" | grep -m1 -F -- "$word")" \
    bash -c "! tail -n +'$((road_start + 1))' '$sim_log' | grep -qF -- '$word'"
done
