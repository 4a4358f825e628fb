// Aligned PER (X.691) run-time: type descriptors, C representation, bit
// writer and reader, and the table-driven encoder and decoder.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Object identifier: arc count and a pointer to the arcs.
struct Em_ObjectID {
  uint16_t count;
  uint32_t* value;
};

namespace plat::asn1 {

// Status codes of the run-time; 0 is success.
enum Status : int {
  kOk = 0,
  kMoreInput = 1,      // the encoding ends before the value does
  kBadEncoding = 2,    // malformed encoding
  kConstraint = 3,     // a value or size outside the type's constraint
  kBufferTooSmall = 4, // caller's buffer or value area too small
  kNoMemory = 5,       // allocation failed or decode memory cap reached
  kBadPdu = 6,         // no such PDU number in the control table
  kBadArgument = 7,
  kTooDeep = 8,        // nesting deeper than kMaxDepth
  kBadAlphabet = 9,    // character outside the permitted alphabet
  kBadTable = 10,      // inconsistent type descriptor
  kNotInitialised = 11,
  kUnknownValue = 12,  // encoding a CHOICE or ENUMERATED number the table lacks
};

inline constexpr int kMaxDepth = 64;

// C forms of the variable-size types.
struct Octets {        // OCTET STRING, open type: count and pointer
  uint32_t length;
  uint8_t* value;
};
struct Bits {          // BIT STRING: number of bits and pointer (first bit = MSB of value[0])
  uint32_t length;
  uint8_t* value;
};
struct BmpChars {      // BMPString: count and pointer
  uint32_t length;
  char16_t* value;
};
struct SeqOf {         // SEQUENCE OF: count and pointer to packed elements
  uint32_t count;
  void* value;
};
// Fixed-size or size-bounded OCTET STRING held inline: a 16-bit length and
// the bytes (the table's size gives room for the upper bound).
template <size_t N>
struct InlineOctets {
  uint16_t length;
  uint8_t value[N];
};

enum class Kind : uint8_t {
  Boolean,     // uint8_t
  Null,        // nothing stored
  Integer,     // 1, 2, 4 or 8 bytes; signed when there is no lower bound or it is
               // negative, or in 8 bytes when extensible
  Enumerated,  // unsigned, 0-based position: root items, then additions
  BitString,   // Bits
  OctetString, // Octets, or InlineOctets when store is Inline
  CharString,  // 8-bit: char[ub + 1] inline (NUL-terminated) or char*; BMP: BmpChars
  ObjectId,    // Em_ObjectID
  Sequence,    // struct with a presence mask
  SequenceOf,  // SeqOf
  Choice,      // uint16_t 1-based alternative number at offset 0, then the value
  OpenType,    // Octets holding the complete encoding
  Pointer,     // pointer to a value of element (breaks recursive containment)
};

enum class Store : uint8_t { Pointer, Inline };
enum class CharSet : uint8_t { IA5, Numeric, Printable, Visible, BMP };

// Field flags.
inline constexpr uint8_t kOptional = 1;  // OPTIONAL or DEFAULT: has a presence bit
inline constexpr uint8_t kAddition = 2;  // extension addition (always has a presence bit)

struct Type;

struct Field {
  const char* name;
  const Type* type;
  uint32_t offset;  // in the parent's C struct
  uint8_t flags;
};

// A type descriptor. Unused members stay zero.
// - An extension group [[ ... ]] is one addition whose type is a SEQUENCE of
//   the group's components (its encoding is the same).
// - DEFAULT components are OPTIONAL ones: encoded when their bit is set.
// - ENUMERATED values are held as positions; a decoded addition that the
//   table lacks keeps its position (rootCount + index) and does not encode.
// - A decoded CHOICE alternative that the table lacks keeps its number
//   (past fieldCount), its value is skipped, and it does not encode.
// - Root components after the extension additions are not supported.
struct Type {
  const char* name;
  Kind kind;
  uint32_t size;           // bytes of the C value
  bool extensible = false; // "..." in the type, or in its value or size constraint
  bool hasLb = false;
  bool hasUb = false;
  int64_t lb = 0;          // INTEGER value range, or the SIZE range
  int64_t ub = 0;
  Store store = Store::Pointer;
  CharSet charset = CharSet::IA5;
  const char16_t* alphabet = nullptr;  // permitted alphabet, NUL-terminated
  // SEQUENCE: root fields first, then additions; CHOICE: the alternatives.
  const Field* fields = nullptr;
  uint16_t fieldCount = 0;
  uint16_t rootCount = 0;  // SEQUENCE and CHOICE root fields; ENUMERATED root items
  uint16_t itemCount = 0;  // ENUMERATED: all items (root and additions)
  uint32_t maskOffset = 0; // SEQUENCE presence mask: offset and 1, 2, 4 or 8 bytes,
  uint8_t maskSize = 0;    //   one bit per optional field and addition, from the MSB
  const Type* element = nullptr;  // SEQUENCE OF; Pointer: the pointed-to type
  const char* const* itemNames = nullptr;  // ENUMERATED: item names by position
  // Figures a table generator works out and checks (CheckTable), so that
  // the codec need not on every visit; 0 when not given.
  // SEQUENCE: 1 + the number of optional root fields, the fields and the
  // mask agreeing. Character string: the number of characters in the
  // alphabet, which are then sorted and distinct.
  uint16_t optionalFigure = 0;
  uint16_t alphabetCount = 0;
};

// Presence bit of the n-th optional field or addition in a mask of maskSize bytes.
constexpr uint64_t PresenceBit(unsigned maskSize, unsigned n) {
  return uint64_t{1} << (maskSize * 8 - 1 - n);
}

// A control table: the PDU types of one module set, indexed by PDU number.
struct ControlTable {
  const char* name;
  const Type* const* pdus;
  uint32_t pduCount;
};

class BitWriter {
 public:
  // The low count bits of value (count <= 64), MSB first: gathered in a
  // word that is stored when full.
  [[gnu::always_inline]] void Bits(uint64_t value, unsigned count) {
    uint64_t v = count ? value << (64 - count) : 0;  // left-aligned
    unsigned free = 64 - accBits_;
    if (count < free) {
      acc_ |= v >> accBits_;
      accBits_ += count;
      return;
    }
    acc_ |= v >> accBits_;
    StoreFull();
    unsigned rest = count - free;
    acc_ = rest ? v << free : 0;
    accBits_ = rest;
  }
  void Align() {
    accBits_ = (accBits_ + 7) / 8 * 8;
    if (accBits_ == 64) StoreFull();
  }
  void Octets(const uint8_t* data, size_t n);  // octet-aligned data
  // An open type written in place: OpenBegin aligns and returns a mark;
  // OpenEnd puts the length determinant of what was written since before it.
  size_t OpenBegin();
  void OpenEnd(size_t mark);
  size_t BitCount() const { return 8 * octets_ + accBits_; }
  // The complete encoding: at least one octet (X.691 10.1.3).
  std::vector<uint8_t> Finish();
  // The octets written so far.
  std::vector<uint8_t>& Buffer();

 private:
  void Room(size_t octets) {  // buf_ holds at least this many octets
    if (buf_.size() < octets) Grow(octets);
  }
  void Grow(size_t octets);
  void StoreFull();          // the full word stored after the octets
  void Commit();             // the word's whole octets stored and counted

  // Octets past the ones written are zero and may be more than needed.
  std::vector<uint8_t> buf_;
  size_t octets_ = 0;        // whole octets in buf_
  uint64_t acc_ = 0;         // the bits after them, from the MSB
  unsigned accBits_ = 0;     // < 64
};

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t octets)
      : data_(data), size_bits_(octets * 8), readable_(octets) {}
  // The octets at data, of which `readable` (at least `octets`) may be
  // loaded: an encoding inside a larger one.
  BitReader(const uint8_t* data, size_t octets, size_t readable)
      : data_(data), size_bits_(octets * 8), readable_(readable) {}
  // count <= 64; from one big-endian word when eight octets can be loaded.
  [[gnu::always_inline]] int Bits(unsigned count, uint64_t* out) {
    size_t byte = pos_ / 8;
    unsigned off = static_cast<unsigned>(pos_ % 8);
    if (count - 1 < 64 - off && byte + 8 <= readable_ && count <= size_bits_ - pos_) {
      uint64_t word;
      std::memcpy(&word, data_ + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      *out = (word << off) >> (64 - count);
      pos_ += count;
      return 0;
    }
    return BitsNear(count, out);
  }
  int Align() {
    size_t next = (pos_ + 7) / 8 * 8;
    if (next > size_bits_) return kMoreInput;
    pos_ = next;
    return kOk;
  }
  int Octets(uint8_t* out, size_t n);  // after Align
  int Skip(size_t bits);
  size_t Remaining() const { return size_bits_ - pos_; }
  size_t Position() const { return pos_; }
  const uint8_t* Data() const { return data_; }
  size_t Readable() const { return readable_; }

 private:
  int BitsNear(unsigned count, uint64_t* out);  // near the end, or count 0

  const uint8_t* data_;
  size_t size_bits_;
  size_t readable_;  // octets that may be loaded
  size_t pos_ = 0;
};

// Memory for decoded values: from a caller area, or from the heap in
// blocks that grow and are released together. Heap blocks are handed out
// by bumping a pointer: a typical decode takes one allocation.
class Arena {
 public:
  Arena(void* area, size_t length) : area_(static_cast<uint8_t*>(area)), areaLength_(length) {}
  explicit Arena(size_t cap) : cap_(cap) {}
  // Heap arena whose first block is the caller's `first` (not freed here).
  Arena(size_t cap, void* first, size_t firstLength)
      : cap_(cap), cur_(static_cast<uint8_t*>(first)), left_(firstLength) {}
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Zeroed, 8-byte aligned; null when exhausted. Bumps the current block
  // inline when it has room.
  void* Alloc(size_t n) {
    size_t rounded = ((n ? n : 1) + 7) / 8 * 8;
    if (!area_ && n <= left_ && rounded <= left_ && rounded <= cap_ - total_ &&
        reinterpret_cast<uintptr_t>(cur_) % 8 == 0) {
      uint8_t* p = cur_;
      cur_ += rounded;
      left_ -= rounded;
      total_ += rounded;
      std::memset(p, 0, rounded);
      return p;
    }
    return AllocElsewhere(n);
  }
  void Release();

  static constexpr size_t kFirstBlock = 4096;

 private:
  struct Block {
    Block* next;
  };
  void* AllocElsewhere(size_t n);
  void* Grow(size_t rounded);

  uint8_t* area_ = nullptr;
  size_t areaLength_ = 0;
  size_t used_ = 0;
  size_t cap_ = 0;
  size_t total_ = 0;     // heap bytes handed out, against cap_
  Block* blocks_ = nullptr;
  size_t lastBlock_ = 0; // size of the newest heap block
  uint8_t* cur_ = nullptr;  // free part of the current block
  size_t left_ = 0;
};

// Encode a value of a type; the output is the complete encoding.
int Encode(const Type& type, const void* value, std::vector<uint8_t>* out);
// Decode one value; *value is zeroed first; allocations go to the arena.
// *consumed receives the octets the encoding took.
int Decode(const Type& type, const uint8_t* data, size_t length, void* value, Arena* arena,
           size_t* consumed);

// kOk when the figures a type gives are the ones the codec would work out
// (a SEQUENCE's table consistent, an alphabet sorted and distinct), else
// kBadTable. The type alone, not the types of its fields.
int CheckTable(const Type& type);

// Building blocks, exposed for tests and for hand-written codecs.
int EncodeConstrainedWhole(BitWriter& w, uint64_t value, uint64_t range);  // value in 0..range-1
int DecodeConstrainedWhole(BitReader& r, uint64_t range, uint64_t* out);
int EncodeLength(BitWriter& w, uint64_t n, bool bounded, uint64_t lb, uint64_t ub);  // n < 16K if unbounded
int EncodeSmallNumber(BitWriter& w, uint64_t n);
int DecodeSmallNumber(BitReader& r, uint64_t* out);

}  // namespace plat::asn1
