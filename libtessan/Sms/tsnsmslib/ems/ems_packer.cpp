#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/lzss.h"

DispListEntry DispList[kEmsDispListSize];
uint16_t DListPos = 0;

namespace {

constexpr uint32_t kSeg = kSmsUserDataOctets;
constexpr uint8_t kDcsPackedGsm7 = 0x11;
constexpr uint8_t kDcsPackedUcs2 = 0x19;
constexpr uint8_t kFirstOctetWithHeader = kSmsFirstOctetSubmit | kSmsFirstOctetUdhi;
// Octets of the header length, the 16-bit concatenation element and a
// continuation element: what an empty segment may carry before a tag.
constexpr uint32_t kEmptySegmentHeader = 1 + 6;
constexpr uint32_t kContinuationOctets = 5;

uint8_t ExtTypeForBits(uint8_t bpp, bool animation) {
  uint8_t base = animation ? kEoAnimBw : kEoBitmapBw;
  if (bpp == 2) return uint8_t(base + 1);
  if (bpp == 6) return uint8_t(base + 2);
  return base;
}

void SetExtended(TInfo* tag, uint8_t type) {
  tag->iei = kIeiExtObject;
  tag->extType = type;
}

uint32_t Sum(const uint8_t* p, uint32_t n) {
  uint32_t s = 0;
  for (uint32_t i = 0; p && i < n; ++i) s += p[i];
  return s;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (n == 0) return true;
  if (!a || !b) return a == b;
  return MEM_CMP(a, b, n) == n;
}

// ---- The object block ----

// Octets of an extended object's data; false for a type that cannot be
// sent.
bool ObjectDataLength(const TInfo* t, uint32_t* length) {
  const EmsMedia& m = t->media;
  switch (t->extType) {
    case kEoPredefSound:
    case kEoPredefAnim:
      *length = 1;
      return true;
    case kEoIMelody:
      *length = m.dataLength;
      return true;
    case kEoBitmapBw:
    case kEoBitmapGrey:
    case kEoBitmapColour:
      *length = 2 + EmsBitmapSize(&m);
      return true;
    case kEoAnimBw:
    case kEoAnimGrey:
    case kEoAnimColour:
      *length = 4 + EmsBitmapSize(&m);
      return true;
    case kEoVCard:
    case kEoVCalendar:
      *length = m.binLength;
      return true;
    case kEoPolyMelody:
      *length = m.polyLength;
      return true;
    default:
      return false;
  }
}

void CopyOrZero(uint8_t* out, const uint8_t* in, uint32_t n) {
  if (in) {
    EmsCopy(out, in, n);
  } else {
    EmsZero(out, n);
  }
}

void WriteObjectData(TInfo* t, uint8_t* out) {
  EmsMedia& m = t->media;
  switch (t->extType) {
    case kEoPredefSound:
    case kEoPredefAnim:
      out[0] = m.number;
      break;
    case kEoIMelody:
      CopyOrZero(out, m.data, m.dataLength);
      break;
    case kEoBitmapBw:
    case kEoBitmapGrey:
    case kEoBitmapColour:
      out[0] = m.width;
      out[1] = m.height;
      CopyOrZero(out + 2, m.data, EmsBitmapSize(&m));
      break;
    case kEoAnimBw:
    case kEoAnimGrey:
    case kEoAnimColour:
      if (m.frameTime < 100) m.frameTime = 100;
      out[0] = m.width;
      out[1] = m.height;
      out[2] = m.frames;
      out[3] = uint8_t((((m.frameTime / 100 - 1) & 0x0F) << 4) | (m.loopCount & 0x0F));
      CopyOrZero(out + 4, m.data, EmsBitmapSize(&m));
      break;
    case kEoVCard:
    case kEoVCalendar:
      CopyOrZero(out, m.binData, m.binLength);
      break;
    case kEoPolyMelody:
      CopyOrZero(out, m.polyData, m.polyLength);
      break;
    default:
      break;
  }
}

struct Block {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  bool compressed = false;
};

bool InBlock(const TInfo* t, uint8_t keepLocked) {
  if (t->iei != kIeiExtObject && t->iei != kIeiReusedObject) return false;
  return keepLocked || !(t->control & kEmsControlNoForward);
}

uint32_t CompressEMSData(TagQueue* w, uint8_t keepLocked, uint8_t produce, Block* block) {
  uint32_t length = 0, objects = 0;
  for (const TInfo* t = w->first; t; t = t->next) {
    if (!InBlock(t, keepLocked)) continue;
    if (t->iei == kIeiReusedObject) {
      length += 4;
    } else {
      uint32_t data;
      if (!ObjectDataLength(t, &data) || data > 0xFFFF) return kEngineCannotSend;
      length += 8 + data;
    }
    ++objects;
  }
  if (objects == 0) return kEngineOk;
  auto* raw = static_cast<uint8_t*>(EmsAlloc(length));
  if (!raw) return kEngineOutOfMemory;
  uint32_t at = 0;
  for (TInfo* t = w->first; t; t = t->next) {
    if (!InBlock(t, keepLocked)) continue;
    if (t->iei == kIeiReusedObject) {
      raw[at++] = kIeiReusedObject;
      raw[at++] = t->reference;
      raw[at++] = uint8_t(t->position >> 8);
      raw[at++] = uint8_t(t->position);
      continue;
    }
    uint32_t data = 0;
    ObjectDataLength(t, &data);
    raw[at++] = kIeiExtObject;
    raw[at++] = t->reference;
    raw[at++] = uint8_t(data >> 8);
    raw[at++] = uint8_t(data);
    raw[at++] = t->control;
    raw[at++] = t->extType;
    raw[at++] = uint8_t(t->position >> 8);
    raw[at++] = uint8_t(t->position);
    WriteObjectData(t, raw + at);
    at += data;
  }
  uint32_t packed = LZSSCompress(raw, nullptr, length, 0);
  if (packed + 4 < length + objects && packed <= 0xFFFF) {
    auto* element = static_cast<uint8_t*>(EmsAlloc(packed + 4));
    if (!element) {
      EmsFree(raw);
      return kEngineOutOfMemory;
    }
    element[0] = kIeiCompression;
    element[1] = 0;
    element[2] = uint8_t(packed >> 8);
    element[3] = uint8_t(packed);
    if (produce) {
      LZSSCompress(raw, element + 4, length, 1);
    } else {
      EmsZero(element + 4, packed);
    }
    EmsFree(raw);
    block->data = element;
    block->length = packed + 4;
    block->compressed = true;
    return kEngineOk;
  }
  block->data = raw;
  block->length = length;
  return kEngineOk;
}

// Contents octets of the block element at `off` (after its identifier).
uint32_t BlockSpan(const Block& b, uint32_t off) {
  uint8_t id = b.data[off];
  if (id == kIeiExtObject) return 7u + ((uint32_t(b.data[off + 2]) << 8) | b.data[off + 3]);
  if (id == kIeiReusedObject) return 3;
  return 3u + ((uint32_t(b.data[off + 2]) << 8) | b.data[off + 3]);
}

uint32_t HeaderNeed(uint8_t id) { return 2u + (id == kIeiExtObject ? 7u : 3u); }

// ---- Segments ----

struct Packer {
  TagQueue* w;
  const uint16_t* text;
  uint32_t n;
  uint8_t ucs2;
  bool udh;
  bool concat;
  bool wide;
  uint16_t reference;
  SMS_PACKET** first;
  SMS_PACKET* last = nullptr;
  uint32_t segments = 0;
  // The open segment.
  SMS_PACKET* p = nullptr;
  uint32_t h = 0;
  uint32_t start = 0;
  uint32_t chars = 0;
  // A formatting run going on past the last segment.
  bool contActive = false;
  uint8_t contFormat = 0;
  uint32_t contEnd = 0;

  uint32_t TextOctets(uint32_t count, uint32_t header) const {
    if (count == 0) return 0;
    if (ucs2) return 2 * count;
    return NumBytesForNumSeptets(FindSeptetsInText(text + start, uint16_t(count)), uint16_t(header));
  }
  bool Fits(uint32_t header) const { return header + TextOctets(chars, header) <= kSeg; }

  uint32_t Open() {
    auto* packet = static_cast<SMS_PACKET*>(EmsAlloc(sizeof(SMS_PACKET)));
    if (!packet) return kEngineOutOfMemory;
    EmsZero(packet, sizeof(SMS_PACKET));
    InitialiseSMS_PACKET(packet);
    packet->next = nullptr;
    if (last) {
      last->next = packet;
    } else {
      *first = packet;
    }
    last = p = packet;
    ++segments;
    chars = 0;
    h = 0;
    if (!udh) return kEngineOk;
    p->record.firstOctet = kFirstOctetWithHeader;
    h = 1;
    uint8_t* ud = p->record.userData;
    if (concat) {
      if (wide) {
        ud[h++] = 8;
        ud[h++] = 4;
        ud[h++] = uint8_t(reference >> 8);
        ud[h++] = uint8_t(reference);
      } else {
        ud[h++] = 0;
        ud[h++] = 3;
        ud[h++] = uint8_t(reference);
      }
      ud[h++] = 0;  // total, written at the end
      ud[h++] = uint8_t(segments);
    }
    return kEngineOk;
  }

  void Close() {
    TsnSmsRecord& r = p->record;
    if (udh) r.userData[0] = uint8_t(h - 1);
    if (ucs2) {
      PackUCS2ToEight(r.userData + h, text + start, uint16_t(chars));
      r.userDataLength = uint8_t(h + 2 * chars);
      r.dataCoding = kDcsPackedUcs2;
    } else {
      uint32_t bits = chars ? PackSevenBitsToEight(r.userData + h, text + start, uint16_t(h), uint16_t(chars)) : 0;
      r.userDataLength = uint8_t((bits + 8 * h + 6) / 7);
      r.dataCoding = kDcsPackedGsm7;
    }
    p = nullptr;
  }

  void WriteElement(const TInfo* t, uint32_t segEnd) {
    uint8_t* ud = p->record.userData;
    const EmsMedia& m = t->media;
    uint8_t pos = uint8_t(t->position - start);
    auto put = [&](uint8_t v) { ud[h++] = v; };
    auto bytes = [&](const uint8_t* d, uint32_t k) {
      CopyOrZero(ud + h, d, k);
      h += k;
    };
    switch (t->iei) {
      case kIeiTextFormat: {
        uint32_t end = uint32_t(t->position) + m.length;
        uint32_t cut = end > segEnd ? segEnd : end;
        if (end > segEnd) {
          contActive = true;
          contFormat = m.format;
          contEnd = end;
        }
        if (cut <= t->position) return;
        put(kIeiTextFormat), put(3), put(pos), put(uint8_t(cut - t->position)), put(m.format);
        return;
      }
      case kIeiPredefSound:
        if (m.number > 9) return;
        put(kIeiPredefSound), put(2), put(pos), put(m.number);
        return;
      case kIeiPredefAnim:
        put(kIeiPredefAnim), put(2), put(pos), put(m.number);
        return;
      case kIeiUserSound:
        put(kIeiUserSound), put(uint8_t(1 + m.dataLength)), put(pos);
        bytes(m.data, m.dataLength);
        return;
      case kIeiLargeAnim:
      case kIeiLargePicture:
        put(t->iei), put(129), put(pos);
        bytes(m.data, 128);
        return;
      case kIeiSmallAnim:
      case kIeiSmallPicture:
        put(t->iei), put(33), put(pos);
        bytes(m.data, 32);
        return;
      case kIeiVariablePicture: {
        uint32_t size = uint32_t(m.width) * m.height / 8;
        put(kIeiVariablePicture), put(uint8_t(3 + size)), put(pos), put(uint8_t(m.width / 8)), put(m.height);
        bytes(m.data, size);
        return;
      }
      default:
        return;  // counted, not written
    }
  }

  // The segments with the text and the basic elements.
  uint32_t TextPhase(const Block& block) {
    uint32_t textPos = 0;
    uint16_t di = 0;
    for (;;) {
      uint32_t r = Open();
      if (r != kEngineOk) return r;
      start = textPos;
      uint16_t from = di;
      bool cont = udh && contActive && contEnd > start;
      if (cont) h += kContinuationOctets;
      bool full = false;
      bool textBlocked = false;  // the run's text waits for its continuation
      while (di < DListPos) {
        const TInfo* tag = DispList[di].tag;
        uint32_t pos = tag->position < n ? tag->position : n;
        if (pos > start + chars) {
          if (textBlocked) {
            full = true;
            break;
          }
          uint32_t want = pos - start;
          uint32_t fit = FindFittingChars(text + start, want, h, ucs2);
          if (fit <= chars) {
            full = true;
            break;
          }
          if (fit < want) {
            chars = fit;
            full = true;
            break;
          }
          chars = want;
        }
        uint32_t size = GetTagSize(tag);
        if (Fits(h + size)) {
          h += size;
          ++di;
          continue;
        }
        if (cont && chars == 0 && di == from) {
          // The continuation gives way to a tag that needs the room; the
          // segment then takes no text of the run.
          cont = false;
          textBlocked = true;
          h -= kContinuationOctets;
          continue;
        }
        full = true;
        break;
      }
      if (!full && !textBlocked && start + chars < n) {
        uint32_t fit = FindFittingChars(text + start, n - start, h, ucs2);
        if (fit > chars) chars = fit;
      }
      uint32_t segEnd = start + chars;
      if (chars == 0 && di == from && (segEnd < n || di < DListPos)) return kEngineCannotSend;
      // The header in order: concatenation, continuation, elements; what
      // is written never exceeds what was counted.
      h = 1 + (concat ? (wide ? 6u : 5u) : 0u);
      if (!udh) h = 0;
      if (cont) {
        uint32_t runEnd = contEnd < segEnd ? contEnd : segEnd;
        uint8_t* ud = p->record.userData;
        if (runEnd > start) {
          ud[h++] = kIeiTextFormat;
          ud[h++] = 3;
          ud[h++] = 0;
          ud[h++] = uint8_t(runEnd - start);
          ud[h++] = contFormat;
        }
        if (contEnd <= segEnd) contActive = false;
      }
      for (uint16_t i = from; i < di; ++i) WriteElement(DispList[i].tag, segEnd);
      textPos = segEnd;
      bool done = textPos >= n && di >= DListPos;
      if (done && block.length && Fits(h + HeaderNeed(block.data[0]))) return kEngineOk;  // stays open
      Close();
      if (done) return kEngineOk;
    }
  }

  uint32_t ObjectPhase(const Block& block) {
    uint32_t off = 0;
    while (off < block.length) {
      uint8_t id = block.data[off];
      uint32_t span = BlockSpan(block, off);
      if (off + 1 + span > block.length) span = block.length - off - 1;
      if (!p || !Fits(h + HeaderNeed(id))) {
        if (p) Close();
        uint32_t r = Open();
        if (r != kEngineOk) return r;
        start = n;
      }
      uint8_t* ud = p->record.userData;
      ud[h++] = id;
      uint32_t lengthAt = h++;
      uint32_t piece = 0;
      for (uint32_t k = 0; k < span; ++k) {
        if (!Fits(h + 1)) {
          p->record.userData[lengthAt] = uint8_t(piece);
          Close();
          uint32_t r = Open();
          if (r != kEngineOk) return r;
          start = n;
          ud = p->record.userData;
          ud[h++] = id;
          lengthAt = h++;
          piece = 0;
        }
        ud[h++] = block.data[off + 1 + k];
        ++piece;
      }
      ud[lengthAt] = uint8_t(piece);
      off += 1 + span;
    }
    if (p) Close();
    return kEngineOk;
  }

  void Finish() {
    if (!concat) return;
    uint32_t at = wide ? 5 : 4;
    for (SMS_PACKET* s = *first; s; s = s->next) s->record.userData[at] = uint8_t(segments);
  }
};

// Whether concatenation is needed; the text's octets in *textOctets.
bool IsConcatenationRequired(const TagQueue* w, const Block& block, uint8_t ucs2, bool anyTag) {
  if (CalcBytesForText(w->text, w->textLength, ucs2, anyTag ? 1 : 0) > kSeg) return true;
  uint32_t sum = block.length;
  for (uint16_t i = 0; i < DListPos; ++i) sum += GetTagSize(DispList[i].tag);
  if (sum >= (block.compressed ? kSeg - 1 : kSeg)) return true;
  if (sum == 0) return false;
  uint32_t d = sum + 1 + (block.compressed ? 1 : 0);
  uint32_t octets = ucs2 ? 2u * w->textLength
                         : NumBytesForNumSeptets(FindSeptetsInText(w->text, w->textLength), uint16_t(d));
  return d + octets > kSeg;
}

}  // namespace

uint8_t IsR4Tag(const TInfo* tag) { return tag && tag->control == 0 ? 1 : 0; }

void FindEMSIEI(TInfo* tag, uint8_t basicAllowed) {
  EmsMedia& m = tag->media;
  switch (tag->baseType) {
    case kEmsBasePredefSound:
      if (basicAllowed) {
        tag->iei = kIeiPredefSound;
      } else {
        SetExtended(tag, kEoPredefSound);
      }
      return;
    case kEmsBasePredefAnim:
      if (basicAllowed) {
        tag->iei = kIeiPredefAnim;
      } else {
        SetExtended(tag, kEoPredefAnim);
      }
      return;
    case kEmsBaseUserAnim:
      if (basicAllowed && IsR4Tag(tag) && m.bitsPerPixel == 1 && m.frames == 4 && m.frameTime == 500 &&
          m.loopCount < 2) {
        if (m.width == 16 && m.height == 16) {
          tag->iei = kIeiLargeAnim;
          return;
        }
        if (m.width == 8 && m.height == 8) {
          tag->iei = kIeiSmallAnim;
          return;
        }
      }
      SetExtended(tag, ExtTypeForBits(m.bitsPerPixel, true));
      return;
    case kEmsBaseUserSound:
      if (basicAllowed && IsR4Tag(tag) && !m.polyData && m.data && m.dataLength <= 128) {
        tag->iei = kIeiUserSound;
      } else {
        SetExtended(tag, m.data ? kEoIMelody : kEoPolyMelody);
      }
      return;
    case kEmsBaseText:
      tag->iei = kIeiTextFormat;
      return;
    case kEmsBaseVCard:
      SetExtended(tag, kEoVCard);
      return;
    case kEmsBaseVCalendar:
      SetExtended(tag, kEoVCalendar);
      return;
    case kEmsBaseBuiltinPicture:
    case kEmsBasePicture:
      if (basicAllowed && IsR4Tag(tag) && m.bitsPerPixel == 1 && m.width % 8 == 0) {
        if (m.width == 16 && m.height == 16) {
          tag->iei = kIeiSmallPicture;
          return;
        }
        if (m.width == 32 && m.height == 32) {
          tag->iei = kIeiLargePicture;
          return;
        }
        if (uint32_t(m.width) * m.height / 8 < 128) {
          tag->iei = kIeiVariablePicture;
          return;
        }
      }
      SetExtended(tag, ExtTypeForBits(m.bitsPerPixel, false));
      return;
    default:
      return;
  }
}

void FindMessageIEIs(TagQueue* list, uint8_t basicAllowed) {
  for (TInfo* t = list ? list->first : nullptr; t; t = t->next) FindEMSIEI(t, basicAllowed);
}

void CheckColocatedIEIs(TagQueue* list) {
  for (TInfo* t = list ? list->first : nullptr; t; t = t->next) {
    if (t->baseType == kEmsBaseText || t->iei == kIeiExtObject) continue;
    for (const TInfo* e = t->prev; e && e->position == t->position; e = e->prev) {
      if (e->iei == kIeiExtObject) {
        FindEMSIEI(t, 0);
        break;
      }
    }
  }
}

uint32_t CalcMediaChkSum(const TInfo* t) {
  const EmsMedia& m = t->media;
  switch (t->extType) {
    case kEoPredefSound:
    case kEoPredefAnim:
      return 0;
    case kEoIMelody:
      return Sum(m.data, m.dataLength);
    case kEoBitmapBw:
    case kEoBitmapGrey:
    case kEoBitmapColour:
    case kEoAnimBw:
    case kEoAnimGrey:
    case kEoAnimColour:
      return Sum(m.data, EmsBitmapSize(&m));
    case kEoPolyMelody:
      return Sum(m.polyData, m.polyLength);
    default:
      return Sum(m.binData, m.binLength);
  }
}

void CalcTagChkSums(TagQueue* list) {
  for (TInfo* t = list ? list->first : nullptr; t; t = t->next)
    if (t->iei == kIeiExtObject) t->checksum = CalcMediaChkSum(t);
}

uint8_t CompareEOTags(const TInfo* a, const TInfo* b) {
  if (a->baseType != b->baseType) return 0;
  const EmsMedia& x = a->media;
  const EmsMedia& y = b->media;
  switch (b->extType) {
    case kEoPredefSound:
    case kEoPredefAnim:
      return x.number == y.number;
    case kEoIMelody:
      return x.dataLength == y.dataLength && a->checksum == b->checksum && SameBytes(x.data, y.data, y.dataLength);
    case kEoPolyMelody:
      return x.polyLength == y.polyLength && a->checksum == b->checksum &&
             SameBytes(x.polyData, y.polyData, y.polyLength);
    case kEoAnimBw:
    case kEoAnimGrey:
    case kEoAnimColour:
      if (x.frameTime != y.frameTime || x.loopCount != y.loopCount) return 0;
      [[fallthrough]];
    case kEoBitmapBw:
    case kEoBitmapGrey:
    case kEoBitmapColour:
      return x.bitsPerPixel == y.bitsPerPixel && x.frames == y.frames && x.width == y.width &&
             x.height == y.height && a->checksum == b->checksum && SameBytes(x.data, y.data, EmsBitmapSize(&y));
    default:
      return x.binLength == y.binLength && a->checksum == b->checksum &&
             SameBytes(x.binData, y.binData, y.binLength);
  }
}

void RemoveDuplicateTags(TagQueue* list) {
  uint8_t next = 0;
  for (TInfo* t = list ? list->first : nullptr; t; t = t->next) {
    if (t->iei != kIeiExtObject) continue;
    const TInfo* same = nullptr;
    for (const TInfo* e = list->first; e != t; e = e->next)
      if (e->iei == kIeiExtObject && CompareEOTags(e, t)) {
        same = e;
        break;
      }
    if (same) {
      t->iei = kIeiReusedObject;
      t->reference = same->reference;
    } else {
      t->reference = next++;
    }
  }
}

uint32_t GetTagSize(const TInfo* t) {
  const EmsMedia& m = t->media;
  uint32_t content;
  switch (t->baseType) {
    case kEmsBasePredefSound:
    case kEmsBasePredefAnim:
      content = 1;
      break;
    case kEmsBaseUserSound:
      content = m.data ? m.dataLength : m.polyLength;
      break;
    case kEmsBaseText:
      content = 2;
      break;
    case kEmsBaseBuiltinPicture:
    case kEmsBasePicture:
    case kEmsBaseUserAnim:
      content = EmsBitmapSize(&m);
      break;
    default:
      content = m.binLength;
      break;
  }
  if (t->iei >= kIeiTextFormat && t->iei <= kIeiSmallPicture) return content + 3;
  if (t->iei == kIeiVariablePicture) return content + 5;
  if (t->iei == kIeiCompression) return t->objectLength + 5u;
  if (t->iei == kIeiExtObject) {
    if (t->extType >= kEoBitmapBw && t->extType <= kEoBitmapColour) return content + 11;
    if (t->extType >= kEoAnimBw && t->extType <= kEoAnimColour) return content + 13;
    return content + 9;
  }
  return content + 2;
}

uint32_t CalcBytesForText(const uint16_t* text, uint32_t count, uint8_t ucs2, uint32_t headerOctets) {
  if (count == 0) return 0;
  if (ucs2) return 2 * count;
  uint32_t septets = FindSeptetsInText(text, uint16_t(count));
  if (headerOctets) return NumBytesForNumSeptets(uint16_t(septets + 1), uint16_t(headerOctets));
  return NumBytesForNumSeptets(uint16_t(septets), 0);
}

uint32_t FindFittingChars(const uint16_t* text, uint32_t count, uint32_t usedOctets, uint8_t ucs2) {
  if (usedOctets >= kSeg) return 0;
  if (ucs2) {
    uint32_t most = (kSeg - usedOctets) / 2;
    if (count > most) count = most;
  } else {
    uint32_t used = NumSeptetsInNumBytes(uint16_t(usedOctets));
    uint32_t most = used >= 160 ? 0 : 160 - used;
    if (count > most) count = most;
  }
  while (count > 0 && CalcBytesForText(text, count, ucs2, usedOctets) + usedOctets > kSeg) --count;
  return count;
}

void CleanupDispList() {
  for (uint16_t i = 0; i < DListPos; ++i) {
    if (DispList[i].kind == 10 && DispList[i].tag) {
      DestroyTInfo(DispList[i].tag);
      EmsFree(DispList[i].tag);
    }
    DispList[i] = DispListEntry{0, nullptr};
  }
  DListPos = 0;
}

uint32_t EMS_PackWithForwarding(const TagQueue* list, SMS_PACKET** first, uint8_t keepLocked, uint8_t produce) {
  if (!list || !first) return kEngineNoSoftkey;
  *first = nullptr;
  TagQueue* w = nullptr;
  if (MakeTagListCopy(list, &w) != kEngineOk) return kEngineOutOfMemory;
  if (w->runForm == 1) {
    uint32_t r = TagManager_PrePack(w);
    if (r != kEngineOk) {
      DestroyTagListCopy(&w);
      return r;
    }
  }
  FindMessageIEIs(w, 1);
  CheckColocatedIEIs(w);
  CalcTagChkSums(w);
  RemoveDuplicateTags(w);
  uint8_t ucs2 = IsTextGSM7(w->text, w->textLength) ? 0 : 1;
  w->ucs2 = ucs2;

  DListPos = 0;
  bool anyTag = false, anySent = false;
  uint32_t result = kEngineOk;
  for (TInfo* t = w->first; t; t = t->next) {
    anyTag = true;
    if (keepLocked || !(t->control & kEmsControlNoForward)) anySent = true;
    if (t->iei >= kIeiTextFormat && t->iei < kIeiExtObject) {
      // No segment could carry it, or more than DispList holds.
      if (DListPos >= kEmsDispListSize || GetTagSize(t) + kEmptySegmentHeader > kSeg) {
        result = kEngineCannotSend;
        break;
      }
      DispList[DListPos++] = DispListEntry{0, t};
    }
  }
  Block block;
  if (result == kEngineOk) result = CompressEMSData(w, keepLocked, produce, &block);
  if (result != kEngineOk) {
    DListPos = 0;
    DestroyTagListCopy(&w);
    return result;
  }
  Packer pk{w, w->text, w->textLength, ucs2, false, false, false, 0, first};
  pk.concat = IsConcatenationRequired(w, block, ucs2, anyTag);
  if (pk.concat) {
    uint16_t high = 0;
    uint8_t low = tsn_DeviceOps().DeviceGetNextMsgRef16(&high);
    pk.wide = high != 0;
    pk.reference = uint16_t((high << 8) | low);
  }
  pk.udh = block.length > 0 || pk.concat || anySent;
  result = pk.TextPhase(block);
  if (result == kEngineOk && block.length) result = pk.ObjectPhase(block);
  if (result == kEngineOk) pk.Finish();
  if (result == kEngineCannotSend) {
    FreeSMS_PACKET_LIST(*first);
    *first = nullptr;
  }
  EmsFree(block.data);
  DListPos = 0;
  DestroyTagListCopy(&w);
  return result;
}

uint32_t EMS_Packer(const TagQueue* list, SMS_PACKET** first, uint8_t produce) {
  return EMS_PackWithForwarding(list, first, 0, produce);
}
