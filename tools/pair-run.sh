# Two handsets booted by tools/run-handset against one call-server
# simulator and driven on their boards' keys, sourced by tools/run-call and
# tools/run-roads. The caller sets:
#   tool       its name, for messages ("run-call")
#   top        the source tree; build  the build (BUILD_DIR)
#   out        the run's folder; summary  its summary file
# and, before pair_boot, a_root, b_root, addr_a, addr_b; pair_a_options and
# pair_b_options (arrays) go to one handset's run-handset only.

boardctl="$build/bin/boardctl"
failures=0
pass() { echo "PASS $1" | tee -a "$summary"; }
fail() {
  echo "FAIL $1: $2" | tee -a "$summary" >&2
  failures=$((failures + 1))
}
check() {  # NAME DETAIL COMMAND...
  local name="$1" detail="$2"
  shift 2
  if "$@"; then pass "$name"; else fail "$name" "$detail"; fi
}
note() { echo "     $*" | tee -a "$summary"; }
step() { echo "$tool: $*"; }

# The run's folder, emptied first: only one that a run of this tool made
# (its marker file inside) or one that does not exist yet; status 2 and
# nothing removed otherwise.
pair_folder_ok() {  # MARKER
  if [ -L "$out" ] || { [ -e "$out" ] && ! { [ -d "$out" ] && [ -f "$out/$1" ]; }; }; then
    echo "$tool: --out $out exists and is no folder of an earlier run (no $1 in it): give a new path" >&2
    return 1
  fi
}
pair_folder_make() {  # MARKER FOLDER...
  local marker="$1"
  shift
  rm -rf "$out"
  mkdir -p "$out" && (cd "$out" && mkdir -p "$@") || return 1
  echo "A folder tools/$tool made and may empty again." > "$out/$marker"
}

# Up to SECONDS for a line of FILE holding TEXT after its first SKIP lines.
wait_in() {  # FILE TEXT SECONDS [SKIP]
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    tail -n +"$((${4:-0} + 1))" "$1" 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
key() {  # ROOT KEY [PAUSE]
  "$boardctl" --root "$1" key press "$2" >/dev/null || fail "key $2" "boardctl key press failed"
  sleep "${3:-0.7}"
}
shot() {  # SIDE NAME
  "$boardctl" --root "$out/$1/root" screenshot "$out/$1/$2.png" 1 >/dev/null || fail "screenshot $1/$2" "boardctl failed"
}
# One debug command through the shell; its output. The shell takes one
# session at a time and opens its socket again after each: the connection
# is tried again for up to 10 seconds.
debug() {  # ROOT COMMAND
  { sleep 0.5; printf '%s\r' "$2"; sleep 1; printf 'exit\r'; } |
    socat -t 2 - "UNIX-CONNECT:$1/data/debug,retry=100,interval=0.1" 2>&1 | tr -d '\r'
}

# Boot A (extension 4711), which starts the simulator with its state in
# OUT/sim, then B (4712), which joins it, each with run-handset's output in
# OUT/a and OUT/b; OPTIONS go to both. Status 1 when the simulator or a
# line did not come up.
a_pid="" b_pid=""
pair_a_options=() pair_b_options=() pair_b_boot=()
pair_boot() {  # SCENARIO OPTIONS...
  local scenario="$1" i
  shift
  step "booting A ($addr_a, 4711)"
  BUILD_DIR="$build" "$top/tools/run-handset" --root "$a_root" --no-build --call-server "$@" "${pair_a_options[@]}" \
    --state "$out/sim" --scenario "$scenario" --address "$addr_a" --extension 4711 \
    > "$out/a/handset.log" 2>&1 &
  a_pid=$!
  for ((i = 0; i < 6000; i++)); do
    grep -q '^sig ' "$out/sim/ready" 2>/dev/null && break
    kill -0 "$a_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^sig ' "$out/sim/ready" 2>/dev/null; then
    fail "simulator up" "no ready file (see a/handset.log)"
    return 1
  fi
  step "booting B ($addr_b, 4712)"
  pair_b_boot=(--root "$b_root" --no-build --call-server "$@" "${pair_b_options[@]}"
    --join "$out/sim" --address "$addr_b" --extension 4712)
  BUILD_DIR="$build" "$top/tools/run-handset" "${pair_b_boot[@]}" > "$out/b/handset.log" 2>&1 &
  b_pid=$!
}
# B switched off (its run stopped) and booted again on its own root with
# the options of its first boot, its output after the first's; status 0
# once its line is back at the switch, within SECONDS. A, which runs the
# simulator, stays up.
pair_reboot_b() {  # SECONDS
  local mark
  mark="$(wc -l < "$out/sim/call-server.log")"
  if [ -n "$b_pid" ]; then
    kill "$b_pid" 2>/dev/null
    wait "$b_pid" 2>/dev/null
  fi
  step "booting B again ($addr_b, 4712)"
  echo "$tool: B booted again" >> "$out/b/handset.log"
  BUILD_DIR="$build" "$top/tools/run-handset" "${pair_b_boot[@]}" >> "$out/b/handset.log" 2>&1 &
  b_pid=$!
  wait_in "$out/sim/call-server.log" "switch line ext=4712" "$1" "$mark"
}
# B's program killed with SIGKILL, as a crash ends it: the board (boot,
# whose child it is) stays up and starts the program again. Status 0 once
# B's line is back at the switch, within SECONDS.
pair_kill_b() {  # SECONDS
  local mark boot child
  mark="$(wc -l < "$out/sim/call-server.log")"
  boot="$(cat "$b_root/boot.pid" 2>/dev/null)"
  child="$( [ -n "$boot" ] && pgrep -P "$boot" | head -n 1)"
  [ -n "$child" ] || return 1
  step "killing B's program ($child) with SIGKILL"
  echo "$tool: B's program killed" >> "$out/b/handset.log"
  kill -9 "$child" || return 1
  wait_in "$out/sim/call-server.log" "switch line ext=4712" "$1" "$mark"
}
# Stops both handsets' runs, B first.
pair_stop() {
  local p
  for p in "$b_pid" "$a_pid"; do
    [ -n "$p" ] && kill "$p" 2>/dev/null
    [ -n "$p" ] && wait "$p" 2>/dev/null
  done
  a_pid="" b_pid=""
}
# 2027-01-04 09:30:00 in a board's real-time clock (seconds since 1970,
# PMU registers 6 to 9).
pair_clock() {  # ROOT
  local reg
  for reg in "9 107" "8 59" "7 102" "6 152"; do "$boardctl" --root "$1" pmu reg $reg >/dev/null; done
}
# The handsets' logs: no defence, no sanitizer report.
pair_logs_clean() {
  local side logs f
  for side in a b; do
    logs=("$out/$side/handset.log")
    [ -d "$out/$side/root/var/log" ] && while IFS= read -r f; do logs+=("$f"); done < <(find "$out/$side/root/var/log" -type f)
    check "no defence in $side" "$(grep -h -m1 'defense: 0x' "${logs[@]}" 2>/dev/null)" \
      bash -c '! grep -qh "defense: 0x" "$@" 2>/dev/null' _ "${logs[@]}"
    check "no sanitizer report in $side" "$(grep -h -m1 -E 'Sanitizer' "${logs[@]}" 2>/dev/null)" \
      bash -c '! grep -qhE "ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|WARNING: ThreadSanitizer|runtime error:" "$@"' _ "${logs[@]}"
  done
}
