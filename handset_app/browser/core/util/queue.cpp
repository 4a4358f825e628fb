/*
 * A queue is a small record in one handle that points by index to a second handle with the
 * elements. Additions make room through Grow, removals share Take, and At turns a logical
 * position, 0 being the oldest, into a slot of the ring. Pointers into the heap are looked up anew
 * through R and At around calls that allocate, resize or run callbacks, and should not be kept
 * across them. The registry is a third handle with an array of queue indices, where 0 marks a free
 * slot.
 */
#include "handset_app/browser/core/util/queue.h"

#include <cstring>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr int32_t kModuleQueue = 47815;

// In the heap, 4-byte aligned.
struct __attribute__((packed, aligned(4))) QueueRecord {
  uint32_t id;
  uint32_t elements;  // handle index, 0 while the queue has none
  // Slots allocated so far. The used ones start at head and run for count slots, wrapping at the
  // end.
  uint16_t capacity;
  uint16_t head;
  uint16_t count;
  uint16_t elementSize;
  // 0 means no limit of its own; the queue then grows until the 16-bit capacity is used up.
  uint16_t maximum;
  uint16_t pad;
  uint32_t registered;
  // While this is set, only forced takes get elements out; adding is still possible.
  uint32_t hold;
  void* context;
  QueueDrain drain;
  const QueueElementOps* ops;
};

// The registry outside the browser globals (before they exist).
uint32_t earlyRegistry = 0;
uint32_t earlyRegistryLength = 0;

// Returns a reference so that callers can assign through it. Which registry is meant is decided
// afresh on each call.
uint32_t& RegistryMID() { return browser_globals_ptr != nullptr ? browser_globals_ptr->queueRegistry : earlyRegistry; }
uint32_t& RegistryLength() {
  return browser_globals_ptr != nullptr ? browser_globals_ptr->queueRegistryLength : earlyRegistryLength;
}
uint32_t* Registry() { return static_cast<uint32_t*>(HZN32GetMIDData(HZN32MIDFromIndex(RegistryMID()))); }

QueueRecord* R(HZN32MID q) { return static_cast<QueueRecord*>(HZN32GetMIDData(q)); }
HZN32MID Elements(HZN32MID q) { return HZN32MIDFromIndex(R(q)->elements); }
// Needs a capacity above 0 because of the modulo. With head 8 and capacity 10, position 3 is slot
// 1.
uint8_t* At(HZN32MID q, uint32_t i) {
  QueueRecord* r = R(q);
  return static_cast<uint8_t*>(HZN32GetMIDData(Elements(q))) + static_cast<size_t>((r->head + i) % r->capacity) * r->elementSize;
}

// Adds up to kQueueGrowth slots, fewer when the maximum is near: a maximum of 25 gives capacities
// 10, 20 and 25. False leaves the capacity as it was.
bool Grow(HZN32MID q) {
  QueueRecord* r = R(q);
  uint16_t step = kQueueGrowth;
  if (r->maximum != 0) {
    if (r->count >= r->maximum) return false;
    uint16_t left = static_cast<uint16_t>(r->maximum - r->capacity);
    step = left <= kQueueGrowth ? left : kQueueGrowth;
  }
  if (step == 0 || r->capacity + step > 0xFFFF) return false;
  uint16_t old = r->capacity;
  uint16_t capacity = static_cast<uint16_t>(old + step);
  uint32_t bytes = static_cast<uint32_t>(capacity) * r->elementSize;
  if (r->elements == 0) {
    HZN32MID e = HZN32AllocMID(bytes, 0);
    if (e == kNoMID) return false;
    // The element array stays locked for as long as it exists, so a resize or a free has to unlock
    // it first.
    HZN32LockMID(e);
    R(q)->elements = HZN32MIDIndex(e);
    R(q)->capacity = capacity;
    R(q)->head = 0;
    return true;
  }
  HZN32MID e = Elements(q);
  HZN32UnlockMID(e);
  int failed = HZN32ResizeMID(e, bytes, 0);
  // The lock is restored before the failure is looked at, so a queue that could not grow is still
  // usable.
  HZN32LockMID(e);
  if (failed != 0) return false;
  r = R(q);
  uint8_t* data = static_cast<uint8_t*>(HZN32GetMIDData(e));
  // Unwrap: the elements that wrapped to the start go behind the old end.
  if (r->head + r->count > old) {
    uint32_t wrapped = r->head + r->count - old;
    std::memcpy(data + static_cast<size_t>(old) * r->elementSize, data, static_cast<size_t>(wrapped) * r->elementSize);
  }
  r->capacity = capacity;
  return true;
}

// Also true for a queue without an array, 0 of 0, which is how the first addition leads to the
// allocation.
bool Full(HZN32MID q) { return R(q)->count == R(q)->capacity; }

// Copies one element out and, only if remove is exactly 1, takes it off the queue. A null dest
// skips the copy; otherwise it must have room for elementSize bytes.
int Take(HZN32MID q, void* dest, int remove, bool forced, bool last) {
  if (q == kNoMID) return 0;
  QueueRecord* r = R(q);
  if (r->count == 0 || (r->hold != 0 && !forced)) return 0;
  uint32_t index = last ? r->count - 1u : 0u;
  if (dest != nullptr) std::memcpy(dest, At(q, index), r->elementSize);
  if (remove == 1) {
    r->count -= 1;
    if (!last) r->head = static_cast<uint16_t>((r->head + 1) % r->capacity);
    if (r->count == 0) {
      r->head = 0;
      // An unlimited queue gives its array back as soon as it runs empty, which also ends a hold.
      // A limited one keeps the array for reuse.
      if (r->maximum == 0) QueueReset(q);
    }
  }
  return 1;
}

}  // namespace

HZN32MID QueueCreate(uint32_t id, uint16_t elementSize, uint16_t maximum, void* context, QueueDrain drain,
                     const QueueElementOps* ops, int registered) {
  if (registered == 1) {
    // Creating a registered id again returns the existing queue with the new callbacks and
    // context. Its elements, element size and maximum stay, so both callers must agree on the
    // element type.
    HZN32MID existing = QueueFindById(id);
    if (existing != kNoMID) {
      R(existing)->ops = ops;
      R(existing)->context = context;
      R(existing)->drain = drain;
      return existing;
    }
  }
  HZN32MID q = HZN32AllocMID(sizeof(QueueRecord), 0);
  if (q == kNoMID) return kNoMID;
  std::memset(HZN32GetMIDData(q), 0, sizeof(QueueRecord));
  QueueRecord* r = R(q);
  r->id = id;
  // An element size of 0 is raised to 1, so the array never has zero bytes. The array itself comes
  // with the first addition.
  r->elementSize = elementSize == 0 ? 1 : elementSize;
  r->maximum = maximum;
  r->context = context;
  r->drain = drain;
  r->ops = ops;
  if (registered == 1) QueueRegister(q);
  return q;
}

// Empties the queue, also when held, and frees the array; id, limits and callbacks stay, so the
// queue can be filled again.
void QueueReset(HZN32MID q) {
  if (q == kNoMID) return;
  QueueRecord* r = R(q);
  if (r->drain != nullptr && r->count != 0) {
    std::vector<uint8_t> scratch(r->elementSize);
    // The count is read again each turn, so elements that a drain callback adds are drained too.
    // Each callback gets a copy, oldest first, of an element already removed.
    while (R(q)->count != 0) {
      uint16_t maximum = R(q)->maximum;
      R(q)->maximum = 1;  // no reset from inside the take
      Take(q, scratch.data(), 1, true, false);
      R(q)->maximum = maximum;
      R(q)->drain(R(q)->id, scratch.data());
    }
  }
  r = R(q);
  if (r->elements != 0) {
    HZN32MID e = Elements(q);
    // Releases the lock taken when the array was allocated.
    HZN32UnlockMID(e);
    HZN32FreeMID(e);
  }
  r = R(q);
  r->elements = 0;
  r->capacity = r->head = r->count = 0;
  r->hold = 0;
}

void QueueFree(HZN32MID q) {
  if (q == kNoMID) return;
  QueueReset(q);
  // Must come before the free: it clears the registry slot, which would otherwise name a freed
  // handle, and writes to the record.
  if (R(q)->registered != 0) QueueUnregister(q);
  HZN32FreeMID(q);
}

void QueueAppend(HZN32MID q, const void* element) {
  if (q == kNoMID || element == nullptr) return;
  if (Full(q)) Grow(q);
  QueueRecord* r = R(q);
  // No array could be allocated, so the element is dropped; At would divide by zero here.
  if (r->capacity == 0) return;
  bool full = r->count == r->capacity;
  // When the queue is full and could not grow, the oldest slot is overwritten and head moves on,
  // making that slot the newest. A B C in three slots with head 0 becomes D B C with head 1, read
  // as B C D.
  std::memcpy(At(q, full ? 0 : r->count), element, r->elementSize);
  if (full) {
    r->head = static_cast<uint16_t>((r->head + 1) % r->capacity);
  } else {
    r->count += 1;
  }
}

void QueuePushFront(HZN32MID q, const void* element) {
  if (q == kNoMID || element == nullptr) return;
  if (Full(q)) Grow(q);
  QueueRecord* r = R(q);
  if (r->capacity == 0) return;
  bool full = r->count == r->capacity;
  // Adding the capacity keeps the step back from going negative: head 0 of 10 becomes 9. In a full
  // queue that slot held the newest element, which is lost.
  r->head = static_cast<uint16_t>((r->head + r->capacity - 1) % r->capacity);
  std::memcpy(At(q, 0), element, r->elementSize);
  if (!full) r->count += 1;
}

int QueueGet(HZN32MID q, void* dest, int remove) { return Take(q, dest, remove, false, false); }
int QueueGetForced(HZN32MID q, void* dest, int remove) { return Take(q, dest, remove, true, false); }
int QueueTakeLast(HZN32MID q, void* dest, int remove) { return Take(q, dest, remove, false, true); }

void QueueHold(HZN32MID q) {
  // A flag, not a counter: one resume ends any number of holds.
  if (q != kNoMID) R(q)->hold = 1;
}
void QueueResume(HZN32MID q) {
  if (q != kNoMID) R(q)->hold = 0;
}
int QueueIsHeld(HZN32MID q) { return q != kNoMID && R(q)->hold != 0 ? 1 : 0; }
int QueueIsEmpty(HZN32MID q) { return q == kNoMID || R(q)->count == 0 ? 1 : 0; }
// Only reaching the maximum counts as full, not a used-up capacity. No queue at all reports full
// as well as empty.
int QueueIsFull(HZN32MID q) { return q == kNoMID || (R(q)->maximum != 0 && R(q)->count == R(q)->maximum) ? 1 : 0; }
uint16_t QueueCount(HZN32MID q) { return q == kNoMID ? 0 : R(q)->count; }
uint32_t QueueGetId(HZN32MID q) { return q == kNoMID ? 0 : R(q)->id; }

// Goes from oldest to newest until the visitor returns 0. The visitor gets a pointer into the
// array, not a copy.
void QueueIterate(HZN32MID q, QueueVisit visit, void* user) {
  if (q == kNoMID || visit == nullptr) return;
  for (uint32_t i = 0; i < R(q)->count; ++i) {
    if (visit(At(q, i), user) == 0) return;
  }
}

uint32_t QueueMemSize(HZN32MID q) {
  if (q == kNoMID) return 0;
  QueueRecord* r = R(q);
  // Counts the elements in use, not the spare slots; the size callback adds what it reports for
  // each element.
  uint32_t total = sizeof(QueueRecord) + static_cast<uint32_t>(r->count) * r->elementSize;
  if (r->ops != nullptr && r->ops->size != nullptr) {
    for (uint32_t i = 0; i < r->count; ++i) total += r->ops->size(At(q, i));
  }
  return total;
}

// A bubble sort that swaps neighbours when compare(earlier, later) is negative, the reverse of
// qsort: returning a - b sorts in descending order. Equal elements keep their order. A compare
// that is negative both ways round would keep the loop going for ever.
void QueueSort(HZN32MID q, QueueCompare compare) {
  if (q == kNoMID || compare == nullptr) return;
  uint16_t size = R(q)->elementSize;
  std::vector<uint8_t> swap(size);
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (uint32_t i = 0; i + 1 < R(q)->count; ++i) {
      uint8_t* a = At(q, i);
      uint8_t* b = At(q, i + 1);
      // Only the low 16 bits of the result count, so 40000 would be taken as -25536.
      if (static_cast<int16_t>(compare(a, b)) < 0) {
        std::memcpy(swap.data(), a, size);
        std::memcpy(a, b, size);
        std::memcpy(b, swap.data(), size);
        swapped = true;
      }
    }
  }
}

void QueueLock(HZN32MID q) {
  if (q == kNoMID) return;
  HZN32LockMID(q);
  if (R(q)->elements != 0) HZN32LockMID(Elements(q));
}

void QueueUnlock(HZN32MID q) {
  if (q == kNoMID) return;
  // The elements go first because their handle is read from the record, which is still locked
  // here.
  if (R(q)->elements != 0) HZN32UnlockMID(Elements(q));
  HZN32UnlockMID(q);
}

HZN32MID QueueFindById(uint32_t id) {
  if (RegistryMID() == 0) return kNoMID;
  for (uint32_t i = 0; i < RegistryLength(); ++i) {
    HZN32MID q = HZN32MIDFromIndex(Registry()[i]);
    if (q != kNoMID && R(q)->id == id) return q;
  }
  return kNoMID;
}

void QueueRegister(HZN32MID q) {
  if (q == kNoMID) return;
  // The registry is created on first use with a single free slot, which the search below then
  // finds.
  if (RegistryMID() == 0) {
    HZN32MID mid = HZN32AllocMID(sizeof(uint32_t), 0);
    if (mid == kNoMID) {
      BrowserAssertFailed(kModuleQueue, 1, "mid != (HZN32MID)((void *)0)");
      return;
    }
    RegistryMID() = HZN32MIDIndex(mid);
    RegistryLength() = 1;
    Registry()[0] = 0;
  }
  uint32_t slot = RegistryLength();
  for (uint32_t i = 0; i < RegistryLength(); ++i) {
    if (Registry()[i] == 0) {
      slot = i;
      break;
    }
  }
  // No free slot was found, so the registry grows by one. If that fails, the queue stays usable
  // but unregistered.
  if (slot == RegistryLength()) {
    if (HZN32ResizeMID(HZN32MIDFromIndex(RegistryMID()), (slot + 1) * sizeof(uint32_t), 0) != 0) return;
    RegistryLength() = slot + 1;
  }
  Registry()[slot] = HZN32MIDIndex(q);
  R(q)->registered = 1;
}

void QueueUnregister(HZN32MID q) {
  uint32_t index = HZN32MIDIndex(q);
  for (uint32_t i = 0; RegistryMID() != 0 && i < RegistryLength(); ++i) {
    if (Registry()[i] == index) {
      // The slot is cleared, not closed up, so the others keep their places and QueueRegister can
      // use it again.
      Registry()[i] = 0;
      R(q)->registered = 0;
      return;
    }
  }
  BrowserAssertFailed(kModuleQueue, 2, "i != -1");
}

void QueueVisitRegistered(QueueRegistryVisit visit, int order) {
  if (RegistryMID() == 0 || visit == nullptr) return;
  for (uint32_t i = 0; i < RegistryLength(); ++i) {
    HZN32MID q = HZN32MIDFromIndex(Registry()[i]);
    if (q == kNoMID) continue;
    HZN32MID e = Elements(q);
    if (order == 0) {
      HZN32MemIncUseCount(q);
      HZN32MemIncUseCount(e);
    }
    // The visitor receives the addresses of the registry slot and of the record's element index,
    // so it can change either in place. Order 0 raises both use counts before the visit, order 1
    // after it, and other values leave them alone.
    visit(&Registry()[i], &R(q)->elements);
    if (order == 1) {
      HZN32MemIncUseCount(q);
      HZN32MemIncUseCount(e);
    }
  }
}
