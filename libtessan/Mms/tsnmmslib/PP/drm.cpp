#include "libtessan/Mms/tsnmmslib/PP/drm.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/PP/wsp_values.h"
#include "platform/msgcodecs/base64.h"

const OmaDrmTag OmaDrmTags[kOmaDrmTagRows] = {
    {"Content-Type:", 0}, {"Content-Transfer-Encoding:", 1}, {"base64", 2}, {"7bit", 3}, {"8bit", 4}, {"", 0},
};

namespace {

constexpr int kHeaderRowFirst = 0;
constexpr int kHeaderRowLast = 1;
constexpr int kEncodingRowFirst = 2;
constexpr int kEncodingRowLast = 4;
constexpr uint32_t kWordSize = 64;
// Boundaries run to 70 characters (RFC 2046); up to this many are taken.
constexpr uint32_t kMaxBoundary = 200;

bool IsToken(uint8_t c) {
  switch (c) {
    case 0:
    case '\r':
    case '\n':
    case ' ':
    case '"':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
      return false;
    default:
      return true;
  }
}

// The entry's data, read byte by byte across chunks, never past its end.
class Window {
 public:
  Window(const wsp::Cursor& cursor, uint32_t length) : cursor_(cursor), left_(length) {}
  uint32_t left() const { return left_; }
  const wsp::Cursor& cursor() const { return cursor_; }
  bool Peek(uint8_t* b) const { return left_ > 0 && cursor_.Peek(b); }
  bool Byte(uint8_t* b) {
    if (left_ == 0 || !cursor_.Byte(b)) return false;
    --left_;
    return true;
  }
  bool Skip(uint32_t n) {
    if (n > left_ || !cursor_.Skip(n)) return false;
    left_ -= n;
    return true;
  }
  bool StartsWith(const uint8_t* text, uint32_t n) const {
    if (n > left_) return false;
    Window w = *this;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b;
      if (!w.Byte(&b) || b != text[i]) return false;
    }
    return true;
  }
  // Moves to the first occurrence of text; false when there is none.
  bool Find(const uint8_t* text, uint32_t n) {
    while (left_ >= n) {
      if (StartsWith(text, n)) return true;
      Skip(1);
    }
    return false;
  }
  void SkipNonToken() {
    uint8_t b;
    while (Peek(&b) && !IsToken(b)) Skip(1);
  }
  // A run of token characters, kept terminated in word (longer runs are
  // read whole and kept cut).
  void Word(char* word) {
    uint32_t n = 0;
    uint8_t b;
    while (Peek(&b) && IsToken(b)) {
      if (n + 1 < kWordSize) word[n++] = static_cast<char>(b);
      Skip(1);
    }
    word[n] = 0;
  }

 private:
  wsp::Cursor cursor_;
  uint32_t left_;
};

// The row among first..last whose name matches word, or -1.
int FindTag(const char* word, int first, int last) {
  for (int row = first; row <= last; ++row) {
    const char* name = OmaDrmTags[row].name;
    size_t n = std::strlen(name);
    if (n > 0 && name[n - 1] == ':') --n;  // names are read without their colon
    if (std::strlen(word) == n && n > 0) {
      bool same = true;
      for (size_t i = 0; i < n && same; ++i) {
        char a = word[i];
        char b = name[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        same = a == b;
      }
      if (same) return row;
    }
  }
  return -1;
}

bool NoCaseEquals(const uint8_t* a, uint32_t n, const char* b) {
  if (std::strlen(b) != n) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x - 'A' + 'a');
    if (x != static_cast<uint8_t>(b[i])) return false;
  }
  return true;
}

// Writes octets at a position of the data that never passes the reading
// one, and hands them to the sink one piece per chunk.
class StreamWriter {
 public:
  StreamWriter(const wsp::Cursor& at, OmaDrmSink& sink) : at_(at), sink_(sink) {}
  int Put(uint8_t b) {
    uint8_t* p = at_.Here();
    if (p == nullptr) return wsp::kParseError;
    if (p != end_) {
      int r = Flush();
      if (r != 0) return r;
      begin_ = p;
    }
    *p = b;
    end_ = p + 1;
    at_.Skip(1);
    ++size_;
    return 0;
  }
  int Flush() {
    int r = begin_ != end_ ? sink_.Piece(begin_, end_) : 0;
    begin_ = end_ = nullptr;
    return r;
  }
  uint32_t size() const { return size_; }

 private:
  wsp::Cursor at_;
  OmaDrmSink& sink_;
  uint8_t* begin_ = nullptr;
  uint8_t* end_ = nullptr;
  uint32_t size_ = 0;
};

// Seven-bit characters packed in place, each giving its low seven bits,
// most significant first: eight characters make seven octets, and a last
// group of m characters m octets, the missing low bits zero.
int Pack7Bit(const wsp::Cursor& start, uint32_t n, OmaDrmSink& sink, OmaDrmObject* out) {
  wsp::Cursor read = start;
  StreamWriter write(start, sink);
  uint32_t bits = 0;
  uint32_t count = 0;
  uint32_t group = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t c;
    if (!read.Byte(&c)) return wsp::kParseError;
    bits = (bits << 7) | (c & 0x7Fu);
    count += 7;
    group = (group + 1) & 7;
    if (count >= 8) {
      count -= 8;
      int r = write.Put(static_cast<uint8_t>(bits >> count));
      if (r != 0) return r;
      bits &= (1u << count) - 1u;
    }
  }
  if (group != 0) {
    uint32_t pads = group - (group * 7) / 8;
    for (uint32_t i = 0; i < pads; ++i) {
      int r = write.Put(static_cast<uint8_t>(i == 0 ? bits << (8 - count) : 0));
      if (r != 0) return r;
    }
  }
  int r = write.Flush();
  out->size = write.size();
  return r;
}

}  // namespace

int ParseOmaDrm(const wsp::Entry& part, OmaDrmSink& sink, OmaDrmObject* out) {
  std::memset(out, 0, sizeof(*out));
  out->forward_lock = 1;
  out->wsp_number = 255;
  out->encoding = kDrmEncodingNone;

  // The boundary parameter, within the entry's header bytes.
  if (part.type.params == nullptr) return wsp::kParseError;
  const uint8_t* p = part.type.params;
  const uint8_t* end = part.copy + part.copy_length;
  while (p < end && !IsToken(*p)) ++p;
  const uint8_t* name = p;
  while (p < end && IsToken(*p)) ++p;
  if (!NoCaseEquals(name, static_cast<uint32_t>(p - name), "boundary")) return wsp::kParseError;
  while (p < end && !IsToken(*p)) ++p;
  const uint8_t* boundary = p;
  while (p < end && IsToken(*p)) ++p;
  uint32_t boundary_length = static_cast<uint32_t>(p - boundary);
  if (boundary_length == 0) return wsp::kParseError;

  // The start of the DRM message and the protected object's headers.
  Window w(part.data, part.data_length);
  if (!w.Find(boundary, boundary_length)) return wsp::kParseError;
  w.Skip(boundary_length);
  w.SkipNonToken();
  char word[kWordSize];
  char value[kWordSize];
  bool body = false;
  while (!body) {
    w.Word(word);
    if (word[0] == 0) return wsp::kParseError;
    w.SkipNonToken();
    w.Word(value);
    int row = FindTag(word, kHeaderRowFirst, kHeaderRowLast);
    if (row >= 0 && OmaDrmTags[row].value == 0) {
      uint32_t type = 0;
      int16_t number = 255;
      sink.TypeOf(value, &type, &number);
      out->object_type = type;
      out->wsp_number = number;
    } else if (row >= 0) {
      int encoding = FindTag(value, kEncodingRowFirst, kEncodingRowLast);
      out->encoding = encoding >= 0 ? OmaDrmTags[encoding].value : static_cast<uint8_t>(kDrmEncodingNone);
    }
    for (;;) {
      uint8_t b;
      if (!w.Peek(&b)) return wsp::kParseError;
      if (b == ';') {
        w.Skip(1);
        w.SkipNonToken();
        break;
      }
      if (b == '\r' && w.StartsWith(reinterpret_cast<const uint8_t*>("\r\n\r\n"), 4)) {
        w.Skip(4);
        body = true;
        break;
      }
      if (b == '\r' || b == '\n') {
        w.SkipNonToken();
        break;
      }
      w.Skip(1);
    }
  }

  // The closing boundary, within the entry's data.
  uint8_t closing[kMaxBoundary + 4];
  uint8_t* close = closing;
  uint32_t closing_length = boundary_length + (boundary[0] == '-' ? 2u : 4u);
  if (closing_length > sizeof(closing)) return wsp::kParseError;
  uint32_t k = 0;
  if (boundary[0] != '-') {
    close[k++] = '-';
    close[k++] = '-';
  }
  std::memcpy(close + k, boundary, boundary_length);
  k += boundary_length;
  close[k++] = '-';
  close[k++] = '-';
  Window data = w;
  Window search = w;
  if (!search.Find(close, k)) return wsp::kParseError;
  uint32_t n = data.left() - search.left();
  {
    // The line break in front of the closing boundary belongs to it.
    Window tail = data;
    uint8_t a = 0;
    uint8_t b = 0;
    if (n >= 2) {
      tail.Skip(n - 2);
      tail.Byte(&a);
      tail.Byte(&b);
      if (a == '\r' && b == '\n') {
        n -= 2;
      } else if (b == '\n') {
        n -= 1;
      }
    } else if (n == 1) {
      tail.Byte(&b);
      if (b == '\n') n = 0;
    }
  }

  // The data, decoded in place piece by piece.
  enum { kTake, kBase64, kPack, kNone } how;
  if (out->encoding == kDrmEncodingBase64) {
    how = kBase64;
  } else if (out->object_type == kDrmTextObjectType || out->encoding == kDrmEncoding8Bit) {
    how = kTake;
  } else if (out->encoding == kDrmEncoding7Bit) {
    how = kPack;
  } else {
    how = kNone;
  }
  if (how == kNone) return 0;
  if (how == kPack) return Pack7Bit(data.cursor(), n, sink, out);
  M4Base64State base64;
  M4_Base64Init(&base64);
  wsp::Cursor c = data.cursor();
  uint32_t left = n;
  while (left > 0) {
    uint8_t* begin = c.Here();
    uint32_t take = c.LeftInChunk();
    if (begin == nullptr || take == 0) return wsp::kParseError;
    if (take > left) take = left;
    uint32_t written = take;
    if (how == kBase64) {
      written = M4_Base64Decode(&base64, begin, take);
    }
    if (written > 0) {
      int r = sink.Piece(begin, begin + written);
      if (r != 0) return r;
      out->size += written;
    }
    c.Skip(take);
    left -= take;
  }
  return 0;
}
