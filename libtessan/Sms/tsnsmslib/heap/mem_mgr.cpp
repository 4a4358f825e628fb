/*
 * Carves blocks off the end of holes and merges freed blocks back into the holes beside them. All
 * state sits in gHeap and in the headers inside the area, so MemMgr_Initialise must come first;
 * until then allocation gives null. Holes stay in address order, which lets one walk find both
 * neighbours of a freed block, while blocks are pushed on the front of an unordered list. Nothing
 * here locks, so calls must not overlap.
 */
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

#include <cstring>

namespace {

struct ListHead {
  uint16_t first = 0;  // offset of the first element, 0 for none
  uint16_t count = 0;
  // Bytes of all elements in the list, headers included.
  uint16_t total = 0;
};

struct Heap {
  uint8_t* base = nullptr;
  uint32_t size = 0;
  uint16_t start = 0;  // offset of the first element
  // Needs 32 bits: an aligned area of 0x10000 bytes ends at 0x10000 itself.
  uint32_t end = 0;    // offset past the last element
  ListHead holes;
  ListHead blocks;
  uint32_t highWater = 0;
};

Heap gHeap;

uint16_t Read16(uint32_t offset) {
  uint16_t value;
  std::memcpy(&value, gHeap.base + offset, sizeof value);
  return value;
}

void Write16(uint32_t offset, uint16_t value) { std::memcpy(gHeap.base + offset, &value, sizeof value); }

uint16_t NextOf(uint16_t element) { return Read16(element); }
void SetNext(uint16_t element, uint16_t next) { Write16(element, next); }
uint16_t SizeOf(uint16_t element) { return Read16(element + 2u); }
void SetSize(uint16_t element, uint16_t size) { Write16(element + 2u, size); }

// Unlinks `element` whose predecessor is `previous` (0 when it is first).
void Unlink(ListHead& list, uint16_t previous, uint16_t element) {
  // Count and total are left to the caller to adjust.
  if (previous == 0) {
    list.first = NextOf(element);
  } else {
    SetNext(previous, NextOf(element));
  }
}

// Finds `element` in the list; its predecessor goes to `previous`.
bool Find(const ListHead& list, uint16_t element, uint16_t& previous) {
  previous = 0;
  for (uint16_t at = list.first; at != 0; at = NextOf(at)) {
    if (at == element) return true;
    previous = at;
  }
  return false;
}

// The element's size must be set beforehand, since the total is raised by it.
void InsertFront(ListHead& list, uint16_t element) {
  SetNext(element, list.first);
  list.first = element;
  ++list.count;
  list.total = static_cast<uint16_t>(list.total + SizeOf(element));
}

// Inserts a hole in address order; its predecessor goes to `previous`.
void InsertByAddress(ListHead& list, uint16_t element, uint16_t& previous) {
  previous = 0;
  uint16_t at = list.first;
  while (at != 0 && at < element) {
    previous = at;
    at = NextOf(at);
  }
  SetNext(element, at);
  if (previous == 0) {
    list.first = element;
  } else {
    SetNext(previous, element);
  }
  ++list.count;
  list.total = static_cast<uint16_t>(list.total + SizeOf(element));
}

uint32_t PayloadOffset(const void* p) { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - gHeap.base); }

bool InArea(const void* p) {
  if (p == nullptr || gHeap.base == nullptr) return false;
  const auto* byte = static_cast<const uint8_t*>(p);
  return byte >= gHeap.base && byte < gHeap.base + gHeap.size;
}

}  // namespace

int MemMgr_Initialise(void* memory, uint32_t length) {
  // A refusal leaves an earlier heap as it was.
  if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & 3u) != 0 || length <= 7 || length > kMemMgrMaxArea) {
    return 0;
  }
  gHeap = Heap{};
  gHeap.base = static_cast<uint8_t*>(memory);
  gHeap.size = length & ~3u;
  // Puts the first payload, 8 bytes further on, at a multiple of 8 for either base alignment.
  gHeap.start = (reinterpret_cast<uintptr_t>(memory) & 7u) == 0 ? kMemMgrHeaderSize : kMemMgrHeaderSize + 4;
  gHeap.end = gHeap.start;
  // With an aligned base and 100 bytes, start is 8, the remaining 92 round down to 88 and end is
  // 96. An area with no room past start is still accepted, but has no hole.
  if (gHeap.size > gHeap.start) gHeap.end = gHeap.start + ((gHeap.size - gHeap.start) & ~7u);
  if (gHeap.end > gHeap.start) {
    // A hole of 0x10000 - 8 bytes still fits the 16-bit size field.
    SetSize(gHeap.start, static_cast<uint16_t>(gHeap.end - gHeap.start));
    SetNext(gHeap.start, 0);
    gHeap.holes = ListHead{gHeap.start, 1, SizeOf(gHeap.start)};
  }
  return 1;
}

// Changes nothing; it is MemMgr_Initialise that resets the heap.
void MemMgr_Terminate() {}

void* MemMgr_Allocate(uint32_t n) {
  if (gHeap.base == nullptr || n > kMemMgrMaxRequest) return nullptr;
  const int32_t low = static_cast<int32_t>(n & 0xFFFFu);
  // The signed division truncates towards zero, so a request of 0 needs 16 bytes just as 1 to 8
  // do; 9 needs 24. The largest request needs 65008, which fits 16 bits.
  uint16_t needed = static_cast<uint16_t>((low - 1) / 8 * 8 + 8 + kMemMgrHeaderSize);
  uint16_t previous = 0;
  for (uint16_t hole = gHeap.holes.first; hole != 0; previous = hole, hole = NextOf(hole)) {
    const uint16_t size = SizeOf(hole);
    if (size < needed) continue;
    if (size - needed <= 3) needed = size;
    const uint16_t rest = static_cast<uint16_t>(size - needed);
    // The hole keeps its place and links and only shrinks. A request of 10 from an 88-byte hole at
    // 8 needs 24, leaves 64 and puts the block at 72, its payload at 80.
    SetSize(hole, rest);
    gHeap.holes.total = static_cast<uint16_t>(gHeap.holes.total - needed);
    if (rest == 0) {
      // Must come before InsertFront, which overwrites the link that Unlink reads: with no rest,
      // block and hole are the same element.
      Unlink(gHeap.holes, previous, hole);
      --gHeap.holes.count;
    }
    const uint16_t block = static_cast<uint16_t>(hole + rest);
    SetSize(block, needed);
    InsertFront(gHeap.blocks, block);
    if (gHeap.blocks.total > gHeap.highWater) gHeap.highWater = gHeap.blocks.total;
    return gHeap.base + block + kMemMgrHeaderSize;
  }
  return nullptr;
}

void MemMgr_Deallocate(void* p) {
  if (!InArea(p)) return;
  const uint32_t payload = PayloadOffset(p);
  if (payload < uint32_t{gHeap.start} + kMemMgrHeaderSize) return;
  const auto element = static_cast<uint16_t>(payload - kMemMgrHeaderSize);
  uint16_t previous = 0;
  // Searching the live blocks turns away interior pointers and blocks already freed, and yields
  // the predecessor for the unlink.
  if (!Find(gHeap.blocks, element, previous)) return;
  Unlink(gHeap.blocks, previous, element);
  --gHeap.blocks.count;
  gHeap.blocks.total = static_cast<uint16_t>(gHeap.blocks.total - SizeOf(element));

  InsertByAddress(gHeap.holes, element, previous);
  const uint16_t following = NextOf(element);
  // Merging the following hole first lets the step below absorb both. Freeing 16 bytes at 24
  // between holes at 8 (16 bytes) and 40 (56 bytes) gives 72 at 24, then 88 at 8. The byte total
  // stays put, as InsertByAddress has already added the element.
  if (following != 0 && following == element + SizeOf(element)) {
    SetSize(element, static_cast<uint16_t>(SizeOf(element) + SizeOf(following)));
    SetNext(element, NextOf(following));
    --gHeap.holes.count;
  }
  if (previous != 0 && previous + SizeOf(previous) == element) {
    SetSize(previous, static_cast<uint16_t>(SizeOf(previous) + SizeOf(element)));
    SetNext(previous, NextOf(element));
    --gHeap.holes.count;
  }
}

void* MemMgr_Reallocate(void* p, uint32_t n) {
  // Old and new block exist together, so even shrinking needs a hole for the new size.
  void* fresh = MemMgr_Allocate(n);
  if (fresh == nullptr) return nullptr;
  if (p != nullptr) {
    const uint16_t capacity = MemMgr_BlockSize(p);
    // Zero means p lies outside the elements; nothing is copied or freed then.
    if (capacity != 0) {
      const uint16_t wanted = static_cast<uint16_t>(n & 0xFFFFu);
      std::memcpy(fresh, p, capacity < wanted ? capacity : wanted);
      MemMgr_Deallocate(p);
    }
  }
  return fresh;
}

// Reads the header in front of p without searching the list, so p must be a live block.
uint16_t MemMgr_BlockSize(const void* p) {
  if (!InArea(p) || PayloadOffset(p) < uint32_t{gHeap.start} + kMemMgrHeaderSize) return 0;
  return static_cast<uint16_t>(SizeOf(static_cast<uint16_t>(PayloadOffset(p) - kMemMgrHeaderSize)) - kMemMgrHeaderSize);
}

uint16_t MemMgr_BytesInHoles() { return gHeap.holes.total; }
uint16_t MemMgr_BytesInBlocks() { return gHeap.blocks.total; }
uint16_t MemMgr_BlockCount() { return gHeap.blocks.count; }
uint16_t MemMgr_HoleCount() { return gHeap.holes.count; }

uint16_t MemMgr_TotalAvailableMemory() {
  uint16_t sum = 0;
  if (gHeap.base == nullptr) return 0;
  for (uint16_t hole = gHeap.holes.first; hole != 0; hole = NextOf(hole)) {
    // A hole of 8 bytes is only a header and adds nothing.
    sum = static_cast<uint16_t>(sum + SizeOf(hole) - kMemMgrHeaderSize);
  }
  return sum;
}

uint16_t MemMgr_LargestAvailableMemory() {
  uint16_t largest = 0;
  if (gHeap.base == nullptr) return 0;
  for (uint16_t hole = gHeap.holes.first; hole != 0; hole = NextOf(hole)) {
    const uint16_t payload = static_cast<uint16_t>(SizeOf(hole) - kMemMgrHeaderSize);
    if (payload > largest) largest = payload;
  }
  return largest;
}

uint32_t MemMgr_HighWater() { return gHeap.highWater; }
// Restarts from the bytes now in use, not from zero.
void MemMgr_ResetHighWater() { gHeap.highWater = gHeap.blocks.total; }

int MemMgr_Check() {
  if (gHeap.base == nullptr) return 0;
  // Marks each 4-byte unit of the area by the list that covers it.
  static uint8_t cover[kMemMgrMaxArea / 4];
  const uint32_t units = gHeap.size / 4;
  std::memset(cover, 0, units);
  auto walk = [&](const ListHead& list, uint8_t mark, bool ordered) {
    uint32_t count = 0;
    uint32_t total = 0;
    uint32_t last_end = 0;
    for (uint16_t at = list.first; at != 0; at = NextOf(at)) {
      const uint32_t size = SizeOf(at);
      // These tests come before marking, so that no index leaves the cover table.
      if (at < gHeap.start || at + size > gHeap.end || size < kMemMgrHeaderSize || ((at - gHeap.start) & 7u) != 0 ||
          (size & 7u) != 0 || ++count > units) {
        return false;
      }
      if (ordered && last_end != 0 && at <= last_end) return false;  // out of order or adjacent
      last_end = at + size;
      for (uint32_t unit = at / 4; unit < (at + size) / 4; ++unit) {
        // A unit already marked means two elements overlap, or a list runs in a circle.
        if (cover[unit] != 0) return false;
        cover[unit] = mark;
      }
      total += size;
    }
    return count == list.count && total == list.total;
  };
  if (!walk(gHeap.holes, 1, true) || !walk(gHeap.blocks, 2, false)) return 0;
  // A unit in neither list is a lost piece of the area.
  for (uint32_t unit = gHeap.start / 4; unit < gHeap.end / 4; ++unit) {
    if (cover[unit] == 0) return 0;
  }
  return 1;
}
