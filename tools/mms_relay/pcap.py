"""The relay's capture: HTTP exchanges as TCP on port 80 over IPv4, and the
SMS DELIVER TPDUs it hands to the message centre as exported PDUs for
tshark's gsm_sms. Each record type goes to its own file (one link type a
file): NAME.pcap (HTTP) and NAME-sms.pcap."""
import socket
import struct
import threading
import time

LINKTYPE_ETHERNET = 1
LINKTYPE_UPPER_PDU = 252
EXP_PDU_TAG_PROTO_NAME = 12


class Writer:
    def __init__(self, path, linktype):
        self.f = open(path, 'wb')
        self.f.write(struct.pack('<IHHiIII', 0xA1B2C3D4, 2, 4, 0, 0, 262144, linktype))
        self.f.flush()
        self.lock = threading.Lock()

    def record(self, data):
        t = time.time()
        with self.lock:
            self.f.write(struct.pack('<IIII', int(t), int((t % 1) * 1e6), len(data), len(data)) + data)
            self.f.flush()


def checksum(b):
    if len(b) % 2:
        b += b'\x00'
    s = sum(struct.unpack('>%dH' % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


class Capture:
    def __init__(self, path):
        self.http = Writer(path, LINKTYPE_ETHERNET)
        self.sms = Writer(path.replace('.pcap', '-sms.pcap'), LINKTYPE_UPPER_PDU)
        self.port = 40000
        self.lock = threading.Lock()

    def _tcp(self, src, dst, sport, dport, seq, ack, flags, payload):
        tcp = struct.pack('>HHIIBBHHH', sport, dport, seq, ack, 5 << 4, flags, 65535, 0, 0) + payload
        ip = struct.pack('>BBHHHBBH4s4s', 0x45, 0, 20 + len(tcp), 0, 0x4000, 64, 6, 0,
                         socket.inet_aton(src), socket.inet_aton(dst))
        ip = ip[:10] + struct.pack('>H', checksum(ip)) + ip[12:]
        pseudo = struct.pack('>4s4sBBH', socket.inet_aton(src), socket.inet_aton(dst), 0, 6, len(tcp))
        tcp = tcp[:16] + struct.pack('>H', checksum(pseudo + tcp)) + tcp[18:]
        self.http.record(b'\x02\x00\x00\x00\x00\x02' + b'\x02\x00\x00\x00\x00\x01' + b'\x08\x00' + ip + tcp)

    def exchange(self, client, server, request, response):
        """One HTTP exchange on a connection of its own, closed after it."""
        with self.lock:
            self.port = 40000 + (self.port - 39999) % 20000
            cport = self.port
        c, s = 1000, 5000
        SYN, ACK, PSH, FIN = 0x02, 0x10, 0x08, 0x01
        self._tcp(client, server, cport, 80, c - 1, 0, SYN, b'')
        self._tcp(server, client, 80, cport, s - 1, c, SYN | ACK, b'')
        self._tcp(client, server, cport, 80, c, s, ACK, b'')
        for i in range(0, len(request), 1400):
            self._tcp(client, server, cport, 80, c, s, ACK | PSH, request[i:i + 1400])
            c += len(request[i:i + 1400])
        for i in range(0, len(response), 1400):
            self._tcp(server, client, 80, cport, s, c, ACK | PSH, response[i:i + 1400])
            s += len(response[i:i + 1400])
        self._tcp(server, client, 80, cport, s, c, ACK | FIN, b'')
        self._tcp(client, server, cport, 80, c, s + 1, ACK | FIN, b'')

    def tpdu(self, tpdu):
        name = b'gsm_sms\x00'
        name += b'\x00' * (-len(name) % 4)
        tags = struct.pack('>HH', EXP_PDU_TAG_PROTO_NAME, len(name)) + name + struct.pack('>HH', 0, 0)
        self.sms.record(tags + tpdu)
