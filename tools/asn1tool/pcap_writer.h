// Classic pcap files of the messages the tool encodes: each message is one
// Ethernet/IPv4 frame between 10.0.0.2 and 10.0.0.1, a UDP datagram or a
// TCP segment carrying a TPKT (call signalling on 1720) through the same
// IPv4 and frame writers, with the stream's sequence numbers kept here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace asn1tool {

// Internet checksum (RFC 1071) of the octets, as it goes on the wire.
uint16_t InternetChecksum(const uint8_t* data, size_t n, uint32_t initial = 0);

// Which way a frame goes: from the handset (10.0.0.2) to the peer
// (10.0.0.1), or back.
enum class Direction { kToPeer, kFromPeer };

// Ethernet frame with an IPv4 packet of the protocol around the transport
// octets; id is the IPv4 identification.
std::vector<uint8_t> Ipv4Frame(uint8_t protocol, uint16_t id, const std::vector<uint8_t>& transport,
                               Direction direction = Direction::kToPeer);
// UDP datagram (header with its checksum, and the payload) between the fixed addresses.
std::vector<uint8_t> UdpDatagram(uint16_t srcPort, uint16_t dstPort, const uint8_t* payload, size_t n);

// TCP segment (header with its checksum, flags PSH and ACK, and the payload)
// between the fixed addresses, either way.
std::vector<uint8_t> TcpSegment(uint16_t srcPort, uint16_t dstPort, uint32_t seq, uint32_t ack,
                                const uint8_t* payload, size_t n);

// TPKT (RFC 1006) around one message: version 3, a reserved 0 and the
// length with the 4-octet header.
std::vector<uint8_t> Tpkt(const uint8_t* payload, size_t n);

// Largest UDP payload one IPv4 packet holds.
inline constexpr size_t kMaxUdpPayload = 65535 - 20 - 8;
// Largest TCP payload of one segment, and the largest message in one TPKT.
inline constexpr size_t kMaxTcpPayload = 65535 - 20 - 20;
inline constexpr size_t kMaxTpktPayload = 65535 - 4;
// The well-known port of H.225.0 call signalling.
inline constexpr uint16_t kCallSignallingPort = 1720;

class PcapWriter {
 public:
  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates (or empties) the file and writes the file header.
  bool Open(const std::string& path, std::string* error);
  // One frame; frames are 1 ms apart from time 0.
  bool WriteUdp(uint16_t srcPort, uint16_t dstPort, const uint8_t* payload, size_t n,
                std::string* error);
  // One segment of the TCP stream between the handset's port and the
  // peer's; sequence and acknowledgement numbers follow each direction's
  // earlier segments.
  bool WriteTcp(uint16_t handsetPort, uint16_t peerPort, Direction direction,
                const uint8_t* payload, size_t n, std::string* error);
  // One message in a TPKT in one segment (call signalling on 1720).
  bool WriteTpkt(uint16_t handsetPort, uint16_t peerPort, Direction direction,
                 const uint8_t* message, size_t n, std::string* error);
  // Flushes and closes; false when a write failed.
  bool Close(std::string* error);

 private:
  bool WriteFrame(const std::vector<uint8_t>& frame, std::string* error);
  bool Failed(std::string* error);

  std::FILE* file_ = nullptr;
  std::string path_;
  uint32_t frames_ = 0;
  uint16_t ipId_ = 1;
  uint32_t tcpNext_[2] = {1, 1};  // next sequence number: to the peer, from it
};

}  // namespace asn1tool
