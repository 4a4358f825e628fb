// The kit's public API entries (module 975): each a guard around one
// operation, its guard kind and report line from the generated entry
// table. Every entry takes the kit lock, a recursive lock: an entry made
// while the kit runs on another task waits until the kit is left; one made
// from inside the kit (a call-out's nested entry) passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/browser/core/api/up_entry_table.h"
#include "handset_app/browser/core/base/guards.h"

std::recursive_mutex& KitLock();

template <UpEntryId id, typename F>
browser_guard::Result<F> UpEntry(F&& op) {
  std::lock_guard<std::recursive_mutex> lock(KitLock());
  constexpr UpEntryRow row = kUpEntries[id];
  if constexpr (row.kind == kUpOutermost) {
    return BrowserOutermostEntry(row.line, op);
  } else if constexpr (row.kind == kUpNested) {
    return BrowserNestedEntry(row.line, op);
  } else {
    return BrowserPlainEntry(row.line, op);
  }
}

// Runs entry `id`'s guard around an operation that only notes it ran;
// 1 when it ran. For checking the table against the guards.
int UpEntryProbe(int id);

// Kit life cycle, events, timers and screen.
int UPStart(void* area, uint32_t length, const char* revisions);
void UPStop(void* context);
int16_t UPPostEvent(uint16_t eventClass, uint32_t code);
int UPProcessEvents(int value);
void UPHandleTimer();
void UPRequestRedraw();
int UPNotImplemented(uint32_t a, uint32_t b, uint32_t c);

// Settings objects, navigation, history.
int16_t UPSetObject(const char* key, const void* data, uint16_t length);
int UPGetObject(const char* key, void* buffer, uint32_t* length, uint32_t ignored);
uint16_t UPGetCurrentUrl(char* buffer, uint16_t length);
uint16_t UPGetCurrentTitle(char* buffer, uint16_t length);
int UPHistoryCount();
int UPHistoryIndex();
int UPHistoryGetTitle(uint16_t index, char* buffer, uint16_t* length);
int UPHistoryGetUrl(uint16_t index, char* buffer, uint16_t* length);
int UPTrustedDomain(const char* url);

// Alerts, requests, digests, heap.
int UPAlertCount();
void* UPAlertGet(int index, void* record);
void UPAlertDelete(int index);
int UPAlertsShown();
int UPActionCancel(uint32_t action);
int UPDigestMD5(const void* data, uint32_t length, unsigned char out[16]);
int UPDigestSHA1(const void* data, uint32_t length, unsigned char out[20]);
void UPAddHeapRegion(void* area, uint32_t length);
int UPRemoveHeapRegion();

// Default text-entry callbacks with fixed answers.
int UPEntryCbStart();
int UPEntryCbModeEnter();
int UPEntryCbModeKey();
int UPEntryCbModeLeave();
int UPEntryCbModeAccept();
int UPEntryCbTypeEnter();
int UPEntryCbTypeAccept();
