# What the roads through the browser share, sourced by them: counting a
# log's lines, one debug command checked, Down on the keys, and opening
# A's browser from the main menu.

count_in() { grep -cF -- "$2" "$1" 2>/dev/null; }  # FILE TEXT
shell_ok() {  # NAME COMMAND: one debug command on A, its answer in ROAD/shell.txt
  local answer
  answer="$(debug "$a_root" "$2")"
  printf '> %s\n%s\n' "$2" "$answer" >> "$road/shell.txt"
  check "$1" "the shell answered \"$(grep -m1 "${2%% *}" <<<"$answer")\"" grep -q "ok (0)" <<<"$answer"
}
downs() { local i; for ((i = 0; i < $2; i++)); do key "$1" f11; done; }  # ROOT N

# Menu, WAP (the eighth item), Home page; until the WAP control has
# confirmed the session and its first page has had time.
open_browser() {  # NAME
  local mark i
  mark="$(count_in "$out/a/handset.log" MAPI_WCTR_ACTIVATE_HSER_CNF)"
  key "$a_root" f20
  downs "$a_root" 7
  key "$a_root" f20
  key "$a_root" f20
  for ((i = 0; i < 600; i++)); do
    [ "$(count_in "$out/a/handset.log" MAPI_WCTR_ACTIVATE_HSER_CNF)" -gt "$mark" ] && break
    sleep 0.1
  done
  check "$1" "no MAPI_WCTR_ACTIVATE_HSER_CNF in a/handset.log" \
    test "$(count_in "$out/a/handset.log" MAPI_WCTR_ACTIVATE_HSER_CNF)" -gt "$mark"
  sleep 4.5
}
