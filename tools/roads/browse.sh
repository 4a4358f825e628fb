# The browsing road, sourced by tools/run-roads with both handsets
# registered and idle and the web peers up on $web_addr (their files in
# web/): A's debug shell sets tinyproxy as its proxy, the lab's deck as its
# home page and the test CA as its first user root; from the main menu A
# opens the browser, whose home page comes through the proxy; the keys
# follow a link, Back returns, a form's field and select are filled and
# sent (the echo logs the fields), an XHTML page with a picture, a table
# and a style sheet lays out (its words against lynx -dump's), a cookie
# the server set is sent back, a page comes from the cache the second
# time, an https page of the test CA loads and one for another host is
# refused with the security prompt; a push the browser reports is listed
# in the push inbox, and a service indication pushed over SMS is taken.

# shellcheck source=tools/roads/shared/browser.sh
. "$top/tools/roads/shared/browser.sh"

web="http://$web_addr:8080"
access="$out/web/lighttpd-access.log"
proxied="$out/web/tinyproxy.log"
# Up to 30 seconds for the proxy's log to name URL (its Nth time).
proxy_fetch() {  # NAME URL [N]
  local i
  for ((i = 0; i < 300; i++)); do
    [ "$(count_in "$proxied" "GET $2 HTTP/1.1")" -ge "${3:-1}" ] && break
    sleep 0.1
  done
  check "$1" "tinyproxy logged no GET $2 (web/tinyproxy.log)" \
    test "$(count_in "$proxied" "GET $2 HTTP/1.1")" -ge "${3:-1}"
}

step "A's browser, its proxy, home page and test CA"
: > "$road/shell.txt"
debug "$a_root" "tracetxon WCTR" >> "$road/shell.txt"
# The CA before the first session, which reads the user roots.
shell_ok "test CA trusted" "browserobj dev tls.x509.rootcert..0 /data/lab-ca.der"
# With no home page yet the browser opens on its home page editor.
open_browser "browser session"
shot a browse_editor
px="browserobj set browser:pxlogical..0."
shell_ok "proxy set" "${px}proxy-id labproxy"
shell_ok "proxy's physical id" "${px}pxphysical..0.physical-proxy-id labproxy0"
shell_ok "proxy's address" "${px}pxphysical..0.pxaddr $web_addr"
shell_ok "proxy's address type" "${px}pxphysical..0.pxaddrtype IPV4"
shell_ok "proxy's network" "${px}pxphysical..0.to-napid..0 INTERNET"
shell_ok "proxy's port" "${px}port..0.portnbr 8888"
shell_ok "proxy's service" "${px}port..0.service..0 HTTP"
shell_ok "home page set" "browserobj set browser:homepage $web/wmlc/road.wmlc"
# The power key closes the browser.
key "$a_root" power 3

step "A opens its browser from the main menu"
open_browser "browser session again"
proxy_fetch "home page through the proxy" "$web/wmlc/road.wmlc"
sleep 2
shot a browse_home

# The deck's focus order: Next page, the name field, Red, Blue, Send, Lab
# page, Cookie, Secure, Other host; the first link focused when the deck
# shows. The right soft key is Back.
step "A follows a link and comes back"
key "$a_root" f20
proxy_fetch "link followed" "$web/wmlc/next.wmlc"
sleep 3
shot a browse_next
key "$a_root" dual 3
shot a browse_back

step "A fills the form and sends it"
# Select edits the field (a capital first, then small letters); the down
# key leaves it.
key "$a_root" f11
key "$a_root" f20
for presses in 2 66 66; do letter "$a_root" "$presses"; done
shot a browse_typed
key "$a_root" f11
key "$a_root" f11
key "$a_root" f20 1
shot a browse_chosen
key "$a_root" f11
key "$a_root" f20
for ((i = 0; i < 300; i++)); do grep -qF "POST $web/cgi-bin/echo HTTP/1.1" "$proxied" && break; sleep 0.1; done
check "form sent" "tinyproxy logged no POST $web/cgi-bin/echo" grep -qF "POST $web/cgi-bin/echo HTTP/1.1" "$proxied"
sleep 3
shot a browse_reply
key "$a_root" dual 3

step "A takes a cookie"
downs "$a_root" 6
key "$a_root" f20
proxy_fetch "cookie page" "$web/cgi-bin/cookie"
sleep 3
shot a browse_cookie
key "$a_root" dual 3

step "A opens an XHTML page"
downs "$a_root" 5
key "$a_root" f20
proxy_fetch "XHTML page" "$web/xhtml/road.html"
proxy_fetch "its picture" "$web/xhtml/dot.png"
proxy_fetch "its style sheet" "$web/xhtml/styled.css"
sleep 4
shot a browse_xhtml
downs "$a_root" 2
sleep 1
shot a browse_xhtml_down
key "$a_root" dual 3

step "A opens an https page for another host"
downs "$a_root" 8
key "$a_root" f20
sleep 6
shot a browse_other_host
# Only the power key leaves the prompt: it closes the browser.
key "$a_root" power 3

step "A's home page and link again, from the cache"
open_browser "browser session a third time"
shot a browse_home_cached
key "$a_root" f20 3
shot a browse_next_cached
key "$a_root" dual 3

step "A opens an https page of the test CA"
downs "$a_root" 7
key "$a_root" f20
sleep 6
shot a browse_secure

key "$a_root" power 3

# A push handed to A's push inbox as the browser reports one (the debug
# shell's "wappush"), listed in the WAP menu's inbox.
step "a push in A's inbox"
debug "$a_root" "wappush \"Lab news\" http://web.handset-lab/news" >> "$road/shell.txt"
check "push handed in" "the shell did not answer \"wappush: sent\" (browse/shell.txt)" grep -qF "wappush: sent" "$road/shell.txt"
sleep 1
# Menu, WAP, Inbox (the fifth item).
key "$a_root" f20
downs "$a_root" 7
key "$a_root" f20
downs "$a_root" 4
key "$a_root" f20 1
shot a browse_push_inbox
key "$a_root" f21 1
key "$a_root" f21 1

# A service indication compiled by xml2wbxml, in a WSP push (content type
# 0x2E, the browser's application id) to the WAP push port in 8-bit data,
# through the message centre: A takes the message.
step "a service indication over SMS to A"
printf '%s\n' '<?xml version="1.0"?>' \
  '<!DOCTYPE si PUBLIC "-//WAPFORUM//DTD SI 1.0//EN" "http://www.wapforum.org/DTD/si.dtd">' \
  "<si><indication href=\"$web/wmlc/next.wmlc\" si-id=\"road-1\">Lab news</indication></si>" > "$road/si.xml"
xml2wbxml -o "$road/si.wbxml" "$road/si.xml" >/dev/null 2>&1 || fail "SI compiled" "xml2wbxml refused browse/si.xml"
si_tpdu="$(python3 -c '
import sys
si = open(sys.argv[1], "rb").read()
ud = bytes([0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x03, 0xAE, 0xAF, 0x82]) + si
t = bytes([0x44, 4, 0x81, 0x74, 0x99, 0x00, 0x04, 0x03, 0x10, 0x40, 0x90, 0x03, 0x00, 0x00, len(ud)]) + ud
print(t.hex().upper())' "$road/si.wbxml")"
mark="$(lines)"
answer="$(printf 'deliver 4711 %s\n' "$si_tpdu" | socat -t 5 - "UNIX-CONNECT:$out/sim/smsc.sock" 2>/dev/null)"
[ "$answer" = ok ] || fail "deliver the SI" "the centre answered \"$answer\""
check "A takes the SI" "no receive_rsp from 4711 after the push" \
  wait_in "$sim_log" "smsc receive_rsp from=4711 result=0 cause=0" 30 "$mark"

step "the browse road's checks"
# The server's logs: the form's field as typed and the select's picked
# option, the cookie sent back on the next request, the home page
# and the link each fetched once over http, the https page once, the
# other host's never.
check "the echo got the name and the choice" "$(grep -m1 'form echo' "$out/web/lighttpd-error.log")" \
  grep -qF "form echo: POST /cgi-bin/echo body b'n=Ann&s=blue'" "$out/web/lighttpd-error.log"
check "cookie sent back" "the XHTML page's request carried no visit=1 (web/lighttpd-access.log)" \
  bash -c 'grep -F "GET /xhtml/road.html " "$1" | grep -qF "\"visit=1\""' _ "$access"
check "home page from the cache" "road.wmlc fetched $(count_in "$access" "GET /wmlc/road.wmlc ") times" \
  test "$(count_in "$access" "GET /wmlc/road.wmlc ")" = 1
check "link from the cache" "tinyproxy logged $(count_in "$proxied" "GET $web/wmlc/next.wmlc ") fetches of next.wmlc" \
  test "$(count_in "$proxied" "GET $web/wmlc/next.wmlc ")" = 1
check "https through the proxy" "tinyproxy logged no CONNECT to 8443" grep -qF "CONNECT $web_addr:8443 " "$proxied"
check "https page served" "no second GET /wmlc/next.wmlc (the https one) in web/lighttpd-access.log" \
  test "$(count_in "$access" "GET /wmlc/next.wmlc ")" = 2
check "other host's page not served" "$(count_in "$access" "GET") requests in the access log, not 9" \
  test "$(count_in "$access" "GET") $(count_in "$access" "POST")" = "8 1"
# The XHTML page's words and link in reading order, as A's two screens
# show them (browse_xhtml, browse_xhtml_down), against lynx's.
lynx -dump -nolist "$web/xhtml/road.html" > "$road/lynx.txt" 2>&1
lynx -dump -listonly "$web/xhtml/road.html" > "$road/lynx_links.txt" 2>&1
shown="Road Text by the dot. One Two Three Four A note. Next page"
read_words="$(tr -s ' \n' '  ' < "$road/lynx.txt" | sed 's/^ //; s/ $//')"
check "XHTML words as lynx reads them" "lynx read \"$read_words\"" test "$read_words" = "$shown"
check "XHTML link as lynx lists it" "$(grep -m1 '1\.' "$road/lynx_links.txt")" \
  grep -qF "1. $web/xhtml/next.html" "$road/lynx_links.txt"
# The captures dissect clean: nothing malformed, no error.
ras="$(awk '$1 == "ras" { print $2 }' "$out/sim/ready")"
for pcap in "$out/sim/call-server.pcap"; do
  bad="$(tshark -n -r "$pcap" -d "udp.port==${ras:-1719},h225" -Y '_ws.malformed || _ws.expert.severity == error' 2>/dev/null | head -n 1)"
  check "$(basename "$pcap") dissects clean" "$bad" test -z "$bad"
done
# No secret of the site (its password, or the Basic credentials made of
# it) in any log or capture.
site_password="$(head -n 1 "$out/web/password")"
basic="$(printf 'tester:%s' "$site_password" | base64)"
logs=()
while IFS= read -r f; do logs+=("$f"); done < <(find "$out/a" "$out/b" "$out/sim" "$out/web" "$road" -type f \
  \( -name '*.log' -o -name '*.pcap' -o -name '*.out' -o -name '*.txt' \))
check "no site secret in the logs" "$(grep -lF -e "$site_password" -e "$basic" "${logs[@]}" | head -n 1)" \
  bash -c '! grep -qF -e "$1" -e "$2" "${@:3}"' _ "$site_password" "$basic" "${logs[@]}"

# The screens against their golden pictures: the edited field's cursor
# and the inbox entry's scrolling address left out.
golden a/browse_editor e2e_wap_home_editor
golden a/browse_home e2e_road_browse_home
golden a/browse_next e2e_road_browse_next
golden a/browse_back e2e_road_browse_home
golden a/browse_typed e2e_road_browse_typed 66,36,38,18
golden a/browse_chosen e2e_road_browse_chosen
golden a/browse_reply e2e_road_browse_reply
golden a/browse_cookie e2e_road_browse_cookie
golden a/browse_xhtml e2e_road_browse_xhtml
golden a/browse_xhtml_down e2e_road_browse_xhtml_down
golden a/browse_other_host e2e_browser_web_wrong_host
golden a/browse_home_cached e2e_road_browse_home_cached
golden a/browse_next_cached e2e_road_browse_next
golden a/browse_secure e2e_road_browse_next
golden a/browse_push_inbox e2e_road_browse_push_inbox 16,18,104,16
