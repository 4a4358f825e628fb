// The kit's relocatable heap: blocks reached through handles (slots of a
// master-pointer table), moved by compaction while unlocked. Every word of
// the area is 32 bits: slots, master words, free-list and region links
// hold offsets in the heap's address space (the main area from 0, the
// extra region after it), never host pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// A handle: the address of its master slot.
using HZN32MID = uint32_t*;
inline constexpr HZN32MID kNoMID = nullptr;

inline constexpr uint32_t kHZN32MasterSlots = 7680;
inline constexpr uint32_t kHZN32MasterBytes = kHZN32MasterSlots * 4;
inline constexpr uint32_t kHZN32HeaderBytes = 12;
// The table, one minimal free block and the region word.
inline constexpr uint32_t kHZN32MinimumBytes = kHZN32MasterBytes + kHZN32HeaderBytes + 4;
// The least the kit asks for.
inline constexpr uint32_t kMemMinimumHeapBytes = 89600;
// A full compaction.
inline constexpr uint32_t kHZN32CompactAll = 0xFFFFFFFFu;

constexpr uint32_t HZN32USEDSIZE_TO_BLOCKSIZE(uint32_t used) { return (used + 15u) & ~3u; }

struct HZN32Heap {
  uint8_t* base;
  uint32_t size;
  uint8_t* extraBase;
  uint32_t extraSize;
  uint32_t sentinel[3];  // size 0, prev (last free block), next (first free block)
  uint32_t nextSlot;
  uint32_t scanStart;
};

// Handle operations; each takes kNoMID and then does nothing.
HZN32MID HZN32AllocMID(uint32_t size, int mayFail);
int HZN32ResizeMID(HZN32MID mid, uint32_t size, int mayFail);
void HZN32FreeMID(HZN32MID mid);
HZN32MID HZN32MemIncUseCount(HZN32MID mid);
HZN32MID HZN32MemDecUseCount(HZN32MID mid);
uint32_t HZN32MemGetUseCount(HZN32MID mid);
void* HZN32LockMID(HZN32MID mid);
void* HZN32LockMIDHigh(HZN32MID mid);
// As HZN32LockMIDHigh, searching the whole block walk, the extra region
// included, for the highest free block that fits.
void* HZN32LockMIDHighAnyRegion(HZN32MID mid);
HZN32MID HZN32UnlockMID(HZN32MID mid);
uint32_t HZN32MemGetLockCount(HZN32MID mid);
void* HZN32GetMIDData(HZN32MID mid);
uint32_t HZN32GetMIDSize(HZN32MID mid);

// Keeps a block in place for a scope while calls in between may allocate.
class HZN32Lock {
 public:
  explicit HZN32Lock(HZN32MID mid) : mid_(mid) { HZN32LockMID(mid_); }
  ~HZN32Lock() { HZN32UnlockMID(mid_); }
  HZN32Lock(const HZN32Lock&) = delete;
  HZN32Lock& operator=(const HZN32Lock&) = delete;

 private:
  HZN32MID mid_;
};

// Heap management.
void MemCreateHeap(void* area, uint32_t length);
void HZN32InitHeap(void* area, uint32_t length);
void MemDestroyHeap();
void HZN32AddRegion(void* area, uint32_t length);
int HZN32RemoveRegion();
uint32_t HZN32FreeBytes();
uint32_t HZN32HeapBytes();
uint32_t HZN32MasterSlotCount();
void HZN32CompactHeap(uint32_t wanted);
// A handle as a 32-bit word (slot index + 1, 0 for kNoMID), and back.
uint32_t HZN32MIDIndex(HZN32MID mid);
HZN32MID HZN32MIDFromIndex(uint32_t index);

// The purge hook: asks the rest of the kit to give memory back; 1 when the
// free total grew.
int MemPurge(uint32_t wanted);

// Diagnostics through the kit's debug print.
int HZN32CheckHeap();
void HZN32ReportHeap(int verbose);

// The heap's address space, for the diagnostics.
namespace hzn32 {
uint8_t* At(uint32_t offset);
uint32_t OffsetOf(const void* address);
bool InHeap(uint32_t offset);
}  // namespace hzn32
