#include "kvd/framework/rtp/rtp_pkt.h"

#include <cstring>

namespace {

constexpr int kMaxDropout = 3000;
constexpr int kMaxMisorder = 100;
constexpr uint32_t kSeqMod = 1u << 16;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}

void RtcpHeader(uint8_t* p, int count, int type, int bytes) {
  p[0] = static_cast<uint8_t>(0x80 | (count & 0x1F));
  p[1] = static_cast<uint8_t>(type);
  Put16(p + 2, static_cast<uint32_t>(bytes / 4 - 1));
}

void ReportBlock(uint8_t* p, const RTCP_REPORT_BLOCK& b) {
  Put32(p, b.ssrc);
  int32_t lost = b.cumulativeLost;
  if (lost > 0x7FFFFF) lost = 0x7FFFFF;
  if (lost < -0x800000) lost = -0x800000;
  Put32(p + 4, static_cast<uint32_t>(b.fractionLost) << 24 | (static_cast<uint32_t>(lost) & 0xFFFFFF));
  Put32(p + 8, b.extendedMax);
  Put32(p + 12, b.jitter);
  Put32(p + 16, b.lsr);
  Put32(p + 20, b.dlsr);
}

}  // namespace

int rtpParseHeader(const uint8_t* p, int length, RTP_HDR_INFO* info) {
  if (length < 4) return RTP_ERR_LENGTH;
  if ((p[0] >> 6) != 2) return RTP_ERR_VERSION;
  if (length < RTP_HDR_BYTES) return RTP_ERR_LENGTH;
  int header = RTP_HDR_BYTES + 4 * (p[0] & 0x0F);
  if (header > length) return RTP_ERR_LENGTH;
  if ((p[0] & 0x10) != 0) {
    if (header + 4 > length) return RTP_ERR_LENGTH;
    header += 4 + 4 * rtpGet16(p + header + 2);
    if (header > length) return RTP_ERR_LENGTH;
  }
  int payload = length - header;
  if ((p[0] & 0x20) != 0) {
    const int pad = p[length - 1];
    if (pad == 0 || pad > payload) return RTP_ERR_LENGTH;
    payload -= pad;
  }
  info->marker = static_cast<uint8_t>(p[1] >> 7);
  info->payloadType = static_cast<uint8_t>(p[1] & 0x7F);
  info->seq = rtpGet16(p + 2);
  info->ts = rtpGet32(p + 4);
  info->ssrc = rtpGet32(p + 8);
  info->headerLength = header;
  info->payloadLength = payload;
  return 0;
}

int rtpBuildHeader(uint8_t* out, int room, int marker, int payloadType, uint16_t seq, uint32_t ts, uint32_t ssrc) {
  if (room < RTP_HDR_BYTES) return -1;
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((marker != 0 ? 0x80 : 0) | (payloadType & 0x7F));
  Put16(out + 2, seq);
  Put32(out + 4, ts);
  Put32(out + 8, ssrc);
  return RTP_HDR_BYTES;
}

void rtpEventBuild(uint8_t* out, const RTP_EVENT& e) {
  out[0] = e.event;
  out[1] = static_cast<uint8_t>((e.end != 0 ? 0x80 : 0) | (e.volume & 0x3F));
  Put16(out + 2, e.duration);
}

int rtpEventParse(const uint8_t* p, int length, RTP_EVENT* e) {
  if (length < RTP_EVENT_BYTES) return RTP_ERR_LENGTH;
  e->event = p[0];
  e->end = static_cast<uint8_t>(p[1] >> 7);
  e->volume = static_cast<uint8_t>(p[1] & 0x3F);
  e->duration = rtpGet16(p + 2);
  return 0;
}

int rtpRedBuild(uint8_t* out, int room, const RTP_RED_BLOCK* red, int n, uint8_t primaryPt, const uint8_t* primary,
                int primaryLength) {
  int need = 4 * n + 1 + primaryLength;
  if (primaryLength > RTPCFG_MAX_PAYLOAD_SIZE) return -1;
  for (int i = 0; i < n; ++i) {
    if (red[i].length > RTPCFG_MAX_PAYLOAD_SIZE) return -1;
    need += red[i].length;
  }
  if (need > room) return -1;
  uint8_t* p = out;
  for (int i = 0; i < n; ++i) {
    const uint32_t off = red[i].tsOffset > 0x3FFF ? 0x3FFF : red[i].tsOffset;
    p[0] = static_cast<uint8_t>(0x80 | (red[i].payloadType & 0x7F));
    p[1] = static_cast<uint8_t>(off >> 6);
    p[2] = static_cast<uint8_t>((off & 0x3F) << 2 | (red[i].length >> 8 & 0x03));
    p[3] = static_cast<uint8_t>(red[i].length);
    p += 4;
  }
  *p++ = static_cast<uint8_t>(primaryPt & 0x7F);
  for (int i = 0; i < n; ++i) {
    memcpy(p, red[i].data, static_cast<size_t>(red[i].length));
    p += red[i].length;
  }
  memcpy(p, primary, static_cast<size_t>(primaryLength));
  return need;
}

int rtpRedParse(const uint8_t* payload, int length, int maxRedundant, RTP_RED_BLOCK* blocks, int maxBlocks) {
  int n = 0, at = 0, dataBytes = 0;
  for (;;) {
    if (at >= length) return -1;
    if ((payload[at] & 0x80) == 0) break;
    if (at + 4 > length || n >= maxRedundant || n + 1 >= maxBlocks) return -1;
    RTP_RED_BLOCK& b = blocks[n++];
    b.payloadType = static_cast<uint8_t>(payload[at] & 0x7F);
    b.tsOffset = static_cast<uint16_t>(payload[at + 1] << 6 | payload[at + 2] >> 2);
    b.length = (payload[at + 2] & 0x03) << 8 | payload[at + 3];
    if (b.length > RTPCFG_MAX_PAYLOAD_SIZE) return -1;
    dataBytes += b.length;
    at += 4;
  }
  RTP_RED_BLOCK& primary = blocks[n];
  primary.payloadType = static_cast<uint8_t>(payload[at] & 0x7F);
  primary.tsOffset = 0;
  ++at;
  if (at + dataBytes > length) return -1;
  for (int i = 0; i < n; ++i) {
    blocks[i].data = payload + at;
    at += blocks[i].length;
  }
  primary.data = payload + at;
  primary.length = length - at;
  if (primary.length > RTPCFG_MAX_PAYLOAD_SIZE) return -1;
  return n + 1;
}

void rtpRxInit(RTP_RX_STATE* s, uint16_t seq) {
  memset(s, 0, sizeof *s);
  s->baseSeq = seq;
  s->maxSeq = seq;
  s->badSeq = kSeqMod + 1;
  s->received = 1;
  s->started = 1;
}

void rtpRxUpdate(RTP_RX_STATE* s, uint16_t seq) {
  if (s->started == 0) {
    rtpRxInit(s, seq);
    return;
  }
  const uint16_t delta = static_cast<uint16_t>(seq - s->maxSeq);
  if (delta < kMaxDropout) {
    if (seq < s->maxSeq) s->cycles += kSeqMod;
    s->maxSeq = seq;
  } else if (delta <= kSeqMod - kMaxMisorder) {
    if (seq == s->badSeq) {
      // Two packets in sequence after a jump: the source restarted.
      rtpRxInit(s, seq);
      return;
    }
    s->badSeq = (seq + 1u) & (kSeqMod - 1);
  }
  ++s->received;
}

void rtpRxJitter(RTP_RX_STATE* s, uint32_t arrival, uint32_t ts) {
  const int32_t transit = static_cast<int32_t>(arrival - ts);
  if (s->haveTransit != 0) {
    int32_t d = transit - s->lastTransit;
    if (d < 0) d = -d;
    s->jitterQ4 += static_cast<uint32_t>(d) - ((s->jitterQ4 + 8) >> 4);
  }
  s->lastTransit = transit;
  s->haveTransit = 1;
}

uint32_t rtpRxExtendedMax(const RTP_RX_STATE* s) { return s->cycles + s->maxSeq; }

void rtpEstimateLoss(RTP_RX_STATE* s, uint8_t* fraction, int32_t* cumulative) {
  const uint32_t extended = rtpRxExtendedMax(s);
  const uint32_t expected = extended - s->baseSeq + 1;
  int32_t lost = static_cast<int32_t>(expected - s->received);
  if (lost > 0x7FFFFF) lost = 0x7FFFFF;
  if (lost < -0x800000) lost = -0x800000;
  *cumulative = lost;
  const uint32_t expectedInterval = expected - s->expectedPrior;
  const uint32_t receivedInterval = s->received - s->receivedPrior;
  s->expectedPrior = expected;
  s->receivedPrior = s->received;
  const int32_t lostInterval = static_cast<int32_t>(expectedInterval - receivedInterval);
  *fraction = expectedInterval == 0 || lostInterval <= 0
                  ? 0
                  : static_cast<uint8_t>(static_cast<uint32_t>(lostInterval) * 256 / expectedInterval);
}

int rtcpBuildSr(uint8_t* out, int room, uint32_t ssrc, uint32_t ntpSec, uint32_t ntpFrac, uint32_t rtpTs,
                uint32_t packets, uint32_t octets, const RTCP_REPORT_BLOCK* block) {
  const int bytes = 28 + (block != nullptr ? 24 : 0);
  if (room < bytes) return -1;
  RtcpHeader(out, block != nullptr ? 1 : 0, RTCP_SR, bytes);
  Put32(out + 4, ssrc);
  Put32(out + 8, ntpSec);
  Put32(out + 12, ntpFrac);
  Put32(out + 16, rtpTs);
  Put32(out + 20, packets);
  Put32(out + 24, octets);
  if (block != nullptr) ReportBlock(out + 28, *block);
  return bytes;
}

int rtcpBuildRr(uint8_t* out, int room, uint32_t ssrc, const RTCP_REPORT_BLOCK* block) {
  const int bytes = 8 + (block != nullptr ? 24 : 0);
  if (room < bytes) return -1;
  RtcpHeader(out, block != nullptr ? 1 : 0, RTCP_RR, bytes);
  Put32(out + 4, ssrc);
  if (block != nullptr) ReportBlock(out + 8, *block);
  return bytes;
}

int rtcpBuildSdes(uint8_t* out, int room, uint32_t ssrc, const char* cname, int cnameLength, int extraType,
                  const char* extra, int extraLength) {
  if (cnameLength > RTCP_SDES_MAX_TEXT) cnameLength = RTCP_SDES_MAX_TEXT;
  if (extraLength > RTCP_SDES_MAX_TEXT) extraLength = RTCP_SDES_MAX_TEXT;
  int items = 2 + cnameLength + (extraType != 0 ? 2 + extraLength : 0);
  const int padded = (items + 4) / 4 * 4;  // at least one zero byte
  const int bytes = 8 + padded;
  if (room < bytes) return -1;
  memset(out, 0, static_cast<size_t>(bytes));
  RtcpHeader(out, 1, RTCP_SDES, bytes);
  Put32(out + 4, ssrc);
  uint8_t* p = out + 8;
  *p++ = RTCP_SDES_CNAME;
  *p++ = static_cast<uint8_t>(cnameLength);
  memcpy(p, cname, static_cast<size_t>(cnameLength));
  p += cnameLength;
  if (extraType != 0) {
    *p++ = static_cast<uint8_t>(extraType);
    *p++ = static_cast<uint8_t>(extraLength);
    memcpy(p, extra, static_cast<size_t>(extraLength));
  }
  return bytes;
}

int rtcpBuildBye(uint8_t* out, int room, uint32_t ssrc) {
  if (room < 8) return -1;
  RtcpHeader(out, 1, RTCP_BYE, 8);
  Put32(out + 4, ssrc);
  return 8;
}

int rtcpWalk(const uint8_t* p, int length, RTCP_VISIT_FN visit, void* ctx) {
  int at = 0, result = 0;
  for (int n = 0; n < RTCP_MAX_COMPOUND && at < length; ++n) {
    if (length - at < 4) return RTP_ERR_LENGTH;
    if ((p[at] >> 6) != 2) return RTP_ERR_VERSION;
    const int bytes = 4 * (rtpGet16(p + at + 2) + 1);
    if (bytes > length - at) return RTP_ERR_LENGTH;
    RTCP_PACKET pkt{p[at + 1], static_cast<uint8_t>(p[at] & 0x1F), p + at, bytes};
    if (pkt.type >= RTCP_SR && pkt.type <= RTCP_BYE) {
      visit(ctx, &pkt);
    } else {
      result = RTP_ERR_RTCP_TYPE;
    }
    at += bytes;
  }
  return result;
}
