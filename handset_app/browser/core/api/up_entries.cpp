#include "handset_app/browser/core/api/up_entries.h"

#include <array>
#include <cstring>
#include <utility>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/api/timers.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "platform/crypto/digest.h"

namespace {

constexpr int16_t kStatusBadObject = -101;

bool HasPrefix(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

template <size_t... ids>
constexpr auto ProbeTable(std::index_sequence<ids...>) {
  return std::array<int (*)(), sizeof...(ids)>{
      +[]() { return UpEntry<static_cast<UpEntryId>(ids)>([] { return 1; }); }...};
}

// The digest of the data, made in a temporary handle and copied out.
template <size_t size>
int Digest(int (*digest)(const void*, size_t, unsigned char*), const void* data, uint32_t length, unsigned char* out) {
  if (out == nullptr || (data == nullptr && length != 0)) return 0;
  HZN32MID temporary = HZN32AllocMID(size, 0);
  if (temporary == kNoMID) return 0;
  auto* bytes = static_cast<unsigned char*>(HZN32GetMIDData(temporary));
  int ok = digest(data != nullptr ? data : "", length, bytes);
  if (ok) std::memcpy(out, HZN32GetMIDData(temporary), size);
  HZN32FreeMID(temporary);
  return ok ? 1 : 0;
}

}  // namespace

std::recursive_mutex& KitLock() {
  static std::recursive_mutex lock;
  return lock;
}

int UpEntryProbe(int id) {
  static constexpr auto table = ProbeTable(std::make_index_sequence<kUpEntryCount>{});
  if (id < 0 || id >= kUpEntryCount) return 0;
  return table[static_cast<size_t>(id)]();
}

int UPStart(void* area, uint32_t length, const char* revisions) {
  std::lock_guard<std::recursive_mutex> lock(KitLock());
  BrowserEarlyGlobalsClear();
  return UpEntry<kUpStart>([&] { return KitStart(area, length, revisions); });
}

void UPStop(void*) {
  UpEntry<kUpStop>([] { KitShutdown(); });
}

int16_t UPPostEvent(uint16_t eventClass, uint32_t code) {
  return UpEntry<kUpPostEvent>([&] { return static_cast<int16_t>(EventPost(eventClass, code)); });
}

int UPProcessEvents(int) {
  return UpEntry<kUpProcessEvents>([] { return EventProcessNext(); });
}

void UPHandleTimer() {
  UpEntry<kUpHandleTimer>([] { TimerRunDue(); });
}

void UPRequestRedraw() {
  UpEntry<kUpRequestRedraw>([] { EventPost(kClassRedraw, 0); });
}

int UPNotImplemented(uint32_t a, uint32_t b, uint32_t c) {
  return UpEntry<kUpNotImplemented>([&] { return BrowserNotImplemented(a, b, c); });
}

int16_t UPSetObject(const char* key, const void* data, uint16_t length) {
  return UpEntry<kUpSetObject>([&]() -> int16_t {
    if (key == nullptr) {
      BrowserAssertFailed(25162, __LINE__, "name");
      return kStatusBadObject;
    }
    if (!HasPrefix(key, "mark:") && !HasPrefix(key, "browser:") && !HasPrefix(key, "net:")) return kStatusBadObject;
    if (std::strncmp(key, "browser:cacertificate", 21) == 0) return kStatusBadObject;
    if (data == nullptr && length != 0) return kStatusBadObject;
    SettingSetData(key, data, length, 0);
    if (std::strcmp(key, "browser:homepage") == 0) return 0;
    SettingNoteChange(key);
    return 0;
  });
}

int UPGetObject(const char* key, void* buffer, uint32_t* length, uint32_t) {
  return UpEntry<kUpGetObject>([&]() -> int {
    if (key == nullptr) {
      BrowserAssertFailed(25162, __LINE__, "name");
      return kStatusBadObject;
    }
    if (!HasPrefix(key, "browser:") && !HasPrefix(key, "mark:")) return kStatusBadObject;
    HZN32MID value = SettingGetMID(key);
    if (value == kNoMID) {
      if (length != nullptr) *length = 0;
      return -1;
    }
    uint32_t size = HZN32GetMIDSize(value);
    if (length != nullptr) {
      if (buffer != nullptr) {
        if (*length > size) *length = size;
        std::memcpy(buffer, HZN32GetMIDData(value), *length);
      } else {
        *length = size;
      }
    }
    HZN32MemDecUseCount(value);
    return 0;
  });
}

uint16_t UPGetCurrentUrl(char* buffer, uint16_t length) {
  return UpEntry<kUpGetCurrentUrl>([&] { return BrowserCopyCurrentUrl(buffer, length); });
}

uint16_t UPGetCurrentTitle(char* buffer, uint16_t length) {
  return UpEntry<kUpGetCurrentTitle>([&] { return BrowserCopyCurrentTitle(buffer, length); });
}

int UPHistoryCount() {
  return UpEntry<kUpHistoryCount>([] { return BrowserHistoryCount(); });
}

int UPHistoryIndex() {
  return UpEntry<kUpHistoryIndex>([] { return BrowserHistoryIndex(); });
}

int UPHistoryGetTitle(uint16_t index, char* buffer, uint16_t* length) {
  return UpEntry<kUpHistoryGetTitle>([&] { return BrowserHistoryGetTitle(index, buffer, length); });
}

int UPHistoryGetUrl(uint16_t index, char* buffer, uint16_t* length) {
  return UpEntry<kUpHistoryGetUrl>([&] { return BrowserHistoryGetUrl(index, buffer, length); });
}

int UPTrustedDomain(const char* url) {
  return UpEntry<kUpTrustedDomain>([&] { return browser_Neighbours().ProxyTrustsUrl(url) ? 1 : 0; });
}

int UPAlertCount() {
  return UpEntry<kUpAlertCount>([] { return 0; });
}

void* UPAlertGet(int, void*) {
  return UpEntry<kUpAlertGet>([]() -> void* { return nullptr; });
}

void UPAlertDelete(int) {
  UpEntry<kUpAlertDelete>([] {});
}

int UPAlertsShown() {
  return UpEntry<kUpAlertsShown>([] {
    int32_t value = SettingGetInt("browser:pref.noalertshow", 0);
    return value == 0 || value == 1 ? 1 - value : 0;
  });
}

int UPActionCancel(uint32_t action) {
  return UpEntry<kUpActionCancel>([&] {
    HZN32MID mid = HZN32MIDFromIndex(action);
    if (mid != kNoMID) browser_Neighbours().ActionCancel(mid, 1);
    return 0;
  });
}

int UPDigestMD5(const void* data, uint32_t length, unsigned char out[16]) {
  return UpEntry<kUpDigestMD5>([&] { return Digest<kDigestMD5Size>(DigestMD5, data, length, out); });
}

int UPDigestSHA1(const void* data, uint32_t length, unsigned char out[20]) {
  return UpEntry<kUpDigestSHA1>([&] { return Digest<kDigestSHA1Size>(DigestSHA1, data, length, out); });
}

void UPAddHeapRegion(void* area, uint32_t length) {
  UpEntry<kUpAddHeapRegion>([&] { MemAddExtraRegion(area, length); });
}

int UPRemoveHeapRegion() {
  return UpEntry<kUpRemoveHeapRegion>([] { return MemRemoveExtraRegion(); });
}

int UPEntryCbStart() {
  return UpEntry<kUpEntryCbStart>([] { return 0; });
}
int UPEntryCbModeEnter() {
  return UpEntry<kUpEntryCbModeEnter>([] { return 0; });
}
int UPEntryCbModeKey() {
  return UpEntry<kUpEntryCbModeKey>([] { return 0; });
}
int UPEntryCbModeLeave() {
  return UpEntry<kUpEntryCbModeLeave>([] { return 0; });
}
int UPEntryCbModeAccept() {
  return UpEntry<kUpEntryCbModeAccept>([] { return 1; });
}
int UPEntryCbTypeEnter() {
  return UpEntry<kUpEntryCbTypeEnter>([] { return 0; });
}
int UPEntryCbTypeAccept() {
  return UpEntry<kUpEntryCbTypeAccept>([] { return 1; });
}
