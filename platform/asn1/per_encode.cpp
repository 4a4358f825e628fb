// Aligned PER (X.691) encoder driven by type descriptors.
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

// Walks a value in memory alongside its type descriptor and appends the encoded bits to a
// BitWriter. Value picks the function for the kind; Sequence, SequenceOf and Choice call back into
// it with the depth it has raised, so recursion ends at kMaxDepth. The class has no data of its
// own: what has been encoded so far lives in the writer. An error comes straight back with part of
// the value already written, and Encode then discards that output.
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

// Writes a length octet, then the fewest two's complement octets that hold v. One octet covers
// -128..127, so 127 goes as 01 7F, while 128 needs a second octet to keep its sign: 02 00 80.
int EncodeSigned(BitWriter& w, int64_t v) {
  unsigned n = 1;
  // Eight octets hold any int64_t, so the loop stops before testing n = 8, where computing the
  // limits would overflow.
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
  // An extensible type spends one bit on whether the bounds hold. Outside them the value goes out
  // as if unbounded; without extensibility it is refused before anything is written.
  if (t.extensible) {
    w.Bits(root ? 0 : 1, 1);
    if (!root) return EncodeSigned(w, x);
  } else if (!root) {
    return kConstraint;
  }
  if (t.hasLb && t.hasUb) {
    // Unsigned arithmetic keeps negative bounds from overflowing. With -5..10 the range is 16 and
    // x = 3 gives offset 8. For the full int64_t span the range wraps to 0, which the next test
    // catches.
    uint64_t range = static_cast<uint64_t>(t.ub) - static_cast<uint64_t>(t.lb) + 1;
    uint64_t off = static_cast<uint64_t>(x) - static_cast<uint64_t>(t.lb);
    if (range == 0) return EncodeSemi(w, off);
    return EncodeWhole(w, off, range);
  }
  // An upper bound alone gives no base to count from, so that case falls through to the signed
  // form.
  if (t.hasLb) return EncodeSemi(w, static_cast<uint64_t>(x) - static_cast<uint64_t>(t.lb));
  return EncodeSigned(w, x);
}

// The stored value is an index into the item list, root items first. With 3 root items out of 5,
// index 1 is coded within the root and index 4 goes as extension bit 1 and small number 1; index 5
// is unknown.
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
  // Returning here keeps a fixed empty string from adding alignment padding.
  if (Fixed(s) && n == 0) return kOk;
  // A fixed size of up to 16 bits stays at the current bit position; other sizes align before the
  // data of a chunk.
  bool align = !(Fixed(s) && n <= 16);
  return WriteChunks(w, n, s, [&](uint64_t start, uint64_t k) -> int {
    if (align) w.Align();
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
    w.Align();
    if (k) w.Octets(data + start, k);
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
    // No terminator within the field: a field of 8 octets holds at most 7 characters.
    if (n == t.size) return kConstraint;
    narrow = v;
  } else {
    const char* p;
    std::memcpy(&p, v, sizeof p);
    narrow = reinterpret_cast<const uint8_t*>(p);
    n = p ? std::strlen(p) : 0;
  }
  if (t.alphabet && !t.alphabet[0]) return kBadTable;
  // MakeAlphabet is handed this storage and returns a reference, so room has to live until the
  // chunks below are written.
  Alphabet room;
  const Alphabet& a = MakeAlphabet(t, &room);
  SizeRange s;
  ASN1_TRY(PutSizeRange(w, t, n, &s));
  if (Fixed(s) && n == 0) return kOk;
  bool align = CharsAligned(s, a);
  return WriteChunks(w, n, s, [&](uint64_t start, uint64_t k) -> int {
    if (align) w.Align();
    uint64_t end = start + k;
    if (!a.chars) {  // a contiguous range: characters code as themselves
      for (uint64_t i = start; i < end; ++i) {
        // The whole chunk is checked before any of it is written, because the copying paths below
        // don't look at the characters.
        char32_t c = wide ? char32_t{wide[i]} : char32_t{narrow[i]};
        if (c < a.lo || c > a.hi) return kBadAlphabet;
      }
      if (narrow && a.bits == 8 && w.BitCount() % 8 == 0) {
        w.Octets(narrow + start, k);
        return kOk;
      }
      uint64_t i = start;
      // Four characters go out per 64-bit write, the first in the highest bits, which is the same
      // order as one by one. Of 10 characters, two such writes take 8 and the loop below takes the
      // last 2.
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

// Number of 7-bit groups an arc needs. Zero has bit width 0, so the maximum gives it its one
// octet; 127 takes one and 128 takes two.
unsigned Septets(uint64_t arc) {
  return std::max(1u, static_cast<unsigned>(std::bit_width(arc) + 6) / 7);
}

// Highest group first, with the top bit set on all octets but the last: 2250 becomes 91 4A.
void PutArc(BitWriter& w, uint64_t arc) {
  for (unsigned i = Septets(arc); i-- > 0;)
    w.Bits(((arc >> (7 * i)) & 0x7F) | (i ? 0x80 : 0), 8);
}

int Encoder::ObjectId(BitWriter& w, const uint8_t* v) {
  Em_ObjectID id;
  std::memcpy(&id, v, sizeof id);
  if (id.count < 2 || !id.value) return kConstraint;
  // Under first arcs 0 and 1 the second must stay below 40, or the two could not be told apart
  // once merged as 40 * first + second. The sum is taken in 64 bits, since under arc 2 it can
  // exceed 32.
  if (id.value[0] > 2 || (id.value[0] < 2 && id.value[1] >= 40)) return kConstraint;
  uint64_t first = uint64_t{id.value[0]} * 40 + id.value[1];
  // Most identifiers fit a small buffer: one pass, then one copy.
  uint8_t small[64];
  size_t used = 0;
  // Returns false when the arc doesn't fit in the buffer. Nothing has reached the writer by then,
  // so the longer path below can start over. { 0 0 8 2250 0 2 } fills six octets: 00 08 91 4A 00
  // 02.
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
  // The length goes before the contents, so the arcs are measured first and written in a second
  // pass.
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

// The mark is local, so open types nest. When Value fails the open type is left unclosed, as the
// output is dropped anyway.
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
  // Presence bits sit at the top of m: root optionals first, then additions. With nOpt 2, nAdd 3
  // and m starting 10101, the shifts below leave 101, the first and third additions. Their guards
  // avoid shifts by 64.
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
    // The short circuit advances bit for optional fields alone; mandatory ones have no presence
    // bit.
    if ((f.flags & kOptional) && !((m >> (63 - bit++)) & 1)) continue;
    ASN1_TRY(Value(w, *f.type, v + f.offset, depth));
  }
  if (!adds) return kOk;
  // The bit-map has one bit for every addition the type has (X.691 19.7).
  ASN1_TRY(EncodeSmallNumber(w, nAdd - 1));
  // The map's length went out as nAdd - 1, so three additions are announced as 2.
  w.Bits(adds, nAdd);
  // Taking the highest set bit first follows table order: adds 101 of three gives top 2, then top
  // 0, which are additions 0 and 2.
  for (uint64_t left = adds; left;) {  // the additions present, in order
    unsigned top = static_cast<unsigned>(std::bit_width(left)) - 1;
    left &= ~(uint64_t{1} << top);
    const Field& f = t.fields[t.rootCount + (nAdd - 1 - top)];
    ASN1_TRY(OpenTypeOf(w, *f.type, v + f.offset, depth));
  }
  return kOk;
}

int Encoder::SequenceOf(BitWriter& w, const Type& t, const uint8_t* v, int depth) {
  // With size 0 all elements would share one address, which is harmless for NULL since it has no
  // contents.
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
  // The structure begins with a 16-bit selector counted from 1, where 0 means nothing is chosen.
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
  // Following a pointer costs a level too, so values linked in a circle end in kTooDeep.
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

}  // namespace

// Up to 63, a zero flag and six bits, written together: 5 is 0000101. Above that, a one flag and
// the form with a length octet.
int EncodeSmallNumber(BitWriter& w, uint64_t n) {
  if (n <= 63) {
    w.Bits(n, 7);
    return kOk;
  }
  w.Bits(1, 1);
  return EncodeSemi(w, n);
}

int Encode(const Type& type, const void* value, std::vector<uint8_t>* out) {
  if (!value || !out) return kBadArgument;
  BitWriter w;
  bool reuse = out->empty();  // an empty vector lends its capacity
  if (reuse) w.Buffer().swap(*out);
  Encoder e;
  int rc = e.Value(w, type, static_cast<const uint8_t*>(value), 0);
  if (rc != kOk) {
    // A vector that came with contents was not lent, so on failure it still holds them.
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

}  // namespace plat::asn1
