/*
 * Reads tagged, length-prefixed chunks out of memory blocks through 32-bit pointers, whose top
 * byte picks a page and whose low bits are an offset into it. The shared page table must be filled
 * with SetPageBase before a pointer can be resolved, and BytePtrAddr does the bounds check the
 * copying functions rest on. A Chunk is a cursor over one range: open it, descend into a child,
 * read, then ascend to step over it. The big- and little-endian families share the same code and
 * differ only in byte order. Apart from a few helpers, results are 1 for success and 0 for
 * failure.
 */
#include "chimora/engine/chunk.h"

#include <cstring>

namespace chimora {

namespace {

// Borrowed memory: the owner must keep it alive while pointers into the page are in use.
struct Page {
  const uint8_t* base;
  uint32_t size;
};
Page Pages[kPages];

unsigned PageOf(BytePtr p) { return p >> 24; }
uint32_t OffsetOf(BytePtr p) { return p & kPageOffsetMask; }
BytePtr Advance(BytePtr p, uint32_t n) { return p + n; }  // within one page, checked by the caller

// Parses the 8-byte header, four type bytes and a length, and leaves the cursor on the body. On
// failure the length stays 0, so later reads fail too.
int OpenMemory(Chunk* c, BytePtr p, uint32_t size, bool big) {
  Chunk_Reset(c);
  c->pos = c->start = p;
  if (size < 8 || BytePtrAddr(p, size) == nullptr) return 0;
  const uint8_t* b = BytePtrAddr(p, 8);
  std::memcpy(c->type, b, 4);
  const uint32_t len = big ? (uint32_t{b[4]} << 24 | uint32_t{b[5]} << 16 | uint32_t{b[6]} << 8 | b[7])
                           : (uint32_t{b[7]} << 24 | uint32_t{b[6]} << 16 | uint32_t{b[5]} << 8 | b[4]);
  // The body must fit behind the header: with size 20, a length of 12 is accepted and 13 is
  // refused.
  if (len > size - 8) return 0;
  c->length = len;
  c->pos = c->start = Advance(p, 8);
  return 1;
}

// Opens the child at the parent's cursor and moves the parent past the header only. Chunk_Ascend
// later skips the body.
int Descend(Chunk* parent, Chunk* child, bool big) {
  const uint32_t left = Chunk_ToEnd(parent);
  if (left < 8 || !OpenMemory(child, parent->pos, left, big)) {
    Chunk_Reset(child);
    return 0;
  }
  parent->pos = Advance(parent->pos, 8);
  return 1;
}

}  // namespace

void SetPageBase(unsigned page, const uint8_t* base, uint32_t size) {
  if (page >= kPages) return;
  // The size is cut to what an offset can address, so a larger block is reachable only in its
  // first part.
  Pages[page] = {base, size > kPageOffsetMask + 1 ? kPageOffsetMask + 1 : size};
}

BytePtr SetupBytePtr(unsigned page, const uint8_t* addr) {
  // An unset page yields offset 0; BytePtrAddr then refuses the pointer as long as the page stays
  // unset.
  if (page >= kPages || Pages[page].base == nullptr) return page << 24;
  return (static_cast<BytePtr>(page) << 24) | (static_cast<uint32_t>(addr - Pages[page].base) & kPageOffsetMask);
}

const uint8_t* BytePtrAddr(BytePtr p, uint32_t n) {
  const unsigned page = PageOf(p);
  if (page >= kPages || Pages[page].base == nullptr) return nullptr;
  const uint32_t off = OffsetOf(p);
  // The first test keeps the subtraction from wrapping. In a page of 100 bytes, offset 96 with n 8
  // fails as only 4 remain, while offset 100 with n 0 passes, so an end position is valid.
  if (off > Pages[page].size || n > Pages[page].size - off) return nullptr;
  return Pages[page].base + off;
}

uint8_t GetFromRom(BytePtr p) {
  const uint8_t* b = BytePtrAddr(p, 1);
  // An unreachable address reads as 0, which the caller cannot tell from a real zero byte.
  return b != nullptr ? *b : 0;
}

int CopyPacked(void* dst, BytePtr p, uint32_t n) {
  const uint8_t* b = BytePtrAddr(p, n);
  if (b == nullptr) return 0;
  if (n != 0) std::memcpy(dst, b, n);
  return 1;
}

int CopyUnpacked(void* dst, BytePtr p, uint32_t n) { return CopyPacked(dst, p, n); }

// Swaps the bytes of each 16-bit word. The count is in bytes and rounded up to whole pairs: 5
// reads and writes 6, so dst needs that room. The two buffers must not overlap.
int SwapWords(void* dst, BytePtr p, uint32_t count) {
  const uint32_t pairs = (count + 1) / 2;
  const uint8_t* b = BytePtrAddr(p, pairs * 2);
  if (b == nullptr) return 0;
  auto* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < pairs; ++i) {
    d[2 * i] = b[2 * i + 1];
    d[2 * i + 1] = b[2 * i];
  }
  return 1;
}

void Chunk_SetupMemory(Chunk* c, BytePtr p, uint32_t length) {
  Chunk_Reset(c);
  c->pos = c->start = p;
  // A range outside its page gives an empty chunk instead of an error.
  c->length = BytePtrAddr(p, length) != nullptr ? length : 0;
}

void Chunk_Reset(Chunk* c) { *c = Chunk{}; }
void Chunk_SetLength(Chunk* c, uint32_t length) {
  if (BytePtrAddr(c->start, length) == nullptr) return;
  c->length = length;
  // If the chunk shrinks below the cursor, the cursor moves back to the new end, which keeps
  // Chunk_ToEnd from wrapping.
  if (Chunk_FromStart(c) > length) c->pos = Advance(c->start, length);
}
uint32_t Chunk_Length(const Chunk* c) { return c->length; }
uint32_t Chunk_Type(const Chunk* c) {
  return uint32_t{c->type[0]} << 24 | uint32_t{c->type[1]} << 16 | uint32_t{c->type[2]} << 8 | c->type[3];
}
const uint8_t* Chunk_TypeStr(const Chunk* c) { return c->type; }
bool Chunk_TypeIs(const Chunk* c, const char* tag) { return std::memcmp(c->type, tag, 4) == 0; }
BytePtr Chunk_Ptr(const Chunk* c) { return c->pos; }
int Chunk_IsMemory(const Chunk* c) { return c->pos != 0 ? 1 : 0; }
uint32_t Chunk_FromStart(const Chunk* c) { return c->pos - c->start; }
uint32_t Chunk_ToEnd(const Chunk* c) { return c->length - Chunk_FromStart(c); }
void Chunk_Copy(Chunk* dst, const Chunk* src) { *dst = *src; }

int Chunk_ReadPacked(Chunk* c, void* dst, uint32_t n) {
  // A read of nothing counts as a failure and leaves the cursor alone.
  if (n == 0) return 0;
  if (n > Chunk_ToEnd(c) || !CopyPacked(dst, c->pos, n)) {
    // A short read copies nothing and moves to the end, so a series of reads keeps failing instead
    // of resuming out of step.
    c->pos = Advance(c->start, c->length);
    return 0;
  }
  c->pos = Advance(c->pos, n);
  return 1;
}
int Chunk_ReadUnpacked(Chunk* c, void* dst, uint32_t n) { return Chunk_ReadPacked(c, dst, n); }
int Chunk_ReadByte(Chunk* c, uint8_t* out) { return Chunk_ReadPacked(c, out, 1); }
int Chunk_ReadType(Chunk* c, uint8_t type[4]) { return Chunk_ReadPacked(c, type, 4); }

// Seven bits a byte, highest first, with the top bit meaning more follows. 0x81 0x48 gives 1 * 128
// + 72 = 200. It stops after four bytes even if the last has its top bit set.
int Chunk_ReadVar4(Chunk* c, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!Chunk_ReadByte(c, &b)) return 0;
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  *out = v;
  return 1;
}

int Chunk_ReadVar2(Chunk* c, uint32_t* out) {
  uint8_t b = 0;
  if (!Chunk_ReadByte(c, &b)) return 0;
  if (b < 0x80) {
    *out = b;
    return 1;
  }
  // Two-byte values continue where one byte ends: 0x80 0x00 is 128, and 0x81 0x05 is 128 + 5 + 128
  // = 261.
  uint8_t d = 0;
  if (!Chunk_ReadByte(c, &d)) return 0;
  *out = (uint32_t{b} - 0x80) * 128 + d + 128;
  return 1;
}

int Chunk_SeekCur(Chunk* c, int64_t n) {
  // Signed 64-bit arithmetic, so a step back past the start shows as negative. Out-of-range
  // targets stop at the nearer end and return 0; landing exactly on the end succeeds.
  const int64_t at = static_cast<int64_t>(Chunk_FromStart(c)) + n;
  if (at < 0) {
    c->pos = c->start;
    return 0;
  }
  if (at > c->length) {
    c->pos = Advance(c->start, c->length);
    return 0;
  }
  c->pos = Advance(c->start, static_cast<uint32_t>(at));
  return 1;
}
int Chunk_SeekSet(Chunk* c, uint32_t n) { return Chunk_SeekCur(c, static_cast<int64_t>(n) - Chunk_FromStart(c)); }
int Chunk_SeekEnd(Chunk* c, uint32_t n) {
  return Chunk_SeekCur(c, static_cast<int64_t>(c->length) - n - Chunk_FromStart(c));
}

// Uses the child's length, not its cursor, so it works however much was read. The parent must not
// have moved since the descend.
int Chunk_Ascend(Chunk* parent, const Chunk* child) { return Chunk_SeekCur(parent, child->length); }

int Chunk_Duplicate(const Chunk* c, BytePtr* pos, uint32_t* length, int* flag) {
  *pos = c->pos;
  *length = Chunk_ToEnd(c);
  *flag = 0;
  // Nothing is copied: the caller gets a view of the unread rest, which is why freeing it does
  // nothing.
  return 1;
}
void Chunk_FreeDuplicate(const Chunk*) {}

uint16_t swap_word(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t swap_dword(uint32_t v) { return __builtin_bswap32(v); }

int BigEndianChunk_OpenMemory(Chunk* c, BytePtr p, uint32_t size) { return OpenMemory(c, p, size, true); }
int BigEndianChunk_Read_WORD(Chunk* c, uint16_t* out) {
  uint8_t b[2];
  if (!Chunk_ReadPacked(c, b, 2)) return 0;
  *out = static_cast<uint16_t>(b[0] << 8 | b[1]);
  return 1;
}
int BigEndianChunk_Read_DWORD(Chunk* c, uint32_t* out) {
  uint8_t b[4];
  if (!Chunk_ReadPacked(c, b, 4)) return 0;
  *out = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  return 1;
}
int BigEndianChunk_Read_LONG(Chunk* c, int32_t* out) {
  uint32_t v = 0;
  if (!BigEndianChunk_Read_DWORD(c, &v)) return 0;
  *out = static_cast<int32_t>(v);
  return 1;
}
int BigEndianChunk_Descend(Chunk* parent, Chunk* child) { return Descend(parent, child, true); }

int LittleEndianChunk_OpenMemory(Chunk* c, BytePtr p, uint32_t size) { return OpenMemory(c, p, size, false); }
int LittleEndianChunk_Read_WORD(Chunk* c, uint16_t* out) {
  uint16_t v = 0;
  // Reads in big-endian order and then swaps: bytes 0x34 0x12 give 0x3412, then 0x1234.
  if (!BigEndianChunk_Read_WORD(c, &v)) return 0;
  *out = swap_word(v);
  return 1;
}
int LittleEndianChunk_Read_DWORD(Chunk* c, uint32_t* out) {
  uint32_t v = 0;
  if (!BigEndianChunk_Read_DWORD(c, &v)) return 0;
  *out = swap_dword(v);
  return 1;
}
int LittleEndianChunk_Read_LONG(Chunk* c, int32_t* out) {
  uint32_t v = 0;
  if (!LittleEndianChunk_Read_DWORD(c, &v)) return 0;
  *out = static_cast<int32_t>(v);
  return 1;
}
int LittleEndianChunk_Descend(Chunk* parent, Chunk* child) { return Descend(parent, child, false); }

}  // namespace chimora
