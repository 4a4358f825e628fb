// The base of the aligned PER codec that the encoder and the decoder
// share: the bit writer and reader, the decode arena, constrained whole
// numbers, lengths and the check of a type table.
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

using namespace per_detail;

// Swaps on a little-endian host so that the word's top bit becomes the first bit of p[0]; memcpy
// lets p have any alignment.
inline void StoreBig64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

void BitWriter::Grow(size_t octets) {
  // resize zero-fills the new octets, which keeps the rule that octets past the written ones are
  // zero.
  buf_.resize(std::max({octets, 2 * buf_.size(), size_t{256}}));
}

void BitWriter::StoreFull() {
  Room(octets_ + 8);
  StoreBig64(buf_.data() + octets_, acc_);
  octets_ += 8;
  acc_ = 0;
  accBits_ = 0;
}

// Stores all eight octets of the word but counts just the complete ones; the rest stays in acc_
// and is stored again later. With 19 bits pending, octets_ grows by 2, acc_ moves up 16 bits and 3
// bits remain. Room for the full eight is needed even when nothing is pending.
void BitWriter::Commit() {
  Room(octets_ + 8);
  StoreBig64(buf_.data() + octets_, acc_);  // zero past the bits
  unsigned whole = accBits_ / 8;
  octets_ += whole;
  acc_ = whole ? acc_ << (8 * whole) : acc_;
  accBits_ %= 8;
}

void BitWriter::Octets(const uint8_t* data, size_t n) {
  // Align and Commit together leave no pending bits, so the copy can go straight to octets_.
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

// Nested open types must be ended innermost first: closing one can move everything after its mark,
// which would leave a later mark pointing at the wrong octet.
void BitWriter::OpenEnd(size_t mark) {
  Align();
  Commit();
  // The octet taken in here is already zero, because the Commit above stored an empty word over
  // it.
  if (octets_ == mark + 1) octets_ += 1;  // an empty encoding is one zero octet
  size_t end = octets_;
  size_t n = end - mark - 1;
  if (n < 128) {
    buf_[mark] = static_cast<uint8_t>(n);
  } else if (n < k16K) {
    // The content moves up one octet to make room for a two-octet length: n = 300 gives 0x81 0x2C.
    Room(end + 1 + 8);
    std::memmove(buf_.data() + mark + 2, buf_.data() + mark + 1, n);
    octets_ += 1;
    buf_[mark] = static_cast<uint8_t>(0x80 | (n >> 8));
    buf_[mark + 1] = static_cast<uint8_t>(n);
  } else {
    // Fragments: the length determinants go between the chunks.
    std::vector<uint8_t> content(buf_.begin() + static_cast<ptrdiff_t>(mark) + 1,
                                 buf_.begin() + static_cast<ptrdiff_t>(end));
    // The content was copied out first because the fragments are written over the same place.
    // 20000 octets become 0xC1, 16384 octets, 0x8E20, then the other 3616.
    std::memset(buf_.data() + mark, 0, end - mark);
    octets_ = mark;
    WriteWholeOctets(*this, content.data(), content.size());
  }
}

std::vector<uint8_t>& BitWriter::Buffer() {
  // Bits of an incomplete octet stay in acc_ as well, so writing may go on after this call and the
  // octet is then stored again.
  if (accBits_) Commit();  // the last octet's bits stored too
  buf_.resize(octets_ + (accBits_ + 7) / 8);
  return buf_;
}

std::vector<uint8_t> BitWriter::Finish() {
  Buffer();
  if (buf_.empty()) buf_.push_back(0);
  // The buffer is moved out while octets_ keeps its count, so the writer is spent after this.
  return std::move(buf_);
}

int BitReader::BitsNear(unsigned count, uint64_t* out) {
  if (count > 64) return kBadTable;
  // Checked before pos_ moves, so a short input leaves the position as it was.
  if (count > Remaining()) return kMoreInput;
  size_t byte = pos_ / 8;
  unsigned off = static_cast<unsigned>(pos_ % 8);
  pos_ += count;
  uint64_t v = 0;
  while (count) {
    // Takes what each octet still offers: 6 bits from bit offset 5 are the low 3 bits of one
    // octet, then the top 3 of the next.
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
  // Dividing the remainder, rather than multiplying n by 8, keeps a huge n from overflowing.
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
    // rounded is compared with the whole area first, so that the subtraction cannot wrap.
    if (rounded > areaLength_ || used_ + pad > areaLength_ - rounded) return nullptr;
    uint8_t* p = area_ + used_ + pad;
    used_ += pad + rounded;
    std::memset(p, 0, rounded);
    return p;
  }
  if (rounded > cap_ || total_ > cap_ - rounded) return nullptr;
  // A first block supplied by the caller may start off an 8-byte boundary; the padding is not
  // charged to the cap.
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
  // Still at least rounded, since AllocElsewhere has checked that the cap leaves that much.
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

// Invalidates every pointer taken from heap blocks. A caller's first block is not in the list, so
// it is not freed, but it is not used again either; a caller's area is reused from its start.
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
    // The minimal octet count comes first, as count minus one. For value 300 and range 100000, n
    // is 2 and maxOctets 3, so a 2-bit 01 is written, then after alignment 0x012C. The recursion
    // ends there because maxOctets is at most 8.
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
  // The field can hold more than the range: range 5 takes 3 bits, so codes 5 to 7 are refused
  // here.
  if (range != 0 && v >= range) return kConstraint;
  *out = v;
  return kOk;
}

int EncodeLength(BitWriter& w, uint64_t n, bool bounded, uint64_t lb, uint64_t ub) {
  // An upper bound of 64K or more counts as no bound, so lb and ub are then not checked.
  SizeRange s{bounded && ub < k64K, lb, ub};
  if (s.constrained && (n < lb || n > ub)) return kConstraint;
  // From 16K on a length needs several determinants with data between them, which one call cannot
  // write.
  if (!s.constrained && n >= k16K) return kBadArgument;
  uint64_t chunk;
  bool more;
  return WriteLengthChunk(w, n, s, &chunk, &more);
}

int CheckTable(const Type& type) {
  if (type.optionalFigure) {
    unsigned n;
    // The figure is one more than the count so that 0 can mean not given: three optional root
    // fields give 4.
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

}  // namespace plat::asn1
