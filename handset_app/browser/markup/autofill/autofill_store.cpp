#include "handset_app/browser/markup/autofill/autofill_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/dev_ops.h"

namespace {

constexpr size_t kEntryNameLength = 13;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return static_cast<uint32_t>(Get16(p)) << 16 | Get16(p + 2); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}

void Release(HZN32MID mid) {
  if (mid != kNoMID) HZN32MemDecUseCount(mid);
}

uint32_t Size(HZN32MID mid) { return mid != kNoMID ? HZN32GetMIDSize(mid) : 0; }

const char* Text(HZN32MID mid) { return mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : ""; }

// The text's length without its NUL; -1 when the handle holds no NUL.
int32_t TextLength(HZN32MID mid) {
  const uint32_t size = Size(mid);
  if (size == 0) return -1;
  const void* nul = std::memchr(HZN32GetMIDData(mid), 0, size);
  return nul != nullptr ? static_cast<int32_t>(static_cast<const char*>(nul) - Text(mid)) : -1;
}

bool Empty(HZN32MID mid) { return Size(mid) == 0 || Text(mid)[0] == '\0'; }

uint16_t HashOf(HZN32MID mid) {
  const int32_t length = TextLength(mid);
  return AutofillHash(Text(mid), length > 0 ? static_cast<size_t>(length) : 0);
}

bool NameFits(HZN32MID name) {
  const int32_t length = TextLength(name);
  return length >= 0 && static_cast<uint32_t>(length) <= kAutofillMaxNameBytes;
}

bool ValueFits(HZN32MID value) {
  return TextLength(value) >= 0 && browser_DevOps().DevITextCharLen(Text(value)) <= kAutofillMaxValueChars;
}

bool SameBytes(HZN32MID a, HZN32MID b) {
  const uint32_t size = Size(a);
  return size == Size(b) && (size == 0 || std::memcmp(HZN32GetMIDData(a), HZN32GetMIDData(b), size) == 0);
}

bool IsEntry(StoreIndex index, uint16_t* id, uint16_t* nameHash, uint16_t* valueHash) {
  char name[16] = {};
  const uint32_t length = StoreGetName(index, name, sizeof name);
  if (length != kEntryNameLength + 1) return false;
  return AutofillParseEntryName(name, id, nameHash, valueHash) != 0;
}

uint32_t Stamp(StoreIndex index) {
  uint8_t bytes[4] = {};
  return StoreSegGetData(index, 0, bytes, 4) == 4 ? Get32(bytes) : 0;
}

void SetStamp(StoreIndex index, uint32_t stamp) {
  uint8_t bytes[4];
  Put32(bytes, stamp);
  StoreSegSetData(index, 0, bytes, 4);
}

uint32_t SizeOf(HZN32MID name, HZN32MID value) {
  return (name != kNoMID ? Size(name) + 4 : 4) + Size(value) + kAutofillEntryOverhead;
}

uint32_t EntrySize(StoreIndex index) {
  HZN32MID name = StoreSegGetMID(index, 1);
  HZN32MID value = StoreSegGetMID(index, 2);
  const uint32_t size = SizeOf(name, value);
  Release(name);
  Release(value);
  return size;
}

void Forget(AutofillMetadata* meta, uint32_t size) {
  meta->bytesUsed = static_cast<uint16_t>(meta->bytesUsed > size ? meta->bytesUsed - size : 0);
}

// Deletes an entry, its size leaving the bytes used.
void DeleteEntry(StoreIndex index, AutofillMetadata* meta) {
  Forget(meta, EntrySize(index));
  StoreDelete(index);
}

// Deletes an entry that is stored damaged or past the limits, saving the
// metadata at once.
void DropDamaged(StoreIndex index) {
  AutofillMetadata meta = AutofillLoadMetadata();
  DeleteEntry(index, &meta);
  AutofillSaveMetadata(meta);
}

// A stored text in a segment, checked: a new use, or none (the entry then
// deleted) when it lacks its NUL or passes the limits.
HZN32MID LoadChecked(StoreIndex index, int segment, bool* damaged) {
  HZN32MID mid = StoreSegGetMID(index, segment);
  const bool ok = segment == 1 ? NameFits(mid) : ValueFits(mid);
  if (ok) return mid;
  Release(mid);
  *damaged = true;
  return kNoMID;
}

// Whether the entry at `index` is one of `name` (hash `nameHash`); then
// its id, its value's hash and its value (a new use). A damaged entry met
// on the way is deleted.
bool EntryOfName(StoreIndex index, HZN32MID name, uint16_t nameHash, uint16_t* id, uint16_t* valueHash,
                 HZN32MID* value) {
  uint16_t nh;
  if (!IsEntry(index, id, &nh, valueHash) || nh != nameHash) return false;
  bool damaged = false;
  HZN32MID stored = LoadChecked(index, 1, &damaged);
  const bool sameName = !damaged && SameBytes(stored, name);
  Release(stored);
  if (!damaged && sameName) *value = LoadChecked(index, 2, &damaged);
  if (damaged) {
    DropDamaged(index);
    return false;
  }
  return sameName;
}

StoreIndex OldestOfAll() {
  StoreIndex oldest = kNoStoreIndex;
  uint32_t best = 0;
  uint16_t id, nh, vh;
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex; i = StoreNext(kAutofillSubsystem, i)) {
    if (!IsEntry(i, &id, &nh, &vh)) continue;
    const uint32_t stamp = Stamp(i);
    if (oldest == kNoStoreIndex || stamp < best) {
      oldest = i;
      best = stamp;
    }
  }
  return oldest;
}

AutofillList* List(HZN32MID list) {
  return list != kNoMID && Size(list) >= sizeof(AutofillList) ? static_cast<AutofillList*>(HZN32GetMIDData(list))
                                                              : nullptr;
}

}  // namespace

uint16_t AutofillHash(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint16_t h = 0;
  for (size_t k = 0; k < length; ++k) {
    h = static_cast<uint16_t>(h * 16 + p[k]);
    const uint16_t g = h & 0xF000;
    if (g != 0) h = static_cast<uint16_t>(h ^ (g >> 8));
    h = static_cast<uint16_t>(h & ~g);
  }
  return h;
}

void AutofillEntryName(uint16_t id, uint16_t nameHash, uint16_t valueHash, char out[14]) {
  out[0] = '#';
  const uint16_t numbers[3] = {id, nameHash, valueHash};
  for (int n = 0; n < 3; ++n) {
    for (int k = 0; k < 4; ++k) out[1 + 4 * n + k] = static_cast<char>('a' + ((numbers[n] >> (12 - 4 * k)) & 0xF));
  }
  out[13] = '\0';
}

int AutofillParseEntryName(const char* name, uint16_t* id, uint16_t* nameHash, uint16_t* valueHash) {
  if (name == nullptr || name[0] != '#' || std::strlen(name) != kEntryNameLength) return 0;
  uint16_t numbers[3] = {};
  for (int n = 0; n < 3; ++n) {
    for (int k = 0; k < 4; ++k) {
      const char c = name[1 + 4 * n + k];
      if (c < 'a' || c > 'p') return 0;
      numbers[n] = static_cast<uint16_t>(numbers[n] << 4 | (c - 'a'));
    }
  }
  if (id != nullptr) *id = numbers[0];
  if (nameHash != nullptr) *nameHash = numbers[1];
  if (valueHash != nullptr) *valueHash = numbers[2];
  return 1;
}

AutofillMetadata AutofillLoadMetadata() {
  AutofillMetadata meta{kAutofillFirstId, kAutofillEmptyBytes, kAutofillFirstStamp};
  const StoreIndex index = StoreFind(kAutofillMetadataName, kAutofillSubsystem);
  uint8_t bytes[8] = {};
  if (index != kNoStoreIndex && StoreSegGetData(index, 0, bytes, 8) == 8) {
    meta.nextId = Get16(bytes);
    meta.bytesUsed = Get16(bytes + 2);
    meta.nextStamp = Get32(bytes + 4);
  }
  return meta;
}

void AutofillSaveMetadata(const AutofillMetadata& meta) {
  const StoreIndex index = StoreFindOrCreate(kAutofillMetadataName, kAutofillSubsystem);
  if (index == kNoStoreIndex) return;
  uint8_t bytes[8];
  Put16(bytes, meta.nextId);
  Put16(bytes + 2, meta.bytesUsed);
  Put32(bytes + 4, meta.nextStamp);
  StoreSegSetData(index, 0, bytes, 8);
}

void AutofillRemember(HZN32MID name, HZN32MID value) {
  if (SettingGetBool(kAutofillDisableSetting) || Empty(name) || Empty(value) || TextLength(name) < 0 ||
      TextLength(value) < 0) {
    Release(name);
    Release(value);
    return;
  }
  const uint16_t nameHash = HashOf(name), valueHash = HashOf(value);
  int count = 0;
  StoreIndex oldest = kNoStoreIndex, exact = kNoStoreIndex;
  uint32_t oldestStamp = 0;
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex;) {
    const StoreIndex next = StoreNext(kAutofillSubsystem, i);
    uint16_t id, vh;
    HZN32MID storedValue = kNoMID;
    if (EntryOfName(i, name, nameHash, &id, &vh, &storedValue)) {
      ++count;
      const uint32_t stamp = Stamp(i);
      if (oldest == kNoStoreIndex || stamp < oldestStamp) {
        oldest = i;
        oldestStamp = stamp;
      }
      const bool match = vh == valueHash && SameBytes(storedValue, value);
      Release(storedValue);
      if (match) {
        exact = i;
        break;
      }
    }
    i = next;
  }
  AutofillMetadata meta = AutofillLoadMetadata();
  if (exact != kNoStoreIndex) {
    SetStamp(exact, meta.nextStamp++);
    AutofillSaveMetadata(meta);
    Release(name);
    Release(value);
    return;
  }
  if (!ValueFits(value) || !NameFits(name)) {
    Release(name);
    Release(value);
    return;
  }
  if (count > AUTODB_MAX_VALUES_PER_FIELD - 1 && oldest != kNoStoreIndex) DeleteEntry(oldest, &meta);
  const uint32_t size = SizeOf(name, value);
  while (meta.bytesUsed + size > kAutofillBudget) {
    const StoreIndex victim = OldestOfAll();
    if (victim == kNoStoreIndex) break;
    DeleteEntry(victim, &meta);
  }
  meta.bytesUsed = static_cast<uint16_t>(std::min<uint32_t>(meta.bytesUsed + size, 0xFFFF));
  char storeName[14];
  AutofillEntryName(meta.nextId, nameHash, valueHash, storeName);
  meta.nextId = static_cast<uint16_t>(meta.nextId + 1);
  const StoreIndex index = StoreFindOrCreate(storeName, kAutofillSubsystem);
  if (index == kNoStoreIndex) {
    Forget(&meta, size);
    AutofillSaveMetadata(meta);
    Release(name);
    Release(value);
    return;
  }
  SetStamp(index, meta.nextStamp++);
  StoreSegSetMID(index, 1, name);
  StoreSegSetMID(index, 2, value);
  AutofillSaveMetadata(meta);
}

HZN32MID AutofillGetValues(HZN32MID name) {
  if (SettingGetBool(kAutofillDisableSetting)) return kNoMID;
  HZN32MID list = HZN32AllocMID(sizeof(AutofillList), 0);
  if (list == kNoMID) return kNoMID;
  std::memset(HZN32GetMIDData(list), 0, sizeof(AutofillList));
  if (Empty(name) || TextLength(name) < 0) return list;
  const uint16_t nameHash = HashOf(name);
  struct Held {
    HZN32MID value;
    uint16_t id;
    uint32_t stamp;
  };
  std::vector<Held> held;
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex;) {
    const StoreIndex next = StoreNext(kAutofillSubsystem, i);
    uint16_t id, vh;
    HZN32MID value = kNoMID;
    if (held.size() < AUTODB_MAX_VALUES_PER_FIELD && EntryOfName(i, name, nameHash, &id, &vh, &value)) {
      held.push_back(Held{value, id, Stamp(i)});
    }
    i = next;
  }
  std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.stamp > b.stamp; });
  AutofillList* out = List(list);
  out->count = static_cast<uint16_t>(held.size());
  for (size_t k = 0; k < held.size(); ++k) {
    out->values[k].set(held[k].value);
    out->ids[k] = held[k].id;
  }
  return list;
}

void AutofillReleaseValues(HZN32MID list) {
  if (AutofillList* l = List(list)) {
    for (KitMID& v : l->values) {
      Release(v.get());
      v.set(kNoMID);
    }
  }
  Release(list);
}

int AutofillListCount(HZN32MID list) {
  const AutofillList* l = List(list);
  return l != nullptr ? std::min<int>(l->count, AUTODB_MAX_VALUES_PER_FIELD) : 0;
}

HZN32MID AutofillListValue(HZN32MID list, int index) {
  const AutofillList* l = List(list);
  if (l == nullptr || index < 0 || index >= AUTODB_MAX_VALUES_PER_FIELD) return kNoMID;
  return l->values[index].get();
}

void AutofillClearAll() {
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex;) {
    const StoreIndex next = StoreNext(kAutofillSubsystem, i);
    StoreDelete(i);
    i = next;
  }
}

void AutofillFlush() {
  std::vector<StoreIndex> stores;
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex; i = StoreNext(kAutofillSubsystem, i)) {
    stores.push_back(i);
  }
  if (!stores.empty()) StoreWriteList(stores.data(), static_cast<int>(stores.size()));
}
