#include "handset_app/browser/core/store/store.h"

#include <cstring>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr int32_t kModuleStore = kModuleStoreAssert;
constexpr uint16_t kRecordStore = 0;
constexpr uint8_t kKindFree = 0;
constexpr uint8_t kKindStore = 1;
constexpr uint16_t kEmptySlot = 0xFFFF;
constexpr uint16_t kHashGrowth = 19;
constexpr uint32_t kJournalHeader = 12;
constexpr int kTableRetries = 4;
constexpr uint32_t kLengthLimit = 0x0FFFFFFEu;

enum : uint16_t {
  kLineTableFull = 20,
  kLineBadSubsystem = 21,
  kLineNoOutput = 22,
  kLineWriteFailed = 23,
  kLinePermGet = 24,
  kLinePermSet = 25,
  kLineSegment = 26,
};

struct Entry {
  uint8_t kind;
  uint8_t subsystem;
  uint16_t hash;  // in a free entry: the next free entry
  uint16_t permId;
  uint16_t pad;
  uint32_t state[kStoreSegments];
  uint32_t data[kStoreSegments];  // handle indexes
};

struct Quota {
  uint32_t space;
  uint32_t count;
};

struct StoreState {
  HZN32MID table = kNoMID;
  uint16_t length = 0;
  uint16_t freeHead = kEmptySlot;
  HZN32MID hash = kNoMID;
  uint16_t slots = 0;
  uint16_t used = 0;
  uint16_t threshold = 0;
  uint16_t journal = 0;
  Quota quotas[kStoreSubsystems] = {};
} s;

const BrowserDevOps& Dev() { return browser_DevOps(); }

Entry* E(StoreIndex i) { return static_cast<Entry*>(HZN32GetMIDData(s.table)) + i; }
uint16_t* Slots() { return static_cast<uint16_t*>(HZN32GetMIDData(s.hash)); }

bool Valid(StoreIndex i) { return s.table != kNoMID && i < s.length && E(i)->kind == kKindStore; }
HZN32MID Seg(StoreIndex i, int n) { return HZN32MIDFromIndex(E(i)->data[n]); }

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return static_cast<uint32_t>(Get16(p)) << 16 | Get16(p + 2); }

void ReleaseHandle(HZN32MID mid) {
  if (mid == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  if (n.CertStoreContains(mid) != 0) {
    n.CertStoreRelease(mid);
  } else {
    HZN32MemDecUseCount(mid);
  }
}

void DropSegment(StoreIndex i, int n) {
  HZN32MID mid = Seg(i, n);
  E(i)->data[n] = 0;
  ReleaseHandle(mid);
}

// ---- Record access ----

bool ReadRecord(uint16_t id, uint32_t offset, void* buffer, uint32_t length) {
  if (Dev().DevStoreOpenRecord(kRecordStore, id, 0) != 0) return false;
  bool ok = Dev().DevStoreReadRecord(kRecordStore, id, offset, buffer, length) == 0;
  Dev().DevStoreCloseRecord(kRecordStore, id);
  return ok;
}

bool UpdateRecord(uint16_t id, uint32_t offset, const void* data, uint32_t length) {
  if (Dev().DevStoreOpenRecord(kRecordStore, id, 1) != 0) return false;
  bool ok = Dev().DevStoreUpdateRecord(kRecordStore, id, offset, data, length) == 0;
  Dev().DevStoreCloseRecord(kRecordStore, id);
  Dev().DevStoreSync(kRecordStore);
  return ok;
}

void DeleteRecord(uint16_t id) {
  if (id != 0) Dev().DevStoreDeleteRecord(kRecordStore, id);
}

// Loads a persisted segment that is not in memory.
void Load(StoreIndex i, int n) {
  Entry* e = E(i);
  if ((e->state[n] & kSegState_Persisted) == 0 || e->data[n] != 0) return;
  uint32_t length = e->state[n] & kSegState_LenMask;
  uint32_t offset = kStoreRecordHeader;
  for (int k = 0; k < n; ++k) offset += e->state[k] & kSegState_LenMask;
  uint16_t id = e->permId;
  HZN32MID mid = HZN32AllocMID(length, 0);
  if (mid == kNoMID) return;
  if (length != 0 && !ReadRecord(id, offset, HZN32GetMIDData(mid), length)) {
    HZN32MemDecUseCount(mid);
    return;
  }
  E(i)->data[n] = HZN32MIDIndex(mid);
}

bool NameEquals(StoreIndex i, const char* name) {
  Load(i, 0);
  HZN32MID seg = Seg(i, 0);
  if (seg == kNoMID) return false;
  const char* text = static_cast<const char*>(HZN32GetMIDData(seg));
  size_t size = HZN32GetMIDSize(seg);
  size_t length = std::strlen(name);
  return strnlen(text, size) == length && std::memcmp(text, name, length) == 0;
}

// ---- Hash table ----

uint16_t Home(uint16_t hash) { return static_cast<uint16_t>(hash % s.slots); }

void HashBuild(uint16_t slots);

void HashInsert(StoreIndex i) {
  if (s.hash == kNoMID) return;
  if (s.used + 1 >= s.threshold) {
    HashBuild(static_cast<uint16_t>(s.slots + kHashGrowth));
  }
  uint16_t slot = Home(E(i)->hash);
  while (Slots()[slot] != kEmptySlot) slot = static_cast<uint16_t>((slot + 1) % s.slots);
  Slots()[slot] = i;
  s.used += 1;
}

void HashBuild(uint16_t slots) {
  if (s.hash != kNoMID) HZN32FreeMID(s.hash);
  s.hash = HZN32AllocMID(static_cast<uint32_t>(slots) * 2, 0);
  s.slots = slots;
  s.used = 0;
  s.threshold = static_cast<uint16_t>(slots * 66 / 100);
  if (s.threshold < 2) s.threshold = 2;
  if (s.hash == kNoMID) return;
  std::memset(Slots(), 0xFF, static_cast<size_t>(slots) * 2);
  for (StoreIndex i = 0; i < s.length; ++i) {
    if (E(i)->kind != kKindStore) continue;
    uint16_t slot = Home(E(i)->hash);
    while (Slots()[slot] != kEmptySlot) slot = static_cast<uint16_t>((slot + 1) % s.slots);
    Slots()[slot] = i;
    s.used += 1;
  }
}

void HashRemove(StoreIndex i) {
  if (s.hash == kNoMID) return;
  uint16_t slot = Home(E(i)->hash);
  for (uint16_t probes = 0; Slots()[slot] != i; ++probes) {
    if (Slots()[slot] == kEmptySlot || probes == s.slots) return;
    slot = static_cast<uint16_t>((slot + 1) % s.slots);
  }
  uint16_t gap = slot;
  Slots()[gap] = kEmptySlot;
  for (uint16_t next = static_cast<uint16_t>((gap + 1) % s.slots); Slots()[next] != kEmptySlot;
       next = static_cast<uint16_t>((next + 1) % s.slots)) {
    uint16_t home = Home(E(Slots()[next])->hash);
    // The entry stays when its home lies cyclically in (gap, next].
    bool stays = gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
    if (!stays) {
      Slots()[gap] = Slots()[next];
      Slots()[next] = kEmptySlot;
      gap = next;
    }
  }
  s.used -= 1;
}

StoreIndex Lookup(const char* name, int subsystem) {
  if (s.hash == kNoMID || name == nullptr) return kNoStoreIndex;
  uint16_t hash = StoreNameHash(name, subsystem);
  uint16_t slot = Home(hash);
  for (uint16_t probes = 0; probes < s.slots && Slots()[slot] != kEmptySlot; ++probes) {
    StoreIndex i = Slots()[slot];
    if (E(i)->hash == hash && E(i)->subsystem == subsystem && NameEquals(i, name)) return i;
    slot = static_cast<uint16_t>((slot + 1) % s.slots);
  }
  return kNoStoreIndex;
}

// ---- Table entries ----

bool GrowTable() {
  if (s.length >= kStoreTableMax) return false;
  uint16_t length = static_cast<uint16_t>(s.length + kStoreTableGrowth);
  if (length > kStoreTableMax) length = kStoreTableMax;
  uint32_t bytes = static_cast<uint32_t>(length) * sizeof(Entry);
  if (s.table == kNoMID) {
    s.table = HZN32AllocMID(bytes, 0);
    if (s.table == kNoMID) return false;
  } else if (HZN32ResizeMID(s.table, bytes, 0) != 0) {
    return false;
  }
  for (uint16_t i = length; i-- > s.length;) {
    std::memset(E(i), 0, sizeof(Entry));
    E(i)->kind = kKindFree;
    E(i)->hash = s.freeHead;
    s.freeHead = i;
  }
  s.length = length;
  return true;
}

StoreIndex NewEntry(int subsystem, uint16_t hash) {
  for (int attempt = 0; s.freeHead == kEmptySlot && !GrowTable(); ++attempt) {
    if (attempt == kTableRetries || browser_Neighbours().CacheFreeSpace(0) == 0) {
      BrowserAssertFailed(kModuleStore, kLineTableFull, "!storeTableLen && \"Out of Store Table Entries\"");
      BrowserReportError(kErrorFatal, kModuleStoreTable, kLineTableFull);
      return kNoStoreIndex;
    }
  }
  StoreIndex i = s.freeHead;
  s.freeHead = E(i)->hash;
  std::memset(E(i), 0, sizeof(Entry));
  E(i)->kind = kKindStore;
  E(i)->subsystem = static_cast<uint8_t>(subsystem & 0x0F);
  E(i)->hash = hash;
  return i;
}

void FreeEntry(StoreIndex i) {
  std::memset(E(i), 0, sizeof(Entry));
  E(i)->kind = kKindFree;
  E(i)->hash = s.freeHead;
  s.freeHead = i;
}

void WriteJournal(uint8_t* header, uint32_t committed, uint32_t n) {
  Put16(header, 1);
  Put16(header + 2, kDevicePMVersion);
  Put32(header + 4, committed);
  Put32(header + 8, n);
}

bool CreateJournal(const uint8_t* bytes, uint32_t length) {
  if (Dev().DevStoreOpenRecord(kRecordStore, s.journal, 2) != 0) return false;
  bool ok = Dev().DevPMWrite(kRecordStore, s.journal, 0, bytes, length) == 0;
  Dev().DevStoreCloseRecord(kRecordStore, s.journal);
  Dev().DevStoreSync(kRecordStore);
  return ok;
}

void ResetRecords() {
  std::vector<uint16_t> ids;
  for (uint16_t id = Dev().DevStoreFirstRecord(kRecordStore); id != 0; id = Dev().DevStoreNextRecord(kRecordStore, id))
    ids.push_back(id);
  for (uint16_t id : ids) DeleteRecord(id);
  s.journal = Dev().DevStoreReserveRecord(kRecordStore);
}

bool SegmentIndex(int segment) {
  if (segment >= 0 && segment < kStoreDataSegments) return true;
  BrowserAssertFailed(kModuleStore, kLineSegment, "segment < 5");
  return false;
}

}  // namespace

uint16_t StoreNameHash(const char* name, int subsystem) {
  uint16_t h = static_cast<uint16_t>(subsystem - 275);
  for (size_t i = std::strlen(name); i-- > 0;) {
    uint16_t c = static_cast<unsigned char>(name[i]);
    h = static_cast<uint16_t>(h + c + (c << (h % 11)));
  }
  return h;
}

void StoreInit() {
  StoreShutdown();
  s.journal = Dev().DevStoreReserveRecord(kRecordStore);
  s.quotas[kStoreSubsystemCache] = Quota{kCacheMaxLimitSpace, kCacheMaxLimitFiles};
  GrowTable();
  uint8_t header[kJournalHeader];
  bool present = ReadRecord(s.journal, 0, header, kJournalHeader);
  if (present && (Get16(header) != 1 || Get16(header + 2) != kDevicePMVersion)) {
    ResetRecords();
    present = false;
  }
  if (present) {
    uint32_t n = Get32(header + 8);
    if (n != 0 && n <= kStoreTableMax) {
      std::vector<uint8_t> ids(4 * n);
      if (ReadRecord(s.journal, kJournalHeader, ids.data(), 4 * n)) {
        uint32_t skip = Get32(header + 4) == 1 ? 0 : 2 * n;
        for (uint32_t k = 0; k < n; ++k) DeleteRecord(Get16(ids.data() + skip + 2 * k));
      }
    }
  }
  if (!present) {
    // A journal lost while a commit rewrote it is made again idle; the
    // records beside it are whole, as no commit writes a store before its
    // journal.
    WriteJournal(header, 0, 0);
    CreateJournal(header, kJournalHeader);
  } else if (Get32(header + 8) != 0) {
    uint8_t idle[4] = {};
    UpdateRecord(s.journal, 8, idle, 4);
  }
  std::vector<uint16_t> bad;
  for (uint16_t id = Dev().DevStoreFirstRecord(kRecordStore); id != 0;
       id = Dev().DevStoreNextRecord(kRecordStore, id)) {
    if (id == s.journal) continue;
    uint8_t record[kStoreRecordHeader];
    bool ok = ReadRecord(id, 0, record, kStoreRecordHeader);
    for (int n = 0; ok && n < kStoreSegments; ++n) ok = Get32(record + 4 + 4 * n) <= kLengthLimit;
    // The table keeps four bits of subsystem; the kit's five and the
    // form-fill stores of subsystem 5 all fit them.
    if (!ok || record[0] > 0x0F) {
      bad.push_back(id);
      continue;
    }
    StoreIndex i = NewEntry(record[0], Get16(record + 2));
    if (i == kNoStoreIndex) break;
    E(i)->permId = id;
    for (int n = 0; n < kStoreSegments; ++n) E(i)->state[n] = kSegState_Persisted | Get32(record + 4 + 4 * n);
  }
  for (uint16_t id : bad) DeleteRecord(id);
  HashBuild(static_cast<uint16_t>(s.length + 1));
}

void StoreShutdown() {
  if (s.table != kNoMID) {
    for (StoreIndex i = 0; i < s.length; ++i) {
      if (E(i)->kind != kKindStore) continue;
      for (int n = 0; n < kStoreSegments; ++n) DropSegment(i, n);
    }
    HZN32FreeMID(s.table);
  }
  if (s.hash != kNoMID) HZN32FreeMID(s.hash);
  s = StoreState{};
}

StoreIndex StoreFind(const char* name, int subsystem) { return Lookup(name, subsystem); }

StoreIndex StoreFindMID(HZN32MID name, int subsystem) {
  if (name == kNoMID) return kNoStoreIndex;
  return Lookup(static_cast<const char*>(HZN32GetMIDData(name)), subsystem);
}

StoreIndex StoreFindOrCreate(const char* name, int subsystem) {
  if (name == nullptr) return kNoStoreIndex;
  StoreIndex i = Lookup(name, subsystem);
  if (i != kNoStoreIndex) return i;
  size_t length = std::strlen(name) + 1;
  HZN32MID copy = HZN32AllocMID(static_cast<uint32_t>(length), 0);
  if (copy == kNoMID) return kNoStoreIndex;
  std::memcpy(HZN32GetMIDData(copy), name, length);
  i = NewEntry(subsystem, StoreNameHash(name, subsystem));
  if (i == kNoStoreIndex) {
    HZN32MemDecUseCount(copy);
    return kNoStoreIndex;
  }
  E(i)->data[0] = HZN32MIDIndex(copy);
  HashInsert(i);
  return i;
}

StoreIndex StoreFindOrCreateMID(HZN32MID name, int subsystem) {
  if (name == kNoMID) return kNoStoreIndex;
  const char* text = static_cast<const char*>(HZN32GetMIDData(name));
  StoreIndex i = Lookup(text, subsystem);
  if (i != kNoStoreIndex) {
    HZN32MemDecUseCount(name);
    return i;
  }
  i = NewEntry(subsystem, StoreNameHash(static_cast<const char*>(HZN32GetMIDData(name)), subsystem));
  if (i == kNoStoreIndex) {
    HZN32MemDecUseCount(name);
    return kNoStoreIndex;
  }
  E(i)->data[0] = HZN32MIDIndex(name);
  HashInsert(i);
  return i;
}

StoreIndex StoreFirst(int subsystem) {
  for (StoreIndex i = 0; i < s.length; ++i) {
    if (E(i)->kind == kKindStore && (subsystem == 0 || E(i)->subsystem == subsystem)) return i;
  }
  return kNoStoreIndex;
}

StoreIndex StoreNext(int subsystem, StoreIndex index) {
  if (index == kNoStoreIndex) return kNoStoreIndex;
  for (StoreIndex i = static_cast<StoreIndex>(index + 1); i < s.length; ++i) {
    if (E(i)->kind == kKindStore && (subsystem == 0 || E(i)->subsystem == subsystem)) return i;
  }
  return kNoStoreIndex;
}

namespace {

uint32_t CopySegment(StoreIndex i, int n, void* buffer, uint32_t length) {
  if (!Valid(i)) {
    if (buffer != nullptr) std::memset(buffer, 0, length);
    return 0;
  }
  Load(i, n);
  HZN32MID mid = Seg(i, n);
  uint32_t size = HZN32GetMIDSize(mid);
  if (buffer != nullptr) {
    uint32_t copy = size < length ? size : length;
    if (copy != 0) std::memcpy(buffer, HZN32GetMIDData(mid), copy);
    std::memset(static_cast<uint8_t*>(buffer) + copy, 0, length - copy);
  }
  return size;
}

}  // namespace

uint32_t StoreGetName(StoreIndex index, char* buffer, uint32_t length) { return CopySegment(index, 0, buffer, length); }

HZN32MID StoreGetNameMID(StoreIndex index) {
  if (!Valid(index)) return kNoMID;
  Load(index, 0);
  return HZN32MemIncUseCount(Seg(index, 0));
}

uint32_t StoreSegGetData(StoreIndex index, int segment, void* buffer, uint32_t length) {
  if (!SegmentIndex(segment)) return 0;
  return CopySegment(index, segment + 1, buffer, length);
}

HZN32MID StoreSegGetMID(StoreIndex index, int segment) {
  if (!Valid(index) || !SegmentIndex(segment)) return kNoMID;
  Load(index, segment + 1);
  return HZN32MemIncUseCount(Seg(index, segment + 1));
}

HZN32MID StoreSegGetMIDPrivate(StoreIndex index, int segment) {
  HZN32MID mid = StoreSegGetMID(index, segment);
  if (mid == kNoMID || HZN32MemGetUseCount(mid) <= 2) return mid;
  uint32_t size = HZN32GetMIDSize(mid);
  HZN32MID copy = HZN32AllocMID(size, 0);
  if (copy != kNoMID) std::memcpy(HZN32GetMIDData(copy), HZN32GetMIDData(mid), size);
  HZN32MemDecUseCount(mid);
  return copy;
}

int StoreSegHasData(StoreIndex index, int segment) {
  if (!Valid(index) || !SegmentIndex(segment)) return 0;
  Load(index, segment + 1);
  return HZN32GetMIDSize(Seg(index, segment + 1)) != 0 ? 1 : 0;
}

void StoreSegSetData(StoreIndex index, int segment, const void* bytes, uint32_t length) {
  if (!Valid(index) || !SegmentIndex(segment)) return;
  int n = segment + 1;
  E(index)->state[n] = 0;
  if (length == 0) {
    DropSegment(index, n);
    return;
  }
  HZN32MID mid = Seg(index, n);
  if (mid != kNoMID && length <= HZN32GetMIDSize(mid)) {
    HZN32ResizeMID(mid, length, 0);
  } else {
    DropSegment(index, n);
    mid = HZN32AllocMID(length, 0);
    if (mid == kNoMID) return;
    E(index)->data[n] = HZN32MIDIndex(mid);
  }
  if (bytes != nullptr) {
    std::memcpy(HZN32GetMIDData(mid), bytes, length);
  } else {
    std::memset(HZN32GetMIDData(mid), 0, length);
  }
}

void StoreSegSetMID(StoreIndex index, int segment, HZN32MID data) {
  if (!Valid(index) || !SegmentIndex(segment)) {
    ReleaseHandle(data);
    return;
  }
  int n = segment + 1;
  DropSegment(index, n);
  E(index)->state[n] = 0;
  if (data == kNoMID) return;
  if (HZN32GetMIDSize(data) == 0) {
    ReleaseHandle(data);
    return;
  }
  E(index)->data[n] = HZN32MIDIndex(data);
}

void StoreSegUnload(StoreIndex index, int segment) {
  if (!Valid(index) || !SegmentIndex(segment)) return;
  for (int n = 0; n < kStoreSegments; ++n) {
    if ((E(index)->state[n] & kSegState_Persisted) == 0) return;
  }
  DropSegment(index, segment + 1);
}

void StoreUnloadIfPersisted(StoreIndex index) {
  if (!StoreIsPersisted(index)) return;
  for (int n = 0; n < kStoreSegments; ++n) DropSegment(index, n);
}

void StoreUnloadIfPersistedList(const StoreIndex* indexes, int count) {
  for (int i = 0; indexes != nullptr && i < count; ++i) StoreUnloadIfPersisted(indexes[i]);
}

int StoreSegGetState(StoreIndex index, int segment) {
  if (!Valid(index) || !SegmentIndex(segment)) return 0;
  int n = segment + 1;
  return (E(index)->data[n] != 0 ? 1 : 0) | ((E(index)->state[n] & kSegState_Persisted) != 0 ? 2 : 0);
}

int StoreGetState(StoreIndex index) {
  if (!Valid(index)) return 0;
  bool inMemory = false;
  for (int n = 1; n < kStoreSegments; ++n) inMemory = inMemory || E(index)->data[n] != 0;
  bool persisted = StoreIsPersisted(index) != 0;
  if (inMemory) return persisted ? 3 : 1;
  return persisted ? 2 : 0;
}

int StoreIsPersisted(StoreIndex index) {
  if (!Valid(index)) return 0;
  for (int n = 0; n < kStoreSegments; ++n) {
    if ((E(index)->state[n] & kSegState_Persisted) == 0) return 0;
  }
  return 1;
}

int StoreIsShared(StoreIndex index) {
  if (!Valid(index)) return 0;
  for (int n = 0; n < kStoreSegments; ++n) {
    if (HZN32MemGetUseCount(Seg(index, n)) > 1) return 1;
  }
  return 0;
}

int StoreGetSubsystem(StoreIndex index) { return Valid(index) ? E(index)->subsystem : 0; }

uint32_t StoreMemBytes(StoreIndex index) {
  if (!Valid(index)) return 0;
  uint32_t total = 0;
  for (int n = 0; n < kStoreSegments; ++n) total += HZN32GetMIDSize(Seg(index, n));
  return total;
}

uint32_t StorePersistedBytes(StoreIndex index) {
  if (!Valid(index) || E(index)->permId == 0) return 0;
  uint32_t total = kStoreRecordHeader;
  for (int n = 0; n < kStoreSegments; ++n) {
    if ((E(index)->state[n] & kSegState_Persisted) != 0) total += E(index)->state[n] & kSegState_LenMask;
  }
  return total;
}

void StoreGetQuota(int subsystem, uint32_t* space, uint32_t* count) {
  if (subsystem < 0 || subsystem >= kStoreSubsystems) {
    BrowserAssertFailed(kModuleStore, kLineBadSubsystem, "subsystem < 5");
    return;
  }
  if (space == nullptr && count == nullptr) BrowserAssertFailed(kModuleStore, kLineNoOutput, "space || count");
  if (space != nullptr) *space = s.quotas[subsystem].space;
  if (count != nullptr) *count = s.quotas[subsystem].count;
}

void StoreQuotaRemaining(int subsystem, int32_t* space, int32_t* count) {
  if (subsystem < 0 || subsystem >= kStoreSubsystems) {
    BrowserAssertFailed(kModuleStore, kLineBadSubsystem, "subsystem < 5");
    return;
  }
  if (space == nullptr && count == nullptr) BrowserAssertFailed(kModuleStore, kLineNoOutput, "space || count");
  int64_t bytes = s.quotas[subsystem].space, stores = s.quotas[subsystem].count;
  for (StoreIndex i = StoreFirst(0); i != kNoStoreIndex; i = StoreNext(0, i)) {
    if (E(i)->subsystem != subsystem) continue;
    uint32_t persisted = StorePersistedBytes(i);
    bytes -= persisted;
    if (persisted != 0) stores -= 1;
  }
  if (space != nullptr) *space = static_cast<int32_t>(bytes);
  if (count != nullptr) *count = static_cast<int32_t>(stores);
}

int StoreWrite(StoreIndex index) { return StoreWriteList(&index, 1); }

int StoreWriteList(const StoreIndex* indexes, int count) {
  if (count <= 0 || s.table == kNoMID) return count <= 0 ? 1 : 0;
  std::vector<uint16_t> previous(count, 0), fresh(count, 0);
  bool any = false;
  for (int k = 0; k < count; ++k) {
    StoreIndex i = indexes[k];
    if (!Valid(i) || StoreIsPersisted(i)) continue;
    uint16_t id = Dev().DevStoreNewRecordId(kRecordStore);
    if (id == 0) {
      for (int j = 0; j < k; ++j) DeleteRecord(fresh[j]);
      return 0;
    }
    fresh[k] = id;
    previous[k] = E(i)->permId;
    any = true;
  }
  if (!any) return 1;
  uint32_t n = static_cast<uint32_t>(count);
  std::vector<uint8_t> journal(kJournalHeader + 4 * n);
  WriteJournal(journal.data(), 0, n);
  for (uint32_t k = 0; k < n; ++k) {
    Put16(journal.data() + kJournalHeader + 2 * k, previous[k]);
    Put16(journal.data() + kJournalHeader + 2 * n + 2 * k, fresh[k]);
  }
  if (!CreateJournal(journal.data(), static_cast<uint32_t>(journal.size()))) {
    for (uint16_t id : fresh) DeleteRecord(id);
    WriteJournal(journal.data(), 0, 0);
    CreateJournal(journal.data(), kJournalHeader);
    return 0;
  }
  int result = 1;
  std::vector<uint32_t> lengths(static_cast<size_t>(count) * kStoreSegments, 0);
  for (int k = 0; k < count && result; ++k) {
    if (fresh[k] == 0) continue;
    StoreIndex i = indexes[k];
    uint64_t total = kStoreRecordHeader;
    for (int sn = 0; sn < kStoreSegments; ++sn) {
      Load(i, sn);
      lengths[k * kStoreSegments + sn] = HZN32GetMIDSize(Seg(i, sn));
      total += lengths[k * kStoreSegments + sn];
    }
    bool ok = total <= kStoreRecordMax && Dev().DevStoreOpenRecord(kRecordStore, fresh[k], 2) == 0;
    if (ok) {
      HZN32MID buffer = HZN32AllocMID(static_cast<uint32_t>(total), 1);
      if (buffer != kNoMID) {
        uint8_t* out = static_cast<uint8_t*>(HZN32LockMID(buffer));
        out[0] = E(i)->subsystem;
        out[1] = 0;
        Put16(out + 2, E(i)->hash);
        uint32_t at = kStoreRecordHeader;
        for (int sn = 0; sn < kStoreSegments; ++sn) {
          uint32_t length = lengths[k * kStoreSegments + sn];
          Put32(out + 4 + 4 * sn, length);
          if (length != 0) std::memcpy(out + at, HZN32GetMIDData(Seg(i, sn)), length);
          at += length;
        }
        ok = Dev().DevPMWrite(kRecordStore, fresh[k], 0, out, static_cast<uint32_t>(total)) == 0;
        if (!ok) BrowserAssertFailed(kModuleStore, kLineWriteFailed, "!\"DevPMWrite failed!\"");
        HZN32UnlockMID(buffer);
        HZN32FreeMID(buffer);
      } else {
        uint8_t header[kStoreRecordHeader] = {};
        header[0] = E(i)->subsystem;
        Put16(header + 2, E(i)->hash);
        for (int sn = 0; sn < kStoreSegments; ++sn) Put32(header + 4 + 4 * sn, lengths[k * kStoreSegments + sn]);
        ok = Dev().DevPMWrite(kRecordStore, fresh[k], 0, header, kStoreRecordHeader) == 0;
        uint32_t at = kStoreRecordHeader;
        for (int sn = 0; ok && sn < kStoreSegments; ++sn) {
          uint32_t length = lengths[k * kStoreSegments + sn];
          if (length != 0) {
            HZN32MID seg = Seg(i, sn);
            void* data = HZN32LockMID(seg);
            ok = Dev().DevPMWrite(kRecordStore, fresh[k], at, data, length) == 0;
            HZN32UnlockMID(seg);
          }
          at += length;
        }
      }
      Dev().DevStoreCloseRecord(kRecordStore, fresh[k]);
      Dev().DevStoreSync(kRecordStore);
    }
    if (!ok) result = 0;
  }
  if (result == 0) {
    for (uint16_t id : fresh) DeleteRecord(id);
  } else {
    Put32(journal.data() + 4, 1);
    if (!UpdateRecord(s.journal, 4, journal.data() + 4, 4)) result = 0;
    if (result == 0) {
      for (uint16_t id : fresh) DeleteRecord(id);
    } else {
      for (int k = 0; k < count; ++k) {
        if (fresh[k] == 0) continue;
        StoreIndex i = indexes[k];
        E(i)->permId = fresh[k];
        for (int sn = 0; sn < kStoreSegments; ++sn) {
          E(i)->state[sn] = kSegState_Persisted | lengths[k * kStoreSegments + sn];
        }
        DeleteRecord(previous[k]);
      }
    }
  }
  uint8_t idle[4] = {};
  UpdateRecord(s.journal, 8, idle, 4);
  return result;
}

void StoreDelete(StoreIndex index) {
  if (!Valid(index)) return;
  Load(index, 0);
  HashRemove(index);
  DeleteRecord(E(index)->permId);
  Dev().DevStoreSync(kRecordStore);
  for (int n = 0; n < kStoreSegments; ++n) DropSegment(index, n);
  FreeEntry(index);
}

uint16_t StoreGetPermID(StoreIndex index) {
  if (!Valid(index)) {
    BrowserAssertFailed(kModuleStore, kLinePermGet, "!\"Calling setGetPermID on invalid entry type!\"");
    return 0;
  }
  return E(index)->permId;
}

void StoreSetPermID(StoreIndex index, uint16_t id) {
  if (!Valid(index)) {
    BrowserAssertFailed(kModuleStore, kLinePermSet, "!\"Calling segSetPermID on invalid entry!\"");
    return;
  }
  E(index)->permId = id;
}
