"""The management-server peer: its WBXML documents read by tshark's WBXML
dissector, and sessions over HTTPS (test CA) and through tinyproxy played
by Python's HTTP client, good replies passing and wrong ones failing."""

import http.client
import os
import re
import shutil
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

TOOL_DIR = sys.argv.pop(1)
TOOL = os.path.join(TOOL_DIR, "mmc_server")
WEB_PEERS = os.path.join(os.path.dirname(TOOL_DIR), "web-peers")
SCRIPTS = os.path.join(TOOL_DIR, "scripts")
ADDRESS = "127.0.0.238"
sys.path.insert(0, TOOL_DIR)
import mmc_codec  # noqa: E402


def pcap_of_response(body, ctype):
    """One HTTP exchange as a pcap of two TCP segments."""
    def segment(src, dst, sport, dport, payload):
        tcp = struct.pack("!HHIIBBHHH", sport, dport, 1, 1, 0x50, 0x18, 65535, 0, 0) + payload
        return struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp), 1, 0, 64, 6, 0, bytes(src), bytes(dst)) + tcp
    server, client = [127, 0, 0, 254], [127, 0, 0, 1]
    response = (b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                % (ctype.encode(), len(body))) + body
    packets = [segment(client, server, 40000, 80, b"GET /mmc HTTP/1.1\r\nHost: s\r\n\r\n"),
               segment(server, client, 80, 40000, response)]
    out = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101)
    for p in packets:
        out += struct.pack("<IIII", 0, 0, len(p), len(p)) + p
    return out


ROW = re.compile(r"^\s*\d*\s*\|\s*(Tag|Attr)\s*\|\s*(?:[TA]\s+(\d+)|[TA] -->\s+(\d+))\s*\|\s*(.*?)\s*\|\s?(.*)$")


def tshark_elements(pcap):
    """The elements tshark's dissector finds, attributes rebuilt through the
    server's code pages: [(tag token, [(name, value)])], and the public id."""
    out = subprocess.run(["tshark", "-r", pcap, "-V", "-O", "wbxml"], capture_output=True, text=True,
                         check=True).stdout
    pid = re.search(r"Public Identifier \((?:known|unknown)\): .*\((0x[0-9a-f]+)\)", out)
    pid_text = re.search(r'Public ID: "([^"]*)"', out)
    elements, tag_page, attr_page = [], 0, 0
    for line in out.splitlines():
        m = ROW.match(line)
        if not m:
            continue
        state, page, switch, what, render = m.groups()
        if switch is not None:
            if state == "Tag":
                tag_page = int(switch)
            else:
                attr_page = int(switch)
            continue
        page = int(page)
        t = re.match(r"Known Tag 0x([0-9A-F]{2})", what)
        if t:
            elements.append((int(t.group(1), 16), []))
            continue
        if state != "Attr":
            continue
        attrs = elements[-1][1]
        s = re.search(r"attrStart_0x([0-9A-F]{2})", render)
        v = re.search(r"attrValue_0x([0-9A-F]{2})", render)
        if s:
            name, _, prefix = mmc_codec.STARTS[(page, int(s.group(1), 16))].partition("=")
            attrs.append([name, prefix])
        elif v:
            attrs[-1][1] += mmc_codec.VALUES[(page, int(v.group(1), 16))]
        elif what.startswith("STR_I"):
            attrs[-1][1] += render.strip()[1:-1]
        elif what.startswith("LITERAL"):
            attrs.append([re.search(r"<(\S+) />", render).group(1), ""])
    return elements, (pid.group(1) if pid else None), (pid_text.group(1) if pid_text else None)


class Documents(unittest.TestCase):
    """Every script's WBXML documents, as tshark splits them."""

    def test_tshark_reads_every_document(self):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        checked = 0
        for name in sorted(os.listdir(SCRIPTS)):
            with open(os.path.join(SCRIPTS, name)) as f:
                steps = mmc_codec.parse_script(f.read())
            play = mmc_codec.Play(steps, "http://127.0.0.254:8090/mmc/x/status")
            play.vars["session"] = "5000"
            for i, step in enumerate(s for s in steps if s["kind"] == "document"):
                data, _, doc = play.document(step)
                data = mmc_codec.encode_wbxml(doc)
                pcap = os.path.join(tmp, "%s-%d.pcap" % (name, i))
                with open(pcap, "wb") as f:
                    f.write(pcap_of_response(data, "application/vnd.wap.wbxml"))
                elements, pid, pid_text = tshark_elements(pcap)
                with self.subTest(script=name, document=i + 1):
                    self.assertEqual([e[0] for e in elements], [0x05] + [0x06] * len(doc["methods"]))
                    got = [[tuple(a) for a in e[1]] for e in elements]
                    self.assertEqual(got, [doc["root"]] + doc["methods"])
                    if isinstance(doc["public_id"], int):
                        self.assertEqual(int(pid, 16), doc["public_id"])
                    else:
                        self.assertIn("MMC 2.0", pid_text)
                    # The server's own reader agrees.
                    _, tree = mmc_codec.decode_wbxml(data)
                    own = [[(n, v) for n, v in tree["attrs"] if n != "object-token"]]
                    own += [[(n, v) for n, v in c["attrs"] if n != "object-token"] for c in tree["children"]]
                    self.assertEqual(own, got)
                checked += 1
        self.assertGreater(checked, 10)

    def test_predefined_objects_and_value_tokens(self):
        # Tokens the document format lists, one per region of the pages.
        cases = [
            ("phone:prov.network.pin", 0, 0x20), ("phone:proxy..2.address..1.wdp", 0, 0x27),
            ("phone:proxy..2.bearer..2.ap..1.addrtype", 0, 0x52), ("phone:proxy..0.bearer..0.ap..0.address", 0, 0x53),
            ("phone:proxy..1.bearer..0.ap..0.username", 0, 0x7D),
            ("phone:proxy..1.bearer..1.ap..1.username", 1, 0x10), ("phone:proxy..2.bearer..2.ap..1.script", 1, 0x3C),
            ("browser:proxy..2.presence.filter", 1, 0x6D), ("phone:CALL_GROUP_TONE", 2, 0x24),
            ("phone:cdma.is683.result", 2, 0x36), ("phone:SERVICE_SELECTION", 2, 0x53), ("phone:gsm.li", 2, 0x60),
        ]
        for name, page, token in cases:
            with self.subTest(object=name):
                self.assertEqual(mmc_codec.START_BY_TEXT["object=" + name], (page, token))
        self.assertEqual(sum(1 for p, _ in mmc_codec.STARTS if p == 0) + sum(1 for p, _ in mmc_codec.VALUES if p == 0),
                         142)
        self.assertEqual(sum(1 for p, _ in mmc_codec.STARTS if p == 1) + sum(1 for p, _ in mmc_codec.VALUES if p == 1)
                         + 7, 93)  # page 1's 0xC1 stands for seven texts
        self.assertEqual(sum(1 for p, _ in mmc_codec.STARTS if p == 2), 49)


def xml_reply(mmc, mmc_id, details):
    lines = ["<mmc>", '<status mmc="%s" %s>' % (mmc, 'mmcID="%s"' % mmc_id if mmc_id else "")]
    for d in details:
        lines.append("<detail " + "\n".join('%s="%s"' % kv for kv in d) + "/>")
    lines += ["</status>", "</mmc>"]
    return "\n".join(lines).encode()


def multipart(ctype, reply, parts=()):
    body = (b"----RE.Zizizur.Boundary\r\nContent-Type: %s\r\nContent-Id: <element.7@handset.mmc>\r\n\r\n"
            % ctype.encode()) + reply
    for cid, ptype, data in parts:
        body += (b"\r\n----RE.Zizizur.Boundary\r\nContent-Type: %s\r\nContent-Id: <%s>\r\n\r\n"
                 % (ptype.encode(), cid.encode())) + data
    body += b"\r\n----RE.Zizizur.Boundary--\r\n"
    header = 'multipart/related; boundary="--RE.Zizizur.Boundary"; type="%s"; start="<element.7@handset.mmc>"' % ctype
    return header, body


def s(text):
    return b"\x03" + text.encode() + b"\x00"


class Checks(unittest.TestCase):
    """The checker refuses what a faulty handset could post."""

    SCRIPT = ("document mmcID=s-1\nmethod id=1 name=read object=browser:client.id\n"
              "expect mmc=OK\ndetail id=1 name=read value=v result=ok\nend\n")

    @staticmethod
    def reply(pid=b"\xa2\x0c", mmc=b"\x1b", mmc_id=b"s-1", details=1):
        out = b"\x01" + pid + b"\x00\x00\x45\xc7" + mmc
        if mmc_id:
            out += b"\x00\x02\x72\x00\x00" + s(mmc_id.decode())
        out += b"\x01"
        for _ in range(details):
            out += b"\x88\x1d" + s("1") + b"\x10\x0b" + s("v") + b"\x18\x01"
        return out + b"\x01\x01"

    def play(self, header, body):
        play = mmc_codec.Play(mmc_codec.parse_script(self.SCRIPT), "http://x/st")
        response, _ = play.on_reply(header, body)
        self.assertEqual(response[0], "end")
        return play.failures

    def test_good_reply_passes(self):
        self.assertEqual(self.play(*multipart(mmc_codec.WBXML_TYPE, self.reply())), [])

    def test_faults_are_named(self):
        header, body = multipart(mmc_codec.WBXML_TYPE, self.reply())
        cases = [
            (header.replace('boundary="--RE', 'boundary="--XX'), body.replace(b"--RE", b"--XX"), "boundary"),
            (header.replace('type="application/vnd.rireride.mmc-wbxml"', 'type="text/xml"'), body,
             "type parameter"),
            (header.replace('start="<element.7', 'start="<element.9'), body, "names no first part"),
            (header, multipart(mmc_codec.WBXML_TYPE, self.reply(pid=b"\xa2\x06"))[1], "public id"),
            (header, multipart(mmc_codec.WBXML_TYPE, self.reply(mmc_id=b"s-2"))[1], "mmcID 's-2'"),
            (header, multipart(mmc_codec.WBXML_TYPE, self.reply(mmc_id=None))[1], "mmcID None"),
            (header, multipart(mmc_codec.WBXML_TYPE, self.reply(mmc=b"\x1c"))[1], "results give ok"),
            (header, multipart(mmc_codec.WBXML_TYPE, self.reply(details=2))[1], "2 details, expected 1"),
            (header, multipart(mmc_codec.WBXML_TYPE, self.reply()[:-3])[1], "ends early"),
            ("text/plain", b"OK", "not multipart"),
        ]
        for h, b, problem in cases:
            with self.subTest(problem=problem):
                failures = self.play(h, b)
                self.assertTrue(any(problem in f for f in failures), failures)


class Sessions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.state = cls.dir.name
        cls.out = open(os.path.join(cls.state, "web-peers.out"), "w+")
        cls.proc = subprocess.Popen([WEB_PEERS, "--state", cls.state, "--address", ADDRESS],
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
        cls.tls = ssl.create_default_context(cafile=os.path.join(cls.state, "pki", "ca.pem"))

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            cls.proc.terminate()
            cls.proc.wait()
        cls.out.close()
        cls.dir.cleanup()

    def https(self, method, path, body=None, headers=None):
        c = http.client.HTTPSConnection(ADDRESS, 8453, context=self.tls, timeout=10)
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r, data

    def proxied(self, method, url, body=None, headers=None):
        c = http.client.HTTPConnection(ADDRESS, 8888, timeout=10)
        c.request(method, url, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r, data

    def log(self):
        with open(os.path.join(self.state, "mmc-server.log")) as f:
            return f.read()

    def test_xml_session_over_https(self):
        r, doc = self.https("GET", "/mmc/read")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("Content-Type"), mmc_codec.XML_TYPE)
        self.assertEqual(r.getheader("x-up-proxy-trust"), "1")
        uri = re.search(rb'status-uri="([^"]*)"', doc).group(1).decode()
        self.assertEqual(uri, "https://%s:8453/mmc/read/status" % ADDRESS)
        self.assertIn(b'name="read"', doc)
        reply = xml_reply("WARNING", "read-1", [
            [("id", "1"), ("name", "read"), ("object", "browser:client.id"), ("value", "lab-handset"),
             ("result", "ok")],
            [("id", "2"), ("name", "read"), ("object", "browser:boot.url"), ("value", "http://x/"), ("result", "ok")],
            [("id", "3"), ("name", "read"), ("object", "browser:no.such.object"), ("value", ""),
             ("result", "UnknownObject")],
            [("id", "4"), ("name", "read"), ("object", "phone:logo.image"),
             ("valueref", "cid:element.8@handset.mmc"), ("result", "ok")]])
        header, body = multipart(mmc_codec.XML_TYPE, reply,
                                 [("element.8@handset.mmc", "image/png", b"\x89PNG logo bytes")])
        r, data = self.https("POST", "/mmc/read/status", body, {"Content-Type": header})
        self.assertEqual((r.status, r.getheader("Content-Type"), data), (200, "text/plain", b"OK\n"))
        r, data = self.https("GET", "/mmc/read/result")
        self.assertEqual(data, b"passed\n")
        log = self.log()
        self.assertIn("session read: started over https", log)
        self.assertIn('<detail id="3" name="read" object="browser:no.such.object" value="" result="UnknownObject"/>',
                      log)
        self.assertIn("session read: passed", log)

    def test_wbxml_session_through_tinyproxy(self):
        base = "http://%s:8090/mmc/write-commit" % ADDRESS
        r, doc = self.proxied("GET", base)
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("x-up-proxy-trust"), "1")
        self.assertEqual(r.getheader("Content-Type"), mmc_codec.WBXML_TYPE)
        self.assertIn(b"commit-1", doc)
        with open(os.path.join(self.state, "tinyproxy.log")) as f:
            self.assertIn("/mmc/write-commit", f.read())
        # The handset's reply: OK with the session's id, commit ok, the read's value.
        reply = (b"\x01\xa2\x0c\x00\x00\x45\xc7\x1b\x00\x02\x72\x00\x00" + s("commit-1") + b"\x01"
                 + b"\x88\x1d" + s("2") + b"\x11\x18\x01"
                 + b"\x88\x1d" + s("3") + b"\x10\x00\x01\x57\x00\x00\x0b" + s("lab-commit-7") + b"\x18\x01"
                 + b"\x01\x01")
        header, body = multipart(mmc_codec.WBXML_TYPE, reply)
        r, doc2 = self.proxied("POST", base + "/status", body, {"Content-Type": header})
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("x-up-proxy-trust"), "1")
        _, tree = mmc_codec.decode_wbxml(doc2)
        self.assertEqual(dict(tree["attrs"])["mmcID"], "commit-1")
        r, data = self.proxied("GET", base + "/result")
        self.assertEqual(data, b"running\n")
        # A wrong second reply: the read's value differs and the overall word
        # does not follow from the results.
        reply = (b"\x01\xa2\x0c\x00\x00\x45\xc7\x1b\x01"
                 + b"\x88\x1d" + s("4") + b"\x10\x0b" + s("lab-handset") + b"\x18\x01"
                 + b"\x88\x1d" + s("5") + b"\x12\x19\x01\x01\x01")
        header, body = multipart(mmc_codec.WBXML_TYPE, reply)
        r, data = self.proxied("POST", base + "/status", body, {"Content-Type": header})
        self.assertEqual((r.status, r.getheader("Content-Type")), (200, "text/vnd.wap.wml"))
        r, data = self.proxied("GET", base + "/result")
        text = data.decode()
        self.assertTrue(text.startswith("failed\n"), text)
        self.assertIn("value='lab-handset', expected 'lab-commit-7'", text)
        self.assertIn("mmc=ok but the results give error", text)
        self.assertIn("check failed", self.log())

    def test_bad_requests(self):
        for path in ("/mmc/../etc", "/mmc/no-such-script", "/elsewhere"):
            with self.subTest(path=path):
                r, _ = self.https("GET", path)
                self.assertEqual(r.status, 404)
        header, body = multipart(mmc_codec.WBXML_TYPE, b"\x01\xa2\x0c\x00\x00\x45")
        self.https("GET", "/mmc/confirm-yes")
        r, _ = self.https("POST", "/mmc/confirm-yes/status", body, {"Content-Type": header})
        r, data = self.https("GET", "/mmc/confirm-yes/result")
        self.assertIn(b"document ends early", data)


if __name__ == "__main__":
    unittest.main(verbosity=2)
