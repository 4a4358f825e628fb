// The RTP service's shared parts: its commands and events, the
// configuration words, the instance record, and the configuration, command
// and statistics steps (rtp_srv_config.cpp) and the sending towards the
// network (rtp_srv_send.cpp) that the receiving side uses.
#pragma once

#include <cstdint>

#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/framework/pve/pve_codec.h"
#include "kvd/framework/rtp/rtp_pkt.h"
#include "kvd/framework/services/services.h"
#include "platform/kernel/klock.h"


#define RTP_CMD_GET_STATS 0x607
#define RTP_CMD_GET_CONFIG 0x609
#define RTP_CMD_CONFIG 0x632
#define RTP_CMD_START 0x680
#define RTP_CMD_SSRC 0x681
#define RTP_CMD_TONE 0x683
#define RTP_CMD_SEQ 0x684
#define RTP_CMD_EXTRA 0x686
#define RTP_CMD_CONFIG_WORD 0x6B4
#define RTP_CMD_STATS 0x6B5
#define RTP_CMD_STATE 0x6B6
#define RTP_CMD_NOP 0x6B7
#define RTP_CMD_CLEAR 0x6B8
#define RTP_EVT_STATE 0x636
#define RTP_EVT_RTCP_SENT 0x640
#define RTP_EVT_RTCP_RECV 0x641
#define RTP_EVT_BYE 0x644
#define RTP_EVT_STATS 0x646
#define RTP_EVT_ERROR 0x6C2
#define RTP_EVT_COLLISION 0x6C3
#define RTP_EVT_SID 0x6C7
#define RTP_EVT_TONE 0x6C8

namespace rtp_srv_detail {

// Configuration word offsets (bytes).
constexpr int kOptions = 0, kInterval = 2, kInRedPt = 4, kInEvtPt = 6, kInMap = 8, kSdes = 60, kEgRedPt = 268,
              kEgEvtPt = 270, kEgMap = 272, kRedBlocks = 458, kMediaType = 462;
constexpr int kMapEntries = 26, kSdesItems = 8, kSdesItemBytes = 26;
constexpr uint16_t kOptErrors = 0x1, kOptRtcp = 0x2, kOptCopySent = 0x4, kOptCopyRecv = 0x8, kOptCollision = 0x10,
                   kOptIgnoreRed = 0x20, kOptSendRed = 0x40, kOptBye = 0x80, kOptReportBye = 0x100, kOptEvents = 0x200,
                   kOptRandomInterval = 0x400, kOptFixedSeq = 0x1000, kOptFixedSsrc = 0x2000;
constexpr uint8_t kCodeVoice50 = 0x50, kCodeAmr = 0x5A, kCodeG7231 = 0x5B, kCode52 = 0x52;
constexpr int kMaxPacket = RTP_HDR_BYTES + RTPCFG_MAX_PAYLOAD_SIZE + 64;
// Earlier payloads kept for redundant sending; a block's length field has
// 10 bits, so a longer payload is never sent as a redundant block.
constexpr int kRedSlots = 3;
constexpr int kRedMaxBlock = 1023;
constexpr int kMaxRedPacket = RTP_HDR_BYTES + kRedSlots * (4 + kRedMaxBlock) + 1 + RTPCFG_MAX_PAYLOAD_SIZE;

struct RED_SLOT {
  uint32_t ts;
  int16_t length;  // -1 empty
  uint8_t payloadType;
  uint8_t data[kRedMaxBlock];
};
constexpr uint16_t kTonePacket = 0x0300;
// The data message that sets the telephone-event repeat interval: its first
// data word, in samples.
constexpr uint32_t kToneRepeatKind = 0x2000;
constexpr uint16_t kToneRepeatHeader = 0x8842;

struct Defaults {
  uint16_t w[RTP_CONFIG_WORDS];
  constexpr Defaults() : w{} {
    const uint16_t head[] = {0x0803, 0x1388, 0x005E, 0x005F, 0x0000, 0x0801, 0x7304, 0x0F0B, 0x1207, 0x045B,
                             0x035A, 0x6002, 0x6103, 0x6205, 0x6308, 0x6450, 0x6506, 0x670C, 0x680D, 0x6924,
                             0x6A25, 0x6B26, 0x6C27, 0x6D29, 0x6E2A, 0x0928, 0x6F0E, 0x700F, 0x712B, 0x722C};
    for (int i = 0; i < 30; ++i) w[i] = head[i];
    for (int i = 2; i < 30; ++i) w[kEgRedPt / 2 + i - 2] = head[i];
    const uint16_t tail[] = {0x007F, 0, 0, 0x0004, 0x0016, 0x0016, 0x0013, 0x0013, 0x0013, 0x0013, 0x0019,
                             0x0019, 0x0019, 0x0036, 0x0036, 0x0015, 0x0014, 0x0016, 0x0019, 0x0019, 0x0019,
                             0x0019, 0x0017, 0x0017, 0x0017};
    for (int i = 0; i < 25; ++i) w[324 / 2 + i] = tail[i];
    w[kRedBlocks / 2] = 1;
    w[460 / 2] = 0x00FF;
  }
};
inline constexpr Defaults kDefaults;

struct RTP_SRV {
  uint16_t cfg[RTP_CONFIG_WORDS];
  // Statistics.
  uint32_t sentPackets, sentOctets, recvPackets, recvOctets, dropped;
  uint16_t rtcpSent, rtcpRecv;
  uint32_t lostByGap;
  uint16_t rtt, srtt;
  uint8_t fraction;
  int32_t cumulative;
  uint32_t rateOctetsOut, rateOctetsIn, rateOut, rateIn, peakOut, peakIn;
  uint16_t rateClockMs;
  uint8_t clearPending;
  // State.
  uint32_t ownSsrc, remoteSsrc, fixedSsrc, tsOffset;
  uint16_t seq, initSeq, fixedSeq;
  uint8_t running, haveRemote, byePending, sentSinceReport, sentBefore, recvSinceReport, anySent;
  uint8_t afterSid, lastError, lastWideband;
  RTP_RX_STATE rx;
  uint32_t lsr, lsrAtMs;
  uint32_t lastRedTs;
  uint8_t haveRedTs;
  int32_t rtcpTimerMs;
  uint16_t extra;
  uint32_t reports;
  // Telephone events towards the network.
  uint16_t evCode, evDigitVol, evDuration, evEndCopies;
  uint32_t evStart;
  uint8_t evActive, evEndLatched;
  int16_t oneShot;  // digit of command 0x683, -1 none
  uint16_t endDuration;
  // Redundant sending: the slot the next payload takes (the oldest).
  RED_SLOT red[kRedSlots];
  uint8_t redNext;
  // Telephone-event repeats: the interval (samples), the ms left, and
  // whether this tick sent a packet.
  uint16_t toneRepeatInterval;
  int32_t toneRepeatMs;
  uint8_t sentThisTick;
};


// Configuration, statistics and commands (rtp_srv_config.cpp).
uint32_t Rand32();
uint32_t NowMs();
void Event(uint16_t evt, uint16_t op1, uint16_t op2);
void Command(uint16_t cmd, uint16_t op1, uint16_t op2);
void ClearStats(RTP_SRV* s);
int MapCode(const RTP_SRV* s, int mapAt, int pt);
int MapPt(const RTP_SRV* s, int mapAt, int code);
int rtpInit(void* instance);
void ReportError(RTP_SRV* s, uint8_t code);
int rtpIOctl(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* /*rsp*/);

// Towards the network (rtp_srv_send.cpp).
void rtpIngress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/);

}  // namespace rtp_srv_detail
