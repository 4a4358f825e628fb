# The MMS road, sourced by tools/run-roads with both handsets registered
# and idle, the MMS relay beside the simulator (its log and captures in
# sim/): A opens Messages > MMS > New message, takes the picture of its
# MMS pictures, records a voice clip (run-call's tones and sentence
# played into its microphone), types a text and sends the message to
# B's extension; the relay notifies B by WAP push through the message
# centre; B alerts (its outputs recorded and measured with sox), defers
# the message, opens the notification from its inbox and retrieves it by
# hand, and plays its slide (the clip recorded on its outputs and found,
# aligned, in what A recorded); A gets the delivery report. Every MM1 PDU
# of the relay's captures is read clean by tshark's mmse dissector, and
# the relay's log agrees with A's outbox and B's inbox.

# shellcheck source=tools/speech-check.sh
. "$top/tools/speech-check.sh"
relay_log="$out/sim/mms-relay.log"
mms_store="$top/tests/libtessan/Mms/tsnmmslib/mm/mms_store.py"
media_check="$build/bin/media_check"

# KEYs pressed on SIDE half a second apart, then up to a minute for its
# interpreter to enter SCRIPT (its trace in SIDE/handset.log), and a
# moment for the screen it draws.
goes() {  # SIDE SCRIPT KEY...
  local side="$1" script="$2" log="$out/$1/handset.log" mark k
  shift 2
  mark="$(wc -l < "$log")"
  for k in "$@"; do key "$out/$side/root" "$k" 0.5; done
  if wait_in "$log" "MCC_SEQ : [$script]" 60 "$mark"; then
    sleep 1
    return 0
  fi
  fail "$side reaches $script" "no \"MCC_SEQ : [$script]\" in $side/handset.log"
  return 1
}
# The louder of two recordings.
louder() {  # WAV WAV
  local a b
  a="$(rms "$1")" b="$(rms "$2")"
  if above "${a:-0}" "${b:-0}"; then echo "$1"; else echo "$2"; fi
}

for r in "$a_root" "$b_root"; do debug "$r" "mccprint" > /dev/null; done
speech_media "$road" || fail "voice clip media" "sox or espeak-ng failed"
clip_in="$road/speech_a_to_b.wav"
clip_seconds="$(soxi -D "$clip_in" 2>/dev/null)"
shot b mms_ready

step "A composes: the picture"
goes a mcc_lk_main_menu f20 &&
  goes a mcc_sms_menu f11 f11 f20 &&
  goes a mcc_mms_main_menu f10 f20 &&
  goes a mcc_mms_menu_write_picture_thumb_check f20 &&
  goes a mcc_mms_menu_write_picture_folder_select f11 f20 &&
  goes a mcc_mms_menu_write_picture_thumb_list f20 &&
  goes a mcc_mms_menu_write_picture_preview f20 || return 0
shot a mms_picture_preview
goes a mcc_mms_menu_write_picture_thumb_get_error f20 || return 0

# Sound > Record new: the recorder ready; OK records until OK again,
# the clip played into the microphone meanwhile; Add, a name ("Home"
# in predictive text), OK.
step "A composes: a voice clip"
goes a mcc_mms_menu_write_sound_folder_select f11 f20 &&
  goes a mcc_mms_record_return f20 || return 0
shot a mms_recorder_ready
mark="$(wc -l < "$out/a/handset.log")"
key "$a_root" f20 0.2
check "A's recorder begins" "no MOBI_AMR_RAM_BEGIN_IND in a/handset.log" \
  wait_in "$out/a/handset.log" "MOBI_AMR_RAM_BEGIN_IND" 30 "$mark"
"$boardctl" --root "$a_root" mic "$clip_in" > /dev/null || fail "A's microphone" "boardctl mic failed"
sleep "$(awk -v s="$clip_seconds" 'BEGIN { print s + 1 }')"
shot a mms_recording
goes a mcc_mms_play_add f20 || return 0
"$boardctl" --root "$a_root" mic stop > /dev/null
shot a mms_recorded
goes a mcc_mms_amr_enter_name f16 || return 0
digits "$a_root" 4663
sleep 1
shot a mms_clip_name
goes a mcc_mms_amr_file_save f20 || return 0
sleep 3
shot a mms_clip_added

# The text row: "Home" in predictive text, OK, Done.
step "A composes: a text"
goes a mcc_mms_menu_write_message_ed_mms_message f11 f20 || return 0
digits "$a_root" 4663
sleep 1
shot a mms_text
goes a mcc_mms_menu_write_message_options f20 &&
  goes a mcc_mms_menu_write_set_message_data f20 || return 0
sleep 3
shot a mms_filled

# Options > Send: the first recipient as a number, 4712; Send. B's
# outputs recorded from before the send until it has answered the
# notification.
step "A sends to 4712"
goes a mcc_mms_menu_write_option f16 &&
  goes a mcc_mms_menu_write_send_recipients_init f11 f20 &&
  goes a mcc_mms_menu_write_send_recipients_empty_options f20 &&
  goes a mcc_mms_menu_write_send_recipients_get_data f20 &&
  goes a mcc_mms_menu_write_send_recipients_set_data 4 7 1 2 f20 || return 0
shot a mms_recipients
"$boardctl" --root "$b_root" record start >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker start >/dev/null
relay_mark="$(wc -l < "$relay_log")"
goes a mcc_mms_menu_write_send_recipients_send_rsp f16 || return 0
check "the relay takes A's message" "no \"send accepted\" in sim/mms-relay.log" \
  wait_in "$relay_log" "send accepted id=" 30 "$relay_mark"
check "B answers the notification" "no \"answered type=131\" in sim/mms-relay.log" \
  wait_in "$relay_log" "answered type=131" 60 "$relay_mark"
sleep 4
"$boardctl" --root "$b_root" record stop "$out/b/mms_alert_earpiece.wav" >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker stop "$out/b/mms_alert_loudspeaker.wav" >/dev/null
shot b mms_notified
# "Message sent", then "Save message?": Yes, and the outbox.
sleep 3
goes a mcc_mms_menu_write_send_recipients_send_into_outbox f20 || return 0
sleep 3
shot a mms_outbox

# B: Menu > Messages > MMS > Inbox (the end key on the idle screen opens
# an inbox by what earlier roads left unread); the notification, its
# options, Retrieve; the message plays.
step "B retrieves and plays"
goes b mcc_lk_main_menu f20 &&
  goes b mcc_sms_menu f11 f11 f20 &&
  goes b mcc_mms_main_menu f10 f20 &&
  goes b mcc_mms_menu_msgbox_list f11 f20 || return 0
shot b mms_inbox
goes b mcc_mms_menu_msgbox_inbox_notification f20 || return 0
shot b mms_notification
goes b mcc_mms_menu_msgbox_inbox_notification_option f20 || return 0
shot b mms_options
"$boardctl" --root "$b_root" record start >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker start >/dev/null
relay_mark="$(wc -l < "$relay_log")"
goes b mcc_mms_menu_msgbox_preview_scroll f20 || return 0
check "B retrieves" "no \"retrieve id=\" in sim/mms-relay.log" wait_in "$relay_log" "retrieve id=" 30 "$relay_mark"
shot b mms_played
sleep "$(awk -v s="$clip_seconds" 'BEGIN { print s + 6 }')"
"$boardctl" --root "$b_root" record stop "$out/b/mms_slide_earpiece.wav" >/dev/null
"$boardctl" --root "$b_root" record --loudspeaker stop "$out/b/mms_slide_loudspeaker.wav" >/dev/null

step "A's delivery report"
check "the relay pushes A's report" "no \"push delivery\" in sim/mms-relay.log" \
  wait_in "$relay_log" "push delivery" 60 "$relay_mark"
check "A shows its report" "no \"MCC_SEQ : [mcc_mms_delivery_report]\" in a/handset.log" \
  wait_in "$out/a/handset.log" "MCC_SEQ : [mcc_mms_delivery_report]" 60
sleep 2
shot a mms_delivery_report

# B's alert: silent in the first half second, then the loudest half
# second of its outputs above -60 dB (sox's RMS level).
levels() {  # WAV...: each half second's loudest level over the files
  local i t wav db best
  for ((i = 0; i < 16; i++)); do
    t="$(awk -v i="$i" 'BEGIN { print i * 0.5 }')" best=-200
    for wav in "$@"; do
      db="$(sox "$wav" -n trim "$t" 0.5 stats 2>&1 | awk '/^RMS lev dB/ { print ($NF == "-inf" ? -200 : $NF) }')"
      [ -n "$db" ] && best="$(awk -v a="$best" -v b="$db" 'BEGIN { print (b > a ? b : a) }')"
    done
    echo "$i $best"
  done
}
levels "$out/b/mms_alert_earpiece.wav" "$out/b/mms_alert_loudspeaker.wav" > "$road/alert_levels.txt"
loudest="$(awk 'NR == 1 || $2 > m { m = $2 } END { print m }' "$road/alert_levels.txt")"
note "B's alert: loudest half second ${loudest} dB (mms/alert_levels.txt)"
check "B's alert heard" "B's outputs stayed below -60 dB (mms/alert_levels.txt)" \
  awk -v v="$loudest" 'BEGIN { exit !(v > -60) }'
check "B silent before the notification" "B's outputs sounded at once (mms/alert_levels.txt)" \
  awk -v v="$(head -n 1 "$road/alert_levels.txt" | cut -d' ' -f2)" 'BEGIN { exit !(v < -90) }'

# The clip: what A stored (decoded by sox's AMR-NB reader) holds what its
# microphone was played, and what B played holds A's clip, each found by
# media_check's alignment (8 kHz mono) above the floor of the AMR clip.
clip_a="$(find "$a_root/data/mms/voice" -name 'Home.amr' 2>/dev/null | head -n 1)"
check "A stored its clip" "no Home.amr in A's voice folder" test -n "$clip_a"
floors="$top/tools/roads/shared/mms_floors.tsv"
if [ -n "$clip_a" ]; then
  sox -q "$clip_a" -r 8000 -c 1 -b 16 "$road/clip_a.wav"
  played="$(louder "$out/b/mms_slide_earpiece.wav" "$out/b/mms_slide_loudspeaker.wav")"
  note "B played the clip on its $(basename "$played" .wav | sed 's/.*_//')"
  sox -q "$played" -r 8000 -c 1 -b 16 "$road/clip_b.wav"
  "$media_check" speech "$clip_in" "$road/clip_a.wav" --codec amr --floors "$floors" > "$road/clip_a.txt" 2>&1
  check "A recorded what its microphone heard" "$(tail -n 1 "$road/clip_a.txt") (mms/clip_a.txt)" \
    grep -q "^floor .* pass$" "$road/clip_a.txt"
  "$media_check" speech "$road/clip_a.wav" "$road/clip_b.wav" --codec amr --floors "$floors" --max-lag 10 \
    > "$road/clip_b.txt" 2>&1
  check "B played A's clip" "$(tail -n 1 "$road/clip_b.txt") (mms/clip_b.txt)" \
    grep -q "^floor .* pass$" "$road/clip_b.txt"
  sed -n 's/^best /     clip /p' "$road/clip_a.txt" "$road/clip_b.txt" | tee -a "$summary"
fi

# Every MM1 PDU of the relay's captures read by tshark's mmse: the
# m-send-req to 4712 with the presentation, the picture, the clip and
# the text, its m-send-conf, B's m-notifyresp-ind, the m-retrieve-conf
# and B's m-acknowledge-ind; the pushed m-notification-ind and
# m-delivery-ind; nothing malformed.
tshark -r "$out/sim/mms-relay.pcap" -Y mmse -T fields -E separator='|' -e mmse.message_type -e mmse.to \
  -e mmse.transaction_id -e mmse.status -e wsp.header.content_type > "$road/mm1.txt" 2> "$road/tshark.err"
tshark -r "$out/sim/mms-relay-sms.pcap" -Y mmse -T fields -E separator='|' -e gsm_sms.destination_port \
  -e mmse.message_type -e mmse.message_id -e mmse.status > "$road/pushed.txt" 2>> "$road/tshark.err"
has() { grep -qE "$2" "$road/$1"; }
check "m-send-req dissected" "no m-send-req to 4712 with its four parts in mms/mm1.txt" \
  has mm1.txt '^0x80\|4712\|[0-9]+\|\|application/vnd.wap.multipart.related,application/smil,(image/png,audio/amr,text/plain|image/png,text/plain,audio/amr)$'
for t in "0x81|m-send-conf" "0x83|m-notifyresp-ind" "0x84|m-retrieve-conf" "0x85|m-acknowledge-ind"; do
  check "${t#*|} dissected" "no ${t#*|} in mms/mm1.txt" has mm1.txt "^${t%|*}\\|"
done
check "m-notification-ind pushed" "no m-notification-ind to port 2948 in mms/pushed.txt" has pushed.txt '^2948\|0x82\|'
check "m-delivery-ind pushed" "no retrieved m-delivery-ind for m0001 in mms/pushed.txt" \
  has pushed.txt '^2948\|0x86\|m0001\|0x81$'
for pcap in mms-relay mms-relay-sms; do
  tshark -r "$out/sim/$pcap.pcap" -Y "_ws.malformed || _ws.expert.severity >= error" > "$road/$pcap-expert.txt" 2>> "$road/tshark.err"
  check "$pcap.pcap dissects clean" "$(head -n 1 "$road/$pcap-expert.txt")" test ! -s "$road/$pcap-expert.txt"
done

# The relay's log against the boxes (read with the store's own reader):
# A's outbox holds the sent message under the relay's Message-ID and
# transaction, to 4712, delivered; B's inbox holds it retrieved from
# A's number under the notification's transaction and Message-ID.
/usr/bin/python3 "$mms_store" show-index "$a_root/data/mms/inbox/1" > "$road/a_index.txt" 2>&1
/usr/bin/python3 "$mms_store" show-index "$b_root/data/mms/inbox/1" > "$road/b_index.txt" 2>&1
accepted="$(grep -m1 -o 'send accepted id=1 tid=[0-9]* from=[^ ]* to=[^ ]*' "$relay_log")"
tid="$(sed -n 's/.* tid=\([0-9]*\) .*/\1/p' <<< "$accepted")"
message_id="$(grep -m1 -o 'push delivery message-id=[^ ]*' "$relay_log" | sed 's/.*=//')"
note "relay: ${accepted:-no send}; Message-ID ${message_id:-none}"
check "the relay's sender and recipient" "the relay logged \"${accepted:-no send}\"" \
  test "${accepted#* from=}" = "4711/TYPE=PLMN to=4712"
record() {  # INDEX FOLDER FIELD=VALUE...: a record of FOLDER with each field
  local f want=(" folder=$2 ")
  for f in "${@:3}"; do want+=(" $f "); done
  awk -v n="${#want[@]}" -v w="$(printf '%s\t' "${want[@]}")" '
    BEGIN { k = split(w, ws, "\t") }
    /^record / { ok = 1; for (i = 1; i < k; i++) if (index($0 " ", ws[i]) == 0) ok = 0; if (ok) found = 1 }
    END { exit !found }' "$road/$1"
}
check "A's outbox agrees with the relay" "no outbox record for ${message_id:-?} to 4712, delivered, in mms/a_index.txt" \
  record a_index.txt 2 "transaction_id=\"$tid\"" "server_id=\"$message_id\"" 'to="4712"' delivered=1
check "B's inbox agrees with the relay" "no retrieved inbox record for ${message_id:-?} from 4711 in mms/b_index.txt" \
  record b_index.txt 1 'transaction_id="T1.0"' "server_id=\"$message_id\"" 'from="4711/TYPE=PLMN"' retrieved=1
mms_records() { grep -cE '^record .* type=[3-8] ' "$road/$1"; }
check "one MMS message in each box" "A's index holds $(mms_records a_index.txt), B's $(mms_records b_index.txt) MMS records, not 1 each" \
  test "$(mms_records a_index.txt) $(mms_records b_index.txt)" = "1 1"
check "the relay: no warning" "$(grep -m1 -iE 'warning|error' "$relay_log")" bash -c "! grep -qiE 'warning|error' '$relay_log'"
check "no secret in the relay's log" "the relay's log holds a token" bash -c "! grep -qiE 'x-token: ' '$relay_log'"

# The screens against their golden pictures: the recorder's clock, the
# message's size (in the title and on B's notification, with the clip's
# length), the editors' cursor column and the idle clock left out, and on
# B's first idle screen the message indicator an earlier road may have
# left; B's right soft key on the slide, which the page and the script
# draw in turn.
golden a/mms_picture_preview e2e_road_mms_picture_preview
golden a/mms_recorder_ready e2e_mms_recorder_ready
golden a/mms_recording e2e_mms_recorder_recording 80,60,48,20
golden a/mms_recorded e2e_mms_recorder_recorded
golden a/mms_clip_name e2e_road_mms_clip_name 28,20,4,18
golden a/mms_clip_added e2e_road_mms_clip_added 16,0,96,18
golden a/mms_text e2e_road_mms_text 28,20,4,18
golden a/mms_filled e2e_road_mms_filled 16,0,96,18
golden a/mms_recipients e2e_mms_compose_recipients
golden a/mms_outbox e2e_road_mms_outbox
golden a/mms_delivery_report e2e_road_mms_delivery_report
golden b/mms_ready e2e_road_mms_b_ready 0,16,128,48 36,2,13,14
golden b/mms_notified e2e_road_mms_b_notified 0,16,128,48
golden b/mms_inbox e2e_road_mms_b_inbox
golden b/mms_notification e2e_road_mms_b_notification 0,70,128,18
golden b/mms_options e2e_mms_road_options
golden b/mms_played e2e_road_mms_b_played 90,110,38,18
