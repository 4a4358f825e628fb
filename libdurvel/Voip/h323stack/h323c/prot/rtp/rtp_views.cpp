// Views of host-form packets: RTP headers, RTCP packets, SDES items,
// report blocks and BYE sources, each bounded by its packet; the split of
// a compound; and the check that a packet holds what its count names.
#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {
constexpr uint8_t kSr = 200, kRr = 201, kSdes = 202, kBye = 203;
}  // namespace

bool RtcpPacketFits(const uint8_t* p, uint32_t octets) {
  uint32_t rc = p[0] & 0x1F;
  switch (p[1]) {
    case kSr:
      return 28 + 24 * rc <= octets;
    case kRr:
      return 8 + 24 * rc <= octets;
    case kBye:
      // With a reason, its length octet and text lie inside the packet.
      return 4 + 4 * rc == octets || (4 + 4 * rc < octets && 5 + 4 * rc + p[4 + 4 * rc] <= octets);
    default:
      return true;
  }
}

extern "C" {

uint32_t EmRTPGetRTPPacket(RtpPacketView* view, uint8_t* packet, uint32_t length) {
  std::memset(view, 0, sizeof *view);
  if (packet == nullptr || length < 12) return EM_RTP_W_INVALID_PACKET;
  uint32_t n = 12 + 4 * uint32_t{packet[0] & 0x0Fu};
  if (length < n) return EM_RTP_W_INVALID_PACKET;
  view->header = packet;
  if (packet[0] & 0x10) {
    if (length < n + 4) return EM_RTP_W_INVALID_PACKET;
    view->extension = packet + n;
    n += 4 + 4 * uint32_t{H16(packet + n + 2)};
    if (length < n) return EM_RTP_W_INVALID_PACKET;
  }
  view->payload = packet + n;
  uint32_t pad = (packet[0] & 0x20) && length > n ? packet[length - 1] : 0;
  view->payloadLength = pad <= length - n ? length - n - pad : 0;
  return 0;
}

uint32_t EmRTPPacketGetCSRC(const RtpPacketView* view, uint32_t index, uint32_t* csrc) {
  if (view->header == nullptr || index >= (view->header[0] & 0x0Fu)) return EM_RTP_W_INVALID_PACKET;
  *csrc = Get32(view->header + 12 + 4 * index);
  return 0;
}

int32_t EmRTPSplitCompoundRTCP(uint8_t* compound, uint8_t** packets, uint32_t capacity, uint32_t length) {
  uint32_t off = 0;
  int32_t n = 0;
  while (off + 4 <= length) {
    if (static_cast<uint32_t>(n) == capacity) return -1;
    uint32_t size = (uint32_t{H16(compound + off + 2)} + 1) * 4;
    if (size > length - off) return -1;
    packets[n++] = compound + off;
    off += size;
  }
  return off == length ? n : -1;
}

uint32_t EmRTPGetRTCPPacket(RtcpPacketView* view, uint8_t* packet, uint32_t length) {
  std::memset(view, 0, sizeof *view);
  if (packet == nullptr || length < 4) return EM_RTP_W_INVALID_PACKET;
  uint32_t size = (uint32_t{H16(packet + 2)} + 1) * 4;
  if (size > length || !RtcpPacketFits(packet, size)) return EM_RTP_W_INVALID_PACKET;
  uint32_t rc = packet[0] & 0x1F;
  view->packet = packet;
  view->length = size;
  switch (packet[1]) {
    case kSr:
      view->body = packet + 28 + 24 * rc;
      break;
    case kRr:
      view->body = packet + 8 + 24 * rc;
      break;
    case kSdes:
      view->body = packet + 4;
      break;
    case kBye: {
      uint32_t list = 4 + 4 * rc;
      if (size > list) {
        uint32_t reason = packet[list];
        if (reason > size - list - 1) return EM_RTP_W_INVALID_PACKET;
        view->byeReasonLength = reason;
        view->byeReason = packet + list + 1;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // extern "C"

namespace {

// Reads the item at `it->item`; false when it would pass the packet's end.
bool ReadItem(SdesItemIterator* it) {
  if (it->item >= it->end) return false;
  it->type = it->item[0];
  if (it->type == 0) {
    it->length = 0;
    it->text = nullptr;
    return true;
  }
  if (it->end - it->item < 2) return false;
  it->length = it->item[1];
  if (it->end - it->item < 2 + it->length) return false;
  it->text = it->item + 2;
  return true;
}

uint32_t StartChunk(SdesItemIterator* it, const uint8_t* chunk) {
  if (chunk + 4 > it->end) return EM_RTP_W_INVALID_PACKET;
  it->ssrc = Get32(chunk);
  it->item = chunk + 4;
  if (!ReadItem(it)) return EM_RTP_W_INVALID_PACKET;
  it->alignment = it->type ? (it->length + 2u) % 4 : 0;
  return 0;
}

}  // namespace

extern "C" {

uint32_t EmRTPInitSDESItemIter(SdesItemIterator* it, const RtcpPacketView* view) {
  std::memset(it, 0, sizeof *it);
  if (view->packet == nullptr || view->packet[1] != kSdes) return EM_RTP_W_INVALID_PACKET;
  it->end = view->packet + view->length;
  it->chunk = 1;
  return StartChunk(it, view->body);
}

uint32_t EmRTPGetFirstSDESItemForSSRC(SdesItemIterator* it, const uint8_t* chunk) {
  uint32_t before = it->chunk;
  it->chunk++;
  StartChunk(it, chunk);
  return before;
}

uint32_t EmRTPGetNextItem(SdesItemIterator* out, const SdesItemIterator* in) {
  SdesItemIterator it = *in;
  if (in->type != 0) {
    it.item = in->item + 2 + in->length;
    if (!ReadItem(&it)) return EM_RTP_W_INVALID_PACKET;
    if (it.type) it.alignment = (in->alignment + it.length + 2u) % 4;
  } else {
    const uint8_t* next = in->item - in->alignment + 4;
    it.chunk = in->chunk + 1;
    if (StartChunk(&it, next) != 0) return EM_RTP_W_INVALID_PACKET;
  }
  *out = it;
  return 0;
}

uint32_t EmRTPGetReportBlock(RtpReportBlock* block, const RtcpPacketView* view, uint32_t index) {
  std::memset(block, 0, sizeof *block);
  const uint8_t* p = view->packet;
  if (p == nullptr || (p[1] != kSr && p[1] != kRr)) return 0;
  if (index >= (p[0] & 0x1Fu)) return EM_RTP_W_INVALID_PACKET;
  const uint8_t* b = p + (p[1] == kSr ? 28 : 8) + 24 * index;
  block->ssrc = H32(b);
  block->fractionLost = b[4];
  block->cumulativeLost = uint32_t{b[5]} | uint32_t{b[6]} << 8 | uint32_t{b[7]} << 16;
  block->extendedHighestSequence = H32(b + 8);
  block->jitter = H32(b + 12);
  block->lsr = H32(b + 16);
  block->dlsr = H32(b + 20);
  return 0;
}

uint32_t EmRTPGetByeBlock(const RtcpPacketView* view, uint32_t index, uint32_t* ssrc) {
  const uint8_t* p = view->packet;
  if (p == nullptr || p[1] != kBye || index >= (p[0] & 0x1Fu)) return EM_RTP_W_INVALID_PACKET;
  *ssrc = Get32(p + 4 + 4 * index);
  return 0;
}

}  // extern "C"
