#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"

#include <cstdio>

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_marks.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_nsm.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/lzss.h"

namespace {

constexpr uint32_t kSegmentOctets = 140;
// The most an expanded block may hold: more than the heap could give.
constexpr uint32_t kMaxExpanded = 0xFFFF;

struct ParserState {
  uint32_t sizeLimit;
  uint16_t textOffset;
  // An extended object arriving in pieces.
  bool eoWaiting;
  TInfo* eoTag;
  uint8_t* eoBuf;
  uint16_t eoLength;
  uint16_t eoGot;
  uint8_t eoControl;
  // A compressed block arriving in pieces.
  bool ccWaiting;
  uint8_t ccInfo;
  uint16_t ccLength;
  uint16_t ccGot;
  uint8_t* ccBuf;
  bool insideCC;
};

ParserState gState;

void EndWaitingObject(TagQueue* head, bool removeTag) {
  EmsFree(gState.eoBuf);
  if (removeTag && gState.eoTag) RemoveTagFromList(gState.eoTag, head);
  gState.eoBuf = nullptr;
  gState.eoTag = nullptr;
  gState.eoWaiting = false;
  gState.eoGot = gState.eoLength = 0;
}

void EndCompressedBlock() {
  EmsFree(gState.ccBuf);
  gState.ccBuf = nullptr;
  gState.ccWaiting = false;
  gState.ccGot = gState.ccLength = 0;
}

void ResetState(uint8_t count) {
  gState = ParserState{};
  EmsMarks_Reset();
  gState.sizeLimit = uint32_t(count) * kSegmentOctets;
}

uint8_t* Copy(const uint8_t* source, uint32_t length) {
  auto* out = static_cast<uint8_t*>(EmsAlloc(length ? length : 1));
  if (out && length) EmsCopy(out, source, length);
  return out;
}

uint32_t PredefinedSound(TInfo* tag, uint8_t number) {
  tag->baseType = kEmsBasePredefSound;
  tag->media.number = number;
  tag->control = 0;
  DevicePredefinedSound sound{};
  const TsnDeviceOps& dev = tsn_DeviceOps();
  if (dev.DeviceGetPredefinedObject(1, number, &sound) != 1 || (sound.length && !sound.data)) {
    tag->media.toneSequence = const_cast<uint8_t*>(Pause);
    return 0;
  }
  uint32_t r = 0;
  if (sound.kind == 2 || sound.kind == 3) {
    uint8_t* data = Copy(sound.data, sound.length);
    if (!data) {
      r = 1;
    } else if (sound.kind == 2) {
      tag->media.data = data;
      tag->media.dataLength = sound.length;
    } else {
      tag->media.polyData = data;
      tag->media.polyLength = sound.length;
    }
  } else {
    r = kEngineMediaNotSupported;
  }
  dev.DeviceReleasePredefinedObject();
  return r;
}

void PredefinedAnimation(TInfo* tag, uint8_t number) {
  tag->baseType = kEmsBasePredefAnim;
  tag->media.number = number;
  tag->control = 0;
  DevicePredefinedAnimation anim{};
  const TsnDeviceOps& dev = tsn_DeviceOps();
  EmsMedia& m = tag->media;
  if (dev.DeviceGetPredefinedObject(2, number, &anim) == 1 && anim.data) {
    m.frames = anim.frames;
    m.bitsPerPixel = anim.bitsPerPixel;
    m.width = anim.width;
    m.height = anim.height;
    m.frameTime = anim.frameTimeMs;
    m.data = const_cast<uint8_t*>(anim.data);
    dev.DeviceReleasePredefinedObject();
    return;
  }
  m.data = const_cast<uint8_t*>(NotDefinedAnimation);
  m.frames = 4;
  m.width = m.height = 16;
  m.bitsPerPixel = 1;
  m.frameTime = 500;
}

// Checks and copies a bitmap whose descriptor is set; a wrong size gives
// the placeholder.
uint32_t GetPicData(TInfo* tag, const uint8_t* bits, uint32_t length) {
  EmsMedia& m = tag->media;
  if (m.width && m.height && m.frames && length == EmsBitmapSize(&m)) {
    m.data = Copy(bits, length);
    return m.data ? kEngineOk : kEngineOutOfMemory;
  }
  bool animation = tag->baseType == kEmsBaseUserAnim;
  tag->baseType = kEmsBasePredefAnim;
  m.number = 255;
  m.frames = 1;
  m.bitsPerPixel = 1;
  m.width = m.height = 16;
  m.frameTime = 500;
  m.data = const_cast<uint8_t*>(animation ? NotDefinedAnimation : NotDefinedPicture);
  return 0;
}

uint32_t Picture(TInfo* tag, uint8_t base, uint8_t frames, uint8_t bpp, uint8_t w, uint8_t h, const uint8_t* bits,
                 uint32_t length) {
  tag->baseType = base;
  EmsMedia& m = tag->media;
  m.frames = frames;
  m.bitsPerPixel = bpp;
  m.width = w;
  m.height = h;
  m.loopCount = 1;
  if (base == kEmsBaseUserAnim) m.frameTime = 500;
  return GetPicData(tag, bits, length);
}

uint8_t BitsOfType(uint8_t type) {
  switch (type) {
    case kEoBitmapGrey:
    case kEoAnimGrey:
      return 2;
    case kEoBitmapColour:
    case kEoAnimColour:
      return 6;
    default:
      return 1;
  }
}

// Decodes a complete extended object by its type; 4 drops it.
uint32_t DecodeObject(TInfo* tag, const uint8_t* d, uint32_t n) {
  switch (tag->extType) {
    case kEoPredefSound:
      if (n < 1) return kEngineBadContent;
      return PredefinedSound(tag, d[0]);
    case kEoPredefAnim:
      if (n < 1) return kEngineBadContent;
      PredefinedAnimation(tag, d[0]);
      return 0;
    case kEoIMelody:
      return EMSParser_CopyUserSound(tag, d, uint16_t(n));
    case kEoBitmapBw:
    case kEoBitmapGrey:
    case kEoBitmapColour:
      if (n < 2) return kEngineBadContent;
      return Picture(tag, kEmsBasePicture, 1, BitsOfType(tag->extType), d[0], d[1], d + 2, n - 2);
    case kEoAnimBw:
    case kEoAnimGrey:
    case kEoAnimColour: {
      if (n < 4 || d[2] == 0) return kEngineBadContent;
      uint32_t r = Picture(tag, kEmsBaseUserAnim, d[2], BitsOfType(tag->extType), d[0], d[1], d + 4, n - 4);
      if (tag->baseType == kEmsBaseUserAnim) {
        tag->media.frameTime = uint16_t((d[3] >> 4) * 100 + 100);
        tag->media.loopCount = d[3] & 0x0F;
      }
      return r;
    }
    case kEoVCard:
    case kEoVCalendar:
      tag->baseType = tag->extType == kEoVCard ? kEmsBaseVCard : kEmsBaseVCalendar;
      tag->media.binData = Copy(d, n);
      tag->media.binLength = uint16_t(n);
      return tag->media.binData ? kEngineOk : kEngineOutOfMemory;
    case kEoPolyMelody:
      tag->baseType = kEmsBaseUserSound;
      tag->media.number = 255;
      tag->media.polyData = Copy(d, n);
      tag->media.polyLength = uint16_t(n);
      tag->control = 0;
      SetUPIODIFlag(tag);
      return tag->media.polyData ? kEngineOk : kEngineOutOfMemory;
    default:
      return kEngineBadContent;
  }
}

uint32_t GetExtendedObject(TInfo* tag, const uint8_t* d, uint32_t n, TagQueue* head) {
  const uint8_t* data;
  uint32_t length;
  if (gState.eoWaiting) {
    if (uint32_t(gState.eoGot) + n > gState.eoLength) {
      EndWaitingObject(head, false);
      return kEngineBadContent;
    }
    EmsCopy(gState.eoBuf + gState.eoGot, d, n);
    gState.eoGot = uint16_t(gState.eoGot + n);
    if (gState.eoGot < gState.eoLength) return 0;
    data = gState.eoBuf;
    length = gState.eoLength;
  } else {
    if (n < 7) return kEngineBadContent;
    tag->reference = d[0];
    tag->objectLength = uint16_t((d[1] << 8) | d[2]);
    gState.eoControl = d[3];
    tag->control = d[3];
    tag->extType = d[4];
    if (!gState.insideCC && tag->objectLength > gState.sizeLimit) return kEngineMalformedTpdu;
    if (tag->extType != kEoPredefSound && tag->extType != kEoIMelody && tag->extType != kEoPredefAnim &&
        tag->extType != kEoPolyMelody)
      SetUPIODIFlag(tag);
    tag->position = uint16_t((d[5] << 8) | d[6]);
    uint32_t present = n - 7;
    if (present < tag->objectLength) {
      gState.eoBuf = static_cast<uint8_t*>(EmsAlloc(tag->objectLength));
      if (!gState.eoBuf) return kEngineOutOfMemory;
      EmsZero(gState.eoBuf, tag->objectLength);
      EmsCopy(gState.eoBuf, d + 7, present);
      gState.eoLength = tag->objectLength;
      gState.eoGot = uint16_t(present);
      gState.eoWaiting = true;
      gState.eoTag = tag;
      return 0;
    }
    if (present > tag->objectLength) return kEngineBadContent;
    data = d + 7;
    length = present;
  }
  uint32_t r = gState.eoControl >= 4 ? 4 : DecodeObject(tag, data, length);
  if (gState.eoWaiting) {
    EmsFree(gState.eoBuf);
    gState.eoBuf = nullptr;
    gState.eoWaiting = false;
    gState.eoTag = nullptr;
  }
  return r;
}

uint32_t GetReuseObject(TInfo* tag, const uint8_t* d, uint32_t n, TagQueue* head) {
  if (n != 3) return kEngineBadContent;
  tag->reference = d[0];
  tag->position = uint16_t((d[1] << 8) | d[2]);
  for (TInfo* t = head->first; t; t = t->next) {
    if (t != tag && t->iei == kIeiExtObject && t->reference == tag->reference) {
      uint32_t r = CloneEOTag(tag, t);
      return r;
    }
  }
  return kEngineBadContent;
}

uint32_t ReadElement(uint8_t id, TInfo* tag, const uint8_t* d, uint32_t n, TagQueue* head);

// Contents of an expanded compressed block: elements 20 and 21 without
// length octets.
uint32_t ParseCC(const uint8_t* d, uint32_t n, TagQueue* head) {
  uint32_t off = 0;
  gState.insideCC = true;
  uint32_t result = 0;
  while (off < n) {
    uint8_t id = d[off];
    uint32_t span;
    if (id == kIeiExtObject) {
      if (off + 8 > n) break;
      span = 7u + ((uint32_t(d[off + 2]) << 8) | d[off + 3]);
    } else if (id == kIeiReusedObject) {
      span = 3;
    } else {
      result = kEngineBadContent;
      break;
    }
    if (off + 1 + span > n) break;
    const uint8_t* body = d + off + 1;
    TInfo* tag;
    if (gState.eoWaiting && id == kIeiExtObject) {
      tag = gState.eoTag;
    } else {
      tag = TInfo_Create();
      if (!tag) {
        result = kEngineOutOfMemory;
        break;
      }
      tag->iei = id;
      tag->position = id == kIeiExtObject ? uint16_t((body[5] << 8) | body[6]) : uint16_t((body[1] << 8) | body[2]);
      InsertTagIntoList(tag, head);
    }
    uint32_t r = ReadElement(id, tag, body, span, head);
    if (r == kEngineBadContent) {
      RemoveTagFromList(tag, head);
    } else if (r != 0) {
      result = r;
      break;
    }
    off += 1 + span;
  }
  gState.insideCC = false;
  return result;
}

uint32_t GetCompressionControl(const uint8_t* d, uint32_t n, TagQueue* head) {
  if (!gState.ccWaiting) {
    if (n < 3) return kEngineMalformedTpdu;
    gState.ccInfo = d[0];
    uint32_t announced = (uint32_t(d[1]) << 8) | d[2];
    if (announced > gState.sizeLimit) return kEngineMalformedTpdu;
    uint32_t present = n - 3;
    if (announced < present) return kEngineBadContent;
    gState.ccBuf = static_cast<uint8_t*>(EmsAlloc(announced ? announced : 1));
    if (!gState.ccBuf) return kEngineOutOfMemory;
    EmsZero(gState.ccBuf, announced);
    EmsCopy(gState.ccBuf, d + 3, present);
    gState.ccLength = uint16_t(announced);
    gState.ccGot = uint16_t(present);
    gState.ccWaiting = true;
  } else {
    if (uint32_t(gState.ccGot) + n > gState.ccLength) {
      EndCompressedBlock();
      return kEngineBadContent;
    }
    EmsCopy(gState.ccBuf + gState.ccGot, d, n);
    gState.ccGot = uint16_t(gState.ccGot + n);
  }
  if (gState.ccGot < gState.ccLength) return 0;
  if (gState.ccInfo != 0) {
    EndCompressedBlock();
    return 0;
  }
  uint32_t size = LZSSExpand(gState.ccBuf, nullptr, gState.ccLength, 0, kMaxExpanded);
  if (size == kLzssMalformed) {
    EndCompressedBlock();
    return kEngineBadContent;
  }
  auto* out = static_cast<uint8_t*>(EmsAlloc(size ? size : 1));
  if (!out) {
    EndCompressedBlock();
    return kEngineOutOfMemory;
  }
  LZSSExpand(gState.ccBuf, out, gState.ccLength, 1, size);
  EndCompressedBlock();
  uint32_t r = ParseCC(out, size, head);
  EmsFree(out);
  return r;
}

uint32_t ReadElement(uint8_t id, TInfo* tag, const uint8_t* d, uint32_t n, TagQueue* head) {
  switch (id) {
    case kIeiTextFormat:
      if (n != 3 && n != 4) return kEngineBadContent;
      tag->baseType = kEmsBaseText;
      tag->media.length = d[1];
      tag->media.format = d[2];
      return 0;
    case kIeiPredefSound:
      if (n != 2) return kEngineBadContent;
      return PredefinedSound(tag, d[1]);
    case kIeiUserSound:
      if (n < 2) return kEngineBadContent;
      return EMSParser_CopyUserSound(tag, d + 1, uint16_t(n - 1));
    case kIeiPredefAnim:
      if (n != 2) return kEngineBadContent;
      PredefinedAnimation(tag, d[1]);
      return 0;
    case kIeiLargeAnim:
    case kIeiSmallAnim:
    case kIeiLargePicture:
    case kIeiSmallPicture: {
      if (n < 1) return kEngineBadContent;
      uint8_t side = (id == kIeiSmallAnim) ? 8 : (id == kIeiLargePicture ? 32 : 16);
      bool anim = id == kIeiLargeAnim || id == kIeiSmallAnim;
      uint32_t r = Picture(tag, anim ? kEmsBaseUserAnim : kEmsBasePicture, anim ? 4 : 1, 1, side, side, d + 1, n - 1);
      SetUPIODIFlag(tag);
      return r;
    }
    case kIeiVariablePicture: {
      if (n < 3) return kEngineBadContent;
      uint32_t r = Picture(tag, kEmsBasePicture, 1, 1, uint8_t(d[1] * 8), d[2], d + 3, n - 3);
      SetUPIODIFlag(tag);
      return r;
    }
    case kIeiUserPrompt:
      if (n == 1) EmsMarks_SetUserPrompts(d[0]);
      return kEngineBadContent;
    case kIeiObjectDistribution:
      if (n == 2) EmsMarks_StartDistribution(d[0], d[1]);
      return kEngineBadContent;
    case kIeiExtObject:
      return GetExtendedObject(tag, d, n, head);
    case kIeiReusedObject:
      return GetReuseObject(tag, d, n, head);
    default:
      return kEngineBadContent;
  }
}

uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

const char* KindName(uint8_t baseType) {
  switch (baseType) {
    case kEmsBasePredefSound: return "predefined sound";
    case kEmsBasePredefAnim: return "predefined animation";
    case kEmsBaseBuiltinPicture: return "built-in picture";
    case kEmsBasePicture: return "picture";
    case kEmsBaseUserAnim: return "animation";
    case kEmsBaseUserSound: return "user sound";
    case kEmsBaseText: return "text format";
    case kEmsBaseVCard: return "vCard";
    case kEmsBaseVCalendar: return "vCalendar";
    case kEmsBaseData: return "data";
    case kEmsBaseMark: return "mark";
    default: return "none";
  }
}

// The trace of a parsed message: a head line, then one line per element
// in list order and the text's length.
void TraceParsed(const TagQueue* q, uint8_t segments) {
  void (*trace)(const char*) = tsn_DeviceOps().DeviceTrace;
  char line[128];
  uint32_t count = 0;
  for (const TInfo* t = q->first; t != nullptr; t = t->next) ++count;
  std::snprintf(line, sizeof line, "EMS parsed: segments=%u elements=%u", unsigned{segments},
                static_cast<unsigned>(count));
  trace(line);
  for (const TInfo* t = q->first; t != nullptr; t = t->next) {
    const EmsMedia& m = t->media;
    if (t->baseType == kEmsBaseText) {
      std::snprintf(line, sizeof line, "EMS element: iei=0x%02X kind=%s at=%u length=%u format=0x%02X", t->iei,
                    KindName(t->baseType), unsigned{t->position}, unsigned{m.length}, unsigned{m.format});
    } else if (t->baseType == kEmsBasePicture || t->baseType == kEmsBaseUserAnim) {
      std::snprintf(line, sizeof line, "EMS element: iei=0x%02X kind=%s at=%u size=%ux%u frames=%u", t->iei,
                    KindName(t->baseType), unsigned{t->position}, unsigned{m.width}, unsigned{m.height},
                    unsigned{m.frames});
    } else if (t->baseType == kEmsBasePredefSound || t->baseType == kEmsBasePredefAnim) {
      std::snprintf(line, sizeof line, "EMS element: iei=0x%02X kind=%s at=%u number=%u", t->iei,
                    KindName(t->baseType), unsigned{t->position}, unsigned{m.number});
    } else {
      std::snprintf(line, sizeof line, "EMS element: iei=0x%02X kind=%s at=%u bytes=%u", t->iei,
                    KindName(t->baseType), unsigned{t->position}, unsigned{m.dataLength});
    }
    trace(line);
  }
  std::snprintf(line, sizeof line, "EMS text: length=%u", unsigned{q->textLength});
  trace(line);
}

}  // namespace

const uint8_t* FindTagInfo(const uint8_t* header, uint8_t length, uint8_t identifier) {
  uint32_t off = 0;
  while (off + 2 <= length) {
    uint8_t l = header[off + 1];
    if (l == 0) return nullptr;
    if (header[off] == identifier) return header + off + 1;
    off += 2u + l;
  }
  return nullptr;
}

uint32_t ParseUDH(const uint8_t* header, uint8_t length, TagQueue* head) {
  uint32_t off = 0;
  while (off + 2 <= length) {
    uint8_t id = header[off];
    uint32_t n = header[off + 1];
    const uint8_t* d = header + off + 2;
    if (off + 2 + n > length) return kEngineMalformedTpdu;
    off += 2 + n;
    if (id < 10 || id > 31) continue;
    if (id == kIeiCompression) {
      uint32_t r = GetCompressionControl(d, n, head);
      if (r != 0) return r;
      continue;
    }
    TInfo* tag;
    if (gState.eoWaiting && id == kIeiExtObject) {
      tag = gState.eoTag;
    } else {
      tag = TInfo_Create();
      if (!tag) return kEngineOutOfMemory;
      if (id == kIeiExtObject) {
        tag->position = n >= 7 ? Be16(d + 5) : 0;
      } else if (id == kIeiReusedObject) {
        tag->position = n >= 3 ? Be16(d + 1) : 0;
      } else {
        tag->position = uint16_t(gState.textOffset + (n >= 1 ? d[0] : 0));
      }
      tag->iei = id;
      InsertTagIntoList(tag, head);
    }
    if (id >= 24) {
      RemoveTagFromList(tag, head);
      continue;
    }
    uint32_t r = ReadElement(id, tag, d, n, head);
    if (r == kEngineBadContent) {
      if (tag == gState.eoTag) EndWaitingObject(head, false);
      RemoveTagFromList(tag, head);
    } else if (r != 0) {
      if (tag == gState.eoTag) EndWaitingObject(head, false);
      RemoveTagFromList(tag, head);
      return r;
    }
  }
  return 0;
}

void EMSParser_Begin(uint8_t count) {
  ResetState(count);
  ResetEMSTagOps(&gHeadTOp);
}

void EMSParser_SetTextOffset(uint16_t offset) { gState.textOffset = offset; }

void EMSParser_End(TagQueue* head) {
  if (gState.eoWaiting) EndWaitingObject(head, true);
  EndCompressedBlock();
  head->upiMessage = IsUPIMessage(head);
}

void EMSParser_Discard(TagQueue* head) {
  EndCompressedBlock();
  EmsFree(gState.eoBuf);
  gState = ParserState{};
  EmsFree(head->text);
  DestroyTList(head->first);
  ResetEMSTagOps(head);
}

uint32_t EMSParser_ParseFromPDUArray(SMS_PACKET* const* segments, uint8_t count, TagQueue** head) {
  if (!segments || !head) return kEngineNoSoftkey;
  if (count > 0 && segments[0] && IsNSM(segments[0])) return NSMParser(segments, count, head);
  EMSParser_Begin(count);
  TagQueue* q = &gHeadTOp;
  bool malformed = false;
  uint16_t offset = 0;
  for (uint32_t s = 0; s < count; ++s) {
    if (!segments[s]) continue;
    const TsnSmsRecord& p = segments[s]->record;
    uint8_t cls = DecodeDCS(p.dataCoding);
    uint32_t udl = p.userDataLength;
    bool septets = cls == kDcsGsm7;
    // No octet beyond the user data is read.
    if (cls == kDcsNotSupported || (septets ? NumBytesForNumSeptets(uint16_t(udl), 0) : udl) > kSmsUserDataOctets) {
      EMSParser_Discard(q);
      return kEngineMalformedTpdu;
    }
    uint32_t skip = 0;
    if (p.firstOctet & kSmsFirstOctetUdhi) {
      uint32_t h = p.userData[0];
      skip = h + 1;
      uint32_t room = septets ? NumSeptetsInNumBytes(uint16_t(skip)) : skip;
      if (udl < room || skip > kSmsUserDataOctets) {
        EMSParser_Discard(q);
        return kEngineMalformedTpdu;
      }
      if (!malformed) {
        EMSParser_SetTextOffset(offset);
        uint32_t r = UDHIEICheck(p.userData + 1, uint16_t(h));
        if (r == 0) r = ParseUDH(p.userData + 1, uint8_t(h), q);
        if (r == kEngineMalformedTpdu) {
          malformed = true;
        } else if (r != 0) {
          EMSParser_Discard(q);
          return r;
        }
      }
    }
    uint32_t chars;
    if (septets) {
      // A header may end inside the last septet of the user data.
      chars = skip ? (udl * 7 > skip * 8 ? (udl * 7 - skip * 8) / 7 : 0) : udl;
    } else {
      chars = udl - skip;
      if (cls == kDcsUcs2) chars /= 2;
    }
    uint32_t old = q->textLength;
    auto* text = static_cast<uint16_t*>(EmsAlloc(2u * (old + chars) + 2));
    if (!text) {
      EMSParser_Discard(q);
      return kEngineOutOfMemory;
    }
    for (uint32_t i = 0; i < old; ++i) text[i] = q->text[i];
    EmsFree(q->text);
    q->text = text;
    uint16_t* out = text + old;
    uint32_t got;
    if (septets) {
      got = UnPack7BitToUCS2(p.userData + skip, &out, uint16_t(skip), uint16_t(chars));
    } else if (cls == kDcsUcs2) {
      got = UnPack16BitToUCS2(p.userData + skip, &out, 0, uint16_t(chars));
    } else {
      got = UnPack8BitToUCS2(p.userData + skip, &out, 0, uint16_t(chars));
    }
    q->textLength = uint16_t(old + got);
    offset = uint16_t(offset + got);
  }
  EMSParser_End(q);
  TraceParsed(q, count);
  *head = q;
  return kEngineOk;
}

uint32_t TagQueue_Assemble(TagQueue* destination, FileInfo* info) {
  if (!destination || !info) return kEngineNoSoftkey;
  uint8_t count = info->parts;
  auto** segments = static_cast<SMS_PACKET**>(EmsAlloc((count + 1u) * sizeof(SMS_PACKET*)));
  if (!segments) return kEngineOutOfMemory;
  for (uint32_t i = 0; i <= count; ++i) segments[i] = nullptr;
  uint32_t result = kEngineOk;
  for (uint8_t n = 1; n <= count && result == kEngineOk; ++n) {
    info->part = n;
    info->data = nullptr;
    result = FS_RetrieveFile(info);
    if (result != kEngineOk) break;
    // A stored item shorter than a segment record is no segment.
    auto* segment = info->length >= sizeof(TsnSmsRecord) ? static_cast<SMS_PACKET*>(EmsAlloc(sizeof(SMS_PACKET)))
                                                         : nullptr;
    if (segment != nullptr) {
      MEM_SET(segment, 0, sizeof(SMS_PACKET));
      MEM_CPY(&segment->record, info->data, sizeof(TsnSmsRecord));
    } else {
      result = info->length >= sizeof(TsnSmsRecord) ? kEngineOutOfMemory : kFsNotFound;
    }
    EmsFree(info->data);
    info->data = nullptr;
    segments[n - 1] = segment;
  }
  if (result == kEngineOk) {
    TagQueue* head = destination;
    result = EMSParser_ParseFromPDUArray(segments, count, &head);
    if (result == kEngineOk && head != destination) *destination = *head;
  }
  for (uint32_t i = 0; i < count; ++i) EmsFree(segments[i]);
  EmsFree(segments);
  return result;
}
