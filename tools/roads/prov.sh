# The provisioning and device-management road, sourced by tools/run-roads
# with both handsets registered and idle and the web peers up on
# $web_addr (their files in web/): A's browser opens the lab's
# connectivity document (compiled by libwbxml2's xml2wbxml) as its boot
# address, and the next page comes through the proxy it names; a
# management session of tools/mmc_server through that proxy writes
# browser:client.id, commits it and reads it back, the server checking
# every status reply; B names a bookmark and its browser takes a cookie
# kept for a day; with the browser open, B's program is killed with
# SIGKILL and, booted again by the board, registers, still lists the
# message it had and the bookmark, and its next request carries the
# cookie.

# shellcheck source=tools/roads/shared/sms.sh
. "$top/tools/roads/shared/sms.sh"
# shellcheck source=tools/roads/shared/browser.sh
. "$top/tools/roads/shared/browser.sh"

web="http://$web_addr:8080"
access="$out/web/lighttpd-access.log"
proxied="$out/web/tinyproxy.log"
mmc_log="$out/web/mmc-server.log"
# B's WAP menu, its bookmark list (the second item).
to_bookmark() { keys "$1" f20 f11 f11 f11 f11 f11 f11 f11 f20 f11 f20; }  # ROOT
# One debug command on B, its answer in ROAD/shell.txt.
b_shell_ok() {  # NAME COMMAND
  local answer
  answer="$(debug "$b_root" "$2")"
  printf '> %s\n%s\n' "$2" "$answer" >> "$road/shell.txt"
  check "$1" "the shell answered \"$(grep -m1 "${2%% *}" <<<"$answer")\"" grep -q "ok (0)" <<<"$answer"
}
# B's Menu, WAP, Home page; up to 30 seconds for the next request for
# B's home page in the web server's log, then time for the page.
b_open_browser() {  # NAME
  local mark i
  mark="$(count_in "$access" "GET /cgi-bin/cookie?keep ")"
  key "$b_root" f20
  downs "$b_root" 7
  key "$b_root" f20
  key "$b_root" f20
  for ((i = 0; i < 300; i++)); do
    [ "$(count_in "$access" "GET /cgi-bin/cookie?keep ")" -gt "$mark" ] && break
    sleep 0.1
  done
  check "$1" "no GET /cgi-bin/cookie?keep in web/lighttpd-access.log" test "$(count_in "$access" "GET /cgi-bin/cookie?keep ")" -gt "$mark"
  sleep 3
}
# Up to SECONDS for FILE to hold TEXT.
wait_file() {  # NAME FILE TEXT SECONDS
  check "$1" "no \"$3\" in ${2#"$out"/}" wait_in "$2" "$3" "$4"
}
# A's browser sent to URL by the debug shell; up to 30 seconds for FILE to
# hold TEXT. When a browse road before left a secure page on screen, the
# browser first asks whether to leave it (its screen as the golden
# picture shows it): Yes.
go_and_wait() {  # NAME URL FILE TEXT
  local i
  debug "$a_root" "wap go $2" >> "$road/shell.txt"
  for ((i = 0; i < 30; i++)); do
    grep -qF -- "$4" "$3" 2>/dev/null && break
    if [ $((i % 3)) = 2 ]; then
      "$boardctl" --root "$a_root" screenshot "$road/go.png" 1 >/dev/null
      if "$png_compare" "$golden/e2e_browser_web_leave_asks.png" "$road/go.png" >/dev/null 2>&1; then
        note "A leaves the secure page: Yes"
        key "$a_root" f20
      fi
    fi
    sleep 1
  done
  check "$1" "no \"$4\" in ${3#"$out"/}" grep -qF -- "$4" "$3"
}

: > "$road/shell.txt"
# The WAP control's messages in A's log, for the waits below.
debug "$a_root" "tracetxon WCTR" >> "$road/shell.txt"

step "A opens its browser"
open_browser "browser session"

step "A takes the lab's connectivity document"
doc="$web/prov/lab-proxy.prov"
# The document as libwbxml2 reads it back: the proxy tinyproxy is.
wbxml2xml -o "$road/lab-proxy.xml" "$out/web/prov/lab-proxy.prov" >/dev/null 2>&1
check "document read back by wbxml2xml" "no PXADDR $web_addr in prov/lab-proxy.xml" \
  grep -qE "name=\"PXADDR\" value=\"$web_addr\"" "$road/lab-proxy.xml"
shell_ok "management client id" "browserobj set browser:client.id lab-handset"
shell_ok "boot address" "browserobj set browser:boot.url $doc"
go_and_wait "document fetched" "$doc" "$access" "\"GET /prov/lab-proxy.prov HTTP/1.1\" 200"
sleep 4
check "document fetched without a proxy" "tinyproxy logged the document" \
  bash -c '! grep -qF "/prov/lab-proxy.prov" "$1"' _ "$proxied"

step "A's next page through the provisioned proxy"
go_and_wait "page through the proxy" "$web/wmlc/road.wmlc?provisioned" "$proxied" \
  "GET $web/wmlc/road.wmlc?provisioned HTTP/1.1"
sleep 4
shot a prov_page

step "a management session writes and reads browser:client.id"
session=write-commit
go_and_wait "session through the proxy" "http://$web_addr:8090/mmc/$session?conflict" "$proxied" \
  "GET http://$web_addr:8090/mmc/$session?conflict HTTP/1.1"
wait_file "session passed" "$mmc_log" "session $session: passed" 60
check "every reply checked" "$(grep -m1 'check failed' "$mmc_log")" \
  bash -c 'grep -qF "  check ok" "$1" && ! grep -qF "check failed" "$1"' _ "$mmc_log"
sleep 2
key "$a_root" power 3

step "B takes a message, then its program is killed"
mark="$(lines)"
answer="$(smsc "deliver 4712 $(deliver 4799 41 00 '' "Kept over a crash")")"
[ "$answer" = ok ] || fail "deliver to B" "the centre answered \"$answer\""
check "B takes the message" "no receive_rsp from 4712" \
  wait_in "$sim_log" "smsc receive_rsp from=4712 result=0 cause=0" 30 "$mark"
sleep 3
to_inbox "$b_root"
sleep 1
shot b prov_inbox
key "$b_root" f21 1
key "$b_root" f21 1
key "$b_root" f21 1

step "B names a bookmark and takes a cookie kept for a day"
# With no home page yet B's browser opens on its home page editor; the
# debug shell sets it, the power key closes the browser.
keys "$b_root" f20 f11 f11 f11 f11 f11 f11 f11 f20 f20
sleep 5
b_shell_ok "B's home page set" "browserobj set browser:homepage $web/cgi-bin/cookie?keep"
key "$b_root" power 3
to_bookmark "$b_root"
# The first entry's menu: Open, Title.
key "$b_root" f20
key "$b_root" f11
key "$b_root" f20
# The editor opens in predictive text: its input-mode menu (a long press
# of the end key), multi-tap; then "Lab", a capital first.
"$boardctl" --root "$b_root" key hold f21 >/dev/null
sleep 2
"$boardctl" --root "$b_root" key release f21 >/dev/null
sleep 1
key "$b_root" f20
sleep 1
for presses in 555 2 22; do letter "$b_root" "$presses"; done
shot b prov_title_typed
key "$b_root" f20 3
shot b prov_title_saved
# The end key goes back to the idle screen.
key "$b_root" f21
b_open_browser "B's browser takes its home page"
shot b prov_cookie
# The kill comes with B's browser open: nothing is written at its close.
check "B back on its line after SIGKILL" "no new switch line ext=4712 within 150 s" pair_kill_b 150
check "B's board booted the program again" "no second start in b/root/var/log/boot.log" \
  wait_in "$b_root/var/log/boot.log" "boot: starting handset_app (boot 2)" 10
sleep 8
pair_clock "$b_root"
debug "$b_root" "cursorhold on" > /dev/null
to_inbox "$b_root"
sleep 1
shot b prov_inbox_after
key "$b_root" f21
to_bookmark "$b_root"
shot b prov_bookmarks_after
key "$b_root" f21
b_open_browser "B's browser takes its home page after the kill"
shot b prov_cookie_after
key "$b_root" power 3

step "the prov road's checks"
# The screens against their golden pictures. B's inbox lists what the roads
# before left: alone, this road's golden picture; after others, the same
# screen as before the kill.
golden a/prov_page e2e_road_browse_home
if [ "${#roads[@]}" = 1 ]; then
  golden b/prov_inbox e2e_road_prov_inbox
fi
# The requests for B's home page: the first one took the cookie and
# carried none, the one after the kill carried it.
grep -F "GET /cgi-bin/cookie?keep " "$access" > "$road/b_requests.log"
check "B's first request carried no cookie" "$(head -n 1 "$road/b_requests.log")" \
  bash -c 'head -n 1 "$1" | grep -qF "\"GET /cgi-bin/cookie?keep HTTP/1.1\" 200" && ! head -n 1 "$1" | grep -qF "kept=1"' _ "$road/b_requests.log"
check "B's request after the kill carried the cookie" "$(sed -n 2p "$road/b_requests.log")" \
  bash -c 'sed -n 2p "$1" | grep -F "\"GET /cgi-bin/cookie?keep HTTP/1.1\"" | grep -qF "\"kept=1\""' _ "$road/b_requests.log"
# B's bookmark list, and the page with the cookies it sent after the kill
# (its status bar, whose indicators the roads before may change, left out).
golden b/prov_bookmarks_after e2e_road_prov_bookmarks
golden b/prov_cookie_after e2e_road_prov_cookie_kept 0,0,128,14
check "screen b/prov_inbox_after as before the kill" \
  "$("$png_compare" "$out/b/prov_inbox.png" "$out/b/prov_inbox_after.png" 2>&1 | head -n 1)" \
  "$png_compare" "$out/b/prov_inbox.png" "$out/b/prov_inbox_after.png"
