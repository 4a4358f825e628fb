// Kernel blocks, sends, event posts and list queues.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "handset_app/rtk/rtk_send_told.h"
#include "handset_app/rtk/rtk_state.h"
#include "platform/ipc/ipc.h"

// Hands out reference-counted blocks, passes them between tasks by queue and chains them into
// lists. A block is a header followed by user bytes; callers hold the user address and the code
// steps back to the header. A new block has one reference, which a send passes on: the header's
// address goes into the receiving task's queue, or the reference is dropped if the post fails.
// Counts and list links change under the kernel lock, while the register of live blocks has a
// mutex that is taken inside it, never the other way round.
std::atomic<uint32_t> gv_rtk_print_flag{0};

namespace {

constexpr uint8_t kFirstNamedOnly = kRtkLiveProcessCount;  // 49..100: refused
constexpr uint8_t kFirstInvalid = kRtkNamedProcessCount;   // 101 and above

// The blocks: small ones come from fixed slot classes carved out of one
// arena each, the others (and those past a full class) from the heap. The
// register of live blocks knows every block with its user size, so the
// console's memory commands read only what it vouches for; it has its own
// lock, never the kernel's.
struct SlotClass {
  size_t slot;   // bytes, header included
  uint32_t count;
};
// Smallest slot first, because Allocate takes the first class that fits. Each arena comes to 512
// KiB, for example 64 * 8192 = 524288 bytes.
constexpr SlotClass kClasses[] = {{64, 8192}, {256, 2048}, {1024, 512}};
constexpr size_t kClassCount = sizeof kClasses / sizeof kClasses[0];

#if defined(__SANITIZE_ADDRESS__)
void Poison(void* p, size_t n) { __asan_poison_memory_region(p, n); }
void Unpoison(void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
#else
void Poison(void*, size_t) {}
void Unpoison(void*, size_t) {}
#endif

struct Arena {
  uint8_t* base = nullptr;
  std::vector<size_t> sizes;     // user size by slot, 0 while free
  std::vector<uint32_t> unused;  // free slots, the last one taken first
};

struct LiveBlocks {
  std::mutex mu;
  Arena arenas[kClassCount];
  std::unordered_map<uintptr_t, size_t> heap;  // by header address

  LiveBlocks() {
    for (size_t c = 0; c < kClassCount; ++c) {
      Arena& a = arenas[c];
      const size_t bytes = kClasses[c].slot * kClasses[c].count;
      a.base = static_cast<uint8_t*>(aligned_alloc(64, bytes));
      // A class without an arena keeps an empty free list, so Allocate passes over it and SlotOf
      // skips its null base.
      if (a.base == nullptr) continue;
      Poison(a.base, bytes);
      a.sizes.assign(kClasses[c].count, 0);
      a.unused.reserve(kClasses[c].count);
      // Pushed from high to low, so slot 0 is at the back and goes out first. Later the slot freed
      // last is the first to be reused.
      for (uint32_t n = kClasses[c].count; n > 0; --n) a.unused.push_back(n - 1);
    }
  }
  // The class and slot of a header in an arena; false for any other
  // address (a heap block, or none).
  bool SlotOf(uintptr_t key, size_t* cls, uint32_t* slot) const {
    for (size_t c = 0; c < kClassCount; ++c) {
      const auto base = reinterpret_cast<uintptr_t>(arenas[c].base);
      if (base == 0 || key < base) continue;
      const uintptr_t off = key - base;
      if (off >= kClasses[c].slot * kClasses[c].count) continue;
      // An address inside an arena but not at a slot's start is no header. In the 64-byte class
      // offset 128 is slot 2, while offset 100 leaves 36 and is turned away.
      if (off % kClasses[c].slot != 0) return false;
      *cls = c;
      *slot = static_cast<uint32_t>(off / kClasses[c].slot);
      return true;
    }
    return false;
  }
  // The user size of a live block, 0 for anything else.
  size_t SizeOf(uintptr_t key) const {
    // The caller holds `mu`. A free slot's stored size is 0, so it gives the same answer as an
    // unknown address.
    size_t c;
    uint32_t n;
    if (SlotOf(key, &c, &n)) return arenas[c].sizes[n];
    auto it = heap.find(key);
    return it == heap.end() ? 0 : it->second;
  }
};
LiveBlocks& Live() {
  static LiveBlocks* live = new LiveBlocks;  // outlives every task thread
  return *live;
}
uintptr_t KeyOf(const RtkBlockHeader* h) { return reinterpret_cast<uintptr_t>(h); }

// Memory for a header and `size` user bytes, registered live.
RtkBlockHeader* Allocate(size_t size) {
  // `size` must not be 0, since a stored 0 marks a slot as free; the public functions turn zero
  // away before they get here.
  const size_t need = sizeof(RtkBlockHeader) + size;
  LiveBlocks& live = Live();
  {
    std::lock_guard<std::mutex> lk(live.mu);
    for (size_t c = 0; c < kClassCount; ++c) {
      Arena& a = live.arenas[c];
      // A full class passes the request on to the next larger one, and only when none can serve it
      // does the heap.
      if (need > kClasses[c].slot || a.unused.empty()) continue;
      const uint32_t n = a.unused.back();
      a.unused.pop_back();
      a.sizes[n] = size;
      uint8_t* p = a.base + static_cast<size_t>(n) * kClasses[c].slot;
      // Only the requested bytes are opened, so under AddressSanitizer an access to the slot's
      // unused tail is reported too.
      Unpoison(p, need);
      return reinterpret_cast<RtkBlockHeader*>(p);
    }
  }
  auto* h = static_cast<RtkBlockHeader*>(malloc(need));
  if (h == nullptr) return nullptr;
  std::lock_guard<std::mutex> lk(live.mu);
  live.heap[KeyOf(h)] = size;
  return h;
}

void Deallocate(RtkBlockHeader* h) {
  LiveBlocks& live = Live();
  const uintptr_t key = KeyOf(h);
  {
    std::lock_guard<std::mutex> lk(live.mu);
    size_t c;
    uint32_t n;
    if (live.SlotOf(key, &c, &n)) {
      Arena& a = live.arenas[c];
      if (a.sizes[n] == 0) return;  // already free: the slot is listed once
      a.sizes[n] = 0;
      a.unused.push_back(n);
      Poison(h, kClasses[c].slot);
      return;
    }
    // Taken off the register before free(): afterwards malloc may give the same address to another
    // thread, and a late erase would remove that thread's new entry.
    live.heap.erase(key);
  }
  free(h);
}

// A block's memory for a new user size, its header and the user bytes
// both sizes share kept; null (the block unchanged) when there is none.
RtkBlockHeader* Reallocate(RtkBlockHeader* h, size_t size) {
  LiveBlocks& live = Live();
  const uintptr_t key = KeyOf(h);
  size_t old_size;
  {
    std::lock_guard<std::mutex> lk(live.mu);
    size_t c;
    uint32_t n;
    if (!live.SlotOf(key, &c, &n)) {
      auto it = live.heap.find(key);
      if (it == live.heap.end()) return nullptr;
      // Done under the register's lock, so a thread that is given the old address by malloc can't
      // register it before the old entry is gone.
      auto* moved = static_cast<RtkBlockHeader*>(realloc(h, sizeof(RtkBlockHeader) + size));
      if (moved == nullptr) return nullptr;
      // Erase comes before insert because realloc may return the same address; the other way
      // round, the fresh entry would be the one erased.
      live.heap.erase(it);
      live.heap[KeyOf(moved)] = size;
      return moved;
    }
    old_size = live.arenas[c].sizes[n];
    if (sizeof(RtkBlockHeader) + size <= kClasses[c].slot) {
      // It still fits its slot.
      live.arenas[c].sizes[n] = size;
      // Closing the whole slot and reopening the new length moves the AddressSanitizer limit both
      // when growing and when shrinking. A shrunk block keeps its slot.
      Poison(h, kClasses[c].slot);
      Unpoison(h, sizeof(RtkBlockHeader) + size);
      return h;
    }
  }
  // The register's lock is released by now, as Allocate and Deallocate take it themselves and it
  // is not recursive.
  RtkBlockHeader* moved = Allocate(size);
  if (moved == nullptr) return nullptr;
  // The copied header carries the reference count along. Growing from 40 to 2000 user bytes copies
  // the header and 40 bytes; the rest is uninitialised.
  memcpy(moved, h, sizeof(RtkBlockHeader) + std::min(old_size, size));
  Deallocate(h);
  return moved;
}

// The single reference belongs to the caller. The user bytes are not cleared and may hold what an
// earlier block left there.
RtkBlockHeader* NewBlock(size_t size) {
  RtkBlockHeader* h = Allocate(size);
  if (h == nullptr) return nullptr;
  h->zero = 0;
  h->ref_count = 1;
  h->events = 0;
  h->record_kind = 0;
  h->kind = kRtkKindAllocated;
  return h;
}

// `posted`, when given, is cleared when the block never reached a queue.
int Send(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id, void* block,
         bool priority, uint32_t bad_receiver_word, bool* posted = nullptr) {
  // Cleared first, so that each early return below reports the block as not posted.
  if (posted != nullptr) *posted = false;
  const uint8_t pid = RtkPidOf(receiver);
  // An invalid receiver gives 1 and leaves the block with the caller, unlike the named-only ids
  // below, whose block is released and whose send still answers RtkOk.
  if (pid >= kFirstInvalid) {
    RtkReportError(bad_receiver_word);
    return 1;
  }
  if (pid >= kFirstNamedOnly) {
    if (gv_rtk_print_flag.load(std::memory_order_relaxed) != 0) {
      printf("RTK >Send Blocked:TX[0x%02x] RX[0x%02x] OP[0x%04x]\n", sender, receiver, id);
      fflush(stdout);
    }
    if (block != nullptr) RtkReleaseMemory(block);
    return RtkOk;
  }
  if (block == nullptr) return 1;
  auto* m = static_cast<RtkMessage*>(block);
  m->tx = sender;
  m->op = id;
  m->rx = receiver;
  // The hook runs after the addresses and id are written and before the post, while the block is
  // still the sender's. One load into a local keeps the test and the call on the same pointer.
  if (RtkSendHook hook = rtk::K().send_hook.load()) hook(m, sender, receiver);
  uint8_t task;
  if (!rtk::TaskOf(pid, &task)) {
    RtkReportError(bad_receiver_word);
    return 1;
  }
  // From here on the block must not be touched: the receiver may already have freed it, or the
  // failed post has released it. The result is RtkOk either way; only `posted` tells them apart.
  const bool ok = rtk::PostBlock(task, RtkHeaderOf(block), kRtkQueueTypeMessage, priority,
                                 priority ? 0x8c07e5 : 0x8c05e5);
  if (posted != nullptr) *posted = ok;
  return RtkOk;
}

int Repost(void* block, bool priority, uint32_t bad_receiver_word) {
  if (block == nullptr) return 1;
  auto* m = static_cast<RtkMessage*>(block);
  const uint8_t pid = RtkPidOf(m->rx);
  uint8_t task;
  if (pid >= kFirstNamedOnly || !rtk::TaskOf(pid, &task)) {
    RtkReportError(bad_receiver_word);
    return 1;
  }
  if (RtkSendHook hook = rtk::K().send_hook.load()) hook(m, 0, 0);
  rtk::PostBlock(task, RtkHeaderOf(block), kRtkQueueTypeMessage, priority,
                 priority ? 0x8c07e5 : 0x8c05e5);
  return RtkOk;
}

}  // namespace

namespace rtk {

bool PostBlock(uint8_t task, RtkBlockHeader* header, long type, bool priority, uint32_t word) {
  {
    KernelLock lock;
    // Marked before the post, because once the header is queued the receiving task may use or free
    // it at any moment.
    header->kind = kRtkKindPosted;
  }
  if (RtkPostToQueue(RtkTaskQueueId(task), type, header, priority) == 0) return true;
  K().lost.fetch_add(1);
  // Drops only the reference that was being sent; a block held elsewhere lives on. The report
  // follows with the kernel lock free.
  RtkReleaseMemory(RtkUserOf(header));
  RtkReportError(word);
  return false;
}

void FreeBlock(RtkBlockHeader* header) { Deallocate(header); }

}  // namespace rtk

int RtkPostToQueue(int queue_id, long type, void* header, bool priority) {
  if (queue_id < 0) return -EINVAL;
  RtkQueueMessage m{type, header};
  // A full queue makes the post fail at once instead of blocking the sender. Only the type and the
  // header's address travel, so the user bytes are not copied.
  const int flags = IPC_NOWAIT | (priority ? kRtkQueuePriorityFlag : 0);
  if (plat_msgsnd(queue_id, &m, kRtkQueuePayload, flags) != 0) return -errno;
  return 0;
}

uint32_t RtkLostMessageCount() { return rtk::K().lost.load(); }

// ---- Blocks -----------------------------------------------------------------

void* RtkGetMemory(uint16_t size) {
  if (size == 0) {
    RtkReportError(0x6402ab);
    return nullptr;
  }
  RtkBlockHeader* h = NewBlock(size);
  if (h == nullptr) {
    RtkReportError(0x6402a5);
    return nullptr;
  }
  void* user = RtkUserOf(h);
  if (size > 1) static_cast<RtkMessage*>(user)->length = size;
  return user;
}

void* RtkGetDynMemory(uint32_t size) {
  if (size == 0) {
    RtkReportError(0x6408ab);
    return nullptr;
  }
  RtkBlockHeader* h = NewBlock(size);
  if (h == nullptr) {
    RtkReportError(0x6408a5);
    return nullptr;
  }
  // No length is written into the user part here, unlike in RtkGetMemory, whose sizes are limited
  // to 16 bits.
  return RtkUserOf(h);
}

int RtkHoldMemory(void* block) {
  if (block == nullptr) return 1;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  // A count of 0 means the block is already given up, and one at 255 can go no higher. Each
  // successful hold needs a release of its own.
  if (h->ref_count == 0 || h->ref_count == 0xFF) return 1;
  ++h->ref_count;
  return RtkOk;
}

int RtkReleaseMemory(void* block) {
  if (block == nullptr) return 1;
  RtkBlockHeader* h = RtkHeaderOf(block);
  bool free_it;
  {
    rtk::KernelLock lock;
    if (h->ref_count == 0) return 1;
    // Only the release that takes the count from 1 to 0 sees true, so the freeing can wait until
    // the lock is dropped. A block held once goes 2, 1 and is kept, then 0 and is freed.
    free_it = --h->ref_count == 0;
  }
  if (free_it) rtk::FreeBlock(h);
  return RtkOk;
}

bool RtkIsLiveBlock(const void* user_part, size_t* user_size) {
  if (user_size != nullptr) *user_size = 0;
  if (user_part == nullptr) return false;
  const uintptr_t user = reinterpret_cast<uintptr_t>(user_part);
  // Keeps the subtraction below from wrapping round for very small addresses.
  if (user < sizeof(RtkBlockHeader)) return false;
  LiveBlocks& live = Live();
  std::lock_guard<std::mutex> lk(live.mu);
  // Looks the address up without reading memory there, so any value may be asked about. Only the
  // exact start of a user part matches, and the answer holds just while the lock is held.
  const size_t size = live.SizeOf(user - sizeof(RtkBlockHeader));
  if (size == 0) return false;
  if (user_size != nullptr) *user_size = size;
  return true;
}

void* RtkResizeMemory(void* block, uint16_t size) {
  if (block == nullptr) return size == 0 ? nullptr : RtkGetMemory(size);
  if (size == 0) {
    RtkReleaseMemory(block);
    return nullptr;
  }
  {
    rtk::KernelLock lock;
    // The kernel lock keeps holds and releases off the header while it moves. On success the
    // returned address replaces the old one; on failure the old block is unchanged and still the
    // caller's.
    RtkBlockHeader* h = Reallocate(RtkHeaderOf(block), size);
    if (h != nullptr) {
      void* user = RtkUserOf(h);
      if (size > 1) static_cast<RtkMessage*>(user)->length = size;
      return user;
    }
  }
  RtkReportError(0x6418a5);
  return nullptr;
}

// ---- Sends and events -------------------------------------------------------

int Rtk05_2SendMsgToProcess(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                            void* block) {
  return Send(sender, receiver, id, block, false, 0xa0403);
}

int RtkSendMsgToProcessExt(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                           void* block) {
  return Send(sender, receiver, id, block, true, 0xa0a03);
}

int RtkSendMsgToProcessTold(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                            void* block) {
  bool posted = false;
  const int r = Send(sender, receiver, id, block, false, 0xa0403, &posted);
  // With kRtkPostRefused the block is gone, whereas with 1 it was never taken and stays with the
  // caller.
  return r == RtkOk && !posted ? kRtkPostRefused : r;
}

int RtkRepostMessage(void* block) { return Repost(block, false, 0xa1403); }

int RtkForwardMessage(void* block) { return Repost(block, true, 0xa1603); }

int RtkSetEvent(uint8_t task, uint8_t bit) {
  void* block = RtkGetMemory(4);
  if (block == nullptr) return RtkOk;
  // The event travels in the header as a mask, so bit 3 gives 0x0008. A bit of 16 or more gives an
  // empty mask, which is still posted.
  RtkHeaderOf(block)->events = bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
  rtk::PostBlock(task, RtkHeaderOf(block), kRtkQueueTypeEvent, false, 0x280845);
  return RtkOk;
}

void RtkSetIpcHooks(RtkSendHook send, RtkReceiveHook receive) {
  rtk::K().send_hook.store(send);
  rtk::K().receive_hook.store(receive);
}

// ---- List queues ------------------------------------------------------------

namespace {

// The list link shares the header's `kind` field, so a block can be in one list at a time and must
// be taken out before it is posted, which overwrites that field.
RtkBlockHeader* Next(RtkBlockHeader* h) { return reinterpret_cast<RtkBlockHeader*>(h->kind); }
void SetNext(RtkBlockHeader* h, RtkBlockHeader* next) { h->kind = reinterpret_cast<uintptr_t>(next); }
void* UserOrNull(RtkBlockHeader* h) { return h == nullptr ? nullptr : RtkUserOf(h); }

}  // namespace

int RtkInitQueue(RtkListQueue* queue) {
  if (queue == nullptr) return 0;
  rtk::KernelLock lock;
  // Blocks still chained are forgotten, not released.
  queue->first = queue->last = nullptr;
  return RtkOk;
}

int RtkQueue(RtkListQueue* queue, void* block) {
  if (queue == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  // The list adds no reference of its own; the caller's reference stays with the queued block.
  RtkBlockHeader* h = RtkHeaderOf(block);
  SetNext(h, nullptr);
  if (queue->last != nullptr) {
    SetNext(queue->last, h);
  } else {
    queue->first = h;
  }
  queue->last = h;
  return RtkOk;
}

int RtkPushQueue(RtkListQueue* queue, void* block) {
  if (queue == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  SetNext(h, queue->first);
  queue->first = h;
  // `first` and `last` are null together, so a push onto an empty list has to set both.
  if (queue->last == nullptr) queue->last = h;
  return RtkOk;
}

int RtkInsertQueued(RtkListQueue* queue, void* after, void* block) {
  if (queue == nullptr || after == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* a = RtkHeaderOf(after);
  // The walk proves that `after` is in this list before any link is changed.
  RtkBlockHeader* p = queue->first;
  while (p != nullptr && p != a) p = Next(p);
  if (p == nullptr) return 0;
  RtkBlockHeader* h = RtkHeaderOf(block);
  // The new block takes over the old link before `a` is redirected, or the tail would be lost.
  // Putting B after A in A, C sets B to C, then A to B.
  SetNext(h, Next(a));
  SetNext(a, h);
  if (queue->last == a) queue->last = h;
  return RtkOk;
}

void* RtkDeQueue(RtkListQueue* queue) {
  if (queue == nullptr) return nullptr;
  rtk::KernelLock lock;
  RtkBlockHeader* h = queue->first;
  if (h == nullptr) return nullptr;
  // The link is read before `kind` is reset below, as both are the same field.
  queue->first = Next(h);
  if (queue->first == nullptr) queue->last = nullptr;
  h->kind = kRtkKindAllocated;
  return RtkUserOf(h);
}

int RtkRemoveQueued(RtkListQueue* queue, void* block) {
  if (queue == nullptr || block == nullptr) return 0;
  rtk::KernelLock lock;
  RtkBlockHeader* h = RtkHeaderOf(block);
  RtkBlockHeader* prev = nullptr;
  RtkBlockHeader* p = queue->first;
  while (p != nullptr && p != h) {
    prev = p;
    p = Next(p);
  }
  if (p == nullptr) return 0;
  if (prev == nullptr) {
    queue->first = Next(h);
  } else {
    SetNext(prev, Next(h));
  }
  // Removing the tail makes its predecessor the last block. For a sole block that is null,
  // matching the null `first`.
  if (queue->last == h) queue->last = prev;
  h->kind = kRtkKindAllocated;
  return RtkOk;
}

void* RtkPeekQueue(RtkListQueue* queue) {
  if (queue == nullptr) return nullptr;
  rtk::KernelLock lock;
  return UserOrNull(queue->first);
}

// The lock is held only within each call, not for the whole walk. The block under the cursor must
// stay queued until RtkNextQueued has moved past it, since the next link is read from that block.
void* RtkFirstQueued(RtkListQueue* queue, RtkQueueCursor* cursor) {
  if (queue == nullptr || cursor == nullptr) return nullptr;
  rtk::KernelLock lock;
  *cursor = queue->first;
  return UserOrNull(*cursor);
}

void* RtkNextQueued(RtkQueueCursor* cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  rtk::KernelLock lock;
  *cursor = Next(*cursor);
  return UserOrNull(*cursor);
}

uint8_t RtkQueueLength(RtkListQueue* queue) {
  if (queue == nullptr) return 0;
  rtk::KernelLock lock;
  unsigned n = 0;
  // Counting stops at 255 to fit the result, so a list of 300 blocks also gives 255.
  for (RtkBlockHeader* p = queue->first; p != nullptr && n < 0xFF; p = Next(p)) ++n;
  return static_cast<uint8_t>(n);
}
