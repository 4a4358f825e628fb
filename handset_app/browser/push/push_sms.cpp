/*
 * Receives pushes over SMS and builds outgoing segments. PushSmsDeliver drives the receiving path:
 * it decodes a text message, parses the user data header, adds the segment to a pool kept between
 * calls, and once a message is complete unpacks the WSP Push PDU and hands headers, body and
 * source to PushDispatchApp. The WSP field functions walk a header block through 32-bit
 * descriptors holding offset, code and page, so they need the same block at each step. SegBuild
 * and SegBuildText write the same segment layout that SegParseHeader reads.
 */
#include "handset_app/browser/push/push_sms.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/push/push_apps.h"
#include "handset_app/browser/push/push_memory.h"
#include "handset_app/browser/push/push_tables.h"
#include "platform/crypto/base64.h"
#include "platform/msgcodecs/wsp_multipart.h"

namespace {

bool Check(bool ok, int32_t module, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(module, line, what);
  return ok;
}

// The high byte comes first: 0x12 0x34 gives 0x1234.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A binary message has 140 bytes. A text one has 160 characters; four go to the "//WD" prefix, and
// the other 156 are 39 base64 groups of three bytes, so 117.
constexpr uint32_t kBinaryRoom = 140, kTextRoom = ((160 - 4) / 4) * 3;
// The overhead is the length byte, 6 bytes for the port element and, with several segments, 6 more
// for the 16-bit concatenation element.
constexpr uint32_t kMultiOverhead = 13, kSingleOverhead = 7;

// The payload a segment of a message can carry: several segments, single.
uint32_t PayloadFor(uint8_t mode, bool several) {
  // Binary segments carry 127 bytes, or 133 when single; text ones carry 104, or 110 when single.
  uint32_t room = mode == 2 ? kTextRoom : kBinaryRoom;
  return room - (several ? kMultiOverhead : kSingleOverhead);
}

using Reassembly = SegState;

// Keeps partly received messages from one PushSmsDeliver call to the next.
SegPool gBrowserPool;
bool gBrowserPoolReady = false;

// p points at the link itself, either the head or a slot's next, so removing the first entry needs
// no special case. An index not in the list changes nothing.
void ListRemove(SegPool* pool, int16_t* head, int16_t index) {
  for (int16_t* p = head; *p != -1; p = &pool->slots[*p].next) {
    if (*p == index) {
      *p = pool->slots[index].next;
      pool->slots[index].next = -1;
      return;
    }
  }
}

// Adds at the tail, so completed messages are taken in the order in which they were finished.
void ListAppend(SegPool* pool, int16_t* head, int16_t index) {
  int16_t* p = head;
  while (*p != -1) p = &pool->slots[*p].next;
  *p = index;
  pool->slots[index].next = -1;
}

// Releases the buffer and clears the contents but leaves next alone; moving the slot between lists
// is up to the caller.
void SlotEmpty(SegPool* pool, int16_t index) {
  SegSlot& s = pool->slots[index];
  HZN32MemDecUseCount(s.buffer);
  s.buffer = kNoMID;
  s.bufferSize = 0;
  s.stamp = 0;
  s.reference = 0;
  std::memset(s.source, 0, sizeof s.source);
  s.state = Reassembly{};
}

// The oldest active slot (the lowest stamp), of the same source when one is.
int16_t OldestActive(SegPool* pool, const uint8_t* source) {
  int16_t best = -1, bestSame = -1;
  for (int16_t i = pool->activeHead; i != -1; i = pool->slots[i].next) {
    const SegSlot& s = pool->slots[i];
    // Ages are differences modulo 65536, so they survive a wrap of the clock: with clock 3 and
    // stamp 65534 the age is 5.
    uint16_t age = static_cast<uint16_t>(pool->clock - s.stamp);
    if (best == -1 || age > static_cast<uint16_t>(pool->clock - pool->slots[best].stamp)) best = i;
    if (std::memcmp(s.source, source, kSmsSourceBytes) == 0 &&
        (bestSame == -1 || age > static_cast<uint16_t>(pool->clock - pool->slots[bestSame].stamp)))
      bestSame = i;
  }
  // Gives -1 when no slot is active.
  return bestSame != -1 ? bestSame : best;
}

// One bit per segment number: number 10 is bit 2 of byte 1. Numbers run from 1 to 255, so byte 31
// is the highest used.
bool Seen(const Reassembly& r, uint16_t n) { return (r.seen[n >> 3] >> (n & 7)) & 1; }
void MarkSeen(Reassembly& r, uint16_t n) { r.seen[n >> 3] = static_cast<uint8_t>(r.seen[n >> 3] | 1 << (n & 7)); }

// The mode must be passed by value, because AddSegment passes r.mode, which the reset on the next
// line clears.
void StartMessage(Reassembly& r, const SegInfo& info, uint8_t mode, uint32_t capacity) {
  r = Reassembly{};
  r.reference = info.reference;
  r.sourcePort = info.sourcePort;
  r.destPort = info.destPort;
  r.total = info.total;
  r.remaining = info.total;
  r.mode = mode;
  r.capacity = capacity;
}

// Segments may arrive in any order, so each is first stored at the widest spacing, that of a
// single message. When the last missing one is in, the gaps are closed.
int AddSegment(SegSlot& slot, Reassembly& r, const SegInfo& info, const uint8_t* payload, uint32_t length) {
  uint32_t capacity = slot.bufferSize;
  // A remaining count of -1 marks a new slot. The pool matches slots by reference and source, so a
  // change of ports under the same reference starts the message afresh in the same buffer.
  if (r.remaining == -1 || r.reference != info.reference || r.sourcePort != info.sourcePort ||
      r.destPort != info.destPort)
    StartMessage(r, info, r.mode, capacity);
  if (info.total != r.total) return kSegOtherTotal;
  uint32_t spacing = PayloadFor(r.mode, false);
  if (length > spacing) return kSegNoRoom;
  uint32_t at = static_cast<uint32_t>(info.number - 1) * spacing;
  // Together with the limit on length, this keeps the copy below inside the slot's buffer.
  if (at + length > capacity) return kSegNoRoom;
  // Segments before the last must share one length, which the first of them to arrive sets;
  // otherwise their offsets could not be worked out. The last may differ.
  if (info.number < info.total) {
    if (r.segmentSize == 0) {
      if (length == 0 || length * static_cast<uint32_t>(info.total - 1) > capacity) return kSegTooLarge;
      r.segmentSize = static_cast<uint16_t>(length);
    } else if (length != r.segmentSize) {
      return kSegBadElement;
    }
  }
  auto* data = static_cast<uint8_t*>(HZN32GetMIDData(slot.buffer));
  std::memcpy(data + at, payload, length);
  if (info.number == info.total) {
    r.lastLength = static_cast<uint16_t>(length);
    r.haveLast = true;
  }
  // A repeated segment overwrites its bytes but is not counted again, so remaining cannot reach 0
  // too early.
  if (!Seen(r, info.number)) {
    MarkSeen(r, info.number);
    --r.remaining;
  }
  // Closes the gaps in place. With binary lengths 127, 127 and 20 the offsets 0, 133 and 266
  // become 0, 127 and 254. Going upwards keeps unread segments intact, and memmove is needed
  // because source and target can overlap. SegPoolTake relies on this packed form.
  if (r.remaining == 0 && r.total > 1 && r.segmentSize < spacing) {
    for (uint32_t i = 1; i < r.total; ++i) {
      uint32_t n = i + 1 == r.total ? r.lastLength : r.segmentSize;
      std::memmove(data + i * r.segmentSize, data + i * spacing, n);
    }
  }
  return kSegOk;
}

std::string Hex(uint32_t v) {
  char b[12];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Codes missing from the table give null, and WspHeadersToList then skips the header.
const char* FieldName(uint8_t code) {
  for (const auto& f : push_tables::kWspFields)
    if (f.code == code) return f.name;
  return nullptr;
}

const char* TypeName(uint16_t code) {
  for (const auto& t : push_tables::kWspTypes)
    if (t.code == code) return t.name;
  return nullptr;
}

// An unlisted number gives null, and ContentTypeText then leaves the charset out of the text.
const char* CharsetName(uint32_t mib) {
  switch (mib) {
    case 3: return "us-ascii";
    case 4: return "iso-8859-1";
    case 106: return "utf-8";
    case 1000: return "iso-10646-ucs-2";
    default: return nullptr;
  }
}

// A content type value as text; empty when it cannot be read.
std::string ContentTypeText(const uint8_t* data, uint32_t length, uint32_t* used) {
  wsp::ContentType type;
  // The decoder reads texts in place: a copy keeps the block unchanged.
  std::vector<uint8_t> copy(data, data + length);
  if (wsp::DecodeContentType(copy.data(), length, &type, used) != wsp::kOk) return {};
  std::string text;
  // Kind 2 is a numeric type to be looked up, kind 1 a type given as text. A number missing from
  // the table makes the whole value unreadable.
  if (type.kind == 2) {
    const char* name = TypeName(type.number);
    if (name == nullptr) return {};
    text = name;
  } else if (type.kind == 1 && type.string != nullptr) {
    text = type.string;
  }
  if (!text.empty() && type.has_charset != 0 && CharsetName(type.charset) != nullptr)
    text += std::string(";charset=") + CharsetName(type.charset);
  return text;
}

// An integer value (short or long); false when the value is another form.
bool IntegerValue(const uint8_t* v, uint32_t n, uint32_t* out) {
  // The short form is one byte with the high bit set: 0x85 is 5.
  if (n == 1 && (v[0] & 0x80)) {
    *out = v[0] & 0x7F;
    return true;
  }
  // The long form starts with its byte count, which must match the value's length: 02 01 00 is
  // 256. The limit of 4 makes the number fit 32 bits.
  if (n >= 2 && v[0] <= 4 && v[0] == n - 1) {
    uint32_t x = 0;
    for (uint32_t i = 1; i < n; ++i) x = x << 8 | v[i];
    *out = x;
    return true;
  }
  return false;
}

}  // namespace

namespace {
// Declared ahead because WspHeadersToList uses it before its definition further down; the unnamed
// namespaces in one source file are the same namespace.
bool FieldValue(const WspBlock& block, uint32_t desc, uint32_t* at, uint32_t* end);
}  // namespace

// ---- Recognition and headers ----

int PushSmsTest(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return 0;
  // Text messages are recognised by their first four characters, without looking at a port.
  if (length >= 4 && (std::memcmp(data, "//WD", 4) == 0 || std::memcmp(data, "//PP", 4) == 0)) return 1;
  if (length < 1 || data[0] == 0) return 0;
  // A header longer than the data is cut to what is there, whereas SegParseHeader refuses it.
  uint32_t end = 1u + data[0];
  if (end > length) end = length;
  for (uint32_t p = 1; p + 2 <= end;) {
    uint8_t type = data[p], n = data[p + 1];
    if (p + 2 + n > end) break;
    // Element 5 holds two 16-bit ports, the destination first; the source port plays no part in
    // the test.
    if (type == 5 && n == 4 && Be16(data + p + 2) == kPushSmsPort) return 1;
    p += 2u + n;
  }
  return 0;
}

int SegParseHeader(const uint8_t* data, uint32_t length, SegInfo* info) {
  *info = SegInfo{};
  // Without a concatenation element the message counts as segment 1 of 1.
  info->total = 1;
  info->number = 1;
  if (data == nullptr || length < 1) return kSegBadElement;
  // The first byte gives the header's length without itself: a value of 6 puts the payload at
  // offset 7.
  uint32_t end = 1u + data[0];
  if (end > length) return kSegBadElement;
  info->payloadOffset = static_cast<uint16_t>(end);
  for (uint32_t p = 1; p < end;) {
    if (p + 2 > end) return kSegBadElement;
    uint8_t type = data[p], n = data[p + 1];
    if (p + 2 + n > end) return kSegBadElement;
    const uint8_t* v = data + p + 2;
    switch (type) {
      case 0:
        // Ensures 1 <= number <= total; AddSegment depends on it when it subtracts 1 from the
        // number and marks the segment as seen.
        if (n != 3 || v[1] == 0 || v[2] == 0 || v[2] > v[1]) return kSegBadConcat8;
        info->reference = v[0];
        info->total = v[1];
        info->number = v[2];
        info->concatenated = 1;
        break;
      // The same element with a two-byte reference, so total and number move one place up.
      case 8:
        if (n != 4 || v[2] == 0 || v[3] == 0 || v[3] > v[2]) return kSegBadConcat16;
        info->reference = Be16(v);
        info->total = v[2];
        info->number = v[3];
        info->concatenated = 1;
        break;
      // Ports of one byte each, the destination first, as in element 5.
      case 4:
        if (n != 2) return kSegBadPort8;
        info->destPort = v[0];
        info->sourcePort = v[1];
        break;
      case 5:
        if (n != 4) return kSegBadPort16;
        info->destPort = Be16(v);
        info->sourcePort = Be16(v + 2);
        break;
      case 9:
        // Points into the caller's data and is valid just as long as they are.
        info->element9 = v;
        info->element9Length = n;
        break;
      default:
        break;
    }
    // Moves by the element's stated length, which also steps over unknown types.
    p += 2u + n;
  }
  return kSegOk;
}

// ---- The reassembly pool ----

void SegPoolInit(SegPool* pool, uint32_t baseSize, uint32_t perSegment) {
  *pool = SegPool{};
  // Chains the slots into the free list, 0 to 1 and so on, ending in -1. Buffers still held by
  // slots are not released here.
  for (int i = 0; i < kSegSlots; ++i) {
    pool->slots[i] = SegSlot{};
    pool->slots[i].next = static_cast<int16_t>(i + 1 < kSegSlots ? i + 1 : -1);
  }
  pool->freeHead = 0;
  pool->activeHead = -1;
  pool->completeHead = -1;
  pool->baseSize = baseSize;
  pool->perSegment = perSegment;
  pool->clock = 0;
}

void SegPoolReset(SegPool* pool) {
  // The buffers must be released before SegPoolInit overwrites their handles. The two sizes
  // survive because they are passed by value.
  for (int16_t i = 0; i < kSegSlots; ++i) SlotEmpty(pool, i);
  SegPoolInit(pool, pool->baseSize, pool->perSegment);
}

SegPool* SegPoolBrowser() {
  if (!gBrowserPoolReady) {
    SegPoolInit(&gBrowserPool, kSegBaseSize, kSegPerSegment);
    gBrowserPoolReady = true;
  }
  return &gBrowserPool;
}

int SegPoolCount(const SegPool* pool, int16_t head) {
  int n = 0;
  // The bound on n ends the walk even if the links formed a loop.
  for (int16_t i = head; i != -1 && n <= kSegSlots; i = pool->slots[i].next) ++n;
  return n;
}

int SegPoolAdd(SegPool* pool, const uint8_t* data, uint32_t length, uint8_t mode, const uint8_t* source) {
  SegInfo info;
  // A bad header is refused before the pool is touched.
  int err = SegParseHeader(data, length, &info);
  if (err != kSegOk) return err;
  int16_t index = -1;
  for (int16_t i = pool->activeHead; i != -1; i = pool->slots[i].next) {
    const SegSlot& s = pool->slots[i];
    // A segment belongs to a waiting message when reference and source both match; stamp 0 means
    // the slot has not been taken into use.
    if (s.stamp != 0 && s.reference == info.reference && std::memcmp(s.source, source, kSmsSourceBytes) == 0) {
      index = i;
      break;
    }
  }
  bool fresh = index == -1;
  if (fresh) {
    if (pool->freeHead != -1) {
      index = pool->freeHead;
      ListRemove(pool, &pool->freeHead, index);
    } else {
      // With no free slot, the oldest unfinished message gives way, preferably one of the same
      // source, and its segments are lost.
      index = OldestActive(pool, source);
      if (!Check(index != -1, kModuleSegPool, __LINE__, "last != -1")) return kSegNoRoom;
      ListRemove(pool, &pool->activeHead, index);
      SlotEmpty(pool, index);
    }
    SegSlot& s = pool->slots[index];
    s.bufferSize = pool->baseSize + pool->perSegment * info.total - 40;
    s.buffer = HZN32AllocMID(s.bufferSize, 1);
    // At this point the slot is in no list, so it must be put back on the free one or it would be
    // lost to the pool.
    if (s.buffer == kNoMID) {
      s.bufferSize = 0;
      ListAppend(pool, &pool->freeHead, index);
      return kSegNoRoom;
    }
    s.state = Reassembly{};
    // Tells AddSegment to start the message from this segment's header.
    s.state.remaining = -1;
    s.state.mode = mode;
  }
  SegSlot& s = pool->slots[index];
  // The subtraction cannot wrap, since SegParseHeader has checked that the header ends within the
  // data.
  err = AddSegment(s, s.state, info, data + info.payloadOffset, length - info.payloadOffset);
  if (err != kSegOk) {
    // A new slot goes back at once, while a waiting message keeps the segments it has and just
    // this one is refused.
    if (fresh) {
      SlotEmpty(pool, index);
      ListAppend(pool, &pool->freeHead, index);
    }
    return err;
  }
  // A new slot is stamped and listed after its first segment was accepted, so a refused one does
  // not advance the clock.
  if (fresh) {
    // The clock never yields 0, the "not stamped" value.
    if (++pool->clock == 0) pool->clock = 1;
    s.stamp = pool->clock;
    s.reference = info.reference;
    std::memcpy(s.source, source, kSmsSourceBytes);
    ListAppend(pool, &pool->activeHead, index);
  }
  // Leaving the active list means that a later segment with the same reference starts a new
  // message.
  if (s.state.remaining == 0) {
    ListRemove(pool, &pool->activeHead, index);
    ListAppend(pool, &pool->completeHead, index);
  }
  return kSegOk;
}

HZN32MID SegPoolTake(SegPool* pool, uint8_t* source) {
  int16_t index = pool->completeHead;
  if (index == -1) return kNoMID;
  SegSlot& s = pool->slots[index];
  const Reassembly& r = s.state;
  // Works on the packed layout left by AddSegment: three segments with size 127 and a last one of
  // 20 give 127 * 2 + 20 = 274.
  uint32_t n = r.total > 1 ? static_cast<uint32_t>(r.segmentSize) * (r.total - 1u) + r.lastLength : r.lastLength;
  // An empty message is allocated with one byte and then shrunk, so the caller can tell it from
  // kNoMID.
  HZN32MID out = HZN32AllocMID(n == 0 ? 1 : n, 1);
  if (out != kNoMID) {
    std::memcpy(HZN32GetMIDData(out), HZN32GetMIDData(s.buffer), n);
    if (n == 0) HZN32ResizeMID(out, 0, 1);
  }
  // The source must be copied before SlotEmpty clears it.
  if (source != nullptr) std::memcpy(source, s.source, kSmsSourceBytes);
  // The slot is freed even when the allocation above failed; that message is then dropped.
  ListRemove(pool, &pool->completeHead, index);
  SlotEmpty(pool, index);
  ListAppend(pool, &pool->freeHead, index);
  return out;
}

// ---- The WSP Push PDU ----

HZN32MID WspHeadersToList(const uint8_t* data, uint32_t length, HZN32MID list) {
  WspBlock block{data, length};
  for (uint32_t d = WspDescFirst(block); !WspDescIsNone(d); d = WspDescNext(block, d)) {
    const uint8_t* v = nullptr;
    uint32_t n = 0;
    // A broken field ends the walk, and the headers gathered so far are kept.
    if (WspDescValue(block, d, &v, &n) == 0) break;
    std::string name, value;
    uint8_t page = static_cast<uint8_t>(d >> 24);
    // This bit is the high bit of the field's first byte, so it tells a coded name from one
    // written as text. Byte 0x91 at offset 5 on page 1 has the descriptor 0x01910005 and thus code
    // 0x11.
    if (d & 0x800000u) {
      if (page != 1) continue;
      uint8_t code = static_cast<uint8_t>((d >> 16) & 0x7F);
      const char* known = FieldName(code);
      if (known == nullptr) continue;
      name = known;
      uint32_t number = 0, at = 0, end = 0;
      // Fetches the raw value including its length byte, which IntegerValue needs and WspDescValue
      // strips.
      if (!FieldValue(block, d, &at, &end)) break;
      bool integer = IntegerValue(data + at, end - at, &number);
      bool text = n > 0 && data[at] >= 32;
      if (code == 0x11) {
        // A content type is read from the value's first byte.
        uint32_t used = 0;
        value = ContentTypeText(data + at, end - at, &used);
      } else if (integer) {
        // Field 0x2F is written in hexadecimal without a prefix, so 16 becomes "10"; other numbers
        // are decimal.
        value = code == 0x2F ? Hex(number) : std::to_string(number);
      } else if (text) {
        value.assign(reinterpret_cast<const char*>(v), n);
      }
    } else {
      const char* text = nullptr;
      uint32_t tn = 0;
      if (WspDescName(block, d, &text, &tn) == 0) continue;
      name.assign(text, tn);
      if (n > 0 && v[0] >= 32) value.assign(reinterpret_cast<const char*>(v), n);
    }
    // A value in none of the readable forms stays empty, and the header is left out. The returned
    // handle replaces the old one.
    if (!name.empty() && !value.empty()) list = HeaderListSet(list, name.c_str(), value.c_str());
  }
  return list;
}

HZN32MID WspEntryHeaders(const uint8_t* data, uint32_t length, HZN32MID list) {
  uint32_t used = 0;
  std::string type = ContentTypeText(data, length, &used);
  // When the content type cannot be read, the list comes back unchanged, without the headers
  // behind it.
  if (type.empty() || used > length) return list;
  list = HeaderListSet(list, "Content-Type", type.c_str());
  // The content type stands first without a field name, so the named fields begin after the bytes
  // it used.
  return WspHeadersToList(data + used, length - used, list);
}

int WspPushUnpack(const uint8_t* pdu, uint32_t length, HZN32MID* headers, HZN32MID* body) {
  *headers = kNoMID;
  *body = kNoMID;
  // Three bytes are the least that hold the first byte, the PDU type and a headers length.
  if (length < 3 || pdu[1] != kWspPushPdu) return 0;
  uint32_t headersLength = 0;
  uint32_t n = UintvarDecode(&headersLength, pdu + 2, length - 2);
  // n is at most length - 2, so the subtraction cannot wrap, and the headers are known to end
  // inside the PDU.
  if (n == 0 || headersLength > length - 2 - n) return 0;
  const uint8_t* h = pdu + 2 + n;
  uint32_t used = 0;
  std::string type = ContentTypeText(h, headersLength, &used);
  if (type.empty() || used > headersLength) return 0;
  HZN32MID list = HeaderListNew();
  if (list == kNoMID) return 0;
  list = HeaderListSet(list, "Content-Type", type.c_str());
  list = WspHeadersToList(h + used, headersLength - used, list);
  const uint8_t* b = h + headersLength;
  // The body is whatever follows the headers and may be empty.
  uint32_t bn = static_cast<uint32_t>(pdu + length - b);
  HZN32MID bodyMid = HZN32AllocMID(bn, 1);
  // Either one may have failed, so both are released; the outputs are still kNoMID.
  if (list == kNoMID || bodyMid == kNoMID) {
    HeaderListFree(list);
    HZN32MemDecUseCount(bodyMid);
    return 0;
  }
  if (bn != 0) std::memcpy(HZN32GetMIDData(bodyMid), b, bn);
  *headers = list;
  *body = bodyMid;
  return 1;
}

void PushSmsDeliver(const uint8_t* data, uint32_t length) {
  // The network buffer's lengths are 16 bits wide, hence the upper limit.
  if (data == nullptr || length == 0 || length > 0xFFFF) return;
  uint8_t source[kSmsSourceBytes] = {};
  // The message in a network buffer, text decoded in place.
  HZN32MID netbuf = WNetBufAllocMayFail(0, static_cast<uint16_t>(length));
  if (netbuf == kNoMID) return;
  TWNetBuf* buf = WNetLock(netbuf);
  std::memcpy(WNetData(buf), data, length);
  WNetSetData(buf, 0, static_cast<uint16_t>(length));
  uint8_t mode = 0;
  // Base64 yields three bytes for four characters, so the decoded data fit the buffer that held
  // the text. Mode 2 makes AddSegment use the text spacing.
  if (length >= 4 && std::memcmp(data, "//WD", 4) == 0) {
    std::string decoded;
    std::string text(reinterpret_cast<const char*>(data) + 4, length - 4);
    if (!Base64Decode(text, &decoded) || decoded.empty()) {
      WNetUnlock(netbuf);
      WNetFree(netbuf);
      return;
    }
    std::memcpy(WNetData(buf), decoded.data(), decoded.size());
    WNetSetData(buf, 0, static_cast<uint16_t>(decoded.size()));
    mode = 2;
  }
  const uint8_t* ud = WNetData(buf);
  uint32_t udLength = buf->actualDataLen;
  SegInfo info;
  // This parse is just for the port, which goes into bytes 2 and 3 of the source, high byte first.
  // A header that fails here is refused again by SegPoolAdd.
  if (SegParseHeader(ud, udLength, &info) == kSegOk && info.destPort != 0) {
    source[2] = static_cast<uint8_t>(info.destPort >> 8);
    source[3] = static_cast<uint8_t>(info.destPort);
  }
  // Copied so that the network buffer can be unlocked and freed before the pool is used.
  std::vector<uint8_t> segment(ud, ud + udLength);
  WNetUnlock(netbuf);
  WNetFree(netbuf);
  SegPool* pool = SegPoolBrowser();
  if (SegPoolAdd(pool, segment.data(), static_cast<uint32_t>(segment.size()), mode, source) != kSegOk) return;
  // The message still lacks segments; they will arrive in later calls.
  if (pool->completeHead == -1) return;
  uint8_t from[kSmsSourceBytes];
  HZN32MID message = SegPoolTake(pool, from);
  if (message == kNoMID) return;
  std::vector<uint8_t> pdu(static_cast<const uint8_t*>(HZN32GetMIDData(message)),
                           static_cast<const uint8_t*>(HZN32GetMIDData(message)) + HZN32GetMIDSize(message));
  HZN32MemDecUseCount(message);
  // The size test comes first because a message of one byte has no type byte to read.
  if (pdu.size() <= 1 || pdu[1] != kWspPushPdu) return;
  HZN32MID headers = kNoMID, body = kNoMID;
  if (WspPushUnpack(pdu.data(), static_cast<uint32_t>(pdu.size()), &headers, &body) == 0) return;
  std::string type;
  if (!HeaderListGet(headers, "Content-Type", &type)) {
    HeaderListFree(headers);
    HZN32MemDecUseCount(body);
    return;
  }
  HZN32MID sourceMid = HZN32AllocMID(kSmsSourceBytes, 1);
  if (sourceMid != kNoMID) std::memcpy(HZN32GetMIDData(sourceMid), from, kSmsSourceBytes);
  std::string app;
  bool hasApp = HeaderListGet(headers, "X-Wap-Application-Id", &app);
  // Headers, body and source are handed over here, so nothing is released afterwards. A missing
  // application id is looked up as null.
  PushDispatchApp(PushAppIndex(hasApp ? app.c_str() : nullptr), headers, body, sourceMid);
}

// ---- Network buffers ----

namespace {

HZN32MID WNetNew(uint16_t headroom, uint16_t length, int mayFail) {
  // 36 bytes are added as room behind the data: a length of 140 without headroom gives a total of
  // 176. The total must fit the 16-bit totalBufLen.
  uint32_t total = static_cast<uint32_t>(headroom) + length + 36;
  if (total > 0xFFFF) return kNoMID;
  HZN32MID h = HZN32AllocMID(total + 12, mayFail);
  if (h == kNoMID) return kNoMID;
  auto* b = static_cast<TWNetBuf*>(HZN32GetMIDData(h));
  *b = TWNetBuf{static_cast<uint16_t>(total), headroom, 0, 0, 0};
  return h;
}

}  // namespace

HZN32MID WNetBufAlloc(uint16_t headroom, uint16_t length) { return WNetNew(headroom, length, 0); }
HZN32MID WNetBufAllocMayFail(uint16_t headroom, uint16_t length) { return WNetNew(headroom, length, 1); }
TWNetBuf* WNetDeref(HZN32MID handle) { return static_cast<TWNetBuf*>(HZN32GetMIDData(handle)); }
TWNetBuf* WNetLock(HZN32MID handle) { return static_cast<TWNetBuf*>(HZN32LockMID(handle)); }
void WNetUnlock(HZN32MID handle) {
  if (Check(WNetDeref(handle) != nullptr, kModuleWNet, __LINE__, "WNetDeref(bufh)")) HZN32UnlockMID(handle);
}
void WNetFree(HZN32MID handle) { HZN32FreeMID(handle); }
// The address depends on dataOffset and on where the handle's block lies, so fetch it again after
// either has changed.
uint8_t* WNetData(TWNetBuf* buf) { return reinterpret_cast<uint8_t*>(buf) + sizeof(TWNetBuf) + buf->dataOffset; }

int WNetSetData(TWNetBuf* buf, uint16_t offset, uint16_t actual) {
  if (!Check(buf != nullptr, kModuleWNet, __LINE__, "buf")) return 0;
  // The offset must lie strictly below the total, even with no data; on a refusal neither field is
  // changed.
  if (!Check(offset < buf->totalBufLen, kModuleWNet, __LINE__, "offset < buf->totalBufLen")) return 0;
  if (!Check(actual <= buf->totalBufLen, kModuleWNet, __LINE__, "actual <= buf->totalBufLen")) return 0;
  if (!Check(static_cast<uint32_t>(offset) + actual <= buf->totalBufLen, kModuleWNet, __LINE__,
             "offset + actual <= buf->totalBufLen"))
    return 0;
  buf->dataOffset = offset;
  buf->actualDataLen = actual;
  return 1;
}

int WNetBufResize(HZN32MID handle, uint16_t length) {
  TWNetBuf* b = WNetDeref(handle);
  if (b == nullptr) return 0;
  uint32_t total = static_cast<uint32_t>(length) + b->dataOffset + 36;
  if (total > 0xFFFF || HZN32ResizeMID(handle, total + 12, 1) == 0) return 0;
  // Resizing can move the block, so the earlier pointer must not be used any more.
  b = WNetDeref(handle);
  b->totalBufLen = static_cast<uint16_t>(total);
  if (b->actualDataLen < length) b->actualDataLen = length;
  return 1;
}

// Sets the offset so that the data end 36 bytes before the end of the buffer: total 176 with 100
// bytes of data gives 40. The bytes themselves are not moved.
void WNetAlignEnd(HZN32MID handle) {
  TWNetBuf* b = WNetDeref(handle);
  if (b == nullptr || b->totalBufLen < b->actualDataLen + 36u) return;
  b->dataOffset = static_cast<uint16_t>(b->totalBufLen - b->actualDataLen - 36);
}

void WNetSetOffset(HZN32MID handle, uint16_t offset) {
  TWNetBuf* b = WNetDeref(handle);
  // The invariants stay: an offset that would push the data out is refused.
  if (b == nullptr || static_cast<uint32_t>(offset) + b->actualDataLen > b->totalBufLen) return;
  b->dataOffset = offset;
}

// ---- Outgoing segments ----

uint32_t SegPayloadSize(const SegBuildState& state, uint32_t count) { return PayloadFor(state.mode, count >= 2); }

// Gives 0, not 1, for a message that fits a single segment. In binary mode 133 bytes give 0, 134
// give 133 / 127 + 1 = 2, and 255 give 3.
uint32_t SegCount(const SegBuildState& state) {
  if (state.length <= PayloadFor(state.mode, false)) return 0;
  return (state.length - 1) / PayloadFor(state.mode, true) + 1;
}

uint32_t SegBuild(const SegBuildState& state, uint32_t index, uint8_t* buffer, uint32_t size) {
  uint32_t n = SegCount(state);
  uint32_t count = n == 0 ? 1 : n;
  // Total and number are one byte each on the wire, so more than 255 segments cannot be sent.
  if (index >= count || n > 255) return 0;
  uint32_t payload = SegPayloadSize(state, n);
  uint32_t from = index * payload;
  uint32_t take = state.length - from < payload ? state.length - from : payload;
  // Room is required for a full payload plus 13 bytes, even when this segment is shorter.
  if (buffer == nullptr || size < payload + 13 || size < take + 13) return 0;
  // Byte 0 is left for the header length, which is known after the elements have been written.
  uint32_t p = 1;
  buffer[p++] = 5;
  buffer[p++] = 4;
  buffer[p++] = static_cast<uint8_t>(state.destPort >> 8);
  buffer[p++] = static_cast<uint8_t>(state.destPort);
  buffer[p++] = static_cast<uint8_t>(state.sourcePort >> 8);
  buffer[p++] = static_cast<uint8_t>(state.sourcePort);
  if (n >= 2) {
    // Flag bit 0 selects the 16-bit reference; otherwise just the low byte goes out, so 0x1234 is
    // sent as 0x34.
    if ((state.flags & 0x01) != 0) {
      buffer[p++] = 8;
      buffer[p++] = 4;
      buffer[p++] = static_cast<uint8_t>(state.reference >> 8);
      buffer[p++] = static_cast<uint8_t>(state.reference);
    } else {
      buffer[p++] = 0;
      buffer[p++] = 3;
      buffer[p++] = static_cast<uint8_t>(state.reference);
    }
    buffer[p++] = static_cast<uint8_t>(n);
    // The index counts from 0, segment numbers from 1.
    buffer[p++] = static_cast<uint8_t>(index + 1);
  }
  // The length byte does not count itself: 6 with ports alone, 11 with the 8-bit reference and 12
  // with the 16-bit one.
  buffer[0] = static_cast<uint8_t>(p - 1);
  std::memcpy(buffer + p, state.data + from, take);
  return p + take;
}

uint32_t SegBuildText(const SegBuildState& state, uint32_t index, uint8_t* buffer, uint32_t size, uint8_t* scratch,
                      uint32_t scratchSize) {
  if (state.mode != 2) return SegBuild(state, index, buffer, size);
  if (size < 140) return 0;
  // The binary segment is built in scratch and then encoded. At most 117 bytes become 156
  // characters, which with the prefix makes 160. The text gets no terminating NUL.
  uint32_t n = SegBuild(state, index, scratch, scratchSize);
  if (n == 0) return 0;
  std::string text = "//WD" + Base64Encode(scratch, n);
  if (text.size() > size) return 0;
  std::memcpy(buffer, text.data(), text.size());
  return static_cast<uint32_t>(text.size());
}

uint32_t SegPutElement9(const uint8_t* value, uint8_t length, uint8_t* buffer, uint32_t size) {
  uint32_t segLen = 3u + length;
  // The limit of 256 allows a length of up to 253, so that 2 + length still fits the leading byte.
  if (!Check(segLen <= size && segLen <= 256, kModuleSegBuild, __LINE__, "ix <= segLen")) return 0;
  buffer[0] = static_cast<uint8_t>(2 + length);
  buffer[1] = 9;
  buffer[2] = length;
  if (length != 0) std::memcpy(buffer + 3, value, length);
  return segLen;
}

// ---- WSP header fields ----

namespace {

// The length of the value at data[p..end); 0 when it runs past the end.
uint32_t WspValueLength(const uint8_t* data, uint32_t p, uint32_t end) {
  // The first byte decides the form, and the result includes that byte. A present value is at
  // least 1 long, which leaves 0 free to mean broken.
  if (p >= end) return 0;
  uint8_t b = data[p];
  if (b & 0x80) return 1;
  // Up to 30 the byte is itself the count: 02 01 00 is 3 bytes long.
  if (b <= 30) return p + 1 + b <= end ? 1u + b : 0;
  if (b == 31) {
    uint32_t v = 0;
    uint32_t n = UintvarDecode(&v, data + p + 1, end - p - 1);
    // Compares against the bytes left instead of adding, since a large v could overflow the sum.
    if (n == 0 || v > end - p - 1 - n) return 0;
    return 1 + n + v;
  }
  // From 32 to 127 the value is text, and its NUL is counted.
  const void* nul = std::memchr(data + p, 0, end - p);
  if (nul == nullptr) return 0;
  return static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (data + p)) + 1;
}

// The field at or after p (shifts taken): its descriptor and the value's
// end; none at the end or on a broken field.
uint32_t WspFieldAt(const WspBlock& block, uint32_t p, uint8_t page, uint32_t* next) {
  const uint8_t* d = block.data;
  // The cap keeps offsets below 0xFFFF, which in a descriptor's low 16 bits means no field.
  uint32_t end = block.length > 0xFFFE ? 0xFFFE : block.length;
  while (p < end) {
    uint8_t b = d[p];
    // 0x7F is followed by the new page number, while a byte from 1 to 31 is the page number
    // itself.
    if (b == 0x7F) {
      if (p + 1 >= end) return kWspDescNone;
      page = d[p + 1];
      p += 2;
      continue;
    }
    if (b >= 1 && b <= 31) {
      page = b;
      ++p;
      continue;
    }
    uint32_t start = p;
    uint32_t desc;
    if (b & 0x80) {
      // Bits 0 to 15 hold the offset, 16 to 23 the field byte and 24 to 31 the page. A text name
      // leaves bit 23 clear.
      desc = start | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(page) << 24;
      ++p;
    } else {
      const void* nul = std::memchr(d + p, 0, end - p);
      if (b == 0 || nul == nullptr) return kWspDescNone;
      desc = start | static_cast<uint32_t>(page) << 24;
      p = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - d) + 1;
    }
    // The value is measured before the descriptor is returned, so a field with a broken value ends
    // the walk.
    uint32_t n = WspValueLength(d, p, end);
    if (n == 0) return kWspDescNone;
    *next = p + n;
    return desc;
  }
  return kWspDescNone;
}

// The page in force at a field (the descriptor carries it).
uint8_t DescPage(uint32_t desc) { return static_cast<uint8_t>(desc >> 24); }

// The value's offset of a field.
bool FieldValue(const WspBlock& block, uint32_t desc, uint32_t* at, uint32_t* end) {
  // The descriptor stores just where the field starts, so the name is stepped over again to find
  // the value.
  uint32_t p = desc & 0xFFFF;
  if (p >= block.length) return false;
  if (desc & 0x800000u) {
    ++p;
  } else {
    const void* nul = std::memchr(block.data + p, 0, block.length - p);
    if (nul == nullptr) return false;
    p = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - block.data) + 1;
  }
  uint32_t n = WspValueLength(block.data, p, block.length);
  if (n == 0) return false;
  *at = p;
  *end = p + n;
  return true;
}

}  // namespace

uint32_t WspDescFirst(const WspBlock& block) {
  uint32_t next = 0;
  if (block.data == nullptr) return kWspDescNone;
  // A block starts on page 1 until a shift changes it.
  return WspFieldAt(block, 0, 1, &next);
}

uint32_t WspDescNext(const WspBlock& block, uint32_t desc) {
  if (!Check(!WspDescIsNone(desc), kModuleWspDesc, __LINE__, "!(((U32)desc & (0xffffUL << 0)) == 0xffff)"))
    return kWspDescNone;
  uint32_t at = 0, end = 0, next = 0;
  if (!FieldValue(block, desc, &at, &end)) return kWspDescNone;
  // The page is carried on from the descriptor, as a shift stays in force for the fields after it.
  return WspFieldAt(block, end, DescPage(desc), &next);
}

int WspDescValue(const WspBlock& block, uint32_t desc, const uint8_t** value, uint32_t* length) {
  if (!Check(!WspDescIsNone(desc), kModuleWspDesc, __LINE__, "!(((U32)desc & (0xffffUL << 0)) == 0xffff)"))
    return 0;
  uint32_t at = 0, end = 0;
  if (!FieldValue(block, desc, &at, &end)) return 0;
  const uint8_t* d = block.data;
  uint8_t b = d[at];
  // A short integer is returned with its high bit still set, so 5 appears as 0x85.
  if (b & 0x80) {
    *value = d + at;
    *length = 1;
  } else if (b <= 30) {
    *value = d + at + 1;
    *length = b;
  } else if (b == 31) {
    // Skips the marker byte and the uintvar length, leaving the content alone.
    uint32_t n = UintvarLength(d + at + 1, end - at - 1);
    *value = d + at + 1 + n;
    *length = end - at - 1 - n;
  } else {
    // A leading 0x7F quotes a text whose first character could be taken for a coded value; it is
    // not part of the text.
    uint32_t s = b == 0x7F ? at + 1 : at;
    *value = d + s;
    *length = end - 1 - s;  // without the NUL
  }
  return 1;
}

int WspDescName(const WspBlock& block, uint32_t desc, const char** name, uint32_t* length) {
  // A coded field has no text name, so the result is 0.
  if (WspDescIsNone(desc) || (desc & 0x800000u) != 0) return 0;
  uint32_t p = desc & 0xFFFF;
  if (p >= block.length) return 0;
  const void* nul = std::memchr(block.data + p, 0, block.length - p);
  if (nul == nullptr) return 0;
  *name = reinterpret_cast<const char*>(block.data + p);
  *length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (block.data + p));
  return 1;
}

// The code is given without its high bit, and the page must match as well. The first matching
// field wins.
uint32_t WspFindField(const WspBlock& block, uint8_t page, uint8_t code) {
  for (uint32_t d = WspDescFirst(block); !WspDescIsNone(d); d = WspDescNext(block, d)) {
    if ((d & 0x800000u) != 0 && DescPage(d) == page && ((d >> 16) & 0x7F) == code) return d;
  }
  return kWspDescNone;
}
