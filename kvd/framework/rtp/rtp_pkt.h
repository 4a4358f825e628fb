// RTP and RTCP on the wire (RFC 3550), telephone events (RFC 2833),
// redundant audio (RFC 2198): headers built and read with every length
// bounded by the packet, the receiver's sequence, loss and jitter state,
// and compound RTCP reports.
#pragma once

#include <cstddef>
#include <cstdint>

#define RTP_HDR_BYTES 12
#define RTPCFG_MAX_PAYLOAD_SIZE 1280
#define RTCP_MAX_COMPOUND 64

// Egress error codes.
#define RTP_ERR_LENGTH 1
#define RTP_ERR_PAYLOAD_TYPE 2
#define RTP_ERR_RTCP_TYPE 3
#define RTP_ERR_VERSION 4

#define RTCP_SR 200
#define RTCP_RR 201
#define RTCP_SDES 202
#define RTCP_BYE 203
#define RTCP_SDES_CNAME 1
#define RTCP_SDES_MAX_TEXT 22

struct RTP_HDR_INFO {
  uint8_t marker;
  uint8_t payloadType;
  uint16_t seq;
  uint32_t ts;
  uint32_t ssrc;
  int headerLength;   // fixed header, CSRCs and extension
  int payloadLength;  // without padding
};

// 0, or RTP_ERR_LENGTH (short, or CSRCs, extension or padding past the
// end) or RTP_ERR_VERSION.
int rtpParseHeader(const uint8_t* pkt, int length, RTP_HDR_INFO* info);
// The 12-byte header; -> 12, or -1 without room.
int rtpBuildHeader(uint8_t* out, int room, int marker, int payloadType, uint16_t seq, uint32_t ts, uint32_t ssrc);

// RFC 2833 payload: event, end bit, volume (6 bits), duration.
struct RTP_EVENT {
  uint8_t event;
  uint8_t end;
  uint8_t volume;
  uint16_t duration;
};
#define RTP_EVENT_BYTES 4
void rtpEventBuild(uint8_t* out, const RTP_EVENT& e);
// 0, or RTP_ERR_LENGTH when shorter than 4 bytes.
int rtpEventParse(const uint8_t* payload, int length, RTP_EVENT* e);

// One block of an RFC 2198 payload.
struct RTP_RED_BLOCK {
  uint8_t payloadType;
  uint16_t tsOffset;  // 14 bits; 0 for the primary
  const uint8_t* data;
  int length;
};
// Redundant blocks (oldest first) then the primary; -> payload bytes, or
// -1 without room or with a block longer than 1,280 bytes.
int rtpRedBuild(uint8_t* out, int room, const RTP_RED_BLOCK* redundant, int numRedundant, uint8_t primaryPt,
                const uint8_t* primary, int primaryLength);
// Splits a payload into at most maxBlocks redundant blocks and the primary
// (the last one written); -> the number of blocks, or -1 when the headers
// or the lengths run past the payload or a block exceeds 1,280 bytes.
int rtpRedParse(const uint8_t* payload, int length, int maxRedundant, RTP_RED_BLOCK* blocks, int maxBlocks);

// Receiver state of RFC 3550 A.1 (no probation) and A.3, and the jitter
// estimate J of 6.4.1 kept scaled by 16.
struct RTP_RX_STATE {
  uint16_t maxSeq;
  uint32_t cycles;
  uint32_t baseSeq;
  uint32_t badSeq;
  uint32_t received;
  uint32_t expectedPrior;
  uint32_t receivedPrior;
  uint32_t jitterQ4;
  int32_t lastTransit;
  uint8_t started;
  uint8_t haveTransit;
};
void rtpRxInit(RTP_RX_STATE* s, uint16_t seq);
void rtpRxUpdate(RTP_RX_STATE* s, uint16_t seq);
// transit = arrival clock - RTP timestamp, both in timestamp units.
void rtpRxJitter(RTP_RX_STATE* s, uint32_t arrival, uint32_t ts);
uint32_t rtpRxExtendedMax(const RTP_RX_STATE* s);
// Fraction lost since the last call (0 to 255) and cumulative lost (24 bits).
void rtpEstimateLoss(RTP_RX_STATE* s, uint8_t* fraction, int32_t* cumulative);

// Compound RTCP report pieces; each -> bytes written, or -1 without room.
struct RTCP_REPORT_BLOCK {
  uint32_t ssrc;
  uint8_t fractionLost;
  int32_t cumulativeLost;
  uint32_t extendedMax;
  uint32_t jitter;
  uint32_t lsr;
  uint32_t dlsr;
};
int rtcpBuildSr(uint8_t* out, int room, uint32_t ssrc, uint32_t ntpSec, uint32_t ntpFrac, uint32_t rtpTs,
                uint32_t packets, uint32_t octets, const RTCP_REPORT_BLOCK* block);
int rtcpBuildRr(uint8_t* out, int room, uint32_t ssrc, const RTCP_REPORT_BLOCK* block);
// One chunk: CNAME and, when extraType is not 0, one more item.
int rtcpBuildSdes(uint8_t* out, int room, uint32_t ssrc, const char* cname, int cnameLength, int extraType,
                  const char* extra, int extraLength);
int rtcpBuildBye(uint8_t* out, int room, uint32_t ssrc);

// One packet of a compound, as the walk hands it over.
struct RTCP_PACKET {
  uint8_t type;
  uint8_t count;
  const uint8_t* data;  // the whole packet, header included
  int length;           // bytes
};
typedef void (*RTCP_VISIT_FN)(void* ctx, const RTCP_PACKET* p);
// Visits at most 64 packets; -> 0, RTP_ERR_VERSION, RTP_ERR_LENGTH when a
// packet's length runs past what remains, or RTP_ERR_RTCP_TYPE after
// visiting the known ones when one has an unknown type.
int rtcpWalk(const uint8_t* compound, int length, RTCP_VISIT_FN visit, void* ctx);

inline uint16_t rtpGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t rtpGet32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
