// The RTP service at the top of the voice stacks: coded frames, SIDs and
// tone packets from below become RTP (with telephone events) towards the
// network; RTP from the network is checked, mapped back to codec types,
// split when redundant and passed down; compound RTCP reports on a timer.
#include <algorithm>
#include <cstring>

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

namespace {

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
constexpr Defaults kDefaults;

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

bool ValidSpecialPt(uint16_t w, uint16_t whole) { return ((w & 0xFF) >= 96 && (w & 0xFF) <= 127) || w == whole; }

bool ValidCode(uint8_t code, bool whole, bool egress) {
  if (whole) return code <= 62 || code == kCodeVoice50 || code == kCode52 || code == kCodeAmr || code == kCodeG7231;
  if (egress) return code <= 63 || code == kCodeVoice50;
  return code <= 63 || code == kCodeVoice50 || code == kCode52 || code == kCodeAmr || code == kCodeG7231;
}

bool ValidEntry(uint16_t e, bool whole, bool egress) { return (e >> 8) < 128 && ValidCode(e & 0xFF, whole, egress); }

bool CheckConfig(const uint16_t* c) {
  if (!ValidSpecialPt(c[kInRedPt / 2], 94) || !ValidSpecialPt(c[kEgRedPt / 2], 94) ||
      !ValidSpecialPt(c[kInEvtPt / 2], 95) || !ValidSpecialPt(c[kEgEvtPt / 2], 95)) {
    return false;
  }
  for (int i = 0; i < kMapEntries; ++i) {
    if (!ValidEntry(c[kInMap / 2 + i], true, false) || !ValidEntry(c[kEgMap / 2 + i], true, true)) return false;
  }
  return true;
}

uint32_t Rand32() { return static_cast<uint32_t>(lhapiRtpRand16()) << 16 | lhapiRtpRand16(); }
uint32_t NowMs() { return lhapiGetAudioClkCoarse_in_8Khz() / 8; }

void Event(uint16_t evt, uint16_t op1, uint16_t op2) {
  LDX_MSG_HEAD head{};
  head.std.header = evt;
  head.std.op1 = op1;
  head.std.op2 = op2;
  LDX_QueueMsgInServices(&head, 1, 0, 0);
}

void Command(uint16_t cmd, uint16_t op1, uint16_t op2) { Event(cmd, op1, op2); }

void Put32(uint16_t* w, uint32_t v) {
  w[0] = static_cast<uint16_t>(v >> 16);
  w[1] = static_cast<uint16_t>(v);
}

void StatsBlock(const RTP_SRV* s, uint16_t* w) {
  memset(w, 0, RTP_STATS_BYTES);
  Put32(w + 0, s->sentPackets);
  Put32(w + 2, s->sentOctets);
  Put32(w + 4, s->recvPackets);
  Put32(w + 6, s->recvOctets);
  Put32(w + 8, static_cast<uint32_t>(s->cumulative) & 0xFFFFFF);
  Put32(w + 10, s->dropped);
  w[13] = s->rtcpSent;
  w[14] = s->rtcpRecv;
  Put32(w + 16, s->rx.jitterQ4 >> 4);
  w[18] = s->rtt;
  w[19] = s->srtt;
  w[20] = s->fraction;
  w[21] = static_cast<uint16_t>(s->lostByGap);
  Put32(w + 22, s->rateOut);
  Put32(w + 24, s->peakOut);
  Put32(w + 26, s->rateIn);
  Put32(w + 28, s->peakIn);
}

void ClearStats(RTP_SRV* s) {
  s->sentPackets = s->sentOctets = s->recvPackets = s->recvOctets = s->dropped = 0;
  s->rtcpSent = s->rtcpRecv = 0;
  s->lostByGap = 0;
  s->rtt = s->srtt = 0;
  s->fraction = 0;
  s->cumulative = 0;
  s->rateOut = s->rateIn = s->peakOut = s->peakIn = 0;
  s->rx.jitterQ4 = 0;
}

// The codec of a payload type in a map, or -1.
int MapCode(const RTP_SRV* s, int mapAt, int pt) {
  for (int i = 0; i < kMapEntries; ++i) {
    const uint16_t e = s->cfg[mapAt / 2 + i];
    if ((e >> 8) == pt) return e & 0xFF;
  }
  return -1;
}
// The payload type of a code in a map, or -1.
int MapPt(const RTP_SRV* s, int mapAt, int code) {
  for (int i = 0; i < kMapEntries; ++i) {
    const uint16_t e = s->cfg[mapAt / 2 + i];
    if ((e & 0xFF) == code) return e >> 8;
  }
  return -1;
}

void Restart(RTP_SRV* s) {
  s->ownSsrc = (s->cfg[kOptions / 2] & kOptFixedSsrc) ? s->fixedSsrc : Rand32();
  s->seq = s->initSeq = (s->cfg[kOptions / 2] & kOptFixedSeq) ? s->fixedSeq : lhapiRtpRand16();
  s->tsOffset = Rand32();
  s->haveRemote = 0;
  s->rx = RTP_RX_STATE{};
  s->afterSid = 1;
  s->anySent = 0;
  s->sentSinceReport = s->sentBefore = s->recvSinceReport = 0;
  s->evActive = 0;
  s->evEndCopies = 0;
  s->rtcpTimerMs = s->cfg[kInterval / 2];
  // Payloads of an earlier run are never sent again.
  for (RED_SLOT& r : s->red) r.length = -1;
  s->redNext = 0;
  ClearStats(s);
}

int rtpInit(void* instance) {
  auto* s = static_cast<RTP_SRV*>(instance);
  memset(s, 0, sizeof *s);
  memcpy(s->cfg, kDefaults.w, sizeof s->cfg);
  s->oneShot = -1;
  for (RED_SLOT& r : s->red) r.length = -1;
  s->ownSsrc = Rand32();
  s->seq = s->initSeq = lhapiRtpRand16();
  s->tsOffset = Rand32();
  return 0;
}

void ReportError(RTP_SRV* s, uint8_t code) {
  ++s->dropped;
  if ((s->cfg[kOptions / 2] & kOptErrors) != 0 && code != s->lastError) Event(RTP_EVT_ERROR, code, 0);
  s->lastError = code;
}

int rtpIOctl(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* /*rsp*/) {
  auto* s = static_cast<RTP_SRV*>(instance);
  const uint16_t op1 = msg->msg.std.op1, op2 = msg->msg.std.op2;
  switch (msg->msg.std.header) {
    case RTP_CMD_GET_STATS:
    case RTP_CMD_STATS: {
      uint16_t w[RTP_STATS_BYTES / 2];
      StatsBlock(s, w);
      srvQueueExt(RTP_EVT_STATS, w, sizeof w, 1, 0);
      if (msg->msg.std.header == RTP_CMD_STATS && (op1 & 1) != 0) s->clearPending = 1;
      return 0;
    }
    case RTP_CMD_GET_CONFIG:
      return 0;
    case RTP_CMD_CONFIG: {
      if ((msg->msgFlags & LDX_MsgFlagExtData) == 0 || msg->msg.ext.len < sizeof s->cfg) return 1;
      uint16_t c[RTP_CONFIG_WORDS];
      memcpy(c, msg->msg.ext.bufp, sizeof c);
      if (!CheckConfig(c)) return 1;
      memcpy(s->cfg, c, sizeof c);
      return 0;
    }
    case RTP_CMD_START:
      if (op1 == 1) {
        Restart(s);
        s->running = 1;
      } else {
        if (s->running != 0 && (s->cfg[kOptions / 2] & kOptBye) != 0) s->byePending = 1;
        s->running = 0;
      }
      return 0;
    case RTP_CMD_SSRC:
      s->fixedSsrc = static_cast<uint32_t>(op1) << 16 | op2;
      return 0;
    case RTP_CMD_TONE:
      if (s->oneShot >= 0) return 5;
      s->oneShot = static_cast<int16_t>(op1 & 0xFF);
      return 0;
    case RTP_CMD_SEQ:
      s->fixedSeq = op1;
      return 0;
    case RTP_CMD_EXTRA:
      s->extra = op1;
      return 0;
    case RTP_CMD_CONFIG_WORD: {
      if ((op1 & 1) != 0 || op1 >= sizeof s->cfg) return 1;
      const int at = op1;
      if (at == kInRedPt || at == kEgRedPt) {
        if (!ValidSpecialPt(op2, 94)) return 1;
      } else if (at == kInEvtPt || at == kEgEvtPt) {
        if (!ValidSpecialPt(op2, 95)) return 1;
      } else if (at >= kInMap && at < kInMap + 2 * kMapEntries) {
        if (!ValidEntry(op2, false, false)) return 1;
      } else if (at >= kEgMap && at < kEgMap + 2 * kMapEntries) {
        if (!ValidEntry(op2, false, true)) return 1;
      }
      s->cfg[at / 2] = op2;
      return 0;
    }
    case RTP_CMD_STATE: {
      uint16_t w[8];
      Put32(w, s->remoteSsrc);
      w[2] = s->initSeq;
      Put32(w + 3, s->ownSsrc);
      w[5] = s->running;
      Put32(w + 6, s->tsOffset);
      srvQueueExt(RTP_EVT_STATE, w, sizeof w, 1, 0);
      return 0;
    }
    case RTP_CMD_NOP:
      return 0;
    case RTP_CMD_CLEAR:
      ClearStats(s);
      return 0;
    default:
      return 3;
  }
}

// ---- towards the network ----

void SendRtp(RTP_SRV* s, int marker, int pt, uint32_t ts, const uint8_t* payload, int length) {
  uint8_t pkt[kMaxPacket];
  if (length < 0 || length > RTPCFG_MAX_PAYLOAD_SIZE) return;
  rtpBuildHeader(pkt, RTP_HDR_BYTES, marker, pt, s->seq++, ts + s->tsOffset, s->ownSsrc);
  memcpy(pkt + RTP_HDR_BYTES, payload, static_cast<size_t>(length));
  srvQueueExt(0, pkt, static_cast<uint16_t>(RTP_HDR_BYTES + length), 0, LDX_DATA_RTP);
  s->sentThisTick = 1;
  ++s->sentPackets;
  s->sentOctets += static_cast<uint32_t>(length);
  s->rateOctetsOut += static_cast<uint32_t>(length);
  s->sentSinceReport = 1;
  s->anySent = 1;
}

// Voice with the stored payloads before it (RFC 2198), oldest first; the
// payload then takes the oldest slot. Plain while nothing is stored.
void SendRed(RTP_SRV* s, int marker, int pt, uint32_t ts, const uint8_t* payload, int length) {
  if (length < 0 || length > RTPCFG_MAX_PAYLOAD_SIZE) return;
  const int slots = std::min<int>(s->cfg[kRedBlocks / 2], kRedSlots);
  if (slots <= 0) {
    SendRtp(s, marker, pt, ts, payload, length);
    return;
  }
  if (s->redNext >= slots) s->redNext = 0;
  RTP_RED_BLOCK blocks[kRedSlots];
  int n = 0;
  for (int k = 0; k < slots; ++k) {
    const RED_SLOT& r = s->red[(s->redNext + k) % slots];
    if (r.length < 0) continue;
    const uint32_t off = ts - r.ts;
    blocks[n++] = RTP_RED_BLOCK{r.payloadType, static_cast<uint16_t>(off > 0x3FFF ? 0x3FFF : off), r.data, r.length};
  }
  if (n == 0) {
    SendRtp(s, marker, pt, ts, payload, length);
  } else {
    uint8_t pkt[kMaxRedPacket];
    const int redPt = s->cfg[kInRedPt / 2] & 0x7F;
    const int len = rtpRedBuild(pkt + RTP_HDR_BYTES, kMaxRedPacket - RTP_HDR_BYTES, blocks, n,
                                static_cast<uint8_t>(pt), payload, length);
    if (len < 0) return;
    rtpBuildHeader(pkt, RTP_HDR_BYTES, marker, redPt, s->seq++, ts + s->tsOffset, s->ownSsrc);
    srvQueueExt(0, pkt, static_cast<uint16_t>(RTP_HDR_BYTES + len), 0, LDX_DATA_RTP);
    s->sentThisTick = 1;
    ++s->sentPackets;
    s->sentOctets += static_cast<uint32_t>(len);
    s->rateOctetsOut += static_cast<uint32_t>(len);
    s->sentSinceReport = 1;
    s->anySent = 1;
  }
  RED_SLOT& slot = s->red[s->redNext];
  slot.ts = ts;
  slot.payloadType = static_cast<uint8_t>(pt);
  slot.length = static_cast<int16_t>(length <= kRedMaxBlock ? length : -1);
  if (slot.length > 0) memcpy(slot.data, payload, static_cast<size_t>(length));
  s->redNext = static_cast<uint8_t>((s->redNext + 1) % slots);
}

// A tone packet {type, 4, ts high, ts low, digit << 8 | volume, duration}.
void SendTone(RTP_SRV* s, uint16_t code, uint32_t ts, uint16_t digitVol, uint16_t duration) {
  const int pt = s->cfg[kInEvtPt / 2] & 0x7F;
  const int digit = digitVol >> 8;
  RTP_EVENT e{};
  e.volume = static_cast<uint8_t>(digitVol & 0x3F);
  int marker = 0;
  if (code <= 1) {
    if (digit > 15) return;
    e.event = static_cast<uint8_t>(digit);
    e.end = code == 1 ? 1 : 0;
    // A further copy of an end is the same event.
    const bool copyOfEnd = code == 1 && s->evCode == 1 && s->evEndLatched != 0 && (s->evDigitVol >> 8) == digit;
    const bool fresh = !copyOfEnd && (s->evActive == 0 || s->evCode > 1 || (s->evDigitVol >> 8) != digit);
    if (fresh) {
      s->evStart = ts;
      s->evEndLatched = 0;
      marker = 1;
    }
    s->evActive = code == 0 ? 1 : 0;
    if (code == 1) {
      if (s->evEndLatched == 0) {
        s->endDuration = duration;
        s->evEndLatched = 1;
      }
      duration = s->endDuration;
    }
    e.duration = duration;
    ts = s->evStart;
  } else {
    static const uint8_t kMf[15] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 141, 140, 142, 143};
    if (digit > 14) return;
    e.event = kMf[digit];
    e.end = 1;
    e.duration = 0;
    s->evActive = 0;
  }
  s->evCode = code;
  s->evDigitVol = digitVol;
  s->evDuration = duration;
  uint8_t payload[RTP_EVENT_BYTES];
  rtpEventBuild(payload, e);
  SendRtp(s, marker, pt, ts, payload, RTP_EVENT_BYTES);
}

void FromBelow(RTP_SRV* s, const PVE_PACKET* rec, int length) {
  const int cls = rec->type >> 8, code = rec->type & 0xFF;
  const uint32_t ts = static_cast<uint32_t>(rec->tsHi) << 16 | rec->tsLo;
  const int payloadLen = std::min<int>(rec->length, length - PVE_PACKET_HDR_BYTES);
  if (payloadLen < 0) return;
  if (rec->type >> 8 == kTonePacket >> 8) {
    if (payloadLen < 4) return;
    uint16_t w[2];
    memcpy(w, rec->payload, sizeof w);
    const uint16_t tcode = static_cast<uint16_t>(code);
    const bool endNew = (tcode == 1 || tcode == 3) && !(s->evCode == tcode && s->evDigitVol == w[0] && s->evEndCopies > 0);
    SendTone(s, tcode, ts, w[0], w[1]);
    if (tcode == 1 && endNew) s->evEndCopies = 2;
    s->toneRepeatMs = s->toneRepeatInterval / 8;
    return;
  }
  if (cls == JB_CLASS_SID) {
    int pt = -1;
    uint8_t payload[PVE_MAX_PACKET_PAYLOAD];
    int len = payloadLen;
    memcpy(payload, rec->payload, static_cast<size_t>(len));
    if (code == AJC_SID_GENERIC) {
      pt = 13;
      if (len >= 1) payload[0] = static_cast<uint8_t>(std::min(127, payload[0] + 6));
    } else if (code == AJC_SID_G729) {
      pt = MapPt(s, kInMap, 6);
      if (pt < 0) pt = MapPt(s, kInMap, 7);
    } else if (code == AJC_SID_G7231) {
      pt = MapPt(s, kInMap, 10);
      if (pt < 0) pt = MapPt(s, kInMap, 9);
      if (pt < 0) pt = MapPt(s, kInMap, kCodeG7231);
    } else if (code == AJC_SID_GSMAMR) {
      for (int m = 25; m >= 18 && pt < 0; --m) pt = MapPt(s, kInMap, m);
      if (pt < 0) pt = MapPt(s, kInMap, kCodeAmr);
    }
    if (pt < 0) return;
    if ((s->cfg[kOptions / 2] & kOptEvents) != 0) Event(RTP_EVT_SID, static_cast<uint16_t>(code), 0);
    SendRtp(s, 0, pt, ts, payload, len);
    s->afterSid = 1;
    return;
  }
  if (cls != JB_CLASS_VOICE) return;
  int pt = MapPt(s, kInMap, code);
  if (pt < 0 && (code == 9 || code == 10)) pt = MapPt(s, kInMap, kCodeG7231);
  if (pt < 0 && code >= 18 && code <= 25) pt = MapPt(s, kInMap, kCodeAmr);
  if (pt < 0) return;
  const bool wb = pveWideband(code);
  s->lastWideband = wb ? 1 : 0;
  if ((s->cfg[kOptions / 2] & kOptSendRed) != 0) {
    SendRed(s, s->afterSid, pt, wb ? ts * 2 : ts, rec->payload, payloadLen);
  } else {
    SendRtp(s, s->afterSid, pt, wb ? ts * 2 : ts, rec->payload, payloadLen);
  }
  s->afterSid = 0;
}

int RtcpReport(RTP_SRV* s, uint8_t* out, int room) {
  RTCP_REPORT_BLOCK block{};
  const RTCP_REPORT_BLOCK* bp = nullptr;
  if (s->recvSinceReport != 0 && s->haveRemote != 0) {
    rtpEstimateLoss(&s->rx, &block.fractionLost, &block.cumulativeLost);
    s->fraction = block.fractionLost;
    s->cumulative = block.cumulativeLost;
    block.ssrc = s->remoteSsrc;
    block.extendedMax = rtpRxExtendedMax(&s->rx);
    block.jitter = s->rx.jitterQ4 >> 4;
    if (s->lsrAtMs != 0 || s->lsr != 0) {
      block.lsr = s->lsr;
      block.dlsr = (NowMs() - s->lsrAtMs) * 65536u / 1000u;
    }
    bp = &block;
  }
  int at = 0, n;
  if (s->sentSinceReport != 0 || s->sentBefore != 0) {
    uint32_t sec = 0, usec = 0;
    lhapiRtpTimeGet(&sec, &usec);
    const uint32_t clock = lhapiGetAudioClkCoarse_in_8Khz() * (s->lastWideband ? 2u : 1u);
    n = rtcpBuildSr(out, room, s->ownSsrc, sec, usec * 4295u, clock + s->tsOffset, s->sentPackets, s->sentOctets, bp);
  } else {
    n = rtcpBuildRr(out, room, s->ownSsrc, bp);
  }
  if (n < 0) return -1;
  at += n;
  const uint16_t* cname = s->cfg + kSdes / 2;
  const int cnameLen = std::min<int>(cname[0], RTCP_SDES_MAX_TEXT);
  n = rtcpBuildSdes(out + at, room - at, s->ownSsrc, reinterpret_cast<const char*>(cname + 2), cnameLen, 0, nullptr, 0);
  if (n > 0) at += n;
  if (s->byePending != 0 && s->anySent != 0) {
    n = rtcpBuildBye(out + at, room - at, s->ownSsrc);
    if (n > 0) at += n;
  }
  return at;
}

void SendRtcp(RTP_SRV* s) {
  uint8_t out[RTCP_BUF_BYTES];
  const int n = RtcpReport(s, out, sizeof out);
  if (n <= 0) return;
  srvQueueExt(0, out, static_cast<uint16_t>(n), 0, LDX_DATA_RTCP);
  if ((s->cfg[kOptions / 2] & kOptCopySent) != 0) srvQueueExt(RTP_EVT_RTCP_SENT, out, static_cast<uint16_t>(n), 1, 0);
  ++s->rtcpSent;
  ++s->reports;
  s->sentBefore = s->sentSinceReport;
  s->sentSinceReport = 0;
  s->recvSinceReport = 0;
  if (s->byePending != 0) {
    s->byePending = 0;
    if ((s->cfg[kOptions / 2] & kOptFixedSsrc) == 0) s->ownSsrc = Rand32();
    s->haveRemote = 0;
    s->rx = RTP_RX_STATE{};
  }
}

void rtpIngress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<RTP_SRV*>(instance);
  const LDX_SOCKET* sock = LDX_gSocketContext.curSocket;
  const uint16_t n = sock->ingressMedq != nullptr ? sock->ingressMedq->curFrameSize : 80;
  const int ms = n / 8;
  if (s->clearPending != 0) {
    ClearStats(s);
    s->clearPending = 0;
  }
  s->toneRepeatMs = std::max(0, s->toneRepeatMs - ms);
  s->sentThisTick = 0;
  LDX_MSG_HEAD head;
  while (hsfIbdPeekOrRecv(kToneRepeatKind, &head, 0, HSF_RECV) != 0) {
    if (head.ext.header == kToneRepeatHeader && head.ext.bufp != nullptr && head.ext.len >= 2) {
      memcpy(&s->toneRepeatInterval, head.ext.bufp, sizeof s->toneRepeatInterval);
    }
  }
  while (hsfIbdPeekOrRecv(LDX_DATA_VOICE_PACKET, &head, 0, HSF_RECV) != 0) {
    const uint16_t len = head.ext.len;
    if (head.ext.bufp == nullptr || len < PVE_PACKET_HDR_BYTES) continue;
    PVE_PACKET rec;
    memcpy(&rec, head.ext.bufp, std::min<size_t>(len, sizeof rec));
    if (s->running != 0) FromBelow(s, &rec, std::min<int>(len, sizeof rec));
  }
  // A further end copy of a telephone event once its repeat time has run
  // out, in a tick that sent nothing else.
  if (s->running != 0 && s->evEndCopies > 0 && s->evCode == 1 && s->toneRepeatMs == 0 && s->sentThisTick == 0) {
    --s->evEndCopies;
    SendTone(s, s->evCode, s->evStart, s->evDigitVol, s->evDuration);
    s->toneRepeatMs = s->toneRepeatInterval / 8;
  }
  if (s->running != 0 && s->oneShot >= 0) {
    SendTone(s, 1, lhapiGetAudioClkCoarse_in_8Khz(), static_cast<uint16_t>(s->oneShot << 8), 0);
    s->oneShot = -1;
  }
  const uint16_t interval = s->cfg[kInterval / 2];
  if ((s->running != 0 || s->byePending != 0) && (s->cfg[kOptions / 2] & kOptRtcp) != 0 && interval != 0) {
    if (s->rtcpTimerMs <= 0 || s->byePending != 0) {
      SendRtcp(s);
      int32_t next = interval - ms;
      if ((s->cfg[kOptions / 2] & kOptRandomInterval) != 0) {
        next = static_cast<int32_t>(static_cast<int64_t>(next) * ((lhapiRtpRand16() & 0x7FFF) + 0x3FFF) / 32768);
      }
      s->rtcpTimerMs = next;
    } else {
      s->rtcpTimerMs -= ms;
    }
  }
  s->rateClockMs = static_cast<uint16_t>(s->rateClockMs + ms);
  if (s->rateClockMs >= 1000) {
    s->rateClockMs = 0;
    s->rateOut = s->rateOctetsOut * 8;
    s->rateIn = s->rateOctetsIn * 8;
    s->peakOut = std::max(s->peakOut, s->rateOut);
    s->peakIn = std::max(s->peakIn, s->rateIn);
    s->rateOctetsOut = s->rateOctetsIn = 0;
  }
}

// ---- from the network ----

void Down(RTP_SRV* s, uint16_t type, uint16_t ts, const uint8_t* payload, int length) {
  PVE_PACKET rec{};
  if (length < 0 || length > PVE_MAX_PACKET_PAYLOAD) return;
  rec.type = type;
  rec.length = static_cast<uint16_t>(length);
  rec.tsHi = PVE_PACKET_HDR_BYTES;
  rec.tsLo = ts;
  memcpy(rec.payload, payload, static_cast<size_t>(length));
  srvQueueExt(0, &rec, static_cast<uint16_t>(PVE_PACKET_HDR_BYTES + length), 0, LDX_DATA_VOICE_PACKET);
  s->recvOctets += static_cast<uint32_t>(length);
  s->rateOctetsIn += static_cast<uint32_t>(length);
}

// A voice or comfort-noise block of payload type pt; false when unknown.
bool DeliverMedia(RTP_SRV* s, int pt, uint32_t ts, const uint8_t* p, int len) {
  if (pt == 13 || pt == 19) {
    uint8_t cn[PVE_MAX_PACKET_PAYLOAD];
    const int n = std::min(len, PVE_MAX_PACKET_PAYLOAD);
    memcpy(cn, p, static_cast<size_t>(n));
    if (n >= 1) cn[0] = static_cast<uint8_t>(cn[0] >= 6 ? cn[0] - 6 : 0);
    Down(s, static_cast<uint16_t>(JB_CLASS_SID << 8 | AJC_SID_GENERIC), static_cast<uint16_t>(ts), cn, n);
    return true;
  }
  const int code = MapCode(s, kEgMap, pt);
  if (code < 0) return false;
  uint16_t type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | code);
  if (code == kCodeVoice50) type = 0x0850;
  if ((code == 6 || code == 7) && len == 2) type = static_cast<uint16_t>(JB_CLASS_SID << 8 | AJC_SID_G729);
  if ((code == 9 || code == 10 || code == kCodeG7231) && len >= 1) {
    const int b = p[0] & 3;
    if (b == 0) type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | 10);
    if (b == 1) type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | 9);
    if (b == 2) type = static_cast<uint16_t>(JB_CLASS_SID << 8 | AJC_SID_G7231);
  }
  if (((code >= 18 && code <= 25) || code == kCodeAmr) && len >= 1) {
    const int mode = p[0] >> 4;
    if (mode < 8) type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | (18 + mode));
    if (mode == 8) type = static_cast<uint16_t>(JB_CLASS_SID << 8 | AJC_SID_GSMAMR);
  }
  const bool wb = (type >> 8) == JB_CLASS_VOICE && pveWideband(type & 0xFF);
  Down(s, type, static_cast<uint16_t>(wb ? ts / 2 : ts), p, len);
  return true;
}

void FromNetwork(RTP_SRV* s, const uint8_t* pkt, int len) {
  if (len >= 2 && pkt[1] >= 200 && pkt[1] <= 207) return;
  ++s->recvPackets;
  RTP_HDR_INFO info{};
  if (len < 4) return ReportError(s, RTP_ERR_LENGTH);
  if ((pkt[0] >> 6) != 2) return ReportError(s, RTP_ERR_VERSION);
  if (len < RTP_HDR_BYTES) return ReportError(s, RTP_ERR_LENGTH);
  const int r = rtpParseHeader(pkt, len, &info);
  if (r != 0) return ReportError(s, static_cast<uint8_t>(r));
  if ((s->cfg[kOptions / 2] & kOptCollision) != 0 && info.ssrc == s->ownSsrc) {
    Event(RTP_EVT_COLLISION, static_cast<uint16_t>(info.ssrc >> 16), static_cast<uint16_t>(info.ssrc));
    if ((s->cfg[kOptions / 2] & kOptBye) != 0) {
      s->byePending = 1;
    } else {
      s->ownSsrc = Rand32();
    }
    ++s->dropped;
    return;
  }
  if (s->haveRemote == 0 || info.ssrc != s->remoteSsrc) {
    Command(0x0283, 0, 0);
    s->remoteSsrc = info.ssrc;
    s->haveRemote = 1;
    rtpRxInit(&s->rx, info.seq);
    s->rx.received = 0;
    s->lostByGap = 0;
    s->rtt = s->srtt = 0;
    s->fraction = 0;
    s->rateIn = s->peakIn = 0;
  } else {
    const uint16_t jump = static_cast<uint16_t>(info.seq - s->rx.maxSeq);
    if (jump != 0 && jump < 3000) {
      s->lostByGap += jump - 1u;
    } else if (jump >= 0x8000 && s->lostByGap > 0) {
      --s->lostByGap;
    }
  }
  rtpRxUpdate(&s->rx, info.seq);
  s->recvSinceReport = 1;
  const uint8_t* p = pkt + info.headerLength;
  const int plen = info.payloadLength;
  const int pt = info.payloadType;
  const uint32_t ts = info.ts;
  if (pt == (s->cfg[kEgEvtPt / 2] & 0x7F)) {
    RTP_EVENT e{};
    if (rtpEventParse(p, plen, &e) != 0) return ReportError(s, RTP_ERR_LENGTH);
    int digit = -1, code = 0;
    if (e.event <= 15) {
      digit = e.event;
      code = e.end ? 1 : 0;
    } else if (e.event >= 128 && e.event <= 138) {
      digit = e.event - 128;
      code = e.end ? 3 : 2;
    } else if (e.event >= 140 && e.event <= 143) {
      static const uint8_t kDigit[4] = {12, 11, 13, 14};
      digit = kDigit[e.event - 140];
      code = e.end ? 3 : 2;
    }
    if (digit < 0) {
      ++s->dropped;
      return;
    }
    rtpRxJitter(&s->rx, lhapiGetAudioClkCoarse_in_8Khz(), ts);
    const uint16_t w[2] = {static_cast<uint16_t>(digit << 8 | (e.volume & 0x3F)), e.duration};
    if ((s->cfg[kOptions / 2] & kOptEvents) != 0 && (code != s->evCode || !s->evActive)) {
      Event(RTP_EVT_TONE, static_cast<uint16_t>(code == 0 || code == 2 ? 1 : 0), static_cast<uint16_t>(digit));
    }
    Down(s, static_cast<uint16_t>(kTonePacket | code), static_cast<uint16_t>(ts),
         reinterpret_cast<const uint8_t*>(w), sizeof w);
    s->lastError = 0;
    return;
  }
  if (pt == (s->cfg[kEgRedPt / 2] & 0x7F)) {
    RTP_RED_BLOCK blocks[8];
    const int maxRed = std::min<int>(s->cfg[kRedBlocks / 2], 7);
    const int nb = rtpRedParse(p, plen, maxRed, blocks, maxRed + 1);
    if (nb <= 0) {
      ++s->dropped;
      return;
    }
    for (int i = 0; i < nb; ++i) {
      const bool primary = i == nb - 1;
      if (!primary && (s->cfg[kOptions / 2] & kOptIgnoreRed) != 0) continue;
      const uint32_t bts = ts - blocks[i].tsOffset;
      if (!primary && s->haveRedTs != 0 && bts == s->lastRedTs) continue;
      if (!primary && s->haveRedTs != 0 && static_cast<int32_t>(bts - s->lastRedTs) < 0) continue;
      DeliverMedia(s, blocks[i].payloadType, bts, blocks[i].data, blocks[i].length);
      s->lastRedTs = bts;
      s->haveRedTs = 1;
    }
    rtpRxJitter(&s->rx, lhapiGetAudioClkCoarse_in_8Khz(), ts);
    s->lastError = 0;
    return;
  }
  const int code = MapCode(s, kEgMap, pt);
  const bool wb = code >= 0 && pveWideband(code);
  if (!DeliverMedia(s, pt, ts, p, plen)) return ReportError(s, RTP_ERR_PAYLOAD_TYPE);
  rtpRxJitter(&s->rx, lhapiGetAudioClkCoarse_in_8Khz() * (wb ? 2u : 1u), ts);
  s->lastRedTs = ts;
  s->haveRedTs = 1;
  s->lastError = 0;
}

void RtcpVisit(void* ctx, const RTCP_PACKET* p) {
  auto* s = static_cast<RTP_SRV*>(ctx);
  const uint8_t* d = p->data;
  int blocksAt = 8;
  if (p->type == RTCP_SR && p->length >= 28) {
    const uint32_t ssrc = rtpGet32(d + 4);
    blocksAt = 28;
    if (s->haveRemote != 0 && ssrc == s->remoteSsrc) {
      const uint32_t ntpSec = rtpGet32(d + 8), ntpFrac = rtpGet32(d + 12);
      s->lsr = ntpSec << 16 | ntpFrac >> 16;
      s->lsrAtMs = NowMs();
      const uint32_t rtpTs = rtpGet32(d + 16);
      const uint16_t sync[4] = {static_cast<uint16_t>(ntpSec),
                                static_cast<uint16_t>((static_cast<uint64_t>(ntpFrac) * 1000) >> 32),
                                static_cast<uint16_t>((s->lastWideband ? rtpTs / 2 : rtpTs) >> 16),
                                static_cast<uint16_t>(s->lastWideband ? rtpTs / 2 : rtpTs)};
      srvQueueExt(0, sync, sizeof sync, 0, LDX_DATA_SYNC_TIME);
    }
  }
  if ((p->type == RTCP_SR || p->type == RTCP_RR) && p->length >= blocksAt) {
    for (int b = 0; b < p->count && blocksAt + 24 * (b + 1) <= p->length; ++b) {
      const uint8_t* rb = d + blocksAt + 24 * b;
      if (rtpGet32(rb) != s->ownSsrc) continue;
      const uint32_t lsr = rtpGet32(rb + 16), dlsr = rtpGet32(rb + 20);
      if (lsr == 0) continue;
      uint32_t sec = 0, usec = 0;
      lhapiRtpTimeGet(&sec, &usec);
      const uint32_t now = sec << 16 | static_cast<uint32_t>((static_cast<uint64_t>(usec) * 65536) / 1000000);
      const uint32_t ms = static_cast<uint32_t>((static_cast<uint64_t>(now - lsr - dlsr) * 1000) >> 16);
      if (ms >= 16000) continue;
      s->rtt = static_cast<uint16_t>(ms);
      s->srtt = s->srtt == 0 ? s->rtt : static_cast<uint16_t>(s->srtt + (static_cast<int>(ms) - s->srtt) / 16);
    }
  }
  if (p->type == RTCP_BYE && (s->cfg[kOptions / 2] & kOptReportBye) != 0) {
    const uint32_t ssrc = p->length >= 8 ? rtpGet32(d + 4) : 0;
    Event(RTP_EVT_BYE, static_cast<uint16_t>(ssrc >> 16), static_cast<uint16_t>(ssrc));
  }
}

void rtpEgress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<RTP_SRV*>(instance);
  uint8_t buf[kMaxPacket];
  LDX_MSG_HEAD head;
  while (hsfIbdPeekOrRecv(LDX_DATA_RTP, &head, 0, HSF_RECV) != 0) {
    if (head.ext.bufp == nullptr) continue;
    const int len = std::min<int>(head.ext.len, sizeof buf);
    LDX_LinearizeData(head.ext.bufp, buf, static_cast<uint32_t>(len), 0, 0, 0);
    FromNetwork(s, buf, len);
  }
  while (hsfIbdPeekOrRecv(LDX_DATA_RTCP, &head, 0, HSF_RECV) != 0) {
    if (head.ext.bufp == nullptr) continue;
    const int len = std::min<int>(head.ext.len, sizeof buf);
    LDX_LinearizeData(head.ext.bufp, buf, static_cast<uint32_t>(len), 0, 0, 0);
    ++s->rtcpRecv;
    const int r = rtcpWalk(buf, len, RtcpVisit, s);
    if (r != 0) ReportError(s, static_cast<uint8_t>(r));
    if ((s->cfg[kOptions / 2] & kOptCopyRecv) != 0) srvQueueExt(RTP_EVT_RTCP_RECV, buf, static_cast<uint16_t>(len), 1, 0);
  }
}

}  // namespace

const uint16_t* rtpDefaultConfig() { return kDefaults.w; }

const LDX_SERVICE_ARCHIVE rtparc = {SRV_ID_RTP, sizeof(RTP_SRV), rtpIOctl, rtpIngress, rtpEgress, rtpInit, nullptr};
