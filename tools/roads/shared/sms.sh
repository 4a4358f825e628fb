# What the roads through short messages share, sourced by them: the ways
# to the editor and the inbox, the centre's control socket, and each
# TPDU as tshark's gsm_sms dissector and gammu read it.

# From the idle screen to Messages > Write message, and to the inbox.
to_write() { keys "$1" f20 f11 f11 f20 f11 f11 f11 f11 f11 f20; }
to_inbox() { keys "$1" f20 f11 f11 f20 f20; }
# One command on the centre's control socket; its answer.
smsc() { printf '%s\n' "$1" | socat -t 5 - "UNIX-CONNECT:$out/sim/smsc.sock" 2>/dev/null; }
acks() { grep -cF "smsc receive_rsp from=4712 result=0 cause=0" "$sim_log"; }
wait_acks() {  # N SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do [ "$(acks)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
# A DELIVER from a 4-digit extension, stamped 2030-01-04 09:MM:00, with
# DCS, a header (hex, or empty) and the text (septets packed for DCS 0
# and 0x10, octets otherwise).
deliver() {  # FROM MINUTE DCS HEADER TEXT
  python3 - "$@" <<'PY'
import sys
frm, minute, dcs, header, text = sys.argv[1], int(sys.argv[2]), int(sys.argv[3], 16), bytes.fromhex(sys.argv[4]), sys.argv[5]
t = bytearray([0x44 if header else 0x04, 4, 0x81, int(frm[1]) << 4 | int(frm[0]), int(frm[3]) << 4 | int(frm[2]), 0, dcs])
t += bytes([0x03, 0x10, 0x40, 0x90, (minute % 10) << 4 | minute // 10, 0, 0])
if dcs & 0x0C == 0:
    acc = bits = 0
    ud = bytearray()
    for c in text.encode():
        acc |= (c & 0x7F) << bits
        bits += 7
        while bits >= 8:
            ud.append(acc & 0xFF); acc >>= 8; bits -= 8
    if bits:
        ud.append(acc & 0xFF)
    t += bytes([len(text)]) + ud
else:
    t += bytes([len(header) + len(text)]) + header + text.encode()
print(t.hex().upper())
PY
}
# ROAD/tpdu.pcap: the TPDU in an RP-DATA of its direction (KIND submit
# from the handset, deliver to it), for tshark.
tpdu_pcap() {  # KIND TPDU
  local rp
  if [ "$1" = submit ]; then rp="00 01 00 03 91 44 f2"; else rp="01 01 03 91 44 f2 00"; fi
  printf '0000 %s %02x %s\n' "$rp" "$((${#2} / 2))" "$(sed 's/../& /g' <<<"$2")" > "$road/tpdu.hex"
  text2pcap -q -l 147 "$road/tpdu.hex" "$road/tpdu.pcap" 2>/dev/null
}
# Each side prints: MTI;number;DCS;MR;text (septets as text,
# octets as hex);concatenation reference;parts;part.
dissect() {  # KIND TPDU
  local f
  tpdu_pcap "$1" "$2"
  tshark -r "$road/tpdu.pcap" -o 'uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0",""' -V \
    >> "$road/tshark.txt" 2>/dev/null
  f="$(tshark -r "$road/tpdu.pcap" -o 'uat:user_dlts:"User 0 (DLT=147)","gsm_a_rp","0","","0",""' -T fields \
    -E separator=';' -e gsm_sms.tp-mti -e gsm_sms.tp-da -e gsm_sms.tp-oa -e gsm_sms.tp-ra -e gsm_sms.tp-dcs \
    -e gsm_sms.tp-mr -e gsm_sms.sms_text -e gsm_sms.sms_body -e gsm_sms.udh.mm.msg_id \
    -e gsm_sms.udh.mm.msg_parts -e gsm_sms.udh.mm.msg_part -e _ws.malformed 2>/dev/null)"
  IFS=';' read -r mti da oa ra dcs mr text body id parts part bad <<<"$f"
  [ -z "$bad" ] || { echo "malformed"; return; }
  echo "$mti;$da$oa$ra;$dcs;$mr;${text:-$body};$id;$parts;$part"
}
gammu_fields() {  # TPDU
  /usr/bin/python3 -c '
import binascii, sys, gammu
d = gammu.DecodePDU(binascii.unhexlify("00" + sys.argv[1]))
kind = d["Type"]
dcs = {"Default_No_Compression": 0, "8bit": 4, "Unicode_No_Compression": 8}.get(d["Coding"], "?")
if d["Class"] >= 0:
    dcs |= 0x10 | d["Class"]
text = d["Text"].hex() if isinstance(d["Text"], bytes) else d["Text"]
udh = d["UDH"]
cat = udh["Type"].startswith("Concatenated")
print(";".join(str(v) for v in (
    {"Deliver": 0, "Submit": 1, "Status_Report": 2}.get(kind, "?"), d["Number"],
    "" if kind == "Status_Report" else dcs,
    d["MessageReference"] if kind != "Deliver" else "",
    "" if kind == "Status_Report" else text,
    udh["ID8bit"] if cat else "", udh["AllParts"] if cat else "", udh["PartNumber"] if cat else "")))' "$1" 2>&1
}
# Every TPDU the centre logged after its first SKIP lines, as tshark's
# gsm_sms dissector reads it in an RP-DATA of its direction, and as gammu
# decodes it: ROAD/tpdus.txt (KIND TPDU a line), ROAD/tpdu_fields.txt.
tpdus_read() {  # SKIP
  local k kind tpdu shark gam
  grep -oE "smsc (submit from=[0-9]+ to=[0-9]+|deliver to=[0-9]+) .*tpdu=[0-9A-Fa-f]+" <(tail -n +"$(($1 + 1))" "$sim_log") |
    sed -E 's/^smsc (submit|deliver) .*tpdu=([0-9A-Fa-f]+)$/\1 \2/' > "$road/tpdus.txt"
  note "TPDUs in the centre's log: $(wc -l < "$road/tpdus.txt")"
  : > "$road/tpdu_fields.txt"
  : > "$road/tshark.txt"
  k=0
  while read -r kind tpdu; do
    k=$((k + 1))
    shark="$(dissect "$kind" "$tpdu")"
    gam="$(gammu_fields "$tpdu")"
    printf '%d %s %s\n  tshark %s\n  gammu  %s\n' "$k" "$kind" "$tpdu" "$shark" "$gam" >> "$road/tpdu_fields.txt"
    check "TPDU $k ($kind) read alike by tshark and gammu" "tshark \"$shark\", gammu \"$gam\"" test "$shark" = "$gam"
  done < "$road/tpdus.txt"
}
