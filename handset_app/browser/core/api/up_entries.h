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
// The code of a go event (class 11) is the URL text's address; the text is
// copied, so the caller may release it once the entry returns.
int16_t UPPostEvent(uint16_t eventClass, uintptr_t code);
int UPProcessEvents(int value);
void UPHandleTimer();
void UPRequestRedraw();
int16_t UPIsCommandAvailable(int command);
int32_t UPGetFocusValue();
const char* UPGetClientVersion();
const char* UPGetResource(uint16_t id, uint32_t* length);
int UPNotImplemented(uint32_t a, uint32_t b, uint32_t c);

// Settings objects, navigation, history.
// The back ends of the set-object and get-object entries (the settings
// tree's writer and reader, installed by the network layer); the least
// forms keep values as plain settings. Keys reach them checked for null.
int16_t UpSetPlainSetting(const char* key, const void* data, uint16_t length);
int UpGetPlainSetting(const char* key, void* buffer, uint32_t* length);
struct UpObjectBackEnds {
  int16_t (*Set)(const char* key, const void* data, uint16_t length) = UpSetPlainSetting;
  int (*Get)(const char* key, void* buffer, uint32_t* length) = UpGetPlainSetting;
};
void UpInstallObjectBackEnds(const UpObjectBackEnds& backEnds);
int16_t UPSetObject(const char* key, const void* data, uint16_t length);
int UPGetObject(const char* key, void* buffer, uint32_t* length, uint32_t ignored);
uint16_t UPGetCurrentUrl(char* buffer, uint16_t length);
uint16_t UPGetCurrentTitle(char* buffer, uint16_t length);
int UPHistoryCount();
int UPHistoryIndex();
int UPHistoryGetTitle(uint16_t index, char* buffer, uint16_t* length);
int UPHistoryGetUrl(uint16_t index, char* buffer, uint16_t* length);
void* UPClearRootFlag(void* pointer);
int UPTrustedDomain(const char* url);
int UPFindText(const char* text, int again, int forward);
uint32_t UPGetSelectedText(char* buffer);

// Alerts, requests, cache, digests, heap, content.
int UPAlertCount();
// An alert by index from 0 into the alert information record (AlertInfo);
// the record, or null (the record zeroed) when there is none.
void* UPAlertGet(int index, void* record);
void UPAlertDelete(int index);
int UPAlertsShown();
// A request: method or kind, URL, header text ("Name: value" lines), body
// and its length, cache and request flags. The action's index, 0 when
// refused.
uint32_t UPRequestSubmit(uint32_t method, const char* url, const char* headers, const void* body, uint32_t bodyLength,
                         uint32_t cacheFlags, uint32_t requestFlags);
int UPActionCancel(uint32_t action);
intptr_t UPCacheOperation(const char* url, int type);
void UPQueryResult(uint32_t key, const uint32_t* words, uint32_t count);
int UPDigestMD5(const void* data, uint32_t length, unsigned char out[16]);
int UPDigestSHA1(const void* data, uint32_t length, unsigned char out[20]);
void UPAddHeapRegion(void* area, uint32_t length);
int UPRemoveHeapRegion();
int UPContentSniff(const void* data, uint32_t length);
uint32_t UPContentDispatch(const void* data, uint32_t length);
uint8_t UPContentTypeCount();
const char* UPContentTypeName(int id);
uint32_t UPContentTypeFlags(int id);

// Window manager and page fields.
int UPEntryInsertInElement(const char* element, const char* text);
int UPEntrySetElementText(const char* element, const char* text);
int32_t UPEntryGetFocusInfo();
int UPEntrySelectMode(const char* name);
void UPEntryGetModeNames(char* buffer, uint32_t* total, uint32_t* count);
int UPEntryHandleKey(void* entry, int key);
uint32_t UPCharToCode(const char* text);

// Text entry accessors, each forwarding one operation on an entry record.
int UPEntryInsertText(void* entry, const char* text, int length, int overwrite);
int UPEntryStepCursor(void* entry, int forward);
int UPEntryDeleteChars(void* entry, char* position, int count);
int32_t UPEntryGetCharCount(void* entry);
int32_t UPEntryGetShift(void* entry);
int32_t UPEntryGetCapsState(void* entry);
int16_t UPEntryGetModeIndicator(void* entry);
int32_t UPEntryFormatCursor(void* entry);
int32_t UPEntryGetMode(void* entry);
char* UPEntryGetCursorPtr(void* entry);
int32_t UPEntryIsFull(void* entry);
int32_t UPEntryGetCreateMode(void* entry);
int32_t UPEntryGetMaxChars(void* entry);
int32_t UPEntryGetUpdateFlag(void* entry);
const void* UPEntryGetFieldType(void* entry);
const char* UPEntryGetFormat(void* entry);
const char* UPEntryGetSecondText(void* entry);
int32_t UPEntryInsertsNext(void* entry);
int32_t UPEntryIsCycling(void* entry);
char* UPEntryGetBuffer(void* entry);
int32_t UPEntryGetModeFlags(void* entry);
void UPEntryResetMode(void* entry);
void UPEntrySetShift(void* entry, int32_t shift);
void UPEntrySetCapsState(void* entry, int32_t state);
void UPEntrySetCursor(void* entry, char* position);
void UPEntryInvalidate(void* entry);
void UPEntrySetFull(void* entry, int32_t full);
void UPEntrySetCanDelete(void* entry, int32_t canDelete);
void UPEntrySetMaxLength(void* entry, int32_t length);
void UPEntrySetInsertMode(void* entry, int32_t insert);
void UPEntrySetInsertNext(void* entry, int32_t insert);
void UPEntrySetCycling(void* entry, int32_t cycling);
const char* UPEntryCodeToChar(uint32_t code);
const char* UPEntryWordBoundary(const char* text, const char* position, int forward);
const char* UPEntrySkipChars(const char* text, int32_t count);
int32_t UPEntryCharIndexOf(const char* text, const char* position);
uint16_t UPEntryStrLen(const char* text);
int32_t UPEntryCountChars(const char* text);
int32_t UPEntryCharBytes(const char* text, int32_t count);
int32_t UPEntryGetValueA(void* entry);
int32_t UPEntryGetValueB(void* entry);
int16_t UPEntryGetValueC(void* entry);

// Default text-entry callbacks for entry modes and field types. The
// pass-through callbacks give back their first argument.
int UPEntryCbStart();
int UPEntryCbModeEnter();
intptr_t UPEntryCbModePass(intptr_t value);
int UPEntryCbModeKey();
int UPEntryCbModeLeave();
const char* UPEntryCbModeIndicator(void* entry, const void* mode, int caps, int32_t* indicator, int request);
int UPEntryCbModeAccept();
int32_t UPEntryCbModeValue(void* entry, const void* mode);
int32_t UPEntryCbModeValueAgain(void* entry, const void* mode);
int UPEntryCbTypeEnter();
void UPEntryCbTypeUpdate(void* entry);
intptr_t UPEntryCbTypePass(intptr_t value);
int UPEntryCbTypeCopyText(void* entry, char* buffer, int length);
int UPEntryCbTypeNoop(void* entry);
intptr_t UPEntryCbTypePassFour(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
intptr_t UPEntryCbTypePassTwo(intptr_t a, intptr_t b);
int UPEntryCbModeCopyText(void* entry, const void* mode, char* buffer, int length);
int UPEntryCbModeAllowed(void* entry, const void* mode);
int UPEntryCbTypeAccept();

// Image objects over the image decoder glue.
void* UPImageCreate(const void* callbacks, int32_t a, int32_t b);
int UPImageGetSize(void* image, int16_t* width, int16_t* height);
int16_t UPImageStep(void* image, int32_t value);
void* UPImageRestart(void* image);
int32_t UPImageGetInfo(void* image, void* info);
int32_t UPImageGetState(void* image);
