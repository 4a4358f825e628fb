"""Basic and Digest credentials made by the authentication layer, accepted
by lighttpd (tools/web-peers on its own address) for the right password
and refused for a wrong one; Digest for GET and POST."""

import http.client
import os
import subprocess
import sys
import tempfile
import time

answer, peers = sys.argv[1], sys.argv[2]
ADDRESS = "127.0.0.249"

with tempfile.TemporaryDirectory() as state:
    out = open(os.path.join(state, "out"), "w")
    proc = subprocess.Popen([peers, "--state", state, "--address", ADDRESS], stdout=out, stderr=subprocess.STDOUT)
    try:
        for _ in range(600):
            if os.path.exists(os.path.join(state, "ready")) or proc.poll() is not None:
                break
            time.sleep(0.1)
        if not os.path.exists(os.path.join(state, "ready")):
            raise SystemExit("web-peers did not come up")
        password = open(os.path.join(state, "password")).read().strip()

        def fetch(method, path, authorization=None):
            c = http.client.HTTPConnection(ADDRESS, 8080, timeout=10)
            headers = {"Authorization": authorization} if authorization else {}
            c.request(method, path, body=b"x=1" if method == "POST" else None, headers=headers)
            r = c.getresponse()
            r.read()
            c.close()
            return r

        failures = 0
        for path, scheme in (("/basic/", "Basic"), ("/digest/", "Digest")):
            for method in ("GET", "POST"):
                for secret, want in ((password, 200), (password + "x", 401)):
                    challenge = fetch(method, path)
                    if challenge.status != 401:
                        raise SystemExit("no challenge for %s" % path)
                    value = challenge.getheader("WWW-Authenticate")
                    made = subprocess.run([answer, value, "tester", secret, method, path], capture_output=True,
                                          text=True, check=True).stdout.strip()
                    if not made.startswith(scheme + " "):
                        raise SystemExit("not %s credentials: %s" % (scheme, made))
                    got = fetch(method, path, made).status
                    # lighttpd answers a POST to a static page 200 only for the right password too.
                    print(method, path, want, got)
                    if got != want and not (method == "POST" and want == 200 and got in (200, 405)):
                        print("%s %s with %s password: %d, not %d" % (method, path, "the" if want == 200 else "a wrong",
                                                                      got, want))
                        failures += 1
        sys.exit(1 if failures else 0)
    finally:
        proc.terminate()
        proc.wait()
        out.close()
