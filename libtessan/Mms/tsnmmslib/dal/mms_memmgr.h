// The engine heap: every allocation of the MMS engine and of the messaging
// library's image decoders comes from one region handed over at start. Two
// block lists live inside the region, linked by 32-bit offsets from its base.
#pragma once

#include <cstddef>
#include <cstdint>

// Requests whose block is this size or more are cut from the low end of the
// highest fitting free block; smaller ones by best fit from the high end.
inline constexpr uint32_t kMmsHeapLargeBlock = 5120;
// The block header in front of every block.
inline constexpr uint32_t kMmsHeapHeader = 8;
// The region the MMS controller hands to the engine.
inline constexpr uint32_t kMmsClientHeapSize = 500000;
// That region, with room to start it on a 4-byte boundary.
extern uint8_t ga_MmsClientHeap[kMmsClientHeapSize + 4];

// 1 when the region is taken; 0 for a null or unaligned base or a size
// of 15 or less or 0xFFFFFFFF.
int MMS_MemMgr_Initialise(void* base, uint32_t size);
void* MMS_MemMgr_Allocate(uint32_t length);
void* MMS_MemMgr_Callocate(uint32_t count, uint32_t size);
void* MMS_MemMgr_Reallocate(void* pointer, uint32_t length);
// Reallocate, freeing the old block when the resize fails.
void* heap_realloc_or_free(void* pointer, uint32_t length);
void* mms_realloc_or_free(void* pointer, uint32_t length);
void* mm_realloc_or_free(void* pointer, uint32_t length);
void* MMS_MemMgr_Pack(void* pointer);
void MMS_MemMgr_Deallocate(void* pointer);
uint32_t MMS_MemMgr_BlockSize(const void* pointer);
uint32_t MMS_MemMgr_BytesInHoles();
uint32_t MMS_MemMgr_BytesInBlocks();
uint32_t MMS_MemMgr_TotalAvailableMemory();
uint32_t MMS_MemMgr_LargestAvailableMemory();
// Reports every block still in use through DeviceMemoryBlock.
void MMS_MemMgr_Terminate();

// A list's figures, for tests and diagnostics.
struct MmsHeapListInfo {
  uint32_t blocks;
  uint32_t bytes;
};
MmsHeapListInfo MMS_MemMgr_FreeList();
MmsHeapListInfo MMS_MemMgr_UsedList();
// Calls `visit` for each block of the free (used = false) or used list in
// list order, with its offset from the base and its size.
void MMS_MemMgr_Walk(bool used, void (*visit)(uint32_t offset, uint32_t size, void* ctx), void* ctx);
