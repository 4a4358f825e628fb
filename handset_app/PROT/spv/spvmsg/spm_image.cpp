#include "handset_app/PROT/spv/spvmsg/spm_image.h"

#include <cstring>
#include <mutex>

using spm::SpmCounters;
using spm::SpmMessageEntry;

namespace {

std::mutex g_lock;
SpmMessageEntry g_entries[spm::kImageEntries];
SpmCounters g_counters{};

void ClearEntry(SpmMessageEntry* e) {
  std::memset(e, 0, sizeof *e);
  std::memset(reinterpret_cast<uint8_t*>(e) + 4, 0xFF, 32);
}

bool Belongs(uint8_t status, uint8_t list) {
  switch (status) {
    case spm::kSmsStatusFree: return (list & spm::kListFree) != 0;
    case spm::kSmsStatusRead:
    case spm::kSmsStatusReportRead: return (list & spm::kListRead) != 0;
    case spm::kSmsStatusUnread:
    case spm::kSmsStatusReportUnread: return (list & spm::kListUnread) != 0;
    case spm::kSmsStatusSent: return (list & spm::kListSent) != 0;
    default: return (list & spm::kListToSend) != 0;
  }
}

bool IsReceived(uint8_t status) {
  return status == spm::kSmsStatusRead || status == spm::kSmsStatusUnread;
}

// Special filter bits an entry matches: bit 0 ordinary, bits 1-3 voice,
// fax, e-mail; a status report is ordinary.
uint8_t Kinds(const SpmMessageEntry& e) {
  if (!IsReceived(e.status)) return 0x01;
  const uint8_t bits = e.info[spm::kEntrySpecialAt - spm::kEntryInfoAt] & 0x07;
  return bits == 0 ? 0x01 : static_cast<uint8_t>(bits << 1);
}

void Recount() {
  const uint8_t size = g_counters.size;
  g_counters = SpmCounters{};
  g_counters.size = size;
  for (uint8_t i = 0; i < size; ++i) {
    const SpmMessageEntry& e = g_entries[i];
    uint8_t* kinds = nullptr;
    switch (e.status) {
      case spm::kSmsStatusFree: ++g_counters.free; break;
      case spm::kSmsStatusRead:
      case spm::kSmsStatusReportRead: ++g_counters.read, kinds = g_counters.read_kind; break;
      case spm::kSmsStatusUnread:
      case spm::kSmsStatusReportUnread: ++g_counters.unread, kinds = g_counters.unread_kind; break;
      case spm::kSmsStatusSent: ++g_counters.sent; break;
      default: ++g_counters.to_send; break;
    }
    if (kinds == nullptr) continue;
    const uint8_t k = Kinds(e);
    for (int b = 0; b < 4; ++b) {
      if ((k >> b & 1) != 0) ++kinds[b];
    }
  }
}

bool InImage(uint8_t record) { return record >= 1 && record <= g_counters.size; }

uint8_t MaxInList(uint8_t special, uint8_t list) {
  unsigned n = 0;
  if ((list & spm::kListSent) != 0) n += g_counters.sent;
  if ((list & spm::kListToSend) != 0) n += g_counters.to_send;
  for (int b = 0; b < 4; ++b) {
    if ((special >> b & 1) == 0) continue;
    if ((list & spm::kListRead) != 0) n += g_counters.read_kind[b];
    if ((list & spm::kListUnread) != 0) n += g_counters.unread_kind[b];
  }
  if ((list & spm::kListFree) != 0) n += g_counters.free;
  return static_cast<uint8_t>(n > 255 ? 255 : n);
}

}  // namespace

extern "C" {

void spm2_81FreeInfoOnSimFiles(uint8_t code) {
  if (code != 22) return;
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& e : g_entries) ClearEntry(&e);
  g_counters = SpmCounters{};
}

void spm_ImageSetSize(uint8_t n) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_counters.size = n > spm::kImageEntries ? spm::kImageEntries : n;
  Recount();
}

SpmCounters spm_ImageCounters(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_counters;
}

bool spm_ImageRead(uint8_t record, SpmMessageEntry* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!InImage(record)) return false;
  *out = g_entries[record - 1];
  return true;
}

bool spm_ImageStore(uint8_t record, const SpmMessageEntry* entry) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!InImage(record)) return false;
  g_entries[record - 1] = *entry;
  Recount();
  return true;
}

bool spm_ImageChangeStatus(uint8_t record, uint8_t status) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!InImage(record)) return false;
  g_entries[record - 1].status = status;
  Recount();
  return true;
}

bool spm_ImageDelete(uint8_t record) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!InImage(record)) return false;
  ClearEntry(&g_entries[record - 1]);
  Recount();
  return true;
}

uint8_t spm2_27GetFirstFreeSmsRecord(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (uint8_t i = spm::kImageProfileRecords; i < g_counters.size; ++i) {
    if (g_entries[i].status == spm::kSmsStatusFree) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

uint8_t spm2_70SmsBelongToListStatus(uint8_t status, uint8_t list_filter) {
  return Belongs(status, list_filter) ? 1 : 0;
}

uint8_t spm2_62ListValid(uint8_t special, uint8_t list) {
  if (special > 15 || list > 31) return 0;
  return ((special & 0x01) != 0 || (list != spm::kListToSend && list != spm::kListSent)) ? 1 : 0;
}

uint8_t spm2_58GiveMaxNbInList(uint8_t special, uint8_t list) {
  std::lock_guard<std::mutex> hold(g_lock);
  return MaxInList(special, list);
}

uint8_t spm2_60SearchRecordInList(uint8_t position, uint8_t special, uint8_t list) {
  std::lock_guard<std::mutex> hold(g_lock);
  const uint8_t max = MaxInList(special, list);
  if (position == 0 || position > max) return 0;
  const bool by_kind = list == spm::kListUnread || list == spm::kListRead;
  unsigned count = 0;
  for (uint8_t i = 0; i < g_counters.size; ++i) {
    const SpmMessageEntry& e = g_entries[i];
    if (!Belongs(e.status, list)) continue;
    if (by_kind && (Kinds(e) & special) == 0) continue;
    if (++count == position) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

}  // extern "C"
