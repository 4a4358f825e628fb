// Aligned PER (X.691) decoder driven by type descriptors.
#include "platform/asn1/per.h"
#include "platform/asn1/per_common.h"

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

using namespace per_detail;

// Walks a tree of Type descriptors and a bit stream in step, writing each decoded value into a C
// structure at the offsets the descriptors give. Decode zeroes the structure and starts Value,
// which counts nesting and hands each kind to its own method; sequences, choices, pointers and
// typed open types come back to Value for their parts. The reader is shared state: a method begins
// at the bit where the last one stopped, so the order of calls is the order of the encoding. Data
// of variable length goes to the arena unless stored inline. A failed decode can leave earlier
// parts already written.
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

// Reads an octet count and then that many octets as one unsigned number, most significant first:
// count 2 with octets 01 00 gives 256. Callers add any lower bound themselves.
int DecodeSemi(BitReader& r, uint64_t* out) {
  uint64_t n;
  bool more;
  SizeRange s{false, 0, 0};
  ASN1_TRY(ReadLengthChunk(r, s, &n, &more));
  // A number of at most eight octets never needs a fragmented length, and zero octets hold no
  // number.
  if (more || n == 0) return kBadEncoding;
  if (n > 8) return kConstraint;
  return r.Bits(static_cast<unsigned>(8 * n), out);
}

// Takes the same form as DecodeSemi, but the octets are two's complement.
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
  // Copies the sign bit into the unused high bits: the single octet FE has bit 7 set, so bits 8 to
  // 63 are filled and the result is -2. With eight octets there is nothing to fill, and a shift by
  // 64 would be undefined.
  if (bits < 64 && (raw >> (bits - 1)) & 1) raw |= ~uint64_t{0} << bits;
  *out = static_cast<int64_t>(raw);
  return kOk;
}

[[gnu::always_inline]] inline int StoreInteger(const Type& t, uint8_t* v, int64_t x) {
  // The value must fit the C field.
  if (IsSigned(t)) {
    // An eight-byte signed field holds every int64_t, so only narrower ones need the test. For
    // size 1 the limit is 128, and -128 to 127 pass.
    if (t.size < 8) {
      int64_t lim = int64_t{1} << (8 * t.size - 1);
      if (x < -lim || x >= lim) return kConstraint;
    }
  } else {
    if (x < 0) return kConstraint;
    // Any bit left above the field's width means the value is too large: 65536 >> 16 is 1, so a
    // two-byte field refuses it. The size test comes first because a shift by 64 is undefined.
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
  // With the extension bit set the value is sent as an unconstrained signed integer, so the root
  // bounds neither shape the reading nor limit the result; only the width of the field does.
  if (ext) {
    ASN1_TRY(DecodeSigned(r, &x));
    return StoreInteger(t, v, x);
  }
  if (t.hasLb && t.hasUb) {
    // Unsigned arithmetic keeps the difference from overflowing: bounds -5 and 10 give 16 values.
    // The full 64-bit span wraps to 0 and is told apart by that.
    uint64_t range = static_cast<uint64_t>(t.ub) - static_cast<uint64_t>(t.lb) + 1;
    uint64_t off;
    if (range == 0) {
      ASN1_TRY(DecodeSemi(r, &off));
    } else {
      ASN1_TRY(DecodeWhole(r, range, &off));
    }
    // The stream carries the distance from the lower bound: bound -5 and offset 3 give -2. The sum
    // is formed unsigned, since the offset alone may exceed the signed range.
    x = static_cast<int64_t>(static_cast<uint64_t>(t.lb) + off);
  } else if (t.hasLb) {
    uint64_t off;
    ASN1_TRY(DecodeSemi(r, &off));
    x = static_cast<int64_t>(static_cast<uint64_t>(t.lb) + off);
    // The offset can be any 64-bit number, so the sum may pass INT64_MAX and come round below the
    // bound. With bound 1, an offset of 2^64 - 1 gives 0, which is refused.
    if (x < t.lb) return kConstraint;  // wrapped
  } else {
    ASN1_TRY(DecodeSigned(r, &x));
  }
  return StoreInteger(t, v, x);
}

// Stores the position of the item in the table, not a number assigned to it by the specification.
int Decoder::Enumerated(BitReader& r, const Type& t, uint8_t* v) {
  if (!ValidIntSize(t.size) || t.rootCount == 0) return kBadTable;
  uint64_t ext = 0;
  if (t.extensible) ASN1_TRY(r.Bits(1, &ext));
  uint64_t idx;
  if (ext) {
    uint64_t n;
    ASN1_TRY(DecodeSmallNumber(r, &n));
    // Additions are numbered on from the root: with three root items, addition 0 is stored as 3.
    // DecodeSmallNumber limits n to 0xFFFF, so the sum cannot wrap.
    idx = t.rootCount + n;  // may be an addition this table does not know
  } else {
    ASN1_TRY(DecodeWhole(r, t.rootCount, &idx));
  }
  if (t.size < 8 && idx >> (8 * t.size)) return kConstraint;
  StoreUnsigned(v, t.size, idx);
  return kOk;
}

// Tries a direct path for a string that comes in one piece and fits its field, and otherwise
// rewinds and gathers the pieces in a vector first.
int Decoder::BitString(BitReader& r, const Type& t, uint8_t* v) {
  SizeRange s;
  bool extended;
  ASN1_TRY(GetSizeRange(r, t, &s, &extended));
  // A fixed size of up to 16 bits follows the preceding bits directly, without padding to an octet
  // boundary.
  bool align = !(Fixed(s) && s.ub <= 16);
  // One piece that fits: straight into the value.
  BitReader start = r;
  uint64_t k = s.ub;
  bool more = false;
  // A fixed size sends no length, so k keeps the bound; otherwise the length read here replaces
  // it.
  if (!Fixed(s)) ASN1_TRY(ReadLengthChunk(r, s, &k, &more));
  uint64_t octets = (k + 7) / 8;
  bool inRoot = extended || InRoot(t, k);
  // Inline storage needs two bytes besides the data and a count of at most 0xFFFF: a field of size
  // 6 takes up to 32 bits. Other storage is limited by a 32-bit count.
  if (!more && inRoot && (t.store == Store::Inline ? k <= 0xFFFF && 2 + octets <= t.size
                                                   : k <= UINT32_MAX)) {
    if (align) ASN1_TRY(r.Align());
    // Tested before storage is requested, so a large length with little input behind it claims no
    // memory.
    if (k > r.Remaining()) return kMoreInput;
    uint8_t* dst;
    ASN1_TRY(StringDataTarget(t, v, k, octets, [this](size_t n) { return Alloc(n); }, &dst));
    if (!k) return kOk;
    if (r.Position() % 8 == 0) ASN1_TRY(r.Octets(dst, k / 8));
    // After the octet copy the position is still on a boundary, so this loop starts at its end and
    // does nothing. Off a boundary it starts at 0 and assembles each octet from the bits.
    for (uint64_t i = r.Position() % 8 == 0 ? k / 8 : 0; i < k / 8; ++i) {
      uint64_t b;
      ASN1_TRY(r.Bits(8, &b));
      dst[i] = static_cast<uint8_t>(b);
    }
    if (unsigned tail = static_cast<unsigned>(k % 8)) {
      uint64_t b;
      ASN1_TRY(r.Bits(tail, &b));
      // The last bits are moved to the top of their octet and the rest is zero: for k = 10 with
      // final bits 11, dst[1] becomes C0.
      dst[k / 8] = static_cast<uint8_t>(b << (8 - tail));
    }
    return kOk;
  }
  // Back to before the length, because ReadChunks reads the lengths itself.
  r = start;
  std::vector<uint8_t> bits;
  uint64_t n = 0;
  ASN1_TRY(ReadChunks(r, s, align, 1, [&](uint64_t k) -> int {
    // Octets added by resize are zero, so the loop only has to set the one bits. n runs on across
    // pieces, so a piece may start in the middle of an octet.
    bits.resize((n + k + 7) / 8);
    for (uint64_t i = 0; i < k; ++i, ++n) {
      uint64_t b;
      ASN1_TRY(r.Bits(1, &b));
      if (b) bits[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
    return kOk;
  }));
  // The total is known only after the last piece, so the root size is tested here and not per
  // piece.
  if (!extended && !InRoot(t, n)) return kConstraint;
  return StoreStringData(t, v, n, bits, [this](size_t k) { return Alloc(k); });
}

// Follows the same two paths as BitString, counting in octets.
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
    if (align) ASN1_TRY(r.Align());
    if (k > r.Remaining() / 8) return kMoreInput;
    uint8_t* dst;
    ASN1_TRY(StringDataTarget(t, v, k, k, [this](size_t n) { return Alloc(n); }, &dst));
    if (!k) return kOk;
    // An aligned string is copied whole. The loop after it serves only fixed sizes of one or two
    // octets, which may start at any bit.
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
  // The unit is 8 bits, so k counts octets, and each piece is appended after those already held.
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
  // A BMP value is a count and a pointer, so the inline size does not concern it. Narrow inline
  // text also needs its terminator: a field of size 5 takes four characters.
  bool fits = bmp || t.store != Store::Inline || k + 1 <= t.size;
  if (more || !fits || k > UINT32_MAX || (!extended && !InRoot(t, k))) {
    r = start;
    return CharStringPieces(r, t, a, s, extended, v);
  }
  if (CharsAligned(s, a)) ASN1_TRY(r.Align());
  if (k > r.Remaining() / a.bits) return kMoreInput;
  char16_t* wide = nullptr;
  char* narrow = nullptr;
  if (bmp) {
    if (k) {
      wide = static_cast<char16_t*>(Alloc(k * sizeof(char16_t)));
      // The general path checks all the characters before it allocates, so a bad character is
      // reported ahead of kNoMemory.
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
  // With no character table and the full 16-bit range, each code is its own character and needs no
  // check. The first of the four lies in the top 16 bits of the word; the loop below takes the up
  // to three left over.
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
    // Inline text already lies in the value; otherwise the value holds just the pointer, stored
    // once the text is complete.
    if (t.store != Store::Inline) std::memcpy(v, &narrow, sizeof narrow);
  }
  return kOk;
}

// Gathers the whole text as 32-bit characters before touching the value, since neither the total
// size nor the fit is known until the last piece is in.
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
    // The stored BMP count has 32 bits, so the limit is applied after each piece.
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
    // Inline text too long for the direct path ends up here and is refused, counting the
    // terminator.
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

// Each arc is a run of septets, most significant first, with the top bit set on all octets but the
// last. The first run holds the first two arcs together.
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
    // acc is 0 only at the start of an arc, since a leading 80 is refused and any other continuing
    // octet makes it nonzero.
    if (acc == 0 && b == 0x80) return kBadEncoding;  // leading zero septet
    acc = (acc << 7) | (b & 0x7F);
    // The first run may exceed 32 bits by 80, because 80 is subtracted when the first arc is 2.
    // Testing at every octet also keeps the next shift by 7 within 64 bits.
    if (acc > UINT32_MAX + uint64_t{80}) return kConstraint;
    if (b & 0x80) continue;
    if (count == 0) {
      // The run holds 40 times the first arc plus the second: 2A is 42, giving 1 and 2, while 88
      // 37 is 1079, giving 2 and 999. First arcs 0 and 1 allow second arcs only up to 39, so
      // everything from 80 on belongs to 2.
      uint64_t a0 = acc < 40 ? 0 : acc < 80 ? 1 : 2;
      local[0] = static_cast<uint32_t>(a0);
      local[1] = static_cast<uint32_t>(acc - 40 * a0);
      count = 2;
    } else {
      if (acc > UINT32_MAX) return kConstraint;
      // Arcs beyond the local array are still counted, because the count sizes the allocation.
      if (count < std::size(local)) local[count] = static_cast<uint32_t>(acc);
      ++count;
    }
    acc = 0;
  }
  // A set top bit on the last octet means its arc was cut short. Past this test acc is 0 and at
  // least two arcs were counted.
  if (content[length - 1] & 0x80) return kBadEncoding;
  if (count > 0xFFFF) return kConstraint;
  Em_ObjectID id{static_cast<uint16_t>(count), nullptr};
  id.value = static_cast<uint32_t*>(Alloc(count * sizeof(uint32_t)));
  if (!id.value) return kNoMemory;
  if (count <= std::size(local)) {
    std::memcpy(id.value, local, count * sizeof(uint32_t));
  } else {
    // Only identifiers of more than 32 arcs are read a second time. The first pass has checked the
    // octets, and acc starts at 0 because the last arc was complete.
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
      // The outer reader moves past the length octet and the contents before they are decoded, so
      // it ends in the right place however many of those bits the inner type uses.
      ASN1_TRY(r.Skip(8 * (n + 1)));
      if (!t) return kOk;
      // A complete encoding takes at least one octet, even for a type without bits, so zero is an
      // error here though harmless when skipping.
      if (n == 0) return kBadEncoding;
      BitReader sub(p + 1, n, r.Readable() - at - 1);
      return Value(sub, *t, v, depth);
    }
  }
  return OpenTypeOfLong(r, t, v, depth);
}

// Takes lengths of 128 and up, and fragmented ones. The octets may lie in scratch, which therefore
// has to live until Value returns.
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
    // Moves the presence bits to the top: three bits 101 set bits 63 and 61. With no optional
    // fields the shift would be by 64, hence the test around it.
    m = b << (64 - nOpt);
  }
  unsigned bit = 0;
  for (uint16_t i = 0; i < t.rootCount; ++i) {
    const Field& f = t.fields[i];
    // bit advances only for optional fields, because the left side of the test ends it for the
    // others; a mandatory field has no presence bit.
    if ((f.flags & kOptional) && !((m >> (63 - bit++)) & 1)) continue;
    ASN1_TRY(Value(r, *f.type, v + f.offset, depth));
  }
  if (ext) {
    uint64_t n;
    ASN1_TRY(DecodeSmallNumber(r, &n));
    // The count is sent less one, as a map has at least one bit.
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
      // Takes set bits from the highest down, which is the order of the open types in the stream.
      // For a three-bit map 101, top is 2 and then 0, giving additions 0 and 2.
      while (word) {
        unsigned top = static_cast<unsigned>(std::bit_width(word)) - 1;
        word &= ~(uint64_t{1} << top);
        uint64_t i = base + (take - 1 - top);
        if (i < known) {
          const Field& f = t.fields[t.rootCount + i];
          ASN1_TRY(OpenTypeOf(r, f.type, v + f.offset, depth));
          // Additions follow the optional fields in the mask: with two optional fields, addition 0
          // is bit 61.
          m |= uint64_t{1} << (63 - (nOpt + i));
        } else {
          ASN1_TRY(OpenTypeOf(r, nullptr, nullptr, depth));  // unknown addition: skipped
        }
      }
    }
  }
  // The caller's mask is the top maskSize bytes of m: bits 63 and 61 in a one-byte mask give A0.
  // Additions unknown to the table leave no trace in it.
  if (ValidIntSize(t.maskSize)) StoreUnsigned(v + t.maskOffset, t.maskSize, m >> (64 - 8 * t.maskSize));
  return kOk;
}

int Decoder::SequenceOf(BitReader& r, const Type& t, uint8_t* v, int depth) {
  const Type* e = t.element;
  // Only Null may have size 0, as its elements store nothing.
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
    // An element that cannot be empty takes at least one bit, so a count above the bits left
    // cannot be met. This stops a large count before it sizes an allocation.
    if (k > r.Remaining() && !CanBeEmpty(*e, 0)) return kMoreInput;
    if (k == 0) continue;
    if (n + k > UINT32_MAX) return kConstraint;
    // Null elements still get a nonzero allocation, while the step between elements stays e->size.
    size_t elemSize = std::max<size_t>(e->size, 1);
    // Each further piece gets a new array for all elements so far, and the earlier ones are copied
    // over. Pointers inside them stay valid because what they point to does not move.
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
    // Alternatives are numbered from 1, so 0 in a zeroed structure means that none was chosen. The
    // number is stored before the alternative is decoded.
    uint16_t choice = static_cast<uint16_t>(idx + 1);
    std::memcpy(v, &choice, 2);
    if (!t.fields[idx].type) return kBadTable;
    return Value(r, *t.fields[idx].type, v + t.fields[idx].offset, depth);
  }
  uint64_t n;
  ASN1_TRY(DecodeSmallNumber(r, &n));
  // Additions count on from the root: with four root alternatives, n = 0 is index 4 and is stored
  // as 5.
  idx = t.rootCount + n;
  if (idx + 1 > 0xFFFF) return kBadEncoding;
  uint16_t choice = static_cast<uint16_t>(idx + 1);
  std::memcpy(v, &choice, 2);
  // An added alternative is wrapped in an open type, so its length lets a decoder pass over one it
  // does not know.
  if (idx < t.fieldCount)
    return OpenTypeOf(r, t.fields[idx].type, v + t.fields[idx].offset, depth);
  return OpenTypeOf(r, nullptr, nullptr, depth);  // unknown alternative: number kept, value skipped
}

int Decoder::Value(BitReader& r, const Type& t, uint8_t* v, int depth) {
  // depth is passed by value, so it measures nesting and not the number of values: siblings start
  // from the same level. The limit stops a type that contains itself from recursing as deep as the
  // input asks.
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

// Keeps the contents undecoded, as a count and a copy in the arena, so the value does not depend
// on the input buffer or on scratch. Empty contents leave a null pointer.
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
  // An element of size 0 still gets storage, so the pointer is not null when the value is present.
  uint8_t* target = static_cast<uint8_t*>(Alloc(std::max<size_t>(t.element->size, 1)));
  if (!target) return kNoMemory;
  std::memcpy(v, &target, sizeof target);
  return Value(r, *t.element, target, depth);
}

}  // namespace

// A first bit of 0 is followed by six bits, for 0 to 63: 0000101 is 5. A first bit of 1 leads to
// the length-prefixed form.
int DecodeSmallNumber(BitReader& r, uint64_t* out) {
  uint64_t big;
  ASN1_TRY(r.Bits(1, &big));
  if (!big) return r.Bits(6, out);
  ASN1_TRY(DecodeSemi(r, out));
  if (*out > 0xFFFF) return kConstraint;  // no table has that many additions
  return kOk;
}

// Decodes one value from the start of data. Octets after it are no error; consumed tells the
// caller where it ended and is written only on success.
int Decode(const Type& type, const uint8_t* data, size_t length, void* value, Arena* arena,
           size_t* consumed) {
  if (!value || !arena || (!data && length)) return kBadArgument;
  if (length == 0) return kMoreInput;
  // Absent optional fields are never written later, so they depend on this to read as zero.
  std::memset(value, 0, type.size);
  BitReader r(data, length);
  Decoder d(arena);
  ASN1_TRY(d.Value(r, type, static_cast<uint8_t*>(value), 0));
  // A partly used octet counts as whole, so 9 bits are 2 octets. A value without bits still takes
  // one octet, which is also why empty input is refused above.
  if (consumed) *consumed = std::max<size_t>(1, (r.Position() + 7) / 8);
  return kOk;
}

}  // namespace plat::asn1
