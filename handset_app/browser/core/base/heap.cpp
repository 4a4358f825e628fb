#include "handset_app/browser/core/base/heap.h"

#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr uint32_t kSentinel = 0xFFFFFFF0u;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kEndWord = 2;
constexpr uint32_t kUsedFlags = 0x10001u;
constexpr uint32_t kUseOne = 0x10000u;
constexpr uint32_t kLockOne = 0x100u;
constexpr uint32_t kLargestRequest = 0x7FFFFF00u;

// Report lines of the heap's module.
enum : uint16_t {
  kLineNestingAlloc = 101,
  kLineNestingResize = 102,
  kLineOutOfMemNew = 110,
  kLineOutOfMP = 111,
  kLineOutOfMemResize = 112,
  kLineLongLock = 120,
  kLineSecondRegion = 130,
  kLineRegionMissing = 131,
  kLineAlignment = 140,
  kLineTooSmall = 141,
  kLineRegionWord = 150,
  kLineCreateTooSmall = 160,
  kLineUIActive = 170,
  kLineLockOverflow = 180,
  kLineFreeLocked = 181,
  kLineResizeLocked = 182,
  kLineSlotTaken = 190,
};

HZN32Heap& H() { return browser_early_globals.heap; }

// The purge flag before the browser globals exist.
uint8_t earlyPurging = 0;

uint8_t& Purging() { return browser_globals_ptr != nullptr ? browser_globals_ptr->purgeInProgress : earlyPurging; }

uint8_t* Ptr(uint32_t off) {
  HZN32Heap& h = H();
  if (off == kSentinel) return reinterpret_cast<uint8_t*>(h.sentinel);
  if (off < h.size) return h.base + off;
  return h.extraBase + (off - h.size);
}

uint32_t& W(uint32_t off, int index) { return reinterpret_cast<uint32_t*>(Ptr(off))[index]; }
uint32_t& Size(uint32_t off) { return W(off, 0); }
uint32_t& Prev(uint32_t off) { return W(off, 1); }
uint32_t& Next(uint32_t off) { return W(off, 2); }
uint32_t Kind(uint32_t off) { return W(off, 0) & 3u; }

uint32_t BlockSize(uint32_t off) { return Kind(off) == 0 ? Size(off) : HZN32USEDSIZE_TO_BLOCKSIZE(W(off, 2)); }

uint32_t SlotOffset(HZN32MID mid) { return static_cast<uint32_t>(reinterpret_cast<uint8_t*>(mid) - H().base); }
uint32_t BlockOf(HZN32MID mid) { return *mid - kHZN32HeaderBytes; }
HZN32MID MidOf(uint32_t block) { return reinterpret_cast<HZN32MID>(H().base + W(block, 1)); }
uint32_t LockCount(uint32_t block) { return (W(block, 0) >> 8) & 0xFFu; }

uint32_t MainRegionWord() { return H().size - 4; }
uint32_t ExtraFirst() { return H().size; }
uint32_t ExtraRegionWord() { return H().size + H().extraSize - 4; }

void Unlink(uint32_t f) {
  Next(Prev(f)) = Next(f);
  Prev(Next(f)) = Prev(f);
}

void LinkHead(uint32_t f) {
  uint32_t first = Next(kSentinel);
  Prev(f) = kSentinel;
  Next(f) = first;
  Prev(first) = f;
  Next(kSentinel) = f;
}

void LinkTail(uint32_t f) {
  uint32_t last = Prev(kSentinel);
  Next(f) = kSentinel;
  Prev(f) = last;
  Next(last) = f;
  Prev(kSentinel) = f;
}

// Puts `to` in a list position (its neighbours prev and next).
void Replace(uint32_t to, uint32_t prev, uint32_t next) {
  Prev(to) = prev;
  Next(to) = next;
  Next(prev) = to;
  Prev(next) = to;
}

void MergeForward(uint32_t f) {
  for (;;) {
    uint32_t n = f + Size(f);
    if (Kind(n) != 0) return;
    Unlink(n);
    Size(f) += Size(n);
  }
}

void MakeFree(uint32_t block, uint32_t size) {
  Size(block) = size;
  LinkHead(block);
  MergeForward(block);
}

// The block after `off` in the walk, or kNone at the end.
uint32_t WalkNext(uint32_t off) {
  uint32_t n = off + BlockSize(off);
  while (Kind(n) == 2) {
    if (W(n, 0) == kEndWord) return kNone;
    n = W(n, 0) - 2;
  }
  return n;
}

uint32_t WalkFirst() {
  uint32_t n = H().scanStart;
  while (Kind(n) == 2) {
    if (W(n, 0) == kEndWord) return kNone;
    n = W(n, 0) - 2;
  }
  return n;
}

uint32_t NextFreeInWalk(uint32_t off) {
  for (uint32_t n = WalkNext(off); n != kNone; n = WalkNext(n)) {
    if (Kind(n) == 0) return n;
  }
  return kNone;
}

[[noreturn, maybe_unused]] void Misuse(int16_t type, uint16_t line) {
  BrowserReportError(type, kModuleHeap, line);
  std::abort();
}

void CheckNesting(uint16_t line) {
  const BrowserEarlyGlobals& g = browser_early_globals;
  if (g.apiDepth != g.calloutDepth + 1) BrowserReportError(kErrorNesting, kModuleHeap, line);
}

bool Ready() { return H().base != nullptr && H().size != 0; }

// Copies used block `u` into free block `x` (as large as u's block); u's
// old place takes x's size and list position.
void CopyInto(uint32_t u, uint32_t x) {
  uint32_t size = Size(x), prev = Prev(x), next = Next(x);
  HZN32MID mid = MidOf(u);
  std::memmove(Ptr(x), Ptr(u), W(u, 2) + kHZN32HeaderBytes);
  *mid = x + kHZN32HeaderBytes;
  Size(u) = size;
  Replace(u, prev, next);
}

// Splits free block `f` at `b`: the upper part goes to the list head.
void SplitToHead(uint32_t f, uint32_t b) {
  uint32_t upper = f + b;
  Size(upper) = Size(f) - b;
  Size(f) = b;
  LinkHead(upper);
}

uint32_t RawAllocate(uint32_t b) {
  int purgeFailures = 0;
  for (int round = 0;; ++round) {
    for (uint32_t f = Next(kSentinel); f != kSentinel; f = Next(f)) {
      MergeForward(f);
      uint32_t s = Size(f);
      if (s == b) {
        Unlink(f);
        return f;
      }
      if (s >= b + kHZN32HeaderBytes) {
        uint32_t upper = f + b;
        Size(upper) = s - b;
        Replace(upper, Prev(f), Next(f));
        MergeForward(upper);
        Size(f) = b;
        return f;
      }
    }
    if (round > 0 && MemPurge(b) == 0) {
      if (++purgeFailures == 2) return kNone;
    }
    HZN32CompactHeap(b);
  }
}

int FindSlot(uint32_t* index) {
  HZN32Heap& h = H();
  const uint32_t* slots = reinterpret_cast<const uint32_t*>(h.base);
  uint32_t start = h.nextSlot < kHZN32MasterSlots ? h.nextSlot : 0;
  for (uint32_t i = start; i < kHZN32MasterSlots; ++i) {
    if (slots[i] == 0) return *index = i, 1;
  }
  for (uint32_t i = 0; i < start; ++i) {
    if (slots[i] == 0) return *index = i, 1;
  }
  return 0;
}

// Moves the block into the top of the highest free block that fits: of the
// main heap, or of the whole walk (the extra region included).
void MoveHigh(HZN32MID mid, bool wholeWalk) {
  uint32_t u = BlockOf(mid);
  uint32_t e = BlockSize(u);
  uint32_t found = kNone;
  auto fits = [e](uint32_t n) { return Kind(n) == 0 && (Size(n) == e || Size(n) >= e + kHZN32HeaderBytes); };
  if (wholeWalk) {
    for (uint32_t n = WalkFirst(); n != kNone; n = WalkNext(n)) {
      if (fits(n)) found = n;
    }
  } else {
    for (uint32_t n = kHZN32MasterBytes; Kind(n) != 2; n += BlockSize(n)) {
      if (fits(n)) found = n;
    }
  }
  if (found == kNone) {
    if (u >= H().size) BrowserReportError(kErrorMemOutOfMemLongLock, kModuleHeap, kLineLongLock);
    return;
  }
  uint32_t target;
  if (Size(found) == e) {
    Unlink(found);
    target = found;
  } else {
    Size(found) -= e;
    target = found + Size(found);
  }
  std::memmove(Ptr(target), Ptr(u), W(u, 2) + kHZN32HeaderBytes);
  *mid = target + kHZN32HeaderBytes;
  MakeFree(u, e);
}

}  // namespace

namespace hzn32 {

uint8_t* At(uint32_t offset) { return Ptr(offset); }

uint32_t OffsetOf(const void* address) {
  const uint8_t* p = static_cast<const uint8_t*>(address);
  HZN32Heap& h = H();
  if (p == reinterpret_cast<const uint8_t*>(h.sentinel)) return kSentinel;
  if (p >= h.base && p < h.base + h.size) return static_cast<uint32_t>(p - h.base);
  if (h.extraBase != nullptr && p >= h.extraBase && p < h.extraBase + h.extraSize)
    return h.size + static_cast<uint32_t>(p - h.extraBase);
  return kNone;
}

bool InHeap(uint32_t offset) { return offset < H().size + H().extraSize; }

}  // namespace hzn32

void HZN32InitHeap(void* area, uint32_t length) {
  HZN32Heap& h = H();
  std::memset(&h, 0, sizeof h);
  h.sentinel[1] = h.sentinel[2] = kSentinel;
  if (reinterpret_cast<uintptr_t>(area) % 4 != 0 || length % 4 != 0) {
    BrowserReportError(kErrorMemHeapAlignment, kModuleHeap, kLineAlignment);
    return;
  }
  if (area == nullptr || length < kHZN32MinimumBytes || length > kLargestRequest) {
    BrowserReportError(kErrorMemHeapTooSmall, kModuleHeap, kLineTooSmall);
    return;
  }
  h.base = static_cast<uint8_t*>(area);
  h.size = length;
  std::memset(h.base, 0, kHZN32MasterBytes);
  uint32_t first = kHZN32MasterBytes;
  Size(first) = length - kHZN32MasterBytes - 4;
  LinkHead(first);
  W(MainRegionWord(), 0) = kEndWord;
  h.scanStart = first;
}

void MemCreateHeap(void* area, uint32_t length) {
  if (length < kMemMinimumHeapBytes) BrowserReportError(kErrorMemHeapTooSmall, kModuleHeapCreate, kLineCreateTooSmall);
  HZN32InitHeap(area, length);
}

void MemDestroyHeap() {}

HZN32MID HZN32AllocMID(uint32_t size, int mayFail) {
  CheckNesting(kLineNestingAlloc);
  if (!Ready()) {
    if (!mayFail) BrowserReportError(kErrorMemOutOfMemNew, kModuleHeap, kLineOutOfMemNew);
    return kNoMID;
  }
  if (size > kLargestRequest) {
    if (!mayFail) BrowserReportError(kErrorMemOutOfMemNew, kModuleHeap, kLineOutOfMemNew);
    return kNoMID;
  }
  uint32_t b = HZN32USEDSIZE_TO_BLOCKSIZE(size);
  for (;;) {
    uint32_t f = RawAllocate(b);
    if (f == kNone) {
      if (!mayFail) BrowserReportError(kErrorMemOutOfMemNew, kModuleHeap, kLineOutOfMemNew);
      return kNoMID;
    }
    uint32_t index = 0;
    if (!FindSlot(&index)) {
      Size(f) = b;
      LinkHead(f);
      if (MemPurge(0) != 0) continue;
      if (!mayFail) BrowserReportError(kErrorMemOutOfMP, kModuleHeap, kLineOutOfMP);
      return kNoMID;
    }
    HZN32Heap& h = H();
    h.nextSlot = index;
    HZN32MID mid = reinterpret_cast<HZN32MID>(h.base) + index;
    W(f, 0) = kUsedFlags;
    W(f, 1) = SlotOffset(mid);
    W(f, 2) = size;
    *mid = f + kHZN32HeaderBytes;
    return mid;
  }
}

int HZN32ResizeMID(HZN32MID mid, uint32_t size, int mayFail) {
  if (mid == kNoMID) return -1;
  CheckNesting(kLineNestingResize);
  uint32_t block = BlockOf(mid);
#ifdef HS_BROWSER_HEAP_STRICT
  if (LockCount(block) != 0) Misuse(kErrorMemResizeLocked, kLineResizeLocked);
#endif
  if (size > kLargestRequest) {
    if (!mayFail) BrowserReportError(kErrorMemOutOfMemResize, kModuleHeap, kLineOutOfMemResize);
    return -1;
  }
  uint32_t c0 = BlockSize(block);
  uint32_t follower = block + c0;
  bool counted = false;
  if (Kind(follower) == 0) {
    MergeForward(follower);
    c0 += Size(follower);
    counted = true;
  }
  uint32_t c1 = HZN32USEDSIZE_TO_BLOCKSIZE(size);
  if (c0 == c1 || c0 >= c1 + kHZN32HeaderBytes) {
    if (counted) Unlink(follower);
    if (c0 > c1) MakeFree(block + c1, c0 - c1);
    W(block, 2) = size;
    return 0;
  }
  uint32_t f = RawAllocate(c1);
  if (f == kNone) {
    if (!mayFail) BrowserReportError(kErrorMemOutOfMemResize, kModuleHeap, kLineOutOfMemResize);
    return -1;
  }
  block = BlockOf(mid);
  uint32_t oldUsed = W(block, 2);
  W(f, 0) = W(block, 0);
  W(f, 1) = SlotOffset(mid);
  W(f, 2) = size;
  std::memcpy(Ptr(f) + kHZN32HeaderBytes, Ptr(block) + kHZN32HeaderBytes, oldUsed < size ? oldUsed : size);
  *mid = f + kHZN32HeaderBytes;
  MakeFree(block, HZN32USEDSIZE_TO_BLOCKSIZE(oldUsed));
  return 0;
}

void HZN32FreeMID(HZN32MID mid) {
  if (mid == kNoMID) return;
  uint32_t block = BlockOf(mid);
#ifdef HS_BROWSER_HEAP_STRICT
  if (LockCount(block) != 0) Misuse(kErrorMemFreeLocked, kLineFreeLocked);
#endif
  MakeFree(block, HZN32USEDSIZE_TO_BLOCKSIZE(W(block, 2)));
  *mid = 0;
}

HZN32MID HZN32MemIncUseCount(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  W(BlockOf(mid), 0) += kUseOne;
  return mid;
}

HZN32MID HZN32MemDecUseCount(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  uint32_t& flags = W(BlockOf(mid), 0);
  flags -= kUseOne;
  if (flags < kUseOne) HZN32FreeMID(mid);
  return mid;
}

uint32_t HZN32MemGetUseCount(HZN32MID mid) { return mid == kNoMID ? 0 : W(BlockOf(mid), 0) >> 16; }

void* HZN32LockMID(HZN32MID mid) {
  if (mid == kNoMID) return nullptr;
  uint32_t block = BlockOf(mid);
#ifdef HS_BROWSER_HEAP_STRICT
  if (LockCount(block) == 0xFFu) Misuse(kErrorMemLockOverflow, kLineLockOverflow);
#endif
  W(block, 0) += kLockOne;
  return Ptr(*mid);
}

namespace {

void* LockHigh(HZN32MID mid, bool wholeWalk) {
  if (mid == kNoMID) return nullptr;
  if (LockCount(BlockOf(mid)) != 0) return HZN32LockMID(mid);
  HZN32LockMID(mid);
  HZN32CompactHeap(kHZN32CompactAll);
  W(BlockOf(mid), 0) -= kLockOne;
  MoveHigh(mid, wholeWalk);
  return HZN32LockMID(mid);
}

}  // namespace

void* HZN32LockMIDHigh(HZN32MID mid) { return LockHigh(mid, false); }

void* HZN32LockMIDHighAnyRegion(HZN32MID mid) { return LockHigh(mid, true); }

HZN32MID HZN32UnlockMID(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  W(BlockOf(mid), 0) -= kLockOne;
  return mid;
}

uint32_t HZN32MemGetLockCount(HZN32MID mid) { return mid == kNoMID ? 0 : LockCount(BlockOf(mid)); }

void* HZN32GetMIDData(HZN32MID mid) { return mid == kNoMID ? nullptr : Ptr(*mid); }

uint32_t HZN32GetMIDSize(HZN32MID mid) { return mid == kNoMID ? 0 : W(BlockOf(mid), 2); }

uint32_t HZN32FreeBytes() {
  if (!Ready()) return 0;
  uint32_t total = 0;
  for (uint32_t f = Next(kSentinel); f != kSentinel; f = Next(f)) total += Size(f) - kHZN32HeaderBytes;
  return total;
}

uint32_t HZN32HeapBytes() { return Ready() ? H().size + H().extraSize - kHZN32MasterBytes : 0; }

uint32_t HZN32MasterSlotCount() { return kHZN32MasterSlots; }

uint32_t HZN32MIDIndex(HZN32MID mid) {
  return mid == kNoMID ? 0 : static_cast<uint32_t>(mid - reinterpret_cast<HZN32MID>(H().base)) + 1;
}

HZN32MID HZN32MIDFromIndex(uint32_t index) {
  if (index == 0 || index > kHZN32MasterSlots || !Ready()) return kNoMID;
  return reinterpret_cast<HZN32MID>(H().base) + (index - 1);
}

void HZN32CompactHeap(uint32_t wanted) {
  if (!Ready()) return;
  uint32_t f = WalkFirst();
  while (f != kNone && Kind(f) != 0) f = WalkNext(f);
  uint32_t spare = kNone;
  while (f != kNone) {
    MergeForward(f);
    if (spare == f) spare = kNone;
    if (wanted != kHZN32CompactAll && (Size(f) == wanted || Size(f) - kHZN32HeaderBytes >= wanted)) break;
    uint32_t u = WalkNext(f);
    while (u != kNone && !(Kind(u) == 1 && LockCount(u) == 0)) u = WalkNext(u);
    if (u == kNone) break;
    uint32_t e = BlockSize(u);
    if (f + Size(f) == u) {
      uint32_t size = Size(f), prev = Prev(f), next = Next(f);
      HZN32MID mid = MidOf(u);
      std::memmove(Ptr(f), Ptr(u), e);
      *mid = f + kHZN32HeaderBytes;
      uint32_t moved = f + e;
      Size(moved) = size;
      Replace(moved, prev, next);
      f = moved;
      continue;
    }
    if (spare != kNone && Size(spare) == e) {
      CopyInto(u, spare);
      spare = kNone;
      continue;
    }
    if (Size(f) == e) {
      uint32_t at = f;
      CopyInto(u, f);
      f = NextFreeInWalk(at);
      continue;
    }
    if (spare != kNone && Size(spare) >= e + kHZN32HeaderBytes) {
      SplitToHead(spare, e);
      uint32_t at = spare;
      CopyInto(u, spare);
      spare = NextFreeInWalk(at);
      if (spare == f) spare = kNone;
      continue;
    }
    if (Size(f) >= e + kHZN32HeaderBytes) {
      SplitToHead(f, e);
      uint32_t at = f;
      CopyInto(u, f);
      f = NextFreeInWalk(at);
      continue;
    }
    if (spare == kNone || Size(spare) < Size(f)) spare = f;
    f = NextFreeInWalk(f);
  }
  for (uint32_t n = WalkFirst(); n != kNone; n = WalkNext(n)) {
    if (Kind(n) == 0) MergeForward(n);
  }
}

int MemPurge(uint32_t wanted) {
  if (Purging() != 0) return 0;
  uint32_t previous = HZN32FreeBytes();
  Purging() = 1;
  const BrowserNeighbours& n = browser_Neighbours();
  bool freed = n.CacheFreeSpace(wanted > previous ? wanted - previous : 0) != 0;
  int (*ask)(uint32_t) = freed ? n.CacheFreeSpace : n.UIReleaseImages;
  if (!freed) ask(wanted - previous);
  int result = 0;
  for (int i = 0; i < 10; ++i) {
    uint32_t now = HZN32FreeBytes();
    if (now <= previous || now > wanted) {
      result = now > previous ? 1 : 0;
      break;
    }
    previous = now;
    ask(wanted - now);
  }
  Purging() = 0;
  return result;
}

void HZN32AddRegion(void* area, uint32_t length) {
  HZN32Heap& h = H();
  if (!Ready()) return;
  if (h.extraBase != nullptr) {
    BrowserReportError(kErrorFatal, kModuleHeap, kLineSecondRegion);
    return;
  }
  length &= ~3u;
  if (area == nullptr || length < 16 || reinterpret_cast<uintptr_t>(area) % 4 != 0 ||
      length > kLargestRequest - h.size)
    return;
  if (W(MainRegionWord(), 0) != kEndWord) {
    BrowserAssertFailed(kModuleHeap, kLineRegionWord, "current_block->size==2");
    return;
  }
  h.extraBase = static_cast<uint8_t*>(area);
  h.extraSize = length;
  uint32_t first = ExtraFirst();
  Size(first) = length - 4;
  LinkTail(first);
  W(ExtraRegionWord(), 0) = kHZN32MasterBytes + 2;
  W(MainRegionWord(), 0) = kEndWord;
  h.scanStart = first;
}

int HZN32RemoveRegion() {
  HZN32Heap& h = H();
  if (h.extraBase == nullptr) {
    BrowserReportError(kErrorFatal, kModuleHeap, kLineRegionMissing);
    return 0;
  }
  while (HZN32FreeBytes() < h.extraSize) {
    if (MemPurge(0) == 0) break;
  }
  uint32_t first = ExtraFirst();
  W(MainRegionWord(), 0) = first + 2;
  W(ExtraRegionWord(), 0) = kEndWord;
  h.scanStart = kHZN32MasterBytes;
  for (;;) {
    HZN32CompactHeap(kHZN32CompactAll);
    if (Kind(first) == 0 && Size(first) == h.extraSize - 4) break;
    if (MemPurge(0) == 0) return 0;
  }
  Unlink(first);
  W(MainRegionWord(), 0) = kEndWord;
  h.extraBase = nullptr;
  h.extraSize = 0;
  return 1;
}
