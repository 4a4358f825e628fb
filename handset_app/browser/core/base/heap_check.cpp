// The heap's diagnostics: the free-list and block-list checks and the
// statistics, printed through the kit's debug print. Addresses print as
// offsets in the heap's address space.
#include <cstdint>

#include "handset_app/browser/core/base/debug_print.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr uint32_t kSentinel = 0xFFFFFFF0u;

enum : uint16_t { kLineFreeList = 301, kLineBlockList = 302, kLineCheck = 303, kLineEndWord = 304 };

const HZN32Heap& H() { return browser_early_globals.heap; }
uint32_t W(uint32_t off, int index) { return reinterpret_cast<const uint32_t*>(hzn32::At(off))[index]; }
const void* P(uint32_t off) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(off)); }

bool InRegion(uint32_t off) {
  const HZN32Heap& h = H();
  return off < h.size || (h.extraSize != 0 && off < h.size + h.extraSize);
}

// The end of the region holding `off` (its region word).
uint32_t RegionEnd(uint32_t off) {
  const HZN32Heap& h = H();
  return off < h.size ? h.size - 4 : h.size + h.extraSize - 4;
}

bool CheckEntry(const char* prefix, const char* what, uint32_t off) {
  if (!InRegion(off)) {
    BrowserDebugPrintf("%s%s at address %p isn't in the heap\n", prefix, what, P(off));
    return false;
  }
  if (off < kHZN32MasterBytes) {
    BrowserDebugPrintf("%s%s at address %p is inside the master pointers\n", prefix, what, P(off));
    return false;
  }
  if (off % 4 != 0) {
    BrowserDebugPrintf("%s%s at address %p isn't properly aligned\n", prefix, what, P(off));
    return false;
  }
  return true;
}

bool CheckFreeBlock(const char* prefix, uint32_t off, bool fromList) {
  uint32_t size = W(off, 0);
  if (fromList && (size & 3u) != 0) {
    BrowserDebugPrintf("%sFree block at address %p isn't marked free\n", prefix, P(off));
    return false;
  }
  if (size < 12) {
    BrowserDebugPrintf("%sFree block at address %p is too small for a free block\n", prefix, P(off));
    return false;
  }
  if (size > 0x80000000u) {
    BrowserDebugPrintf("%sFree block at address %p is too big for a free block\n", prefix, P(off));
    return false;
  }
  if (off + size > RegionEnd(off)) {
    BrowserDebugPrintf("%sFree block at address %p doesn't fit in the heap\n", prefix, P(off));
    return false;
  }
  uint32_t prev = W(off, 1), next = W(off, 2);
  if (prev % 4 != 0) {
    BrowserDebugPrintf("%sFree block at address %p has a non-aligned prev pointer %p\n", prefix, P(off), P(prev));
    return false;
  }
  if (prev != kSentinel && !InRegion(prev)) {
    BrowserDebugPrintf("%sPrev %p of free block at address %p isn't in the heap\n", prefix, P(prev), P(off));
    return false;
  }
  if (next % 4 != 0) {
    BrowserDebugPrintf("%sFree block at address %p has a non-aligned next pointer %p\n", prefix, P(off), P(next));
    return false;
  }
  if (next != kSentinel && !InRegion(next)) {
    BrowserDebugPrintf("%sNext %p of free block at address %p isn't in the heap\n", prefix, P(next), P(off));
    return false;
  }
  if (W(prev, 2) != off) {
    BrowserDebugPrintf("%sFree block at address %p isn't next-linked by its prev block %p : %p\n", prefix, P(off),
                       P(prev), P(W(prev, 2)));
    return false;
  }
  if (W(next, 1) != off) {
    BrowserDebugPrintf("%sFree block at address %p isn't prev-linked by its next block %p : %p\n", prefix, P(off),
                       P(next), P(W(next, 1)));
    return false;
  }
  return true;
}

bool CheckFreeList() {
  const char* prefix = "Corrupted HZN32 free list - ";
  if (W(kSentinel, 0) != 0) {
    BrowserDebugPrintf("%sFake free block at address %p has non-zero size\n", prefix, P(kSentinel));
    return false;
  }
  uint32_t limit = H().size / 12, count = 0;
  for (uint32_t f = W(kSentinel, 2); f != kSentinel; f = W(f, 2)) {
    if (++count > limit) {
      BrowserDebugPrintf("%sToo many free blocks in free lisst\n", prefix);
      return false;
    }
    if (!CheckEntry(prefix, "Free block", f) || !CheckFreeBlock(prefix, f, true)) return false;
  }
  return true;
}

bool CheckUsedBlock(const char* prefix, uint32_t off) {
  uint32_t flags = W(off, 0), master = W(off, 1), size = W(off, 2);
  if ((flags >> 16) == 0) {
    BrowserDebugPrintf("%sused block at address %p has zero use count\n", prefix, P(off));
    return false;
  }
  if ((flags & 0xFCu) != 0) {
    BrowserDebugPrintf("%sused block at address %p has spurious bits in the flags %lx\n", prefix, P(off),
                       static_cast<unsigned long>(flags));
    return false;
  }
  if (master % 4 != 0) {
    BrowserDebugPrintf("%sused block at address %p has a misaligned master pointer %p\n", prefix, P(off), P(master));
    return false;
  }
  if (master >= kHZN32MasterBytes) {
    BrowserDebugPrintf("%sused block at address %p has a bogus master pointer %p\n", prefix, P(off), P(master));
    return false;
  }
  if (W(master, 0) != off + kHZN32HeaderBytes) {
    BrowserDebugPrintf("%sused block at address %p has a bogus master pointer %p that doesn't point to the block %p\n",
                       prefix, P(off), P(master), P(W(master, 0)));
    return false;
  }
  if (size > 0x80000000u) {
    BrowserDebugPrintf("%sUsed block at address %p is too big for a used block\n", prefix, P(off));
    return false;
  }
  if (off + HZN32USEDSIZE_TO_BLOCKSIZE(size) > RegionEnd(off)) {
    BrowserDebugPrintf("%sUsed block at address %p doesn't fit in the heap\n", prefix, P(off));
    return false;
  }
  return true;
}

bool CheckBlockList() {
  const char* prefix = "Corrupted HZN32 block list - ";
  uint32_t off = kHZN32MasterBytes;
  for (;;) {
    if (!CheckEntry(prefix, "block", off)) return false;
    uint32_t word = W(off, 0);
    switch (word & 3u) {
      case 0:
        if (!CheckFreeBlock(prefix, off, false)) return false;
        off += word;
        break;
      case 1:
        if (!CheckUsedBlock(prefix, off)) return false;
        off += HZN32USEDSIZE_TO_BLOCKSIZE(W(off, 2));
        break;
      case 2:
        if (word == 2) return true;
        if (off != RegionEnd(off) || !InRegion(word - 2)) {
          BrowserDebugPrintf("%send block at address %p has an invalid size\n", prefix, P(off));
          return false;
        }
        off = word - 2;
        break;
      default:
        BrowserDebugPrintf("%sblock at address %p has an invalid type\n", prefix, P(off));
        return false;
    }
  }
}

}  // namespace

int HZN32CheckHeap() {
  if (H().base == nullptr) return 1;
  if (!CheckFreeList()) {
    BrowserAssertFailed(kModuleHeap, kLineFreeList, "!\"Corrupted HZN32 free list\"");
    BrowserAssertFailed(kModuleHeap, kLineCheck, "!\"Corrupted HZN32 heap\"");
    return 0;
  }
  if (!CheckBlockList()) {
    BrowserAssertFailed(kModuleHeap, kLineBlockList, "!\"Corrupted HZN32 block list\"");
    BrowserAssertFailed(kModuleHeap, kLineCheck, "!\"Corrupted HZN32 heap\"");
    return 0;
  }
  return 1;
}

void HZN32ReportHeap(int verbose) {
  const HZN32Heap& h = H();
  if (h.base == nullptr) return;
  unsigned long used = 0, freeBytes = 0, locked = 0, usedBlocks = 0, freeBlocks = 0, lockedBlocks = 0;
  unsigned long padding = 0, headers = 0;
  int slots = 0;
  for (uint32_t i = 0; i < kHZN32MasterSlots; ++i) slots += W(i * 4, 0) != 0;
  uint32_t off = h.scanStart;
  uint32_t rangeStart = off;
  for (;;) {
    uint32_t word = W(off, 0);
    uint32_t kind = word & 3u;
    if (kind == 2) {
      headers += 4;
      if (verbose && off > rangeStart) {
        BrowserDebugPrintf("Unlocked Range @%p, size %lx\n", P(rangeStart), static_cast<unsigned long>(off - rangeStart));
      }
      if (verbose && word != 2) BrowserDebugPrintf("LINK @%p : nextchunk %p\n", P(off), P(word - 2));
      if (word == 2) break;
      off = word - 2;
      rangeStart = off;
      continue;
    }
    if (kind == 3) {
      BrowserAssertFailed(kModuleHeap, kLineEndWord, "current_block->flags==2");
      return;
    }
    headers += 12;
    if (kind == 0) {
      freeBlocks += 1;
      freeBytes += word - 12;
      if (verbose) {
        BrowserDebugPrintf("FREE @%p : size %8x prev %p next %p\n", P(off), word, P(W(off, 1)), P(W(off, 2)));
      }
      off += word;
      continue;
    }
    uint32_t size = W(off, 2), lock = (word >> 8) & 0xFFu;
    uint32_t block = HZN32USEDSIZE_TO_BLOCKSIZE(size);
    usedBlocks += 1;
    used += size;
    padding += block - 12 - size;
    if (verbose) {
      BrowserDebugPrintf("USED @%p : usecount %4lx lockcount %2lx master %p size %8x\n", P(off),
                         static_cast<unsigned long>(word >> 16), static_cast<unsigned long>(lock), P(W(off, 1)), size);
    }
    if (lock != 0) {
      lockedBlocks += 1;
      locked += size;
      if (verbose && off > rangeStart) {
        BrowserDebugPrintf("Unlocked Range @%p, size %lx\n", P(rangeStart), static_cast<unsigned long>(off - rangeStart));
      }
      rangeStart = off + block;
    }
    off += block;
  }
  BrowserDebugPrintf("MID usage: %d out of %d\n", slots, static_cast<int>(kHZN32MasterSlots));
  BrowserDebugPrintf("Used memory: %lu, Free memory %lu, Locked memory %lu\n", used, freeBytes, locked);
  BrowserDebugPrintf("Used blocks: %lu, Free blocks %lu, Locked blocks %lu\n", usedBlocks, freeBlocks, lockedBlocks);
  BrowserDebugPrintf("Padding: %lu, Block headers %lu, Master pointers %lu\n", padding, headers,
                     static_cast<unsigned long>(kHZN32MasterBytes));
  int listed = 0;
  for (uint32_t f = W(kSentinel, 2); f != kSentinel; f = W(f, 2)) {
    listed += 1;
    if (verbose) {
      BrowserDebugPrintf("free block @ %p : size %8lx ; prev %p ; next %p\n", P(f), static_cast<unsigned long>(W(f, 0)),
                         P(W(f, 1)), P(W(f, 2)));
    }
  }
  BrowserDebugPrintf("%d blocks in the free list\n", listed);
}
