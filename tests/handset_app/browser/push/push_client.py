#!/usr/bin/python3
"""Drives the push listener as a push proxy gateway would, with
http.client, on 127.0.0.1:PORT; the CPI tag is checked against hashlib
and base64, SI, SL and CO bodies are compiled by xml2wbxml. Prints one
line per failure and "N failures" last."""
import base64
import hashlib
import http.client
import os
import socket
import subprocess
import sys
import tempfile

PORT = int(sys.argv[1])
TERMINAL = sys.argv[2]
TYPES = sys.argv[3].split(',')
USER, PASSWORD, TERMINAL_PASSWORD = 'ppg', 'secret', 'tpass'
AUTH = 'Basic ' + base64.b64encode(('%s:%s' % (USER, PASSWORD)).encode()).decode()
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def request(method, path, headers=None, body=None, conn=None):
    c = conn or http.client.HTTPConnection('127.0.0.1', PORT, timeout=30)
    c.request(method, path, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    if conn is None:
        c.close()
    return r, data


def push_body(headers, content):
    lines = ''.join('%s: %s\r\n' % h for h in headers)
    return b'--boundary\r\n' + lines.encode() + b'\r\n' + content


def compile_xml(xml):
    with tempfile.TemporaryDirectory() as d:
        src, out = os.path.join(d, 'in.xml'), os.path.join(d, 'out.wbxml')
        with open(src, 'w') as f:
            f.write(xml)
        subprocess.run(['xml2wbxml', '-o', out, src], check=True, capture_output=True)
        with open(out, 'rb') as f:
            return f.read()


def post(headers, content, extra=None):
    h = {'Authorization': AUTH}
    h.update(extra or {})
    return request('POST', '/wappush', h, push_body(headers, content))


# Gateway authentication, method and path.
r, _ = request('POST', '/wappush', {}, b'x\n')
check(r.status == 401, 'no credentials: %d' % r.status)
check(r.getheader('WWW-Authenticate') == 'Basic realm="%s"' % TERMINAL, 'realm %r' % r.getheader('WWW-Authenticate'))
check(r.getheader('X-Wap-Terminal-Id') == TERMINAL, 'terminal id %r' % r.getheader('X-Wap-Terminal-Id'))
check(r.getheader('X-Wap-Push-OTA-Version') == '1.0', 'OTA version header')
r, _ = request('POST', '/wappush', {'Authorization': 'Basic ' + base64.b64encode(b'ppg:wrong').decode()}, b'x\n')
check(r.status == 401, 'wrong password: %d' % r.status)
r, _ = request('POST', '/other', {'Authorization': AUTH}, b'x\n')
check(r.status == 403, 'other path: %d' % r.status)
r, _ = request('PUT', '/wappush', {'Authorization': AUTH}, b'x\n')
check(r.status == 405, 'PUT: %d' % r.status)

# OTA versions.
for version, status, push_status in (('2.0', 204, '600'), ('1.1, 2.0', 204, '400'), ('1.0', 204, '400'),
                                     ('3', 204, '600')):
    r, _ = post([('Content-Type', 'text/vnd.wap.si')], b'<si/>', {'X-Wap-Push-OTA-Version': version})
    check((r.status, r.getheader('X-Wap-Push-Status')) == (status, push_status),
          'OTA %s: %d %s' % (version, r.status, r.getheader('X-Wap-Push-Status')))

# Applications and the status table.
for app, push_status in ((None, '400'), ('2', '400'), ('x-wap-application:wml.ua', '400'),
                         ('X-WAP-APPLICATION:WML.UA', '400'), ('x-wap-application:unknown', '236'),
                         ('7f', '236'), ('x-wap-application:push.sia', '235')):
    headers = [('Content-Type', 'text/vnd.wap.si')]
    if app:
        headers.append(('X-Wap-Application-Id', app))
    r, _ = post(headers, b'<si/>')
    check(r.status == 204 and r.getheader('X-Wap-Push-Status') == push_status,
          'application %s: %d %s' % (app, r.status, r.getheader('X-Wap-Push-Status')))
r, _ = request('POST', '/wappush', {'Authorization': AUTH}, b'no line feed')
check((r.status, r.getheader('X-Wap-Push-Status')) == (400, '238'), 'no line feed: %d' % r.status)

# Capabilities and the CPI tag.
caps = 'User-Agent: Handset/1.0\r\n' + ''.join('X-Wap-Push-Accept: %s\r\n' % t for t in TYPES)
caps += 'X-Wap-Push-Accept-Charset: utf-8\r\nX-Wap-Push-Accept-Language: en\r\nX-Wap-Push-Accept-Language: fr\r\n'
tag = base64.b64encode(hashlib.sha1(caps.encode()).digest()[:4]).decode()
r, _ = request('OPTIONS', '*', {'Authorization': AUTH})
check(r.status == 204 and r.getheader('X-Wap-Push-Status') == '501', 'OPTIONS stale: %d %s' %
      (r.status, r.getheader('X-Wap-Push-Status')))
check(r.getheader('X-Wap-CPITag') == tag, 'tag %r, hashlib %r' % (r.getheader('X-Wap-CPITag'), tag))
check(r.getheader('X-Wap-Push-Accept') == ', '.join(TYPES), 'accept list %r' % r.getheader('X-Wap-Push-Accept'))
check(r.getheader('x-wap-profile') == '"http://profile.example/p.xml"', 'profile %r' % r.getheader('x-wap-profile'))
r, _ = request('OPTIONS', '/any', {'Authorization': AUTH, 'X-Wap-CPITag': tag})
check(r.getheader('X-Wap-Push-Status') == '500' and r.getheader('X-Wap-Push-Accept') is None,
      'OPTIONS current: %s' % r.getheader('X-Wap-Push-Status'))
r, _ = post([('Content-Type', 'text/vnd.wap.si')], b'<si/>', {'X-Wap-CPITag': 'AAAAAAAA'})
check(r.getheader('X-Wap-Push-Status') == '256' and r.getheader('X-Wap-CPITag') == tag, 'stale tag on POST')
r, _ = post([('Content-Type', 'text/vnd.wap.si')], b'<si/>', {'X-Wap-CPITag': tag})
check(r.getheader('X-Wap-Push-Status') == '400', 'current tag on POST')

# Terminal authentication.
r, _ = post([('Content-Type', 'text/vnd.wap.si')], b'<si/>', {'X-Wap-Authenticate': 'Basic realm="ppg"'})
want = 'Basic ' + base64.b64encode(('%s:%s' % (TERMINAL, TERMINAL_PASSWORD)).encode()).decode()
check(r.getheader('X-Wap-Authorization') == want, 'terminal credentials %r' % r.getheader('X-Wap-Authorization'))
r, _ = post([('Content-Type', 'text/vnd.wap.si')], b'<si/>', {'X-Wap-Authenticate': 'Digest realm="ppg", nonce="1"'})
check(r.status == 412 and r.getheader('X-Wap-Authorization') == 'Digest failed_noretry', 'digest challenge')
r, _ = post([('Content-Type', 'text/vnd.wap.si')], b'<si/>', {'X-Wap-Authenticate': '"'})
check(r.status == 412, 'unparsable challenge: %d' % r.status)
# A session whose gateway never authenticated gets no password.
r, _ = request('POST', '/wappush', {'X-Test-Open': '1', 'X-Wap-Authenticate': 'Basic realm="ppg"'},
               push_body([('Content-Type', 'text/vnd.wap.si')], b'<si/>'))
check(r.status == 412 and TERMINAL_PASSWORD not in str(r.getheaders()), 'password without gateway: %d' % r.status)

# SI, SL and CO bodies compiled by xml2wbxml reach their rows.
si = compile_xml('<?xml version="1.0"?>\n<!DOCTYPE si PUBLIC "-//WAPFORUM//DTD SI 1.0//EN" '
                 '"http://www.wapforum.org/DTD/si.dtd">\n<si><indication href="http://a.example/" '
                 'si-id="1">Hello</indication></si>')
sl = compile_xml('<?xml version="1.0"?>\n<!DOCTYPE sl PUBLIC "-//WAPFORUM//DTD SL 1.0//EN" '
                 '"http://www.wapforum.org/DTD/sl.dtd">\n<sl href="http://b.example/" action="execute-low"/>')
co = compile_xml('<?xml version="1.0"?>\n<!DOCTYPE co PUBLIC "-//WAPFORUM//DTD CO 1.0//EN" '
                 '"http://www.wapforum.org/DTD/co_1.0.dtd">\n<co><invalidate-object uri="http://c.example/x"/>'
                 '<invalidate-service uri="http://www.d.example/svc"/></co>')
for ctype, body in (('application/vnd.wap.sic', si), ('application/vnd.wap.slc', sl), ('application/vnd.wap.coc', co)):
    r, _ = post([('Content-Type', ctype), ('X-Wap-Content-URI', 'http://push.example/')], body)
    check(r.getheader('X-Wap-Push-Status') == '400', '%s: %s' % (ctype, r.getheader('X-Wap-Push-Status')))

# The trust table: stored pages (the C++ side lists what reached the cache).
for name, headers, opened in (
        ('trusted', [('X-Wap-Push-Info', 'trusted'), ('X-Wap-Content-URI', 'http://t1.example/')], False),
        ('flag 2', [('Push-Flag', '2'), ('X-Wap-Content-URI', 'http://t2.example/')], False),
        ('flag 3', [('Push-Flag', '3'), ('x-up-proxy-request-uri', 'http://t3.example/')], False),
        ('flag 1', [('Push-Flag', '1'), ('X-Wap-Content-URI', 'http://u1.example/')], False),
        ('no header', [('X-Wap-Content-URI', 'http://u2.example/')], False),
        ('secure', [('X-Wap-Push-Info', 'trusted'), ('X-Wap-Content-URI', 'https://u3.example/')], False),
        ('no gateway', [('X-Wap-Push-Info', 'trusted'), ('X-Wap-Content-URI', 'http://u4.example/')], True)):
    extra = {'X-Test-Open': '1'} if opened else {}
    h = {} if opened else {'Authorization': AUTH}
    h.update(extra)
    request('POST', '/wappush', h, push_body([('Content-Type', 'text/vnd.wap.wml')] + headers, b'<wml/>'))

# "last": the server closes the connection after its answer (read to EOF).
body = push_body([('Content-Type', 'text/vnd.wap.si')], b'<si/>')
raw = ('POST /wappush HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nX-Wap-Push-Info: last\r\n'
       'Content-Length: %d\r\n\r\n' % (AUTH, len(body))).encode() + body
s = socket.create_connection(('127.0.0.1', PORT), timeout=30)
s.sendall(raw)
answer = b''
while True:
    chunk = s.recv(4096)
    if not chunk:
        break
    answer += chunk
s.close()
check(answer.startswith(b'HTTP/1.1 204') and b'Connection: close' in answer, 'last: %r' % answer[:60])

for f in failures:
    print('FAIL', f)
print('%d failures' % len(failures))
