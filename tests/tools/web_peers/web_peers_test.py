"""The browser's test peers: pages, compression, validators, redirects,
authentication, the form echo, certificates and the proxies, checked with
Python's own HTTP and TLS clients; the peers stop on SIGTERM."""

import base64
import gzip
import http.client
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

TOOL = sys.argv.pop(1)
SITE = os.path.join(os.path.dirname(TOOL), "web_peers", "site")
ADDRESS = "127.0.0.250"


class WebPeers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.state = cls.dir.name
        cls.out = open(os.path.join(cls.state, "web-peers.out"), "w+")
        cls.proc = subprocess.Popen([TOOL, "--state", cls.state, "--address", ADDRESS],
                                    stdout=cls.out, stderr=subprocess.STDOUT)
        ready = os.path.join(cls.state, "ready")
        for _ in range(600):
            if os.path.exists(ready) or cls.proc.poll() is not None:
                break
            time.sleep(0.1)
        if not os.path.exists(ready):
            cls.proc.kill()
            cls.out.seek(0)
            raise RuntimeError("web-peers did not come up: %s" % cls.out.read())
        with open(os.path.join(cls.state, "password")) as f:
            cls.password = f.read().strip()
        cls.ca = os.path.join(cls.state, "pki", "ca.pem")

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            cls.proc.kill()
            cls.proc.wait()
        cls.out.close()
        cls.dir.cleanup()

    def get(self, path, port=8080, method="GET", body=None, headers=None):
        c = http.client.HTTPConnection(ADDRESS, port, timeout=10)
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r, data

    def log(self, name):
        with open(os.path.join(self.state, name), errors="replace") as f:
            return f.read()

    def wait_log(self, name, text):
        # The server writes its access log in blocks, about once a second.
        for _ in range(100):
            if text in self.log(name):
                return True
            time.sleep(0.1)
        return False

    def test_pages_compression_and_validators(self):
        r, data = self.get("/")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("Content-Type"), "text/vnd.wap.wml")
        with open(os.path.join(SITE, "index.wml"), "rb") as f:
            self.assertEqual(data, f.read())
        with open(os.path.join(SITE, "long.txt"), "rb") as f:
            text = f.read()
        r, data = self.get("/long.txt", headers={"Accept-Encoding": "gzip"})
        self.assertEqual(r.getheader("Content-Encoding"), "gzip")
        self.assertEqual(gzip.decompress(data), text)
        r, data = self.get("/long.txt", headers={"Accept-Encoding": "deflate"})
        self.assertEqual(r.getheader("Content-Encoding"), "deflate")
        etag = r.getheader("ETag")
        self.assertTrue(etag)
        r, _ = self.get("/long.txt", headers={"Accept-Encoding": "deflate", "If-None-Match": etag})
        self.assertEqual(r.status, 304)

    def test_redirects(self):
        for code in (301, 302, 303):
            r, _ = self.get("/r%d" % code)
            self.assertEqual(r.status, code)
            self.assertEqual(r.getheader("Location"), "/index.wml")
        r, _ = self.get("/r307", method="POST", body=b"q=1")
        self.assertEqual(r.status, 307)
        self.assertEqual(r.getheader("Location"), "/cgi-bin/echo")

    def test_basic_and_digest(self):
        r, _ = self.get("/basic/")
        self.assertEqual(r.status, 401)
        self.assertIn("Basic", r.getheader("WWW-Authenticate"))
        for password, status in ((self.password, 200), (self.password + "x", 401)):
            token = base64.b64encode(("tester:" + password).encode()).decode()
            r, _ = self.get("/basic/", headers={"Authorization": "Basic " + token})
            self.assertEqual(r.status, status)
        r, _ = self.get("/digest/")
        self.assertEqual(r.status, 401)
        self.assertIn('Digest realm="handset-lab"', r.getheader("WWW-Authenticate"))
        manager = urllib.request.HTTPPasswordMgrWithDefaultRealm()
        manager.add_password(None, "http://%s:8080/digest/" % ADDRESS, "tester", self.password)
        opener = urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(manager))
        with opener.open("http://%s:8080/digest/" % ADDRESS, timeout=10) as r:
            self.assertEqual(r.status, 200)
            self.assertIn(b"Digest authentication", r.read())
        # Neither the password nor its Basic form is logged.
        self.wait_log("lighttpd-access.log", "/digest/")
        basic = base64.b64encode(("tester:" + self.password).encode()).decode()
        for name in ("lighttpd-access.log", "lighttpd-error.log", "tinyproxy.log", "tinyproxy-auth.log"):
            for secret in (self.password, basic):
                self.assertNotIn(secret, self.log(name), name)

    def test_form_echo_and_cookie(self):
        r, data = self.get("/cgi-bin/echo?x=1", method="POST", body=b"q=ab&c=on",
                           headers={"Content-Type": "application/x-www-form-urlencoded", "Referer": "http://a/b"})
        self.assertEqual(r.status, 200)
        lines = data.decode().splitlines()
        self.assertIn("method POST", lines)
        self.assertIn("query x=1", lines)
        self.assertIn("header Referer: http://a/b", lines)
        self.assertIn("body q=ab&c=on", lines)
        self.assertTrue(self.wait_log("lighttpd-error.log", "form echo: POST /cgi-bin/echo?x=1 body b'q=ab&c=on'"))
        r, data = self.get("/cgi-bin/cookie")
        self.assertEqual(r.getheader("Set-Cookie"), "visit=1; Path=/")
        r, data = self.get("/cgi-bin/cookie", headers={"Cookie": "visit=1"})
        self.assertEqual(data, b"cookies visit=1\n")
        r, data = self.get("/cgi-bin/cookie?keep")
        self.assertEqual(r.getheader("Set-Cookie"), "kept=1; Path=/; Max-Age=86400")
        self.assertEqual(r.getheader("Cache-Control"), "no-store")

    def test_certificates(self):
        cases = [
            (8443, None),
            (8444, "certificate has expired"),
            (8445, "IP address mismatch"),
            (8446, "unable to get local issuer certificate"),
            (8447, "self-signed certificate"),
        ]
        for port, error in cases:
            with self.subTest(port=port):
                context = ssl.create_default_context(cafile=self.ca)
                context.minimum_version = ssl.TLSVersion.TLSv1_2
                with socket.create_connection((ADDRESS, port), timeout=10) as raw:
                    if error is None:
                        with context.wrap_socket(raw, server_hostname=ADDRESS) as s:
                            s.sendall(b"GET / HTTP/1.0\r\nHost: x\r\n\r\n")
                            self.assertTrue(s.recv(64).startswith(b"HTTP/1.0 200"))
                    else:
                        with self.assertRaises(ssl.SSLCertVerificationError) as raised:
                            context.wrap_socket(raw, server_hostname=ADDRESS)
                        self.assertIn(error, raised.exception.verify_message)
        # The good certificate also names the test host.
        context = ssl.create_default_context(cafile=self.ca)
        with socket.create_connection((ADDRESS, 8443), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname="web.handset-lab"):
                pass
        # TLS below 1.2 is refused.
        old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        old.load_verify_locations(self.ca)
        old.check_hostname = False
        old.minimum_version = ssl.TLSVersion.TLSv1
        old.maximum_version = ssl.TLSVersion.TLSv1_1
        old.set_ciphers("DEFAULT:@SECLEVEL=0")
        with socket.create_connection((ADDRESS, 8443), timeout=10) as raw:
            with self.assertRaises(ssl.SSLError):
                old.wrap_socket(raw)
        with open(os.path.join(self.state, "pki", "ca.der"), "rb") as f:
            self.assertEqual(ssl.DER_cert_to_PEM_cert(f.read()).strip(), open(self.ca).read().strip())

    def test_proxies(self):
        url = "http://%s:8080/index.wml" % ADDRESS
        agent = "Handset/1.0 test"
        r, data = self.get(url, port=8888, headers={"User-Agent": agent})
        self.assertEqual(r.status, 200)
        self.assertIn(b"Test deck", data)
        self.assertTrue(self.wait_log("tinyproxy.log", "GET %s HTTP/1.1" % url))
        self.assertTrue(self.wait_log("lighttpd-access.log", agent))
        r, _ = self.get(url, port=8889)
        self.assertEqual(r.status, 407)
        self.assertIn("Basic", r.getheader("Proxy-Authenticate"))
        token = base64.b64encode(("tester:" + self.password).encode()).decode()
        r, _ = self.get(url, port=8889, headers={"Proxy-Authorization": "Basic " + token})
        self.assertEqual(r.status, 200)

    def test_zz_sigterm_stops_every_peer(self):
        with open(os.path.join(self.state, "pids")) as f:
            pids = [int(p) for p in f.read().split()]
        self.assertEqual(len(pids), 4)  # lighttpd, two tinyproxy, mmc_server
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(timeout=10), 0)
        for pid in pids:
            self.assertFalse(os.path.exists("/proc/%d" % pid) and
                             open("/proc/%d/stat" % pid).read().split()[2] != "Z", pid)
        self.assertFalse(os.path.exists(os.path.join(self.state, "ready")))


if __name__ == "__main__":
    unittest.main()
