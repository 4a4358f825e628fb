// The RTP service towards the network: coded frames, SIDs and tone
// packets from below into RTP, redundancy, and the RTCP reports.
#include "kvd/framework/services/rtp_srv_internal.h"

#include <algorithm>
#include <cstring>

namespace rtp_srv_detail {

// ---- towards the network ----

void SendRtp(RTP_SRV* s, int marker, int pt, uint32_t ts, const uint8_t* payload, int length) {
  uint8_t pkt[kMaxPacket];
  // The length is checked before the header is built, so a refused payload uses up no sequence
  // number and leaves no gap for the receiver.
  if (length < 0 || length > RTPCFG_MAX_PAYLOAD_SIZE) return;
  // tsOffset is added here and in RtcpReport, so callers pass plain timestamps and the sender
  // report stays on the same time line as the packets.
  rtpBuildHeader(pkt, RTP_HDR_BYTES, marker, pt, s->seq++, ts + s->tsOffset, s->ownSsrc);
  memcpy(pkt + RTP_HDR_BYTES, payload, static_cast<size_t>(length));
  srvQueueExt(0, pkt, static_cast<uint16_t>(RTP_HDR_BYTES + length), 0, LDX_DATA_RTP);
  // rtpIngress reads this flag later in the same tick and holds back a repeated tone end when
  // something has gone out.
  s->sentThisTick = 1;
  ++s->sentPackets;
  // Octets count the payload without the RTP header, as the sender report wants them.
  s->sentOctets += static_cast<uint32_t>(length);
  s->rateOctetsOut += static_cast<uint32_t>(length);
  s->sentSinceReport = 1;
  s->anySent = 1;
}

// Voice with the stored payloads before it (RFC 2198), oldest first; the
// payload then takes the oldest slot. Plain while nothing is stored.
void SendRed(RTP_SRV* s, int marker, int pt, uint32_t ts, const uint8_t* payload, int length) {
  if (length < 0 || length > RTPCFG_MAX_PAYLOAD_SIZE) return;
  // The configured count is capped at kRedSlots, the size of both the store and the blocks array
  // below.
  const int slots = std::min<int>(s->cfg[kRedBlocks / 2], kRedSlots);
  if (slots <= 0) {
    SendRtp(s, marker, pt, ts, payload, length);
    return;
  }
  // The slot count may have been lowered since the last packet, which would leave redNext outside
  // the ring.
  if (s->redNext >= slots) s->redNext = 0;
  RTP_RED_BLOCK blocks[kRedSlots];
  int n = 0;
  for (int k = 0; k < slots; ++k) {
    // redNext is the slot to be overwritten next and so the oldest. With 2 slots and redNext 1 the
    // order is 1, 0.
    const RED_SLOT& r = s->red[(s->redNext + k) % slots];
    if (r.length < 0) continue;
    // Unsigned subtraction stays right when the timestamp wraps. The RFC 2198 offset field has 14
    // bits, so a distance above 16383 is sent as 16383, while a block from 160 ticks ago gets 160.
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
    // Leaving here skips both the sequence number and the store, so a packet that could not be
    // built leaves no trace in the state.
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
  // The payload is stored after sending; stored earlier, it would travel as its own redundancy.
  // The timestamp is kept without tsOffset because it serves for differences alone.
  RED_SLOT& slot = s->red[s->redNext];
  slot.ts = ts;
  slot.payloadType = static_cast<uint8_t>(pt);
  // A payload too large to repeat still takes its turn as an empty slot (-1), which keeps the ring
  // in order of age.
  slot.length = static_cast<int16_t>(length <= kRedMaxBlock ? length : -1);
  if (slot.length > 0) memcpy(slot.data, payload, static_cast<size_t>(length));
  s->redNext = static_cast<uint8_t>((s->redNext + 1) % slots);
}

// A tone packet {type, 4, ts high, ts low, digit << 8 | volume, duration}.
void SendTone(RTP_SRV* s, uint16_t code, uint32_t ts, uint16_t digitVol, uint16_t duration) {
  const int pt = s->cfg[kInEvtPt / 2] & 0x7F;
  const int digit = digitVol >> 8;
  RTP_EVENT e{};
  // The high byte is the digit and the low six bits the volume: 0x050A gives digit 5 at volume 10.
  e.volume = static_cast<uint8_t>(digitVol & 0x3F);
  int marker = 0;
  if (code <= 1) {
    if (digit > 15) return;
    e.event = static_cast<uint8_t>(digit);
    e.end = code == 1 ? 1 : 0;
    // A further copy of an end is the same event.
    const bool copyOfEnd = code == 1 && s->evCode == 1 && s->evEndLatched != 0 && (s->evDigitVol >> 8) == digit;
    // A new event begins when none is active, when the last packet was of another kind, or when
    // the digit changed. An end that arrives without its start therefore opens an event too, and
    // carries the marker.
    const bool fresh = !copyOfEnd && (s->evActive == 0 || s->evCode > 1 || (s->evDigitVol >> 8) != digit);
    if (fresh) {
      s->evStart = ts;
      s->evEndLatched = 0;
      marker = 1;
    }
    s->evActive = code == 0 ? 1 : 0;
    if (code == 1) {
      // The first end fixes the duration. Later copies reuse it, so the receiver sees identical
      // ends even if the caller passes another value.
      if (s->evEndLatched == 0) {
        s->endDuration = duration;
        s->evEndLatched = 1;
      }
      duration = s->endDuration;
    }
    e.duration = duration;
    // Packets of one event carry the timestamp of its start; the duration tells how far it has
    // come.
    ts = s->evStart;
  } else {
    static const uint8_t kMf[15] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 141, 140, 142, 143};
    if (digit > 14) return;
    e.event = kMf[digit];
    // Codes above 1 have no start and end phases: one packet, already ended, with duration 0 and
    // the caller's timestamp.
    e.end = 1;
    e.duration = 0;
    s->evActive = 0;
  }
  // These three feed the comparison for the next packet and let rtpIngress send the end again
  // without a new record from below.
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
  // The record's own length is not relied on beyond the bytes that arrived; a negative result
  // means that not even the header fitted.
  const int payloadLen = std::min<int>(rec->length, length - PVE_PACKET_HDR_BYTES);
  if (payloadLen < 0) return;
  if (rec->type >> 8 == kTonePacket >> 8) {
    if (payloadLen < 4) return;
    uint16_t w[2];
    memcpy(w, rec->payload, sizeof w);
    const uint16_t tcode = static_cast<uint16_t>(code);
    // This must be worked out before SendTone, which overwrites evCode and evDigitVol. The same
    // end seen again while copies are pending does not refill their count.
    const bool endNew = (tcode == 1 || tcode == 3) && !(s->evCode == tcode && s->evDigitVol == w[0] && s->evEndCopies > 0);
    SendTone(s, tcode, ts, w[0], w[1]);
    if (tcode == 1 && endNew) s->evEndCopies = 2;
    // The interval counts 8 kHz samples, 8 to a millisecond: 400 becomes 50 ms.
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
      // The first byte is the comfort noise level, raised by 6 and held to 127, the largest value
      // of its 7 bits: 40 becomes 46, 125 becomes 127.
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
    // The next voice packet takes this as its marker bit, which tells the receiver that speech
    // starts again after the pause.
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
    // Timestamps from below run at 8 kHz, so wideband voice doubles them: 160 becomes 320.
    // RtcpReport doubles its clock by the same rule through lastWideband.
    SendRed(s, s->afterSid, pt, wb ? ts * 2 : ts, rec->payload, payloadLen);
  } else {
    SendRtp(s, s->afterSid, pt, wb ? ts * 2 : ts, rec->payload, payloadLen);
  }
  s->afterSid = 0;
}

// Builds a compound report in out: sender or receiver report first, then the source description,
// then a BYE if one is due. Returns its length, or -1 when the first part does not fit; a later
// part that fails is left out.
int RtcpReport(RTP_SRV* s, uint8_t* out, int room) {
  RTCP_REPORT_BLOCK block{};
  const RTCP_REPORT_BLOCK* bp = nullptr;
  if (s->recvSinceReport != 0 && s->haveRemote != 0) {
    rtpEstimateLoss(&s->rx, &block.fractionLost, &block.cumulativeLost);
    s->fraction = block.fractionLost;
    s->cumulative = block.cumulativeLost;
    block.ssrc = s->remoteSsrc;
    block.extendedMax = rtpRxExtendedMax(&s->rx);
    // The jitter is kept with four fraction bits, so 80 is reported as 5.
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
    // 4295 is about 2^32 / 10^6 and turns microseconds into the NTP fraction: 500000 gives
    // 2147500000, about one half.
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
  // A sender stays one for a further report. After a last packet in interval 1, reports 1 and 2
  // are sender reports and report 3 is a receiver report.
  s->sentBefore = s->sentSinceReport;
  s->sentSinceReport = 0;
  s->recvSinceReport = 0;
  // Once the BYE is out the session identity ends: a new SSRC unless it is fixed, and the remote
  // side is learned afresh. A report that failed returned above, so the BYE stays pending.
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
  // Frame size counts 8 samples per millisecond; without a queue 80 samples, or 10 ms, are
  // assumed.
  const uint16_t n = sock->ingressMedq != nullptr ? sock->ingressMedq->curFrameSize : 80;
  const int ms = n / 8;
  if (s->clearPending != 0) {
    ClearStats(s);
    s->clearPending = 0;
  }
  s->toneRepeatMs = std::max(0, s->toneRepeatMs - ms);
  s->sentThisTick = 0;
  LDX_MSG_HEAD head;
  // Drained before the packets because FromBelow starts the repeat timer from this interval; the
  // last message wins.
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
    // Records are taken off the queue even while stopped, so old voice does not go out after a
    // later start.
    if (s->running != 0) FromBelow(s, &rec, std::min<int>(len, sizeof rec));
  }
  // A further end copy of a telephone event once its repeat time has run
  // out, in a tick that sent nothing else.
  if (s->running != 0 && s->evEndCopies > 0 && s->evCode == 1 && s->toneRepeatMs == 0 && s->sentThisTick == 0) {
    --s->evEndCopies;
    // With the stored values SendTone recognises a copy of the end and keeps start time and
    // duration, without a marker.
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
      // The sending tick counts towards the interval. With 5000 and 10 ms ticks the timer starts
      // at 4990, reaches 0 after 499 ticks and the 500th sends.
      int32_t next = interval - ms;
      if ((s->cfg[kOptions / 2] & kOptRandomInterval) != 0) {
        // Scales by a random factor from about 0.5 to 1.5, so 4990 becomes 2494 to 7484. The
        // product needs 64 bits, since 65535 * 49150 exceeds an int32_t.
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

}  // namespace rtp_srv_detail
