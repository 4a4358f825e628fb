// RTP headers and RTCP packets: building, receiving, views and the byte
// order between the wire and the host form.
#include <cstring>
#include <utility>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {

constexpr const char* kFile = "rtp_api";
constexpr uint8_t kSr = 200, kRr = 201, kSdes = 202, kBye = 203;

// Copying through memcpy allows any alignment, which matters because packet fields are addressed
// at arbitrary byte positions.
void SetH16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void SetH32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Swap16(uint8_t* p) { SetH16(p, EmRTPNtoHS(H16(p))); }
void Swap32(uint8_t* p) { SetH32(p, EmRTPNtoHL(H32(p))); }
// The 24-bit cumulative loss between network and host order.
void Flip24(uint8_t* p) { std::swap(p[0], p[2]); }

uint32_t HeaderLength(const RtpSession* s) {
  // Twelve fixed bytes, four per CSRC, and for an extension four bytes plus the words counted in
  // extension[1]. Two CSRCs and a three-word extension give 12 + 8 + 4 + 12 = 36.
  uint32_t n = 12 + 4 * s->csrcCount;
  if (s->extension) n += 4 + 4 * uint32_t{s->extension[1]};
  return n;
}

uint32_t BuildHeader(RtpSession* s, bool rebuild, uint32_t sequence, uint32_t increment, uint32_t marker,
                     uint32_t payloadType, uint32_t padding, uint32_t payloadLength, uint8_t* header,
                     uint32_t* length, const char* fn) {
  if (s->busy) {
    RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d,cannot be called now", fn, s->logId);
    return EM_RTP_W_BUSY;
  }
  uint32_t needed = HeaderLength(s);
  // On entry *length is the room in the buffer, and on success it becomes the header size. When
  // the room is too small it is left unchanged, and no sequence number or counter has moved yet.
  if (length == nullptr || header == nullptr || *length < needed) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d,insufficient buffer provided for \t\tRTP Header", fn, s->logId);
    return EM_RTP_E_BUFFER_TOO_SMALL;
  }
  *length = needed;
  s->busy = 1;
  // A session still marked initial draws its SSRC just before its first packet. Setting
  // previousSsrc to the same value leaves no older SSRC to be recognized as its own.
  if (!rebuild && s->initial && s->packetsSent == 0) {
    ComputeNewSSRC(s);
    s->previousSsrc = s->ownSsrc;
  }
  RtpTime now = RtpNow();
  // Refreshes the local member as a sender. Its sender state later decides whether Build_RR_Packet
  // writes a sender report or a receiver report.
  UpdateSenderTime(s, s->self, now, true);
  s->timestampAdvance += increment;
  uint8_t* p = header;
  // Version 2 in the top bits, then padding, extension and the CSRC count. With padding, an
  // extension and two CSRCs the byte is 0xB2. The count has four bits, so csrcCount must not
  // exceed 15.
  p[0] = static_cast<uint8_t>(0x80 | ((padding & 0xFF) ? 0x20 : 0) | (s->extension ? 0x10 : 0) | s->csrcCount);
  p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F));
  uint16_t seq;
  // A rebuilt header carries the caller's sequence number and leaves nextSequence alone. The
  // timestamp advance and the packet and octet counters still move as for a new packet.
  if (rebuild) {
    seq = static_cast<uint16_t>(sequence);
  } else {
    seq = static_cast<uint16_t>(s->nextSequence);
    // The cast makes the number wrap from 65535 to 0.
    s->nextSequence = static_cast<uint16_t>(s->nextSequence + 1);
  }
  Put16(p + 2, seq);
  Put32(p + 4, s->timestampBase + s->timestampAdvance);
  Put32(p + 8, s->ownSsrc);
  p += 12;
  for (uint32_t i = 0; i < s->csrcCount; ++i, p += 4) Put32(p, s->csrc[i]);
  if (s->extension) {
    Put16(p, s->extension[0]);
    Put16(p + 2, s->extension[1]);
    // The extension's data words are copied as they are stored. Only its two leading 16-bit fields
    // are converted to network order.
    EmRTPMemcpy(p + 4, s->extension + 2, 4 * size_t{s->extension[1]});
  }
  s->packetsSent++;
  // Only payload octets are counted, without the header. The sender report carries this total.
  s->octetsSent += payloadLength;
  s->busy = 0;
  return 0;
}

// The length of an RTP packet's whole header on the wire, or 0 when the
// packet is shorter than its header or its padding.
uint32_t ValidRtpHeader(const uint8_t* p, uint32_t length) {
  if (length < 12 || (p[0] >> 6) != 2) return 0;
  uint32_t n = 12 + 4 * uint32_t{p[0] & 0x0Fu};
  if (length < n) return 0;
  if (p[0] & 0x10) {
    // The extension's own four bytes must be present before its length field can be read.
    if (length < n + 4) return 0;
    n += 4 + 4 * uint32_t{Get16(p + n + 2)};
    if (length < n) return 0;
  }
  if (p[0] & 0x20) {
    // The last byte gives the padding size and counts itself, so 0 is invalid. It may not reach
    // into the header: with a 12-byte header and 20 bytes in all, at most 8 are accepted. A packet
    // that ends with its header has no byte to hold the size.
    if (length == n) return 0;
    uint32_t pad = p[length - 1];
    if (pad == 0 || pad > length - n) return 0;
  }
  return n;
}

// Converts in place, so it must run exactly once, on a packet that passed ValidRtpHeader. The CSRC
// entries and the extension's data words stay in wire order.
void FixRTPByteOrdering(uint8_t* p) {
  Swap16(p + 2);
  Swap32(p + 4);
  Swap32(p + 8);
  if (p[0] & 0x10) {
    uint8_t* x = p + 12 + 4 * (p[0] & 0x0F);
    Swap16(x);
    Swap16(x + 2);
  }
}

void FixRTCPByteOrdering(uint8_t* p) {
  // The low five bits give the number of report blocks. The packet must be long enough for all of
  // them, since no length is passed in.
  uint32_t rc = p[0] & 0x1F;
  uint8_t* b;
  if (p[1] == kSr) {
    // Six words follow the common header: the SSRC, the two NTP words, the RTP timestamp and the
    // packet and octet counts. The length field in the common header is swapped by the caller.
    for (int i = 4; i < 28; i += 4) Swap32(p + i);
    b = p + 28;
  } else if (p[1] == kRr) {
    Swap32(p + 4);
    b = p + 8;
  } else {
    // Other packet types, SDES and BYE among them, keep their bodies in wire order.
    return;
  }
  for (uint32_t i = 0; i < rc; ++i, b += 24) {
    Swap32(b);
    // Byte 4 of the block is the fraction lost and needs no swap. The 24-bit loss count fills
    // bytes 5 to 7, so 01 02 03 becomes 03 02 01.
    Flip24(b + 5);
    for (int k = 8; k < 24; k += 4) Swap32(b + k);
  }
}

// Writes 24 bytes without a room check, which Build_RR_Packet has made for the whole packet
// beforehand.
uint8_t* WriteReportBlock(uint8_t* p, const RtpReportBlock& b) {
  Put32(p, b.ssrc);
  p[4] = static_cast<uint8_t>(b.fractionLost);
  p[5] = static_cast<uint8_t>(b.cumulativeLost >> 16);
  p[6] = static_cast<uint8_t>(b.cumulativeLost >> 8);
  p[7] = static_cast<uint8_t>(b.cumulativeLost);
  Put32(p + 8, b.extendedHighestSequence);
  Put32(p + 12, b.jitter);
  Put32(p + 16, b.lsr);
  Put32(p + 20, b.dlsr);
  return p + 24;
}

// Pads the compound from `start` to `pos` to the padding multiple; the last
// packet, at `last`, carries the padding. Multiples that would break the
// 32-bit words of the length field are not applied.
uint8_t* Pad(uint8_t* pos, uint8_t* end, uint8_t* start, uint8_t* last, uint32_t multiple) {
  if (multiple == 0 || multiple % 4 != 0 || multiple > 252) return pos;
  uint32_t rem = static_cast<uint32_t>(pos - start) % multiple;
  if (rem == 0) return pos;
  // With 52 bytes written and a multiple of 16 the remainder is 4, so 12 bytes are added: eleven
  // zeros and a final 12. The limit of 252 keeps this count within one byte.
  uint32_t pad = multiple - rem;
  if (static_cast<size_t>(end - pos) < pad) return nullptr;
  std::memset(pos, 0, pad - 1);
  pos[pad - 1] = static_cast<uint8_t>(pad);
  pos += pad;
  last[0] |= 0x20;
  // The padding belongs to the last packet, so its length field is computed again, in 32-bit words
  // minus one. Without this a receiver would take the padding for the start of another packet.
  Put16(last + 2, static_cast<uint16_t>((pos - last) / 4 - 1));
  return pos;
}

uint8_t* WriteSdesChunk(RtpMember* m, uint8_t* p, uint8_t* end, bool* wrote) {
  *wrote = false;
  bool any = false;
  for (const char* t : m->sdes) any = any || t;
  // Returning `p` with `wrote` false means there was nothing to write, while nullptr means there
  // was no room. Callers have to tell the two apart.
  if (!any) return p;
  if (end - p < 4) return nullptr;
  Put32(p, m->ssrc);
  p += 4;
  uint32_t used = 0;
  for (int t = 0; t < EM_RTP_SDES_TYPES; ++t) {
    if (!m->sdes[t]) continue;
    size_t n = std::strlen(m->sdes[t]);
    // Longer texts are cut, because the item's length field is a single byte.
    if (n > kRtpMaxText) n = kRtpMaxText;
    if (static_cast<size_t>(end - p) < n + 2) return nullptr;
    // Item types on the wire start at 1, so sdes[0], the CNAME, is sent as type 1.
    p[0] = static_cast<uint8_t>(t + 1);
    p[1] = static_cast<uint8_t>(n);
    std::memcpy(p + 2, m->sdes[t], n);
    p += n + 2;
    used += static_cast<uint32_t>(n + 2);
  }
  // One to four zero bytes follow: the first ends the item list and the rest fill the 32-bit word.
  // A three-letter CNAME uses 5 bytes and gets 3 zeros, while 8 used bytes still get 4, as the end
  // mark may not be missing.
  uint32_t zeros = 4 - used % 4;
  if (static_cast<uint32_t>(end - p) < zeros) return nullptr;
  std::memset(p, 0, zeros);
  *wrote = true;
  return p + zeros;
}

RtpMember* ContributorMember(RtpSession* s, uint32_t ssrc) {
  RtpMemberId id;
  if (EmRTPSessionGetUniqueIDForCSRC(s, ssrc, &id) == 0) return GetMemberFromUniqueIDHash(s, id);
  RtpMember* m = EstablishNewMember(s, ssrc, 0, nullptr, kAddrRtp, kContributorUnvalidated);
  // Contributors created here are marked local, so the membership time-outs do not remove them
  // even though nothing is heard from them directly.
  if (m) m->local = 1;
  return m;
}

uint8_t* WriteBye(uint8_t* p, uint8_t* end, const uint32_t* ssrcs, int count, const char* reason) {
  size_t n = reason ? std::strlen(reason) : 0;
  if (n > kRtpMaxText) n = kRtpMaxText;
  // The reason's length byte and text are rounded up to whole words. Seven characters take 8
  // bytes, and a missing reason still takes 4 zero bytes.
  size_t text = (1 + n + 3) / 4 * 4;
  size_t total = 4 + 4 * size_t(count) + text;
  if (static_cast<size_t>(end - p) < total) return nullptr;
  p[0] = static_cast<uint8_t>(0x80 | count);
  p[1] = kBye;
  // The length is in words minus one. One SSRC with a seven-character reason makes 4 + 4 + 8 = 16
  // bytes, so the field is 3.
  Put16(p + 2, static_cast<uint16_t>((total - 4) / 4));
  for (int i = 0; i < count; ++i) Put32(p + 4 + 4 * i, ssrcs[i]);
  uint8_t* r = p + 4 + 4 * count;
  std::memset(r, 0, text);
  r[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(r + 1, reason, n);
  return p + total;
}

}  // namespace

// ---- Report blocks ---------------------------------------------------------------

void ComputeBlockInfo(RtpSession* s, RtpMember* sender, RtpReportBlock* block, uint32_t* expectedOut) {
  std::memset(block, 0, sizeof *block);
  block->ssrc = sender->ssrc;
  ReceiveStats* st = sender->stats;
  // Without statistics the block carries just the SSRC and zeros, and *expectedOut is not written,
  // so the caller must preset it.
  if (st == nullptr) return;
  // Both ends count: a first sequence number of 100 and a highest of 199 make 100 packets
  // expected.
  uint32_t expected = st->extendedHighest - st->baseSequence + 1;
  int64_t lost = int64_t{expected} - (int64_t{st->receivedBefore} + st->receivedSince);
  block->cumulativeLost = lost < 0 || lost > 0xFFFFFF ? 0xFFFFFF : static_cast<uint32_t>(lost);
  int64_t expectedInterval = int64_t{expected} - st->expectedAtLastReport;
  int64_t lostInterval = expectedInterval - st->receivedSince;
  // The loss since the last report as a fraction of 256. With 100 packets expected in the interval
  // and 75 received, 25 * 256 / 100 gives 64. An empty interval gives 0, which also avoids
  // dividing by zero, and so does one where duplicates outweigh the losses.
  block->fractionLost =
      expectedInterval == 0 || lostInterval <= 0 ? 0 : static_cast<uint32_t>((lostInterval * 256) / expectedInterval);
  // Losing the whole interval gives 256, which does not fit the one-byte field.
  if (block->fractionLost > 255) block->fractionLost = 255;
  block->extendedHighestSequence = st->extendedHighest;
  block->jitter = st->jitter < 0 ? 0 : static_cast<uint32_t>(st->jitter);
  // Zero seconds stands for "no sender report yet", and both report-time fields then stay 0.
  if (sender->lastSr.seconds != 0) {
    // Takes the middle 32 bits of the NTP timestamp: 0x11112222 and 0x33334444 give 0x22223333.
    block->lsr = sender->srNtpMsw << 16 | sender->srNtpLsw >> 16;
    RtpTime now = RtpNow();
    double d = (double(now.seconds) - sender->lastSr.seconds) +
               (double(now.microseconds) - sender->lastSr.microseconds) / 1e6;
    // The delay since that report is in units of 1/65536 second, so 1.5 seconds becomes 98304. A
    // clock that stepped back gives 0.
    block->dlsr = d <= 0 ? 0 : static_cast<uint32_t>(d * 65536.0);
  }
  if (expectedOut) *expectedOut = expected;
}

// Fills the block and also closes the reporting interval, so the next fraction lost starts from
// here. It should run once for each block that is really written; ComputeBlockInfo alone leaves
// the receive counts untouched.
void BuildBlockInfo(RtpSession* s, RtpMember* sender, RtpReportBlock* block) {
  uint32_t expected = 0;
  ComputeBlockInfo(s, sender, block, &expected);
  ReceiveStats* st = sender->stats;
  if (st == nullptr) return;
  st->receivedBefore += st->receivedSince;
  st->receivedSince = 0;
  st->expectedAtLastReport = expected;
  Update_RR(s, s->self, sender, block);
}

// ---- Writers ---------------------------------------------------------------------

uint8_t* Build_RR_Packet(RtpSession* s, uint8_t* pos, uint8_t* end, RtpMember** senders, int count) {
  bool sr = s->self->senderState == kActiveSender;
  size_t total = (sr ? 28 : 8) + 24 * size_t(count);
  // The room is checked before any block is built, because BuildBlockInfo resets the interval
  // counts and a packet that does not fit must not use them up.
  if (static_cast<size_t>(end - pos) < total) return nullptr;
  pos[0] = static_cast<uint8_t>(0x80 | count);
  pos[1] = sr ? kSr : kRr;
  // The length in words minus one. A sender report with two blocks has 28 + 48 = 76 bytes, which
  // gives 18.
  Put16(pos + 2, static_cast<uint16_t>(sr ? 6 * count + 6 : 6 * count + 1));
  Put32(pos + 4, s->ownSsrc);
  uint8_t* p = pos + 8;
  if (sr) {
    RtpTime now = RtpNow();
    uint32_t us = now.microseconds;
    // NTP counts seconds from 1900 and the system clock from 1970; the constant is the distance
    // between the two.
    Put32(p, now.seconds + 2208988800u);
    // Scales microseconds to units of 2^-32 second in 32-bit arithmetic, as 4352 - 1825/32 =
    // 4294.96875 is close to 2^32 / 10^6. Half a second gives 2147484375, just above 2^31. The
    // first product may wrap for large values, but the unsigned subtraction brings the result back
    // into range.
    Put32(p + 4, us * 4352u - ((us * 1825u) >> 5));
    Put32(p + 8, s->timestampBase + s->timestampAdvance);
    Put32(p + 12, s->packetsSent);
    Put32(p + 16, s->octetsSent);
    s->self->lastSr = now;
    p += 20;
  }
  for (int i = 0; i < count; ++i) {
    RtpReportBlock b;
    BuildBlockInfo(s, senders[i], &b);
    p = WriteReportBlock(p, b);
  }
  return p;
}

uint8_t* Build_RRSR_Packets(RtpSession* s, uint8_t* pos, uint8_t* end) {
  RtpMember* group[EM_RTP_MAX_BLOCKS];
  int n = 0;
  bool wrote = false;
  // Reports cover the active senders other than the local member, most recently heard first.
  for (RtpMemberLink* l = s->senders.newest; l; l = l->older) {
    RtpMember* m = l->member;
    if (m == s->self || m->senderState != kActiveSender) continue;
    group[n++] = m;
    if (n == EM_RTP_MAX_BLOCKS) {
      if (!(pos = Build_RR_Packet(s, pos, end, group, n))) return nullptr;
      n = 0;
      wrote = true;
    }
  }
  // At least one report packet is written even when there is nobody to report on, so the compound
  // begins with one. A group that came out exactly full adds no empty packet after it.
  if (n > 0 || !wrote) pos = Build_RR_Packet(s, pos, end, group, n);
  return pos;
}

uint8_t* Build_SDES_Packet(RtpSession* s, uint8_t* pos, uint8_t* end, uint8_t* start, uint32_t paddingMultiple) {
  RtpContributor* c = s->contributors;
  uint8_t* last = nullptr;
  // Writes the chunks first and the header afterwards, when the number written is known. `pos`
  // moves only on success, so a failed or empty group leaves no packet behind.
  auto flush = [&](RtpMember** list, int n) -> bool {
    uint8_t* head = pos;
    if (end - pos < 4) return false;
    uint8_t* p = pos + 4;
    int written = 0;
    for (int i = 0; i < n; ++i) {
      bool w;
      if (!(p = WriteSdesChunk(list[i], p, end, &w))) return false;
      written += w;
    }
    if (written == 0) return true;
    head[0] = static_cast<uint8_t>(0x80 | written);
    head[1] = kSdes;
    Put16(head + 2, static_cast<uint16_t>((p - head) / 4 - 1));
    last = head;
    pos = p;
    return true;
  };
  // Chunks go 31 to a packet; members without items take no place.
  RtpMember* group[EM_RTP_MAX_BLOCKS];
  int n = 0;
  auto add = [&](RtpMember* m) -> bool {
    bool any = false;
    for (const char* t : m->sdes) any = any || t;
    if (!any) return true;
    group[n++] = m;
    if (n == EM_RTP_MAX_BLOCKS) {
      if (!flush(group, n)) return false;
      n = 0;
    }
    return true;
  };
  if (!add(s->self)) return nullptr;
  for (; c; c = c->next) {
    // Contributors not known as members yet are created here. One that cannot be created is
    // skipped and does not fail the packet.
    RtpMember* m = ContributorMember(s, c->ssrc);
    if (m && !add(m)) return nullptr;
  }
  if (n > 0 && !flush(group, n)) return nullptr;
  // Padding must sit in the final packet, so it is applied only if an SDES packet was written.
  // Otherwise the compound is returned as it came.
  if (last) return Pad(pos, end, start, last, paddingMultiple);
  return pos;
}

uint8_t* BuildIndividualByePacket(RtpSession*, uint8_t* pos, uint8_t* end, uint8_t* start, uint32_t ssrc,
                                  const char* reason, uint32_t paddingMultiple) {
  // The start of the BYE is kept before `pos` moves, because Pad has to set the padding bit and
  // the length in its header.
  uint8_t* last = pos;
  if (!(pos = WriteBye(pos, end, &ssrc, 1, reason))) return nullptr;
  return Pad(pos, end, start, last, paddingMultiple);
}

uint8_t* BuildCompoundByePacket(RtpSession* s, uint8_t* pos, uint8_t* end, uint8_t* start, const char* reason,
                                uint32_t paddingMultiple) {
  uint32_t group[EM_RTP_MAX_BLOCKS];
  int n = 0;
  uint8_t* last = nullptr;
  group[n++] = s->ownSsrc;
  for (RtpContributor* c = s->contributors; c; c = c->next) {
    // Called for its side effect: a contributor without a member entry gets one. The SSRC goes
    // into the packet whatever the result.
    ContributorMember(s, c->ssrc);
    group[n++] = c->ssrc;
    if (n == EM_RTP_MAX_BLOCKS) {
      last = pos;
      if (!(pos = WriteBye(pos, end, group, n, reason))) return nullptr;
      n = 0;
    }
  }
  // Nothing is left when the SSRCs exactly filled the last group, and `last` then already points
  // to that packet.
  if (n > 0) {
    last = pos;
    if (!(pos = WriteBye(pos, end, group, n, reason))) return nullptr;
  }
  return Pad(pos, end, start, last, paddingMultiple);
}

// ---- API ---------------------------------------------------------------------------

extern "C" {

// Reports the size for the CSRC list and extension set at this moment, which is the room the build
// functions require. Changing either afterwards makes the value stale.
uint32_t EmRTPGetRTPHeaderLength(RtpSession* session, uint32_t* length) {
  *length = HeaderLength(session);
  return 0;
}

// A nonzero low byte in `padding` just sets the header's padding bit. The padding bytes
// themselves, with their count at the end, are left to the caller.
uint32_t EmRTPBuildRTPHeader(RtpSession* session, uint32_t increment, uint32_t marker, uint32_t payloadType,
                             uint32_t padding, uint32_t payloadLength, uint8_t* header, uint32_t* length) {
  return BuildHeader(session, false, 0, increment, marker, payloadType, padding, payloadLength, header, length,
                     "EmRTPBuildRTPHeader");
}

uint32_t EmRTPRebuildRTPHeader(RtpSession* session, uint32_t sequence, uint32_t increment, uint32_t marker,
                               uint32_t payloadType, uint32_t padding, uint32_t payloadLength, uint8_t* header,
                               uint32_t* length) {
  return BuildHeader(session, true, sequence, increment, marker, payloadType, padding, payloadLength, header, length,
                     "EmRTPRebuildRTPHeader");
}

uint32_t EmRTPPacketReceived(RtpSession* s, uint8_t* packet, uint32_t length, RtpSockaddr source,
                             uint32_t addressLength, uint32_t rtcp, uint32_t checkOwn) {
  // The flag stays set while the packet is processed, so a member callback that calls back into
  // this function gets the busy result and does not disturb lists that are being changed.
  if (s->busy) {
    RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d, cannot be called now", "EmRTPPacketReceived", s->logId);
    return EM_RTP_W_BUSY;
  }
  s->busy = 1;
  // Stored before any check, so it also reflects the source of a packet that is then refused.
  s->recentSource = source;
  uint32_t result = 0;
  if (!rtcp) {
    if (packet == nullptr || ValidRtpHeader(packet, length) == 0) {
      RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d,invalid RTP packet format", "EmRTPPacketReceived", s->logId);
      s->busy = 0;
      return EM_RTP_W_INVALID_PACKET;
    }
    uint32_t ssrc = Get32(packet + 8);
    // The previous SSRC is compared too, so that the session's own packets sent before a change of
    // SSRC are still recognized when they come back.
    if (checkOwn && (ssrc == s->ownSsrc || ssrc == s->previousSsrc)) {
      RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d got my own packet", "EmRTPPacketReceived", s->logId);
      s->busy = 0;
      return EM_RTP_W_OWN_PACKET;
    }
    // From here on the caller's buffer is changed in place. Malformed packets and the session's
    // own have already returned with their bytes as received.
    FixRTPByteOrdering(packet);
    RtpPacketView view;
    EmRTPGetRTPPacket(&view, packet, length);
    result = UpdateMemberInfoByRTP(s, &view, &source, addressLength);
    s->busy = 0;
    return result;
  }
  // RTCP: every length and count is checked on the wire form first, so
  // that a refused compound is left as it came.
  uint8_t* packets[EM_RTP_MAX_COMPOUND];
  uint32_t octets[EM_RTP_MAX_COMPOUND];
  int n = 0;
  bool valid = packet != nullptr && length >= 4 && length % 4 == 0;
  for (uint32_t off = 0; valid && off < length; ++n) {
    if (n == EM_RTP_MAX_COMPOUND || length - off < 4) {
      valid = false;
      break;
    }
    uint8_t* p = packet + off;
    // The length field counts 32-bit words minus one, so a value of 6 means 28 bytes. The step is
    // never less than 4, and the walk over the compound must end.
    uint32_t size = (uint32_t{Get16(p + 2)} + 1) * 4;
    // Each part has to fit in what is left, carry version 2 and be large enough for its own
    // contents. Padding on the first packet refuses the whole compound.
    if (size > length - off || (p[0] >> 6) != 2 || !RtcpPacketFits(p, size) || (n == 0 && (p[0] & 0x20))) {
      valid = false;
      break;
    }
    packets[n] = p;
    octets[n] = size;
    off += size;
  }
  if (valid && n > 0) {
    uint8_t t = packets[0][1];
    valid = t == kSr || t == kRr || t == kSdes || t == kBye;
  }
  if (!valid || n == 0) {
    RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d invalid RTCP packet format", "EmRTPPacketReceived", s->logId);
    s->busy = 0;
    return EM_RTP_W_INVALID_PACKET;
  }
  if (checkOwn) {
    uint32_t first = 0;
    const uint8_t* p0 = packets[0];
    // Reports always carry their sender's SSRC at byte 4. In an SDES or BYE that word exists only
    // if the count is not zero, so an empty one cannot be recognized as the session's own.
    bool has = (p0[1] == kSr || p0[1] == kRr) ? (first = Get32(p0 + 4), true)
                                              : ((p0[0] & 0x1F) != 0 && octets[0] >= 8 && (first = Get32(p0 + 4), true));
    if (has && (first == s->ownSsrc || first == s->previousSsrc)) {
      RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d,got my own RTCP packet", "EmRTPPacketReceived", s->logId);
      s->busy = 0;
      return EM_RTP_W_OWN_PACKET;
    }
  }
  // Lengths and bodies are converted after all checks, including the one for own packets. The
  // sizes noted in `octets` are used from here on, so the length fields need not be read again.
  for (int i = 0; i < n; ++i) {
    Swap16(packets[i] + 2);
    FixRTCPByteOrdering(packets[i]);
  }
  for (int i = 0; i < n; ++i) {
    RtcpPacketView view;
    // A packet for which no view can be made is skipped, and the rest of the compound is still
    // processed.
    if (EmRTPGetRTCPPacket(&view, packets[i], octets[i]) != 0) continue;
    UpdateMemberInfoByRTCP(s, &view, &source, addressLength, i);
  }
  s->busy = 0;
  return 0;
}

}  // extern "C"
