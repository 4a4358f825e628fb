/*
 * Keeps numbered records for several stores in one fixed area, which is either a mapped file or
 * plain memory. The area holds a slot per record id, and blocks that together cover the rest of it
 * without gaps, each on the used or the free list in address order. Offsets are used in place of
 * pointers, so the content is still good when the area is mapped elsewhere. A record that outgrows
 * its block gets room by sliding its neighbours, and each slide is logged in the area so that
 * Recover can finish it after a restart. A record must be opened before it is read or written, one
 * per store at a time. Nothing here takes a lock, so calls must not overlap.
 */
#include "handset_app/WAP/wctr/record_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "platform/fs/root_fs.h"

namespace {

// Area layout.
constexpr uint32_t kMagicAt = 0;
// The move record takes eight words, offsets 4 to 35, directly before the two list heads.
constexpr uint32_t kMoveAt = 4;
constexpr uint32_t kFreeHeadAt = 36;
constexpr uint32_t kUsedHeadAt = 40;
// From 44 to 844 there are 800 bytes, room for 200 four-byte slots. A slot holds 0 when its id is
// free, a block offset, or kReserved plus the store when the id is taken but has no data yet.
constexpr uint32_t kSlotsAt = 44;
constexpr uint32_t kBlocksAt = 844;
// Store, id, next, previous and size. The size counts these 16 bytes too.
constexpr uint32_t kHeader = 16;
constexpr uint32_t kSplitRest = 16;
constexpr uint32_t kReserved = 0xFFFFFFF0u;
// DevStoreNewRecordId starts its search here; the low ids are left to DevStoreReserveRecord.
constexpr uint16_t kFirstNewId = 5;
constexpr uint32_t kMoveStep = 4096;

// Move record fields.
constexpr uint32_t kMoveSource = kMoveAt + 0;
constexpr uint32_t kMoveDestination = kMoveAt + 4;
constexpr uint32_t kMoveLength = kMoveAt + 8;
constexpr uint32_t kMoveStepAt = kMoveAt + 12;
constexpr uint32_t kMoveDone = kMoveAt + 16;
constexpr uint32_t kMoveNewRef = kMoveAt + 20;
constexpr uint32_t kMoveId = kMoveAt + 24;
constexpr uint32_t kMoveMagic = kMoveAt + 28;

alignas(4096) uint8_t memoryArea[kRecordStoreAreaBytes];
uint8_t* area = memoryArea;
bool mapped = false;

struct OpenRecord {
  uint16_t id;
  uint16_t mode;
};
OpenRecord openRecords[kRecordStoreStores];

// The reference points into the current area and is no longer valid once the store is opened or
// closed again.
uint32_t& W(uint32_t off) { return *reinterpret_cast<uint32_t*>(area + off); }
uint16_t& H16(uint32_t off) { return *reinterpret_cast<uint16_t*>(area + off); }

uint16_t& BStore(uint32_t b) { return H16(b); }
uint16_t& BId(uint32_t b) { return H16(b + 2); }
uint32_t& BNext(uint32_t b) { return W(b + 4); }
uint32_t& BPrev(uint32_t b) { return W(b + 8); }
uint32_t& BSize(uint32_t b) { return W(b + 12); }
uint32_t End(uint32_t b) { return b + BSize(b); }
uint32_t& Slot(uint16_t id) { return W(kSlotsAt + 4u * id); }

bool IsBlockRef(uint32_t value) { return value != 0 && value < kReserved; }

void Flush() {
  if (mapped) msync(area, kRecordStoreAreaBytes, MS_SYNC);
}

// ---- Address-ordered lists ----

void ListRemove(uint32_t head, uint32_t b) {
  // Both links are read before anything is written, because the last step clears them.
  uint32_t next = BNext(b), prev = BPrev(b);
  if (prev != 0) {
    BNext(prev) = next;
  } else {
    W(head) = next;
  }
  if (next != 0) BPrev(next) = prev;
  BNext(b) = BPrev(b) = 0;
}

// Walks to the first block above b. The address order is what lets FreeInsert find touching
// neighbours by looking only at the two links.
void ListInsert(uint32_t head, uint32_t b) {
  uint32_t prev = 0, cur = W(head);
  while (cur != 0 && cur < b) {
    prev = cur;
    cur = BNext(cur);
  }
  BPrev(b) = prev;
  BNext(b) = cur;
  if (prev != 0) {
    BNext(prev) = b;
  } else {
    W(head) = b;
  }
  if (cur != 0) BPrev(cur) = b;
}

// Puts a block into the free list, merging it with the neighbours it
// touches.
void FreeInsert(uint32_t b) {
  // Without an id the header can no longer pass for a record's block in BlockOf or Recover.
  BId(b) = 0;
  ListInsert(kFreeHeadAt, b);
  // The upper neighbour is merged first, so that the lower one then takes in the whole. With free
  // blocks at 1000 (40 bytes) and 1080 (60 bytes), freeing 1040 (40 bytes) first makes a block of
  // 100, then one of 140 at 1000.
  uint32_t next = BNext(b);
  if (next != 0 && End(b) == next) {
    BSize(b) += BSize(next);
    ListRemove(kFreeHeadAt, next);
  }
  uint32_t prev = BPrev(b);
  if (prev != 0 && End(prev) == b) {
    BSize(prev) += BSize(b);
    ListRemove(kFreeHeadAt, b);
  }
}

// Re-points the neighbours and the slot of a block now at `to`.
void Relink(uint32_t to) {
  // The header was copied along with the block, so its own links are right and only the neighbours
  // still name the old place. This works as long as a move does not carry a block past another
  // used one.
  uint32_t prev = BPrev(to), next = BNext(to);
  if (prev != 0) {
    BNext(prev) = to;
  } else {
    W(kUsedHeadAt) = to;
  }
  if (next != 0) BPrev(next) = to;
}

void CopyRounds() {
  uint32_t src = W(kMoveSource), dst = W(kMoveDestination), len = W(kMoveLength);
  uint32_t step = W(kMoveStepAt);
  uint32_t distance = src > dst ? src - dst : dst - src;
  // A round is no longer than the distance moved, so its source and destination do not overlap and
  // a round cut short can be repeated. Moving 250 bytes from 2000 to 1900 takes rounds of 100, 100
  // and 50.
  if (distance != 0 && distance < step) step = distance;
  while (W(kMoveDone) < len) {
    uint32_t done = W(kMoveDone);
    uint32_t n = std::min(step, len - done);
    // Moving down copies from the low end and moving up from the high end, so bytes not yet copied
    // are not overwritten.
    if (dst < src) {
      std::memmove(area + dst + done, area + src + done, n);
    } else {
      std::memmove(area + dst + len - done - n, area + src + len - done - n, n);
    }
    // Written only after the round's bytes are in place; a resumed copy starts from here.
    W(kMoveDone) = done + n;
  }
}

// Moves used block `b` to `to`; its list neighbours and slot follow.
void MoveBlock(uint32_t b, uint32_t to) {
  if (b == to) return;
  W(kMoveSource) = b;
  W(kMoveDestination) = to;
  W(kMoveLength) = BSize(b);
  W(kMoveStepAt) = kMoveStep;
  W(kMoveDone) = 0;
  W(kMoveNewRef) = to;
  W(kMoveId) = BId(b);
  // The magic makes the log valid, so it is written after the other fields and cleared only when
  // links and slot are right again.
  W(kMoveMagic) = kRecordStoreMagic;
  CopyRounds();
  Relink(to);
  // A block that Allocate is still growing has id 0 and no slot to update.
  if (BId(to) != 0) Slot(BId(to)) = to;
  W(kMoveMagic) = 0;
}

// Keeps n bytes of block b and gives the rest back.
void Trim(uint32_t b, uint32_t n) {
  // A rest too small for a header stays in the block as slack: 100 bytes trimmed to 84 give back
  // 16, but trimmed to 88 they stay 100.
  if (BSize(b) >= n + kSplitRest) {
    uint32_t rest = b + n;
    BSize(rest) = BSize(b) - n;
    BStore(rest) = 0;
    BSize(b) = n;
    FreeInsert(rest);
  }
}

// A copy of the list, because the callers remove blocks while they go through it.
std::vector<uint32_t> FreeBlocks() {
  std::vector<uint32_t> blocks;
  for (uint32_t f = W(kFreeHeadAt); f != 0; f = BNext(f)) blocks.push_back(f);
  return blocks;
}

std::vector<uint32_t> UsedIn(uint32_t from, uint32_t to) {
  std::vector<uint32_t> blocks;
  for (uint32_t u = W(kUsedHeadAt); u != 0; u = BNext(u)) {
    if (u >= from && u < to) blocks.push_back(u);
  }
  return blocks;
}

// Frees the space above b up to `limit` (the end of a free block) and
// slides the used blocks there up against it; b then reaches them.
void GrowForward(uint32_t b, uint32_t limit) {
  for (uint32_t f : FreeBlocks()) {
    if (f > b && f < limit) ListRemove(kFreeHeadAt, f);
  }
  std::vector<uint32_t> used = UsedIn(End(b), limit);
  uint32_t top = limit;
  // The highest block goes first, so none lands on one that has yet to move. With b at 1000 (100
  // bytes), a used block at 1140 (60 bytes) and the limit at 1260, that block goes to 1200 and b
  // grows to 200 bytes.
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    uint32_t to = top - BSize(*it);
    MoveBlock(*it, to);
    top = to;
  }
  BSize(b) = top - b;
}

// Frees the space below b down to `start` (a free block) and slides the
// used blocks there down to it, b last; b then reaches its old end.
uint32_t GrowBackward(uint32_t b, uint32_t start) {
  // The old end must be read before the moves, since the header of b is moved and its old place
  // may be overwritten.
  uint32_t end = End(b);
  for (uint32_t f : FreeBlocks()) {
    if (f >= start && f < b) ListRemove(kFreeHeadAt, f);
  }
  std::vector<uint32_t> used = UsedIn(start, b);
  uint32_t at = start;
  // Lowest block first, for the same reason as in GrowForward but in the other direction. From
  // start 1000, a used block of 60 bytes at 1040 goes to 1000 and b follows from 1100 to 1060;
  // with its end at 1200 it now has 140 bytes.
  for (uint32_t u : used) {
    uint32_t size = BSize(u);
    MoveBlock(u, at);
    at += size;
  }
  MoveBlock(b, at);
  BSize(at) = end - at;
  return at;
}

// Grows used block b to n bytes; its new place, or 0 when the area cannot
// gather the space (nothing then changes).
uint32_t Grow(uint32_t b, uint32_t n) {
  // Collects the missing bytes from the nearest free blocks, looking upwards and downwards
  // separately, and picks the side where fewer used bytes must move. The block may end up
  // elsewhere, so callers must go on with the returned offset.
  if (BSize(b) >= n) return b;
  uint32_t d = n - BSize(b);
  std::vector<uint32_t> frees = FreeBlocks();
  uint32_t sumUp = 0, upLimit = 0, upAll = 0, upTop = 0;
  bool up = false;
  uint64_t upCost = 0;
  for (uint32_t f : frees) {
    if (f < b) continue;
    upAll += BSize(f);
    upTop = End(f);
    if (!up) {
      sumUp += BSize(f);
      if (sumUp >= d) {
        up = true;
        upLimit = End(f);
        // What is not free in that stretch is used and has to be moved: with free blocks of 40 and
        // 60 bytes around a used one of 60, the stretch is 160 and the cost is 60.
        upCost = (upLimit - End(b)) - sumUp;
      }
    }
  }
  uint32_t sumDown = 0, downStart = 0, downAll = 0, downLow = 0;
  bool down = false;
  uint64_t downCost = 0;
  for (auto it = frees.rbegin(); it != frees.rend(); ++it) {
    uint32_t f = *it;
    if (f > b) continue;
    downAll += BSize(f);
    downLow = f;
    if (!down) {
      sumDown += BSize(f);
      if (sumDown >= d) {
        down = true;
        downStart = f;
        // Counts b itself as well, because growing downwards moves it too; on equal cost the
        // upward way is taken.
        downCost = (End(b) - downStart) - sumDown;
      }
    }
  }
  if (!up && !down) {
    // Checked before the first move, so a refusal leaves the area as it was. Past this point
    // neither side was enough alone, so there is free space below and downLow names a real block.
    if (static_cast<uint64_t>(upAll) + downAll < d) return 0;
    if (upAll != 0) GrowForward(b, upTop);
    b = GrowBackward(b, downLow);
  } else if (down && (!up || downCost < upCost)) {
    b = GrowBackward(b, downStart);
  } else {
    GrowForward(b, upLimit);
  }
  Trim(b, n);
  return b;
}

uint32_t Allocate(uint32_t n) {
  uint32_t best = 0;
  for (uint32_t f = W(kFreeHeadAt); f != 0; f = BNext(f)) {
    // Takes the lowest block that is large enough. Failing that, the largest one is put on the
    // used list and grown, which leaves the least to gather.
    if (BSize(f) >= n) {
      best = f;
      break;
    }
    if (best == 0 || BSize(f) > BSize(best)) best = f;
  }
  if (best == 0) return 0;
  ListRemove(kFreeHeadAt, best);
  ListInsert(kUsedHeadAt, best);
  if (BSize(best) >= n) {
    Trim(best, n);
    return best;
  }
  uint32_t grown = Grow(best, n);
  if (grown == 0) {
    // Grow changed nothing when it failed, so the block can go back as it came.
    ListRemove(kUsedHeadAt, best);
    FreeInsert(best);
  }
  return grown;
}

// Leaves the slot alone; the caller has to clear or replace it.
void Release(uint32_t b) {
  ListRemove(kUsedHeadAt, b);
  FreeInsert(b);
}

bool InUse(uint16_t store, uint16_t id) {
  // The store is checked only for its range here; BlockOf and OwnedBy compare it with the record's
  // owner.
  return id >= 1 && id < kRecordStoreSlots && store < kRecordStoreStores && Slot(id) != 0;
}

// The block of a record when its header names it.
uint32_t BlockOf(uint16_t store, uint16_t id) {
  uint32_t ref = Slot(id);
  if (!IsBlockRef(ref)) return 0;
  return BStore(ref) == store && BId(ref) == id ? ref : 0;
}

bool OwnedBy(uint16_t store, uint16_t id) {
  uint32_t ref = Slot(id);
  // A reserved id has no block header yet, so its slot names the store: 0xFFFFFFF2 belongs to
  // store 2.
  if (ref == kReserved + store) return true;
  return IsBlockRef(ref) && BStore(ref) == store;
}

int16_t Store(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length, uint16_t mode) {
  // The mode must be exactly the one the record was opened with: 1 for DevStoreUpdateRecord, 2 for
  // DevPMWrite.
  if (!InUse(store, id) || openRecords[store].id != id || openRecords[store].mode != mode) return -1;
  if (offset > kRecordStoreAreaBytes || length > kRecordStoreAreaBytes - offset) return -1;
  // Header plus data, rounded up to a multiple of 4: offset 10 and length 5 need 16 + 15 = 31,
  // which gives 32. The range check before it keeps the sum from wrapping.
  uint32_t need = (offset + length + 19) & ~3u;
  uint32_t b = BlockOf(store, id);
  if (b == 0 || BSize(b) < need) {
    // If no room can be gathered, an existing record keeps its block and content.
    b = b == 0 ? Allocate(need) : Grow(b, need);
    if (b == 0) return -1;
    BStore(b) = store;
    BId(b) = id;
    Slot(id) = b;
  }
  // While the data is being copied the slot is empty, so after an interruption Recover drops the
  // record instead of showing a half-written one.
  Slot(id) = 0;
  std::memcpy(area + b + kHeader + offset, data, length);
  Slot(id) = b;
  Flush();
  return 0;
}

void Format() {
  std::memset(area, 0, kRecordStoreAreaBytes);
  uint32_t b = kBlocksAt;
  BSize(b) = kRecordStoreAreaBytes - kBlocksAt;
  W(kFreeHeadAt) = b;
  // The magic comes last; a format that was cut short is done again at the next setup.
  W(kMagicAt) = kRecordStoreMagic;
}

// Guards the replay in Recover: with damaged offsets the copy could overwrite the lists and slots.
// The lengths are compared by subtraction so that large values cannot wrap.
bool SaneMove() {
  uint32_t src = W(kMoveSource), dst = W(kMoveDestination), len = W(kMoveLength);
  auto inBlocks = [](uint32_t at, uint32_t n) {
    return at >= kBlocksAt && at <= kRecordStoreAreaBytes && n <= kRecordStoreAreaBytes - at;
  };
  return inBlocks(src, len) && inBlocks(dst, len) && W(kMoveDone) <= len && W(kMoveStepAt) != 0 &&
         W(kMoveNewRef) == dst &&
         W(kMoveId) >= 1 && W(kMoveId) < kRecordStoreSlots;
}

void Recover() {
  if (W(kMoveMagic) == kRecordStoreMagic) {
    if (SaneMove()) {
      // Goes on from the recorded progress, and copies nothing if the move had already got through
      // its last round. The neighbours' links need no repair because both lists are rebuilt below.
      CopyRounds();
      Slot(static_cast<uint16_t>(W(kMoveId))) = W(kMoveNewRef);
    }
    W(kMoveMagic) = 0;
  }
  // Keep the blocks whose header names their slot, inside the area and
  // not overlapping one another.
  std::vector<std::pair<uint32_t, uint16_t>> kept;
  for (uint16_t id = 1; id < kRecordStoreSlots; ++id) {
    uint32_t ref = Slot(id);
    if (ref == 0) continue;
    // Cleared for now and set again only for a block that is kept. Ids that were reserved but
    // never written become free here.
    Slot(id) = 0;
    if (!IsBlockRef(ref)) continue;
    if (ref < kBlocksAt || ref % 4 != 0 || ref > kRecordStoreAreaBytes - kHeader) continue;
    uint32_t size = BSize(ref);
    if (size < kHeader || size % 4 != 0 || size > kRecordStoreAreaBytes - ref) continue;
    if (BId(ref) != id || BStore(ref) >= kRecordStoreStores) continue;
    kept.emplace_back(ref, id);
  }
  // Sorted by offset, so one pass from kBlocksAt can find gaps and overlaps and append to both
  // lists in order.
  std::sort(kept.begin(), kept.end());
  W(kUsedHeadAt) = 0;
  W(kFreeHeadAt) = 0;
  uint32_t at = kBlocksAt, lastUsed = 0, lastFree = 0;
  auto append = [](uint32_t head, uint32_t b, uint32_t& last) {
    BPrev(b) = last;
    BNext(b) = 0;
    if (last != 0) {
      BNext(last) = b;
    } else {
      W(head) = b;
    }
    last = b;
  };
  for (const auto& [ref, id] : kept) {
    // This block begins inside the one kept before it, so it is dropped.
    if (ref < at) continue;
    if (ref > at) {
      // A gap that can hold a header becomes a free block; a smaller one goes to the used block
      // before it. After a block of 40 bytes at 844, one at 900 leaves a free block of 16, while
      // one at 892 makes the first block 48 bytes long. With no used block before a small gap, the
      // record is dropped.
      if (ref - at >= kHeader) {
        BSize(at) = ref - at;
        BStore(at) = BId(at) = 0;
        append(kFreeHeadAt, at, lastFree);
      } else if (lastUsed != 0 && End(lastUsed) == at) {
        BSize(lastUsed) += ref - at;
      } else {
        continue;
      }
    }
    append(kUsedHeadAt, ref, lastUsed);
    Slot(id) = ref;
    at = End(ref);
  }
  // The space behind the last block is treated the same way, so the blocks again reach the end of
  // the area.
  if (kRecordStoreAreaBytes - at >= kHeader) {
    BSize(at) = kRecordStoreAreaBytes - at;
    BStore(at) = BId(at) = 0;
    append(kFreeHeadAt, at, lastFree);
  } else if (lastUsed != 0 && at < kRecordStoreAreaBytes) {
    BSize(lastUsed) += kRecordStoreAreaBytes - at;
  }
}

}  // namespace

uint8_t* wctr_RecordStoreArea() { return area; }

void wctr_RecordStoreSetUp() {
  for (OpenRecord& r : openRecords) r = OpenRecord{0, 0};
  if (W(kMagicAt) != kRecordStoreMagic) {
    Format();
  } else {
    Recover();
  }
  Flush();
}

int wctr_RecordStoreOpen(const char* handsetPath) {
  // Closing first goes back to the memory area, which stays in use when no path is given or the
  // mapping fails.
  wctr_RecordStoreClose();
  int result = 0;
  if (handsetPath != nullptr) {
    std::string path(handsetPath);
    std::string folder = path.substr(0, path.rfind('/'));
    std::string err;
    if (!folder.empty()) plat::fs::MakeFolders(folder, 0700, &err);
    int fd = plat::fs::Open(path, O_RDWR | O_CREAT, 0600);
    // The store holds the wallet's passwords and their key: owner only,
    // also when an older file was made wider.
    if (fd >= 0) fchmod(fd, 0600);
    void* map = MAP_FAILED;
    // Gives the file the full area length, since touching mapped pages beyond the end of a file
    // raises a signal. A new file reads as zeros, has no magic and is formatted below.
    if (fd >= 0 && ftruncate(fd, kRecordStoreAreaBytes) == 0) {
      map = mmap(nullptr, kRecordStoreAreaBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    // The mapping stays valid after its descriptor is closed.
    if (fd >= 0) close(fd);
    if (map != MAP_FAILED) {
      area = static_cast<uint8_t*>(map);
      mapped = true;
    } else {
      result = -1;
    }
  }
  wctr_RecordStoreSetUp();
  return result;
}

void wctr_RecordStoreClose() {
  if (mapped) {
    msync(area, kRecordStoreAreaBytes, MS_SYNC);
    munmap(area, kRecordStoreAreaBytes);
  }
  area = memoryArea;
  mapped = false;
}

uint16_t DevStoreNewRecordId(uint16_t store) {
  if (store >= kRecordStoreStores) return 0;
  for (uint16_t id = kFirstNewId; id < kRecordStoreSlots; ++id) {
    if (Slot(id) == 0) {
      // Marks the id as taken at once, so the next call gives another. The mark does not survive a
      // new setup unless data is written.
      Slot(id) = kReserved + store;
      return id;
    }
  }
  return 0;
}

uint16_t DevStoreReserveRecord(uint16_t store) {
  if (store >= kRecordStoreStores) return 0;
  // Each store has one fixed id, its own number plus one; a record already there keeps its
  // content.
  uint16_t id = static_cast<uint16_t>(store + 1);
  if (!InUse(store, id)) Slot(id) = kReserved + store;
  return id;
}

int16_t DevStoreOpenRecord(uint16_t store, uint16_t id, uint16_t mode) {
  if (store >= kRecordStoreStores || openRecords[store].id != 0 || mode > 2) return -1;
  if (mode < 2 && !InUse(store, id)) return -1;
  if (mode == 2) {
    if (id == 0 || id >= kRecordStoreSlots) return -1;
    // Mode 2 starts the record afresh: an old block is released and the id is left reserved until
    // the first write gets a new one.
    if (IsBlockRef(Slot(id))) Release(Slot(id));
    Slot(id) = kReserved + store;
    Flush();
  }
  openRecords[store] = OpenRecord{id, mode};
  return 0;
}

int16_t DevStoreCloseRecord(uint16_t store, uint16_t id) {
  if (!InUse(store, id)) return 0;
  // A different record that the store has open stays open, yet the answer is still 1.
  if (openRecords[store].id == id || openRecords[store].id == 0) openRecords[store] = OpenRecord{0, 0};
  return 1;
}

int16_t DevStoreReadRecord(uint16_t store, uint16_t id, uint32_t offset, void* buffer, uint32_t length) {
  if (!InUse(store, id) || openRecords[store].id != id) return -1;
  uint32_t b = BlockOf(store, id);
  if (b == 0) return -1;
  // The size includes padding, so a read may go slightly past the last byte written. After 5 bytes
  // in an exactly trimmed block, 8 can be read; asking for 9 copies those 8 and returns -1.
  uint32_t dataSize = BSize(b) - kHeader;
  if (offset <= dataSize && length <= dataSize - offset) {
    std::memcpy(buffer, area + b + kHeader + offset, length);
    return 0;
  }
  if (offset < dataSize) std::memcpy(buffer, area + b + kHeader + offset, dataSize - offset);
  return -1;
}

int16_t DevStoreUpdateRecord(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length) {
  return Store(store, id, offset, data, length, 1);
}

int16_t DevPMWrite(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length) {
  return Store(store, id, offset, data, length, 2);
}

int16_t DevStoreDeleteRecord(uint16_t store, uint16_t id) {
  if (!InUse(store, id)) return 0;
  if (openRecords[store].id == id) openRecords[store] = OpenRecord{0, 0};
  uint32_t ref = Slot(id);
  // Cleared before the block is freed, so the slot never points to a free block.
  Slot(id) = 0;
  if (IsBlockRef(ref)) Release(ref);
  Flush();
  return 0;
}

uint16_t DevStoreFirstRecord(uint16_t store) {
  if (store >= kRecordStoreStores) return 0;
  // Goes by rising id and also finds ids that are reserved but have no data.
  for (uint16_t id = 1; id < kRecordStoreSlots; ++id) {
    if (OwnedBy(store, id)) return id;
  }
  return 0;
}

uint16_t DevStoreNextRecord(uint16_t store, uint16_t id) {
  // The id given must still be in use, so when deleting during a walk, fetch the next id before
  // deleting the current one.
  if (!InUse(store, id)) return 0;
  for (uint16_t next = static_cast<uint16_t>(id + 1); next < kRecordStoreSlots; ++next) {
    if (OwnedBy(store, next)) return next;
  }
  return 0;
}

uint16_t DevStoreSync(uint16_t store) {
  // Writes out the whole area, not just this store's records.
  Flush();
  return store;
}

void wctr_RecordStoreFill(BrowserDevOps* ops) {
  ops->DevStoreNewRecordId = DevStoreNewRecordId;
  ops->DevStoreReserveRecord = DevStoreReserveRecord;
  ops->DevStoreOpenRecord = DevStoreOpenRecord;
  ops->DevStoreCloseRecord = DevStoreCloseRecord;
  ops->DevStoreReadRecord = DevStoreReadRecord;
  ops->DevStoreUpdateRecord = DevStoreUpdateRecord;
  ops->DevPMWrite = DevPMWrite;
  ops->DevStoreDeleteRecord = DevStoreDeleteRecord;
  ops->DevStoreFirstRecord = DevStoreFirstRecord;
  ops->DevStoreNextRecord = DevStoreNextRecord;
  ops->DevStoreSync = DevStoreSync;
}
