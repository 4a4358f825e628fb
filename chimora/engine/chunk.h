// Tagged-chunk trees in memory, read in place through byte pointers: page
// number in bits 31 to 24, byte offset in bits 23 to 0. Page 0 is the
// wavetable region, page 1 the ringtone file.
//
// Every read and seek stays inside its chunk and its page: a read that
// would pass the chunk's end reads nothing, leaves the position at the end
// and fails (0); a seek is clamped to the chunk and fails when it had to be.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chimora {

using BytePtr = uint32_t;

inline constexpr unsigned kPages = 4;
inline constexpr unsigned kPageWavetable = 0;
inline constexpr unsigned kPageFile = 1;
inline constexpr uint32_t kPageOffsetMask = 0x00FFFFFF;

void SetPageBase(unsigned page, const uint8_t* base, uint32_t size);
BytePtr SetupBytePtr(unsigned page, const uint8_t* addr);
// The address of n bytes at p, or null unless they lie inside p's page.
const uint8_t* BytePtrAddr(BytePtr p, uint32_t n);
// One byte; 0 outside the page.
uint8_t GetFromRom(BytePtr p);
// Copies n bytes; 0 (copying nothing) unless they lie inside the page.
int CopyPacked(void* dst, BytePtr p, uint32_t n);
int CopyUnpacked(void* dst, BytePtr p, uint32_t n);
// (count + 1) / 2 byte pairs, each swapped.
int SwapWords(void* dst, BytePtr p, uint32_t count);

struct Chunk {
  BytePtr pos;
  uint32_t length;
  uint8_t type[4];
  BytePtr start;
};

void Chunk_SetupMemory(Chunk* c, BytePtr p, uint32_t length);
void Chunk_Reset(Chunk* c);
void Chunk_SetLength(Chunk* c, uint32_t length);
uint32_t Chunk_Length(const Chunk* c);
uint32_t Chunk_Type(const Chunk* c);  // the four bytes, first most significant
const uint8_t* Chunk_TypeStr(const Chunk* c);
bool Chunk_TypeIs(const Chunk* c, const char* tag);
BytePtr Chunk_Ptr(const Chunk* c);
int Chunk_IsMemory(const Chunk* c);
uint32_t Chunk_FromStart(const Chunk* c);
uint32_t Chunk_ToEnd(const Chunk* c);
void Chunk_Copy(Chunk* dst, const Chunk* src);
int Chunk_ReadPacked(Chunk* c, void* dst, uint32_t n);
int Chunk_ReadUnpacked(Chunk* c, void* dst, uint32_t n);
int Chunk_ReadByte(Chunk* c, uint8_t* out);
int Chunk_ReadType(Chunk* c, uint8_t type[4]);
// MIDI's variable-length number: at most four bytes of seven bits.
int Chunk_ReadVar4(Chunk* c, uint32_t* out);
// SMAF's: b < 0x80 is b, else (b - 0x80) * 128 + c + 128.
int Chunk_ReadVar2(Chunk* c, uint32_t* out);
int Chunk_SeekCur(Chunk* c, int64_t n);
int Chunk_SeekSet(Chunk* c, uint32_t n);
int Chunk_SeekEnd(Chunk* c, uint32_t n);
// Moves the parent past the child's data.
int Chunk_Ascend(Chunk* parent, const Chunk* child);
int Chunk_Duplicate(const Chunk* c, BytePtr* pos, uint32_t* length, int* flag);
void Chunk_FreeDuplicate(const Chunk* c);

int BigEndianChunk_OpenMemory(Chunk* c, BytePtr p, uint32_t size);
int BigEndianChunk_Read_WORD(Chunk* c, uint16_t* out);
int BigEndianChunk_Read_DWORD(Chunk* c, uint32_t* out);
int BigEndianChunk_Read_LONG(Chunk* c, int32_t* out);
int BigEndianChunk_Descend(Chunk* parent, Chunk* child);
int LittleEndianChunk_OpenMemory(Chunk* c, BytePtr p, uint32_t size);
int LittleEndianChunk_Read_WORD(Chunk* c, uint16_t* out);
int LittleEndianChunk_Read_DWORD(Chunk* c, uint32_t* out);
int LittleEndianChunk_Read_LONG(Chunk* c, int32_t* out);
int LittleEndianChunk_Descend(Chunk* parent, Chunk* child);

uint16_t swap_word(uint16_t v);
uint32_t swap_dword(uint32_t v);

}  // namespace chimora
