// The RTP service at the top of the voice stacks: coded frames, SIDs and
// tone packets from below become RTP (with telephone events) towards the
// network; RTP from the network is checked, mapped back to codec types,
// split when redundant and passed down; compound RTCP reports on a timer.
#include <algorithm>
#include <cstring>

#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/framework/pve/pve_codec.h"
#include "kvd/framework/rtp/rtp_pkt.h"
#include "kvd/framework/services/rtp_srv_internal.h"
#include "kvd/framework/services/services.h"
#include "platform/kernel/klock.h"

using namespace rtp_srv_detail;

namespace {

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
