// The directory module's call lists: each ended call saved in the
// directory server's call list of its kind, and the reads of the call-list
// screens with the entry their answers leave current.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/mmiapps/call_module.h"
#include "handset_app/mmiapps/mmi_apps.h"

DirCallEntry gv_dir_CallEntry{};

namespace {

constexpr uint8_t kCallLists[kDirCallListCount] = {kSpdCallA, kSpdCallB, kSpdCallC};
// An entry read by its rank in one call list.
constexpr uint8_t kReadByRank = kDirModeRecord;
// The TON/NPI byte of a saved number: unknown type, ISDN plan (a leading
// "+" makes it international).
constexpr uint8_t kTonNpiUnknown = 0x81;

DirCallList g_list = DirCallList::kDialled;

void SendToDirectory(RtkMessageId id, RtkMessage* head) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPD), id, head);
}

void SendRead(uint16_t rank) {
  auto* q = dir_NewRequest<DirReadReq>();
  if (q == nullptr) return;
  q->query.list_mask = dir_CallListMask(g_list);
  q->query.record = rank;
  q->query.option = 0xFF;
  q->query.mode = kReadByRank;
  SendToDirectory(APPI_DIR_READ_REQ, &q->h.head);
}

// The answer's own bytes when it is at least `size` long.
const DirReadCnf* ReadAnswer(const RtkMessage* m) {
  size_t block = 0;
  if (m == nullptr || m->op != APPI_DIR_READ_CNF || !RtkIsLiveBlock(m, &block)) return nullptr;
  if (std::min<size_t>(m->length, block) < sizeof(DirReadCnf)) return nullptr;
  return reinterpret_cast<const DirReadCnf*>(m);
}

// The name the call log kept of the same call (number and time), or none.
void NameFromCallLog(DirCallEntry& e) {
  CalCallLogEntry logged;
  for (size_t n = 0; cal_CallLogEntry(n, &logged); ++n) {
    if (logged.date_time != e.date_time || std::strcmp(logged.number, e.number) != 0) continue;
    const size_t len = strnlen(logged.name, sizeof e.name - 1);
    std::memcpy(e.name, logged.name, len);
    e.name[len] = '\0';
    return;
  }
}

void KeepEntry(const DirReadCnf& c) {
  DirCallEntry e{};
  const DirRecord& r = c.entry;
  const size_t digits = strnlen(r.number, std::min(sizeof r.number, sizeof e.number - 1));
  std::memcpy(e.number, r.number, digits);
  DirClientData data{};
  std::memcpy(data.bytes, r.call_data, sizeof data.bytes);
  e.date_time = dir_ClientDataToCallTime(data);
  if (c.result == 0) {
    const auto* name = reinterpret_cast<const char*>(r.name);
    const size_t len = strnlen(name, std::min(sizeof r.name, sizeof e.name - 1));
    std::memcpy(e.name, name, len);
  }
  if (e.name[0] == '\0') NameFromCallLog(e);
  e.rank = c.entry_record;
  e.found = 1;
  gv_dir_CallEntry = e;
}

}  // namespace

uint16_t dir_CallListMask(DirCallList list) {
  const auto i = static_cast<size_t>(list);
  return i < kDirCallListCount ? kSpdListMask[kCallLists[i]] : 0;
}

bool dir_CallListOfType(int16_t call_type, DirCallList* list) {
  switch (call_type) {
    case kCallDialled: *list = DirCallList::kDialled; return true;
    case kCallAnswered: *list = DirCallList::kReceived; return true;
    case kCallMissed: *list = DirCallList::kMissed; return true;
    default: return false;
  }
}

DirClientData dir_CallTimeToClientData(uint32_t date_time) {
  DirClientData d{};
  for (size_t i = 0; i < kDirClientDataSize; ++i) d.bytes[i] = static_cast<uint8_t>(date_time >> (8 * (3 - i)));
  return d;
}

uint32_t dir_ClientDataToCallTime(const DirClientData& data) {
  uint32_t t = 0;
  for (uint8_t b : data.bytes) t = t << 8 | b;
  return t;
}

void dir_FormatCallTime(uint32_t date_time, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (date_time == 0 || date_time == 0xFFFFFFFFu) return;
  std::snprintf(out, size, "%02u.%02u.%04u %02u:%02u", (date_time >> 11) & 0x1Fu, (date_time >> 16) & 0x0Fu,
                (date_time >> 20) % 10000u, (date_time >> 6) & 0x1Fu, date_time & 0x3Fu);
}

void dir_SaveCallListEntry(DirCallList list, const char* number, uint32_t date_time) {
  if (number == nullptr || number[0] == '\0' || dir_CallListMask(list) == 0) return;
  // Before the directory server serves requests it would drop the save.
  if (!spd_DirectoryReady()) return;
  auto* q = dir_NewRequest<DirSaveReq>();
  if (q == nullptr) return;
  q->list_mask = dir_CallListMask(list);
  q->record = 0;
  DirRecord& r = q->entry;
  std::memset(&r, 0xFF, sizeof r);
  const DirClientData data = dir_CallTimeToClientData(date_time);
  std::memcpy(r.call_data, data.bytes, sizeof r.call_data);
  r.ton_npi = kTonNpiUnknown;
  std::memset(r.number, 0, sizeof r.number);
  std::memcpy(r.number, number, strnlen(number, sizeof r.number - 1));
  r.capability_length = 0;
  r.name_coding = kDirNamePcc;
  std::memset(r.name, 0, sizeof r.name);
  SendToDirectory(APPI_DIR_SAVE_REQ, &q->h.head);
}

DirCallList dir_CurrentCallList() { return g_list; }

void dir_SelectCallList(uint8_t list) {
  g_list = list < kDirCallListCount ? static_cast<DirCallList>(list) : DirCallList::kDialled;
  gv_dir_CallEntry = DirCallEntry{};
}

bool dir_CallListBs(uint16_t operation) {
  const uint16_t rank = gv_dir_CallEntry.found != 0 ? gv_dir_CallEntry.rank : 1;
  switch (operation) {
    case kDirBsCallListFirst: SendRead(1); return true;
    // SPD wraps: the rank after the last is the first, rank 0 the last.
    case kDirBsCallListNext: SendRead(static_cast<uint16_t>(rank + 1)); return true;
    case kDirBsCallListPrevious: SendRead(static_cast<uint16_t>(rank - 1)); return true;
    default: return false;
  }
}

bool dir_CallListRp(const RtkMessage* m, uint16_t operation) {
  switch (operation) {
    case kDirBsCallListFirst:
    case kDirBsCallListNext:
    case kDirBsCallListPrevious:
      if (const DirReadCnf* c = ReadAnswer(m)) KeepEntry(*c);
      else gv_dir_CallEntry = DirCallEntry{};
      return true;
    default: return false;
  }
}

void dir_CallBack() { lk3_2WriteEditBuffer(gv_dir_CallEntry.number); }
