// The engine heap: a first-fit allocator over one area of at most 64 KiB
// that the device hands over at start. Holes and blocks are two singly
// linked lists kept inside the area, linked by 16-bit offsets from its
// base; offset 0 ends a list, so the area's first 8 bytes are never handed
// out. Every element starts with a header {next, size} padded to 8 bytes,
// its size counting the header, and every payload is aligned to 8 so that
// records holding native pointers can live in it.
#pragma once

#include <cstdint>

// The largest area the 16-bit offsets can address.
inline constexpr uint32_t kMemMgrMaxArea = 0x10000;
// The largest request MemMgr_Allocate tries.
inline constexpr uint32_t kMemMgrMaxRequest = 65000;
inline constexpr uint16_t kMemMgrHeaderSize = 8;

// 1 accepted, 0 refused (null, not aligned to 4, 7 bytes or less, or above
// 0x10000). Empties both lists and makes one hole of the rest of the area
// after its first 8 bytes (12 when the base is not aligned to 8), in whole
// multiples of 8.
int MemMgr_Initialise(void* memory, uint32_t length);
void MemMgr_Terminate();

// Null above 65000 bytes. The needed size is the payload rounded up to 8
// plus the header; the first hole big enough gives it from its end, whole
// when the rest would be 3 bytes or less.
void* MemMgr_Allocate(uint32_t n);
// Allocates n first; on success copies min(capacity of p, n) bytes and
// frees p. On failure p is left alone and null is returned.
void* MemMgr_Reallocate(void* p, uint32_t n);
// Ignores null, pointers outside the area and pointers that are not a live
// block.
void MemMgr_Deallocate(void* p);

// Payload capacity of a block; 0 for null.
uint16_t MemMgr_BlockSize(const void* p);
// Byte totals of the two lists, headers included.
uint16_t MemMgr_BytesInHoles();
uint16_t MemMgr_BytesInBlocks();
uint16_t MemMgr_BlockCount();
uint16_t MemMgr_HoleCount();
// Sum over holes of their payload, and the largest one.
uint16_t MemMgr_TotalAvailableMemory();
uint16_t MemMgr_LargestAvailableMemory();

// The largest block total (headers included) since MemMgr_Initialise or
// the last reset.
uint32_t MemMgr_HighWater();
void MemMgr_ResetHighWater();

// Walks both lists and checks their invariants: elements inside the area,
// holes in ascending order and never adjacent, counts and totals matching,
// and blocks and holes tiling the area after its first bytes. 1 when all
// hold.
int MemMgr_Check();
