// Classic pcap writer: Ethernet, IPv4, UDP, TCP and TPKT headers built by hand.
#include "tools/asn1tool/pcap_writer.h"

#include <cerrno>
#include <cstring>

namespace asn1tool {
namespace {

// Builds network frames from the inside out and appends them to a capture file. A payload gets its
// UDP or TCP header, then IPv4 and Ethernet headers, and WriteFrame puts a record header in front
// and writes the whole. The free functions keep no state and cut lengths to 16 bits, so the size
// limits are checked in the PcapWriter methods before they are called. The writer holds the open
// file, the frame count that gives the timestamps, the IPv4 identification and the TCP sequence
// numbers. Open has to succeed before anything is written, and Close reports errors that buffering
// has delayed.
constexpr uint8_t kSrcIp[4] = {10, 0, 0, 2};
constexpr uint8_t kDstIp[4] = {10, 0, 0, 1};
constexpr uint8_t kSrcMac[6] = {0x02, 0, 0, 0, 0, 0x02};  // locally administered
constexpr uint8_t kDstMac[6] = {0x02, 0, 0, 0, 0, 0x01};
constexpr uint8_t kUdp = 17;
constexpr uint8_t kTcp = 6;
constexpr uint32_t kLinkEthernet = 1;
constexpr uint32_t kSnapLength = 65535;

void Put16(std::vector<uint8_t>* out, uint16_t v) {  // network order
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void PutLe16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Adds big-endian 16-bit words without folding the carries, so that sums over several pieces can
// be chained. An odd last octet is padded with a zero on its right, so only the last piece of a
// chain may have an odd length. 65535 octets add at most 32768 * 65535, which still fits 32 bits.
uint32_t ChecksumSum(const uint8_t* data, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (n % 2) sum += static_cast<uint32_t>(data[n - 1] << 8);
  return sum;
}

}  // namespace

uint16_t InternetChecksum(const uint8_t* data, size_t n, uint32_t initial) {
  // One fold can carry again, hence the loop below: 0x1FFFF becomes 0x10000, then 1, and the
  // result is 0xFFFE.
  uint32_t sum = ChecksumSum(data, n, initial);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> UdpDatagram(uint16_t srcPort, uint16_t dstPort, const uint8_t* payload, size_t n) {
  std::vector<uint8_t> udp;
  uint16_t length = static_cast<uint16_t>(8 + n);
  Put16(&udp, srcPort);
  Put16(&udp, dstPort);
  Put16(&udp, length);
  // The checksum field has to be zero while the sum is taken; octets 6 and 7 are filled in
  // afterwards.
  Put16(&udp, 0);
  udp.insert(udp.end(), payload, payload + n);
  // Pseudo header: addresses, protocol, UDP length.
  uint32_t sum = ChecksumSum(kSrcIp, 4, 0);
  sum = ChecksumSum(kDstIp, 4, sum);
  sum += kUdp;
  sum += length;
  uint16_t c = InternetChecksum(udp.data(), udp.size(), sum);
  if (c == 0) c = 0xFFFF;  // zero means "no checksum"
  udp[6] = static_cast<uint8_t>(c >> 8);
  udp[7] = static_cast<uint8_t>(c);
  return udp;
}

std::vector<uint8_t> TcpSegment(uint16_t srcPort, uint16_t dstPort, uint32_t seq, uint32_t ack,
                                const uint8_t* payload, size_t n) {
  std::vector<uint8_t> tcp;
  Put16(&tcp, srcPort);
  Put16(&tcp, dstPort);
  Put16(&tcp, static_cast<uint16_t>(seq >> 16));
  Put16(&tcp, static_cast<uint16_t>(seq));
  Put16(&tcp, static_cast<uint16_t>(ack >> 16));
  Put16(&tcp, static_cast<uint16_t>(ack));
  Put16(&tcp, 0x5018);  // 5 words of header; PSH, ACK
  Put16(&tcp, 65535);   // window
  Put16(&tcp, 0);       // checksum
  Put16(&tcp, 0);       // urgent pointer
  tcp.insert(tcp.end(), payload, payload + n);
  // Pseudo header: addresses (either way, the sum is the same), protocol,
  // TCP length.
  uint32_t sum = ChecksumSum(kSrcIp, 4, 0);
  sum = ChecksumSum(kDstIp, 4, sum);
  sum += kTcp;
  sum += static_cast<uint32_t>(tcp.size());
  // Unlike in UDP, a result of 0 is stored as it is, because TCP has no "no checksum" value.
  uint16_t c = InternetChecksum(tcp.data(), tcp.size(), sum);
  tcp[16] = static_cast<uint8_t>(c >> 8);
  tcp[17] = static_cast<uint8_t>(c);
  return tcp;
}

std::vector<uint8_t> Tpkt(const uint8_t* payload, size_t n) {
  std::vector<uint8_t> t = {3, 0};
  // The length counts the header too: a message of 5 octets starts with 03 00 00 09.
  Put16(&t, static_cast<uint16_t>(n + 4));
  t.insert(t.end(), payload, payload + n);
  return t;
}

std::vector<uint8_t> Ipv4Frame(uint8_t protocol, uint16_t id, const std::vector<uint8_t>& transport,
                               Direction direction) {
  const bool back = direction == Direction::kFromPeer;
  const uint8_t* srcMac = back ? kDstMac : kSrcMac;
  const uint8_t* dstMac = back ? kSrcMac : kDstMac;
  const uint8_t* srcIp = back ? kDstIp : kSrcIp;
  const uint8_t* dstIp = back ? kSrcIp : kDstIp;
  std::vector<uint8_t> f(dstMac, dstMac + 6);
  f.insert(f.end(), srcMac, srcMac + 6);
  Put16(&f, 0x0800);
  // Offset of the IPv4 header, 14 after the two MAC addresses and the EtherType; the checksum is
  // taken and stored relative to it.
  size_t ip = f.size();
  f.push_back(0x45);  // version 4, 5 words of header
  f.push_back(0);     // DSCP/ECN
  Put16(&f, static_cast<uint16_t>(20 + transport.size()));
  Put16(&f, id);
  Put16(&f, 0x4000);  // don't fragment
  f.push_back(64);    // TTL
  f.push_back(protocol);
  Put16(&f, 0);
  f.insert(f.end(), srcIp, srcIp + 4);
  f.insert(f.end(), dstIp, dstIp + 4);
  // Covers the 20 header octets alone, with their checksum field still zero, so it must come
  // before the transport octets or after them but never before the addresses.
  uint16_t c = InternetChecksum(f.data() + ip, 20);
  f[ip + 10] = static_cast<uint8_t>(c >> 8);
  f[ip + 11] = static_cast<uint8_t>(c);
  f.insert(f.end(), transport.begin(), transport.end());
  return f;
}

PcapWriter::~PcapWriter() {
  if (file_) std::fclose(file_);
}

// Reads errno, so it has to be called before another library call can change it. It returns false
// so that callers can return its result directly.
bool PcapWriter::Failed(std::string* error) {
  if (error) *error = path_ + ": " + std::strerror(errno);
  return false;
}

bool PcapWriter::Open(const std::string& path, std::string* error) {
  // A writer can be opened again: the earlier file is closed without a check for errors, and
  // times, identifications and sequence numbers start afresh.
  if (file_) std::fclose(file_);
  path_ = path;
  frames_ = 0;
  ipId_ = 1;
  tcpNext_[0] = tcpNext_[1] = 1;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Failed(error);
  std::vector<uint8_t> h;
  // The file's own headers are little-endian on every host, and readers tell the byte order from
  // this number. The packet headers inside the frames are in network order.
  PutLe32(&h, 0xA1B2C3D4);  // microsecond timestamps
  PutLe16(&h, 2);
  PutLe16(&h, 4);
  PutLe32(&h, 0);  // GMT offset
  PutLe32(&h, 0);  // timestamp accuracy
  PutLe32(&h, kSnapLength);
  PutLe32(&h, kLinkEthernet);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) return Failed(error);
  return true;
}

bool PcapWriter::WriteFrame(const std::vector<uint8_t>& frame, std::string* error) {
  if (!file_) {
    if (error) *error = "pcap file not open";
    return false;
  }
  std::vector<uint8_t> r;
  // Widened first, since a 32-bit product would wrap from frame 4294968 on. Frame 1500 is at
  // 1500000 microseconds, stored as 1 s and 500000.
  uint64_t usec = uint64_t{frames_} * 1000;
  PutLe32(&r, static_cast<uint32_t>(usec / 1000000));
  PutLe32(&r, static_cast<uint32_t>(usec % 1000000));
  PutLe32(&r, static_cast<uint32_t>(frame.size()));
  // The captured length and the original length are equal because frames are stored whole.
  PutLe32(&r, static_cast<uint32_t>(frame.size()));
  r.insert(r.end(), frame.begin(), frame.end());
  if (std::fwrite(r.data(), 1, r.size(), file_) != r.size()) return Failed(error);
  ++frames_;
  return true;
}

bool PcapWriter::WriteUdp(uint16_t srcPort, uint16_t dstPort, const uint8_t* payload, size_t n,
                          std::string* error) {
  if (n > kMaxUdpPayload) {
    if (error) *error = std::to_string(n) + " octets do not fit one UDP datagram";
    return false;
  }
  // The direction is left at its default, so UDP frames go from the handset to the peer.
  return WriteFrame(Ipv4Frame(kUdp, ipId_++, UdpDatagram(srcPort, dstPort, payload, n)), error);
}

bool PcapWriter::WriteTcp(uint16_t handsetPort, uint16_t peerPort, Direction direction,
                          const uint8_t* payload, size_t n, std::string* error) {
  if (n > kMaxTcpPayload) {
    if (error) *error = std::to_string(n) + " octets do not fit one TCP segment";
    return false;
  }
  const bool back = direction == Direction::kFromPeer;
  // A reference, so the advance below is stored for the next segment. If the handset sends 100
  // octets with seq 1 and ack 1, a 20-octet answer has seq 1 and ack 101, and the handset's next
  // segment has seq 101 and ack 21. The numbers are kept per direction, not per port pair, so one
  // file holds one stream.
  uint32_t& seq = tcpNext_[back ? 1 : 0];
  const uint32_t ack = tcpNext_[back ? 0 : 1];
  std::vector<uint8_t> segment =
      back ? TcpSegment(peerPort, handsetPort, seq, ack, payload, n)
           : TcpSegment(handsetPort, peerPort, seq, ack, payload, n);
  seq += static_cast<uint32_t>(n);
  return WriteFrame(Ipv4Frame(kTcp, ipId_++, segment, direction), error);
}

bool PcapWriter::WriteTpkt(uint16_t handsetPort, uint16_t peerPort, Direction direction,
                           const uint8_t* message, size_t n, std::string* error) {
  if (n > kMaxTpktPayload) {
    if (error) *error = std::to_string(n) + " octets do not fit one TPKT";
    return false;
  }
  const std::vector<uint8_t> t = Tpkt(message, n);
  // WriteTcp applies its own, lower limit to the message with its 4-octet header, so more than
  // 65491 octets are refused there.
  return WriteTcp(handsetPort, peerPort, direction, t.data(), t.size(), error);
}

bool PcapWriter::Close(std::string* error) {
  if (!file_) return true;
  std::FILE* f = file_;
  // Cleared before anything can fail, so that neither the destructor nor a second Close closes the
  // file again.
  file_ = nullptr;
  if (std::fflush(f) != 0) {
    // fclose may change errno, and Failed has to report the reason the flush failed.
    int saved = errno;
    std::fclose(f);
    errno = saved;
    return Failed(error);
  }
  if (std::fclose(f) != 0) return Failed(error);
  return true;
}

}  // namespace asn1tool
