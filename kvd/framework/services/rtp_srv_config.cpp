// The RTP service's configuration checks, statistics, payload-type maps,
// restart, start and commands.
#include "kvd/framework/services/rtp_srv_internal.h"

#include <algorithm>
#include <cstring>

namespace rtp_srv_detail {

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

}  // namespace rtp_srv_detail
