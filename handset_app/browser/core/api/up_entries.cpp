/*
 * Implements the calls the host makes into the browser, from start-up, events and settings to
 * requests, text entries and images. The UP functions run their bodies as lambdas through UpEntry,
 * under an id of their own, and many only check or convert arguments before handing them to the
 * function table of browser_Neighbours, the event queue or the browser API. Requests are built on
 * an action whose index goes back to the host as the handle for a later cancel. Settings pass
 * through installable back ends. UPStart has to come first, since it sets up the heap and the
 * globals the others work on.
 */
#include "handset_app/browser/core/api/up_entries.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "platform/crypto/digest.h"

namespace {

// Returned for a key the function does not serve, for a null key and for null data with a length.
constexpr int16_t kStatusBadObject = -101;
// The request code a cache operation hands a URL over with.
constexpr int kRequestCodeCacheUrl = 67;
// The porting layer's signal for a refused key.
constexpr int kKeyIllegalSignal = 48;

// The prefix alone also matches, and the key must not be null.
bool HasPrefix(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

template <size_t... ids>
constexpr auto ProbeTable(std::index_sequence<ids...>) {
  // An entry id is a template argument, so a run-time id needs a table with one instance of
  // UpEntry for each id. The lambdas capture nothing, which lets the unary plus turn them into
  // plain function pointers.
  return std::array<int (*)(), sizeof...(ids)>{
      +[]() { return UpEntry<static_cast<UpEntryId>(ids)>([] { return 1; }); }...};
}

// The digest of the data, made in a temporary handle and copied out.
template <size_t size>
int Digest(int (*digest)(const void*, size_t, unsigned char*), const void* data, uint32_t length, unsigned char* out) {
  // Null data is accepted only with length 0, which gives the digest of an empty input. On a
  // failure the caller's buffer is left untouched and the result is 0.
  if (out == nullptr || (data == nullptr && length != 0)) return 0;
  HZN32MID temporary = HZN32AllocMID(size, 0);
  if (temporary == kNoMID) return 0;
  auto* bytes = static_cast<unsigned char*>(HZN32GetMIDData(temporary));
  // The digest function gets a valid pointer even when there is no data.
  int ok = digest(data != nullptr ? data : "", length, bytes);
  if (ok) std::memcpy(out, HZN32GetMIDData(temporary), size);
  HZN32FreeMID(temporary);
  return ok ? 1 : 0;
}

}  // namespace

// Recursive, so the thread holding it can take it again without blocking on itself. The local
// static is built on the first call, whatever the order of static initialisation.
std::recursive_mutex& KitLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Runs a body that just returns 1 through the entry with this id; an id outside the table gives 0
// instead of a lookup.
int UpEntryProbe(int id) {
  static constexpr auto table = ProbeTable(std::make_index_sequence<kUpEntryCount>{});
  if (id < 0 || id >= kUpEntryCount) return 0;
  return table[static_cast<size_t>(id)]();
}

namespace {

// "Name: value" lines (CR, LF or both end a line) as a header list; lines
// without a name or colon are left out.
HZN32MID HeadersFromText(const char* text) {
  // "Accept : text/html\r\nX-A:\r\nnote" gives Accept with "text/html" and X-A with an empty
  // value; "note" has no colon and is skipped, as is the empty line between each CR and LF.
  HZN32MID list = kNoMID;
  if (text == nullptr) return list;
  std::string all(text);
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find_first_of("\r\n", at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    at = end + 1;
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) continue;
    size_t value = line.find_first_not_of(" \t", colon + 1);
    // Blanks before the colon are cut from the name; blanks after it were skipped for the value.
    std::string name = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    HZN32MID next = HeaderListSet(list, name.c_str(), value == std::string::npos ? "" : line.c_str() + value);
    // A header that cannot be added ends the parse, and what was collected so far is returned.
    if (next == kNoMID) break;
    list = next;
  }
  return list;
}

// Builds a request description on a new action and submits it; the
// request manager keeps its own use of a submitted action.
uint32_t RequestBuildAndSubmit(uint32_t method, const char* url, const char* headerText, const void* body,
                               uint32_t bodyLength, uint32_t cacheFlags, uint32_t requestFlags) {
  // Fails with 0 before anything is allocated. A null body is allowed when its length is 0.
  if (url == nullptr || (body == nullptr && bodyLength != 0)) return 0;
  HZN32MID action = ActionNew();
  if (action == kNoMID) return 0;
  HZN32MID urlMID = MemNewStringMID(url);
  if (urlMID == kNoMID) {
    ActionDecUseCount(action);
    return 0;
  }
  KitAction* a = ActionAt(action);
  // The action holds the URL from here on, so a later failure only has to drop the action.
  a->request.url.set(urlMID);
  a->request.method = method;
  // Only the low 8 bits of the cache and request flags are kept.
  a->cacheFlags = static_cast<uint8_t>(cacheFlags);
  a->requestFlags = static_cast<uint8_t>(requestFlags);
  if (bodyLength != 0) {
    HZN32MID data = HZN32AllocMID(bodyLength, 1);
    if (data == kNoMID) {
      ActionDecUseCount(action);
      return 0;
    }
    std::memcpy(HZN32GetMIDData(data), body, bodyLength);
    // The record is looked up again after an allocation rather than reached through the earlier
    // pointer; keep to that when adding a step here.
    ActionAt(action)->request.postData.set(data);
  }
  HZN32MID headers = HeadersFromText(headerText);
  if (headers != kNoMID) ActionAt(action)->request.headers.set(headers);
  // Read before this function's use is dropped. The index is what the caller gets, and
  // UPActionCancel turns it back into a handle.
  uint32_t index = HZN32MIDIndex(action);
  int refused = browser_Neighbours().RequestSubmit(action);
  // Dropped whether or not the submit was refused, since this function keeps no reference to the
  // action.
  ActionDecUseCount(action);
  return refused != 0 ? 0 : index;
}

}  // namespace

namespace {

// The element number of a field entry's decimal text (16 bits, bit 15 a
// negative number); -1 for a text that is not a number.
int32_t ElementNumber(const char* text) {
  // "12" gives 12 and "-1" gives 65535, which has bit 15 set and so is still told apart from the
  // -1 of a bad text such as "12a" or an empty one.
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0') return -1;
  return static_cast<uint16_t>(value);
}

int EditElement(const char* element, const char* text, int replace) {
  int32_t number = ElementNumber(element);
  if (number < 0 || text == nullptr) return 0;
  // A negative element number counts as done, although nothing is edited.
  if ((number & 0x8000) != 0) return 1;
  // The answer has three cases: a negative one is a refused edit, signalled through DevKeyLegal
  // and returned as 0; zero is returned as 0 without a signal; a positive one becomes 1.
  int done = browser_Neighbours().UIEntryEdit(number, text, replace);
  if (done < 0) {
    browser_DevOps().DevKeyLegal(kKeyIllegalSignal, 0);
    return 0;
  }
  return done != 0 ? 1 : 0;
}

}  // namespace

// ---- Kit life cycle, events, timers and screen ----

int UPStart(void* area, uint32_t length, const char* revisions) {
  // Held around the whole start, including the clearing before UpEntry, so no other holder of the
  // lock sees the early globals half cleared. They contain the apiDepth that TimerSetByIndex
  // checks, so they are reset before the entry begins.
  std::lock_guard<std::recursive_mutex> lock(KitLock());
  BrowserEarlyGlobalsClear();
  return UpEntry<kUpStart>([&] { return BrowserStart(area, length, revisions); });
}

// The argument is ignored, and BrowserStop returns at once when there are no globals.
void UPStop(void*) {
  UpEntry<kUpStop>([] { BrowserStop(); });
}

int16_t UPPostEvent(uint16_t eventClass, uintptr_t code) {
  return UpEntry<kUpPostEvent>([&] {
    // For this class the code is a pointer to the URL text, which needs a pointer-wide parameter;
    // for the others it is cut to 32 bits.
    if (eventClass == kClassGoUrl) return static_cast<int16_t>(EventPostGoUrl(reinterpret_cast<const char*>(code)));
    return static_cast<int16_t>(EventPost(eventClass, static_cast<uint32_t>(code)));
  });
}

// Runs one step of the event loop per call, so the host calls it again until the result is 1, the
// idle result BrowserStart also waits for. The argument is ignored.
int UPProcessEvents(int) {
  return UpEntry<kUpProcessEvents>([] { return EventDispatchStep(); });
}

void UPHandleTimer() {
  UpEntry<kUpHandleTimer>([] { TimerTick(); });
}

void UPRequestRedraw() {
  // The redraw is posted as an event and left to a later event step, not done inside this call.
  UpEntry<kUpRequestRedraw>([] { EventPost(kClassScreenCheck, 0); });
}

int16_t UPIsCommandAvailable(int command) {
  return UpEntry<kUpIsCommandAvailable>([&] {
    int known = browser_Neighbours().UIQueryCommand(command);
    // A negative answer counts as available, so only an exact 0 reports the command as
    // unavailable.
    return static_cast<int16_t>(known < 0 ? 1 : known != 0 ? 1 : 0);
  });
}

int32_t UPGetFocusValue() {
  return UpEntry<kUpGetFocusValue>([] { return browser_Neighbours().UIGetFocusValue(); });
}

const char* UPGetClientVersion() {
  return UpEntry<kUpGetClientVersion>([]() -> const char* {
    // The result points into this one buffer, so a later call overwrites the text an earlier
    // caller still holds.
    static char version[40];
    const char* text = browser_Neighbours().ClientVersionText();
    if (text == nullptr) text = "";
    size_t length = strnlen(text, sizeof version);
    // Seven bytes are held back besides the terminator: up to 32 characters fit, and a text of 33
    // or more is reported and cut to 32.
    if (length + 7 >= sizeof version) {
      BrowserAssertFailed(47810, 1406, "strlen(ClientVersion)+7 < 40");
      length = sizeof version - 8;
    }
    std::memcpy(version, text, length);
    version[length] = '\0';
    return version;
  });
}

const char* UPGetResource(uint16_t id, uint32_t* length) {
  return UpEntry<kUpGetResource>([&] {
    const BrowserNeighbours& n = browser_Neighbours();
    const char* page = n.PageResourceLookup(id, length);
    // Page resources come first, so an id known to both lookups yields the page's one.
    return page != nullptr ? page : n.ResourceLookup(id, length);
  });
}

int UPNotImplemented(uint32_t a, uint32_t b, uint32_t c) {
  return UpEntry<kUpNotImplemented>([&] { return BrowserNotImplemented(a, b, c); });
}

// ---- Settings objects, navigation, history ----

namespace {
// UPSetObject and UPGetObject go through these functions. An install replaces the whole set at
// once.
UpObjectBackEnds gObjectBackEnds;
}  // namespace

void UpInstallObjectBackEnds(const UpObjectBackEnds& backEnds) { gObjectBackEnds = backEnds; }

int16_t UpSetPlainSetting(const char* key, const void* data, uint16_t length) {
  // Keys with another prefix are refused. UpGetPlainSetting takes a shorter list, so a net: value
  // can be set here but not read there.
  if (!HasPrefix(key, "mark:") && !HasPrefix(key, "browser:") && !HasPrefix(key, "net:")) return kStatusBadObject;
  // Only the first 21 characters are compared, so a key that continues after this name is refused
  // as well.
  if (std::strncmp(key, "browser:cacertificate", 21) == 0) return kStatusBadObject;
  if (data == nullptr && length != 0) return kStatusBadObject;
  SettingSetData(key, data, length, 0);
  // The home page is stored like the others, but its change is not noted.
  if (std::strcmp(key, "browser:homepage") == 0) return 0;
  SettingNoteChange(key);
  return 0;
}

// With a null buffer *length receives the full size; with a buffer it gives the room on entry and
// the bytes copied on return. A 10-byte value read into 4 bytes copies 4, sets 4 and still returns
// 0. No terminator is added, and nothing is copied without a length. A missing value gives -1 and
// length 0.
int UpGetPlainSetting(const char* key, void* buffer, uint32_t* length) {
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
  // SettingGetMID returned a use of its own, which ends here after the copy.
  HZN32MemDecUseCount(value);
  return 0;
}

int16_t UPSetObject(const char* key, const void* data, uint16_t length) {
  return UpEntry<kUpSetObject>([&]() -> int16_t {
    if (key == nullptr) {
      BrowserAssertFailed(25162, __LINE__, "name");
      return kStatusBadObject;
    }
    // Null data with length 0 passes and reaches the back end as an empty value.
    if (data == nullptr && length != 0) return kStatusBadObject;
    return gObjectBackEnds.Set(key, data, length);
  });
}

int UPGetObject(const char* key, void* buffer, uint32_t* length, uint32_t) {
  return UpEntry<kUpGetObject>([&]() -> int {
    if (key == nullptr) {
      BrowserAssertFailed(25162, __LINE__, "name");
      return kStatusBadObject;
    }
    // Buffer and length go on as given, so an installed back end must handle null for both, as
    // UpGetPlainSetting does.
    return gObjectBackEnds.Get(key, buffer, length);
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

// The argument is neither read through nor changed, only returned. The work is clearing the
// kTreeNew bit of the root interaction; without a root nothing happens.
void* UPClearRootFlag(void* pointer) {
  return UpEntry<kUpClearRootFlag>([&] {
    HZN32MID root = BrowserGetRoot();
    if (root != kNoMID) WI(root)->treeFlags &= static_cast<uint8_t>(~kTreeNew);
    return pointer;
  });
}

int UPTrustedDomain(const char* url) {
  return UpEntry<kUpTrustedDomain>([&] { return browser_Neighbours().ProxyTrustsUrl(url) ? 1 : 0; });
}

int UPFindText(const char* text, int again, int forward) {
  return UpEntry<kUpFindText>([&] { return browser_Neighbours().DispListFindText(text, again, forward); });
}

uint32_t UPGetSelectedText(char* buffer) {
  return UpEntry<kUpGetSelectedText>([&] { return browser_Neighbours().DispListCopySelection(buffer); });
}

// ---- Alerts, requests, cache, digests, heap, content ----

int UPAlertCount() {
  return UpEntry<kUpAlertCount>([] { return static_cast<int>(browser_Neighbours().AlertCountForApi()); });
}

void* UPAlertGet(int index, void* record) {
  // The caller's own record comes back on success and null otherwise, so there is nothing for the
  // caller to free.
  return UpEntry<kUpAlertGet>(
      [&]() -> void* { return browser_Neighbours().AlertGetInfo(index, record) != 0 ? record : nullptr; });
}

void UPAlertDelete(int index) {
  UpEntry<kUpAlertDelete>([&] { browser_Neighbours().AlertDeleteByIndex(index); });
}

int UPAlertsShown() {
  return UpEntry<kUpAlertsShown>([] { return browser_Neighbours().AlertPopupsEnabled(); });
}

// Returns the index of the submitted action for UPActionCancel, or 0 when an argument, an
// allocation or the submit failed.
uint32_t UPRequestSubmit(uint32_t method, const char* url, const char* headers, const void* body, uint32_t bodyLength,
                         uint32_t cacheFlags, uint32_t requestFlags) {
  return UpEntry<kUpRequestSubmit>(
      [&] { return RequestBuildAndSubmit(method, url, headers, body, bodyLength, cacheFlags, requestFlags); });
}

// Returns 0 in every case, so the result does not tell whether there was anything to cancel.
int UPActionCancel(uint32_t action) {
  return UpEntry<kUpActionCancel>([&] {
    HZN32MID mid = HZN32MIDFromIndex(action);
    if (mid != kNoMID) browser_Neighbours().ActionCancel(mid, 1);
    return 0;
  });
}

// Types 0 and 1 invalidate the URL, type 2 hands over a copy of it, and these return 0. Another
// type returns the url pointer itself as a number, so a nonzero result means the operation was not
// taken; a null url gives 0 too.
intptr_t UPCacheOperation(const char* url, int type) {
  return UpEntry<kUpCacheOperation>([&]() -> intptr_t {
    const BrowserNeighbours& n = browser_Neighbours();
    if (url != nullptr && (type == 0 || type == 1)) {
      n.CacheInvalidateUrl(url, type);
      return 0;
    }
    if (url != nullptr && type == 2) {
      HZN32MID copy = MemNewStringMID(url);
      if (copy != kNoMID) n.RequestUrlHandOver(copy, kRequestCodeCacheUrl);
      return 0;
    }
    return reinterpret_cast<intptr_t>(url);
  });
}

void UPQueryResult(uint32_t key, const uint32_t* words, uint32_t count) {
  UpEntry<kUpQueryResult>([&] {
    // Keeps the count from describing words that are not there.
    if (words == nullptr) count = 0;
    // A key no query waits for is reported as a failed assertion, not returned to the caller.
    if (browser_Neighbours().QueryDeliverResult(key, words, count) == 0) {
      BrowserAssertFailed(265, 244, "received result for unknown query");
    }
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

int UPContentSniff(const void* data, uint32_t length) {
  return UpEntry<kUpContentSniff>([&] {
    // A nonzero answer becomes 1, and null data gives 0 without asking.
    return data != nullptr && browser_Neighbours().ContentRecognise(data, length) != 0 ? 1 : 0;
  });
}

uint32_t UPContentDispatch(const void* data, uint32_t length) {
  return UpEntry<kUpContentDispatch>([&] {
    return data != nullptr ? browser_Neighbours().ContentDispatch(data, length) : 0u;
  });
}

uint8_t UPContentTypeCount() {
  return UpEntry<kUpContentTypeCount>([] { return browser_Neighbours().ContentTypeGetCount(); });
}

const char* UPContentTypeName(int id) {
  return UpEntry<kUpContentTypeName>([&] { return browser_Neighbours().ContentTypeGetName(id); });
}

uint32_t UPContentTypeFlags(int id) {
  return UpEntry<kUpContentTypeFlags>([&] { return browser_Neighbours().ContentTypeGetFlags(id); });
}

// ---- Window manager and page fields ----

int UPEntryInsertInElement(const char* element, const char* text) {
  // The element is a decimal number as text. The last argument is the difference from
  // UPEntrySetElementText: 0 inserts into the field's text, 1 replaces it.
  return UpEntry<kUpEntryInsertInElement>([&] { return EditElement(element, text, 0); });
}

int UPEntrySetElementText(const char* element, const char* text) {
  return UpEntry<kUpEntrySetElementText>([&] { return EditElement(element, text, 1); });
}

int32_t UPEntryGetFocusInfo() {
  return UpEntry<kUpEntryGetFocusInfo>([] { return browser_Neighbours().UIEntryGetFocusInfo(); });
}

int UPEntrySelectMode(const char* name) {
  return UpEntry<kUpEntrySelectMode>([&] {
    return name != nullptr && browser_Neighbours().UIEntrySelectMode(name) != 0 ? 1 : 0;
  });
}

void UPEntryGetModeNames(char* buffer, uint32_t* total, uint32_t* count) {
  UpEntry<kUpEntryGetModeNames>([&] { browser_Neighbours().UIEntryGetModeNames(buffer, total, count); });
}

int UPEntryHandleKey(void* entry, int key) {
  return UpEntry<kUpEntryHandleKey>([&] { return entry != nullptr ? browser_Neighbours().EntryHandleKey(entry, key) : 0; });
}

uint32_t UPCharToCode(const char* text) {
  return UpEntry<kUpCharToCode>([&] { return browser_Neighbours().EntryCharToCode(text); });
}

// ---- Text entry accessors ----

int UPEntryInsertText(void* entry, const char* text, int length, int overwrite) {
  // From here to UPEntrySetCycling a null entry is caught before the function table: functions
  // with a result return 0 or null, the others do nothing. So a 0 can also mean that there was no
  // entry.
  return UpEntry<kUpEntryInsertText>([&]() -> int { return entry != nullptr ? browser_Neighbours().EntryInsertText(entry, text, length, overwrite) : 0; });
}

int UPEntryStepCursor(void* entry, int forward) {
  return UpEntry<kUpEntryStepCursor>([&]() -> int { return entry != nullptr ? browser_Neighbours().EntryStepCursor(entry, forward) : 0; });
}

int UPEntryDeleteChars(void* entry, char* position, int count) {
  return UpEntry<kUpEntryDeleteChars>([&]() -> int { return entry != nullptr ? browser_Neighbours().EntryDeleteChars(entry, position, count) : 0; });
}

int32_t UPEntryGetCharCount(void* entry) {
  return UpEntry<kUpEntryGetCharCount>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetCharCount(entry) : int32_t{0}; });
}

int32_t UPEntryGetShift(void* entry) {
  return UpEntry<kUpEntryGetShift>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetShift(entry) : int32_t{0}; });
}

int32_t UPEntryGetCapsState(void* entry) {
  return UpEntry<kUpEntryGetCapsState>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetCapsState(entry) : int32_t{0}; });
}

int16_t UPEntryGetModeIndicator(void* entry) {
  return UpEntry<kUpEntryGetModeIndicator>([&]() -> int16_t { return entry != nullptr ? browser_Neighbours().EntryGetModeIndicator(entry) : int16_t{0}; });
}

int32_t UPEntryFormatCursor(void* entry) {
  return UpEntry<kUpEntryFormatCursor>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryFormatCursor(entry) : int32_t{0}; });
}

int32_t UPEntryGetMode(void* entry) {
  return UpEntry<kUpEntryGetMode>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetMode(entry) : int32_t{0}; });
}

char* UPEntryGetCursorPtr(void* entry) {
  return UpEntry<kUpEntryGetCursorPtr>([&]() -> char* { return entry != nullptr ? browser_Neighbours().EntryGetCursorPtr(entry) : nullptr; });
}

int32_t UPEntryIsFull(void* entry) {
  return UpEntry<kUpEntryIsFull>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryIsFull(entry) : int32_t{0}; });
}

int32_t UPEntryGetCreateMode(void* entry) {
  return UpEntry<kUpEntryGetCreateMode>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetCreateMode(entry) : int32_t{0}; });
}

int32_t UPEntryGetMaxChars(void* entry) {
  return UpEntry<kUpEntryGetMaxChars>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetMaxChars(entry) : int32_t{0}; });
}

int32_t UPEntryGetUpdateFlag(void* entry) {
  return UpEntry<kUpEntryGetUpdateFlag>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetUpdateFlag(entry) : int32_t{0}; });
}

const void* UPEntryGetFieldType(void* entry) {
  return UpEntry<kUpEntryGetFieldType>([&]() -> const void* { return entry != nullptr ? browser_Neighbours().EntryGetFieldType(entry) : nullptr; });
}

const char* UPEntryGetFormat(void* entry) {
  return UpEntry<kUpEntryGetFormat>([&]() -> const char* { return entry != nullptr ? browser_Neighbours().EntryGetFormat(entry) : nullptr; });
}

const char* UPEntryGetSecondText(void* entry) {
  return UpEntry<kUpEntryGetSecondText>([&]() -> const char* { return entry != nullptr ? browser_Neighbours().EntryGetSecondText(entry) : nullptr; });
}

int32_t UPEntryInsertsNext(void* entry) {
  return UpEntry<kUpEntryInsertsNext>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryInsertsNext(entry) : int32_t{0}; });
}

int32_t UPEntryIsCycling(void* entry) {
  return UpEntry<kUpEntryIsCycling>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryIsCycling(entry) : int32_t{0}; });
}

char* UPEntryGetBuffer(void* entry) {
  return UpEntry<kUpEntryGetBuffer>([&]() -> char* { return entry != nullptr ? browser_Neighbours().EntryGetBuffer(entry) : nullptr; });
}

int32_t UPEntryGetModeFlags(void* entry) {
  return UpEntry<kUpEntryGetModeFlags>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetModeFlags(entry) : int32_t{0}; });
}

void UPEntryResetMode(void* entry) {
  UpEntry<kUpEntryResetMode>([&] {
    if (entry != nullptr) browser_Neighbours().EntryResetMode(entry);
  });
}

void UPEntrySetShift(void* entry, int32_t shift) {
  UpEntry<kUpEntrySetShift>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetShift(entry, shift);
  });
}

void UPEntrySetCapsState(void* entry, int32_t state) {
  UpEntry<kUpEntrySetCapsState>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetCapsState(entry, state);
  });
}

void UPEntrySetCursor(void* entry, char* position) {
  UpEntry<kUpEntrySetCursor>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetCursor(entry, position);
  });
}

void UPEntryInvalidate(void* entry) {
  UpEntry<kUpEntryInvalidate>([&] {
    if (entry != nullptr) browser_Neighbours().EntryInvalidate(entry);
  });
}

void UPEntrySetFull(void* entry, int32_t full) {
  UpEntry<kUpEntrySetFull>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetFull(entry, full);
  });
}

void UPEntrySetCanDelete(void* entry, int32_t canDelete) {
  UpEntry<kUpEntrySetCanDelete>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetCanDelete(entry, canDelete);
  });
}

void UPEntrySetMaxLength(void* entry, int32_t length) {
  UpEntry<kUpEntrySetMaxLength>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetMaxLength(entry, length);
  });
}

void UPEntrySetInsertMode(void* entry, int32_t insert) {
  UpEntry<kUpEntrySetInsertMode>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetInsertMode(entry, insert);
  });
}

void UPEntrySetInsertNext(void* entry, int32_t insert) {
  UpEntry<kUpEntrySetInsertNext>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetInsertNext(entry, insert);
  });
}

void UPEntrySetCycling(void* entry, int32_t cycling) {
  UpEntry<kUpEntrySetCycling>([&] {
    if (entry != nullptr) browser_Neighbours().EntrySetCycling(entry, cycling);
  });
}

// From here to UPEntryCharBytes the calls have no entry to test; their arguments are passed on as
// given.
const char* UPEntryCodeToChar(uint32_t code) {
  return UpEntry<kUpEntryCodeToChar>([&] { return browser_Neighbours().EntryCodeToChar(code); });
}

const char* UPEntryWordBoundary(const char* text, const char* position, int forward) {
  return UpEntry<kUpEntryWordBoundary>([&] { return browser_Neighbours().EntryWordBoundary(text, position, forward); });
}

const char* UPEntrySkipChars(const char* text, int32_t count) {
  return UpEntry<kUpEntrySkipChars>([&] { return browser_Neighbours().EntrySkipChars(text, count); });
}

int32_t UPEntryCharIndexOf(const char* text, const char* position) {
  return UpEntry<kUpEntryCharIndexOf>([&] { return browser_Neighbours().EntryCharIndexOf(text, position); });
}

uint16_t UPEntryStrLen(const char* text) {
  return UpEntry<kUpEntryStrLen>([&] { return browser_Neighbours().StrLen16(text); });
}

int32_t UPEntryCountChars(const char* text) {
  return UpEntry<kUpEntryCountChars>([&] { return browser_Neighbours().EntryCountChars(text); });
}

int32_t UPEntryCharBytes(const char* text, int32_t count) {
  return UpEntry<kUpEntryCharBytes>([&] { return browser_Neighbours().EntryCharBytes(text, count); });
}

int32_t UPEntryGetValueA(void* entry) {
  // The null test of the entry accessors applies again to the three value getters.
  return UpEntry<kUpEntryGetValueA>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetValueA(entry) : int32_t{0}; });
}

int32_t UPEntryGetValueB(void* entry) {
  return UpEntry<kUpEntryGetValueB>([&]() -> int32_t { return entry != nullptr ? browser_Neighbours().EntryGetValueB(entry) : int32_t{0}; });
}

int16_t UPEntryGetValueC(void* entry) {
  return UpEntry<kUpEntryGetValueC>([&]() -> int16_t { return entry != nullptr ? browser_Neighbours().EntryGetValueC(entry) : int16_t{0}; });
}

// ---- Default text-entry callbacks ----

int UPEntryCbStart() {
  // The default callbacks with a fixed result still run through UpEntry under their own ids, so
  // UpEntryProbe covers them like the rest.
  return UpEntry<kUpEntryCbStart>([] { return 0; });
}

int UPEntryCbModeEnter() {
  return UpEntry<kUpEntryCbModeEnter>([] { return 0; });
}

intptr_t UPEntryCbModePass(intptr_t value) {
  // Hands the argument back, pointer wide so that a pointer survives the trip.
  return UpEntry<kUpEntryCbModePass>([&] { return value; });
}

int UPEntryCbModeKey() {
  return UpEntry<kUpEntryCbModeKey>([] { return 0; });
}

int UPEntryCbModeLeave() {
  return UpEntry<kUpEntryCbModeLeave>([] { return 0; });
}

const char* UPEntryCbModeIndicator(void* entry, const void* mode, int caps, int32_t* indicator, int request) {
  return UpEntry<kUpEntryCbModeIndicator>([&]() -> const char* {
    // The caps state must be 0, 1 or 2. Outside that range the indicator is set to -1, when the
    // caller gave one, and null is returned, so the table function sees only these three values.
    if (caps < 0 || caps > 2) {
      if (indicator != nullptr) *indicator = -1;
      return nullptr;
    }
    return browser_Neighbours().EntryCbModeIndicator(entry, mode, caps, indicator, request);
  });
}

int UPEntryCbModeAccept() {
  // This one and UPEntryCbTypeAccept return 1, where the other fixed defaults return 0.
  return UpEntry<kUpEntryCbModeAccept>([] { return 1; });
}

int32_t UPEntryCbModeValue(void* entry, const void* mode) {
  return UpEntry<kUpEntryCbModeValue>([&] { return browser_Neighbours().EntryCbModeValue(entry, mode); });
}

int32_t UPEntryCbModeValueAgain(void* entry, const void* mode) {
  // Does the same as UPEntryCbModeValue under an id of its own, so a change to one belongs in
  // both.
  return UpEntry<kUpEntryCbModeValueAgain>([&] { return browser_Neighbours().EntryCbModeValue(entry, mode); });
}

int UPEntryCbTypeEnter() {
  return UpEntry<kUpEntryCbTypeEnter>([] { return 0; });
}

// Full when the count reached the maximum; deleting possible with a
// character or in create mode.
void UPEntryCbTypeUpdate(void* entry) {
  UpEntry<kUpEntryCbTypeUpdate>([&] {
    if (entry == nullptr) return;
    const BrowserNeighbours& n = browser_Neighbours();
    int32_t count = n.EntryGetCharCount(entry);
    // Written on each update, so the mark is also taken back: with a maximum of 10, a count of 10
    // sets it and 9 clears it.
    n.EntrySetFull(entry, count >= n.EntryGetMaxChars(entry) ? 1 : 0);
    // An empty entry outside create mode gets 0; one character or create mode is enough for 1.
    n.EntrySetCanDelete(entry, count > 0 || n.EntryGetCreateMode(entry) != 0 ? 1 : 0);
  });
}

intptr_t UPEntryCbTypePass(intptr_t value) {
  return UpEntry<kUpEntryCbTypePass>([&] { return value; });
}

int UPEntryCbTypeCopyText(void* entry, char* buffer, int length) {
  return UpEntry<kUpEntryCbTypeCopyText>([&] { return browser_Neighbours().FieldTypeCopyText(entry, buffer, length); });
}

int UPEntryCbTypeNoop(void* entry) {
  return UpEntry<kUpEntryCbTypeNoop>([&] { return browser_Neighbours().EntryNoopCB(entry); });
}

intptr_t UPEntryCbTypePassFour(intptr_t a, intptr_t, intptr_t, intptr_t) {
  // The first argument is returned and the others are ignored, here and in UPEntryCbTypePassTwo.
  return UpEntry<kUpEntryCbTypePassFour>([&] { return a; });
}

intptr_t UPEntryCbTypePassTwo(intptr_t a, intptr_t) {
  return UpEntry<kUpEntryCbTypePassTwo>([&] { return a; });
}

int UPEntryCbModeCopyText(void* entry, const void* mode, char* buffer, int length) {
  return UpEntry<kUpEntryCbModeCopyText>([&] { return browser_Neighbours().ModeCopyText(entry, mode, buffer, length); });
}

int UPEntryCbModeAllowed(void* entry, const void* mode) {
  return UpEntry<kUpEntryCbModeAllowed>([&] { return browser_Neighbours().EntryModeAllowed(entry, mode); });
}

int UPEntryCbTypeAccept() {
  return UpEntry<kUpEntryCbTypeAccept>([] { return 1; });
}

// ---- Image objects ----

void* UPImageCreate(const void* callbacks, int32_t a, int32_t b) {
  // The image calls pass pointers and results through unchanged, so how a null image is handled is
  // up to the functions in the table.
  return UpEntry<kUpImageCreate>([&] { return browser_Neighbours().ImageObjectCreate(callbacks, a, b); });
}

int UPImageGetSize(void* image, int16_t* width, int16_t* height) {
  return UpEntry<kUpImageGetSize>([&] { return browser_Neighbours().ImageObjectGetSize(image, width, height); });
}

int16_t UPImageStep(void* image, int32_t value) {
  return UpEntry<kUpImageStep>([&] { return browser_Neighbours().ImageObjectStep(image, value); });
}

void* UPImageRestart(void* image) {
  return UpEntry<kUpImageRestart>([&] { return browser_Neighbours().ImageObjectRestart(image); });
}

int32_t UPImageGetInfo(void* image, void* info) {
  return UpEntry<kUpImageGetInfo>([&] { return browser_Neighbours().ImageObjectGetInfo(image, info); });
}

int32_t UPImageGetState(void* image) {
  return UpEntry<kUpImageGetState>([&] { return browser_Neighbours().ImageObjectGetState(image); });
}
