/*
 * Carves one caller-supplied region into blocks and keeps each block on a free or a used list.
 * Allocation picks a free block, splits it if the rest is worth keeping, and pushes the result on
 * the used list; deallocation must find the block there before it goes back and merges with its
 * neighbours. Links and sizes sit in the eight bytes before each payload, so a write ahead of a
 * payload damages the lists themselves. Until MMS_MemMgr_Initialise has run, allocation returns
 * null.
 */
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"

// Blocks are cut at 8-byte steps from the start, and the records in them
// hold host pointers: the region starts on the host's widest alignment.
alignas(alignof(std::max_align_t)) uint8_t ga_MmsClientHeap[kMmsClientHeapSize + 4];

namespace {

// The byte figure sums whole blocks, headers included, so merging two blocks leaves it unchanged.
struct HeapList {
  uint32_t first;  // offset of the first block; 0 (the base) is none
  uint32_t count;
  uint32_t bytes;
};

struct Heap {
  uint8_t* base = nullptr;
  uint32_t size = 0;
  HeapList free{};
  HeapList used{};
} g;

// A header is two 32-bit words: the next block's offset, then the block's size with its header.
uint32_t Next(uint32_t off) {
  uint32_t v;
  std::memcpy(&v, g.base + off, 4);
  return v;
}
void SetNext(uint32_t off, uint32_t v) { std::memcpy(g.base + off, &v, 4); }
uint32_t Size(uint32_t off) {
  uint32_t v;
  std::memcpy(&v, g.base + off + 4, 4);
  return v;
}
void SetSize(uint32_t off, uint32_t v) { std::memcpy(g.base + off + 4, &v, 4); }

// Rounds the payload up to 8 and adds the 8-byte header: 1 to 8 bytes give 16, 9 bytes give 24.
uint32_t BlockSizeFor(uint32_t n) { return ((n - 1U) & ~7U) + 16U; }

bool Inside(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return g.base != nullptr && b >= g.base && b < g.base + g.size;
}

// The block of a caller's pointer, as an offset; 0 when it is no block.
uint32_t OffsetOf(const void* p) {
  if (p == nullptr || !Inside(p)) return 0;
  const auto off = static_cast<uint32_t>(static_cast<const uint8_t*>(p) - g.base);
  // The first block starts at offset 8, so no payload lies below 16. This checks the range alone;
  // whether a used block really starts there is settled by TakeUsed.
  return off >= 2 * kMmsHeapHeader ? off - kMmsHeapHeader : 0;
}

void* PointerOf(uint32_t off) { return g.base + off + kMmsHeapHeader; }

// Newest first. The size must already be in the header, since the total is read from it.
void PushUsed(uint32_t off) {
  SetNext(off, g.used.first);
  g.used.first = off;
  ++g.used.count;
  g.used.bytes += Size(off);
}

// Takes the block off the used list; false when it is not there.
bool TakeUsed(uint32_t off) {
  // Compares offsets along the list before touching the block, so a stray pointer or a second free
  // changes nothing.
  uint32_t prev = 0;
  for (uint32_t b = g.used.first; b != 0; prev = b, b = Next(b)) {
    if (b != off) continue;
    if (prev == 0) g.used.first = Next(b); else SetNext(prev, Next(b));
    --g.used.count;
    g.used.bytes -= Size(b);
    return true;
  }
  return false;
}

// Inserts a block into the free list in address order and merges it with
// its neighbours.
void InsertFree(uint32_t off) {
  uint32_t prev = 0, b = g.free.first;
  while (b != 0 && b < off) {
    prev = b;
    b = Next(b);
  }
  SetNext(off, b);
  if (prev == 0) g.free.first = off; else SetNext(prev, off);
  ++g.free.count;
  g.free.bytes += Size(off);
  // The following block is absorbed first, so the merge below can pass the joined size on. With
  // free blocks 8 (size 16) and 40 (size 24), freeing 24 (size 16) makes 24 a block of 40, then 8
  // a block of 56, and the count goes 2, 3, 2, 1.
  if (b != 0 && off + Size(off) == b) {
    SetSize(off, Size(off) + Size(b));
    SetNext(off, Next(b));
    --g.free.count;
  }
  if (prev != 0 && prev + Size(prev) == off) {
    SetSize(prev, Size(prev) + Size(off));
    SetNext(prev, Next(off));
    --g.free.count;
  }
}

// Leaves the free byte total alone; the caller adjusts it. Must run before the block's link word
// is overwritten.
void UnlinkFree(uint32_t prev, uint32_t b) {
  if (prev == 0) g.free.first = Next(b); else SetNext(prev, Next(b));
  --g.free.count;
}

// The heap is shared by the tasks of the engine, the controller and the
// MMI (which frees the lists the engine hands it): its lists change under
// this lock (recursive: a walk's visitor may ask the heap again).
std::recursive_mutex g_heap_mu;

}  // namespace

int MMS_MemMgr_Initialise(void* base, uint32_t size) {
  const auto addr = reinterpret_cast<uintptr_t>(base);
  if (base == nullptr || (addr & 3U) != 0 || size <= 15 || size == 0xFFFFFFFFU) {
    std::printf("[TESSAN] apHeapBase=%lx, ALIGNMENT_UNIT =%d\n", static_cast<unsigned long>(addr),
                static_cast<int>(addr & 3U));
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  g = Heap{};
  g.base = static_cast<uint8_t*>(base);
  g.size = size & ~3U;
  // Starting at 8 keeps offset 0 free to mean the end of a list. A region of 500000 bytes begins
  // as one free block of 499992.
  const uint32_t first = kMmsHeapHeader;
  SetNext(first, 0);
  SetSize(first, g.size - kMmsHeapHeader);
  g.free = HeapList{first, 1, g.size - kMmsHeapHeader};
  return 1;
}

void* MMS_MemMgr_Allocate(uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  if (g.base == nullptr) return nullptr;
  uint32_t s = BlockSizeFor(length);
  // The threshold is compared with the rounded block, header included: a request of 5104 bytes
  // gives 5112 and is small, 5105 gives 5120 and is large.
  const bool large = s >= kMmsHeapLargeBlock;
  uint32_t pick = 0, pickPrev = 0;
  for (uint32_t prev = 0, b = g.free.first; b != 0; prev = b, b = Next(b)) {
    const uint32_t bs = Size(b);
    if (bs < s) continue;
    // The free list is in address order, so for a large request the last fitting block wins, which
    // is the highest. For a small one the tightest fit wins, and the higher address on a tie.
    if (large || pick == 0 || bs <= Size(pick)) {
      pick = b;
      pickPrev = prev;
    }
  }
  if (pick == 0) return nullptr;
  const uint32_t have = Size(pick);
  // A rest of 8 bytes or less could hold no more than a header, so the whole block is handed out:
  // 32 free for a block of 24 gives 32.
  if (have - s <= 8) s = have;
  uint32_t block;
  if (!large) {
    // Cutting from the top leaves the hole's offset and link valid, so a split changes just its
    // size. A hole at 8 of 64 bytes asked for 24 yields the block at 48 and stays at 8 with 40.
    block = pick + have - s;
    g.free.bytes -= s;
    if (have == s) {
      UnlinkFree(pickPrev, pick);
    } else {
      SetSize(pick, have - s);
    }
  } else {
    UnlinkFree(pickPrev, pick);
    // The full size is taken off here because InsertFree adds the remainder back to both count and
    // total.
    g.free.bytes -= have;
    block = pick;
    if (have > s) {
      const uint32_t rest = pick + s;
      SetSize(rest, have - s);
      InsertFree(rest);
    }
  }
  SetSize(block, s);
  PushUsed(block);
  return PointerOf(block);
}

void* MMS_MemMgr_Callocate(uint32_t count, uint32_t size) {
  // The product is taken in 64 bits, so 65536 times 65536 gives null instead of wrapping to 0.
  const uint64_t n = static_cast<uint64_t>(count) * size;
  if (n > 0xFFFFFFFFULL) return nullptr;
  void* p = MMS_MemMgr_Allocate(static_cast<uint32_t>(n));
  if (p != nullptr) std::memset(p, 0, n);
  return p;
}

void MMS_MemMgr_Deallocate(void* pointer) {
  bool known = true;
  {
    std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
    const uint32_t off = OffsetOf(pointer);
    // Null and pointers outside the region are ignored silently; one inside that matches no used
    // block is logged below, after the heap lock is released.
    if (off == 0) return;
    known = TakeUsed(off);
    if (known) InsertFree(off);
  }
  if (!known) mms_DeviceOps().SimLog_AddEntry("MMS_MemMgr_Deallocate: no such block", __FILE__, __LINE__, 0, 0);
}

uint32_t MMS_MemMgr_BlockSize(const void* pointer) {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  const uint32_t off = OffsetOf(pointer);
  return off == 0 ? 0 : Size(off) - kMmsHeapHeader;
}

void* MMS_MemMgr_Reallocate(void* pointer, uint32_t length) {
  const uint32_t u = MMS_MemMgr_BlockSize(pointer);
  // The block stays put if the new length fits and wastes at most 64 bytes: a payload of 200 is
  // kept for 136 to 200 and moved for 135. When a move fails, null comes back and the old block is
  // intact.
  if (pointer != nullptr && length <= u && static_cast<uint64_t>(u) <= static_cast<uint64_t>(length) + 64) {
    return pointer;
  }
  void* fresh = MMS_MemMgr_Allocate(length);
  if (fresh == nullptr) return nullptr;
  if (pointer != nullptr && u != 0) {
    std::memcpy(fresh, pointer, u < length ? u : length);
    MMS_MemMgr_Deallocate(pointer);
  }
  return fresh;
}

namespace {
void* ReallocOrFree(void* pointer, uint32_t length) {
  void* p = MMS_MemMgr_Reallocate(pointer, length);
  if (p == nullptr) MMS_MemMgr_Deallocate(pointer);
  return p;
}
}  // namespace

void* heap_realloc_or_free(void* pointer, uint32_t length) { return ReallocOrFree(pointer, length); }
void* mms_realloc_or_free(void* pointer, uint32_t length) { return ReallocOrFree(pointer, length); }
void* mm_realloc_or_free(void* pointer, uint32_t length) { return ReallocOrFree(pointer, length); }

// Tries to move a block to a higher address, holding the lock throughout so nothing else can
// change the lists midway. The old block is still in use while the new one is allocated, so the
// two cannot overlap. The caller must go on with the returned pointer.
void* MMS_MemMgr_Pack(void* pointer) {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  const uint32_t off = OffsetOf(pointer);
  if (off == 0) return pointer;
  const uint32_t u = Size(off) - kMmsHeapHeader;
  void* fresh = MMS_MemMgr_Allocate(u);
  if (fresh == nullptr) return pointer;
  if (fresh > pointer) {
    std::memcpy(fresh, pointer, u);
    MMS_MemMgr_Deallocate(pointer);
    return fresh;
  }
  MMS_MemMgr_Deallocate(fresh);
  return pointer;
}

uint32_t MMS_MemMgr_BytesInHoles() {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  return g.free.bytes;
}
uint32_t MMS_MemMgr_BytesInBlocks() {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  return g.used.bytes;
}

uint32_t MMS_MemMgr_TotalAvailableMemory() {
  MmsEngineLock lock(__LINE__, __FILE__);
  std::lock_guard<std::recursive_mutex> heap(g_heap_mu);
  uint32_t total = 0;
  // Headers are left out here, unlike in MMS_MemMgr_BytesInHoles: holes of 40 and 104 count as 144
  // there, 128 here, and the largest is 96.
  for (uint32_t b = g.free.first; b != 0; b = Next(b)) total += Size(b) - kMmsHeapHeader;
  return total;
}

uint32_t MMS_MemMgr_LargestAvailableMemory() {
  // The engine lock is taken before the heap lock, the same order as in engine calls that allocate
  // while holding it; reversing it could deadlock.
  MmsEngineLock lock(__LINE__, __FILE__);
  std::lock_guard<std::recursive_mutex> heap(g_heap_mu);
  uint32_t best = 0;
  for (uint32_t b = g.free.first; b != 0; b = Next(b)) {
    if (Size(b) - kMmsHeapHeader > best) best = Size(b) - kMmsHeapHeader;
  }
  return best;
}

void MMS_MemMgr_Terminate() {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  // Frees nothing. The pointer reported is the payload, while the size includes the header.
  for (uint32_t b = g.used.first; b != 0; b = Next(b)) mms_DeviceOps().DeviceMemoryBlock(PointerOf(b), Size(b));
}

MmsHeapListInfo MMS_MemMgr_FreeList() {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  return {g.free.count, g.free.bytes};
}
MmsHeapListInfo MMS_MemMgr_UsedList() {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  return {g.used.count, g.used.bytes};
}

void MMS_MemMgr_Walk(bool used, void (*visit)(uint32_t, uint32_t, void*), void* ctx) {
  std::lock_guard<std::recursive_mutex> lock(g_heap_mu);
  // The link is read after the visitor returns, so the visitor must leave the current block on its
  // list.
  for (uint32_t b = used ? g.used.first : g.free.first; b != 0; b = Next(b)) visit(b, Size(b), ctx);
}
