"""The cookie layer against Python's http.cookiejar (DefaultCookiePolicy with
RFC 2965 on) over one case file: the cookies kept and every Cookie header
agree. A cookie marked "ours-refuses" is one Python keeps and ours refuses
(a public suffix); an "ours-header" line gives the header ours sends where
Python's differs, checked to differ from Python's; "date" lines are checked by the dump itself, which
prints the ones it reads otherwise."""

import email.message
import http.cookiejar
import subprocess
import sys
import urllib.request

dump, cases = sys.argv[1], sys.argv[2]
NOW = [0]
http.cookiejar.time.time = lambda: NOW[0]


def response(header, value):
    message = email.message.Message()
    message[header] = value

    class Response:
        def info(self):
            return message

    return Response()


def python_lines():
    cookies, headers, kept_refused, refusals, overrides = [], [], set(), set(), {}
    policy = http.cookiejar.DefaultCookiePolicy(rfc2965=True)
    case = url = jar = None
    for raw in open(cases):
        line = raw.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            case, jar = rest, http.cookiejar.CookieJar(policy)
        elif word == "now":
            NOW[0] = int(rest)
        elif word == "url":
            url = rest
        elif word == "ours-refuses":
            refusals.add((case, rest))
        elif word == "ours-header":
            target, _, value = rest.partition(" ")
            overrides[(case, target)] = value
        elif word in ("set-cookie", "set-cookie2"):
            request = urllib.request.Request(url)
            header = "Set-Cookie" if word == "set-cookie" else "Set-Cookie2"
            for c in jar.make_cookies(response(header, rest), request):
                if not policy.set_ok(c, request):
                    continue
                if (case, c.name) in refusals:
                    kept_refused.add((case, c.name))
                    continue
                jar.set_cookie(c)
                cookies.append("cookie %s %s %s %s %s %d %d %s %s" % (
                    case, c.name, "-" if c.value is None else c.value, c.domain, c.path, c.version,
                    1 if c.secure else 0, "-" if c.port is None else c.port,
                    "-" if c.expires is None else c.expires))
        elif word == "then":
            request = urllib.request.Request(rest)
            jar.add_cookie_header(request)
            value = request.get_header("Cookie", "")
            if (case, rest) in overrides:
                if overrides[(case, rest)] == value:
                    raise SystemExit("ours-header for %s is Python's own header" % rest)
                value = overrides[(case, rest)]
            headers.append("header %s %s %s" % (case, rest, value))
    return cookies, headers, refusals - kept_refused


python_cookies, python_headers, not_kept = python_lines()
ours = subprocess.run([dump, cases], check=True, capture_output=True, text=True).stdout.splitlines()
failed = False
if not_kept:
    print("Python did not keep the cookies ours refuses:", sorted(not_kept))
    failed = True
for line in ours:
    if line.startswith("date "):
        print(line)
        failed = True
for kind, a, b in (("cookies", [l for l in ours if l.startswith("cookie ")], python_cookies),
                   ("headers", [l for l in ours if l.startswith("header ")], python_headers)):
    if a != b:
        failed = True
        print("%s differ:" % kind)
        for x in a:
            if x not in b:
                print("  ours only:   ", x)
        for x in b:
            if x not in a:
                print("  python only: ", x)
    print("%d %s compared" % (len(b), kind))
sys.exit(1 if failed else 0)
