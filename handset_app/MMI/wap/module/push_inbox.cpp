#include "handset_app/MMI/wap/module/push_inbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/sms/sms_read.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/files/ffs.h"
#include "handset_app/trace/trace.h"

uint8_t gv_NbWapPushList = 0;
uint16_t gv_theLatestMsgAbsPos = kPushNoSlot;
uint8_t gv_bDeletePopupWapPush = 0;

namespace {

constexpr char kHttp[] = "http://";
constexpr uint32_t kFileMode = 0644;
constexpr uint16_t kAlertCount = 2;
constexpr size_t kCompareBytes = 19;
constexpr uint8_t kErased = 0xFF;

PushStatusEntry status_table[kPushSlots];
PushMenuEntry menu_table[kPushSlots];

using Image = std::unique_ptr<uint8_t[]>;

void ClearMenuEntry(PushMenuEntry* e) {
  e->slot = kPushNoSlot;
  std::memset(e->url, 0, sizeof e->url);
}

// The URL text of a record, bounded by its field.
size_t UrlLength(const uint8_t* record) {
  return strnlen(reinterpret_cast<const char*>(record + kPushUrlAt), kPushUrlMax + 1);
}

bool Keeps(const uint8_t* record) {
  const uint8_t status = record[kPushStatusAt];
  if (status != kPushRead && status != kPushUnread) return false;
  return UrlLength(record) <= kPushUrlMax &&
         std::strncmp(reinterpret_cast<const char*>(record + kPushUrlAt), kHttp, sizeof kHttp - 1) == 0;
}

// Reads the file into a whole image of 30 records; bytes the file does
// not hold are erased. *size is the file's length. False when the file
// cannot be opened or read, or holds less than the older file's size.
bool ReadImage(uint8_t* image, uint32_t* size) {
  std::memset(image, kErased, kPushFileBytes);
  *size = 0;
  int handle = -1;
  if (ffsOpenFile(&handle, kPushFile, 0) != kFfsOk) return false;
  uint32_t count = 0;
  const int rc = ffsReadFile(handle, image, kPushFileBytes, &count);
  ffsCloseFile(handle);
  *size = count;
  if (rc != kFfsOk) return false;
  // A record cut by the end of the file is no record.
  const size_t whole = count / kPushRecordBytes * kPushRecordBytes;
  std::memset(image + whole, kErased, kPushFileBytes - whole);
  return count >= kPushLegacyFileBytes;
}

// The image for a change: the file as it is, or an erased image when it
// cannot be read.
Image CurrentImage() {
  Image image(new uint8_t[kPushFileBytes]);
  uint32_t size = 0;
  ReadImage(image.get(), &size);
  return image;
}

bool WriteImage(const uint8_t* image) {
  const int rc = ffsReplaceFile(kPushFile, image, kPushFileBytes, kFileMode);
  if (rc != kFfsOk) {
    upv2_0SpvTrace("wap push inbox: writing %s failed (%d)", kPushFile, rc);
    return false;
  }
  return true;
}

void SetStatus(uint16_t slot, const uint8_t* record) {
  status_table[slot].status = record[kPushStatusAt];
  std::memcpy(status_table[slot].time, record + kPushTimeAt, kPushTimeBytes);
}

void AppendMenu(const uint8_t* record, uint16_t slot) {
  if (gv_NbWapPushList >= kPushSlots) return;
  PushMenuEntry& e = menu_table[gv_NbWapPushList];
  ClearMenuEntry(&e);
  e.slot = slot;
  std::memcpy(e.url, record + kPushUrlAt, std::min(UrlLength(record), sizeof e.url - 1));
  ++gv_NbWapPushList;
}

uint8_t StatusOfEntry(const PushMenuEntry& e) { return e.slot < kPushSlots ? status_table[e.slot].status : 0; }
const uint8_t* TimeOfEntry(const PushMenuEntry& e) {
  static const uint8_t kNone[kPushTimeBytes] = {};
  return e.slot < kPushSlots ? status_table[e.slot].time : kNone;
}

// a newer than b.
bool Newer(const uint8_t* a, const uint8_t* b) { return sms3_CompareSemiOctets(a, b, kCompareBytes) > 0; }

void InsertionSort(size_t first, size_t count) {
  for (size_t i = first + 1; i < first + count; ++i) {
    const PushMenuEntry moving = menu_table[i];
    size_t j = i;
    while (j > first && Newer(TimeOfEntry(moving), TimeOfEntry(menu_table[j - 1]))) {
      menu_table[j] = menu_table[j - 1];
      --j;
    }
    menu_table[j] = moving;
  }
}

void SortByStatus() {
  size_t a = 0;
  for (size_t i = gv_NbWapPushList; i-- > a;) {
    if (StatusOfEntry(menu_table[i]) != kPushUnread) continue;
    for (size_t k = a; k < i; ++k) {
      if (StatusOfEntry(menu_table[k]) == kPushRead) {
        std::swap(menu_table[k], menu_table[i]);
        a = k + 1;
        break;
      }
    }
  }
}

void SortByTime() {
  const size_t n = gv_NbWapPushList;
  size_t first_read = n;
  for (size_t i = 0; i < n; ++i) {
    if (StatusOfEntry(menu_table[i]) == kPushRead) {
      first_read = i;
      break;
    }
  }
  if (first_read >= 2) InsertionSort(0, first_read);
  if (first_read < n && n - first_read >= 2) InsertionSort(first_read, n - first_read);
}

// Copies at most max bytes of text, cut before an incomplete UTF-8
// character, and terminates.
void CopyCut(uint8_t* out, const char* text, size_t max) {
  size_t n = text ? strnlen(text, max + 1) : 0;
  if (n > max) {
    n = max;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n > 0) std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

const PushMenuEntry* wap_PushMenuTable() { return menu_table; }
const PushStatusEntry* wap_PushStatusTable() { return status_table; }

void wap_ResetPushInbox() {
  std::memset(status_table, 0, sizeof status_table);
  for (auto& e : menu_table) ClearMenuEntry(&e);
  gv_NbWapPushList = 0;
  gv_theLatestMsgAbsPos = kPushNoSlot;
  gv_bDeletePopupWapPush = 0;
}

int wap_35MakeMenuTable() {
  din2_29StartWDTTimer();
  Image image(new uint8_t[kPushFileBytes]);
  uint32_t size = 0;
  if (!ReadImage(image.get(), &size)) {
    upv2_0SpvTrace("wap push inbox: %s unreadable (%u bytes)", kPushFile, static_cast<unsigned>(size));
    return 0;
  }
  gv_NbWapPushList = 0;
  for (auto& e : menu_table) ClearMenuEntry(&e);
  for (uint16_t slot = 0; slot < kPushSlots; ++slot) {
    const uint8_t* record = image.get() + slot * kPushRecordBytes;
    if (Keeps(record)) {
      AppendMenu(record, slot);
      SetStatus(slot, record);
    } else {
      status_table[slot].status = 0;
    }
  }
  return 1;
}

void wap_05InitMenuTable() {
  wap_ResetPushInbox();
  if (wap_35MakeMenuTable() == 0) {
    uint32_t size = 0;
    // First start: an empty file.
    if (ffsGetFileSize(kPushFile, &size) != kFfsOk) ffsReplaceFile(kPushFile, nullptr, 0, kFileMode);
  }
  wap_20SortMenuTable();
}

uint16_t wap_06SearchEmptyEntry(uint16_t first) {
  for (uint16_t slot = first; slot < kPushSlots; ++slot) {
    if (status_table[slot].status == 0) return slot;
  }
  return kPushNoSlot;
}

void wap_07CreatePushMsgList(PushListItem* items, size_t count) {
  count = std::min<size_t>(count, gv_NbWapPushList);
  for (size_t i = 0; i < count; ++i) {
    items[i].icon = StatusOfEntry(menu_table[i]) == kPushUnread ? kPushIconUnread : kPushIconRead;
    items[i].url = menu_table[i].url;
  }
}

void wap_09DeleteMenuTable(uint16_t menu_index) {
  if (menu_index >= gv_NbWapPushList) return;
  std::memmove(&menu_table[menu_index], &menu_table[menu_index + 1],
               (gv_NbWapPushList - menu_index - 1) * sizeof(PushMenuEntry));
  --gv_NbWapPushList;
  ClearMenuEntry(&menu_table[gv_NbWapPushList]);
}

int wap_08DeleteWapPushMsg(uint16_t menu_index) {
  if (menu_index >= gv_NbWapPushList) return 0;
  const uint16_t slot = menu_table[menu_index].slot;
  if (slot >= kPushSlots) return 0;
  Image image = CurrentImage();
  std::memset(image.get() + slot * kPushRecordBytes, kErased, kPushRecordBytes);
  if (!WriteImage(image.get())) return 0;
  status_table[slot].status = 0;
  wap_09DeleteMenuTable(menu_index);
  if (gv_theLatestMsgAbsPos == slot) gv_theLatestMsgAbsPos = kPushNoSlot;
  return 1;
}

int wap_10DeleteAllWapPush() {
  Image image(new uint8_t[kPushFileBytes]);
  std::memset(image.get(), kErased, kPushFileBytes);
  if (!WriteImage(image.get())) return 0;
  std::memset(status_table, 0, sizeof status_table);
  std::memset(menu_table, 0xFF, sizeof menu_table);
  gv_NbWapPushList = 0;
  gv_theLatestMsgAbsPos = kPushNoSlot;
  return 1;
}

void wap_11DecodeWapPushData(uint8_t* record, uint8_t urgency, const char* title, const char* url) {
  record[kPushStatusAt] = kPushUnread;
  record[kPushUrgencyAt] = urgency;
  CopyCut(record + kPushTitleAt, title, kPushTitleMax);
  CopyCut(record + kPushUrlAt, url, kPushUrlMax);
}

uint16_t wap_13GetAbsPosbyMenuId(uint16_t menu_index) {
  return menu_index < gv_NbWapPushList ? menu_table[menu_index].slot : kPushNoSlot;
}

uint8_t wap_15GetTotalNumPushMsgInbox() { return gv_NbWapPushList; }

int wap_04ReadWapPushMsg(uint8_t* record, uint16_t slot) {
  if (slot >= kPushSlots) return 0;
  din2_29StartWDTTimer();
  Image image(new uint8_t[kPushFileBytes]);
  uint32_t size = 0;
  if (!ReadImage(image.get(), &size)) return 0;
  std::memcpy(record, image.get() + slot * kPushRecordBytes, kPushRecordBytes);
  return 1;
}

int wap_14ChangeStatus(uint16_t slot) {
  if (slot >= kPushSlots || status_table[slot].status == 0) return 0;
  Image image = CurrentImage();
  uint8_t* record = image.get() + slot * kPushRecordBytes;
  if (!Keeps(record)) return 0;
  record[kPushStatusAt] = kPushRead;
  if (!WriteImage(image.get())) return 0;
  SetStatus(slot, record);
  return 1;
}

void wap_20SortMenuTable() {
  if (gv_NbWapPushList < 2) return;
  SortByStatus();
  SortByTime();
}

void wap_28GetCurrentTime(char text[22]) {
  std::memset(text, 0, 22);
  RtcTimeRecord t{};
  RtcDateRecord d{};
  RtcGetTimeAndDate(&t, &d);
  int hour = t.hour;
  if (t.hour12) hour = t.hour % 12 + (t.pm ? 12 : 0);
  const int fields[6] = {d.year % 100, d.month, d.day, hour, t.minute, t.second};
  for (int i = 0; i < 6; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02d", fields[i] % 100);
    text[3 * i] = two[0];
    text[3 * i + 1] = two[1];
  }
}

void wap_29EncodeAbsoluteTime(const char text[22], uint8_t* field) {
  // Each pair packs on its own; a terminator in a pair leaves 0xF nibbles.
  for (size_t i = 0; i < 7; ++i) {
    uint8_t b = 0xFF;
    const char hi = text[3 * i], lo = text[3 * i + 1];
    if (hi >= '0' && hi <= '9') {
      b = static_cast<uint8_t>(0xF0 | (hi - '0'));
      if (lo >= '0' && lo <= '9') b = static_cast<uint8_t>((hi - '0') | (lo - '0') << 4);
    }
    field[i] = b;
  }
  if (text[21] == '-') field[6] = static_cast<uint8_t>(field[6] | 0x08);
}

uint8_t wap_30GetNbTobeReadPushMsg() {
  uint8_t n = 0;
  for (const auto& s : status_table) n = static_cast<uint8_t>(n + ((s.status & 3) == 3 ? 1 : 0));
  return n;
}

uint16_t wap_GetMenuIdByAbsPos(uint16_t slot) {
  for (uint16_t i = 0; i < gv_NbWapPushList; ++i) {
    if (menu_table[i].slot == slot) return i;
  }
  return kPushNoSlot;
}

uint16_t wap_FindOldestPushMsg(uint8_t status) {
  uint16_t chosen = kPushNoSlot;
  for (uint16_t slot = 0; slot < kPushSlots; ++slot) {
    if (status_table[slot].status != status) continue;
    if (chosen == kPushNoSlot || sms3_CompareSemiOctets(status_table[slot].time, status_table[chosen].time,
                                                        kCompareBytes) < 0) {
      chosen = slot;
    }
  }
  return wap_GetMenuIdByAbsPos(chosen == kPushNoSlot ? 0 : chosen);
}

int wap_01ReceiveWapPushMsg(uint8_t* record) {
  if (!Keeps(record)) {
    upv2_0SpvTrace("wap push inbox: a push without an http:// address is not stored");
    return 0;
  }
  // Room first: the oldest unread when all are unread, else the oldest read.
  uint16_t victim_index = kPushNoSlot, victim_slot = kPushNoSlot;
  if (gv_NbWapPushList >= kPushSlots) {
    victim_index = wap_FindOldestPushMsg(wap_30GetNbTobeReadPushMsg() >= kPushSlots ? kPushUnread : kPushRead);
    victim_slot = wap_13GetAbsPosbyMenuId(victim_index);
    if (victim_slot == kPushNoSlot) return 0;
  }
  uint16_t slot = wap_06SearchEmptyEntry(0);
  if (slot == kPushNoSlot) slot = victim_slot;
  if (slot == kPushNoSlot) return 0;
  Image image = CurrentImage();
  if (victim_slot != kPushNoSlot) std::memset(image.get() + victim_slot * kPushRecordBytes, kErased, kPushRecordBytes);
  std::memcpy(image.get() + slot * kPushRecordBytes, record, kPushRecordBytes);
  if (!WriteImage(image.get())) return 0;
  if (victim_slot != kPushNoSlot) {
    status_table[victim_slot].status = 0;
    wap_09DeleteMenuTable(victim_index);
  }
  AppendMenu(record, slot);
  SetStatus(slot, record);
  gv_theLatestMsgAbsPos = slot;
  return 1;
}

int wap_ReceivePush(uint8_t* record, size_t length) {
  if (record == nullptr || length < kPushRecordBytes) {
    upv2_0SpvTrace("wap push inbox: a push of %zu bytes refused", length);
    return 0;
  }
  // The fields are terminated inside their widths.
  record[kPushTitleAt + kPushTitleMax] = 0;
  record[kPushUrlAt + kPushUrlMax] = 0;
  char now[22];
  wap_28GetCurrentTime(now);
  std::memset(record + kPushTimeAt, 0, kPushTimeBytes);
  wap_29EncodeAbsoluteTime(now, record + kPushTimeAt);
  if (wap_01ReceiveWapPushMsg(record) == 0) return 0;
  const uint8_t urgency = record[kPushUrgencyAt];
  if (urgency == 'H' || urgency == 'L' || urgency == 'M') WAPSetNotificationCount(kAlertCount, 1);
  gv_bDeletePopupWapPush = 0;
  return 1;
}

void wap_FormatPushDateTime(const uint8_t* stamp, char date[kPushDateTimeBytes], char time[kPushDateTimeBytes]) {
  uint8_t t[24];
  spm2_20DecodeAbsoluteTime(stamp, t);
  const char* f[6];
  for (int i = 0; i < 6; ++i) f[i] = reinterpret_cast<const char*>(t + 3 * i);
  std::memset(date, 0, kPushDateTimeBytes);
  std::memset(time, 0, kPushDateTimeBytes);
  // The call front end's formats: day first (0) or year first (1), the
  // 24-hour (0) or the 12-hour clock (1); another value leaves its text empty.
  const uint8_t date_format = gv_DateFormat.load();
  if (date_format == 0) std::snprintf(date, kPushDateTimeBytes, "%s/%s/20%s", f[2], f[1], f[0]);
  else if (date_format == 1) std::snprintf(date, kPushDateTimeBytes, "20%s/%s/%s", f[0], f[1], f[2]);
  const uint8_t time_format = gv_TimeFormat.load();
  if (time_format == 1) {
    char hour[3];
    uint8_t pm = 0;
    sms3_To12HourClock(f[3], hour, &pm);
    std::snprintf(time, kPushDateTimeBytes, "%s:%s:%s %s", hour, f[4], f[5], pm ? "PM" : "AM");
  } else if (time_format == 0) {
    std::snprintf(time, kPushDateTimeBytes, "%s:%s:%s", f[3], f[4], f[5]);
  }
}

void wap_MakePushViewText(const uint8_t* record, char* view, size_t size, char* date, char* time) {
  wap_FormatPushDateTime(record + kPushTimeAt, date, time);
  if (size == 0) return;
  const char* title = reinterpret_cast<const char*>(record + kPushTitleAt);
  const size_t tail = std::strlen(date) + std::strlen(time) + 3;  // quote, two line feeds
  size_t room = size > tail + 2 ? size - tail - 2 : 0;            // opening quote, terminator
  size_t n = strnlen(title, kPushTitleMax);
  if (n > room) {
    n = room;
    while (n > 0 && (static_cast<uint8_t>(title[n]) & 0xC0) == 0x80) --n;
  }
  std::snprintf(view, size, "\"%.*s\"\n%s\n%s", static_cast<int>(n), title, date, time);
}
