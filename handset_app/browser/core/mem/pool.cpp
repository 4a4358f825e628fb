/*
 * Serves small allocations from one locked heap block, the arena, and gives large ones a handle of
 * their own. Arena chunks lie end to end in address order, linked both ways by offset and closed
 * by an end chunk that is never handed out. Freeing merges a chunk with its free neighbours. Both
 * kinds of block have the same header in front of the data, so freeing and resizing find the size
 * and handle in one place. Before PoolInit, or if it gets no memory, every request goes to a
 * handle.
 */
#include "handset_app/browser/core/mem/pool.h"

#include <cstdio>
#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr int16_t kModulePool = 531;
enum : uint16_t { kLineArenaFull = 40 };
constexpr uint32_t kNull = 0xFFFFFFFFu;
constexpr uint32_t kHeader = 16;
constexpr uint32_t kSplitRest = 32;
constexpr uint32_t kLargestArena = 0x7FFFFFFCu;

// The links are arena offsets, with kNull for none. A zero inUse marks a free chunk; otherwise it
// holds the rounded request. The handle is 0 for ordinary arena chunks and is set only in the end
// chunk and in large blocks.
struct Chunk {
  uint32_t prev;
  uint32_t next;
  uint32_t inUse;
  uint32_t handle;
};

struct PoolState {
  uint8_t* arena = nullptr;
  uint32_t size = 0;
  uint32_t end = 0;  // offset of the end chunk
} pool;

Chunk* At(uint32_t off) { return reinterpret_cast<Chunk*>(pool.arena + off); }
uint32_t Usable(uint32_t off) { return At(off)->next == kNull ? 0 : At(off)->next - off - kHeader; }

// Stops at the first missing or empty object, so a series with only ..0 and ..2 counts as 1. At
// most 16 are counted.
uint32_t CountObjects(const char* series) {
  uint32_t found = 0;
  for (int n = 0; n < 16; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "%s..%d", series, n);
    int32_t length = 0;
    if (browser_DevOps().DevReadObject(name, nullptr, &length, 0) != 0 || length <= 0) break;
    found += 1;
  }
  return found;
}

// Rounds up to a multiple of 16: 0 and 1 give 16, 17 gives 32. The result must not be 0, because
// that value marks a free chunk.
uint32_t Round(size_t size) {
  if (size == 0) size = 1;
  return static_cast<uint32_t>((size + 15) & ~static_cast<size_t>(15));
}

void* Large(uint32_t r, bool mayFail) {
  HZN32MID mid = HZN32AllocMID(r + kHeader, mayFail ? 1 : 0);
  if (mid == kNoMID) return nullptr;
  // Stays locked until PoolFree, because callers hold a raw pointer into the block.
  Chunk* header = static_cast<Chunk*>(HZN32LockMIDHigh(mid));
  *header = Chunk{kNull, kNull, r, HZN32MIDIndex(mid)};
  return reinterpret_cast<uint8_t*>(header) + kHeader;
}

void* Allocate(size_t size, bool mayFail) {
  if (size > kLargestArena - kHeader) return nullptr;
  uint32_t r = Round(size);
  if (r > kPoolLargestChunk || pool.arena == nullptr) return Large(r, mayFail);
  uint32_t found = kNull;
  // The last chunk is tried first, which avoids the walk when it is free and big enough; otherwise
  // the first fit from the start is used.
  uint32_t last = At(pool.end)->prev;
  if (At(last)->inUse == 0 && Usable(last) >= r) {
    found = last;
  } else {
    for (uint32_t c = 0; c != pool.end; c = At(c)->next) {
      if (At(c)->inUse == 0 && Usable(c) >= r) {
        found = c;
        break;
      }
    }
  }
  if (found == kNull) {
    BrowserAssertFailed(kModulePool, kLineArenaFull, "!\"pool arena overflowed\"");
    // A full arena is reported, but the request is still served from a handle.
    return Large(r, mayFail);
  }
  // Splits only if the rest can hold a header and 16 bytes. With r at 96, a chunk of 128 leaves a
  // new one of 16, while a chunk of 112 is handed out whole.
  if (Usable(found) >= r + kSplitRest) {
    uint32_t split = found + kHeader + r;
    uint32_t next = At(found)->next;
    *At(split) = Chunk{found, next, 0, 0};
    At(next)->prev = split;
    At(found)->next = split;
  }
  At(found)->inUse = r;
  return pool.arena + found + kHeader;
}

// The header of a pointer the pool handed out, or null.
Chunk* HeaderOf(void* pointer) {
  if (pointer == nullptr) return nullptr;
  return reinterpret_cast<Chunk*>(static_cast<uint8_t*>(pointer) - kHeader);
}

bool InArena(const void* pointer) {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  return pool.arena != nullptr && p >= pool.arena + kHeader && p < pool.arena + pool.size;
}

// Moves the data on each call, even to shrink. If the new block cannot be had, the old one stays
// valid and still belongs to the caller. Size 0 gives a minimal block and does not just free.
void* Reallocate(void* pointer, size_t size, bool mayFail) {
  if (pointer == nullptr) return Allocate(size, mayFail);
  uint32_t old = HeaderOf(pointer)->inUse;
  void* fresh = Allocate(size, mayFail);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, pointer, size < old ? size : old);
  PoolFree(pointer);
  return fresh;
}

}  // namespace

void PoolInit() {
  uint64_t size = kPoolArenaBase;
  size += static_cast<uint64_t>(kPoolPerRootCertificate) * CountObjects("tls.x509.rootcert");
  size += static_cast<uint64_t>(kPoolPerRootCertificate) * CountObjects("wtls.rootcert");
  if (size > kLargestArena) size = kLargestArena;
  BrowserGlobals* g = browser_globals_ptr;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(size), 0);
  if (mid == kNoMID) return;
  pool.arena = static_cast<uint8_t*>(HZN32LockMIDHigh(mid));
  pool.size = static_cast<uint32_t>(size);
  pool.end = pool.size - kHeader;
  if (g != nullptr) {
    g->poolArena = HZN32MIDIndex(mid);
    g->poolArenaSize = pool.size;
  }
  *At(0) = Chunk{kNull, pool.end, 0, 0};
  *At(pool.end) = Chunk{0, kNull, pool.size, HZN32MIDIndex(mid)};
}

void PoolShutdown() {
  if (pool.arena == nullptr) return;
  // The end chunk records the arena's own handle, so this works even after the globals are gone.
  HZN32MID mid = HZN32MIDFromIndex(At(pool.end)->handle);
  HZN32UnlockMID(mid);
  HZN32FreeMID(mid);
  pool = PoolState{};
  if (browser_globals_ptr != nullptr) {
    browser_globals_ptr->poolArena = 0;
    browser_globals_ptr->poolArenaSize = 0;
  }
}

void* PoolMalloc(size_t size) { return Allocate(size, false); }
void* PoolMallocMayFail(size_t size) { return Allocate(size, true); }
void* PoolRealloc(void* pointer, size_t size) { return Reallocate(pointer, size, false); }
void* PoolReallocMayFail(void* pointer, size_t size) { return Reallocate(pointer, size, true); }

void PoolFree(void* pointer) {
  if (pointer == nullptr) return;
  if (!InArena(pointer)) {
    Chunk* header = HeaderOf(pointer);
    HZN32MID mid = HZN32MIDFromIndex(header->handle);
    // Frees only when the handle's data starts exactly at this header; otherwise the call does
    // nothing.
    if (mid == kNoMID || *mid == 0 || HZN32GetMIDData(mid) != header) return;
    HZN32UnlockMID(mid);
    HZN32FreeMID(mid);
    return;
  }
  uint32_t off = static_cast<uint32_t>(static_cast<uint8_t*>(pointer) - pool.arena) - kHeader;
  if (off % 16 != 0 || off >= pool.end) return;
  Chunk* c = At(off);
  // A chunk that is already free is left alone, so freeing it again has no effect. The next two
  // tests require both neighbours to link back here before any link is changed.
  if (c->inUse == 0 || c->handle != 0) return;
  if (c->prev != kNull && (c->prev >= pool.end || At(c->prev)->next != off)) return;
  if (c->next == kNull || c->next > pool.end || At(c->next)->prev != off) return;
  // Merging backward moves off and c to the earlier chunk, so the forward merge below extends that
  // one. Freeing a chunk between two free ones leaves a single chunk.
  if (c->prev != kNull && At(c->prev)->inUse == 0) {
    uint32_t prev = c->prev;
    At(prev)->next = c->next;
    At(c->next)->prev = prev;
    off = prev;
    c = At(off);
  }
  uint32_t next = c->next;
  if (next != pool.end && At(next)->inUse == 0) {
    c->next = At(next)->next;
    At(c->next)->prev = off;
  }
  c->inUse = 0;
}

// Only large blocks have a handle to give; arena pointers yield kNoMID. The result carries an
// added use that the caller must drop.
HZN32MID PoolGetMID(void* pointer) {
  if (pointer == nullptr || InArena(pointer)) return kNoMID;
  HZN32MID mid = HZN32MIDFromIndex(HeaderOf(pointer)->handle);
  return HZN32MemIncUseCount(mid);
}

int PoolCheck() {
  if (pool.arena == nullptr) return 1;
  if (At(0)->prev != kNull) return 0;
  uint32_t c = 0;
  while (c != pool.end) {
    uint32_t next = At(c)->next;
    // Requiring next to be greater than c also guarantees that the walk ends, even if the links
    // form a loop.
    if (next == kNull || next > pool.end || next <= c || At(next)->prev != c) return 0;
    c = next;
  }
  return At(pool.end)->next == kNull && At(pool.end)->inUse != 0 ? 1 : 0;
}

void PoolFillFree(uint8_t byte) {
  if (pool.arena == nullptr) return;
  for (uint32_t c = 0; c != pool.end; c = At(c)->next) {
    // Writes after the header, so the links survive and the arena remains usable.
    if (At(c)->inUse == 0) std::memset(pool.arena + c + kHeader, byte, Usable(c));
  }
}
