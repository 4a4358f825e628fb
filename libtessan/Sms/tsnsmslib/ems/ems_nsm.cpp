/*
 * Turns the segments of a port-addressed message into a tag list. IsNSM and GetPortInfo look at
 * one segment and find the port in the user data header or in a text header at the start of the
 * payload. NSMParser takes the port from the first segment, joins the payloads in the order given,
 * and Dispatch picks the reader for that port. The readers append tags to a Builder, which
 * NSMParser hands to the caller's queue only after all content was read; when reading fails, the
 * Builder is cleared and the queue stays as it was.
 */
#include "libtessan/Sms/tsnsmslib/ems/ems_nsm.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_heap.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"

namespace {

// The melody text and the iMelody object are each built in a buffer of
// this size.
constexpr uint32_t kNsmBuffer = 1000;

bool IsVCardPort(uint16_t port) {
  for (uint16_t p : kNsmPortsVCard)
    if (p == port) return true;
  return false;
}

bool IsVCalendarPort(uint16_t port) {
  for (uint16_t p : kNsmPortsVCalendar)
    if (p == port) return true;
  return false;
}

// Applied only to ports from a header element. A port from a text header does not pass through
// here; Dispatch refuses it later if it has no reader.
bool PortAccepted(uint16_t port) {
  switch (port) {
    case kNsmPortRingTone:
    case kNsmPortOperatorLogo:
    case kNsmPortCallerLogo:
    case kNsmPortPictureMessage:
    case kNsmPortBusinessCard:
      return true;
    default:
      return IsVCardPort(port) || IsVCalendarPort(port);
  }
}

// The user data header of a segment (after its length octet) when it lies
// inside the user data.
bool Header(const TsnSmsRecord& r, const uint8_t** header, uint8_t* length) {
  if (!(r.firstOctet & kSmsFirstOctetUdhi)) return false;
  uint16_t octets = UserDataOctets(r);
  // The length octet does not count itself, so a length of 6 needs at least 7 octets of user data.
  if (octets == 0 || r.userData[0] >= octets) return false;
  *header = r.userData + 1;
  *length = r.userData[0];
  return true;
}

// The port element of a header: first, or right after a concatenation
// element that is first; after it only a concatenation element or none.
bool PortElement(const uint8_t* h, uint8_t n, NsmPortInfo* info) {
  uint32_t off = 0;
  // Steps over one element (id, length, data) and moves off only when the whole element fits
  // inside the header.
  auto next = [&](uint8_t* id, const uint8_t** d, uint8_t* l) -> bool {
    if (off + 2 > n) return false;
    *id = h[off];
    *l = h[off + 1];
    *d = h + off + 2;
    if (off + 2 + *l > n) return false;
    off += 2u + *l;
    return true;
  };
  uint8_t id, l;
  const uint8_t* d;
  if (!next(&id, &d, &l)) return false;
  bool concat = false;
  if (id == 0 || id == 8) {
    concat = true;
    if (!next(&id, &d, &l)) return false;
  }
  uint16_t dest, src;
  if (id == 4 && l == 2) {
    dest = d[0];
    src = d[1];
  } else if (id == 5 && l == 4) {
    // The high octet comes first: 0x15 0x81 gives port 5505.
    dest = uint16_t((d[0] << 8) | d[1]);
    src = uint16_t((d[2] << 8) | d[3]);
  } else {
    return false;
  }
  if (!PortAccepted(dest)) return false;
  // Only one more element is examined; octets after it are not read.
  if (off < n) {
    uint8_t id2, l2;
    const uint8_t* d2;
    if (!next(&id2, &d2, &l2) || (id2 != 0 && id2 != 8)) return false;
    concat = true;
  }
  if (info) {
    info->hasSourcePort = 1;
    info->concatenated = concat ? 1 : 0;
    info->destinationPort = dest;
    info->sourcePort = src;
  }
  return true;
}

// The payload of one segment as 8-bit characters, after any header; the
// octets are written to `out` (room for 160) and counted.
bool Payload(const TsnSmsRecord& r, uint8_t* out, uint16_t* count) {
  uint8_t cls = DecodeDCS(r.dataCoding);
  uint16_t octets = UserDataOctets(r);
  if (octets > kSmsUserDataOctets) return false;
  uint16_t skip = 0;
  if (r.firstOctet & kSmsFirstOctetUdhi) {
    if (octets == 0 || r.userData[0] >= octets) return false;
    skip = uint16_t(r.userData[0] + 1);
  }
  if (cls == kDcs8Bit) {
    *count = uint16_t(octets - skip);
    for (uint16_t i = 0; i < *count; ++i) out[i] = r.userData[skip + i];
    return true;
  }
  if (cls == kDcsGsm7) {
    uint16_t udl = r.userDataLength;
    // The header fills whole octets while the text resumes on a septet boundary, so the division
    // drops the padding bits: 160 septets with a 7-octet header leave (1120 - 56) / 7 = 152. The
    // next line refuses a header longer than the user data before this count is used.
    uint16_t septets = skip ? uint16_t((udl * 7 - skip * 8) / 7) : udl;
    if (skip && udl * 7 < skip * 8) return false;
    uint8_t* p = out;
    *count = UnPack7BitTo8Bit(r.userData + skip, &p, skip, septets);
    return true;
  }
  return false;
}

bool IsHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The character must have passed IsHex. Setting bit 0x20 folds upper case to lower, so 'B' is read
// as 'b' and gives 11.
uint8_t HexValue(uint8_t c) {
  if (c <= '9') return uint8_t(c - '0');
  return uint8_t((c | 0x20) - 'a' + 10);
}
// Takes at most four digits, as the value has 16 bits, and writes it only when each digit is valid
// and lies before n.
bool HexDigits(const uint8_t* t, uint16_t n, uint16_t at, uint16_t digits, uint16_t* value) {
  if (at + digits > n) return false;
  uint16_t v = 0;
  for (uint16_t i = 0; i < digits; ++i) {
    if (!IsHex(t[at + i])) return false;
    v = uint16_t((v << 4) | HexValue(t[at + i]));
  }
  *value = v;
  return true;
}

// A "//SCK" text header at the start of a payload; its length with the
// ending space.
bool TextHeader(const uint8_t* t, uint16_t n, NsmPortInfo* info) {
  // The fields are a destination port, an optional source port, and then optionally reference,
  // total and sequence. "//SCKL1581 " gives a width of 4, port 0x1581 = 5505 and a header length
  // of 11.
  if (n < 8 || t[0] != '/' || t[1] != '/' || t[2] != 'S' || t[3] != 'C' || t[4] != 'K') return false;
  // Five letters and two digits are the least a header can hold, so the ending space cannot come
  // before index 7.
  uint16_t space = 7;
  while (space < n && t[space] != ' ') ++space;
  if (space >= n) return false;
  NsmPortInfo got{};
  uint16_t at = 5;
  uint16_t width = 2;
  if (t[at] == 'L') {
    width = 4;
    ++at;
  }
  uint16_t v;
  if (!HexDigits(t, space, at, width, &v)) return false;
  got.destinationPort = v;
  at = uint16_t(at + width);
  // A second "//" ends the number fields before the space; the text between the two is skipped
  // along with the header.
  auto endsEarly = [&]() { return at + 1 < space && t[at] == '/' && t[at + 1] == '/'; };
  if (at < space && !endsEarly()) {
    if (!HexDigits(t, space, at, width, &v)) return false;
    got.sourcePort = v;
    got.hasSourcePort = 1;
    at = uint16_t(at + width);
    if (at < space && !endsEarly()) {
      uint16_t ref, total, seq;
      // These three take two digits each, even when the ports take four.
      if (!HexDigits(t, space, at, 2, &ref) || !HexDigits(t, space, uint16_t(at + 2), 2, &total) ||
          !HexDigits(t, space, uint16_t(at + 4), 2, &seq))
        return false;
      got.reference = uint8_t(ref);
      got.total = uint8_t(total);
      got.sequence = uint8_t(seq);
      got.concatenated = 1;
      at = uint16_t(at + 6);
      if (at < space && !endsEarly()) return false;
    }
  }
  // A payload has at most 160 characters, so the length fits in one octet.
  got.headerLength = uint8_t(space + 1);
  if (info) *info = got;
  return true;
}

// ---- Tag list under construction ----

struct Builder {
  // Nothing here frees the tags by itself, so a failed read has to end in Clear.
  TagQueue list;
  // Walks to the end of the list each time, so tags keep the order in which the content was read.
  void Add(TInfo* tag) {
    TInfo* last = list.first;
    while (last && last->next) last = last->next;
    TagManager_InsertTagIntoList(&list, last, tag);
  }
  void Clear() {
    DestroyTList(list.first);
    // Lets the same Builder take a second attempt, as Dispatch makes for picture messages.
    list.first = nullptr;
  }
};

// Reads info octets, width, height and depth, then the picture. The octets 00 48 0E 01 describe 72
// by 14 pixels, with an objectLength of 72 * 14 / 8 = 126. Octets left over after the picture are
// ignored.
uint32_t OtaBitmap(const uint8_t* d, uint32_t n, uint8_t subType, uint8_t control, Builder* b) {
  uint32_t at = 0;
  if (n < 1) return kEngineBadContent;
  uint8_t info = d[at++];
  if ((info & 0x0F) || (info & 0x60)) return kEngineBadContent;
  bool wide = (info & 0x10) != 0;
  uint8_t more = info;
  // The top bit announces one more info octet; these are stepped over and their other bits are not
  // used.
  while (more & 0x80) {
    if (at >= n) return kEngineBadContent;
    more = d[at++];
  }
  uint32_t w, h;
  if (wide) {
    // Five octets cover two sizes of two octets and the depth. Both high octets must be 0, because
    // the tag keeps width and height in one octet each.
    if (at + 5 > n || d[at] != 0 || d[at + 2] != 0) return kEngineBadContent;
    w = d[at + 1];
    h = d[at + 3];
    at += 4;
  } else {
    if (at + 3 > n) return kEngineBadContent;
    w = d[at];
    h = d[at + 1];
    at += 2;
  }
  uint8_t depth = d[at++];
  if (depth == 0) depth = 1;
  if (depth != 1 || w == 0 || h == 0) return kEngineBadContent;
  TInfo* tag = TInfo_Create();
  if (!tag) return kEngineOutOfMemory;
  tag->baseType = kEmsBasePicture;
  tag->extType = kEoBitmapBw;
  tag->subType = subType;
  EmsMedia& m = tag->media;
  m.frames = 1;
  m.bitsPerPixel = 1;
  m.loopCount = 1;
  m.width = uint8_t(w);
  m.height = uint8_t(h);
  tag->objectLength = uint16_t(w * h / 8);
  // Worked out from the media fields, so these must be filled in first.
  uint32_t size = EmsBitmapSize(&m);
  if (n - at < size) {
    EmsFree(tag);
    return kEngineBadContent;
  }
  m.data = static_cast<uint8_t*>(EmsAlloc(size));
  if (!m.data) {
    EmsFree(tag);
    return kEngineOutOfMemory;
  }
  EmsCopy(m.data, d + at, size);
  m.dataLength = uint16_t(size);
  CheckForControlFlagSetting(tag);
  // Comes last, so that a caller's value replaces whatever flags the tag has by then.
  if (control) tag->control = control;
  b->Add(tag);
  return kEngineOk;
}

uint32_t TextRun(const uint8_t* d, uint32_t n, bool ucs2, uint8_t format, Builder* b) {
  // Two-octet text is stored high octet first, so 00 41 becomes 0x0041 and an odd count cannot be
  // valid. Empty text still adds a run.
  if (ucs2 && (n % 2)) return kEngineBadContent;
  uint32_t chars = ucs2 ? n / 2 : n;
  TInfo* run = TagManager_NewTextRun(format, nullptr, 0);
  if (!run) return kEngineOutOfMemory;
  if (chars) {
    run->media.text = static_cast<uint16_t*>(EmsAlloc(2 * chars));
    if (!run->media.text) {
      EmsFree(run);
      return kEngineOutOfMemory;
    }
    for (uint32_t i = 0; i < chars; ++i)
      run->media.text[i] = ucs2 ? uint16_t((d[2 * i] << 8) | d[2 * i + 1]) : d[i];
    run->media.length = uint16_t(chars);
  }
  b->Add(run);
  return kEngineOk;
}

uint32_t BinaryTag(const uint8_t* d, uint32_t n, uint8_t base, Builder* b) {
  TInfo* tag = TInfo_Create();
  if (!tag) return kEngineOutOfMemory;
  tag->baseType = base;
  tag->extType = base == kEmsBaseVCard ? kEoVCard : kEoVCalendar;
  // Empty content still asks for one octet, so a null result is left to mean an exhausted heap.
  tag->media.binData = static_cast<uint8_t*>(EmsAlloc(n ? n : 1));
  if (!tag->media.binData) {
    EmsFree(tag);
    return kEngineOutOfMemory;
  }
  if (n) EmsCopy(tag->media.binData, d, n);
  tag->media.binLength = uint16_t(n);
  b->Add(tag);
  return kEngineOk;
}

// ---- Ringing tone to iMelody ----

// Text appended within a fixed buffer; full refuses.
struct Text {
  // Once a character has been dropped, full stays set, so callers can append without checks and
  // test it once at the end.
  uint8_t* buf;
  uint32_t len;
  bool full;
  void Put(const char* s) {
    while (*s) PutChar(uint8_t(*s++));
  }
  void PutChar(uint8_t c) {
    if (len >= kNsmBuffer) {
      full = true;
      return;
    }
    buf[len++] = c;
  }
  void PutNumber(uint32_t v) {
    char digits[12];
    int n = 0;
    // Digits come out lowest first and are written in reverse. The body runs at least once, so 0
    // prints as "0".
    do {
      digits[n++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) PutChar(uint8_t(digits[--n]));
  }
};

struct Bits {
  // Bits are taken from the top of each octet: Get(7) on 0x4A gives 0x25. A read past the end
  // returns 0 and sets overrun, which stays set, so a reader may check it after a group of reads.
  const uint8_t* d;
  uint32_t n;      // octets
  uint32_t pos;    // bits
  bool overrun;
  uint32_t Get(uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
      if (pos >= n * 8) {
        overrun = true;
        return 0;
      }
      v = (v << 1) | ((d[pos / 8] >> (7 - pos % 8)) & 1);
      ++pos;
    }
    return v;
  }
  // Moves up to an octet boundary: 9 becomes 16, while 8 stays 8.
  void Align() { pos = (pos + 7) / 8 * 8; }
};

// Indexed by a 5-bit code, so 32 entries cover each possible value; code 8 gives 63.
constexpr uint16_t kTempo[32] = {25,  28,  31,  35,  40,  45,  50,  56,  63,  70,  80,  90,  100, 112, 125, 140,
                                 160, 180, 200, 225, 250, 285, 320, 355, 400, 450, 500, 565, 635, 715, 800, 900};
const char* const kNotes[13] = {"r", "c", "#c", "d", "#d", "e", "f", "#f", "g", "#g", "a", "#a", "b"};
const char* const kSpecifiers[4] = {"", ".", ":", ";"};

struct Tone {
  bool programming = false;
  bool unicode = false;
  bool haveTitle = false;
  bool temporary = false;
  // The length is read from 4 bits and cannot exceed 15, so a title fits.
  uint8_t title[16] = {};
  uint8_t titleLength = 0;
  // For tempo and volume, -1 means that no instruction has set a value yet; RingTone then writes
  // its defaults.
  int tempo = -1;
  int volume = -1;
  uint8_t style = 0;
};

// One song: false when it fails.
bool Song(Bits& bits, Tone& tone, Text& notes) {
  uint32_t type = bits.Get(3);
  if (type != 1 && type != 2) return false;
  if (type == 1) {
    uint32_t length = bits.Get(4);
    for (uint32_t i = 0; i < length; ++i) {
      uint32_t c = bits.Get(tone.unicode ? 16 : 8);
      // Unicode characters are read only to move past them, and RingTone then leaves out the NAME
      // line.
      if (!tone.unicode) tone.title[i] = uint8_t(c);
    }
    tone.titleLength = uint8_t(length);
    tone.haveTitle = !tone.unicode;
  } else {
    tone.temporary = true;
  }
  uint32_t patterns = bits.Get(8);
  for (uint32_t p = 0; p < patterns && !bits.overrun; ++p) {
    bits.Get(3);
    bits.Get(2);
    uint32_t loop = bits.Get(4);
    uint32_t count = bits.Get(8);
    if (loop) notes.PutChar('(');
    for (uint32_t i = 0; i < count && !bits.overrun; ++i) {
      uint32_t id = bits.Get(3);
      // A 0 is no instruction but belongs to what follows, so the pattern ends before its count is
      // reached and the three bits are given back for the next read.
      if (id == 0) {
        bits.pos -= 3;
        break;
      }
      if (id == 1) {
        uint32_t value = bits.Get(4), duration = bits.Get(3), spec = bits.Get(2);
        // Keeps the index inside the 13 names. Value 1, duration 2 and specifier 1 are written as
        // "c2.".
        if (value > 12 || duration > 5) return false;
        notes.Put(kNotes[value]);
        notes.PutChar(uint8_t('0' + duration));
        notes.Put(kSpecifiers[spec]);
      } else if (id == 2) {
        uint32_t scale = bits.Get(2);
        notes.PutChar('*');
        notes.PutChar(uint8_t('3' + scale));
      } else if (id == 3) {
        uint32_t style = bits.Get(2);
        if (style == 3) return false;
        tone.style = uint8_t(style);
      } else if (id == 4) {
        uint32_t t = bits.Get(5);
        // The object has a single BEAT line, so the first tempo is kept and later ones are
        // dropped.
        if (tone.tempo < 0) tone.tempo = kTempo[t];
      } else if (id == 5) {
        uint32_t v = bits.Get(4);
        // The first volume goes to the VOLUME line; later ones are written into the melody at the
        // place where they occur.
        if (tone.volume < 0) {
          tone.volume = int(v);
        } else {
          notes.PutChar('V');
          notes.PutNumber(v);
        }
      } else {
        return false;
      }
    }
    if (loop) {
      notes.PutChar('@');
      // A loop value of 3 closes the group with "@3)". The value 15 is written as 0, which iMelody
      // reads as repeating without end.
      notes.PutNumber(loop == 15 ? 0 : loop);
      notes.PutChar(')');
    }
  }
  return !bits.overrun;
}

uint32_t RingTone(const uint8_t* d, uint32_t n, Builder* b) {
  auto* noteBuf = static_cast<uint8_t*>(EmsAlloc(kNsmBuffer));
  auto* objBuf = static_cast<uint8_t*>(EmsAlloc(kNsmBuffer));
  if (!noteBuf || !objBuf) {
    EmsFree(noteBuf);
    EmsFree(objBuf);
    return kEngineOutOfMemory;
  }
  Text notes{noteBuf, 0, false};
  Bits bits{d, n, 0, false};
  Tone tone;  // the programming state starts anew for every tone
  bool failed = false;
  for (;;) {
    // Command parts, and the commands inside them, start on octet boundaries, whatever bit the
    // previous one stopped at.
    bits.Align();
    if (bits.pos >= n * 8) break;  // no further command part
    uint32_t commands = bits.Get(8);
    if (commands == 0) break;
    for (uint32_t c = 0; c < commands && !failed; ++c) {
      bits.Align();
      uint32_t code = bits.Get(7);
      if (bits.overrun) break;
      if (code == 0x25) {
        // This code opens programming and a song closes it again, so each song needs its own
        // opening, and a second opening before the song is a failure.
        if (tone.programming) failed = true;
        tone.programming = true;
      } else if (code == 0x22) {
        if (!tone.programming) failed = true;
        tone.unicode = true;
      } else if (code == 0x1D) {
        if (!tone.programming || !Song(bits, tone, notes)) failed = true;
        tone.programming = false;
      } else if (code != 0x05) {
        failed = true;
      }
    }
    if (failed || bits.overrun || notes.full) break;
  }
  uint32_t result = kEngineOk;
  // A command that fails after notes were written still yields a tone made of those notes. Data
  // that ends too soon, a full note buffer or a tone without notes is refused.
  if (bits.overrun || notes.full || (failed && notes.len == 0) || notes.len == 0) result = kEngineBadContent;
  Text obj{objBuf, 0, false};
  if (result == kEngineOk) {
    obj.Put("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n");
    if (!tone.unicode) {
      obj.Put("NAME:");
      if (tone.haveTitle)
        for (uint8_t i = 0; i < tone.titleLength; ++i) obj.PutChar(tone.title[i]);
      obj.Put("\r\n");
    }
    obj.Put("BEAT:");
    obj.PutNumber(tone.tempo < 0 ? 63u : uint32_t(tone.tempo));
    obj.Put("\r\nSTYLE:S");
    obj.PutNumber(tone.style);
    obj.Put("\r\nVOLUME:V");
    obj.PutNumber(tone.volume < 0 ? 7u : uint32_t(tone.volume));
    obj.Put("\r\nMELODY:");
    for (uint32_t i = 0; i < notes.len; ++i) obj.PutChar(notes.buf[i]);
    obj.Put("\r\nEND:IMELODY\r\n");
    // Both buffers have the same size, so notes that filled their own can still be too long here
    // once the header lines are added.
    if (obj.full) result = kEngineBadContent;
  }
  if (result == kEngineOk) {
    TInfo* tag = TInfo_Create();
    if (!tag) {
      result = kEngineOutOfMemory;
    } else {
      tag->baseType = kEmsBaseUserSound;
      tag->extType = kEoIMelody;
      tag->subType = kEmsSubRingTone;
      tag->media.number = 255;
      tag->media.data = static_cast<uint8_t*>(EmsAlloc(obj.len));
      if (!tag->media.data) {
        EmsFree(tag);
        result = kEngineOutOfMemory;
      } else {
        EmsCopy(tag->media.data, obj.buf, obj.len);
        tag->media.dataLength = uint16_t(obj.len);
        CheckForControlFlagSetting(tag);
        b->Add(tag);
      }
    }
  }
  EmsFree(noteBuf);
  EmsFree(objBuf);
  return result;
}

// ---- Port readers ----

uint32_t PictureItems(const uint8_t* d, uint32_t n, bool profile, Builder* b) {
  if (n < 1 || d[0] != '0') return kEngineBadContent;
  uint32_t at = 1;
  int texts = 0, pictures = 0, tones = 0, names = 0, savers = 0;
  while (at < n) {
    if (at + 3 > n) return kEngineBadContent;
    uint8_t type = d[at];
    // The length has its high octet first, so 01 00 announces 256 octets of item data.
    uint32_t len = (uint32_t(d[at + 1]) << 8) | d[at + 2];
    at += 3;
    if (at + len > n) return kEngineBadContent;
    const uint8_t* item = d + at;
    at += len;
    uint32_t r;
    // The profile flag selects the accepted types: 0, 1, 2 and 6 without it, and 3, 4 and 6 with
    // it. Types 0 and 1 share one counter, so a message has one text in either coding.
    if (!profile && (type == 0 || type == 1)) {
      if (++texts > 1) return kEngineBadContent;
      r = TextRun(item, len, type == 1, kEmsFormatDefault, b);
    } else if (!profile && type == 2) {
      if (++pictures > 1) return kEngineBadContent;
      r = OtaBitmap(item, len, kEmsSubPictureMessage, 0, b);
    } else if (type == 6) {
      // Without the profile flag this type may occur more than once.
      if (profile && ++savers > 1) return kEngineBadContent;
      r = OtaBitmap(item, len, kEmsSubPictureMessage, kEmsControlNoForward | kEmsControlUserPrompt, b);
    } else if (profile && type == 3) {
      if (++tones > 1) return kEngineBadContent;
      r = RingTone(item, len, b);
    } else if (profile && type == 4) {
      if (++names > 1) return kEngineBadContent;
      r = TextRun(item, len, true, 0x14, b);
    } else {
      return kEngineBadContent;
    }
    if (r != kEngineOk) return r;
  }
  return kEngineOk;
}

uint32_t BusinessCard(const uint8_t* d, uint32_t n, Builder* b) {
  static const char kHead[] = "Business Card";
  // Leaves out the terminating zero, which is not part of the message.
  const uint32_t headLen = sizeof kHead - 1;
  if (n < headLen) return kEngineBadContent;
  for (uint32_t i = 0; i < headLen; ++i)
    if (d[i] != uint8_t(kHead[i])) return kEngineBadContent;
  // Lines after the first: up to eight.
  uint32_t at = 0;
  while (at < n && d[at] != '\n') ++at;
  struct Line {
    uint32_t from, to;
  } lines[8];
  int count = 0;
  ++at;
  while (at < n && count < 8) {
    uint32_t end = at;
    while (end < n && d[end] != '\n') ++end;
    // Empty lines take a slot too, because a line's position decides which field it becomes.
    lines[count++] = {at, end};
    at = end + 1;
  }
  if (count == 0) return kEngineBadContent;
  auto* buf = static_cast<uint8_t*>(EmsAlloc(kNsmBuffer));
  if (!buf) return kEngineOutOfMemory;
  Text card{buf, 0, false};
  card.Put("BEGIN:VCARD\r\nVERSION:2.1\r\n");
  for (int i = 0; i < count; ++i) {
    uint32_t from = lines[i].from, to = lines[i].to;
    if (from >= to) continue;
    auto copy = [&](uint32_t f, uint32_t t, bool spaces) {
      for (uint32_t k = f; k < t; ++k) card.PutChar(spaces && d[k] == ' ' ? ';' : d[k]);
    };
    switch (i) {
      case 0:
        card.Put("N:");
        // Spaces turn into ';', which separates the parts of a vCard name.
        copy(from, to, true);
        break;
      case 1:
        card.Put("ORG:");
        copy(from, to, false);
        break;
      case 3: {
        if (to - from < 4 || d[from] != 't' || d[from + 1] != 'e' || d[from + 2] != 'l' || d[from + 3] != ' ')
          continue;  // no telephone field
        // Only the first number is kept, up to the next "tel " or the end of the line: "tel 123tel
        // 456" gives 123.
        uint32_t f = from + 4, t = f;
        while (t < to && !(t + 4 <= to && d[t] == 't' && d[t + 1] == 'e' && d[t + 2] == 'l' && d[t + 3] == ' ')) ++t;
        card.Put("TEL;PREF:");
        copy(f, t, false);
        break;
      }
      case 5:
        card.Put("EMAIL;PREF;INTERNET:");
        copy(from, to, false);
        break;
      default:
        break;
    }
    card.Put("\r\n");
  }
  card.Put("END:VCARD\r\n");
  // BinaryTag makes its own copy, so the buffer is freed here whatever the result.
  uint32_t r = card.full ? kEngineBadContent : BinaryTag(buf, card.len, kEmsBaseVCard, b);
  EmsFree(buf);
  return r;
}

uint32_t Dispatch(uint16_t port, const uint8_t* d, uint32_t n, Builder* b) {
  switch (port) {
    case kNsmPortRingTone:
      return RingTone(d, n, b);
    case kNsmPortOperatorLogo: {
      if (n < 5) return kEngineBadContent;
      // The bitmap starts at offset 5 when '0' leads and a line feed stands at offset 4, and one
      // octet sooner for each of them that is absent, so at 3 without both.
      uint32_t at = 5;
      if (d[0] != '0') --at;
      if (d[4] != '\n') --at;
      return OtaBitmap(d + at, n - at, kEmsSubOperatorLogo, 0, b);
    }
    case kNsmPortCallerLogo: {
      if (n < 2) return kEngineBadContent;
      uint32_t at = d[0] == '0' ? 1 : 0;
      return OtaBitmap(d + at, n - at, kEmsSubCallerLogo, 0, b);
    }
    case kNsmPortPictureMessage: {
      // The port is shared by two layouts. The content is first read as a picture message and, if
      // that fails for whatever reason, again as a profile.
      uint32_t r = PictureItems(d, n, false, b);
      if (r == kEngineOk) return r;
      // Drops the tags the first attempt added before it failed; otherwise they would stay in
      // front of those from the second.
      b->Clear();
      r = PictureItems(d, n, true, b);
      return r;
    }
    case kNsmPortBusinessCard:
      return BusinessCard(d, n, b);
    default:
      if (IsVCardPort(port)) return BinaryTag(d, n, kEmsBaseVCard, b);
      if (IsVCalendarPort(port)) return BinaryTag(d, n, kEmsBaseVCalendar, b);
      return kEngineBadContent;
  }
}

}  // namespace

uint8_t GetHexWord(const uint8_t* text, uint16_t* value) {
  // The caller must supply four readable characters; the value is left alone when one of them is
  // not a hex digit.
  return HexDigits(text, 4, 0, 4, value) ? 1 : 0;
}

uint8_t GetPortInfo(const SMS_PACKET* segment, NsmPortInfo* info) {
  if (!segment) return 0;
  *info = NsmPortInfo{};
  uint8_t payload[160];
  uint16_t n = 0;
  // The text header is tried first and wins when a segment has both kinds. A payload that cannot
  // be decoded does not end the search, as the header element may still name the port.
  if (Payload(segment->record, payload, &n) && TextHeader(payload, n, info)) return 1;
  const uint8_t* h;
  uint8_t hl;
  if (Header(segment->record, &h, &hl) && PortElement(h, hl, info)) return 1;
  return 0;
}

uint8_t IsNSM(const SMS_PACKET* segment) {
  if (!segment) return 0;
  const TsnSmsRecord& r = segment->record;
  // With a user data header only its port element counts; the text prefixes are tried just for
  // segments without one. A prefix match does not mean that GetPortInfo can read a port from it.
  if (r.firstOctet & kSmsFirstOctetUdhi) {
    const uint8_t* h;
    uint8_t hl;
    return Header(r, &h, &hl) && PortElement(h, hl, nullptr) ? 1 : 0;
  }
  uint8_t payload[160];
  uint16_t n = 0;
  if (!Payload(r, payload, &n)) return 0;
  auto starts = [&](const char* s) {
    for (uint16_t i = 0; s[i]; ++i)
      if (i >= n || payload[i] != uint8_t(s[i])) return false;
    return true;
  };
  return starts("//SCK") || starts("//MLAP") || starts("//SIAP") ? 1 : 0;
}

uint32_t NSMParser(SMS_PACKET* const* segments, uint8_t count, TagQueue** head) {
  if (!segments || !head || !*head || count == 0) return kEngineBadContent;
  NsmPortInfo port;
  if (!segments[0] || !GetPortInfo(segments[0], &port)) return kEngineBadContent;
  uint8_t cls = DecodeDCS(segments[0]->record.dataCoding);
  uint16_t dest = port.destinationPort;
  bool textOk = dest == kNsmPortRingTone || dest == kNsmPortBusinessCard || IsVCardPort(dest) || IsVCalendarPort(dest);
  // Logos and picture messages hold binary data and need 8-bit coding; the other kinds may also
  // come as 7-bit text.
  if (!(cls == kDcs8Bit || (cls == kDcsGsm7 && textOk))) return kEngineBadContent;
  for (uint8_t s = 0; s < count; ++s)
    if (!segments[s]) return kEngineBadContent;  // every segment must be there
  // Payload yields at most 160 characters per segment, so the joined text cannot outgrow this.
  auto* joined = static_cast<uint8_t*>(EmsAlloc(uint32_t(count) * 160));
  if (!joined) return kEngineOutOfMemory;
  uint32_t length = 0;
  for (uint8_t s = 0; s < count; ++s) {
    uint8_t payload[160];
    uint16_t n = 0;
    if (!Payload(segments[s]->record, payload, &n)) {
      EmsFree(joined);
      return kEngineBadContent;
    }
    NsmPortInfo text;
    // Each segment may repeat the text header, so it is cut from all of them and not just the
    // first. Sequence numbers are not consulted, so the caller has to pass the segments in order.
    uint16_t from = TextHeader(payload, n, &text) ? text.headerLength : 0;
    for (uint16_t i = from; i < n; ++i) joined[length++] = payload[i];
  }
  Builder b;
  ResetEMSTagOps(&b.list);
  uint32_t r = Dispatch(dest, joined, length, &b);
  EmsFree(joined);
  if (r != kEngineOk) {
    b.Clear();
    return r;
  }
  // The caller's queue is touched only from here on, and it now holds the tags; the Builder must
  // not be cleared after this.
  TagQueue* q = *head;
  ResetEMSTagOps(q);
  q->first = b.list.first;
  q->runForm = 1;
  // Needs the new list in place, since it is given the queue itself.
  q->upiMessage = IsNsmUPIMessage(q);
  return TagManager_PrePack(q);
}
