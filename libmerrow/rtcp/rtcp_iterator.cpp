/*
 * Checks a compound packet once in Parse and then reads it in place through a cursor. current_
 * marks the packet, and chunk_, item_ and index_ mark the position inside it; moving to another
 * packet clears those three. The accessors first go through Check and a type test, then compare
 * their reads with the packet's end before converting fields to host order. Text, reason and APP
 * data are handed out as pointers into the buffer, so they last only as long as it does. Running
 * out of blocks or chunks also rewinds, so a further call starts over at the first.
 */
#include "libmerrow/rtcp/rtcp_iterator.h"

#include <cstring>

#include "libmerrow/rtcp/qos_log.h"

RTCPIterator::~RTCPIterator() { Destroy(); }

// A rejected packet leaves the earlier buffer in place, and data stays with the caller even if
// owned is true. On success the old buffer is released first.
int RTCPIterator::Parse(const char* data, unsigned long size, bool owned) {
  if (data == nullptr || !ValidatePacket(reinterpret_cast<const RTCPHeader*>(data), size)) {
    mQOS_Log(8, "RTCPIterator::Parse: Invalid RTCP Packet");
    return RTCP_INVALID_PACKET;
  }
  Destroy();
  buffer_ = reinterpret_cast<const unsigned char*>(data);
  // Drops trailing bytes that do not fill a word, just as ValidatePacket does: 54 becomes 52.
  size_ = size & ~3ul;
  owned_ = owned;
  return FirstPacket();
}

// An owned buffer must come from new char[]. Clearing the fields means a second call, such as the
// destructor's, finds nothing to free.
void RTCPIterator::Destroy() {
  if (owned_ && buffer_) {
    mQOS_Log(8, "RTCPIterator::Destroy: Delete Buffer: %p\n", static_cast<const void*>(buffer_));
    delete[] reinterpret_cast<const char*>(buffer_);
  }
  buffer_ = nullptr;
  size_ = 0;
  owned_ = false;
  current_ = nullptr;
  Reset();
}

int RTCPIterator::FirstPacket() {
  Reset();
  if (buffer_ == nullptr) return RTCP_INVALID_PACKET;
  current_ = buffer_;
  return RTCP_SUCCESS;
}

// The length field counts words after the first, so 6 means 28 bytes; the result is cut to the end
// of the buffer. It reads current_ directly, so callers must have passed Check.
const unsigned char* RTCPIterator::PacketEnd() const {
  const unsigned long bytes = (static_cast<unsigned long>(RTCPGet16(current_ + 2)) + 1) * 4;
  const unsigned char* end = current_ + bytes;
  const unsigned char* limit = buffer_ + size_;
  return end > limit ? limit : end;
}

int RTCPIterator::NextPacket() {
  if (buffer_ == nullptr) return RTCP_INVALID_PACKET;
  if (current_ == nullptr) return RTCP_ITERATOR_BOF;
  const unsigned long bytes = (static_cast<unsigned long>(RTCPGet16(current_ + 2)) + 1) * 4;
  const unsigned long offset = static_cast<unsigned long>(current_ - buffer_) + bytes;
  if (offset < size_) {
    Reset();
    current_ = buffer_ + offset;
    return RTCP_SUCCESS;
  }
  // Past the last packet there is no current one: a further NextPacket gives RTCP_ITERATOR_BOF
  // until FirstPacket is called.
  current_ = nullptr;
  return RTCP_ITERATOR_EOF;
}

int RTCPIterator::Check() const {
  if (buffer_ == nullptr) return RTCP_INVALID_PACKET;
  if (current_ == nullptr) return RTCP_ITERATOR_BOF;
  return RTCP_SUCCESS;
}

// Gives -1 without a current packet, a value no type byte can have.
int RTCPIterator::Type() const { return current_ ? current_[1] : -1; }

int RTCPIterator::GetSenderReport(unsigned long& ssrc, RTCPSenderBlock& sender) {
  if (int r = Check()) return r;
  if (Type() != kRTCP_SR) return RTCP_PACKET_TYPE_MISMATCH;
  const unsigned char* p = current_ + 4;
  // The sender's SSRC and the sender block take 24 bytes after the header word.
  if (p + 24 > PacketEnd()) {
    Reset();
    return RTCP_ITERATOR_EOF;
  }
  ssrc = RTCPGet32(p);
  sender.ntpSeconds = RTCPGet32(p + 4);
  sender.ntpFraction = RTCPGet32(p + 8);
  sender.rtpTimestamp = RTCPGet32(p + 12);
  sender.packetCount = RTCPGet32(p + 16);
  sender.octetCount = RTCPGet32(p + 20);
  return RTCP_SUCCESS;
}

int RTCPIterator::GetNextReceiverReport(unsigned long& ssrc, RTCPReceiverBlock& block) {
  if (int r = Check()) return r;
  if (Type() != kRTCP_SR && Type() != kRTCP_RR) return RTCP_PACKET_TYPE_MISMATCH;
  // index_ is one-based and moves on before the test, so with a count of 2 the third call ends the
  // walk.
  ++index_;
  if (index_ > Count()) {
    Reset();
    return RTCP_ITERATOR_EOF;
  }
  // Blocks start at byte 8 in a receiver report and at 28 in a sender report, behind the 20-byte
  // sender block. The second block of a sender report is thus at 28 + 24 = 52.
  const unsigned char* first = current_ + 8 + (Type() == kRTCP_SR ? 20 : 0);
  const unsigned char* p = first + 24 * (index_ - 1);
  if (p + 24 > PacketEnd()) {
    Reset();
    return RTCP_ITERATOR_EOF;
  }
  ssrc = RTCPGet32(current_ + 4);
  block.ssrc = RTCPGet32(p);
  // One word holds both losses: 0x0500000A gives a fraction of 5 and a cumulative count of 10.
  const uint32_t w = RTCPGet32(p + 4);
  block.fractionLost = static_cast<uint8_t>(w >> 24);
  block.cumulativeLost = w & 0xFFFFFF;
  block.highestSequence = RTCPGet32(p + 8);
  block.jitter = RTCPGet32(p + 12);
  block.lsr = RTCPGet32(p + 16);
  block.dlsr = RTCPGet32(p + 20);
  return RTCP_SUCCESS;
}

// Works whether or not the caller has read the current chunk's items, as it skips them itself from
// chunk_.
int RTCPIterator::GetNextSDESChunk(unsigned long& ssrc) {
  if (int r = Check()) return r;
  if (Type() != kRTCP_SDES) return RTCP_PACKET_TYPE_MISMATCH;
  const unsigned char* end = PacketEnd();
  const unsigned char* next;
  if (chunk_ == nullptr) {
    next = current_ + 4;
  } else {
    // Skip the items up to the null item, then the padding to a word.
    const unsigned char* p = chunk_ + 4;
    while (p < end && *p != kSDES_END) {
      if (p + 2 > end) break;
      // An item is a type byte, a length byte and the text, so a length of 5 moves on by 7.
      p += 2 + p[1];
    }
    if (p >= end) {
      Reset();
      return RTCP_ITERATOR_EOF;
    }
    // Rounds the offset just past the null item up to a word, measured from the packet start. A
    // null at offset 17 gives 18, so the next chunk is at 20; one at 19 gives 20 with no further
    // padding.
    const unsigned long off = static_cast<unsigned long>(p + 1 - current_);
    next = current_ + (off + 3) / 4 * 4;
  }
  ++index_;
  if (index_ > Count() || next + 4 > end) {
    Reset();
    return RTCP_ITERATOR_EOF;
  }
  chunk_ = next;
  // Makes GetNextSDESItem begin with the first item of the new chunk.
  item_ = nullptr;
  ssrc = RTCPGet32(chunk_);
  return RTCP_SUCCESS;
}

int RTCPIterator::GetNextSDESItem(RTCPSDESItem& item) {
  if (int r = Check()) return r;
  if (Type() != kRTCP_SDES) return RTCP_PACKET_TYPE_MISMATCH;
  if (chunk_ == nullptr) return RTCP_ITERATOR_BOF;
  const unsigned char* end = PacketEnd();
  const unsigned char* p = item_ == nullptr ? chunk_ + 4 : item_ + 2 + item_[1];
  // item_ stays put at the null item, so repeated calls keep reporting the end until another chunk
  // is chosen.
  if (p >= end || *p == kSDES_END) return RTCP_ITERATOR_EOF;
  if (p + 2 > end || p + 2 + p[1] > end) {
    // No further chunk either.
    index_ = Count();
    return RTCP_ITERATOR_EOF;
  }
  item_ = p;
  item.type = p[0];
  item.length = p[1];
  item.text = reinterpret_cast<const char*>(p + 2);
  return RTCP_SUCCESS;
}

int RTCPIterator::GetAppData(unsigned long& ssrc, unsigned long& subtype, char* name,
                             const unsigned char*& data, unsigned long& length) {
  if (int r = Check()) return r;
  if (Type() != kRTCP_APP) return RTCP_PACKET_TYPE_MISMATCH;
  const unsigned long words = RTCPGet16(current_ + 2);
  // The length must cover at least the SSRC and the name. The last test uses the declared length,
  // because PacketEnd is cut to the buffer and would hide an overrun.
  if (words < 2 || current_ + 12 > PacketEnd() ||
      current_ + 4 + words * 4 > buffer_ + size_) {
    return RTCP_ITERATOR_EOF;
  }
  subtype = Count();
  ssrc = RTCPGet32(current_ + 4);
  // Copies four bytes without a terminator; name must have room for them.
  memcpy(name, current_ + 8, 4);
  data = current_ + 12;
  // Takes the SSRC and name off the declared length: 5 words leave 12 bytes of data.
  length = words * 4 - 8;
  return RTCP_SUCCESS;
}

// ssrcs may be null when just the count is wanted; otherwise it needs room for up to 31 entries.
// Without a reason in the packet, reason and reasonLength keep the caller's values.
int RTCPIterator::GetByeData(unsigned long* ssrcs, unsigned long& count, const char*& reason,
                             unsigned long& reasonLength) {
  if (int r = Check()) return r;
  if (Type() != kRTCP_BYE) return RTCP_PACKET_TYPE_MISMATCH;
  const unsigned char* end = PacketEnd();
  const unsigned long n = Count();
  const unsigned char* p = current_ + 4;
  if (p + 4 * n > end) {
    Reset();
    return RTCP_ITERATOR_EOF;
  }
  count = n;
  if (ssrcs != nullptr)
    for (unsigned long i = 0; i < n; ++i) ssrcs[i] = RTCPGet32(p + 4 * i);
  p += 4 * n;
  if (p < end) {
    // The reason is a length byte followed by the text, and both must end inside the packet.
    if (p + 1 + *p > end) {
      Reset();
      return RTCP_ITERATOR_EOF;
    }
    reasonLength = *p;
    reason = reinterpret_cast<const char*>(p + 1);
  }
  return RTCP_SUCCESS;
}

void RTCPIterator::Reset() {
  chunk_ = nullptr;
  item_ = nullptr;
  index_ = 0;
}

// Follows the length fields from header to header and accepts the packet only if they add up to
// the size rounded down to a word. Lengths of 7 and 4 give 32 + 20 = 52 and fit a size of 52 to
// 55.
bool RTCPIterator::ValidatePacket(const RTCPHeader* header, unsigned long size) {
  if (header == nullptr || size < 4) return false;
  const auto* start = reinterpret_cast<const unsigned char*>(header);
  const unsigned long total = size & ~3ul;
  unsigned long at = 0;
  do {
    const unsigned char* p = start + at;
    const unsigned long len = RTCPGet16(p + 2);
    mQOS_Log(8,
             "RTCPIterator::ValidatePacket:\n\r\tpacket->version: %lu\n\r\tpacket->padding: "
             "%lu\n\r\tpacket->packetType: %lu\n\r\tpacket->length: %lu\n",
             static_cast<unsigned long>(p[0] >> 6), static_cast<unsigned long>((p[0] >> 5) & 1),
             static_cast<unsigned long>(p[1]), len);
    HexDump(p, 4);
    at += (len + 1) * 4;
    mQOS_Log(8, "RTCPIterator::ValidatePacket:pktLen: %u size: %lu",
             static_cast<unsigned>((len + 1) * 4), total);
  } while (at < total && (start[at] >> 6) == 2);
  if (at != total) {
    mQOS_Log(3, "RTCPIterator::ValidatePacket: Packet header lengths not consistant with packet size");
    return false;
  }
  return true;
}

const char* RTCPIterator::ResultToString(eResults result) {
  switch (result) {
    case RTCP_SUCCESS: return "RTCP_SUCCESS";
    case RTCP_GENERAL_ERROR: return "RTCP_GENERAL_ERROR";
    case RTCP_INVALID_PACKET: return "RTCP_INVALID_PACKET";
    case RTCP_ITERATOR_BOF: return "RTCP_ITERATOR_BOF";
    case RTCP_ITERATOR_EOF: return "RTCP_ITERATOR_EOF";
    case RTCP_PACKET_TYPE_MISMATCH: return "RTCP_PACKET_TYPE_MISMATCH";
    default: return "UNKNOWN";
  }
}
