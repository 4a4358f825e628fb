# The settings road, sourced by tools/run-roads with both handsets
# registered and idle: B sets its ring volume low (1) in Settings > Sound >
# Ring volume, A calls B by its keys and B's ringer is recorded on the
# output the ringer is routed to and measured with sox; B sets it high (5),
# A calls again: the second ringing is louder than the first by the
# difference of the ringer gains B's level table and the ringer gain rule
# give the two volumes. A ends each call. B then chooses Français in
# Settings > Display > Language: its language menu, idle screen, main menu
# and settings menu speak French. Last, B's section files hold the volume
# and the language; B is put back to English for the roads that follow.

# From the idle screen: Menu, Settings (the main menu's fourth item).
to_settings() {  # ROOT
  keys "$1" f20 f11 f11 f11 f20
}
# Settings > Sound > Ring volume: five presses of Up take the volume to 5
# from any stored one, then Down to VOLUME; the screen is shot, OK saves
# it and the end key leaves the menus.
ring_volume() {  # VOLUME SHOT
  local i
  to_settings "$b_root"
  keys "$b_root" f20 f20
  sleep 1
  for ((i = 0; i < 5; i++)); do key "$b_root" f10; done
  for ((i = $1; i < 5; i++)); do key "$b_root" f11; done
  sleep 1
  shot b "$2"
  key "$b_root" f20 3
  key "$b_root" f21 2
}
# The RMS level (dB) of SECONDS of a recording from FROM; -200 when silent.
rms_at() {  # WAV FROM SECONDS
  sox "$1" -n trim "$2" "$3" stats 2>&1 | awk '/^RMS lev dB/ { print ($NF == "-inf" ? -200 : $NF) }'
}
# The ringing's window: from the first half second of a recording above
# -60 dB, ring_window seconds of it. B's alert vibrates three times (8.5
# seconds) before it rings: ring_record seconds are recorded.
ring_window=8
ring_record=20
ring_onset() {  # WAV
  local i l
  for ((i = 0; i < 2 * ring_record; i++)); do
    l="$(rms_at "$1" "$(awk -v i="$i" 'BEGIN { print i * 0.5 }')" 0.5)"
    if awk -v v="${l:--200}" 'BEGIN { exit !(v > -60) }'; then
      awk -v i="$i" 'BEGIN { print i * 0.5 }'
      return 0
    fi
  done
  return 1
}
# A dials 4712 as run-call does (a digit, off hook with the send key, the
# rest on the call screen); once the switch rings B, B's ringer is
# recorded on its route; A ends the call. Sets ring_route and ring_db.
ring_b() {  # NAME
  local name="$1" mark route rec=() onset db gain after
  ring_route="?" ring_db=-200
  mark="$(lines)"
  key "$a_root" 4
  key "$a_root" f15 4
  key "$a_root" 7
  key "$a_root" 1
  key "$a_root" 2
  if ! wait_in "$sim_log" "switch ring from=4711 to=4712" 20 "$mark"; then
    fail "B rings ($name)" "no ring line in the simulator's log"
    key "$a_root" f21 2
    return 1
  fi
  pass "B rings ($name)"
  sleep 1
  route="$("$boardctl" --root "$b_root" audio status | awk '$1 == "ringer" { print $2; exit }')"
  case "$route" in
    loudspeaker) rec=(--loudspeaker) ;;
    headset) rec=(--headset) ;;
    *) rec=() ;;
  esac
  "$boardctl" --root "$b_root" record "${rec[@]}" start >/dev/null
  sleep "$ring_record"
  "$boardctl" --root "$b_root" record "${rec[@]}" stop "$out/b/ring_$name.wav" >/dev/null
  "$boardctl" --root "$b_root" halaudio status > "$road/halaudio_$name.txt" 2>&1
  mark="$(lines)"
  key "$a_root" f21 2
  check "A ends the call ($name)" "no end line for 4711" wait_in "$sim_log" "switch end ext=4711" 20 "$mark"
  # B falls silent with the end of the call: both its outputs.
  sleep 3
  "$boardctl" --root "$b_root" record start >/dev/null
  "$boardctl" --root "$b_root" record --loudspeaker start >/dev/null
  sleep 2
  "$boardctl" --root "$b_root" record stop "$out/b/after_${name}_earpiece.wav" >/dev/null
  "$boardctl" --root "$b_root" record --loudspeaker stop "$out/b/after_${name}_loudspeaker.wav" >/dev/null
  after="$(for o in earpiece loudspeaker; do rms_at "$out/b/after_${name}_$o.wav" 0 2; done | sort -g | tail -n 1)"
  check "B falls silent with the call's end ($name)" "B's louder output at ${after:-?} dB after A ended (b/after_${name}_*.wav)" \
    awk -v v="${after:-0}" 'BEGIN { exit !(v < -90) }'
  onset="$(ring_onset "$out/b/ring_$name.wav")" || onset=""
  db=-200
  [ -n "$onset" ] && db="$(rms_at "$out/b/ring_$name.wav" "$onset" "$ring_window")"
  gain="$(awk '$1 == "path" && $2 == 2 && $3 == "analog" { print $4; exit }' "$road/halaudio_$name.txt")"
  echo "$name route=${route:-?} onset=${onset:-none} rms_db=${db:-?} path2_gain=${gain:-?}" >> "$road/ring_levels.txt"
  check "B's ringer heard ($name)" "B's ${route:-?} stayed below -60 dB (b/ring_$name.wav)" test -n "$onset"
  ring_route="${route:-?}" ring_db="${db:--200}"
}

# B's section files: bytes of a block, as hex, from the catalogue's
# offsets (data/eep/catalogue.tsv: a block's section file is that of the
# section row before it).
stored() {  # BLOCK AT COUNT
  python3 - "$top/data/eep/catalogue.tsv" "$b_root/data/eep" "$@" <<'PY'
import sys
cat, folder, block, at, count = sys.argv[1], sys.argv[2], int(sys.argv[3], 16), int(sys.argv[4]), int(sys.argv[5])
section = None
for line in open(cat):
    f = line.rstrip("\n").split("\t")
    if f[0] == "S":
        section = f[3]
    elif f[0] == "B" and int(f[1], 16) == block:
        offset = int(f[3])
        try:
            data = open(f"{folder}/{section}", "rb").read()
        except OSError:
            break
        print(data[offset + at:offset + at + count].hex())
        break
PY
}
# The ringer gain (dB) of the handset ringer path for ring level L: L - 24,
# at least -21.
ringer_gain() { awk -v l="$1" 'BEGIN { g = l - 24; print (g < -21 ? -21 : g) }'; }
# Ring level N (1 to 5) of B's level table: the 6-bit field N of the
# big-endian word of block 0x0F02.
ring_level() {  # N
  python3 -c 'import sys; w = int(sys.argv[1], 16); n = int(sys.argv[2]); print(w >> (26 - 6 * (n - 1)) & 63)' \
    "$(stored 0x0F02 0 4)" "$1"
}

step "B's ring volume low, A calls"
ring_volume 1 volume_low
: > "$road/ring_levels.txt"
ring_b low
route_low="$ring_route" db_low="$ring_db"
step "B's ring volume high, A calls again"
ring_volume 5 volume_high
ring_b high
route_high="$ring_route" db_high="$ring_db"
level_low="$(ring_level 1)" level_high="$(ring_level 5)"
gain_low="$(ringer_gain "$level_low")" gain_high="$(ringer_gain "$level_high")"
expected=$((gain_high - gain_low))
measured="$(awk -v h="$db_high" -v l="$db_low" 'BEGIN { printf "%.1f", h - l }')"
note "B's ringing: ${db_low} dB on the $route_low at volume 1 (level $level_low, gain $gain_low dB), ${db_high} dB on the $route_high at 5 (level $level_high, gain $gain_high dB) (settings/ring_levels.txt)"
# Within 3 dB: the two recordings' windows start at different points of
# the ringtone's score.
check "the ringing at 5 louder than at 1 by ${expected} dB" "louder by $measured dB, not ${expected} dB within 3 dB" \
  awk -v m="$measured" -v e="$expected" 'BEGIN { d = m - e; exit !(e > 0 && d <= 3 && d >= -3) }'

step "B's language French"
# Settings > Display > Language, Français (its third item): the menu
# speaks French at once.
to_settings "$b_root"
keys "$b_root" f11 f20 f20 f11 f11 f20
sleep 3
shot b language_french
key "$b_root" f21 2
key "$b_root" f10
shot b idle_french
key "$b_root" f20 1
shot b main_menu_french
keys "$b_root" f11 f11 f11 f20
sleep 1
shot b settings_french
key "$b_root" f21 2

# What B chose is in its section files: ring volume 5 (block 0x2301 byte
# 0, and the melody volume bits 1 to 3 of block 0x0F01's second byte),
# French (block 0x2302 byte 4: the language menu's third entry, 2).
step "B's settings files"
sleep 2
volume="$(stored 0x2301 0 1)" melody="$(stored 0x0F01 1 1)" language="$(stored 0x2302 4 1)"
note "B's files: ring volume ${volume:-?}, melody volume byte ${melody:-?}, language ${language:-?}"
check "B's file holds ring volume 5" "block 0x2301 byte 0 is ${volume:-unreadable}" test "$volume" = 05
check "B's file holds melody volume 5" "block 0x0F01 byte 1 is ${melody:-unreadable}" \
  test "$(( (0x${melody:-ff} >> 1) & 7 ))" = 5
check "B's file holds French" "block 0x2302 byte 4 is ${language:-unreadable}" test "$language" = 02

# Back to English (Paramètres > Affichage > Langue, English): the roads
# after this one read B's screens in English.
to_settings "$b_root"
keys "$b_root" f11 f20 f20 f20
sleep 3
key "$b_root" f21 2
check "B's file holds English again" "block 0x2302 byte 4 is $(stored 0x2302 4 1)" test "$(stored 0x2302 4 1)" = 00

# The screens against their golden pictures; of the idle screen only its
# soft key row (its status bar shows what the roads before left, such as
# a message).
golden b/volume_low e2e_set_ring_volume_up
golden b/volume_high e2e_set_ring_volume_rested
golden b/language_french e2e_road_settings_language_french
golden b/idle_french e2e_road_settings_idle_french 0,0,128,108
golden b/main_menu_french e2e_road_settings_main_menu_french
golden b/settings_french e2e_road_settings_menu_french
