// What the aligned PER encoder and decoder share: whole numbers, size
// constraints and length chunks, string data, character sets and the
// checks of a type table.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/asn1/per.h"
#include "platform/asn1/value_access.h"

#define ASN1_TRY(expr)         \
  do {                         \
    int rc_ = (expr);          \
    if (rc_ != kOk) return rc_; \
  } while (0)

namespace plat::asn1::per_detail {

using detail::IsSigned;
using detail::LoadSigned;
using detail::LoadStringData;
using detail::LoadText;
using detail::LoadUnsigned;
using detail::StoreUnsigned;
using detail::ValidIntSize;

inline constexpr uint64_t k16K = 16384;
inline constexpr uint64_t k64K = 65536;

inline unsigned BitsFor(uint64_t range) {  // bits for values 0..range-1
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

inline unsigned OctetsFor(uint64_t v) {  // at least one
  return std::max(1u, static_cast<unsigned>(std::bit_width(v) + 7) / 8);
}

// Effective size constraint of a string or SEQUENCE OF.
struct SizeRange {
  bool constrained;  // length as a constrained whole number (ub < 64K)
  uint64_t lb;
  uint64_t ub;
};

inline SizeRange RootRange(const Type& t) {
  uint64_t lb = t.hasLb && t.lb > 0 ? static_cast<uint64_t>(t.lb) : 0;
  if (t.hasUb && t.ub >= 0 && static_cast<uint64_t>(t.ub) < k64K) {
    return {true, lb, static_cast<uint64_t>(t.ub)};
  }
  return {false, lb, 0};
}

inline bool InRoot(const Type& t, uint64_t n) {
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

inline bool Fixed(const SizeRange& s) { return s.constrained && s.lb == s.ub; }

// Length of the next chunk of items; *more when a fragment (of 16K
// multiples) was written and another length follows.
inline int WriteLengthChunk(BitWriter& w, uint64_t remaining, const SizeRange& s, uint64_t* chunk,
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
inline int WriteChunks(BitWriter& w, uint64_t n, const SizeRange& s, Emit emit) {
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
inline int ReadChunks(BitReader& r, const SizeRange& s, bool align, uint64_t unitBits, Each each) {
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
    if (align) ASN1_TRY(r.Align());
    if (unitBits && k > r.Remaining() / unitBits) return kMoreInput;
    ASN1_TRY(each(k));
  }
  return kOk;
}

// Stores decoded bit or octet string data (n bits or octets in bytes) as
// the type holds it: inline after a 16-bit length, or count and pointer.
template <class Alloc>
inline int StoreStringData(const Type& t, uint8_t* v, uint64_t n, const std::vector<uint8_t>& bytes,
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

// The destination of string data that comes in one piece (n bits or
// octets in `octets` bytes), as the type holds it: inline after a 16-bit
// length, or count and pointer to a block of its own (none for n = 0).
template <class Alloc>
inline int StringDataTarget(const Type& t, uint8_t* v, uint64_t n, uint64_t octets, Alloc alloc, uint8_t** dst) {
  *dst = nullptr;
  if (t.store == Store::Inline) {
    uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(v, &len, 2);
    *dst = v + 2;
  } else if (n) {
    *dst = static_cast<uint8_t*>(alloc(octets));
    if (!*dst) return kNoMemory;
    Octets out{static_cast<uint32_t>(n), *dst};  // same layout as Bits
    std::memcpy(v, &out, sizeof out);
  }
  return kOk;
}

// The octets of an open type or other length-prefixed field: in place
// when they come in one piece, else gathered in *scratch. *readable: the
// octets from *data that may be loaded, at least *n.
inline int ReadWholeSpan(BitReader& r, const uint8_t** data, size_t* n, std::vector<uint8_t>* scratch,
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
inline void WriteBitRun(BitWriter& w, const uint8_t* data, uint64_t start, uint64_t k) {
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

inline void WriteWholeOctets(BitWriter& w, const uint8_t* data, uint64_t n) {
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
inline constexpr size_t kAlphabetInline = 128;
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
inline void SetCoding(Alphabet* a) {
  unsigned b = BitsFor(a->count);
  unsigned b2 = 1;
  while (b2 < b) b2 *= 2;
  a->bits = b2;
  char32_t top = a->count ? a->chars[a->count - 1] : 0;
  a->indexed = b2 < 32 && static_cast<uint64_t>(top) > (uint64_t{1} << b2) - 1;
}

// The sorted, distinct characters of in[0..n) and their coding.
inline void FillAlphabet(Alphabet* a, const char16_t* in, size_t n) {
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

inline const Alphabet& StaticAlphabet(std::u16string_view set) {
  auto* a = new Alphabet;  // built once, kept for the process
  FillAlphabet(a, set.data(), set.size());
  return *a;
}

// The type's alphabet: in *a, or one of the built-in sets.
inline const Alphabet& MakeAlphabet(const Type& t, Alphabet* a) {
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

inline int CharCode(const Alphabet& a, char32_t c, uint64_t* code) {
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

inline int CheckedChar(const Alphabet& a, uint64_t v, char32_t* c) {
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
// most 16 bits, or a length and an upper bound of less than 16 bits. An
// aligned field is aligned even when it holds no character, as a string,
// octet or bit field of a variable size always is.
inline bool CharsAligned(const SizeRange& s, const Alphabet& a) {
  if (Fixed(s)) return s.ub * a.bits > 16;
  return !s.constrained || s.ub * a.bits >= 16;
}

// Whether a value of the type may take no bits at all.
inline bool CanBeEmpty(const Type& t, int depth) {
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

inline uint64_t LoadMask(const Type& t, const uint8_t* v) {
  return LoadUnsigned(v + t.maskOffset, t.maskSize);
}

// A SEQUENCE's table: root fields, then additions (only when extensible),
// and a mask wide enough for every optional field and addition.
inline bool CheckSequence(const Type& t, unsigned* optionalRoots) {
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
inline uint64_t TopMask(const Type& t, uint64_t mask) { return mask << (64 - 8 * t.maskSize); }
}  // namespace plat::asn1::per_detail
