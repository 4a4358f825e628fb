# The toolkit, engineering and games road, sourced by tools/run-roads with
# both handsets registered and idle (A's card a toolkit card): A's card
# sends SET UP MENU ("Tools": Counter, Clock); the main menu's last item
# is Tools, whose first item the user chooses; the card gets the MENU
# SELECTION envelope and answers it with a DISPLAY TEXT, which the user
# clears, and a GET INPUT, answered with 4 7 and OK; tshark reads the
# envelope and every response the card was sent. On B an engineering code
# typed in the dial editor shows its screen; each game starts from its
# menu and plays a few moves under the debug shell's fixed seed; a game
# of Daziv aziz is played out and its score named "CAD", and B's
# high-score table shows it again after B is switched off and booted.

# The lines of A's card's log (`boardctl sim toolkit`) of one kind.
card_sent() {  # KIND
  "$boardctl" --root "$a_root" sim toolkit 2>/dev/null | sed -n "s/^$1 //p"
}
wait_sent() {  # KIND COUNT SECONDS
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    [ "$(card_sent "$1" | wc -l)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# A proactive command: command details (number, type, qualifier), device
# identities from the card to the terminal, then its objects (hexadecimal).
stk_command() {  # NUMBER TYPE QUALIFIER [TLV...]
  local body tlvs
  tlvs="$(printf '%s' "${@:4}")"
  body="$(printf '8103%02X%02X%02X82028182%s' "$1" "$2" "$3" "$tlvs")"
  printf 'D0%02X%s\n' "$((${#body} / 2))" "$body"
}
# The MMI's trace of the screen a command opened, in A's output.
opened() {  # KIND NUMBER MARK
  wait_in "$out/a/handset.log" "STK> screen $1 for command $2" 30 "$3"
}
a_log_lines() { wc -l < "$out/a/handset.log"; }
# Back to the idle screen: the end key until its soft keys are the idle
# screen's (Menu alone), once each second; the end key is not pressed on
# the idle screen itself, where with an unread message it opens the inbox.
to_idle() {  # SIDE
  local i
  for ((i = 0; i < 8; i++)); do
    sleep 1
    shot "$1" idle_probe
    "$png_compare" "$golden/e2e_sms_idle_message.png" "$out/$1/idle_probe.png" --mask 0,0,128,110 \
      > /dev/null 2>&1 && return 0
    key "$out/$1/root" f21 0.5
  done
  fail "$1 back to idle" "its soft keys are not the idle screen's after 8 presses of the end key"
}

step "A's toolkit card"
check "A's card answered" "no terminal response to the card's POLL INTERVAL" wait_sent response 1 60
debug "$a_root" "uiprint" > /dev/null
debug "$a_root" "printon MMI" > /dev/null
# Texts in 8-bit data (coding 04).
menu="$(stk_command 40 0x25 0x00 "8505546F6F6C73" "8F0801436F756E746572" "8F0602436C6F636B")"  # Tools: Counter, Clock
display="$(stk_command 41 0x21 0x80 "8D0E04436F756E746572207265616479")"  # "Counter ready", until cleared
input="$(stk_command 42 0x23 0x00 "8D070453746172743F" "91020104")"    # "Start?", 1 to 4 digits
"$boardctl" --root "$a_root" sim proactive "$menu" > /dev/null
check "SET UP MENU answered" "no response to SET UP MENU" wait_sent response 2 30
# Menu, Up to the last item (Tools), Select: the card's items.
keys "$a_root" f20 f10
sleep 1
shot a toolkit_main_menu
key "$a_root" f20 1
shot a toolkit_card_menu
key "$a_root" f20
check "menu selection sent" "no envelope to A's card" wait_sent envelope 1 30
mark="$(a_log_lines)"
"$boardctl" --root "$a_root" sim proactive "$display" > /dev/null
check "DISPLAY TEXT shown" "no display text screen for command 41" opened "display text" 41 "$mark"
sleep 1
shot a toolkit_display_text
key "$a_root" f20
check "DISPLAY TEXT answered" "no response to DISPLAY TEXT" wait_sent response 3 30
mark="$(a_log_lines)"
"$boardctl" --root "$a_root" sim proactive "$input" > /dev/null
check "GET INPUT shown" "no get input screen for command 42" opened "get input" 42 "$mark"
sleep 1
key "$a_root" 4
key "$a_root" 7 1
shot a toolkit_get_input
key "$a_root" f20
check "GET INPUT answered" "no response to GET INPUT" wait_sent response 4 30
to_idle a
card_sent profile > "$road/card_profile.txt"
card_sent response > "$road/card_responses.txt"
card_sent envelope > "$road/card_envelopes.txt"

# Each command the card sent and each response and envelope it got, as
# APDUs (class A0, the instruction, the data, status 90 00) in GSMTAP SIM
# frames of a UDP capture, read by tshark's gsm_sim and etsi_cat
# dissectors.
apdus_pcap() {  # PCAP (lines "INS HEX" on the input)
  local ins hex
  while read -r ins hex; do
    printf '0000 02 04 04 00 00 00 00 00 00 00 00 00 00 00 00 00 a0 %s 00 00 %02x %s 90 00\n' \
      "$ins" "$((${#hex} / 2))" "$(sed 's/../& /g' <<<"$hex")"
  done > "$1.hex"
  text2pcap -q -u 4729,4729 "$1.hex" "$1" 2>/dev/null
}
response() { sed -n "$1p" "$road/card_responses.txt"; }
{
  echo "12 $menu"; echo "14 $(response 2)"
  echo "12 $display"; echo "14 $(response 3)"
  echo "12 $input"; echo "14 $(response 4)"
  echo "c2 $(sed -n 1p "$road/card_envelopes.txt")"
} | apdus_pcap "$road/toolkit.pcap"
tshark -n -r "$road/toolkit.pcap" -V > "$road/toolkit_tshark.txt" 2>&1
tshark -n -r "$road/toolkit.pcap" -Y gsm_sim -T fields -E occurrence=a -E aggregator=, -E separator=';' \
  -e etsi_cat.comp_tlv.cmd_nr -e etsi_cat.comp_tlv.cmd_type -e etsi_cat.comp_tlv.src_dev \
  -e etsi_cat.comp_tlv.dst_dev -e etsi_cat.comp_tlv.result -e gsm_sim.cat.ber_tlv_tag -e etsi_cat.comp_tlv.text \
  -e _ws.malformed \
  > "$road/toolkit_fields.txt" 2>/dev/null
note "toolkit APDUs as tshark reads them: $road/toolkit_fields.txt"
check "toolkit APDUs dissect clean" "$(grep -m1 -h 'Malformed' "$road/toolkit_fields.txt" "$road/toolkit_tshark.txt")" \
  bash -c '[ "$(wc -l < "$1")" = 7 ] && ! grep -q "Malformed" "$1" "$2"' _ "$road/toolkit_fields.txt" "$road/toolkit_tshark.txt"
# Each response echoes its command's number and type, goes from the
# terminal (0x82) to the card (0x81) and reports success.
echoes() {  # ROW: the response in row ROW + 1 answers the command in row ROW
  local c r
  IFS=';' read -r -a c <<<"$(sed -n "$1p" "$road/toolkit_fields.txt")"
  IFS=';' read -r -a r <<<"$(sed -n "$(($1 + 1))p" "$road/toolkit_fields.txt")"
  [ -n "${c[0]:-}" ] && [ "${r[0]:-}" = "${c[0]}" ] && [ "${r[1]:-}" = "${c[1]}" ] &&
    [ "${r[2]:-}" = 0x82 ] && [ "${r[3]:-}" = 0x81 ] && [ "${r[4]:-}" = 0x00 ]
}
row=1
for what in "SET UP MENU" "DISPLAY TEXT" "GET INPUT"; do
  check "response to $what" "tshark read \"$(sed -n "$((row + 1))p" "$road/toolkit_fields.txt")\"" echoes "$row"
  row=$((row + 2))
done
# The envelope a menu selection (0xd3) from the keypad (0x01) to the card,
# item 1, no help asked (tshark reads none of its objects: they are
# found in either form of their tags); the text typed, "47" in 8-bit data
# (coding 04), in the response to GET INPUT.
envelope="$(sed -n 1p "$road/card_envelopes.txt")"
check "menu selection of item 1" "envelope $envelope, tshark \"$(sed -n 7p "$road/toolkit_fields.txt")\"" \
  bash -c '[[ "$(sed -n 7p "$1")" == *"0xd3"* ]] && [[ "$2" == *82020181* || "$2" == *02020181* ]] &&
    [[ "$2" == *900101* || "$2" == *100101* ]] && [[ "$2" != *9500* && "$2" != *1500* ]]' _ "$road/toolkit_fields.txt" "$envelope"
typed="$(sed -n 6p "$road/toolkit_fields.txt" | cut -d';' -f7)"
check "the answer typed reaches the card" "tshark read \"$typed\" in response $(response 4)" \
  bash -c '[ "$1" = 47 ] && [[ "$2" == *8D03043437* || "$2" == *0D03043437* ]]' _ "$typed" "$(response 4)"

step "an engineering code on B"
# The IMSI action's service code (data/eng/tat_actions.tsv), then #.
code="$(awk -F'\t' '$1 == 3 { print $2 }' "$top/data/eng/tat_actions.tsv")#"
for ((i = 0; i < ${#code}; i++)); do
  case "${code:i:1}" in '*') k=f18 ;; '#') k=f19 ;; *) k="${code:i:1}" ;; esac
  key "$b_root" "$k" 0.3
done
sleep 2
shot b eng_imsi
to_idle b

# Menu, Games (the main menu's seventh item), the game of list item
# NUMBER; the fixed seed first.
open_game() {  # NUMBER
  local i
  debug "$b_root" "game_seed 7" > "$road/game_seed.txt"
  key "$b_root" f20
  for ((i = 1; i < 7; i++)); do key "$b_root" f11 0.5; done
  key "$b_root" f20
  for ((i = 1; i < $1; i++)); do key "$b_root" f11; done
}

step "B plays Daziv aziz out"
open_game 1
shot b games_list
key "$b_root" f20 1
shot b game_menu
# New game: stage 1 into play, the ball held on the paddle; "5" launches
# each ball held and the paddle stays, so each is lost in the end.
keys "$b_root" 1 5
for ((i = 0; i < 70; i++)); do key "$b_root" 5 0.5; done
shot b game_over
# The score into the table, named C (2 2 2), A (2), D (3): each letter
# taken three name ticks after its key.
keys "$b_root" 9 2 2 2
sleep 3.5
keys "$b_root" 2 3
sleep 3.5
shot b game_entry
key "$b_root" f20
key "$b_root" 2 1
shot b game_table
to_idle b

step "B plays Zo! Razivor"
open_game 2
key "$b_root" f20 1
# The game's ticks lined up with the keys: paused, then each step
# resumed with 5, its key 50 ms later and the pause key half-way between
# two ticks (250 ms each), timed by the board in one command.
game_step() {  # KEY TICKS
  local pause_ms=$((($2 - 1) * 250 + 125))
  "$boardctl" --root "$b_root" key taps 5 "$1@50" "dual@$pause_ms" > /dev/null || fail "key taps" "boardctl key taps failed"
  sleep "$(awk -v m="$pause_ms" 'BEGIN { print m / 1000 + 0.8 }')"
}
key "$b_root" 1
key "$b_root" dual 0.8
# The stage starts (four ticks of fly-in, one standing); right along the
# top edge, down, left back to the edge, which claims the corner cut off.
game_step 5 5
game_step 6 4
game_step 8 3
game_step 4 5
shot b hamster_paused
to_idle b

step "B plays Bowling"
open_game 3
key "$b_root" f20 1
# Against the handset with ball 1: once the bowler has walked in, two
# steps to the left.
keys "$b_root" 1 3 5 5 1 f20
sleep 6
keys "$b_root" 4 4
shot b bowling_aim
to_idle b

# The score written by the flash writer's next save pass, then B
# switched off and booted again.
sleep 6
step "B switched off and on"
check "B back on its line" "no new switch line ext=4712 within 150 s" pair_reboot_b 150
sleep 3
pair_clock "$b_root"
key "$b_root" f10
open_game 1
key "$b_root" f20 1
key "$b_root" 2 1
shot b game_table_rebooted
to_idle b

# The screens against their golden pictures: the blinking input cursor,
# the game menu's cursor and the game-over figure, the name editor's
# cursor and the bowler's face (its mood counts ticks) left out.
golden a/toolkit_main_menu e2e_toolkit_main_menu
golden a/toolkit_card_menu e2e_toolkit_card_menu
golden a/toolkit_display_text e2e_road_apps_display_text
golden a/toolkit_get_input e2e_toolkit_road_get_input 111,74,3,36
golden b/eng_imsi e2e_eng_imsi
golden b/games_list e2e_games_list
golden b/game_menu e2e_game_menu 12,50,8,72
golden b/game_over e2e_game_named_over 64,90,8,9
golden b/game_entry e2e_game_named_entry 74,37,7,14
golden b/game_table e2e_game_named_table
golden b/hamster_paused e2e_game_hamster_paused
golden b/bowling_aim e2e_game_bowling_aim 4,18,29,25
golden b/game_table_rebooted e2e_game_named_table
