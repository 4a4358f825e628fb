/*
 * Reads and writes WAP multipart messages in their binary WSP form. A Cursor walks bytes that may
 * lie in several chunks; ReadMessageType, ReadEntryCount and then ReadEntry for each part take the
 * message apart on one cursor, in that order. The value readers need contiguous bytes, so headers
 * are first copied into a heap block. Decoded strings point into that block and last until
 * FreeMessageType or FreeEntry releases it. Part data is not copied: an entry keeps a cursor into
 * the caller's chunks. For writing, a Writer counts bytes even beyond its buffer, so the same code
 * both measures and writes.
 */
#include "platform/msgcodecs/wsp_multipart.h"

#include <cstring>

namespace wsp {

// ---- Cursor ----

Cursor::Cursor(const Chunk* chunks, uint16_t count) : chunks_(chunks), count_(count) { Settle(); }

// Restores the invariant the other methods rest on: either index_ has reached count_, or offset_
// lies inside chunk index_. It loops because chunks of length 0 may follow one another; without it
// Peek could read past a chunk's end. It must run after each change of offset_.
void Cursor::Settle() {
  while (index_ < count_ && offset_ >= chunks_[index_].length) {
    ++index_;
    offset_ = 0;
  }
}

bool Cursor::AtEnd() const { return index_ >= count_; }

uint8_t* Cursor::Here() const { return AtEnd() ? nullptr : chunks_[index_].data + offset_; }

uint32_t Cursor::LeftInChunk() const { return AtEnd() ? 0 : chunks_[index_].length - offset_; }

// The sum is 64-bit because chunk lengths together can exceed 32 bits; callers compare it with
// sums of lengths read from the message.
uint64_t Cursor::Remaining() const {
  if (AtEnd()) return 0;
  uint64_t n = chunks_[index_].length - offset_;
  for (uint16_t i = static_cast<uint16_t>(index_ + 1); i < count_; ++i) n += chunks_[i].length;
  return n;
}

bool Cursor::Peek(uint8_t* out) const {
  if (AtEnd()) return false;
  *out = chunks_[index_].data[offset_];
  return true;
}

bool Cursor::Byte(uint8_t* out) {
  if (!Peek(out)) return false;
  ++offset_;
  Settle();
  return true;
}

// When the chunks run out early, the result is false, but the bytes found have been copied and the
// cursor stands at the end. Callers that need all or nothing compare Remaining() with n first.
bool Cursor::Copy(uint8_t* out, uint32_t n) {
  while (n > 0) {
    if (AtEnd()) return false;
    uint32_t take = LeftInChunk();
    if (take > n) take = n;
    std::memcpy(out, chunks_[index_].data + offset_, take);
    out += take;
    n -= take;
    offset_ += take;
    Settle();
  }
  return true;
}

bool Cursor::Skip(uint32_t n) {
  while (n > 0) {
    if (AtEnd()) return false;
    uint32_t take = LeftInChunk();
    if (take > n) take = n;
    n -= take;
    offset_ += take;
    Settle();
  }
  return true;
}

// Seven bits per octet, most significant group first, the top bit set on all but the last: 82 2C
// gives 2 * 128 + 44 = 300. False means either that the chunks ran out or that a fifth octet still
// asked for more. The octets read stay consumed in both cases, and callers consult AtEnd() to
// choose their result.
bool Cursor::UintVar(uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    uint8_t b;
    if (!Byte(&b)) return false;
    value = (value << 7) | (b & 0x7Fu);
    if (!(b & 0x80)) {
      *out = value;
      return true;
    }
  }
  return false;
}

// Hands the next n bytes to the callback chunk by chunk, without copying, as non-empty ranges of
// the chunks' own memory. If fewer than n bytes are left, the callback has already seen them by
// the time false comes back.
bool Cursor::Pieces(uint32_t n, void (*piece)(void* context, uint8_t* begin, uint8_t* end), void* context) {
  while (n > 0) {
    if (AtEnd()) return false;
    uint32_t take = LeftInChunk();
    if (take > n) take = n;
    uint8_t* begin = chunks_[index_].data + offset_;
    piece(context, begin, begin + take);
    n -= take;
    offset_ += take;
    Settle();
  }
  return true;
}

// ---- Reading values from contiguous bytes ----

namespace {

// A Text-string at p[*pos..n): a leading Quote (127) is dropped; the text
// must end with its NUL inside the bytes.
bool ReadText(const uint8_t* p, uint32_t n, uint32_t* pos, const char** out) {
  uint32_t i = *pos;
  if (i < n && p[i] == 127) ++i;
  // The search is bounded by n, so a text without a terminator fails instead of running on. *pos
  // moves only on success, to just after the NUL: for 7F C3 A9 00 at position 0 the text starts at
  // C3 and *pos becomes 4.
  const void* nul = i < n ? std::memchr(p + i, 0, n - i) : nullptr;
  if (nul == nullptr) return false;
  *out = reinterpret_cast<const char*>(p + i);
  *pos = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p) + 1;
  return true;
}

// A Text-value: No-value (NUL), a Token-text or a Quoted-string.
bool ReadTextValue(const uint8_t* p, uint32_t n, uint32_t* pos, const char** out) {
  if (*pos < n && p[*pos] == '"') ++*pos;
  return ReadText(p, n, pos, out);
}

bool ReadUintVar(const uint8_t* p, uint32_t n, uint32_t* pos, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (*pos >= n) return false;
    uint8_t b = p[(*pos)++];
    value = (value << 7) | (b & 0x7Fu);
    if (!(b & 0x80)) {
      *out = value;
      return true;
    }
  }
  return false;
}

// Integer-value: a Short-integer, or a Long-integer of up to 30 octets
// (the low 32 bits are kept).
bool ReadInteger(const uint8_t* p, uint32_t n, uint32_t* pos, uint32_t* out) {
  if (*pos >= n) return false;
  uint8_t b = p[*pos];
  if (b & 0x80) {
    *out = b & 0x7Fu;
    ++*pos;
    return true;
  }
  // The first octet is the count of octets that follow, most significant first: 02 03 E8 gives
  // 1000 and moves *pos by 3. *pos is below n here, so the subtraction cannot wrap. A count of 0
  // yields the value 0.
  if (b > 30 || n - *pos - 1 < b) return false;
  uint32_t value = 0;
  for (uint32_t i = 0; i < b; ++i) value = (value << 8) | p[*pos + 1 + i];
  *pos += 1u + b;
  *out = value;
  return true;
}

// Value-length: a Short-length, or Length-quote and a uintvar.
bool ReadValueLength(const uint8_t* p, uint32_t n, uint32_t* pos, uint32_t* out) {
  if (*pos >= n) return false;
  uint8_t b = p[(*pos)++];
  if (b <= 30) {
    *out = b;
  } else if (b == 31) {
    if (!ReadUintVar(p, n, pos, out)) return false;
  } else {
    return false;
  }
  // The announced length must fit in what is left after the length octets. Callers rely on this
  // when they add it to the position without an overflow check.
  return n - *pos >= *out;
}

// Folds only A to Z, so the result does not depend on the locale. Reaching a NUL after an equal
// comparison means both strings ended together.
bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a;
    char y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// The parameters of a content type at p[pos..end).
bool ReadParams(const uint8_t* p, uint32_t end, uint32_t pos, ContentType* out) {
  while (pos < end) {
    uint8_t b = p[pos];
    if (b >= 32 && b < 128) {
      // Untyped parameter: Token-text and Integer-value or Text-value.
      const char* token;
      // The name and value of an untyped parameter are read only to move pos to the next
      // parameter; nothing of them is kept in out.
      if (!ReadText(p, end, &pos, &token)) return false;
      if (pos >= end) return false;
      uint32_t number;
      const char* text;
      // The first octet tells the two forms apart: a set top bit or a count up to 30 is an
      // integer, otherwise it is text. An empty value, a lone NUL, takes the integer path and is
      // consumed as one octet.
      if ((p[pos] & 0x80) || p[pos] <= 30) {
        if (!ReadInteger(p, end, &pos, &number)) return false;
      } else if (!ReadTextValue(p, end, &pos, &text)) {
        return false;
      }
      continue;
    }
    uint32_t code;
    if (!ReadInteger(p, end, &pos, &code)) return false;
    switch (code) {
      case 0x00: {  // Q-value
        uint32_t q;
        if (!ReadUintVar(p, end, &pos, &q)) return false;
        break;
      }
      case kParamCharset: {
        uint32_t charset;
        if (!ReadInteger(p, end, &pos, &charset)) return false;
        out->has_charset = 1;
        out->charset = charset;
        break;
      }
      case kParamName:
      case kParamName14:
        // The two codes for a name differ in encoding: the first holds a plain text, the second
        // may begin with a double quote, which ReadTextValue drops. The start parameter below is
        // handled alike. If a parameter is repeated, the last one wins.
        if (!(code == kParamName ? ReadText(p, end, &pos, &out->name)
                                 : ReadTextValue(p, end, &pos, &out->name)))
          return false;
        break;
      case kParamStart:
      case kParamStart14:
        if (!(code == kParamStart ? ReadText(p, end, &pos, &out->start)
                                  : ReadTextValue(p, end, &pos, &out->start)))
          return false;
        break;
      case kParamType:  // Constrained-encoding
        // A set top bit marks a media type given by number, and clearing type then tells it from
        // one given as text.
        if (pos < end && (p[pos] & 0x80)) {
          out->type_number = p[pos] & 0x7F;
          out->type = nullptr;
          ++pos;
        } else if (!ReadText(p, end, &pos, &out->type)) {
          return false;
        }
        break;
      default: {
        // The encoding of an unknown parameter's value shows its length, so it can be stepped
        // over. A value that is missing or cut off gives 0 and fails the whole content type.
        uint32_t n = ValueLength(p + pos, end - pos);
        if (n == 0) return false;
        pos += n;
        break;
      }
    }
  }
  return true;
}

}  // namespace

// Returns the full size of a value, length octets included, judged from its first octet: up to 30
// is a count, 31 precedes a uintvar, 32 to 127 starts a text that runs to its NUL, and 128 or more
// is complete in itself. So 02 03 E8 gives 3. No valid value has size 0, which therefore reports
// one that is empty or cut off.
uint32_t ValueLength(const uint8_t* bytes, uint32_t length) {
  if (length == 0) return 0;
  uint8_t b = bytes[0];
  uint64_t n;
  if (b <= 30) {
    n = 1u + b;
  } else if (b == 31) {
    uint32_t pos = 1;
    uint32_t v;
    if (!ReadUintVar(bytes, length, &pos, &v)) return 0;
    // Added in 64 bits, since a uintvar near the 32-bit limit plus its own octets would wrap and
    // pass the final check as a small size.
    n = static_cast<uint64_t>(pos) + v;
  } else if (b < 128) {
    const void* nul = std::memchr(bytes, 0, length);
    if (nul == nullptr) return 0;
    n = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - bytes) + 1;
  } else {
    n = 1;
  }
  return n <= length ? static_cast<uint32_t>(n) : 0;
}

// Strings and params in out point into bytes, so the caller must keep those alive as long as out
// is used. *used is set only on success and tells ReadEntry where the part's other headers begin.
int DecodeContentType(const uint8_t* bytes, uint32_t length, ContentType* out, uint32_t* used) {
  std::memset(out, 0, sizeof(*out));
  if (length == 0) return kParseError;
  uint32_t pos = 0;
  uint8_t b = bytes[0];
  if (b & 0x80) {
    out->kind = 2;
    out->number = b & 0x7F;
    *used = 1;
    return kOk;
  }
  if (b >= 32) {
    out->kind = 1;
    if (!ReadText(bytes, length, &pos, &out->string)) return kParseError;
    *used = pos;
    return kOk;
  }
  uint32_t value_length;
  if (!ReadValueLength(bytes, length, &pos, &value_length)) return kParseError;
  // From here on, reads are bounded by end rather than length, so a value inside the content type
  // cannot reach into the headers behind it.
  uint32_t end = pos + value_length;
  if (pos >= end) return kParseError;
  if ((bytes[pos] & 0x80) || bytes[pos] <= 30) {
    uint32_t number;
    if (!ReadInteger(bytes, end, &pos, &number) || number > 0xFFFF) return kParseError;
    out->kind = 2;
    out->number = static_cast<uint16_t>(number);
  } else {
    out->kind = 1;
    if (!ReadText(bytes, end, &pos, &out->string)) return kParseError;
  }
  out->params = bytes + pos;
  out->params_length = end - pos;
  if (!ReadParams(bytes, end, pos, out)) return kParseError;
  *used = end;
  return kOk;
}

int DecodeHeaders(const uint8_t* bytes, uint32_t length, PartHeaders* out) {
  std::memset(out, 0, sizeof(*out));
  // Stays -1 if no Content-Disposition is met; 0 stands for one that was present but not
  // recognised.
  out->disposition = -1;
  uint32_t pos = 0;
  // Header codes have meaning only within a code page. Page 1 is the default, and a shift holds
  // until the next shift. Values on other pages are still measured and skipped, so that parsing
  // stays aligned.
  uint8_t page = 1;
  while (pos < length) {
    uint8_t h = bytes[pos];
    if (h == 127) {  // Shift-delimiter and the page
      if (length - pos < 2) return kParseError;
      page = bytes[pos + 1];
      pos += 2;
      continue;
    }
    if (h >= 1 && h <= 31) {  // Short-cut-shift-delimiter
      page = h;
      ++pos;
      continue;
    }
    if (h >= 32) {
      if (h < 128) {  // Application-header: Token-text and a Text-string
        const char* name;
        const char* value;
        if (!ReadText(bytes, length, &pos, &name) || !ReadText(bytes, length, &pos, &value)) return kParseError;
        if (EqualNoCase(name, "x-drm") && EqualNoCase(value, "noforward")) out->forward_lock = 1;
        continue;
      }
      ++pos;
      // The value is measured before it is interpreted. The cases below read within these n bytes,
      // and pos advances by n whatever they make of them. Since n is at least 1, v[0] exists.
      uint32_t n = ValueLength(bytes + pos, length - pos);
      if (n == 0) return kParseError;
      const uint8_t* v = bytes + pos;
      uint8_t code = h & 0x7F;
      if (page == 1) {
        uint32_t at = 0;
        switch (code) {
          case kHeaderContentLocation:
            if (!ReadText(v, n, &at, &out->content_location)) return kParseError;
            break;
          case kHeaderContentId:
            if (v[0] == '"') at = 1;
            if (!ReadText(v, n, &at, &out->content_id)) return kParseError;
            break;
          case kHeaderContentDisposition:
          case kHeaderContentDisposition14: {
            uint32_t disposition_length;
            uint8_t d = v[0];
            // The token may be bare or wrapped in a value length. For 01 81 the length is 1, at
            // becomes 1 and d is 0x81, so the result is 129. The non-zero length guarantees that
            // v[at] lies inside the value.
            if (d <= 31) {
              if (!ReadValueLength(v, n, &at, &disposition_length) || disposition_length == 0) {
                out->disposition = 0;
                break;
              }
              d = v[at];
            }
            out->disposition = (d >= 128 && d <= 130) ? d : 0;
            break;
          }
          case kHeaderContentEncoding:
            out->content_encoding = (v[0] >= 0x80 && v[0] <= 0x82) ? v[0] : 0;
            break;
          default:
            break;
        }
      }
      pos += n;
      continue;
    }
    return kParseError;  // a NUL where a header should begin
  }
  return kOk;
}

// ---- Message type and entries ----

namespace {

// The length of the value that the cursor stands on, without moving it.
int PeekValueLength(const Cursor& cursor, uint32_t* length) {
  // Works on copies of the cursor, so the caller's position stays put and can serve for the copy
  // that follows.
  Cursor c = cursor;
  uint8_t b;
  if (!c.Byte(&b)) return kIncomplete;
  if (b & 0x80) {
    *length = 1;
  } else if (b <= 30) {
    *length = 1u + b;
  } else if (b == 31) {
    uint32_t v;
    Cursor start = cursor;
    if (!c.UintVar(&v)) return kIncomplete;
    // The difference is the size of the length octets, including the leading 31, even when they
    // straddle chunks. For 1F 81 00 head is 3 and v is 128, so the whole value takes 131 bytes.
    uint64_t head = start.Remaining() - c.Remaining();
    uint64_t n = head + v;
    if (n > 0xFFFFFFFFu) return kParseError;
    *length = static_cast<uint32_t>(n);
  } else {
    uint32_t n = 1;
    while (b != 0) {
      if (!c.Byte(&b)) return kIncomplete;
      ++n;
    }
    *length = n;
  }
  return cursor.Remaining() >= *length ? kOk : kIncomplete;
}

}  // namespace

// On success the cursor stands just behind the message type and out owns its copy, to be released
// with FreeMessageType. If decoding fails the copy is released here. The header code is consumed
// before the length check, so after kIncomplete a retry has to start from an earlier cursor.
int ReadMessageType(Cursor* cursor, Allocator& heap, MessageType* out) {
  std::memset(out, 0, sizeof(*out));
  uint8_t b;
  if (!cursor->Byte(&b) || (b & 0x7F) != kHeaderContentType) return kParseError;
  uint32_t length;
  int r = PeekValueLength(*cursor, &length);
  if (r != kOk) return r;
  out->copy = static_cast<uint8_t*>(heap.Allocate(length + 1));
  if (out->copy == nullptr) return kOutOfMemory;
  out->copy_length = length;
  out->copy[length] = 0;
  // The result needs no check: PeekValueLength returned kOk only because at least length bytes
  // remain.
  cursor->Copy(out->copy, length);
  uint32_t used;
  r = DecodeContentType(out->copy, length, &out->type, &used);
  if (r != kOk) FreeMessageType(heap, out);
  return r;
}

void FreeMessageType(Allocator& heap, MessageType* type) {
  if (type->copy != nullptr) heap.Release(type->copy);
  std::memset(type, 0, sizeof(*type));
}

int IsMultipart(const ContentType& type) {
  if (type.kind == 2)
    return type.number == kTypeMultipartMixed || type.number == kTypeMultipartAlternative ||
           type.number == kTypeMultipartRelated;
  if (type.kind == 1)
    return EqualNoCase(type.string, "application/vnd.wap.multipart.mixed") ||
           EqualNoCase(type.string, "application/vnd.wap.multipart.alternative") ||
           EqualNoCase(type.string, "application/vnd.wap.multipart.related");
  return 0;
}

int ReadEntryCount(Cursor* cursor, uint32_t* count) {
  if (!cursor->UintVar(count)) return cursor->AtEnd() ? kIncomplete : kParseError;
  return kOk;
}

int ReadEntry(Cursor* cursor, Allocator& heap, Entry* out) {
  *out = Entry{};
  uint32_t headers_length;
  uint32_t data_length;
  if (!cursor->UintVar(&headers_length) || !cursor->UintVar(&data_length))
    return cursor->AtEnd() ? kIncomplete : kParseError;
  if (headers_length == 0) return kParseError;
  // Headers and data must both be present before anything is allocated. This also makes the Copy
  // and Skip below certain to succeed. The sum is taken in 64 bits, so two large lengths cannot
  // wrap to a small one.
  if (cursor->Remaining() < static_cast<uint64_t>(headers_length) + data_length) return kIncomplete;
  out->copy = static_cast<uint8_t*>(heap.Allocate(headers_length + 1));
  if (out->copy == nullptr) return kOutOfMemory;
  out->copy_length = headers_length;
  out->copy[headers_length] = 0;
  cursor->Copy(out->copy, headers_length);
  uint32_t used;
  int r = DecodeContentType(out->copy, headers_length, &out->type, &used);
  if (r == kOk) {
    out->header_bytes = out->copy + used;
    out->header_length = headers_length - used;
    r = DecodeHeaders(out->header_bytes, out->header_length, &out->headers);
  }
  if (r != kOk) {
    FreeEntry(heap, out);
    return r;
  }
  // Taken before the Skip, so this copy marks the part's first data byte while the caller's cursor
  // moves on to the next entry. It refers to the caller's chunks, which must outlive the entry.
  out->data = *cursor;
  out->data_length = data_length;
  cursor->Skip(data_length);
  return kOk;
}

void FreeEntry(Allocator& heap, Entry* entry) {
  if (entry->copy != nullptr) heap.Release(entry->copy);
  *entry = Entry{};
}

// ---- Writing ----

namespace {

// Bytes past cap_ are dropped but still counted. With a null buffer and capacity 0 it thus only
// measures; with a real buffer, fits() tells afterwards whether the output is complete, so callers
// check once at the end.
class Writer {
 public:
  Writer(uint8_t* out, uint32_t cap) : out_(out), cap_(cap) {}
  void Byte(uint8_t b) {
    if (n_ < cap_) out_[n_] = b;
    ++n_;
  }
  void Bytes(const void* p, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) Byte(static_cast<const uint8_t*>(p)[i]);
  }
  void Text(const char* s) {
    // A text whose first octet is 128 or more would be taken for a short integer by a reader. The
    // leading 127 prevents that, and ReadText drops it again.
    if (static_cast<uint8_t>(s[0]) >= 128) Byte(127);
    Bytes(s, static_cast<uint32_t>(std::strlen(s)) + 1);
  }
  void UintVar(uint32_t v) {
    uint8_t tmp[5];
    uint32_t k = EncodeUintVar(v, tmp, sizeof(tmp));
    Bytes(tmp, k);
  }
  void Integer(uint32_t v) {
    if (v < 128) {
      Byte(static_cast<uint8_t>(0x80 | v));
      return;
    }
    uint8_t tmp[4];
    uint8_t k = 0;
    // Collects the octets from the lowest up, then writes them in reverse after their count: 1000
    // becomes 02 03 E8. Values below 128 have left as a single octet above.
    for (uint32_t x = v; x != 0; x >>= 8) tmp[k++] = static_cast<uint8_t>(x);
    Byte(k);
    while (k > 0) Byte(tmp[--k]);
  }
  void ValueLength(uint32_t v) {
    if (v <= 30) {
      Byte(static_cast<uint8_t>(v));
    } else {
      Byte(31);
      UintVar(v);
    }
  }
  uint32_t size() const { return n_; }
  bool fits() const { return n_ <= cap_; }

 private:
  uint8_t* out_;
  uint32_t cap_;
  uint32_t n_ = 0;
};

// The media type and parameters of a content type.
void WriteContentTypeBody(Writer& b, const OutPart& part) {
  if (part.kind == 2) {
    b.Integer(part.number);
  } else {
    b.Text(part.string != nullptr ? part.string : "application/octet-stream");
  }
  if (part.charset != 0) {
    b.Byte(0x80 | kParamCharset);
    b.Integer(part.charset);
  }
  if (part.name != nullptr) {
    b.Byte(0x80 | kParamName);
    b.Text(part.name);
  }
}

// A content-type value: the short forms without parameters, else the
// general form with its value length.
void WriteContentType(Writer& w, const OutPart& part) {
  // A numbered type of 128 or more needs the general form even without parameters, because its
  // leading count octet would be read as a value length. Type 769 is therefore written 03 02 03
  // 01: length 3, then the integer.
  bool plain = part.charset == 0 && part.name == nullptr && (part.kind != 2 || part.number < 128);
  if (!plain) {
    Writer count(nullptr, 0);
    WriteContentTypeBody(count, part);
    w.ValueLength(count.size());
  }
  WriteContentTypeBody(w, part);
}

void WriteRelatedBody(Writer& b, const char* start, const char* type, uint16_t type_number) {
  b.Byte(0x80 | kTypeMultipartRelated);
  if (start != nullptr) {
    b.Byte(0x80 | kParamStart);
    b.Text(start);
  }
  if (type != nullptr) {
    b.Byte(0x80 | kParamType);
    // The text form takes precedence over the number. A number outside 1 to 127 does not fit the
    // single octet used here, and the parameter is left out.
    b.Text(type);
  } else if (type_number != 0 && type_number < 128) {
    b.Byte(0x80 | kParamType);
    b.Byte(static_cast<uint8_t>(0x80 | type_number));
  }
}

}  // namespace

uint32_t EncodeUintVar(uint32_t value, uint8_t* out, uint32_t cap) {
  uint8_t tmp[5];
  uint32_t k = 0;
  // Runs at least once, so that 0 still yields one octet. For 300 the groups come out as 2C, 02
  // and are written back reversed as 82 2C. A return of 0 means out is too small, and nothing has
  // been written.
  do {
    tmp[k++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  if (k > cap) return 0;
  for (uint32_t i = 0; i < k; ++i) out[i] = static_cast<uint8_t>(tmp[k - 1 - i] | (i + 1 < k ? 0x80 : 0));
  return k;
}

uint32_t EncodeRelatedMessageType(const char* start, const char* type, uint16_t type_number, uint8_t* out,
                                  uint32_t cap) {
  // The value length stands in front of the body, so a first pass only measures it. Both passes
  // must get the same arguments, or the length would not match the bytes.
  Writer count(nullptr, 0);
  WriteRelatedBody(count, start, type, type_number);
  Writer w(out, cap);
  w.Byte(0x80 | kHeaderContentType);
  w.ValueLength(count.size());
  WriteRelatedBody(w, start, type, type_number);
  return w.fits() ? w.size() : 0;
}

uint32_t EncodeEntryHead(const OutPart& part, uint8_t* out, uint32_t cap) {
  // The headers first, then the two lengths in front of them.
  constexpr uint32_t kRoom = 10;
  // The ten bytes hold two uintvars of at most five octets each. The headers are built behind them
  // because their size has to be known before the first length can be written. The buffer must
  // therefore hold the headers plus all ten bytes, even if the lengths turn out shorter.
  if (cap <= kRoom) return 0;
  Writer h(out + kRoom, cap - kRoom);
  WriteContentType(h, part);
  if (part.content_location != nullptr) {
    h.Byte(0x80 | kHeaderContentLocation);
    h.Text(part.content_location);
  }
  if (part.content_id != nullptr) {
    h.Byte(0x80 | kHeaderContentId);
    h.Byte('"');
    // Written with Bytes rather than Text, as the double quote already marks the start of the
    // value and no leading 127 is needed. No closing quote is added; DecodeHeaders drops just the
    // opening one.
    h.Bytes(part.content_id, static_cast<uint32_t>(std::strlen(part.content_id)) + 1);
  }
  if (part.disposition != 0) {
    h.Byte(0x80 | kHeaderContentDisposition);
    h.Byte(1);
    h.Byte(part.disposition);
  }
  if (part.content_encoding != 0) {
    h.Byte(0x80 | kHeaderContentEncoding);
    h.Byte(part.content_encoding);
  }
  if (!h.fits()) return 0;
  uint8_t lengths[kRoom];
  uint32_t k = EncodeUintVar(h.size(), lengths, kRoom);
  k += EncodeUintVar(part.data_length, lengths + k, kRoom - k);
  // Closes the gap between the lengths and the headers; the ranges can overlap, hence memmove.
  // With 20 header bytes and 300 data bytes the lengths are 14 82 2C, the headers move from offset
  // 10 to 3, and 23 is returned. The part's data is not written, only its length.
  std::memmove(out + k, out + kRoom, h.size());
  std::memcpy(out, lengths, k);
  return k + h.size();
}

}  // namespace wsp
