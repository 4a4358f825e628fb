/*
 * Builds a compound RTCP packet by appending packets to one fixed buffer, which a Create call must
 * supply first. The Add methods that format their own packet check counts, work out the full size,
 * compare it with Room(), and only then let Header write four bytes and move position_ past the
 * whole packet; the body is filled through the pointer Header returns. A refused packet therefore
 * leaves position_ where it was and the earlier packets intact. AddNewAppPacket instead lets the
 * report write itself and advances by the size it returns.
 */
#include "libmerrow/rtcp/rtcp_builder.h"

#include <cstring>
#include <new>

#include "libmerrow/rtcp/app_packet.h"
#include "libmerrow/rtcp/qos_log.h"

namespace {

// Chunk bytes after the SSRC: the items and 1 to 4 zero bytes up to a
// multiple of 4.
unsigned long ItemsSize(unsigned long count, const RTCPSDESItem* items) {
  unsigned long n = 0;
  for (unsigned long i = 0; i < count; ++i) n += 2u + items[i].length;
  // Adds a full word when n is already a multiple of 4, since the item list must end in a zero
  // byte: 8 gives 12, and 10 gives 12 as well.
  return (n / 4 + 1) * 4;
}

// Must write exactly what ItemsSize counted, because the header's length was set from that.
// Returns the position after the zeros, where the next chunk starts.
unsigned char* PutItems(unsigned char* p, unsigned long count, const RTCPSDESItem* items) {
  unsigned long n = 0;
  for (unsigned long i = 0; i < count; ++i) {
    *p++ = items[i].type;
    *p++ = items[i].length;
    if (items[i].length) memcpy(p, items[i].text, items[i].length);
    p += items[i].length;
    n += 2u + items[i].length;
  }
  const unsigned long zeros = (n / 4 + 1) * 4 - n;
  memset(p, 0, zeros);
  return p + zeros;
}

}  // namespace

RTCPBuilder::~RTCPBuilder() { Destroy(); }

int RTCPBuilder::Create(unsigned long size, bool growable) {
  // Refused before Destroy, so the current buffer is kept; a failed allocation below leaves the
  // builder empty.
  if (growable) return RTCP_NOT_IMPLEMENTED;
  Destroy();
  buffer_ = new (std::nothrow) char[size];
  if (buffer_ == nullptr) return RTCP_OUT_OF_MEMORY;
  size_ = size;
  owned_ = true;
  position_ = buffer_;
  return RTCP_SUCCESS;
}

// With owned set, Destroy releases the buffer with delete[], so it must come from new char[];
// otherwise the caller keeps it and must let it outlive its use here.
int RTCPBuilder::Create(char* buffer, unsigned long size, bool owned) {
  Destroy();
  buffer_ = buffer;
  size_ = size;
  owned_ = owned;
  position_ = buffer_;
  return RTCP_SUCCESS;
}

void RTCPBuilder::Destroy() {
  if (owned_ && buffer_) {
    mQOS_Log(8, "RTCPBuilder::Destroy: Delete Buffer: %p", static_cast<void*>(buffer_));
    delete[] buffer_;
  }
  buffer_ = nullptr;
  size_ = 0;
  owned_ = false;
  position_ = nullptr;
}

// The caller has checked the room and passes a multiple of 4 that includes these four bytes. The
// length field is words minus one: a receiver report with one block is 32 bytes, giving 7.
unsigned char* RTCPBuilder::Header(unsigned count, unsigned type, unsigned long bytes) {
  auto* p = reinterpret_cast<unsigned char*>(position_);
  p[0] = static_cast<unsigned char>(0x80 | (count & 0x1F));
  p[1] = static_cast<unsigned char>(type);
  RTCPPut16(p + 2, static_cast<uint16_t>(bytes / 4 - 1));
  position_ += bytes;
  return p + 4;
}

unsigned char* RTCPBuilder::Blocks(unsigned char* p, unsigned long count,
                                   const RTCPReceiverBlock* blocks, unsigned long extCount,
                                   const unsigned long* ext) {
  for (unsigned long i = 0; i < count; ++i) {
    const RTCPReceiverBlock& b = blocks[i];
    RTCPPut32(p, b.ssrc);
    // The loss count is cut to 24 bits to share the word: fraction 64 and count 5 give 0x40000005.
    RTCPPut32(p + 4, (uint32_t{b.fractionLost} << 24) | (b.cumulativeLost & 0xFFFFFF));
    RTCPPut32(p + 8, b.highestSequence);
    RTCPPut32(p + 12, b.jitter);
    RTCPPut32(p + 16, b.lsr);
    RTCPPut32(p + 20, b.dlsr);
    p += 24;
  }
  // Extension words follow the blocks; they show only in the packet length, not in the header's
  // count.
  for (unsigned long i = 0; i < extCount; ++i, p += 4) RTCPPut32(p, static_cast<uint32_t>(ext[i]));
  return p;
}

int RTCPBuilder::AddSenderReport(unsigned long ssrc, unsigned long packets, unsigned long octets,
                                 NTPTimeStamp ntp, unsigned long rtpTimestamp,
                                 unsigned long blockCount, const RTCPReceiverBlock* blocks,
                                 unsigned long extCount, const unsigned long* ext) {
  if (blockCount > kRTCPMaxCount) return RTCP_TOO_MANY_RECEIVER_REPORTS;
  // 28 is the header plus six words of sender data; one block makes 52.
  const unsigned long bytes = 28 + 24 * blockCount + 4 * extCount;
  if (bytes > Room()) return RTCP_PACKET_TOO_LARGE;
  unsigned char* p = Header(static_cast<unsigned>(blockCount), kRTCP_SR, bytes);
  RTCPPut32(p, static_cast<uint32_t>(ssrc));
  RTCPPut32(p + 4, ntp.Seconds());
  RTCPPut32(p + 8, ntp.Fraction());
  RTCPPut32(p + 12, static_cast<uint32_t>(rtpTimestamp));
  RTCPPut32(p + 16, static_cast<uint32_t>(packets));
  RTCPPut32(p + 20, static_cast<uint32_t>(octets));
  Blocks(p + 24, blockCount, blocks, extCount, ext);
  return RTCP_SUCCESS;
}

int RTCPBuilder::AddReceiverReport(unsigned long ssrc, unsigned long blockCount,
                                   const RTCPReceiverBlock* blocks, unsigned long extCount,
                                   const unsigned long* ext) {
  if (blockCount > kRTCPMaxCount) return RTCP_TOO_MANY_RECEIVER_REPORTS;
  const unsigned long bytes = 8 + 24 * blockCount + 4 * extCount;
  if (bytes > Room()) return RTCP_PACKET_TOO_LARGE;
  unsigned char* p = Header(static_cast<unsigned>(blockCount), kRTCP_RR, bytes);
  RTCPPut32(p, static_cast<uint32_t>(ssrc));
  Blocks(p + 4, blockCount, blocks, extCount, ext);
  return RTCP_SUCCESS;
}

int RTCPBuilder::AddSDESPacket(unsigned long ssrc, unsigned long itemCount,
                               const RTCPSDESItem* items) {
  const unsigned long bytes = 8 + ItemsSize(itemCount, items);
  if (bytes > Room()) return RTCP_PACKET_TOO_LARGE;
  unsigned char* p = Header(1, kRTCP_SDES, bytes);
  RTCPPut32(p, static_cast<uint32_t>(ssrc));
  PutItems(p + 4, itemCount, items);
  return RTCP_SUCCESS;
}

int RTCPBuilder::AddSDESPacket(unsigned long chunkCount, const RTCPSDESChunk* chunks) {
  if (chunkCount > kRTCPMaxCount) return RTCP_TOO_MANY_SDES_CHUNKS;
  // Sizes all chunks before writing any, so a packet that does not fit is refused whole.
  unsigned long bytes = 4;
  for (unsigned long i = 0; i < chunkCount; ++i)
    bytes += 4 + ItemsSize(chunks[i].itemCount, chunks[i].items);
  if (bytes > Room()) return RTCP_PACKET_TOO_LARGE;
  unsigned char* p = Header(static_cast<unsigned>(chunkCount), kRTCP_SDES, bytes);
  for (unsigned long i = 0; i < chunkCount; ++i) {
    RTCPPut32(p, chunks[i].ssrc);
    p = PutItems(p + 4, chunks[i].itemCount, chunks[i].items);
  }
  return RTCP_SUCCESS;
}

int RTCPBuilder::AddByePacket(unsigned long count, const unsigned long* ssrcs,
                              const char* reason) {
  if (count > kRTCPMaxCount) return RTCP_TOO_MANY_BYE_SSRC_CSRC;
  unsigned long bytes = 4 + 4 * count;
  unsigned long len = 0;
  unsigned long zeros = 0;
  if (reason != nullptr) {
    len = strlen(reason);
    // The reason's length goes into one byte, so longer text is cut to 255.
    if (len > 255) len = 255;
    // Pads length byte and text to a word: 5 characters need 2 zeros, 3 need none.
    zeros = (4 - (1 + len) % 4) % 4;
    bytes += 1 + len + zeros;
  }
  if (bytes > Room()) return RTCP_PACKET_TOO_LARGE;
  unsigned char* p = Header(static_cast<unsigned>(count), kRTCP_BYE, bytes);
  for (unsigned long i = 0; i < count; ++i, p += 4) RTCPPut32(p, static_cast<uint32_t>(ssrcs[i]));
  if (reason != nullptr) {
    *p++ = static_cast<unsigned char>(len);
    memcpy(p, reason, len);
    memset(p + len, 0, zeros);
  }
  return RTCP_SUCCESS;
}

int RTCPBuilder::AddAppPacket(unsigned long ssrc, unsigned long subtype, const char* name,
                              const unsigned long* data, unsigned long length) {
  if (length % 4 != 0) return RTCP_APP_DATA_NOT_4BYTE_MULTIPLE;
  // The subtype travels in the header's five-bit count field, where 32 would be masked to 0.
  if (subtype > 31) return RTCP_SUBTYPE_TOO_LARGE;
  const unsigned long bytes = 12 + length;
  if (bytes > Room()) return RTCP_PACKET_TOO_LARGE;
  unsigned char* p = Header(static_cast<unsigned>(subtype), kRTCP_APP, bytes);
  RTCPPut32(p, static_cast<uint32_t>(ssrc));
  memcpy(p + 4, name, 4);
  p += 8;
  // length counts wire bytes, not the size of the array: 8 sends the low 32 bits of data[0] and
  // data[1].
  for (unsigned long i = 0; i < length / 4; ++i, p += 4) RTCPPut32(p, static_cast<uint32_t>(data[i]));
  return RTCP_SUCCESS;
}

// The report writes its own header. A result of 0 adds nothing; after -1 position_ has not moved,
// so the next packet overwrites whatever was partly written.
int RTCPBuilder::AddNewAppPacket(AppPacket& packet) {
  const int n = packet.pack(position_, static_cast<int>(Room()));
  if (n < 0) return RTCP_PACKET_TOO_LARGE;
  position_ += n;
  return RTCP_SUCCESS;
}

// A value outside the listed codes gives a string too, never null, so the result can go straight
// to a %s.
const char* RTCPBuilder::ResultToString(eResults result) {
  switch (result) {
    case RTCP_SUCCESS: return "RTCP_SUCCESS";
    case RTCP_GENERAL_ERROR: return "RTCP_GENERAL_ERROR";
    case RTCP_OUT_OF_MEMORY: return "RTCP_OUT_OF_MEMORY";
    case RTCP_NOT_IMPLEMENTED: return "RTCP_NOT_IMPLEMENTED";
    case RTCP_PACKET_TOO_LARGE: return "RTCP_PACKET_TOO_LARGE";
    case RTCP_TOO_MANY_RECEIVER_REPORTS: return "RTCP_TOO_MANY_RECEIVER_REPORTS";
    case RTCP_TOO_MANY_SDES_CHUNKS: return "RTCP_TOO_MANY_SDES_CHUNKS";
    case RTCP_TOO_MANY_BYE_SSRC_CSRC: return "RTCP_TOO_MANY_BYE_SSRC_CSRC";
    case RTCP_APP_DATA_NOT_4BYTE_MULTIPLE: return "RTCP_APP_DATA_NOT_4BYTE_MULTIPLE";
    default: return "UNKNOWN";
  }
}
