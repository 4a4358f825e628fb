// RTCP wire records (RFC 3550) as the builder and the iterator exchange
// them, in host order; the wire is big-endian.
#pragma once

#include <cstdint>

enum RTCPPacketType : uint8_t {
  kRTCP_SR = 200,
  kRTCP_RR = 201,
  kRTCP_SDES = 202,
  kRTCP_BYE = 203,
  kRTCP_APP = 204,
};

enum RTCPSDESType : uint8_t {
  kSDES_END = 0,
  kSDES_CNAME = 1,
  kSDES_NAME = 2,
  kSDES_EMAIL = 3,
  kSDES_PHONE = 4,
  kSDES_LOC = 5,
  kSDES_TOOL = 6,
  kSDES_NOTE = 7,
  kSDES_PRIV = 8,
};

// The first word of every packet, as bytes.
struct RTCPHeader {
  uint8_t vpc;   // version (7-6), padding (5), count (4-0)
  uint8_t type;
  uint8_t length[2];
};
static_assert(sizeof(RTCPHeader) == 4, "one word");

// At most 31 report blocks, chunks or sources in a packet.
inline constexpr unsigned long kRTCPMaxCount = 31;

struct RTCPSenderBlock {
  uint32_t ntpSeconds = 0;
  uint32_t ntpFraction = 0;
  uint32_t rtpTimestamp = 0;
  uint32_t packetCount = 0;
  uint32_t octetCount = 0;
};

struct RTCPReceiverBlock {
  uint32_t ssrc = 0;
  uint8_t fractionLost = 0;
  uint32_t cumulativeLost = 0;  // 24 bits on the wire
  uint32_t highestSequence = 0;
  uint32_t jitter = 0;
  uint32_t lsr = 0;
  uint32_t dlsr = 0;
};

struct RTCPSDESItem {
  uint8_t type = 0;
  uint8_t length = 0;
  const char* text = nullptr;
};

struct RTCPSDESChunk {
  uint32_t ssrc = 0;
  uint32_t itemCount = 0;
  RTCPSDESItem* items = nullptr;
};

inline uint32_t RTCPGet32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t RTCPGet16(const unsigned char* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void RTCPPut32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline void RTCPPut16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
