# The text road, sourced by tools/run-roads with both handsets registered
# and idle: A writes "Café at 5?" by multi-tap and sends it to B's
# extension; B alerts (vibrates, then its tone is recorded on the
# ringer's outputs and measured with sox), its idle screen shows the
# message indicator; A writes it again in predictive text and sends it;
# B opens the inbox, reads both messages and replies; a text of three
# parts arrives out of order and reads as one; a class-0 message shows
# at once; A's debug shell sends a SUBMIT asking for a
# report, which reaches A. Every TPDU the centre logged is read by
# tshark's gsm_sms dissector and by gammu, field by field.

# shellcheck source=tools/roads/shared/sms.sh
. "$top/tools/roads/shared/sms.sh"

# The predictive editor's menu: a long press of its menu key (end).
input_menu() {
  "$boardctl" --root "$1" key hold f21 >/dev/null
  sleep 2
  "$boardctl" --root "$1" key release f21 >/dev/null
  sleep 1
}
# The predictive editor's long presses.
hold_key() {  # ROOT KEY
  "$boardctl" --root "$1" key hold "$2" >/dev/null
  sleep 2
  "$boardctl" --root "$1" key release "$2" >/dev/null
  sleep 1
}
# Options > Send, to B's number.
to_b() {
  keys "$a_root" f20 f20
  sleep 1
  digits "$a_root" 4712
}
text="Café at 5?"

step "A writes to 4712 by multi-tap"
to_write "$a_root"
sleep 1
shot a write_empty
# The English keys and the symbol page have no é; the input language
# menu (its sixth entry) gives the French letters (é on key 3, fifth),
# then the input-mode menu multi-tap.
input_menu "$a_root"
keys "$a_root" f11 f11 f11 f11 f11 f20
keys "$a_root" f11 f11 f20
sleep 1
input_menu "$a_root"
key "$a_root" f20
sleep 1
# C (the field's first letter a capital), a, f, é, space, a, t, space,
# 5 (the key's digit after its letters), ? (key 1: . , ?).
for presses in 222 2 333 33333 0 2 8 0 5555 111; do letter "$a_root" "$presses"; done
shot a write_multitap
to_b
shot a write_recipient
# B's ringer outputs recorded from before the send until its alert has
# vibrated and rung.
"$boardctl" --root "$b_root" record start >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker start >/dev/null
mark="$(lines)"
key "$a_root" f20
check "A's submit" "no submit from 4711 to 4712" wait_in "$sim_log" "smsc submit from=4711 to=4712" 20 "$mark"
check "B's acknowledgement" "no receive_rsp from 4712" wait_in "$sim_log" "smsc receive_rsp from=4712 result=0 cause=0" 20 "$mark"
sleep 5
"$boardctl" --root "$b_root" record stop "$out/b/alert_earpiece.wav" >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker stop "$out/b/alert_loudspeaker.wav" >/dev/null
"$boardctl" --root "$b_root" calls /dev/comctl > "$road/comctl_calls.txt" 2>&1
shot a write_sent
# B vibrated (the vibrator's ioctl among the board's recent calls on its
# device), then rang: the louder output's level
# in each half second, silent at first, loud after.
check "B vibrates" "no vibrator ioctl in text/comctl_calls.txt" grep -qF "ioctl 0x5880" "$road/comctl_calls.txt"
alert_db() {  # FROM
  local wav db best=-200
  for wav in "$out/b/alert_earpiece.wav" "$out/b/alert_loudspeaker.wav"; do
    db="$(sox "$wav" -n trim "$1" 0.5 stats 2>&1 | awk '/^RMS lev dB/ { print ($NF == "-inf" ? -200 : $NF) }')"
    [ -n "$db" ] && best="$(awk -v a="$best" -v b="$db" 'BEGIN { print (b > a ? b : a) }')"
  done
  echo "$best"
}
loudest=-200
for ((i = 0; i < 16; i++)); do
  l="$(alert_db "$(awk -v i="$i" 'BEGIN { print i * 0.5 }')")"
  loudest="$(awk -v a="$loudest" -v b="$l" 'BEGIN { print (b > a ? b : a) }')"
  echo "$i $l" >> "$road/alert_levels.txt"
done
note "B's alert: loudest half second ${loudest} dB (text/alert_levels.txt)"
check "B's alert tone heard" "B's ringer outputs stayed below -60 dB" \
  awk -v v="$loudest" 'BEGIN { exit !(v > -60) }'
check "B silent before the message" "B's outputs sounded before the send" \
  awk -v v="$(head -n 1 "$road/alert_levels.txt" | cut -d' ' -f2)" 'BEGIN { exit !(v < -90) }'
shot b idle_message

# In predictive text, English: 2233 shows "Bade" first, the 0 key its next
# candidate "Café"; the hash key a space; 28 "cu", "Au", then "at"; a
# long press of 5 its digit; key 1 a full stop, then ",", then "?".
step "A writes to 4712 in predictive text"
to_write "$a_root"
sleep 1
digits "$a_root" 2233
sleep 1
key "$a_root" 0 1
shot a write_candidate
key "$a_root" f19
digits "$a_root" 28
key "$a_root" 0
key "$a_root" 0
key "$a_root" f19
hold_key "$a_root" 5
key "$a_root" 1
key "$a_root" 0
key "$a_root" 0 1
shot a write_predictive
to_b
mark="$(lines)"
key "$a_root" f20
check "A's second submit" "no second submit from 4711 to 4712" \
  wait_in "$sim_log" "smsc submit from=4711 to=4712" 20 "$mark"
check "B takes the second message" "no receive_rsp from 4712 after the second submit" \
  wait_in "$sim_log" "smsc receive_rsp from=4712 result=0 cause=0" 20 "$mark"
sleep 5

step "B reads and replies"
to_inbox "$b_root"
sleep 1
shot b inbox
# Unread first, the newest first: the predictive message; back in the
# inbox the multi-tap one, still unread, comes first.
key "$b_root" f20 2
shot b viewer
key "$b_root" f16 1
shot b inbox_read
key "$b_root" f20 2
shot b viewer_multitap
# Options > Reply: a word, then Send to the sender's number the
# recipient entry holds.
key "$b_root" f20 1
shot b options
key "$b_root" f20 1
digits "$b_root" 4663
sleep 1
keys "$b_root" f20 f20
sleep 1
shot b reply_recipient
mark="$(lines)"
key "$b_root" f20
check "B's reply" "no submit from 4712 to 4711" wait_in "$sim_log" "smsc submit from=4712 to=4711" 20 "$mark"
check "A takes the reply" "no receive_rsp from 4711 after the reply" \
  wait_in "$sim_log" "smsc receive_rsp from=4711 result=0 cause=0" 20 "$mark"
sleep 2
# Out of the viewer and the inbox.
key "$b_root" f21 2
key "$b_root" f21 2

step "a text of three parts, out of order"
n="$(acks)"
for seq in 3 1 2; do
  answer="$(smsc "deliver 4712 $(deliver 4799 31 04 05000369030$seq "part $seq of three. ")")"
  [ "$answer" = ok ] || fail "deliver part $seq" "the centre answered \"$answer\""
done
check "three parts acknowledged" "B acknowledged $(($(acks) - n)) of 3 parts" wait_acks "$((n + 3))" 30
sleep 3
to_inbox "$b_root"
sleep 1
shot b parts_inbox
key "$b_root" f20 2
shot b parts_viewer
key "$b_root" f21 2

step "a class-0 message"
n="$(acks)"
answer="$(smsc "deliver 4712 $(deliver 4799 32 10 '' "Flash news for the whole team at ten")")"
[ "$answer" = ok ] || fail "deliver class 0" "the centre answered \"$answer\""
check "class 0 acknowledged" "no acknowledgement of the class-0 message" wait_acks "$((n + 1))" 30
sleep 5
shot b class0
key "$b_root" f16 1

# A status report: A's debug shell sends a SUBMIT to 4712 that asks for
# one ("hi", the reference the handset gives it); B's acknowledgement
# sends A its report.
step "a status report to A"
mark="$(lines)"
debug "$a_root" "sms_send 069144770000103109048174210000A702E834" > "$road/sms_send.txt"
# The shell's answer (a sanitizer's report during the command comes here,
# not to the handset's log).
check "A's shell sends" "$(grep -m1 -E 'Sanitizer|runtime error|sms_send: ' "$road/sms_send.txt")" \
  bash -c 'grep -qx "sms_send: sent" "$1" && ! grep -qE "Sanitizer|runtime error:" "$1"' _ "$road/sms_send.txt"
check "A's reported submit" "no submit from 4711 asking for a report" \
  wait_in "$sim_log" "srr=1 udl=2" 20 "$mark"
check "status report to A" "no report to 4711" wait_in "$sim_log" "smsc report to=4711" 20 "$mark"
check "A acknowledges its report" "no receive_rsp from 4711" \
  wait_in "$sim_log" "smsc receive_rsp from=4711 result=0 cause=0" 20 "$mark"
sleep 3
# A's inbox: the report, unread, first (the text for a report); opened,
# its recipient, status and discharge time.
to_inbox "$a_root"
sleep 1
shot a report_inbox
key "$a_root" f20 2
shot a report_viewer
key "$a_root" f21 2
key "$a_root" f21 2

# The screens against their golden pictures: the editor's cursor column
# (the candidate's last column, where the cursor blinks over it) and the
# centre's time stamps left out; the idle screen's clock lines.
golden a/write_empty e2e_write_empty 1,20,2,20
golden a/write_multitap e2e_road_text_multitap 65,20,1,18
golden a/write_candidate e2e_road_text_candidate 30,20,1,18
golden a/write_predictive e2e_road_text_predictive 65,20,1,18
golden a/write_recipient e2e_road_text_recipient
golden a/write_sent e2e_road_text_sent 0,16,128,48
golden b/idle_message e2e_sms_idle_message 0,16,128,48
golden b/inbox e2e_road_text_inbox 36,36,88,16
golden b/viewer e2e_road_text_viewer 32,0,88,38
golden b/inbox_read e2e_road_text_inbox_read 36,36,88,16
golden b/viewer_multitap e2e_road_text_viewer_multitap 32,0,88,38
golden b/options e2e_write_b_options
golden b/reply_recipient e2e_write_b_reply_recipient
golden b/parts_inbox e2e_road_text_parts_inbox 36,36,88,16
golden b/parts_viewer e2e_road_text_parts_viewer 32,0,88,38
golden b/class0 e2e_sms_class0
golden a/report_inbox e2e_road_text_report_inbox 36,36,88,16
golden a/report_viewer e2e_road_text_report_viewer 0,50,128,26

# Every TPDU the centre logged, as tshark's gsm_sms dissector reads it in
# an RP-DATA of its direction, and as gammu decodes it.
tpdus_read 0
# The status report: for A's message (its reference), to B's number, and
# delivered (status 0), as gammu reads it.
report="$(awk '$1 == "deliver" && $2 ~ /^0[26]/ { print $2; exit }' "$road/tpdus.txt")"
submit_mr="$(grep -m1 -o "smsc submit from=4711 to=4712 mr=[0-9]* srr=1" "$sim_log" | sed 's/.*mr=\([0-9]*\).*/\1/')"
report_fields="$( [ -n "$report" ] && /usr/bin/python3 -c '
import binascii, sys, gammu
d = gammu.DecodePDU(binascii.unhexlify("00" + sys.argv[1]))
print(d["Type"], d["Number"], d["MessageReference"], d["DeliveryStatus"])' "$report" 2>&1)"
note "status report to A: ${report_fields:-none}"
check "status report read by gammu" "gammu read \"${report_fields:-no report}\", not a delivered report on 4712 for reference ${submit_mr:-?}" \
  test "$report_fields" = "Status_Report 4712 ${submit_mr:-?} 0"
# What was written reached the wire: A's two messages (é is in the GSM
# default alphabet, DCS 0), B's reply.
a_texts() {  # TEXT: gammu's submits to 4712 in the default alphabet with that text
  grep -A2 " submit " "$road/tpdu_fields.txt" | awk -F';' -v t="$1" '$1 == "  gammu  1" && $2 == "4712" && $3 == "0" && $5 == t' | wc -l
}
check "A's texts on the wire" "gammu read $(a_texts "$text") submits \"$text\" to 4712 in the default alphabet, not 2 (text/tpdu_fields.txt)" \
  test "$(a_texts "$text")" = 2
check "B's reply on the wire" "gammu read no submit \"Home\" to 4711 (text/tpdu_fields.txt)" \
  bash -c 'grep -A2 " submit " "$1" | grep -qE "^  gammu  1;4711;0;[0-9]+;Home;;;$"' _ "$road/tpdu_fields.txt"
# The centre's own checks.
for word in "smsc error" disagree undecodable; do
  check "simulator: no $word" "$(grep -m1 -F -- "$word" "$sim_log")" bash -c "! grep -qF -- '$word' '$sim_log'"
done
