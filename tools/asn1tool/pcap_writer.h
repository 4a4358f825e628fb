// Classic pcap files of the messages the tool encodes: each message is one
// Ethernet/IPv4 frame from 10.0.0.2 to 10.0.0.1. UDP now; a TCP segment
// carrying a TPKT (call signalling on 1720) goes through the same IPv4 and
// frame writers, with the stream's sequence numbers kept here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace asn1tool {

// Internet checksum (RFC 1071) of the octets, as it goes on the wire.
uint16_t InternetChecksum(const uint8_t* data, size_t n, uint32_t initial = 0);

// Ethernet frame with an IPv4 packet of the protocol around the transport
// octets; id is the IPv4 identification.
std::vector<uint8_t> Ipv4Frame(uint8_t protocol, uint16_t id, const std::vector<uint8_t>& transport);
// UDP datagram (header with its checksum, and the payload) between the fixed addresses.
std::vector<uint8_t> UdpDatagram(uint16_t srcPort, uint16_t dstPort, const uint8_t* payload, size_t n);

// Largest UDP payload one IPv4 packet holds.
inline constexpr size_t kMaxUdpPayload = 65535 - 20 - 8;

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
  // Flushes and closes; false when a write failed.
  bool Close(std::string* error);

 private:
  bool WriteFrame(const std::vector<uint8_t>& frame, std::string* error);
  bool Failed(std::string* error);

  std::FILE* file_ = nullptr;
  std::string path_;
  uint32_t frames_ = 0;
  uint16_t ipId_ = 1;
};

}  // namespace asn1tool
