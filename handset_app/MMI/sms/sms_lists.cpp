#include "handset_app/MMI/sms/sms_lists.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>

#include "handset_app/MMI/sms/sms_read.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/uitexts/lk_texts.h"

namespace sms {

namespace {

constexpr uint32_t kDefenceFreeSimRecord = 0x8C030100;
constexpr uint32_t kDefenceListIndex = 0x8C030101;

std::recursive_mutex g_lock;
using Lock = std::lock_guard<std::recursive_mutex>;

uint8_t g_sim_count = 0;
SimEntry g_sim[kSimRecordsMax + 1];
HandsetEntry g_handset[kHandsetSlots];
ListEntry g_lists[2][kListSize];
uint16_t g_counts[2] = {0, 0};
std::list<Group> g_groups;
uint8_t g_box = 0;
char g_text[kNameSize + 8];

void ResetEntry(ListEntry& e) {
  std::memset(&e, 0, sizeof e);
  e.index = kNoIndex;
  e.storage = kNoStorage;
}

void FillFree(ListEntry (&list)[kListSize]) { std::memset(list, 0xFF, sizeof list); }

void CopyText(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src != nullptr ? src : "");
}

ListEntry* Entry(uint8_t box, uint16_t i) {
  if (box > 1) return nullptr;
  if (i >= kListSize) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceListIndex);
    return nullptr;
  }
  return i < g_counts[box] ? &g_lists[box][i] : nullptr;
}

uint8_t StatusOf(uint16_t index, uint8_t storage) {
  if (storage == kOnSim) return index >= 1 && index <= kSimRecordsMax ? g_sim[index].status : 0;
  if (storage == kInHandset) return index < kHandsetSlots ? g_handset[index].status : 0;
  return 0;
}

const uint8_t* StampOf(uint16_t index, uint8_t storage) {
  static const uint8_t kNone[7] = {};
  if (storage == kOnSim && index >= 1 && index <= kSimRecordsMax) return g_sim[index].stamp;
  if (storage == kInHandset && index < kHandsetSlots) return g_handset[index].stamp;
  return kNone;
}

// The first received part of a group, or the single message.
bool FirstPart(const ListEntry& e, uint16_t* index, uint8_t* storage) {
  if (e.group == nullptr) {
    *index = e.index;
    *storage = e.storage;
    return e.storage != kNoStorage;
  }
  for (uint8_t p = 0; p < e.group->length; ++p) {
    if (e.group->parts[p].storage != kNoStorage) {
      *index = e.group->parts[p].index;
      *storage = e.group->parts[p].storage;
      return true;
    }
  }
  return false;
}

template <typename F>
void ForEachPart(const ListEntry& e, F f) {
  if (e.group == nullptr) {
    if (e.storage != kNoStorage) f(e.index, e.storage);
    return;
  }
  for (uint8_t p = 0; p < e.group->length; ++p) {
    if (e.group->parts[p].storage != kNoStorage) f(e.group->parts[p].index, e.group->parts[p].storage);
  }
}

uint8_t StatusOfEntry(const ListEntry& e) {
  uint16_t index = 0;
  uint8_t storage = 0;
  return FirstPart(e, &index, &storage) ? StatusOf(index, storage) : 0;
}

void FreeGroup(Group* g) {
  for (auto it = g_groups.begin(); it != g_groups.end(); ++it) {
    if (&*it == g) {
      g_groups.erase(it);
      return;
    }
  }
}

void PlacePart(Group* g, uint8_t part, uint16_t index, uint8_t storage) {
  g->parts[part - 1] = GroupPart{index, storage};
  if (g->missing > 0) --g->missing;
}

void Swap(ListEntry& a, ListEntry& b) {
  ListEntry t = a;
  a = b;
  b = t;
}

}  // namespace

// ---- Tables ------------------------------------------------------------------

void SetSimRecordCount(uint8_t count) {
  Lock l(g_lock);
  g_sim_count = count;
}
uint8_t SimRecordCount() {
  Lock l(g_lock);
  return g_sim_count;
}

bool SetSimEntry(uint16_t record, const SimEntry& entry) {
  Lock l(g_lock);
  if (record == 0 || record > kSimRecordsMax) return false;
  g_sim[record] = entry;
  return true;
}
bool GetSimEntry(uint16_t record, SimEntry* entry) {
  Lock l(g_lock);
  if (record == 0 || record > kSimRecordsMax) return false;
  *entry = g_sim[record];
  return true;
}

void SetHandsetEntry(uint16_t slot, const HandsetEntry& entry) {
  Lock l(g_lock);
  if (slot < kHandsetSlots) g_handset[slot] = entry;
}
bool GetHandsetEntry(uint16_t slot, HandsetEntry* entry) {
  Lock l(g_lock);
  if (slot >= kHandsetSlots) return false;
  *entry = g_handset[slot];
  return true;
}
void FreeHandsetEntry(uint16_t slot) {
  Lock l(g_lock);
  if (slot < kHandsetSlots) g_handset[slot].status = 0;
}

// ---- Lists -------------------------------------------------------------------

void AddListEntry(uint8_t status, uint16_t index, uint8_t storage, const char* address, Group* group) {
  Lock l(g_lock);
  const uint8_t box = IsOutgoing(status) ? kOutbox : kInbox;
  if (g_counts[box] >= kListSize) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceListIndex);
    return;
  }
  ListEntry& e = g_lists[box][g_counts[box]++];
  ResetEntry(e);
  e.index = group != nullptr ? kNoIndex : index;
  e.storage = group != nullptr ? kNoStorage : storage;
  CopyText(e.address, sizeof e.address, address);
  e.group = group;
}

uint8_t AddMessage(uint8_t status, uint16_t index, uint8_t storage, const char* address, uint16_t reference,
                   uint8_t total, uint8_t part, uint8_t concatenated) {
  Lock l(g_lock);
  if (storage == kOnSim && status == 0) {
    // A free record holds no message: refused without a restart.
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceFreeSimRecord);
    return 0;
  }
  if (concatenated == 0 || total < 2 || part == 0) {
    AddListEntry(status, index, storage, address, nullptr);
    return 1;
  }
  if (total > kMaxParts) total = kMaxParts;
  const uint8_t outgoing = IsOutgoing(status) ? 1 : 0;
  auto make = [&](uint8_t length) {
    Group& g = g_groups.emplace_back();
    std::memset(&g, 0xFF, sizeof g);
    CopyText(g.address, sizeof g.address, address);
    g.reference = reference;
    g.total = total;
    g.missing = total;
    g.outgoing = outgoing;
    g.length = length;
    AddListEntry(status, index, storage, address, &g);
    return &g;
  };
  if (part > total) {
    Group* g = make(part);
    PlacePart(g, part, index, storage);
    SMS_TRACE("1. NbToReceive : %d", g->missing);
    return 0;
  }
  const size_t alen = std::strlen(address != nullptr ? address : "");
  Group* found = nullptr;
  for (Group& g : g_groups) {
    if (std::strncmp(g.address, address != nullptr ? address : "", alen) == 0 && g.reference == reference &&
        g.total == total && g.outgoing == outgoing && part <= g.length && g.parts[part - 1].storage == kNoStorage) {
      found = &g;
      break;
    }
  }
  if (found == nullptr) {
    found = make(total);
    SMS_TRACE("2. NbToReceive : %d", found->missing);
  }
  PlacePart(found, part, index, storage);
  SMS_TRACE("3. NbToReceive : %d", found->missing);
  return found->missing == 0 ? 1 : 0;
}

void DeleteListEntry(uint16_t list_index, uint8_t box) {
  Lock l(g_lock);
  ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return;
  ForEachPart(*e, [](uint16_t index, uint8_t storage) {
    if (storage == kInHandset && index < kHandsetSlots) g_handset[index].status = 0;
  });
  if (e->group != nullptr) FreeGroup(e->group);
  uint16_t& n = g_counts[box];
  for (uint16_t i = list_index; i + 1 < n; ++i) g_lists[box][i] = g_lists[box][i + 1];
  ResetEntry(g_lists[box][n - 1]);
  --n;
}

uint16_t Count(uint8_t box) {
  Lock l(g_lock);
  return box <= 1 ? g_counts[box] : 0;
}

bool GetEntry(uint8_t box, uint16_t list_index, ListEntry* entry) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return false;
  *entry = *e;
  return true;
}

uint8_t EntryStatus(uint16_t list_index, uint8_t box) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  return e != nullptr ? StatusOfEntry(*e) : 0;
}

uint16_t FirstPartOfStatus(uint16_t list_index, uint8_t box, uint8_t storage, uint8_t status) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return kNoIndex;
  uint16_t result = kNoIndex;
  ForEachPart(*e, [&](uint16_t index, uint8_t st) {
    if (result == kNoIndex && st == storage && (status == 0xFF || (StatusOf(index, st) & 7) == status)) result = index;
  });
  return result;
}

uint16_t FirstSimPart(uint16_t list_index, uint8_t box) { return FirstPartOfStatus(list_index, box, kOnSim, 0xFF); }

uint8_t HasSimPart(uint16_t list_index, uint8_t box) { return FirstSimPart(list_index, box) != kNoIndex ? 1 : 0; }

uint8_t HasGroup(uint16_t list_index, uint8_t box) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  return e != nullptr && e->group != nullptr ? 1 : 0;
}

uint8_t GroupEmpty(uint16_t list_index, uint8_t box) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr || e->group == nullptr) return 0;
  for (uint8_t p = 0; p < e->group->length; ++p) {
    if (e->group->parts[p].storage != kNoStorage) return 0;
  }
  return 1;
}

uint8_t ReceivedParts(uint16_t list_index, uint8_t box) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return 0;
  if (e->group == nullptr) return 1;
  return static_cast<uint8_t>(e->group->total - e->group->missing);
}

uint8_t PartCount(uint16_t list_index, uint8_t box) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return 0;
  return e->group == nullptr ? 1 : e->group->total;
}

uint8_t EntryParts(uint16_t list_index, uint8_t box, GroupPart out[kMaxParts]) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return 0;
  if (e->group == nullptr) {
    out[0] = GroupPart{e->index, e->storage};
    return 1;
  }
  uint8_t n = 0;
  for (uint8_t p = 0; p < e->group->length && n < kMaxParts; ++p) out[n++] = e->group->parts[p];
  return n;
}

uint8_t SimPartsOfStatus(uint8_t box, uint16_t list_index, uint8_t status, uint16_t out[kMaxParts]) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return 0;
  uint8_t n = 0;
  ForEachPart(*e, [&](uint16_t index, uint8_t st) {
    if (st == kOnSim && n < kMaxParts && (StatusOf(index, st) & 7) == status) out[n++] = index;
  });
  return n;
}

void RemovePart(uint8_t box, uint16_t list_index, uint16_t index, uint8_t storage) {
  Lock l(g_lock);
  ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return;
  if (e->group == nullptr) {
    if (e->index == index && e->storage == storage) {
      e->index = kNoIndex;
      e->storage = kNoStorage;
    }
    return;
  }
  for (uint8_t p = 0; p < e->group->length; ++p) {
    GroupPart& part = e->group->parts[p];
    if (part.index == index && part.storage == storage) {
      part = GroupPart{kNoIndex, kNoStorage};
      ++e->group->missing;
      return;
    }
  }
}

uint16_t EntryOf(uint16_t index, uint8_t storage, uint8_t box) {
  Lock l(g_lock);
  if (box > 1) return kNoEntry;
  for (uint16_t i = 0; i < g_counts[box]; ++i) {
    bool hit = false;
    ForEachPart(g_lists[box][i], [&](uint16_t x, uint8_t s) { hit = hit || (x == index && s == storage); });
    if (hit) return i;
  }
  return kNoEntry;
}

uint8_t BoxHoldsStorage(uint8_t box, uint8_t storage) {
  Lock l(g_lock);
  if (box > 1) return 0;
  for (uint16_t i = 0; i < g_counts[box]; ++i) {
    bool hit = false;
    ForEachPart(g_lists[box][i], [&](uint16_t, uint8_t s) { hit = hit || s == storage; });
    if (hit) return 1;
  }
  return 0;
}

void SetEntryRead(uint8_t box, uint16_t list_index) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return;
  ForEachPart(*e, [](uint16_t index, uint8_t storage) {
    uint8_t* st = storage == kOnSim ? (index >= 1 && index <= kSimRecordsMax ? &g_sim[index].status : nullptr)
                                    : (index < kHandsetSlots ? &g_handset[index].status : nullptr);
    if (st != nullptr && (*st & 7) == kStUnread) *st = static_cast<uint8_t>(*st & ~2u);
  });
}

void SetEntryAddress(uint8_t box, uint16_t list_index, const char* address) {
  Lock l(g_lock);
  ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return;
  std::snprintf(e->address, sizeof e->address, "%s", address);
  if (e->group != nullptr) std::snprintf(e->group->address, sizeof e->group->address, "%s", address);
  ForEachPart(*e, [address](uint16_t index, uint8_t storage) {
    if (storage == kInHandset && index < kHandsetSlots) {
      std::snprintf(g_handset[index].address, sizeof g_handset[index].address, "%s", address);
    }
  });
}

void Sort(uint8_t box) {
  Lock l(g_lock);
  if (box > 1) return;
  ListEntry* list = g_lists[box];
  const uint16_t n = g_counts[box];
  if (box == kOutbox) {
    for (int i = n - 1; i >= 0; --i) {
      if ((StatusOfEntry(list[i]) & 7) != kStUnsent) continue;
      for (int j = 0; j < i; ++j) {
        if ((StatusOfEntry(list[j]) & 7) == kStSent) {
          Swap(list[i], list[j]);
          break;
        }
      }
    }
    return;
  }
  // Unread first, then by time stamp, newest first, in each part.
  uint16_t unread = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if ((StatusOfEntry(list[i]) & 7) == kStUnread) {
      ListEntry e = list[i];
      for (uint16_t k = i; k > unread; --k) list[k] = list[k - 1];
      list[unread++] = e;
    }
  }
  auto stamp = [&](const ListEntry& e) {
    uint16_t index = 0;
    uint8_t storage = 0;
    return FirstPart(e, &index, &storage) ? StampOf(index, storage) : StampOf(0, kNoStorage);
  };
  auto insertion = [&](uint16_t from, uint16_t to) {
    for (uint16_t i = from + 1; i < to; ++i) {
      for (uint16_t k = i; k > from && sms3_CompareSemiOctets(stamp(list[k]), stamp(list[k - 1]), 6) > 0; --k) {
        Swap(list[k], list[k - 1]);
      }
    }
  };
  insertion(0, unread);
  insertion(unread, n);
}

void EmptyLists() {
  Lock l(g_lock);
  g_groups.clear();
  FillFree(g_lists[0]);
  FillFree(g_lists[1]);
  g_counts[0] = g_counts[1] = 0;
  for (HandsetEntry& h : g_handset) h.status = 0;
}

void ClearTables(uint8_t first_start) {
  Lock l(g_lock);
  if (first_start != 1) return EmptyLists();
  g_groups.clear();
  FillFree(g_lists[0]);
  FillFree(g_lists[1]);
  g_counts[0] = g_counts[1] = 0;
}

// ---- Counts ------------------------------------------------------------------

uint16_t FreeHandsetSlots() {
  Lock l(g_lock);
  uint16_t n = 0;
  for (const HandsetEntry& h : g_handset) n = static_cast<uint16_t>(n + (h.status == 0 ? 1 : 0));
  return n;
}
uint16_t UsedHandsetSlots() { return static_cast<uint16_t>(kHandsetSlots - FreeHandsetSlots()); }
uint16_t FreeSimRecords() {
  Lock l(g_lock);
  uint16_t n = 0;
  for (uint16_t r = 1; r <= g_sim_count; ++r) n = static_cast<uint16_t>(n + (g_sim[r].status == 0 ? 1 : 0));
  return n;
}
uint16_t UsedSimRecords() {
  Lock l(g_lock);
  return static_cast<uint16_t>(g_sim_count - FreeSimRecords());
}
uint16_t UnreadCount() {
  Lock l(g_lock);
  uint16_t n = 0;
  for (uint16_t i = 0; i < g_counts[kInbox]; ++i) {
    bool unread = false;
    ForEachPart(g_lists[kInbox][i], [&](uint16_t x, uint8_t s) { unread = unread || (StatusOf(x, s) & 7) == kStUnread; });
    n = static_cast<uint16_t>(n + (unread ? 1 : 0));
  }
  return n;
}
uint8_t HandsetStoreFull() { return FreeHandsetSlots() == 0 ? 1 : 0; }

uint16_t FindFreeSlot(uint16_t start) {
  Lock l(g_lock);
  for (uint16_t s = start; s < kHandsetSlots; ++s) {
    if (g_handset[s].status == 0) return s;
  }
  return kNoIndex;
}

// ---- Texts and names ---------------------------------------------------------

uint16_t ListIcon(uint8_t box, uint16_t list_index) {
  Lock l(g_lock);
  const ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return 184;
  if (e->group != nullptr && e->group->missing > 0) return 185;
  const uint8_t pending = box == kOutbox ? kStUnsent : kStUnread;
  bool any = false;
  ForEachPart(*e, [&](uint16_t x, uint8_t s) { any = any || (StatusOf(x, s) & 7) == pending; });
  return any ? 183 : 184;
}

void ContactNames(const char* number, const char* name, uint8_t mode) {
  Lock l(g_lock);
  for (uint8_t box = 0; box < 2; ++box) {
    for (uint16_t i = 0; i < g_counts[box]; ++i) {
      ListEntry& e = g_lists[box][i];
      if (sms3_CompareNumbers(e.address, number) != 1) continue;
      if (mode == 1) {
        CopyText(e.name, sizeof e.name, name);
        e.name_flag = 1;
      } else if (mode == 2) {
        e.name_flag = 0;
      }
    }
  }
}

void ApplyLookupName(uint8_t box, uint16_t list_index, const char* name) {
  Lock l(g_lock);
  ListEntry* e = Entry(box, list_index);
  if (e == nullptr) return;
  CopyText(e->name, sizeof e->name, name);
  e->name_flag = 1;
  if (name == nullptr || name[0] == '\0') return;
  for (uint16_t i = 0; i < g_counts[box]; ++i) {
    ListEntry& o = g_lists[box][i];
    if (o.name[0] == '\0' && sms3_CompareNumbers(o.address, e->address) == 1) {
      CopyText(o.name, sizeof o.name, name);
      o.name_flag = 1;
    }
  }
}

uint16_t FindReplaced(uint8_t pid, const char* service_centre, const char* originator) {
  Lock l(g_lock);
  SMS_TRACE("v_Pid : %d, p_ScAddr : %s, p_OrgAddr : %s", pid, service_centre != nullptr ? service_centre : "",
            originator != nullptr ? originator : "");
  const size_t olen = std::strlen(originator != nullptr ? originator : "");
  for (uint16_t i = 0; i < g_counts[kInbox]; ++i) {
    const ListEntry& e = g_lists[kInbox][i];
    if (e.group != nullptr || e.storage != kInHandset || e.index >= kHandsetSlots) continue;
    const HandsetEntry& h = g_handset[e.index];
    const uint8_t kind = h.pid & 0x3F;
    if (kind >= 1 && kind <= 7 && h.pid == pid && std::strncmp(h.address, originator, olen) == 0) return e.index;
  }
  return kNoIndex;
}

void SetCurrentBox(uint8_t box) {
  Lock l(g_lock);
  g_box = box;
}
uint8_t CurrentBox() {
  Lock l(g_lock);
  return g_box;
}

}  // namespace sms

using namespace sms;

const char* sms3_GetListEntryText(uint8_t box, uint16_t index) {
  Lock l(g_lock);
  const uint8_t b = box <= 1 ? box : g_box;
  const ListEntry* e = Entry(b, index);
  if (e == nullptr) return nullptr;
  const char* text = nullptr;
  if (IsReport(StatusOfEntry(*e))) text = lk_get_text(1263);
  else if (e->name[0] != '\0') text = e->name;
  else if (e->address[0] != '\0') text = e->address;
  else text = lk_get_text(1197);
  CopyText(g_text, sizeof g_text, text);
  return g_text;
}

bool sms3_FindNextListEntry(uint8_t box, uint16_t* start, uint16_t end, char (&number)[kNumberSize]) {
  Lock l(g_lock);
  number[0] = '\0';
  const uint8_t b = box <= 1 ? box : g_box;
  if (start == nullptr || b > 1) return false;
  for (uint16_t i = *start; i <= end && i < g_counts[b]; ++i) {
    const ListEntry& e = g_lists[b][i];
    if (e.name_flag == 0 && e.address[0] != '\0') {
      CopyText(number, sizeof number, e.address);
      *start = i;
      return true;
    }
  }
  *start = kNoIndex;
  return false;
}

void sms3_SetListEntryNoName(uint8_t box, uint16_t index) {
  Lock l(g_lock);
  const uint8_t b = box <= 1 ? box : g_box;
  ListEntry* e = Entry(b, index);
  if (e == nullptr) return;
  e->name[0] = '\0';
  e->name_flag = 1;
}
