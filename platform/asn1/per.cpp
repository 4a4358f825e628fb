// Aligned PER (X.691) encoder and decoder driven by type descriptors.
#include "platform/asn1/per.h"
#include "platform/asn1/value_access.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

namespace plat::asn1 {
namespace {

using detail::IsSigned;
using detail::LoadSigned;
using detail::LoadStringData;
using detail::LoadText;
using detail::LoadUnsigned;
using detail::StoreUnsigned;
using detail::ValidIntSize;

constexpr uint64_t k16K = 16384;
constexpr uint64_t k64K = 65536;

#define ASN1_TRY(expr)         \
  do {                         \
    int rc_ = (expr);          \
    if (rc_ != kOk) return rc_; \
  } while (0)

unsigned BitsFor(uint64_t range) {  // bits for values 0..range-1
  return range <= 1 ? 0 : static_cast<unsigned>(std::bit_width(range - 1));
}

// Constrained whole numbers, the bit-field (range 2 to 255) and the
// one- and two-octet forms (to 64K) inline.
[[gnu::always_inline]] inline int DecodeWhole(BitReader& r, uint64_t range, uint64_t* out) {
  uint64_t v;
  if (range - 2 < 254) {
    ASN1_TRY(r.Bits(BitsFor(range), &v));
  } else if (range - 256 <= k64K - 256) {
    ASN1_TRY(r.Align());
    ASN1_TRY(r.Bits(range == 256 ? 8 : 16, &v));
  } else {
    return DecodeConstrainedWhole(r, range, out);
  }
  if (v >= range) return kConstraint;
  *out = v;
  return kOk;
}

[[gnu::always_inline]] inline int EncodeWhole(BitWriter& w, uint64_t value, uint64_t range) {
  if (range - 2 < 254 && value < range) {
    w.Bits(value, BitsFor(range));
    return kOk;
  }
  if (range - 256 <= k64K - 256 && value < range) {
    w.Align();
    w.Bits(value, range == 256 ? 8 : 16);
    return kOk;
  }
  return EncodeConstrainedWhole(w, value, range);
}

unsigned OctetsFor(uint64_t v) {  // at least one
  return std::max(1u, static_cast<unsigned>(std::bit_width(v) + 7) / 8);
}


// Effective size constraint of a string or SEQUENCE OF.
struct SizeRange {
  bool constrained;  // length as a constrained whole number (ub < 64K)
  uint64_t lb;
  uint64_t ub;
};

SizeRange RootRange(const Type& t) {
  uint64_t lb = t.hasLb && t.lb > 0 ? static_cast<uint64_t>(t.lb) : 0;
  if (t.hasUb && t.ub >= 0 && static_cast<uint64_t>(t.ub) < k64K) {
    return {true, lb, static_cast<uint64_t>(t.ub)};
  }
  return {false, lb, 0};
}

bool InRoot(const Type& t, uint64_t n) {
  if (t.hasLb && t.lb > 0 && n < static_cast<uint64_t>(t.lb)) return false;
  if (t.hasUb && n > static_cast<uint64_t>(t.ub)) return false;
  return true;
}

[[gnu::always_inline]] inline int PutSizeRange(BitWriter& w, const Type& t, uint64_t n,
                                               SizeRange* range) {
  bool root = InRoot(t, n);
  if (t.extensible) {
    w.Bits(root ? 0 : 1, 1);
  } else if (!root) {
    return kConstraint;
  }
  *range = root ? RootRange(t) : SizeRange{false, 0, 0};
  return kOk;
}

[[gnu::always_inline]] inline int GetSizeRange(BitReader& r, const Type& t, SizeRange* range,
                                               bool* extended) {
  uint64_t ext = 0;
  if (t.extensible) ASN1_TRY(r.Bits(1, &ext));
  *extended = ext != 0;
  *range = ext ? SizeRange{false, 0, 0} : RootRange(t);
  return kOk;
}

bool Fixed(const SizeRange& s) { return s.constrained && s.lb == s.ub; }

// Length of the next chunk of items; *more when a fragment (of 16K
// multiples) was written and another length follows.
int WriteLengthChunk(BitWriter& w, uint64_t remaining, const SizeRange& s, uint64_t* chunk,
                     bool* more) {
  *more = false;
  if (s.constrained) {
    *chunk = remaining;
    if (s.lb == s.ub) return kOk;
    return EncodeWhole(w, remaining - s.lb, s.ub - s.lb + 1);
  }
  w.Align();
  if (remaining < 128) {
    w.Bits(remaining, 8);
    *chunk = remaining;
  } else if (remaining < k16K) {
    w.Bits(0x8000 | remaining, 16);
    *chunk = remaining;
  } else {
    uint64_t m = std::min<uint64_t>(4, remaining / k16K);
    w.Bits(0xC0 | m, 8);
    *chunk = m * k16K;
    *more = true;
  }
  return kOk;
}

// Writes n items in the chunks their length determinants give (none for a
// fixed size); emit(start, k) writes items start to start + k - 1.
template <typename Emit>
int WriteChunks(BitWriter& w, uint64_t n, const SizeRange& s, Emit emit) {
  uint64_t start = 0;
  bool more = true;
  while (more) {
    uint64_t k;
    ASN1_TRY(WriteLengthChunk(w, n - start, s, &k, &more));
    ASN1_TRY(emit(start, k));
    start += k;
  }
  return kOk;
}

[[gnu::always_inline]] inline int ReadLengthChunk(BitReader& r, const SizeRange& s, uint64_t* chunk,
                                                  bool* more) {
  *more = false;
  if (s.constrained) {
    if (s.lb == s.ub) {
      *chunk = s.lb;
      return kOk;
    }
    uint64_t v;
    ASN1_TRY(DecodeWhole(r, s.ub - s.lb + 1, &v));
    *chunk = v + s.lb;
    return kOk;
  }
  ASN1_TRY(r.Align());
  uint64_t b;
  ASN1_TRY(r.Bits(8, &b));
  if ((b & 0x80) == 0) {
    *chunk = b;
  } else if ((b & 0xC0) == 0x80) {
    uint64_t lo;
    ASN1_TRY(r.Bits(8, &lo));
    *chunk = ((b & 0x3F) << 8) | lo;
  } else {
    uint64_t m = b & 0x3F;
    if (m < 1 || m > 4) return kBadEncoding;
    *chunk = m * k16K;
    *more = true;
  }
  return kOk;
}

// Reads the items of a string: a fixed count, or length-prefixed chunks.
// align: the items start on an octet boundary; unitBits: the size of one
// item, to refuse a count the input cannot hold before reading it.
template <class Each>
int ReadChunks(BitReader& r, const SizeRange& s, bool align, uint64_t unitBits, Each each) {
  if (Fixed(s) && s.ub == 0) return kOk;
  bool more = true;
  while (more) {
    uint64_t k;
    if (Fixed(s)) {
      k = s.ub;
      more = false;
    } else {
      ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
    }
    if (align && k) ASN1_TRY(r.Align());
    if (unitBits && k > r.Remaining() / unitBits) return kMoreInput;
    ASN1_TRY(each(k));
  }
  return kOk;
}

// Stores decoded bit or octet string data (n bits or octets in bytes) as
// the type holds it: inline after a 16-bit length, or count and pointer.
template <class Alloc>
int StoreStringData(const Type& t, uint8_t* v, uint64_t n, const std::vector<uint8_t>& bytes,
                    Alloc alloc) {
  if (t.store == Store::Inline) {
    if (n > 0xFFFF || 2 + bytes.size() > t.size) return kConstraint;
    uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(v, &len, 2);
    if (!bytes.empty()) std::memcpy(v + 2, bytes.data(), bytes.size());
    return kOk;
  }
  if (n > UINT32_MAX) return kConstraint;
  Octets out{static_cast<uint32_t>(n), nullptr};  // same layout as Bits
  if (n) {
    out.value = static_cast<uint8_t*>(alloc(bytes.size()));
    if (!out.value) return kNoMemory;
    std::memcpy(out.value, bytes.data(), bytes.size());
  }
  std::memcpy(v, &out, sizeof out);
  return kOk;
}

// The octets of an open type or other length-prefixed field: in place
// when they come in one piece, else gathered in *scratch. *readable: the
// octets from *data that may be loaded, at least *n.
int ReadWholeSpan(BitReader& r, const uint8_t** data, size_t* n, std::vector<uint8_t>* scratch,
                  size_t* readable = nullptr) {
  SizeRange s{false, 0, 0};
  uint64_t k;
  bool more;
  ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
  if (k > r.Remaining() / 8) return kMoreInput;
  size_t from = r.Position() / 8;
  const uint8_t* at = r.Data() + from;
  ASN1_TRY(r.Skip(8 * k));
  if (!more) {
    *data = at;
    *n = k;
    if (readable) *readable = r.Readable() - from;
    return kOk;
  }
  scratch->assign(at, at + k);
  while (more) {
    ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
    if (k > r.Remaining() / 8) return kMoreInput;
    size_t old = scratch->size();
    scratch->resize(old + k);
    ASN1_TRY(r.Octets(scratch->data() + old, k));
  }
  *data = scratch->data();
  *n = scratch->size();
  if (readable) *readable = scratch->size();
  return kOk;
}

// k bits of data from bit `start` (a multiple of 8): whole octets, then the rest.
void WriteBitRun(BitWriter& w, const uint8_t* data, uint64_t start, uint64_t k) {
  const uint8_t* p = data + start / 8;
  uint64_t whole = k / 8;
  if (w.BitCount() % 8 == 0) {
    if (whole) w.Octets(p, whole);
  } else {
    for (uint64_t i = 0; i < whole; ++i) w.Bits(p[i], 8);
  }
  unsigned tail = static_cast<unsigned>(k % 8);
  if (tail) w.Bits(p[whole] >> (8 - tail), tail);
}

void WriteWholeOctets(BitWriter& w, const uint8_t* data, uint64_t n) {
  SizeRange s{false, 0, 0};
  uint64_t start = 0;
  bool more = true;
  while (more) {
    uint64_t k;
    WriteLengthChunk(w, n - start, s, &k, &more);
    w.Octets(data + start, k);
    start += k;
  }
}

// Character sets.
constexpr size_t kAlphabetInline = 128;
struct Alphabet {
  const char16_t* chars = nullptr;  // sorted, distinct; null for a contiguous range
  size_t count = 0;
  char32_t lo = 0, hi = 0;          // the contiguous range
  unsigned bits = 8;                // per character, aligned variant
  bool indexed = false;             // characters coded by index
  char16_t own[kAlphabetInline];
  std::vector<char16_t> big;        // alphabets larger than own
  bool Has(char32_t c) const {
    return !chars ? c >= lo && c <= hi
                  : c <= 0xFFFF && std::binary_search(chars, chars + count, static_cast<char16_t>(c));
  }
};

// The coding of a->count sorted, distinct characters at a->chars.
void SetCoding(Alphabet* a) {
  unsigned b = BitsFor(a->count);
  unsigned b2 = 1;
  while (b2 < b) b2 *= 2;
  a->bits = b2;
  char32_t top = a->count ? a->chars[a->count - 1] : 0;
  a->indexed = b2 < 32 && static_cast<uint64_t>(top) > (uint64_t{1} << b2) - 1;
}

// The sorted, distinct characters of in[0..n) and their coding.
void FillAlphabet(Alphabet* a, const char16_t* in, size_t n) {
  char16_t* out = a->own;
  if (n > kAlphabetInline) {
    a->big.resize(n);
    out = a->big.data();
  }
  if (n <= 32) {  // most alphabets are short: insertion sort
    for (size_t i = 0; i < n; ++i) {
      char16_t c = in[i];
      size_t j = i;
      for (; j > 0 && out[j - 1] > c; --j) out[j] = out[j - 1];
      out[j] = c;
    }
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
    std::sort(out, out + n);
  }
  a->chars = out;
  a->count = static_cast<size_t>(std::unique(out, out + n) - out);
  SetCoding(a);
}

const Alphabet& StaticAlphabet(std::u16string_view set) {
  auto* a = new Alphabet;  // built once, kept for the process
  FillAlphabet(a, set.data(), set.size());
  return *a;
}

// The type's alphabet: in *a, or one of the built-in sets.
const Alphabet& MakeAlphabet(const Type& t, Alphabet* a) {
  if (!t.alphabet && (t.charset == CharSet::IA5 || t.charset == CharSet::Visible ||
                      t.charset == CharSet::BMP)) {
    // Whole sets with 8 or 16 bits a character, coded as themselves.
    a->chars = nullptr;
    a->lo = t.charset == CharSet::Visible ? 32 : 0;
    a->hi = t.charset == CharSet::IA5 ? 127 : t.charset == CharSet::Visible ? 126 : 0xFFFF;
    a->bits = t.charset == CharSet::BMP ? 16 : 8;
    a->indexed = false;
    return *a;
  }
  if (t.alphabet && t.alphabetCount) {  // sorted and distinct in the table
    a->chars = t.alphabet;
    a->count = t.alphabetCount;
    SetCoding(a);
    return *a;
  }
  if (t.alphabet) {
    size_t n = 0;
    while (t.alphabet[n]) ++n;
    FillAlphabet(a, t.alphabet, n);
    return *a;
  }
  if (t.charset == CharSet::Numeric) {
    static const Alphabet& numeric = StaticAlphabet(u" 0123456789");
    return numeric;
  }
  static const Alphabet& printable = StaticAlphabet(
      u" '()+,-./0123456789:=?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return printable;
}

int CharCode(const Alphabet& a, char32_t c, uint64_t* code) {
  if (!a.chars) {
    if (!a.Has(c)) return kBadAlphabet;
    *code = c;
    return kOk;
  }
  if (c > 0xFFFF) return kBadAlphabet;
  const char16_t* end = a.chars + a.count;
  const char16_t* it = std::lower_bound(a.chars, end, static_cast<char16_t>(c));
  if (it == end || *it != c) return kBadAlphabet;
  *code = a.indexed ? static_cast<uint64_t>(it - a.chars) : c;
  return kOk;
}

int CheckedChar(const Alphabet& a, uint64_t v, char32_t* c) {
  if (a.indexed) {
    if (v >= a.count) return kBadAlphabet;
    *c = a.chars[v];
    return kOk;
  }
  char32_t ch = static_cast<char32_t>(v);
  if (!a.Has(ch)) return kBadAlphabet;
  *c = ch;
  return kOk;
}

// Characters are octet-aligned unless the string has a fixed size of at
// most 16 bits, or a length and an upper bound of less than 16 bits.
bool CharsAligned(const SizeRange& s, const Alphabet& a) {
  if (Fixed(s)) return s.ub * a.bits > 16;
  return !s.constrained || s.ub * a.bits >= 16;
}

// Whether a value of the type may take no bits at all.
bool CanBeEmpty(const Type& t, int depth) {
  if (depth > 8) return true;
  switch (t.kind) {
    case Kind::Null: return true;
    case Kind::Integer: return !t.extensible && t.hasLb && t.hasUb && t.lb == t.ub;
    case Kind::Enumerated: return !t.extensible && t.rootCount == 1;
    case Kind::BitString:
    case Kind::OctetString:
    case Kind::CharString: return !t.extensible && t.hasUb && t.ub == 0;
    case Kind::Sequence:
      if (t.extensible) return false;
      for (uint16_t i = 0; i < t.fieldCount; ++i) {
        if (t.fields[i].flags & kOptional) return false;
        if (!CanBeEmpty(*t.fields[i].type, depth + 1)) return false;
      }
      return true;
    case Kind::Choice:
      return !t.extensible && t.fieldCount == 1 && CanBeEmpty(*t.fields[0].type, depth + 1);
    case Kind::SequenceOf: return !t.extensible && t.hasUb && t.ub == 0;
    case Kind::Pointer: return t.element && CanBeEmpty(*t.element, depth + 1);
    default: return false;
  }
}

class Encoder {
 public:
  int Value(BitWriter& w, const Type& t, const uint8_t* v, int depth);

 private:
  // Each kind in a function of its own: Value stays a dispatch that
  // tail-calls them.
  [[gnu::noinline]] int Integer(BitWriter& w, const Type& t, const uint8_t* v);
  [[gnu::noinline]] int Enumerated(BitWriter& w, const Type& t, const uint8_t* v);
  [[gnu::noinline]] int BitString(BitWriter& w, const Type& t, const uint8_t* v);
  [[gnu::noinline]] int OctetString(BitWriter& w, const Type& t, const uint8_t* v);
  [[gnu::noinline]] int CharString(BitWriter& w, const Type& t, const uint8_t* v);
  [[gnu::noinline]] int ObjectId(BitWriter& w, const uint8_t* v);
  [[gnu::noinline]] int Sequence(BitWriter& w, const Type& t, const uint8_t* v, int depth);
  [[gnu::noinline]] int SequenceOf(BitWriter& w, const Type& t, const uint8_t* v, int depth);
  [[gnu::noinline]] int Choice(BitWriter& w, const Type& t, const uint8_t* v, int depth);
  int OpenTypeOf(BitWriter& w, const Type& t, const uint8_t* v, int depth);
};

int EncodeSigned(BitWriter& w, int64_t v) {
  unsigned n = 1;
  while (n < 8) {
    int64_t lo = -(int64_t{1} << (8 * n - 1));
    int64_t hi = (int64_t{1} << (8 * n - 1)) - 1;
    if (v >= lo && v <= hi) break;
    ++n;
  }
  w.Align();
  w.Bits(n, 8);
  w.Bits(static_cast<uint64_t>(v), 8 * n);
  return kOk;
}

int EncodeSemi(BitWriter& w, uint64_t v) {
  unsigned n = OctetsFor(v);
  w.Align();
  w.Bits(n, 8);
  w.Bits(v, 8 * n);
  return kOk;
}

int Encoder::Integer(BitWriter& w, const Type& t, const uint8_t* v) {
  if (!ValidIntSize(t.size)) return kBadTable;
  int64_t x = IsSigned(t) ? LoadSigned(v, t.size) : static_cast<int64_t>(LoadUnsigned(v, t.size));
  bool root = (!t.hasLb || x >= t.lb) && (!t.hasUb || x <= t.ub);
  if (t.extensible) {
    w.Bits(root ? 0 : 1, 1);
    if (!root) return EncodeSigned(w, x);
  } else if (!root) {
    return kConstraint;
  }
  if (t.hasLb && t.hasUb) {
    uint64_t range = static_cast<uint64_t>(t.ub) - static_cast<uint64_t>(t.lb) + 1;
    uint64_t off = static_cast<uint64_t>(x) - static_cast<uint64_t>(t.lb);
    if (range == 0) return EncodeSemi(w, off);
    return EncodeWhole(w, off, range);
  }
  if (t.hasLb) return EncodeSemi(w, static_cast<uint64_t>(x) - static_cast<uint64_t>(t.lb));
  return EncodeSigned(w, x);
}

int Encoder::Enumerated(BitWriter& w, const Type& t, const uint8_t* v) {
  if (!ValidIntSize(t.size) || t.rootCount == 0) return kBadTable;
  uint64_t idx = LoadUnsigned(v, t.size);
  uint16_t total = std::max(t.itemCount, t.rootCount);
  if (idx >= total) return kUnknownValue;
  if (idx < t.rootCount) {
    if (t.extensible) w.Bits(0, 1);
    return EncodeWhole(w, idx, t.rootCount);
  }
  if (!t.extensible) return kBadTable;
  w.Bits(1, 1);
  return EncodeSmallNumber(w, idx - t.rootCount);
}

int Encoder::BitString(BitWriter& w, const Type& t, const uint8_t* v) {
  uint64_t n;
  const uint8_t* data;
  ASN1_TRY(LoadStringData(t, v, &n, &data));
  SizeRange s;
  ASN1_TRY(PutSizeRange(w, t, n, &s));
  if (Fixed(s) && n == 0) return kOk;
  bool align = !(Fixed(s) && n <= 16);
  return WriteChunks(w, n, s, [&](uint64_t start, uint64_t k) -> int {
    if (align && k) w.Align();
    WriteBitRun(w, data, start, k);
    return kOk;
  });
}

int Encoder::OctetString(BitWriter& w, const Type& t, const uint8_t* v) {
  uint64_t n;
  const uint8_t* data;
  ASN1_TRY(LoadStringData(t, v, &n, &data));
  SizeRange s;
  ASN1_TRY(PutSizeRange(w, t, n, &s));
  if (Fixed(s)) {
    if (n == 0) return kOk;
    if (n > 2) {
      w.Octets(data, n);
    } else {
      for (uint64_t i = 0; i < n; ++i) w.Bits(data[i], 8);
    }
    return kOk;
  }
  return WriteChunks(w, n, s, [&](uint64_t start, uint64_t k) -> int {
    if (k) {
      w.Align();
      w.Octets(data + start, k);
    }
    return kOk;
  });
}

int Encoder::CharString(BitWriter& w, const Type& t, const uint8_t* v) {
  // The characters: BMP count and pointer, inline NUL-terminated, or a C string.
  const char16_t* wide = nullptr;
  const uint8_t* narrow = nullptr;
  uint64_t n = 0;
  if (t.charset == CharSet::BMP) {
    BmpChars b;
    std::memcpy(&b, v, sizeof b);
    if (b.length && !b.value) return kBadArgument;
    wide = b.value;
    n = b.length;
  } else if (t.store == Store::Inline) {
    n = strnlen(reinterpret_cast<const char*>(v), t.size);
    if (n == t.size) return kConstraint;
    narrow = v;
  } else {
    const char* p;
    std::memcpy(&p, v, sizeof p);
    narrow = reinterpret_cast<const uint8_t*>(p);
    n = p ? std::strlen(p) : 0;
  }
  if (t.alphabet && !t.alphabet[0]) return kBadTable;
  Alphabet room;
  const Alphabet& a = MakeAlphabet(t, &room);
  SizeRange s;
  ASN1_TRY(PutSizeRange(w, t, n, &s));
  if (Fixed(s) && n == 0) return kOk;
  bool align = CharsAligned(s, a);
  return WriteChunks(w, n, s, [&](uint64_t start, uint64_t k) -> int {
    if (align && k) w.Align();
    uint64_t end = start + k;
    if (!a.chars) {  // a contiguous range: characters code as themselves
      for (uint64_t i = start; i < end; ++i) {
        char32_t c = wide ? char32_t{wide[i]} : char32_t{narrow[i]};
        if (c < a.lo || c > a.hi) return kBadAlphabet;
      }
      if (narrow && a.bits == 8 && w.BitCount() % 8 == 0) {
        w.Octets(narrow + start, k);
        return kOk;
      }
      uint64_t i = start;
      if (wide && a.bits == 16) {
        for (; i + 4 <= end; i += 4)
          w.Bits(uint64_t{wide[i]} << 48 | uint64_t{wide[i + 1]} << 32 |
                     uint64_t{wide[i + 2]} << 16 | wide[i + 3],
                 64);
      }
      for (; i < end; ++i) w.Bits(wide ? wide[i] : narrow[i], a.bits);
      return kOk;
    }
    for (uint64_t i = start; i < end; ++i) {
      uint64_t code;
      ASN1_TRY(CharCode(a, wide ? char32_t{wide[i]} : char32_t{narrow[i]}, &code));
      w.Bits(code, a.bits);
    }
    return kOk;
  });
}

unsigned Septets(uint64_t arc) {
  return std::max(1u, static_cast<unsigned>(std::bit_width(arc) + 6) / 7);
}

void PutArc(BitWriter& w, uint64_t arc) {
  for (unsigned i = Septets(arc); i-- > 0;)
    w.Bits(((arc >> (7 * i)) & 0x7F) | (i ? 0x80 : 0), 8);
}

int Encoder::ObjectId(BitWriter& w, const uint8_t* v) {
  Em_ObjectID id;
  std::memcpy(&id, v, sizeof id);
  if (id.count < 2 || !id.value) return kConstraint;
  if (id.value[0] > 2 || (id.value[0] < 2 && id.value[1] >= 40)) return kConstraint;
  uint64_t first = uint64_t{id.value[0]} * 40 + id.value[1];
  // Most identifiers fit a small buffer: one pass, then one copy.
  uint8_t small[64];
  size_t used = 0;
  auto put = [&](uint64_t arc) {
    if (arc < 0x80 && used < sizeof small) {  // most arcs: one octet
      small[used++] = static_cast<uint8_t>(arc);
      return true;
    }
    unsigned n = Septets(arc);
    if (used + n > sizeof small) return false;
    for (unsigned i = n; i-- > 0;)
      small[used++] = static_cast<uint8_t>(((arc >> (7 * i)) & 0x7F) | (i ? 0x80 : 0));
    return true;
  };
  bool fits = put(first);
  for (uint16_t i = 2; fits && i < id.count; ++i) fits = put(id.value[i]);
  if (fits) {  // under 128 octets: a one-octet length
    w.Align();
    w.Bits(used, 8);
    w.Octets(small, used);
    return kOk;
  }
  uint64_t length = Septets(first);
  for (uint16_t i = 2; i < id.count; ++i) length += Septets(id.value[i]);
  if (length >= k16K) return kConstraint;
  uint64_t chunk;
  bool more;
  WriteLengthChunk(w, length, SizeRange{false, 0, 0}, &chunk, &more);
  PutArc(w, first);
  for (uint16_t i = 2; i < id.count; ++i) PutArc(w, id.value[i]);
  return kOk;
}

uint64_t LoadMask(const Type& t, const uint8_t* v) {
  return LoadUnsigned(v + t.maskOffset, t.maskSize);
}

// A SEQUENCE's table: root fields, then additions (only when extensible),
// and a mask wide enough for every optional field and addition.
bool CheckSequence(const Type& t, unsigned* optionalRoots) {
  *optionalRoots = 0;
  if (t.rootCount > t.fieldCount) return false;
  if (t.fieldCount > t.rootCount && !t.extensible) return false;
  unsigned roots = 0;
  bool ok = true;
  for (uint16_t i = 0; i < t.rootCount; ++i) {
    const Field& f = t.fields[i];
    ok &= f.type != nullptr && !(f.flags & kAddition);
    roots += (f.flags & kOptional) ? 1 : 0;
  }
  for (uint16_t i = t.rootCount; i < t.fieldCount; ++i) {
    const Field& f = t.fields[i];
    ok &= f.type != nullptr && (f.flags & kAddition);
  }
  if (!ok) return false;
  *optionalRoots = roots;
  unsigned bits = roots + (t.fieldCount - t.rootCount);
  if (bits == 0) return true;
  return ValidIntSize(t.maskSize) && bits <= t.maskSize * 8u;
}

// The number of optional root fields: the table's figure, or worked out.
[[gnu::always_inline]] inline bool SequenceFigure(const Type& t, unsigned* optionalRoots) {
  if (t.optionalFigure) {
    *optionalRoots = t.optionalFigure - 1u;
    return true;
  }
  return CheckSequence(t, optionalRoots);
}

// The presence mask with the first optional field's bit at bit 63.
uint64_t TopMask(const Type& t, uint64_t mask) { return mask << (64 - 8 * t.maskSize); }

int Encoder::OpenTypeOf(BitWriter& w, const Type& t, const uint8_t* v, int depth) {
  size_t mark = w.OpenBegin();
  ASN1_TRY(Value(w, t, v, depth));
  w.OpenEnd(mark);
  return kOk;
}

int Encoder::Sequence(BitWriter& w, const Type& t, const uint8_t* v, int depth) {
  unsigned nOpt;
  if (!SequenceFigure(t, &nOpt)) return kBadTable;
  uint64_t m = ValidIntSize(t.maskSize) ? TopMask(t, LoadMask(t, v)) : 0;
  unsigned nAdd = t.fieldCount - t.rootCount;
  // Presence of the additions, the first at bit nAdd - 1.
  uint64_t adds = nAdd && nOpt < 64 ? (m << nOpt) >> (64 - nAdd) : 0;
  if (t.extensible) {
    w.Bits(adds ? 1 : 0, 1);
  } else if (adds) {
    return kBadTable;
  }
  if (nOpt) w.Bits(m >> (64 - nOpt), nOpt);
  unsigned bit = 0;
  for (uint16_t i = 0; i < t.rootCount; ++i) {
    const Field& f = t.fields[i];
    if ((f.flags & kOptional) && !((m >> (63 - bit++)) & 1)) continue;
    ASN1_TRY(Value(w, *f.type, v + f.offset, depth));
  }
  if (!adds) return kOk;
  // The bit-map has one bit for every addition the type has (X.691 19.7).
  ASN1_TRY(EncodeSmallNumber(w, nAdd - 1));
  w.Bits(adds, nAdd);
  for (uint64_t left = adds; left;) {  // the additions present, in order
    unsigned top = static_cast<unsigned>(std::bit_width(left)) - 1;
    left &= ~(uint64_t{1} << top);
    const Field& f = t.fields[t.rootCount + (nAdd - 1 - top)];
    ASN1_TRY(OpenTypeOf(w, *f.type, v + f.offset, depth));
  }
  return kOk;
}

int Encoder::SequenceOf(BitWriter& w, const Type& t, const uint8_t* v, int depth) {
  if (!t.element || (t.element->size == 0 && t.element->kind != Kind::Null)) return kBadTable;
  SeqOf so;
  std::memcpy(&so, v, sizeof so);
  if (so.count && !so.value) return kBadArgument;
  const uint8_t* items = static_cast<const uint8_t*>(so.value);
  uint64_t n = so.count;
  SizeRange s;
  ASN1_TRY(PutSizeRange(w, t, n, &s));
  return WriteChunks(w, n, s, [&](uint64_t start, uint64_t k) -> int {
    for (uint64_t i = 0; i < k; ++i)
      ASN1_TRY(Value(w, *t.element, items + (start + i) * t.element->size, depth));
    return kOk;
  });
}

int Encoder::Choice(BitWriter& w, const Type& t, const uint8_t* v, int depth) {
  if (t.rootCount == 0 || t.rootCount > t.fieldCount) return kBadTable;
  uint16_t choice;
  std::memcpy(&choice, v, 2);
  if (choice == 0 || choice > t.fieldCount) return kUnknownValue;
  uint16_t idx = static_cast<uint16_t>(choice - 1);
  const Field& f = t.fields[idx];
  if (!f.type) return kBadTable;
  if (idx < t.rootCount) {
    if (t.extensible) w.Bits(0, 1);
    ASN1_TRY(EncodeWhole(w, idx, t.rootCount));
    return Value(w, *f.type, v + f.offset, depth);
  }
  if (!t.extensible) return kBadTable;
  w.Bits(1, 1);
  ASN1_TRY(EncodeSmallNumber(w, idx - t.rootCount));
  return OpenTypeOf(w, *f.type, v + f.offset, depth);
}

int Encoder::Value(BitWriter& w, const Type& t, const uint8_t* v, int depth) {
  if (++depth > kMaxDepth) return kTooDeep;
  switch (t.kind) {
    case Kind::Boolean: w.Bits(v[0] ? 1 : 0, 1); return kOk;
    case Kind::Null: return kOk;
    case Kind::Integer: return Integer(w, t, v);
    case Kind::Enumerated: return Enumerated(w, t, v);
    case Kind::BitString: return BitString(w, t, v);
    case Kind::OctetString: return OctetString(w, t, v);
    case Kind::CharString: return CharString(w, t, v);
    case Kind::ObjectId: return ObjectId(w, v);
    case Kind::Sequence: return Sequence(w, t, v, depth);
    case Kind::SequenceOf: return SequenceOf(w, t, v, depth);
    case Kind::Choice: return Choice(w, t, v, depth);
    case Kind::OpenType: {
      Octets o;
      std::memcpy(&o, v, sizeof o);
      if (o.length && !o.value) return kBadArgument;
      WriteWholeOctets(w, o.value, o.length);
      return kOk;
    }
    case Kind::Pointer: {
      if (!t.element) return kBadTable;
      const uint8_t* target;
      std::memcpy(&target, v, sizeof target);
      if (!target) return kBadArgument;
      return Value(w, *t.element, target, depth);
    }
  }
  return kBadTable;
}

class Decoder {
 public:
  explicit Decoder(Arena* arena) : arena_(arena) {}
  int Value(BitReader& r, const Type& t, uint8_t* v, int depth);

 private:
  void* Alloc(size_t n) { return arena_->Alloc(n); }
  // Each kind in a function of its own: Value stays a dispatch that
  // tail-calls them.
  [[gnu::noinline]] int Integer(BitReader& r, const Type& t, uint8_t* v);
  [[gnu::noinline]] int Enumerated(BitReader& r, const Type& t, uint8_t* v);
  [[gnu::noinline]] int BitString(BitReader& r, const Type& t, uint8_t* v);
  [[gnu::noinline]] int OctetString(BitReader& r, const Type& t, uint8_t* v);
  [[gnu::noinline]] int CharString(BitReader& r, const Type& t, uint8_t* v);
  [[gnu::noinline]] int CharStringPieces(BitReader& r, const Type& t, const Alphabet& a, const SizeRange& s,
                       bool extended, uint8_t* v);
  [[gnu::noinline]] int ObjectId(BitReader& r, uint8_t* v);
  [[gnu::noinline]] int Sequence(BitReader& r, const Type& t, uint8_t* v, int depth);
  [[gnu::noinline]] int SequenceOf(BitReader& r, const Type& t, uint8_t* v, int depth);
  [[gnu::noinline]] int Choice(BitReader& r, const Type& t, uint8_t* v, int depth);
  int OpenTypeOf(BitReader& r, const Type* t, uint8_t* v, int depth);
  [[gnu::noinline]] int OpenTypeOfLong(BitReader& r, const Type* t, uint8_t* v, int depth);
  [[gnu::noinline]] int OpenType(BitReader& r, uint8_t* v);
  [[gnu::noinline]] int Pointer(BitReader& r, const Type& t, uint8_t* v, int depth);
  Arena* arena_;
};

int DecodeSemi(BitReader& r, uint64_t* out) {
  uint64_t n;
  bool more;
  SizeRange s{false, 0, 0};
  ASN1_TRY(ReadLengthChunk(r, s, &n, &more));
  if (more || n == 0) return kBadEncoding;
  if (n > 8) return kConstraint;
  return r.Bits(static_cast<unsigned>(8 * n), out);
}

int DecodeSigned(BitReader& r, int64_t* out) {
  uint64_t n;
  bool more;
  SizeRange s{false, 0, 0};
  ASN1_TRY(ReadLengthChunk(r, s, &n, &more));
  if (more || n == 0) return kBadEncoding;
  if (n > 8) return kConstraint;
  uint64_t raw;
  ASN1_TRY(r.Bits(static_cast<unsigned>(8 * n), &raw));
  unsigned bits = static_cast<unsigned>(8 * n);
  if (bits < 64 && (raw >> (bits - 1)) & 1) raw |= ~uint64_t{0} << bits;
  *out = static_cast<int64_t>(raw);
  return kOk;
}

[[gnu::always_inline]] inline int StoreInteger(const Type& t, uint8_t* v, int64_t x) {
  // The value must fit the C field.
  if (IsSigned(t)) {
    if (t.size < 8) {
      int64_t lim = int64_t{1} << (8 * t.size - 1);
      if (x < -lim || x >= lim) return kConstraint;
    }
  } else {
    if (x < 0) return kConstraint;
    if (t.size < 8 && static_cast<uint64_t>(x) >> (8 * t.size)) return kConstraint;
  }
  StoreUnsigned(v, t.size, static_cast<uint64_t>(x));
  return kOk;
}

int Decoder::Integer(BitReader& r, const Type& t, uint8_t* v) {
  if (!ValidIntSize(t.size)) return kBadTable;
  uint64_t ext = 0;
  if (t.extensible) ASN1_TRY(r.Bits(1, &ext));
  int64_t x;
  if (ext) {
    ASN1_TRY(DecodeSigned(r, &x));
    return StoreInteger(t, v, x);
  }
  if (t.hasLb && t.hasUb) {
    uint64_t range = static_cast<uint64_t>(t.ub) - static_cast<uint64_t>(t.lb) + 1;
    uint64_t off;
    if (range == 0) {
      ASN1_TRY(DecodeSemi(r, &off));
    } else {
      ASN1_TRY(DecodeWhole(r, range, &off));
    }
    x = static_cast<int64_t>(static_cast<uint64_t>(t.lb) + off);
  } else if (t.hasLb) {
    uint64_t off;
    ASN1_TRY(DecodeSemi(r, &off));
    x = static_cast<int64_t>(static_cast<uint64_t>(t.lb) + off);
    if (x < t.lb) return kConstraint;  // wrapped
  } else {
    ASN1_TRY(DecodeSigned(r, &x));
  }
  return StoreInteger(t, v, x);
}

int Decoder::Enumerated(BitReader& r, const Type& t, uint8_t* v) {
  if (!ValidIntSize(t.size) || t.rootCount == 0) return kBadTable;
  uint64_t ext = 0;
  if (t.extensible) ASN1_TRY(r.Bits(1, &ext));
  uint64_t idx;
  if (ext) {
    uint64_t n;
    ASN1_TRY(DecodeSmallNumber(r, &n));
    idx = t.rootCount + n;  // may be an addition this table does not know
  } else {
    ASN1_TRY(DecodeWhole(r, t.rootCount, &idx));
  }
  if (t.size < 8 && idx >> (8 * t.size)) return kConstraint;
  StoreUnsigned(v, t.size, idx);
  return kOk;
}

int Decoder::BitString(BitReader& r, const Type& t, uint8_t* v) {
  SizeRange s;
  bool extended;
  ASN1_TRY(GetSizeRange(r, t, &s, &extended));
  bool align = !(Fixed(s) && s.ub <= 16);
  // One piece that fits: straight into the value.
  BitReader start = r;
  uint64_t k = s.ub;
  bool more = false;
  if (!Fixed(s)) ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
  uint64_t octets = (k + 7) / 8;
  bool inRoot = extended || InRoot(t, k);
  if (!more && inRoot && (t.store == Store::Inline ? k <= 0xFFFF && 2 + octets <= t.size
                                                   : k <= UINT32_MAX)) {
    if (align && k) ASN1_TRY(r.Align());
    if (k > r.Remaining()) return kMoreInput;
    uint8_t* dst = nullptr;
    if (t.store == Store::Inline) {
      uint16_t len = static_cast<uint16_t>(k);
      std::memcpy(v, &len, 2);
      dst = v + 2;
    } else if (k) {
      dst = static_cast<uint8_t*>(Alloc(octets));
      if (!dst) return kNoMemory;
      Bits out{static_cast<uint32_t>(k), dst};
      std::memcpy(v, &out, sizeof out);
    }
    if (!k) return kOk;
    if (r.Position() % 8 == 0) ASN1_TRY(r.Octets(dst, k / 8));
    for (uint64_t i = r.Position() % 8 == 0 ? k / 8 : 0; i < k / 8; ++i) {
      uint64_t b;
      ASN1_TRY(r.Bits(8, &b));
      dst[i] = static_cast<uint8_t>(b);
    }
    if (unsigned tail = static_cast<unsigned>(k % 8)) {
      uint64_t b;
      ASN1_TRY(r.Bits(tail, &b));
      dst[k / 8] = static_cast<uint8_t>(b << (8 - tail));
    }
    return kOk;
  }
  r = start;
  std::vector<uint8_t> bits;
  uint64_t n = 0;
  ASN1_TRY(ReadChunks(r, s, align, 1, [&](uint64_t k) -> int {
    bits.resize((n + k + 7) / 8);
    for (uint64_t i = 0; i < k; ++i, ++n) {
      uint64_t b;
      ASN1_TRY(r.Bits(1, &b));
      if (b) bits[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
    return kOk;
  }));
  if (!extended && !InRoot(t, n)) return kConstraint;
  return StoreStringData(t, v, n, bits, [this](size_t k) { return Alloc(k); });
}

int Decoder::OctetString(BitReader& r, const Type& t, uint8_t* v) {
  SizeRange s;
  bool extended;
  ASN1_TRY(GetSizeRange(r, t, &s, &extended));
  // Two octets or fewer of a fixed size are not aligned.
  bool align = !(Fixed(s) && s.ub <= 2);
  // One piece that fits: straight into the value.
  BitReader start = r;
  uint64_t k = s.ub;
  bool more = false;
  if (!Fixed(s)) ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
  bool inRoot = extended || InRoot(t, k);
  if (!more && inRoot && (t.store == Store::Inline ? k <= 0xFFFF && 2 + k <= t.size
                                                   : k <= UINT32_MAX)) {
    if (align && k) ASN1_TRY(r.Align());
    if (k > r.Remaining() / 8) return kMoreInput;
    uint8_t* dst = nullptr;
    if (t.store == Store::Inline) {
      uint16_t len = static_cast<uint16_t>(k);
      std::memcpy(v, &len, 2);
      dst = v + 2;
    } else if (k) {
      dst = static_cast<uint8_t*>(Alloc(k));
      if (!dst) return kNoMemory;
      Octets out{static_cast<uint32_t>(k), dst};
      std::memcpy(v, &out, sizeof out);
    }
    if (!k) return kOk;
    if (align) return r.Octets(dst, k);
    for (uint64_t i = 0; i < k; ++i) {
      uint64_t b;
      ASN1_TRY(r.Bits(8, &b));
      dst[i] = static_cast<uint8_t>(b);
    }
    return kOk;
  }
  r = start;
  std::vector<uint8_t> data;
  ASN1_TRY(ReadChunks(r, s, align, 8, [&](uint64_t k) -> int {
    size_t at = data.size();
    data.resize(at + k);
    if (align) return r.Octets(data.data() + at, k);
    for (uint64_t i = 0; i < k; ++i) {
      uint64_t b;
      ASN1_TRY(r.Bits(8, &b));
      data[at + i] = static_cast<uint8_t>(b);
    }
    return kOk;
  }));
  uint64_t n = data.size();
  if (!extended && !InRoot(t, n)) return kConstraint;
  return StoreStringData(t, v, n, data, [this](size_t k) { return Alloc(k); });
}

int Decoder::CharString(BitReader& r, const Type& t, uint8_t* v) {
  if (t.alphabet && !t.alphabet[0]) return kBadTable;
  Alphabet room;
  const Alphabet& a = MakeAlphabet(t, &room);
  SizeRange s;
  bool extended;
  ASN1_TRY(GetSizeRange(r, t, &s, &extended));
  // One piece that fits: straight into the value; anything else, and a
  // failed allocation, through the general path.
  BitReader start = r;
  uint64_t k = s.ub;
  bool more = false;
  if (!Fixed(s)) ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
  bool bmp = t.charset == CharSet::BMP;
  bool fits = bmp || t.store != Store::Inline || k + 1 <= t.size;
  if (more || !fits || k > UINT32_MAX || (!extended && !InRoot(t, k))) {
    r = start;
    return CharStringPieces(r, t, a, s, extended, v);
  }
  if (CharsAligned(s, a) && k) ASN1_TRY(r.Align());
  if (k > r.Remaining() / a.bits) return kMoreInput;
  char16_t* wide = nullptr;
  char* narrow = nullptr;
  if (bmp) {
    if (k) {
      wide = static_cast<char16_t*>(Alloc(k * sizeof(char16_t)));
      if (!wide) {
        r = start;
        return CharStringPieces(r, t, a, s, extended, v);
      }
    }
  } else if (t.store == Store::Inline) {
    narrow = reinterpret_cast<char*>(v);
  } else {
    narrow = static_cast<char*>(Alloc(k + 1));
    if (!narrow) {
      r = start;
      return CharStringPieces(r, t, a, s, extended, v);
    }
  }
  uint64_t i = 0;
  if (bmp && !a.chars && a.bits == 16 && a.lo == 0 && a.hi == 0xFFFF) {  // four at a time
    for (; i + 4 <= k; i += 4) {
      uint64_t four;
      ASN1_TRY(r.Bits(64, &four));
      for (unsigned j = 0; j < 4; ++j) wide[i + j] = static_cast<char16_t>(four >> (48 - 16 * j));
    }
  }
  for (; i < k; ++i) {
    uint64_t code;
    ASN1_TRY(r.Bits(a.bits, &code));
    char32_t c;
    ASN1_TRY(CheckedChar(a, code, &c));
    if (bmp) {
      wide[i] = static_cast<char16_t>(c);
    } else {
      if (c == 0 || c > 0xFF) return kBadAlphabet;  // not representable in a C string
      narrow[i] = static_cast<char>(c);
    }
  }
  if (bmp) {
    BmpChars out{static_cast<uint32_t>(k), wide};
    std::memcpy(v, &out, sizeof out);
  } else {
    narrow[k] = 0;
    if (t.store != Store::Inline) std::memcpy(v, &narrow, sizeof narrow);
  }
  return kOk;
}

int Decoder::CharStringPieces(BitReader& r, const Type& t, const Alphabet& a, const SizeRange& s,
                              bool extended, uint8_t* v) {
  std::u32string text;
  ASN1_TRY(ReadChunks(r, s, CharsAligned(s, a), a.bits, [&](uint64_t k) -> int {
    for (uint64_t i = 0; i < k; ++i) {
      uint64_t code;
      ASN1_TRY(r.Bits(a.bits, &code));
      char32_t c;
      ASN1_TRY(CheckedChar(a, code, &c));
      text.push_back(c);
    }
    return text.size() > UINT32_MAX ? kConstraint : kOk;
  }));
  uint64_t n = text.size();
  if (!extended && !InRoot(t, n)) return kConstraint;
  if (t.charset == CharSet::BMP) {
    BmpChars out{static_cast<uint32_t>(n), nullptr};
    if (n) {
      out.value = static_cast<char16_t*>(Alloc(n * sizeof(char16_t)));
      if (!out.value) return kNoMemory;
      for (uint64_t i = 0; i < n; ++i) out.value[i] = static_cast<char16_t>(text[i]);
    }
    std::memcpy(v, &out, sizeof out);
    return kOk;
  }
  for (char32_t c : text)
    if (c == 0 || c > 0xFF) return kBadAlphabet;  // not representable in a C string
  char* dst;
  if (t.store == Store::Inline) {
    if (n + 1 > t.size) return kConstraint;
    dst = reinterpret_cast<char*>(v);
  } else {
    dst = static_cast<char*>(Alloc(n + 1));
    if (!dst) return kNoMemory;
    std::memcpy(v, &dst, sizeof dst);
  }
  for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<char>(text[i]);
  dst[n] = 0;
  return kOk;
}

int Decoder::ObjectId(BitReader& r, uint8_t* v) {
  std::vector<uint8_t> scratch;
  const uint8_t* content;
  size_t length;
  ASN1_TRY(ReadWholeSpan(r, &content, &length, &scratch));
  if (length == 0) return kBadEncoding;
  // Checked, counted and (most identifiers) kept in one pass, then stored.
  uint32_t local[32];
  size_t count = 0;
  uint64_t acc = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = content[i];
    if (acc == 0 && b == 0x80) return kBadEncoding;  // leading zero septet
    acc = (acc << 7) | (b & 0x7F);
    if (acc > UINT32_MAX + uint64_t{80}) return kConstraint;
    if (b & 0x80) continue;
    if (count == 0) {
      uint64_t a0 = acc < 40 ? 0 : acc < 80 ? 1 : 2;
      local[0] = static_cast<uint32_t>(a0);
      local[1] = static_cast<uint32_t>(acc - 40 * a0);
      count = 2;
    } else {
      if (acc > UINT32_MAX) return kConstraint;
      if (count < std::size(local)) local[count] = static_cast<uint32_t>(acc);
      ++count;
    }
    acc = 0;
  }
  if (content[length - 1] & 0x80) return kBadEncoding;
  if (count > 0xFFFF) return kConstraint;
  Em_ObjectID id{static_cast<uint16_t>(count), nullptr};
  id.value = static_cast<uint32_t*>(Alloc(count * sizeof(uint32_t)));
  if (!id.value) return kNoMemory;
  if (count <= std::size(local)) {
    std::memcpy(id.value, local, count * sizeof(uint32_t));
  } else {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
      acc = (acc << 7) | (content[i] & 0x7F);
      if (content[i] & 0x80) continue;
      if (n == 0) {
        uint64_t a0 = acc < 40 ? 0 : acc < 80 ? 1 : 2;
        id.value[n++] = static_cast<uint32_t>(a0);
        id.value[n++] = static_cast<uint32_t>(acc - 40 * a0);
      } else {
        id.value[n++] = static_cast<uint32_t>(acc);
      }
      acc = 0;
    }
  }
  std::memcpy(v, &id, sizeof id);
  return kOk;
}

// An open type: decoded as t from its own octets, or skipped when t is null.
int Decoder::OpenTypeOf(BitReader& r, const Type* t, uint8_t* v, int depth) {
  ASN1_TRY(r.Align());
  if (r.Remaining() >= 8) {  // the common case: under 128 octets, read in place
    size_t at = r.Position() / 8;
    const uint8_t* p = r.Data() + at;
    size_t n = p[0];
    if (n < 128) {
      if (n > (r.Remaining() - 8) / 8) return kMoreInput;
      ASN1_TRY(r.Skip(8 * (n + 1)));
      if (!t) return kOk;
      if (n == 0) return kBadEncoding;
      BitReader sub(p + 1, n, r.Readable() - at - 1);
      return Value(sub, *t, v, depth);
    }
  }
  return OpenTypeOfLong(r, t, v, depth);
}

int Decoder::OpenTypeOfLong(BitReader& r, const Type* t, uint8_t* v, int depth) {
  std::vector<uint8_t> scratch;
  const uint8_t* bytes;
  size_t n, readable;
  ASN1_TRY(ReadWholeSpan(r, &bytes, &n, &scratch, &readable));
  if (!t) return kOk;
  if (n == 0) return kBadEncoding;
  BitReader sub(bytes, n, readable);
  return Value(sub, *t, v, depth);
}

int Decoder::Sequence(BitReader& r, const Type& t, uint8_t* v, int depth) {
  unsigned nOpt;
  if (!SequenceFigure(t, &nOpt)) return kBadTable;
  uint64_t ext = 0;
  if (t.extensible) ASN1_TRY(r.Bits(1, &ext));
  // Presence of the optional fields and additions, the first at bit 63.
  uint64_t m = 0;
  if (nOpt) {
    uint64_t b;
    ASN1_TRY(r.Bits(nOpt, &b));
    m = b << (64 - nOpt);
  }
  unsigned bit = 0;
  for (uint16_t i = 0; i < t.rootCount; ++i) {
    const Field& f = t.fields[i];
    if ((f.flags & kOptional) && !((m >> (63 - bit++)) & 1)) continue;
    ASN1_TRY(Value(r, *f.type, v + f.offset, depth));
  }
  if (ext) {
    uint64_t n;
    ASN1_TRY(DecodeSmallNumber(r, &n));
    ++n;
    if (n > r.Remaining()) return kMoreInput;
    BitReader map = r;  // the bit-map, read beside the open types after it
    ASN1_TRY(r.Skip(n));
    uint64_t known = t.fieldCount - t.rootCount;
    for (uint64_t base = 0; base < n; base += 64) {
      // Up to 64 bits of the map; addition base + j at bit take - 1 - j.
      unsigned take = static_cast<unsigned>(std::min<uint64_t>(64, n - base));
      uint64_t word;
      ASN1_TRY(map.Bits(take, &word));
      while (word) {
        unsigned top = static_cast<unsigned>(std::bit_width(word)) - 1;
        word &= ~(uint64_t{1} << top);
        uint64_t i = base + (take - 1 - top);
        if (i < known) {
          const Field& f = t.fields[t.rootCount + i];
          ASN1_TRY(OpenTypeOf(r, f.type, v + f.offset, depth));
          m |= uint64_t{1} << (63 - (nOpt + i));
        } else {
          ASN1_TRY(OpenTypeOf(r, nullptr, nullptr, depth));  // unknown addition: skipped
        }
      }
    }
  }
  if (ValidIntSize(t.maskSize)) StoreUnsigned(v + t.maskOffset, t.maskSize, m >> (64 - 8 * t.maskSize));
  return kOk;
}

int Decoder::SequenceOf(BitReader& r, const Type& t, uint8_t* v, int depth) {
  const Type* e = t.element;
  if (!e || (e->size == 0 && e->kind != Kind::Null)) return kBadTable;
  SizeRange s;
  bool extended;
  ASN1_TRY(GetSizeRange(r, t, &s, &extended));
  uint8_t* items = nullptr;
  uint64_t n = 0;
  bool more = true;
  while (more) {
    uint64_t k;
    ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
    if (k > r.Remaining() && !CanBeEmpty(*e, 0)) return kMoreInput;
    if (k == 0) continue;
    if (n + k > UINT32_MAX) return kConstraint;
    size_t elemSize = std::max<size_t>(e->size, 1);
    uint8_t* grown = static_cast<uint8_t*>(Alloc((n + k) * elemSize));
    if (!grown) return kNoMemory;
    if (n) std::memcpy(grown, items, n * elemSize);
    items = grown;
    for (uint64_t i = 0; i < k; ++i)
      ASN1_TRY(Value(r, *e, items + (n + i) * e->size, depth));
    n += k;
  }
  if (!extended && !InRoot(t, n)) return kConstraint;
  SeqOf out{static_cast<uint32_t>(n), items};
  std::memcpy(v, &out, sizeof out);
  return kOk;
}

int Decoder::Choice(BitReader& r, const Type& t, uint8_t* v, int depth) {
  if (t.rootCount == 0 || t.rootCount > t.fieldCount) return kBadTable;
  uint64_t ext = 0;
  if (t.extensible) ASN1_TRY(r.Bits(1, &ext));
  uint64_t idx;
  if (!ext) {
    ASN1_TRY(DecodeWhole(r, t.rootCount, &idx));
    uint16_t choice = static_cast<uint16_t>(idx + 1);
    std::memcpy(v, &choice, 2);
    if (!t.fields[idx].type) return kBadTable;
    return Value(r, *t.fields[idx].type, v + t.fields[idx].offset, depth);
  }
  uint64_t n;
  ASN1_TRY(DecodeSmallNumber(r, &n));
  idx = t.rootCount + n;
  if (idx + 1 > 0xFFFF) return kBadEncoding;
  uint16_t choice = static_cast<uint16_t>(idx + 1);
  std::memcpy(v, &choice, 2);
  if (idx < t.fieldCount)
    return OpenTypeOf(r, t.fields[idx].type, v + t.fields[idx].offset, depth);
  return OpenTypeOf(r, nullptr, nullptr, depth);  // unknown alternative: number kept, value skipped
}

int Decoder::Value(BitReader& r, const Type& t, uint8_t* v, int depth) {
  if (++depth > kMaxDepth) return kTooDeep;
  switch (t.kind) {
    case Kind::Boolean: {
      uint64_t b;
      ASN1_TRY(r.Bits(1, &b));
      v[0] = static_cast<uint8_t>(b);
      return kOk;
    }
    case Kind::Null: return kOk;
    case Kind::Integer: return Integer(r, t, v);
    case Kind::Enumerated: return Enumerated(r, t, v);
    case Kind::BitString: return BitString(r, t, v);
    case Kind::OctetString: return OctetString(r, t, v);
    case Kind::CharString: return CharString(r, t, v);
    case Kind::ObjectId: return ObjectId(r, v);
    case Kind::Sequence: return Sequence(r, t, v, depth);
    case Kind::SequenceOf: return SequenceOf(r, t, v, depth);
    case Kind::Choice: return Choice(r, t, v, depth);
    case Kind::OpenType: return OpenType(r, v);
    case Kind::Pointer: return Pointer(r, t, v, depth);
  }
  return kBadTable;
}

int Decoder::OpenType(BitReader& r, uint8_t* v) {
  std::vector<uint8_t> scratch;
  const uint8_t* bytes;
  size_t n;
  ASN1_TRY(ReadWholeSpan(r, &bytes, &n, &scratch));
  Octets o{static_cast<uint32_t>(n), nullptr};
  if (n) {
    o.value = static_cast<uint8_t*>(Alloc(n));
    if (!o.value) return kNoMemory;
    std::memcpy(o.value, bytes, n);
  }
  std::memcpy(v, &o, sizeof o);
  return kOk;
}

int Decoder::Pointer(BitReader& r, const Type& t, uint8_t* v, int depth) {
  if (!t.element) return kBadTable;
  uint8_t* target = static_cast<uint8_t*>(Alloc(std::max<size_t>(t.element->size, 1)));
  if (!target) return kNoMemory;
  std::memcpy(v, &target, sizeof target);
  return Value(r, *t.element, target, depth);
}

}  // namespace

inline void StoreBig64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

void BitWriter::Grow(size_t octets) {
  buf_.resize(std::max({octets, 2 * buf_.size(), size_t{256}}));
}

void BitWriter::StoreFull() {
  Room(octets_ + 8);
  StoreBig64(buf_.data() + octets_, acc_);
  octets_ += 8;
  acc_ = 0;
  accBits_ = 0;
}

void BitWriter::Commit() {
  Room(octets_ + 8);
  StoreBig64(buf_.data() + octets_, acc_);  // zero past the bits
  unsigned whole = accBits_ / 8;
  octets_ += whole;
  acc_ = whole ? acc_ << (8 * whole) : acc_;
  accBits_ %= 8;
}

void BitWriter::Octets(const uint8_t* data, size_t n) {
  Align();
  if (!n) return;
  Commit();
  Room(octets_ + n + 8);
  std::memcpy(buf_.data() + octets_, data, n);
  octets_ += n;
}

size_t BitWriter::OpenBegin() {
  Align();
  Commit();
  size_t mark = octets_;
  Room(mark + 8);
  octets_ += 1;  // room for a one-octet length
  return mark;
}

void BitWriter::OpenEnd(size_t mark) {
  Align();
  Commit();
  if (octets_ == mark + 1) octets_ += 1;  // an empty encoding is one zero octet
  size_t end = octets_;
  size_t n = end - mark - 1;
  if (n < 128) {
    buf_[mark] = static_cast<uint8_t>(n);
  } else if (n < k16K) {
    Room(end + 1 + 8);
    std::memmove(buf_.data() + mark + 2, buf_.data() + mark + 1, n);
    octets_ += 1;
    buf_[mark] = static_cast<uint8_t>(0x80 | (n >> 8));
    buf_[mark + 1] = static_cast<uint8_t>(n);
  } else {
    // Fragments: the length determinants go between the chunks.
    std::vector<uint8_t> content(buf_.begin() + static_cast<ptrdiff_t>(mark) + 1,
                                 buf_.begin() + static_cast<ptrdiff_t>(end));
    std::memset(buf_.data() + mark, 0, end - mark);
    octets_ = mark;
    WriteWholeOctets(*this, content.data(), content.size());
  }
}

std::vector<uint8_t>& BitWriter::Buffer() {
  if (accBits_) Commit();  // the last octet's bits stored too
  buf_.resize(octets_ + (accBits_ + 7) / 8);
  return buf_;
}

std::vector<uint8_t> BitWriter::Finish() {
  Buffer();
  if (buf_.empty()) buf_.push_back(0);
  return std::move(buf_);
}

int BitReader::BitsNear(unsigned count, uint64_t* out) {
  if (count > 64) return kBadTable;
  if (count > Remaining()) return kMoreInput;
  size_t byte = pos_ / 8;
  unsigned off = static_cast<unsigned>(pos_ % 8);
  pos_ += count;
  uint64_t v = 0;
  while (count) {
    unsigned avail = 8 - off;
    unsigned take = std::min(avail, count);
    v = (v << take) | ((data_[byte] >> (avail - take)) & ((1u << take) - 1));
    count -= take;
    off = 0;
    ++byte;
  }
  *out = v;
  return kOk;
}

int BitReader::Octets(uint8_t* out, size_t n) {
  if (pos_ % 8 != 0) return kBadTable;
  if (n > Remaining() / 8) return kMoreInput;
  if (n) std::memcpy(out, data_ + pos_ / 8, n);
  pos_ += 8 * n;
  return kOk;
}

int BitReader::Skip(size_t bits) {
  if (bits > Remaining()) return kMoreInput;
  pos_ += bits;
  return kOk;
}

Arena::~Arena() { Release(); }

void* Arena::AllocElsewhere(size_t n) {
  if (n > SIZE_MAX - 8) return nullptr;  // no rounding past the top
  size_t rounded = (std::max<size_t>(n, 1) + 7) / 8 * 8;
  if (area_) {
    uintptr_t base = reinterpret_cast<uintptr_t>(area_);
    size_t pad = (8 - (base + used_) % 8) % 8;
    if (rounded > areaLength_ || used_ + pad > areaLength_ - rounded) return nullptr;
    uint8_t* p = area_ + used_ + pad;
    used_ += pad + rounded;
    std::memset(p, 0, rounded);
    return p;
  }
  if (rounded > cap_ || total_ > cap_ - rounded) return nullptr;
  size_t pad = (8 - reinterpret_cast<uintptr_t>(cur_) % 8) % 8;
  if (!cur_ || left_ < pad || left_ - pad < rounded) return Grow(rounded);
  uint8_t* p = cur_ + pad;
  cur_ = p + rounded;
  left_ -= pad + rounded;
  total_ += rounded;
  std::memset(p, 0, rounded);
  return p;
}

void* Arena::Grow(size_t rounded) {
  // Blocks double from kFirstBlock; none is larger than what the cap leaves.
  size_t size = std::max(rounded, lastBlock_ ? lastBlock_ * 2 : kFirstBlock);
  size = std::min(size, cap_ - total_);
  void* mem = std::malloc(sizeof(Block) + size);
  if (!mem) return nullptr;
  Block* b = static_cast<Block*>(mem);
  b->next = blocks_;
  blocks_ = b;
  lastBlock_ = size;
  uint8_t* p = reinterpret_cast<uint8_t*>(b + 1);
  cur_ = p + rounded;
  left_ = size - rounded;
  total_ += rounded;
  std::memset(p, 0, rounded);
  return p;
}

void Arena::Release() {
  while (blocks_) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
  lastBlock_ = 0;
  cur_ = nullptr;
  left_ = 0;
  total_ = 0;
  used_ = 0;
}

int EncodeConstrainedWhole(BitWriter& w, uint64_t value, uint64_t range) {
  if (range != 0 && value >= range) return kConstraint;
  if (range == 1) return kOk;
  if (range != 0 && range <= 255) {
    w.Bits(value, BitsFor(range));
  } else if (range == 256) {
    w.Align();
    w.Bits(value, 8);
  } else if (range != 0 && range <= k64K) {
    w.Align();
    w.Bits(value, 16);
  } else {
    unsigned n = OctetsFor(value);
    unsigned maxOctets = OctetsFor(range - 1);  // range 0 stands for 2^64
    if (range == 0) maxOctets = 8;
    ASN1_TRY(EncodeConstrainedWhole(w, n - 1, maxOctets));
    w.Align();
    w.Bits(value, 8 * n);
  }
  return kOk;
}

int DecodeConstrainedWhole(BitReader& r, uint64_t range, uint64_t* out) {
  uint64_t v = 0;
  if (range == 1) {
    *out = 0;
    return kOk;
  }
  if (range != 0 && range <= 255) {
    ASN1_TRY(r.Bits(BitsFor(range), &v));
  } else if (range == 256) {
    ASN1_TRY(r.Align());
    ASN1_TRY(r.Bits(8, &v));
  } else if (range != 0 && range <= k64K) {
    ASN1_TRY(r.Align());
    ASN1_TRY(r.Bits(16, &v));
  } else {
    unsigned maxOctets = range == 0 ? 8 : OctetsFor(range - 1);
    uint64_t n;
    ASN1_TRY(DecodeConstrainedWhole(r, maxOctets, &n));
    ASN1_TRY(r.Align());
    ASN1_TRY(r.Bits(static_cast<unsigned>(8 * (n + 1)), &v));
  }
  if (range != 0 && v >= range) return kConstraint;
  *out = v;
  return kOk;
}

int EncodeLength(BitWriter& w, uint64_t n, bool bounded, uint64_t lb, uint64_t ub) {
  SizeRange s{bounded && ub < k64K, lb, ub};
  if (s.constrained && (n < lb || n > ub)) return kConstraint;
  if (!s.constrained && n >= k16K) return kBadArgument;
  uint64_t chunk;
  bool more;
  return WriteLengthChunk(w, n, s, &chunk, &more);
}

int EncodeSmallNumber(BitWriter& w, uint64_t n) {
  if (n <= 63) {
    w.Bits(n, 7);
    return kOk;
  }
  w.Bits(1, 1);
  return EncodeSemi(w, n);
}

int DecodeSmallNumber(BitReader& r, uint64_t* out) {
  uint64_t big;
  ASN1_TRY(r.Bits(1, &big));
  if (!big) return r.Bits(6, out);
  ASN1_TRY(DecodeSemi(r, out));
  if (*out > 0xFFFF) return kConstraint;  // no table has that many additions
  return kOk;
}

int CheckTable(const Type& type) {
  if (type.optionalFigure) {
    unsigned n;
    if (type.kind != Kind::Sequence || !CheckSequence(type, &n) || n + 1 != type.optionalFigure)
      return kBadTable;
  }
  if (type.alphabetCount) {
    if (type.kind != Kind::CharString || !type.alphabet) return kBadTable;
    size_t n = 0;
    for (; type.alphabet[n]; ++n)
      if (n && type.alphabet[n] <= type.alphabet[n - 1]) return kBadTable;
    if (n != type.alphabetCount) return kBadTable;
  }
  return kOk;
}

int Encode(const Type& type, const void* value, std::vector<uint8_t>* out) {
  if (!value || !out) return kBadArgument;
  BitWriter w;
  bool reuse = out->empty();  // an empty vector lends its capacity
  if (reuse) w.Buffer().swap(*out);
  Encoder e;
  int rc = e.Value(w, type, static_cast<const uint8_t*>(value), 0);
  if (rc != kOk) {
    if (reuse) {  // the capacity back, and out empty as it came
      std::vector<uint8_t>& lent = w.Buffer();
      lent.clear();
      lent.swap(*out);
    }
    return rc;
  }
  *out = w.Finish();
  return kOk;
}

int Decode(const Type& type, const uint8_t* data, size_t length, void* value, Arena* arena,
           size_t* consumed) {
  if (!value || !arena || (!data && length)) return kBadArgument;
  if (length == 0) return kMoreInput;
  std::memset(value, 0, type.size);
  BitReader r(data, length);
  Decoder d(arena);
  ASN1_TRY(d.Value(r, type, static_cast<uint8_t*>(value), 0));
  if (consumed) *consumed = std::max<size_t>(1, (r.Position() + 7) / 8);
  return kOk;
}

}  // namespace plat::asn1
