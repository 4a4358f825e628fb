#!/usr/bin/python3
"""The MMS relay against its peers' readers: a message its client sends is
confirmed (128; 132 for an unknown number), pushed to each recipient as
WSP push in 8-bit SMS DELIVERs that a stand-in message centre receives
(IE 5 with port 2948 in every segment, 8-bit concatenation with middle
segments of exactly 128 payload bytes, or 16-bit references), served on
GET, and answered with a delivery report when asked. tshark's gsm_sms, wsp
and mmse read every segment and every PDU of the relay's captures field by
field; raw mode plays its script byte for byte.

  mms_relay_test.py RELAY_DIR
"""
import http.client
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

RELAY_DIR = sys.argv[1]
RELAY = os.path.join(RELAY_DIR, 'mms_relay')
sys.path.insert(0, RELAY_DIR)
import mms_pdu  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL', what)


class MessageCentre:
    """The control socket's stand-in: records "deliver EXT HEX" lines."""

    def __init__(self, path):
        self.lines = []
        self.s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.s.bind(path)
        self.s.listen(8)
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            c, _ = self.s.accept()
            data = b''
            while not data.endswith(b'\n'):
                b = c.recv(4096)
                if not b:
                    break
                data += b
            self.lines.append(data.decode().strip())
            c.sendall(b'ok\n')
            c.close()

    def wait(self, count, timeout=10):
        end = time.time() + timeout
        while len(self.lines) < count and time.time() < end:
            time.sleep(0.05)
        return self.lines[:]


def start(state, *extra):
    os.makedirs(state, exist_ok=True)
    p = subprocess.Popen([sys.executable, RELAY, 'serve', '--state', state, '--lines', '4711,4712,4713'] +
                         list(extra))
    ready = os.path.join(state, 'mms-relay.ready')
    for _ in range(200):
        if os.path.exists(ready):
            break
        time.sleep(0.05)
    return p, open(os.path.join(state, 'mms-relay.url')).read().strip()


def tshark(path, fields, *extra):
    args = ['tshark', '-r', path, '-T', 'fields', '-E', 'separator=\t', '-E', 'occurrence=a',
            '-E', 'aggregator=,'] + list(extra)
    for f in fields:
        args += ['-e', f]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return [dict(zip(fields, line.split('\t'))) for line in out.splitlines()]


def num(v):
    return int(v, 16) if v.startswith('0x') else int(v)


def segments_of(lines, ext):
    return [bytes.fromhex(l.split()[2]) for l in lines if l.split()[1] == ext]


def user_data(tpdu):
    oa_digits = tpdu[1]
    at = 1 + 2 + (oa_digits + 1) // 2 + 2 + 7
    check(tpdu[0] & 0x43 == 0x40, 'DELIVER with UDHI: %02x' % tpdu[0])
    check(tpdu[at - 8] == 0x04, 'DCS 8-bit data')
    return tpdu[at + 1:at + 1 + tpdu[at]]


def check_segments(segs, concat):
    total = len(segs)
    payload = b''
    for k, seg in enumerate(segs, 1):
        ud = user_data(seg)
        udh = ud[1:1 + ud[0]]
        check(udh[:6] == bytes([5, 4, 0x0B, 0x84, 0x23, 0xF0]), 'IE 5, port 2948, in segment %d' % k)
        if total > 1:
            if concat == 8:
                check(udh[6:] == bytes([0, 3, udh[8], total, k]), '8-bit concatenation in segment %d' % k)
            else:
                check(udh[6:8] == bytes([8, 4]) and udh[10:] == bytes([total, k]),
                      '16-bit concatenation in segment %d' % k)
            if k < total:
                check(len(ud) == 140, 'segment %d fills 140 octets' % k)
                check(len(ud) - 1 - ud[0] == (128 if concat == 8 else 127),
                      'segment %d payload %d' % (k, len(ud) - 1 - ud[0]))
        payload += ud[1 + ud[0]:]
    # WSP push: TID, type 6, headers length, content type, X-Wap-Application-Id.
    check(payload[1] == 0x06 and payload[3:3 + payload[2]] == b'\xbe\xaf\x84', 'WSP push head %s' % payload[:6].hex())
    return payload[3 + payload[2]:]


def main():
    tmp = tempfile.mkdtemp(prefix='mms-relay-')
    state = os.path.join(tmp, 'a')
    os.makedirs(state)
    mc = MessageCentre(os.path.join(state, 'smsc.sock'))
    relay, url = start(state)
    try:
        check(url.startswith('http://127.0.0.1:') and url.endswith('/mms'), 'URL %s' % url)
        subject = 'Long subject for three segments ' * 6
        out = subprocess.run([sys.executable, RELAY, 'send', url, '--from', '4711', '--to', '4712',
                              '--subject', subject, '--class', '130', '--priority', '130',
                              '--expiry', '3600', '--delivery-report', '--text', 'Hello B'],
                             capture_output=True, text=True, check=True).stdout
        conf = dict(l.split('\t') for l in out.splitlines())
        check(conf.get('message-type') == '129' and conf.get('response-status') == '128', 'send conf %s' % conf)
        out = subprocess.run([sys.executable, RELAY, 'send', url, '--from', '4711', '--to', '4799'],
                             capture_output=True, text=True, check=True).stdout
        check('response-status\t132' in out, 'unknown number answered 132: %s' % out)

        lines = mc.wait(3)
        segs = segments_of(lines, '4712')
        check(len(segs) == 3, 'three segments to 4712: %d' % len(segs))
        pdu = check_segments(segs, 8)
        headers = dict(mms_pdu.decode(pdu)[0])
        check(headers['message-type'] == 130 and headers['message-class'] == 130, 'notification %s' % headers)
        check(headers['from'] == '4711/TYPE=PLMN', 'From from the X-token: %s' % headers.get('from'))
        check(headers['expiry'] == [0, 3600], 'expiry %s' % headers.get('expiry'))
        location = headers['content-location']
        check(location.startswith(url + '/'), 'location on the relay: %s' % location)

        # Segments as tshark reads them: ports, parts, the reassembled push.
        rows = tshark(os.path.join(state, 'mms-relay-sms.pcap'),
                      ['gsm_sms.destination_port', 'gsm_sms.udh.mm.msg_part', 'gsm_sms.udh.mm.msg_parts',
                       'wsp.pdu_type', 'mmse.message_type', 'mmse.message_class.id', 'mmse.message_size',
                       'mmse.expiry.rel', 'mmse.content_location', 'mmse.from', '_ws.malformed', '_ws.expert'])
        check(len(rows) == 3, 'three frames: %d' % len(rows))
        for k, r in enumerate(rows, 1):
            check(r['gsm_sms.destination_port'] == '2948' and r['gsm_sms.udh.mm.msg_part'] == str(k), 'frame %d %s' % (k, r))
            check(not r['_ws.malformed'], 'frame %d malformed' % k)
        last = rows[-1]
        check(num(last['wsp.pdu_type']) == 6 and num(last['mmse.message_type']) == 130, 'push read %s' % last)
        check(num(last['mmse.message_class.id']) == 130 and last['mmse.expiry.rel'].startswith('3600'), 'class, expiry')
        check(last['mmse.content_location'] == location and last['mmse.from'] == '4711/TYPE=PLMN', 'location, from')

        # The retrieval and the answers.
        with urllib.request.urlopen(location, timeout=10) as r:
            check(r.headers['Content-Type'] == 'application/vnd.wap.mms-message', 'GET content type')
            conf = r.read()
        rh, body_at = mms_pdu.decode(conf)
        rh = dict(rh)
        check(rh['message-type'] == 132 and rh['priority'] == 130 and rh['subject'] == subject, 'retrieve %s' % rh)
        check(int(last['mmse.message_size']) == len(conf), 'size %s of %d' % (last['mmse.message_size'], len(conf)))
        check(body_at is not None and conf[body_at:body_at + 2] == b'\x84\xb3' and conf.endswith(b'Hello B'), 'body')
        req = urllib.request.Request(url, method='POST', data=mms_pdu.encode(
            [('message-type', 131), ('transaction-id', rh['transaction-id']), ('mms-version', 16), ('status', 129),
             ('report-allowed', 128)]), headers={'Content-Type': 'application/vnd.wap.mms-message'})
        with urllib.request.urlopen(req, timeout=10) as r:
            check(r.status == 200 and r.read() == b'', 'notify response answered 200, empty')
        with urllib.request.urlopen(urllib.request.Request(location, method='GET'), timeout=10) as r:
            pass
        req = urllib.request.Request(urllib.request.urlparse(url)._replace(path='/nothing').geturl())
        try:
            urllib.request.urlopen(req, timeout=10)
            check(False, 'unknown location is 404')
        except urllib.error.HTTPError as e:
            check(e.code == 404, 'unknown location %d' % e.code)
        # The sender asked for a report: an m-delivery-ind to 4711.
        lines = mc.wait(4)
        report = segments_of(lines, '4711')
        check(len(report) == 1, 'one delivery report segment: %d' % len(report))
        if report:
            rep = dict(mms_pdu.decode(check_segments(report, 8))[0])
            check(rep['message-type'] == 134 and rep['status'] == 129 and rep['to'] == '4712/TYPE=PLMN', 'report %s' % rep)

        # An acknowledgement is answered 200, empty; a report pushed when asked.
        req = urllib.request.Request(url, method='POST', data=mms_pdu.encode(
            [('message-type', 133), ('transaction-id', rh['transaction-id']), ('mms-version', 16),
             ('report-allowed', 129)]), headers={'Content-Type': 'application/vnd.wap.mms-message'})
        with urllib.request.urlopen(req, timeout=10) as r:
            check(r.status == 200 and r.read() == b'', 'acknowledgement answered 200, empty')
        out = subprocess.run([sys.executable, RELAY, 'delivery', url, '--to', '4711', '--message-id', 'm0042',
                              '--recipient', '4713/TYPE=PLMN', '--status', '130'],
                             capture_output=True, text=True, check=True).stdout
        check(out.strip() == 'ok', 'delivery asked: %s' % out)
        report = segments_of(mc.wait(5), '4711')
        check(len(report) == 2, 'asked report pushed: %d' % len(report))
        if len(report) == 2:
            rep = dict(mms_pdu.decode(check_segments(report[1:], 8))[0])
            check(rep['message-id'] == 'm0042' and rep['status'] == 130 and rep['to'] == '4713/TYPE=PLMN',
                  'asked report %s' % rep)

        # Every PDU on MM1, as tshark's http and mmse read the relay's capture.
        rows = tshark(os.path.join(state, 'mms-relay.pcap'),
                      ['http.request.method', 'http.response.code', 'mmse.message_type', 'mmse.response_status',
                       'mmse.priority', 'mmse.message_class.id', 'mmse.status', '_ws.malformed'], '-Y', 'http')
        kinds = [(r['http.request.method'] or r['http.response.code'],
                  num(r['mmse.message_type']) if r['mmse.message_type'] else None) for r in rows]
        check(('POST', 128) in kinds and ('200', 129) in kinds and ('200', 132) in kinds and ('POST', 131) in kinds,
              'exchanges %s' % kinds)
        check(not any(r['_ws.malformed'] for r in rows), 'MM1 capture dissects clean')
        for r in rows:
            if r['mmse.message_type'] and num(r['mmse.message_type']) == 132:
                check(num(r['mmse.priority']) == 130 and num(r['mmse.message_class.id']) == 130, 'retrieve fields %s' % r)
        log = open(os.path.join(state, 'mms-relay.log')).read()
        check('token=4 chars' in log and 'X-token: 4711' not in log, 'the token is logged by length only')
    finally:
        relay.terminate()
        relay.wait()

    # 16-bit references.
    state16 = os.path.join(tmp, 'b')
    os.makedirs(state16)
    mc16 = MessageCentre(os.path.join(state16, 'smsc.sock'))
    relay, url = start(state16, '--concat', '16')
    try:
        subprocess.run([sys.executable, RELAY, 'send', url, '--from', '4711', '--to', '4713', '--subject', 'x' * 150],
                       capture_output=True, check=True)
        segs = segments_of(mc16.wait(2), '4713')
        check(len(segs) == 2, '16-bit: two segments, %d' % len(segs))
        dict(mms_pdu.decode(check_segments(segs, 16))[0])
        rows = tshark(os.path.join(state16, 'mms-relay-sms.pcap'), ['mmse.message_type', '_ws.malformed'])
        check(rows and num(rows[-1]['mmse.message_type']) == 130, '16-bit push read by tshark')
    finally:
        relay.terminate()
        relay.wait()

    # Raw mode: the script's bytes, split and paused, then the close.
    stater = os.path.join(tmp, 'r')
    script = os.path.join(tmp, 'script')
    with open(script, 'w') as f:
        f.write('# split head, no length\nsend HTTP/1.1 200 OK\\r\\nContent-\npause 100\n'
                'send Type: text/plain\\r\\n\\r\\n\nhex 8c81\nfill 5\nclose\n---\nsend HTTP/1.1 503 Busy\\r\\n\\r\\n\n')
    relay, url = start(stater, '--raw', script)
    try:
        host, port = url[len('http://'):].split('/')[0].split(':')
        got = []
        for _ in range(3):
            s = socket.create_connection((host, int(port)))
            s.sendall(b'POST ' + url.encode() + b' HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc')
            data = b''
            while True:
                b = s.recv(4096)
                if not b:
                    break
                data += b
            got.append(data)
            s.close()
        check(got[0] == b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n\x8c\x81xxxxx', 'raw 1 %r' % got[0])
        check(got[1] == got[2] == b'HTTP/1.1 503 Busy\r\n\r\n', 'raw 2, 3 %r' % got[1:])
        log = open(os.path.join(stater, 'mms-relay.log')).read()
        check('length=3' in log, 'raw mode read the body')
    finally:
        relay.terminate()
        relay.wait()
    # The canned scripts, as Python's HTTP client reads them.
    scripts = os.path.join(RELAY_DIR, 'scripts')
    expect = {'split-head': 128, 'no-length': 128, 'chunked': 128, 'empty-200': b'', 'status-302': 302,
              'status-404': 404, 'status-418': 418, 'status-500': 500, 'status-503': 503,
              'early-close': 'short', 'oversize': 102401}
    check(sorted(expect) == sorted(f[:-len('.script')] for f in os.listdir(scripts)), 'scripts listed')
    class NoRedirect(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None

    opener = urllib.request.build_opener(NoRedirect)
    for name, want in sorted(expect.items()):
        st = os.path.join(tmp, 's-' + name)
        relay, url = start(st, '--raw', os.path.join(scripts, name + '.script'))
        try:
            req = urllib.request.Request(url, data=b'x', method='POST')
            try:
                with opener.open(req, timeout=10) as r:
                    body = r.read()
                if isinstance(want, int) and 200 < want < 600:
                    check(False, name)
                elif want == 128:
                    check(dict(mms_pdu.decode(body)[0]).get('response-status') == 128, '%s: %r' % (name, body))
                elif isinstance(want, int):
                    check(len(body) == want, '%s: %d bytes' % (name, len(body)))
                else:
                    check(body == want, '%s: %r' % (name, body))
            except urllib.error.HTTPError as e:
                check(e.code == want, '%s: %d' % (name, e.code))
            except http.client.IncompleteRead as e:
                check(want == 'short' and len(e.partial) == 1000, '%s: %d bytes' % (name, len(e.partial)))
        finally:
            relay.terminate()
            relay.wait()

    if not failures:
        subprocess.run(['rm', '-rf', tmp])
    else:
        print('kept', tmp)
    if failures:
        print('%d failures' % len(failures))
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
