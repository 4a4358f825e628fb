// The WAP-209 header part: field by field, values in their WSP encodings
// (Text-string, Encoded-string-value, Long-integer, Value-length).
#include "platform/msgcodecs/wap209.h"

#include <cstring>
#include <vector>

namespace wap209 {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kQuote = 0x7F;
constexpr uint32_t kCharsetUtf8 = 106;
constexpr uint32_t kCharsetAscii = 3;
constexpr uint32_t kCharsetLatin1 = 4;
constexpr uint32_t kCharsetUcs2 = 1000;
constexpr uint32_t kCharsetUtf16 = 1015;
constexpr uint32_t kCharsetUtf16Be = 1013;

// The encoder's order after the three leading fields.
constexpr Field kOrder[] = {kDate,     kFrom,           kTo,         kCc,          kBcc,
                            kSubject,  kMessageClass,   kExpiry,     kDeliveryTime, kPriority,
                            kSenderVisibility, kDeliveryReport, kReadReply, kStatus, kReportAllowed,
                            kResponseStatus, kResponseText, kMessageId, kContentLocation, kMessageSize};

// Fields whose value is a single octet with the top bit set. PutField and DecodeField both branch
// on this test, so a code added here changes both directions.
bool IsTokenField(uint8_t code) {
  switch (code) {
    case kDeliveryReport:
    case kMessageType:
    case kPriority:
    case kReadReply:
    case kReportAllowed:
    case kResponseStatus:
    case kSenderVisibility:
    case kStatus:
      return true;
    default:
      return false;
  }
}

bool IsEncodedString(uint8_t code) {
  return code == kBcc || code == kCc || code == kTo || code == kSubject || code == kResponseText;
}

// ---- Encoding ----

void PutUintvar(Bytes* out, uint32_t v) {
  // Groups are collected lowest first and written back to front, with the top bit on all but the
  // last: 300 gives 0x2C and 0x02, written 0x82 0x2C. The do loop gives zero its one byte, and
  // five groups hold any 32-bit value.
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 0) {
    --n;
    out->push_back(static_cast<uint8_t>(tmp[n] | (n > 0 ? 0x80 : 0)));
  }
}

// Lengths up to 30 are their own octet; 31 announces a uintvar, so 30 is written 0x1E and 31 is
// written 0x1F 0x1F.
void PutValueLength(Bytes* out, uint32_t n) {
  if (n < 31) {
    out->push_back(static_cast<uint8_t>(n));
  } else {
    out->push_back(31);
    PutUintvar(out, n);
  }
}

// A count of octets, then the value high octet first without leading zeros: 0x1234 is written 02
// 12 34, and 0 is written 01 00.
void PutLongInteger(Bytes* out, uint32_t v) {
  uint8_t tmp[4];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  } while (v != 0);
  out->push_back(static_cast<uint8_t>(n));
  while (n > 0) out->push_back(tmp[--n]);
}

size_t Ucs2Length(const uint16_t* t) {
  size_t n = 0;
  while (t[n] != 0) ++n;
  return n;
}

// UCS-2 (surrogate pairs taken as one character) to UTF-8.
bool ToUtf8(const uint16_t* t, size_t n, Bytes* out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = t[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= n || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF) return false;
      // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which the last branch writes as F0
      // 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out->push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
      out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
      out->push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
      out->push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

bool IsAscii(const uint16_t* t, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (t[i] == 0 || t[i] >= 0x80) return false;
  return true;
}

// Text-string: the bytes, a quote before a first byte above 127, then NUL.
void PutTextString(Bytes* out, const Bytes& text) {
  if (!text.empty() && text[0] >= 0x80) out->push_back(kQuote);
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

bool PutText(Bytes* out, const uint16_t* t, size_t n) {
  // Converted aside, so out gains nothing when the text does not convert.
  Bytes utf8;
  if (!ToUtf8(t, n, &utf8)) return false;
  PutTextString(out, utf8);
  return true;
}

// Encoded-string-value: ASCII as a Text-string, anything else as UTF-8
// with its charset.
bool PutEncodedString(Bytes* out, const uint16_t* t, size_t n) {
  if (IsAscii(t, n)) return PutText(out, t, n);
  Bytes value;
  value.push_back(static_cast<uint8_t>(0x80 | kCharsetUtf8));
  if (!PutText(&value, t, n)) return false;
  // The length covers charset, quote, text and NUL: a lone é is written 05 EA 7F C3 A9 00.
  PutValueLength(out, static_cast<uint32_t>(value.size()));
  out->insert(out->end(), value.begin(), value.end());
  return true;
}

// Appends one field, name octet first, and returns 0 or kBadValue. After a failure out may hold a
// name without its value, which WAP209EncodePdu discards along with the whole buffer. Address
// lists and plain text fields write nothing, name included, when their text is null, and a code
// not handled here is passed over with 0.
int PutField(Bytes* out, const FieldValue& f) {
  const uint8_t code = f.code;
  const uint8_t name = static_cast<uint8_t>(0x80 | code);
  if (code == kMmsVersion) {
    out->push_back(name);
    // f.byte holds the version without its top bit, as DecodeField stores it: 0x10 goes out as
    // 0x90.
    out->push_back(static_cast<uint8_t>(0x80 | f.byte));
    return 0;
  }
  if (IsTokenField(code)) {
    // Unlike the version, a token is kept with its top bit; DecodeField refuses a smaller octet
    // for these fields.
    if (f.byte < 0x80) return kBadValue;
    out->push_back(name);
    out->push_back(f.byte);
    return 0;
  }
  switch (code) {
    case kMessageClass:
      out->push_back(name);
      // A token in byte takes precedence over a text; the text form is written only when byte is
      // below 0x80.
      if (f.text != nullptr && f.byte < 0x80) {
        if (!IsAscii(f.text, Ucs2Length(f.text)) || f.text[0] == 0) return kBadValue;
        return PutText(out, f.text, Ucs2Length(f.text)) ? 0 : kBadValue;
      }
      if (f.byte < 0x80) return kBadValue;
      out->push_back(f.byte);
      return 0;
    case kDate:
      out->push_back(name);
      PutLongInteger(out, f.seconds);
      return 0;
    case kMessageSize:
      out->push_back(name);
      PutLongInteger(out, f.number);
      return 0;
    case kExpiry:
    case kDeliveryTime: {
      // Built aside because its length comes first: a time of 3600 is a token and 02 0E 10, so
      // Value-length is 4.
      Bytes value;
      value.push_back(f.relative != 0 ? kRelative : kAbsolute);
      PutLongInteger(&value, f.seconds);
      out->push_back(name);
      PutValueLength(out, static_cast<uint32_t>(value.size()));
      out->insert(out->end(), value.begin(), value.end());
      return 0;
    }
    case kFrom: {
      Bytes value;
      if (f.text != nullptr) {
        value.push_back(kAddressPresent);
        if (!PutEncodedString(&value, f.text, Ucs2Length(f.text))) return kBadValue;
      } else {
        value.push_back(kInsertAddress);
      }
      out->push_back(name);
      PutValueLength(out, static_cast<uint32_t>(value.size()));
      out->insert(out->end(), value.begin(), value.end());
      return 0;
    }
    case kTo:
    case kCc:
    case kBcc: {
      // One field per address of the ';'-joined list.
      if (f.text == nullptr) return 0;
      const size_t n = Ucs2Length(f.text);
      size_t start = 0;
      // Runs one past the last character so that the terminator closes the final address. Empty
      // pieces are skipped: "a;;b" writes two fields.
      for (size_t i = 0; i <= n; ++i) {
        if (i < n && f.text[i] != ';') continue;
        if (i > start) {
          out->push_back(name);
          if (!PutEncodedString(out, f.text + start, i - start)) return kBadValue;
        }
        start = i + 1;
      }
      return 0;
    }
    case kSubject:
    case kResponseText:
      if (f.text == nullptr) return 0;
      out->push_back(name);
      return PutEncodedString(out, f.text, Ucs2Length(f.text)) ? 0 : kBadValue;
    case kTransactionId:
    case kMessageId:
    case kContentLocation:
      if (f.text == nullptr) return 0;
      out->push_back(name);
      return PutText(out, f.text, Ucs2Length(f.text)) ? 0 : kBadValue;
    default:
      return 0;
  }
}

// ---- Decoding ----

enum Step { kDone, kNeedMore, kFailed };

// A bounded cursor over input that may stop in the middle of a field. Its methods return false for
// two different reasons: error set means the data is wrong, more set means the input ended too
// early. pos never passes n. A nested Reader whose n is the end of a complete value reports more
// too, and its caller must turn that into kBadValue.
struct Reader {
  const uint8_t* p;
  uint32_t n;
  uint32_t pos = 0;
  int error = 0;    // set with kFailed
  bool more = false;

  bool Has(uint32_t k) {
    if (n - pos >= k) return true;
    if (k > kMaxFieldLength) error = kTooLong;
    more = error == 0;
    return false;
  }
  bool Fail(int e) {
    error = e;
    return false;
  }
  bool Byte(uint8_t* b) {
    if (!Has(1)) return false;
    *b = p[pos++];
    return true;
  }
  bool Uintvar(uint32_t* v) {
    uint32_t r = 0;
    for (int i = 0; i < 5; ++i) {
      uint8_t b;
      if (!Byte(&b)) return false;
      // Four groups make 28 bits; a fifth fits 32 bits only when r is below 1 << 25.
      if (i == 4 && (r >> 25) != 0) return Fail(kBadValue);
      r = (r << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) {
        *v = r;
        return true;
      }
    }
    return Fail(kBadValue);
  }
  bool ValueLength(uint32_t* v) {
    uint8_t b;
    if (!Byte(&b)) return false;
    if (b < 31) {
      *v = b;
    } else if (b == 31) {
      if (!Uintvar(v)) return false;
    } else {
      return Fail(kBadValue);
    }
    // Has refuses an oversized length only when the octets are missing; this refuses it also when
    // they are present. On success the whole value is in the buffer, while pos stays at its start.
    if (*v > kMaxFieldLength) return Fail(kTooLong);
    return Has(*v);
  }
  // A NUL-terminated text; *start and *length without the quote and NUL.
  bool Text(uint32_t limit, uint32_t* start, uint32_t* length) {
    // pos moves only on success. The quote is dropped only at the first position, so a later 0x7F
    // stays part of the text.
    uint32_t s = pos;
    if (s < limit && p[s] == kQuote) ++s;
    for (uint32_t i = s; i < limit; ++i) {
      if (p[i] == 0) {
        *start = s;
        *length = i - s;
        pos = i + 1;
        return true;
      }
    }
    if (limit < n) return Fail(kBadValue);  // the text runs past its value
    // Waiting has a bound: once the unterminated text fills the field limit, more input is
    // refused.
    if (limit - pos >= kMaxFieldLength) return Fail(kTooLong);
    more = true;
    return false;
  }
  bool LongInteger(uint32_t* v) {
    uint8_t len;
    if (!Byte(&len)) return false;
    // Up to 30 octets are taken, leading zeros included, as long as the value fits 32 bits: 05 00
    // 00 00 00 07 reads as 7.
    if (len == 0 || len > 30) return Fail(kBadValue);
    if (!Has(len)) return false;
    uint64_t r = 0;
    for (uint8_t i = 0; i < len; ++i) {
      r = (r << 8) | p[pos++];
      if (r > 0xFFFFFFFFu) return Fail(kBadValue);
    }
    *v = static_cast<uint32_t>(r);
    return true;
  }
  // Integer-value: a Short-integer or a Long-integer.
  bool Integer(uint32_t* v) {
    if (!Has(1)) return false;
    // 0x85 is the Short-integer 5; below 0x80 the octet is a Long-integer's count.
    if (p[pos] >= 0x80) {
      *v = p[pos++] & 0x7Fu;
      return true;
    }
    return LongInteger(v);
  }
  // Skips one value of a field this decoder does not keep.
  bool SkipValue() {
    uint8_t b;
    // The first octet alone tells the form: from 0x80 a single octet, up to 31 a length and its
    // octets, otherwise a text. This lets unknown fields be passed over without knowing their
    // type.
    if (!Has(1)) return false;
    b = p[pos];
    if (b >= 0x80) {
      ++pos;
      return true;
    }
    if (b <= 31) {
      uint32_t len;
      if (!ValueLength(&len)) return false;
      pos += len;
      return true;
    }
    uint32_t s, l;
    return Text(n, &s, &l);
  }
};

// The NUL-terminated copy belongs to the caller and must go back to the same heap; null when
// allocation fails.
uint16_t* NewText(wsp::Allocator& heap, const std::vector<uint16_t>& chars) {
  auto* t = static_cast<uint16_t*>(heap.Allocate(static_cast<uint32_t>((chars.size() + 1) * 2)));
  if (t == nullptr) return nullptr;
  if (!chars.empty()) std::memcpy(t, chars.data(), chars.size() * 2);
  t[chars.size()] = 0;
  return t;
}

// Bytes of a charset to UCS-2; UTF-8 that does not decode, and charsets
// other than those below, are taken byte by byte.
void Widen(const uint8_t* s, uint32_t n, uint32_t charset, std::vector<uint16_t>* out) {
  if (charset == kCharsetUcs2 || charset == kCharsetUtf16 || charset == kCharsetUtf16Be) {
    uint32_t i = 0;
    // FF FE selects low byte first; otherwise high byte first, with FE FF skipped when present. An
    // odd last byte is dropped.
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
      for (i = 2; i + 1 < n; i += 2) out->push_back(static_cast<uint16_t>(s[i] | (s[i + 1] << 8)));
    } else {
      if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF) i = 2;
      for (; i + 1 < n; i += 2) out->push_back(static_cast<uint16_t>((s[i] << 8) | s[i + 1]));
    }
    while (!out->empty() && out->back() == 0) out->pop_back();
    return;
  }
  if (charset != kCharsetAscii && charset != kCharsetLatin1) {
    // Collected aside so that a decode failing midway leaves nothing in out before the
    // byte-by-byte fallback.
    std::vector<uint16_t> wide;
    bool ok = true;
    for (uint32_t i = 0; i < n && ok;) {
      const uint8_t b = s[i];
      uint32_t c, extra;
      if (b < 0x80) {
        c = b, extra = 0;
      } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1Fu, extra = 1;
      } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0Fu, extra = 2;
      } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07u, extra = 3;
      } else {
        ok = false;
        break;
      }
      if (i + extra >= n) {
        ok = false;
        break;
      }
      for (uint32_t k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (s[i + k] & 0x3Fu);
      }
      if (!ok) break;
      const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms, values past Unicode's end and surrogates: C0 80 decodes to 0,
      // below the 0x80 a two-byte form must reach.
      if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ok = false;
        break;
      }
      if (c >= 0x10000) {
        c -= 0x10000;
        wide.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
        wide.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        wide.push_back(static_cast<uint16_t>(c));
      }
      i += extra + 1;
    }
    if (ok) {
      out->insert(out->end(), wide.begin(), wide.end());
      return;
    }
  }
  for (uint32_t i = 0; i < n; ++i) out->push_back(s[i]);
}

// A Text-string field's value.
bool ReadText(Reader* r, uint32_t limit, std::vector<uint16_t>* out) {
  uint32_t s, l;
  if (!r->Text(limit, &s, &l)) return false;
  Widen(r->p + s, l, kCharsetUtf8, out);
  return true;
}

// Encoded-string-value: a Text-string, or Value-length Char-set Text-string.
bool ReadEncodedString(Reader* r, uint32_t limit, std::vector<uint16_t>* out) {
  if (!r->Has(1)) return false;
  // A Value-length begins with an octet up to 31, so a larger one starts a bare text.
  if (r->p[r->pos] > 31) return ReadText(r, limit, out);
  uint32_t len;
  if (!r->ValueLength(&len)) return false;
  const uint32_t end = r->pos + len;
  if (end > limit) return r->Fail(kBadValue);
  Reader inner{r->p, end, r->pos};
  uint32_t charset;
  // The whole value is present, so running out here is damage, not a need for more input.
  if (!inner.Integer(&charset)) return r->Fail(inner.error != 0 ? inner.error : kBadValue);
  const uint32_t rest = end - inner.pos;
  const uint8_t* s = r->p + inner.pos;
  uint32_t l = rest;
  // 16-bit text keeps its first 0x7F, which may be half of a character.
  if (l > 0 && s[0] == kQuote && charset != kCharsetUcs2 && charset != kCharsetUtf16 &&
      charset != kCharsetUtf16Be)
    ++s, --l;
  if (charset != kCharsetUcs2 && charset != kCharsetUtf16 && charset != kCharsetUtf16Be) {
    // Only byte charsets end at a NUL; in 16-bit text the zero is half of a letter, as in 00 41. A
    // missing NUL is accepted, because the length already bounds the text.
    const void* nul = std::memchr(s, 0, l);
    if (nul != nullptr) l = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - s);
  }
  Widen(s, l, charset, out);
  r->pos = end;
  return true;
}

// Puts a copy of the text in the set. With join, a repeated field is appended after ';', so "a"
// and then "b" become "a;b", the list PutField splits again; otherwise the new text replaces the
// old.
int Store(PduHeaderSet* set, wsp::Allocator& heap, uint8_t code, const std::vector<uint16_t>& chars,
          bool join) {
  FieldValue& f = set->fields[code];
  std::vector<uint16_t> all;
  if (join && f.present != 0 && f.text != nullptr) {
    for (const uint16_t* t = f.text; *t != 0; ++t) all.push_back(*t);
    all.push_back(';');
  }
  all.insert(all.end(), chars.begin(), chars.end());
  uint16_t* text = NewText(heap, all);
  if (text == nullptr) return kOutOfMemory;
  // Released only once the new text exists, so running out of memory leaves the field as it was.
  if (f.text != nullptr) heap.Release(f.text);
  f.text = text;
  f.present = 1;
  f.code = code;
  return 0;
}

// One field from r's position: kDone (r->pos past it), kNeedMore, or
// kFailed with r->error. *bodyField is set at Content-Type, which is left
// unread.
Step DecodeField(Reader* r, PduHeaderSet* set, wsp::Allocator& heap, bool first, bool* bodyField) {
  const uint32_t start = r->pos;
  // Incomplete input rewinds to the name octet. Fields are stored only after their value is read
  // in full, so reading one again has no double effect.
  auto result = [&](bool ok) {
    if (ok) return kDone;
    if (r->error != 0) return kFailed;
    r->pos = start;
    return kNeedMore;
  };
  uint8_t name;
  if (!r->Byte(&name)) return result(false);
  if (first && name != (0x80 | kMessageType)) {
    r->error = kBadPdu;
    return kFailed;
  }
  if (name < 0x80) {
    // An application header: Token-text name and a Text-string value.
    if (name < 32) {
      r->error = kBadValue;
      return kFailed;
    }
    r->pos = start;
    uint32_t s, l;
    if (!r->Text(r->n, &s, &l)) return result(false);
    return result(r->SkipValue());
  }
  const uint8_t code = name & 0x7F;
  if (code == kContentType) {
    // Rewound so that bodyStart points at the Content-Type name octet itself.
    r->pos = start;
    *bodyField = true;
    return kDone;
  }
  // Codes beyond the table borrow slot 0 to keep the reference inside the array; unknown ones end
  // in SkipValue, which stores nothing.
  FieldValue& f = set->fields[code < kFieldCount ? code : 0];
  std::vector<uint16_t> chars;
  if (code == kMmsVersion) {
    uint8_t b;
    if (!r->Byte(&b)) return result(false);
    if (b < 0x80) {
      // A version as text: kept as 1.0.
      r->pos--;
      if (!ReadText(r, r->n, &chars)) return result(false);
      b = 0x90;
    }
    // f.text is carried over because this assignment would otherwise lose a pointer ClearDecoded
    // has to release.
    f = FieldValue{1, code, static_cast<uint8_t>(b & 0x7F), 0, 0, 0, f.text};
    return kDone;
  }
  if (IsTokenField(code)) {
    uint8_t b;
    if (!r->Byte(&b)) return result(false);
    if (b < 0x80) {
      r->error = code == kMessageType ? kBadPdu : kBadValue;
      return kFailed;
    }
    f.present = 1, f.code = code, f.byte = b;
    return kDone;
  }
  switch (code) {
    case kMessageClass: {
      uint8_t b;
      if (!r->Has(1)) return result(false);
      b = r->p[r->pos];
      if (b >= 0x80) {
        r->pos++;
        f.present = 1, f.code = code, f.byte = b;
        return kDone;
      }
      if (!ReadText(r, r->n, &chars)) return result(false);
      if (Store(set, heap, code, chars, false) != 0) {
        r->error = kOutOfMemory;
        return kFailed;
      }
      // PutField prefers a token, so one left from an earlier class field would hide this text.
      set->fields[code].byte = 0;
      return kDone;
    }
    case kDate:
    case kMessageSize: {
      uint32_t v;
      if (!(code == kDate ? r->LongInteger(&v) : r->Integer(&v))) return result(false);
      f.present = 1, f.code = code;
      (code == kDate ? f.seconds : f.number) = v;
      return kDone;
    }
    case kExpiry:
    case kDeliveryTime: {
      uint32_t len;
      // Once this succeeds the value is complete, so all later failures in this case are kBadValue
      // and none asks for more input.
      if (!r->ValueLength(&len)) return result(false);
      const uint32_t end = r->pos + len;
      Reader inner{r->p, end, r->pos};
      uint8_t token;
      uint32_t v;
      if (!inner.Byte(&token) || (token != kAbsolute && token != kRelative)) {
        r->error = kBadValue;
        return kFailed;
      }
      if (!(token == kAbsolute ? inner.LongInteger(&v) : inner.Integer(&v)) || inner.pos != end) {
        r->error = kBadValue;
        return kFailed;
      }
      r->pos = end;
      f.present = 1, f.code = code, f.relative = token == kRelative ? 1 : 0, f.seconds = v;
      return kDone;
    }
    case kFrom: {
      uint32_t len;
      if (!r->ValueLength(&len)) return result(false);
      const uint32_t end = r->pos + len;
      // Tested before the token is read, which would otherwise come from the next field or past
      // the end.
      if (len == 0) {
        r->error = kBadValue;
        return kFailed;
      }
      const uint8_t token = r->p[r->pos];
      if (token == kInsertAddress) {
        r->pos = end;
        f.present = 1, f.code = code, f.byte = token;
        return kDone;
      }
      if (token != kAddressPresent) {
        r->error = kBadValue;
        return kFailed;
      }
      Reader inner{r->p, end, r->pos + 1};
      if (!ReadEncodedString(&inner, end, &chars)) {
        r->error = kBadValue;
        return kFailed;
      }
      r->pos = end;
      if (Store(set, heap, code, chars, false) != 0) {
        r->error = kOutOfMemory;
        return kFailed;
      }
      set->fields[code].byte = token;
      return kDone;
    }
    default:
      break;
  }
  if (IsEncodedString(code) || code == kTransactionId || code == kMessageId || code == kContentLocation) {
    const bool ok = IsEncodedString(code) ? ReadEncodedString(r, r->n, &chars) : ReadText(r, r->n, &chars);
    if (!ok) return result(false);
    const bool join = code == kTo || code == kCc || code == kBcc;
    if (Store(set, heap, code, chars, join) != 0) {
      r->error = kOutOfMemory;
      return kFailed;
    }
    return kDone;
  }
  // A field of a later version: skipped.
  return result(r->SkipValue());
}

}  // namespace

void SetByte(PduHeaderSet* set, Field code, uint8_t value) {
  FieldValue& f = set->fields[code];
  f.present = 1, f.code = code, f.byte = value;
}

void SetNumber(PduHeaderSet* set, Field code, uint32_t value) {
  FieldValue& f = set->fields[code];
  f.present = 1, f.code = code, f.number = value;
}

// Stores the pointer without a copy and without releasing an earlier text: the caller keeps it
// alive until the set is encoded.
void SetText(PduHeaderSet* set, Field code, uint16_t* text) {
  FieldValue& f = set->fields[code];
  f.present = 1, f.code = code, f.text = text;
}

void SetTime(PduHeaderSet* set, Field code, uint32_t seconds, uint8_t relative) {
  FieldValue& f = set->fields[code];
  f.present = 1, f.code = code, f.seconds = seconds, f.relative = relative;
}

// Only for sets whose texts all came from heap, as Store's do; texts given to SetText from
// elsewhere would be released too. The zeroed set can take another decode.
void ClearDecoded(PduHeaderSet* set, wsp::Allocator& heap) {
  for (FieldValue& f : set->fields)
    if (f.text != nullptr) heap.Release(f.text);
  std::memset(set, 0, sizeof *set);
}

}  // namespace wap209

using namespace wap209;

int WAP209EncodePdu(const PduHeaderSet* set, wsp::Allocator& heap, uint8_t** bytes, uint32_t* length) {
  if (set == nullptr || bytes == nullptr || length == nullptr) return kBadArgument;
  *bytes = nullptr;
  *length = 0;
  const FieldValue& type = set->fields[kMessageType];
  if (type.present == 0) return kBadArgument;
  Bytes out;
  for (Field lead : {kMessageType, kTransactionId, kMmsVersion}) {
    // A copy, so that code can be filled in and From supplied below while the caller's set stays
    // unchanged.
    FieldValue f = set->fields[lead];
    f.code = lead;
    if (f.present == 0) continue;
    if (const int rc = PutField(&out, f); rc != 0) return rc;
  }
  for (Field code : kOrder) {
    FieldValue f = set->fields[code];
    f.code = code;
    // A send request must carry From: with no text, PutField writes the insert-address token.
    if (code == kFrom && f.present == 0 && type.byte == kSendReq) {
      f.present = 1;
      f.text = nullptr;
    }
    if (f.present == 0) continue;
    if (const int rc = PutField(&out, f); rc != 0) return rc;
  }
  // Never empty, since the message type was written. The block passes to the caller, who releases
  // it through heap.
  auto* block = static_cast<uint8_t*>(heap.Allocate(static_cast<uint32_t>(out.size())));
  if (block == nullptr) return wap209::kOutOfMemory;
  std::memcpy(block, out.data(), out.size());
  *bytes = block;
  *length = static_cast<uint32_t>(out.size());
  return 0;
}

// Prepares the state only. The context must be zeroed by its owner before the first piece, because
// Store releases any text pointer it finds there.
void WAP209DecoderInit(DecoderState* state, wsp::Allocator& heap) {
  std::memset(state, 0, sizeof *state);
  state->heap = &heap;
}

// Takes the header in pieces of any size. Whole fields go into context at once; the start of an
// unfinished one is held in state and put before the next piece. A decoding failure is final:
// failed keeps the code less 600, and later calls return it again. After the body is reached,
// pieces are only counted in consumed.
int WAP209DecodePdu(const uint8_t* piece, uint32_t length, DecodeContext* context, DecoderState* state) {
  if (context == nullptr || state == nullptr || state->heap == nullptr || (piece == nullptr && length != 0))
    return kBadArgument;
  if (state->failed != 0) return 600 + state->failed;
  if (state->bodyReached != 0) {
    context->bodyReached = 1;
    context->bodyStart = 0;
    state->consumed += length;
    return 0;
  }
  wsp::Allocator& heap = *state->heap;
  // The held start of a field, then this piece.
  Bytes joined;
  const uint8_t* data = piece;
  uint32_t n = length;
  const uint32_t held = state->heldLength;
  if (held != 0) {
    joined.assign(state->held, state->held + held);
    joined.insert(joined.end(), piece, piece + length);
    data = joined.data();
    n = static_cast<uint32_t>(joined.size());
  }
  Reader r{data, n};
  int rc = 0;
  bool body = false;
  while (r.pos < n) {
    const Step s = DecodeField(&r, &context->headers, heap, state->fields == 0, &body);
    if (s == kFailed) {
      rc = r.error;
      break;
    }
    if (s == kNeedMore) break;
    if (body) break;
    state->fields++;
  }
  if (state->held != nullptr) {
    heap.Release(state->held);
    state->held = nullptr;
    state->heldLength = 0;
  }
  if (rc != 0) {
    state->failed = static_cast<uint8_t>(rc - 600);
    return rc;
  }
  state->consumed += length;
  if (body) {
    state->bodyReached = 1;
    context->bodyReached = 1;
    // Turns an offset in joined into one in this piece: with 3 octets held and Content-Type at 10,
    // the body starts at 7.
    context->bodyStart = r.pos - held;  // a field never ends inside the held bytes
    return 0;
  }
  if (r.pos < n) {
    const uint32_t rest = n - r.pos;
    if (rest > kMaxFieldLength) {
      state->failed = static_cast<uint8_t>(kTooLong - 600);
      return kTooLong;
    }
    state->held = static_cast<uint8_t*>(heap.Allocate(rest));
    if (state->held == nullptr) {
      state->failed = static_cast<uint8_t>(wap209::kOutOfMemory - 600);
      return wap209::kOutOfMemory;
    }
    std::memcpy(state->held, data + r.pos, rest);
    state->heldLength = rest;
  }
  return 0;
}

int WAP209DecoderEnd(DecoderState* state) {
  if (state == nullptr) return kBadArgument;
  // Octets still held mean the last field was never finished. They are cleared here, so a second
  // call returns 0.
  const bool cut = state->heldLength != 0;
  if (state->held != nullptr && state->heap != nullptr) state->heap->Release(state->held);
  state->held = nullptr;
  state->heldLength = 0;
  return cut ? kTooLong : 0;
}
