/*
 * Turns browser commands, settings changes and life-cycle events into work on one root interaction
 * and its children. Commands run through Go, which hands an action to the neighbour table;
 * settings are text values in a key store, written at once and committed either directly or
 * through a posted event. BrowserApiDispatch maps event classes onto these operations and then
 * refreshes which interaction is current. Shared state lives in the BrowserGlobals reached through
 * G(), and many functions return early while that pointer is null. Handles are use-counted, so
 * each count taken here needs its matching release. BrowserModulesStart must create the root
 * before BrowserModulesStartLate can prepare it.
 */
#include "handset_app/browser/core/api/browser_api.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/browser/core/api/download.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"

// A nonzero value makes the next PageGroupEnd post one image-limit event; beginning or ending a
// group clears it.
uint16_t gMaxImageCountExceeded = 0;

namespace {

constexpr int kActionGo = 8;
constexpr int kActionGoHome = 20;
constexpr int kActionReload = 24;
constexpr uint8_t kBootCacheFlags = kCacheReload | kCacheNoStore;
constexpr uint8_t kBootRequestFlags = 0x02;
constexpr char kDeviceHome[] = "device:home";
constexpr char kBootUrlDefault[] = "rozede:///prov";
constexpr char kKeyPrimProvTrusted[] = "browser:primprov.trusted";

BrowserGlobals* G() { return browser_globals_ptr; }

bool ShowsPage(HZN32MID iMID) {
  return iMID != kNoMID && (WI(iMID)->activation.flags & kActivationCurrent) != 0;
}

bool IsTemporary(const char* key) { return std::strncmp(key, "tmp:", 4) == 0; }

// Copies a handle's text with a limit; without a buffer the length is the
// handle's size.
int CopyText(HZN32MID text, char* buffer, uint16_t* length) {
  // The length works both ways: the buffer's capacity on entry, the number of bytes written on
  // return. On a 0 result it is left untouched.
  if (text == kNoMID || length == nullptr) return 0;
  if (buffer == nullptr) {
    *length = static_cast<uint16_t>(HZN32GetMIDSize(text) > 0xFFFF ? 0xFFFF : HZN32GetMIDSize(text));
    return 1;
  }
  std::string t = HandleText(text);
  size_t n = t.size() + 1 <= *length ? t.size() + 1 : *length;
  std::memcpy(buffer, t.c_str(), n);
  *length = static_cast<uint16_t>(n);
  return 1;
}

// Returns null when there is no root, no stable context, or the index is at or past the stack's
// measure, so the history getters need only one check.
const WMLActivation* StableEntry(uint16_t index) {
  HZN32MID root = BrowserGetRoot();
  const WMLContext* c = root != kNoMID ? HistoryCurrentStableContext(root) : nullptr;
  if (c == nullptr) return nullptr;
  if (index >= interactionWMLActivationStackMeasure(c->activationsMID.get())) return nullptr;
  return ActivationStackAt(c->activationsMID.get(), index);
}

}  // namespace

// The interaction shown: the newest child, else the root.
void BrowserUpdateCurrent() {
  // The global index holds a use count on the interaction it names. The new one is counted and
  // stored before the old one is released, so the index never names an interaction whose count was
  // already dropped.
  if (G() == nullptr) return;
  int types[kMaxChildrenIMID];
  int count = InteractionChildOrder(types);
  HZN32MID shown = count > 0 ? InteractionGetChild(types[count - 1]) : BrowserGetRoot();
  HZN32MID old = HZN32MIDFromIndex(G()->currentInteraction);
  if (shown == old) return;
  if (shown != kNoMID) InteractionIncUseCount(shown);
  G()->currentInteraction = HZN32MIDIndex(shown);
  InteractionDecUseCount(old);
}

namespace {

void SettingsDefaults() {
  // Keys starting with "tmp:" are never committed by the setting functions, so this value has to
  // be written again at each start and reset.
  SettingSetInt("tmp:ui.network.inet", 1, 0);
  StoreKeyCommit(kNoMID, "%s", "browser:");
}

// The action's count is dropped last because MmcContentProcess still works on the action.
void BootProvisioningDone(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  browser_Neighbours().MmcContentProcess(action);
  ActionDecUseCount(action);
}

void BootProvisioningFailed(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  ActionDecUseCount(action);
}

// Whichever of the two callbacks runs drops the action's use count, so a submitted request must
// not be released by the code that submitted it.
const KitBlockTable kBootTable = {BootProvisioningDone, BootProvisioningFailed};

// Gives back the count that BrowserRequestBootProvisioning takes on the root when it makes it the
// action's owner.
void OwnerRelease(HZN32MID owner) { InteractionDecUseCount(owner); }

// A null URL performs the action without a task string. The string made here is released after
// ActionPerform returns, whatever the result.
int Go(int type, const char* url) {
  HZN32MID root = BrowserGetRoot();
  HZN32MID task = url != nullptr ? MemNewStringMID(url) : kNoMID;
  int result = browser_Neighbours().ActionPerform(root, type, task, kNoMID, kActionFromUser);
  HZN32MemDecUseCount(task);
  return result;
}

}  // namespace

// ---- Current page ----

HZN32MID BrowserGetCurrentInteraction() { return G() != nullptr ? HZN32MIDFromIndex(G()->currentInteraction) : kNoMID; }
HZN32MID BrowserGetRoot() { return InteractionGetRoot(); }
HZN32MID BrowserGetRootUrlMID() { return InteractionGetUrlMID(BrowserGetRoot()); }
HZN32MID BrowserGetRootEffectiveUrlMID() { return InteractionGetEffectiveUrlMID(BrowserGetRoot()); }
int BrowserGoPending() {
  HZN32MID root = BrowserGetRoot();
  return root != kNoMID && (WI(root)->go.goFlags & kGoPending) != 0 ? 1 : 0;
}

// Returns the size with the terminator, or 0 when no page is shown or the URL is neither http nor
// https, which leaves out the built-in "device:" pages. An 11-character URL gives 12; with a
// length of 8 the buffer gets 7 characters and a terminator, and 8 is returned. A null buffer with
// length 0 asks for the size needed.
uint16_t BrowserCopyCurrentUrl(char* buffer, uint16_t length) {
  HZN32MID current = BrowserGetCurrentInteraction();
  if (!ShowsPage(current)) return 0;
  std::string url = HandleText(InteractionGetUrlMID(current));
  if (url.rfind("http:", 0) != 0 && url.rfind("https:", 0) != 0) return 0;
  size_t result = url.size() + 1;
  if (length != 0 && length < result) result = length;
  if (result > 0xFFFF) result = 0xFFFF;
  if (buffer != nullptr && result != 0) {
    std::memcpy(buffer, url.c_str(), result);
    buffer[result - 1] = '\0';
  }
  return static_cast<uint16_t>(result);
}

uint16_t InteractionCopyTitle(HZN32MID iMID, char* buffer, uint16_t length) {
  if (!ShowsPage(iMID)) return 0;
  const InteractionActivation& a = WI(iMID)->activation;
  HZN32MID title = browser_Neighbours().PageTitleMID(a.currentDocumentMID.get(), a.card, 256);
  if (title == kNoMID) return 0;
  std::string t = HandleText(title);
  // The title handle belongs to this function and can go as soon as the text is copied out.
  HZN32MemDecUseCount(title);
  size_t result = t.size() + 1;
  // Without a buffer or with length 0 the full size is returned, so a caller can measure first;
  // otherwise the result is the bytes written, with the last one forced to the terminator.
  if (buffer != nullptr && length != 0) {
    size_t n = result < length ? result : length;
    std::memcpy(buffer, t.c_str(), n);
    buffer[n - 1] = '\0';
    result = n;
  }
  return static_cast<uint16_t>(result > 0xFFFF ? 0xFFFF : result);
}

uint16_t BrowserCopyCurrentTitle(char* buffer, uint16_t length) {
  HZN32MID current = BrowserGetCurrentInteraction();
  if (!ShowsPage(current)) return 0;
  return InteractionCopyTitle(current, buffer, length);
}

// ---- Commands ----

int BrowserGoUrl(const char* url) { return Go(kActionGo, url); }
int BrowserGoHome() { return Go(kActionGoHome, kDeviceHome); }
int BrowserReload() { return Go(kActionReload, nullptr); }

int BrowserStartHome() {
  // A session's start goes home, also over the page an earlier session
  // left: the screen shows the session's start-up picture until a page
  // is drawn.
  if (BrowserGoHome() == 0) return 0;
  // With no home page set the built-in page answers "device:home".
  return BrowserGoUrl(kDeviceHome);
}

// Hands the caller's value back unchanged unless the root shows a page and the display has been
// shown; otherwise the result is that of the go.
int BrowserGoHomeIfShown(int value) {
  if (G() != nullptr && ShowsPage(BrowserGetRoot()) && G()->displayShown != 0) return BrowserGoHome();
  return value;
}

HZN32MID BrowserGetHomePageMID() { return SettingGetMID("browser:homepage"); }

// Without a proxy layer no proxy names a home page.
HZN32MID BrowserGetProxyHomePageMID() {
  const BrowserNeighbours& n = browser_Neighbours();
  // Entry 0 is preferred, and entry 1 is asked only when 0 names no home page.
  HZN32MID home = n.ProxyHomePageMID(0);
  return home != kNoMID ? home : n.ProxyHomePageMID(1);
}

HZN32MID BrowserGetProxySecondaryHomeMID() { return browser_Neighbours().ProxyHomePageMID(1); }

// The slot takes over the handle from the setting, so only the previous handle is released. With
// no home page setting the slot ends up empty.
void InteractionUpdateHomeUrl(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  HZN32MID home = BrowserGetHomePageMID();
  KitMID& slot = WI(iMID)->homeUrl[0];
  HZN32MID old = slot.get();
  slot.set(home);
  HZN32MemDecUseCount(old);
}

// ---- History list ----

int BrowserHistoryCount() {
  HZN32MID root = BrowserGetRoot();
  if (root == kNoMID || WI(root)->stableContextIndex < 0) return 0;
  const WMLContext* c = HistoryCurrentStableContext(root);
  return c != nullptr ? interactionWMLActivationStackMeasure(c->activationsMID.get()) : 0;
}

// A result of 0 means either the first entry or no history at all; BrowserHistoryCount tells the
// two apart.
int BrowserHistoryIndex() {
  HZN32MID root = BrowserGetRoot();
  if (root == kNoMID || WI(root)->stableContextIndex < 0 || WI(root)->stableHistoryIndex < 0) return 0;
  return WI(root)->stableHistoryIndex;
}

int BrowserHistoryGetTitle(uint16_t index, char* buffer, uint16_t* length) {
  const WMLActivation* entry = StableEntry(index);
  // An entry without the real-title flag is reported as having no title, even if its title field
  // holds something.
  if (entry == nullptr || (entry->flags & kEntryRealTitle) == 0) return 0;
  return CopyText(entry->title.get(), buffer, length);
}

int BrowserHistoryGetUrl(uint16_t index, char* buffer, uint16_t* length) {
  const WMLActivation* entry = StableEntry(index);
  if (entry == nullptr) return 0;
  return CopyText(entry->request.url.get(), buffer, length);
}

// ---- Settings ----

void SettingSetData(const char* key, const void* bytes, uint16_t length, int commit) {
  // A length of 0 deletes the key instead of storing an empty value, and that deletion is
  // committed like a write. Keys go through "%s" so that a percent sign in a key is not read as a
  // format.
  if (key == nullptr) return;
  if (length == 0) {
    StoreKeyDelete(kNoMID, "%s", key);
  } else {
    HZN32MID value = HZN32AllocMID(length, 0);
    if (value == kNoMID) return;
    std::memcpy(HZN32GetMIDData(value), bytes, length);
    StoreKeySet(kNoMID, value, "%s", key);
    HZN32FreeMID(value);
  }
  if (commit && !IsTemporary(key)) StoreKeyCommit(kNoMID, "%s", key);
}

// Takes over the caller's use count on the value, which must not be used afterwards without
// another count. kNoMID deletes the key, and a value over 65535 bytes is stored cut to that size.
void SettingSetMID(const char* key, HZN32MID value, int commit) {
  uint32_t size = value != kNoMID ? HZN32GetMIDSize(value) : 0;
  SettingSetData(key, value != kNoMID ? HZN32GetMIDData(value) : nullptr,
                 static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size), commit);
  HZN32MemDecUseCount(value);
}

HZN32MID SettingGetMID(const char* key) { return key != nullptr ? StoreKeyGet(kNoMID, "%s", key) : kNoMID; }

void SettingSetInt(const char* key, int32_t value, int commit) {
  // Twelve bytes just hold the longest value, -2147483648, with its terminator. The terminator is
  // stored too, so 42 takes 3 bytes.
  char digits[12];
  IntToDecimal(value, digits);
  SettingSetData(key, digits, static_cast<uint16_t>(std::strlen(digits) + 1), commit);
}

// The default covers only a missing key. Stored text that does not start with a number reads as 0,
// and "12ab" reads as 12.
int32_t SettingGetInt(const char* key, int32_t defaultValue) {
  HZN32MID value = SettingGetMID(key);
  if (value == kNoMID) return defaultValue;
  std::string text = HandleText(value);
  HZN32MemDecUseCount(value);
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

int32_t SettingGetLong(const char* key) { return SettingGetInt(key, 0); }

// A missing key is false, but stored text other than exactly "0" is true, so "00" and "no" both
// count as set.
int SettingGetBool(const char* key) {
  HZN32MID value = SettingGetMID(key);
  if (value == kNoMID) return 0;
  std::string text = HandleText(value);
  HZN32MemDecUseCount(value);
  return text != "0" ? 1 : 0;
}

void SettingSetBool(const char* key, int flag, int commit) { SettingSetData(key, flag ? "1" : "0", 2, commit); }

void SettingCommit(const char* key) {
  if (key != nullptr && !IsTemporary(key)) StoreKeyCommit(kNoMID, "%s", key);
}

// Gathers changes so that one event commits them all. A "mark:" change sets 0x01 and posts the
// event; a "browser:" change before it is handled raises the bits to 0x03 and posts nothing more.
// Other keys are ignored.
void SettingNoteChange(const char* key) {
  if (G() == nullptr || key == nullptr) return;
  uint8_t bits = 0;
  if (std::strncmp(key, "mark:", 5) == 0) bits |= kPendingMark;
  if (std::strncmp(key, "browser:", 8) == 0) bits |= kPendingBrowser;
  if (bits == 0) return;
  if (G()->pendingCommit == 0) browser_Neighbours().EventPost(kClassSettingsCommit, 0);
  G()->pendingCommit |= bits;
}

void SettingCommitPending() {
  if (G() == nullptr) return;
  uint8_t bits = G()->pendingCommit;
  if ((bits & kPendingBrowser) != 0) StoreKeyCommit(kNoMID, "%s", "browser:");
  if ((bits & kPendingMark) != 0) StoreKeyCommit(kNoMID, "%s", "mark:");
  G()->pendingCommit = 0;
}

void SettingSetPrimProvTrusted(int flag) { SettingSetBool(kKeyPrimProvTrusted, flag, 1); }
int SettingGetPrimProvTrusted() { return SettingGetBool(kKeyPrimProvTrusted); }

// ---- Life cycle ----

uint16_t BrowserImageLimit(uint32_t heapBytes) {
  // Up to 350000 bytes the limit is 120, and each further full 10000 bytes adds one: a heap of
  // 1000000 gives 20 + 65 + 100 = 185.
  uint32_t base = 20;
  if (heapBytes > 350000) base = 20 + (heapBytes - 350000) / 10000;
  uint32_t limit = base + 100;
  return static_cast<uint16_t>(limit > 0xFFFF ? 0xFFFF : limit);
}

// Zeroes the indexes without touching use counts; releasing the current interaction is done by
// BrowserModulesStopLate.
void BrowserGlobalsReset() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  g->rootInteraction = 0;
  g->currentInteraction = 0;
  g->pendingCommit = 0;
  g->pageGroup = 0;
  g->progressFlags = 0;
  g->pageActionSet = 0;
  g->displayShown = 0;
  g->displaySuspended = 0;
  BrowserDownloadClear();
  gMaxImageCountExceeded = 0;
}

void BrowserModulesStart() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  g->activationSerial = 0;
  g->visitCounter = 0;
  // kMaxChildrenIMID is one past the last child type, so after this fill no slot names a child.
  std::memset(g->childOrderUpper, kMaxChildrenIMID, sizeof g->childOrderUpper);
  std::memset(g->childOrderLower, kMaxChildrenIMID, sizeof g->childOrderLower);
  g->rootInteraction = 0;
  g->currentInteraction = 0;
  g->progressFlags = 0;
  HZN32MID root = InteractionNew(1, 0, 0, nullptr, nullptr, nullptr, kNoMID);
  if (root != kNoMID) {
    InteractionSetRoot(root);
    // The creation count is dropped only once the interaction has been made the root.
    InteractionDecUseCount(root);
  }
  g = G();
  g->displayShown = 0;
  // The display stays suspended until BrowserModulesStartLate clears this.
  g->displaySuspended = 1;
  g->imageLimit = BrowserImageLimit(HZN32HeapBytes());
  SettingsDefaults();
}

void BrowserModulesStartLate() {
  HZN32MID root = BrowserGetRoot();
  if (root != kNoMID) {
    // The root's requests start over: a pending go or prev is dropped.
    if ((WI(root)->go.goFlags & kGoPending) != 0) InteractionCancelGo(root);
    InteractionClearPendingPrev(root);
    InteractionUpdateHomeUrl(root);
  }
  if (G() != nullptr) G()->displaySuspended = 0;
  BrowserDownloadClear();
}

// Leaves the root in place, so BrowserModulesStartLate can follow directly without
// BrowserModulesStart. The display is marked suspended even when there is no root to stop.
void BrowserModulesStop() {
  BrowserDownloadCancel();
  browser_Neighbours().MmcContextReset();
  if (G() != nullptr) G()->displaySuspended = 1;
  HZN32MID root = BrowserGetRoot();
  if (root == kNoMID) return;
  InteractionStopNavigation(root);
  RootReactivate();
}

void BrowserModulesStopLate() {
  // Children are removed before the count on the current interaction is dropped, as the current
  // one may be a child.
  for (int type = 0; type < kMaxChildrenIMID; ++type) InteractionSetChild(type, kNoMID, 1);
  if (G() == nullptr) return;
  HZN32MID current = HZN32MIDFromIndex(G()->currentInteraction);
  G()->currentInteraction = 0;
  InteractionDecUseCount(current);
}

// The provisioning request does nothing unless the trusted setting is on, so callers must change
// that setting before they reset.
void BrowserReset() {
  BrowserModulesStop();
  BrowserModulesStartLate();
  BrowserRequestBootProvisioning();
  BrowserGoHomeIfShown(0);
  SettingsDefaults();
}

int BrowserRequestBootProvisioning() {
  if (SettingGetPrimProvTrusted() != 1) return 0;
  HZN32MID root = BrowserGetRoot();
  if (root == kNoMID) return 0;
  HZN32MID url = SettingGetMID("browser:boot.url");
  if (url == kNoMID) url = MemNewStringMID(kBootUrlDefault);
  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    // No action exists to take over the URL, so it is released here.
    HZN32MemDecUseCount(url);
    return 0;
  }
  InteractionIncUseCount(root);
  KitAction* a = ActionAt(action);
  a->request.url.set(url);
  a->cacheFlags = kBootCacheFlags;
  a->requestFlags = kBootRequestFlags;
  a->owner.set(root);
  a->ownerRelease.set(OwnerRelease);
  a->block.set(&kBootTable);
  if ((a->cacheFlags & (kCacheReload | kCacheReloadAll)) != 0) {
    HZN32MID headers = HeaderListSetId(kNoMID, kHeaderCacheControl, "no-cache");
    // The action is looked up again after the header list is built, so nothing relies on the
    // pointer taken before that allocation.
    ActionAt(action)->request.headers.set(headers);
  }
  if (browser_Neighbours().RequestSubmit(action) != 0) {
    // A refused submit leaves the action's count with this function; after an accepted one the
    // callbacks in kBootTable drop it.
    ActionDecUseCount(action);
    return 0;
  }
  return 1;
}

// Frees one thing per call and returns 1, or 0 when nothing is left, so a caller can repeat it
// until enough memory is free. History goes first and the home document last.
int BrowserPurgeMemory() {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID root = BrowserGetRoot();
  if (root == kNoMID) return 0;
  if (InteractionTrimHistory(root)) {
    n.GlobalHistoryDropOne();
    return 1;
  }
  if (n.GlobalHistoryDropOne() != 0) return 1;
  navWMLInteraction* wi = WI(root);
  HZN32MID saved = wi->activation.savedDoc.kids.get();
  // A use count of 1 means only the saved document holds this set; a set shared with another
  // holder is left alone.
  if (saved != kNoMID && n.ActionSetCount(saved) > 0 && HZN32MemGetUseCount(saved) == 1) {
    n.ActionSetClear(saved);
    return 1;
  }
  HZN32MID homeSet = WI(root)->homeDoc.kids.get();
  if (homeSet != kNoMID && n.ActionSetCount(homeSet) > 0) {
    n.ActionSetClear(homeSet);
    return 1;
  }
  wi = WI(root);
  if (wi->homeDoc.entity) {
    // The record is copied and the slot emptied before the release, so the interaction never
    // refers to a document already given up.
    KitDocInfo doc = wi->homeDoc;
    wi->homeDoc = KitDocInfo{};
    browser_Neighbours().DocInfoRelease(&doc);
    return 1;
  }
  return 0;
}


// ---- Page request group ----

int PageGroupBegin() {
  gMaxImageCountExceeded = 0;
  BrowserGlobals* g = G();
  if (g == nullptr || g->pageGroup != 0) return 0;
  // Identifiers run from 1 to 255 and wrap past 0, which stands for no open group: 254 gives 255,
  // and 255 gives 1.
  g->requestGroupSerial = g->requestGroupSerial % 255 + 1;
  g->pageGroup = static_cast<uint8_t>(g->requestGroupSerial);
  return 1;
}

uint8_t PageGroupGetId() { return G() != nullptr ? G()->pageGroup : 0; }

void PageGroupEnd(int) {
  BrowserGlobals* g = G();
  if (g != nullptr && g->pageGroup != 0) g->pageGroup = 0;
  // This check does not depend on an open group, and clearing the flag afterwards keeps the event
  // to one per excess.
  if (gMaxImageCountExceeded != 0) {
    browser_Neighbours().EventPost(kClassImageLimit, kCodeImageLimit);
    gMaxImageCountExceeded = 0;
  }
}

int BrowserNavigationBusy() {
  HZN32MID root = BrowserGetRoot();
  if (root == kNoMID) return 0;
  if ((WI(root)->go.goFlags & kGoPending) != 0) return 1;
  for (int type = 0; type < kMaxChildrenIMID; ++type) {
    HZN32MID child = InteractionGetChild(type);
    if (child != kNoMID && (WI(child)->go.goFlags & kGoPending) != 0) return 1;
  }
  return 0;
}

// Returns 1 and leaves the group open while the root or one of its children has a go pending; a
// nonzero cancel ends it regardless.
int BrowserEndPageGroup(int cancel) {
  if (cancel == 0 && BrowserNavigationBusy()) return 1;
  if (G() != nullptr) G()->progressFlags &= ~kProgressActive;
  PageGroupEnd(cancel);
  return 0;
}

void BrowserEndPageGroupNow() {
  if (G() != nullptr) G()->progressFlags &= ~kProgressActive;
  PageGroupEnd(0);
}

int BrowserNotImplemented(uint32_t, uint32_t, uint32_t) {
  BrowserAssertFailed(kApiFile, 440, "!\"not implemented\"");
  return -1;
}

// ---- Browser event classes ----

int BrowserApiDispatch(uint16_t eventClass, uint32_t code) {
  int handled = 1;
  switch (eventClass) {
    case kClassStart:
      if (code == kStartHome) {
        BrowserStartHome();
      } else {
        handled = 0;
      }
      break;
    case 88:
    case 94:
      BrowserModulesStop();
      BrowserModulesStartLate();
      // Class 94 asks for provisioning in any case, class 88 only when the restart setting is on.
      if (eventClass == 94 || SettingGetBool("browser:boot.restart")) BrowserRequestBootProvisioning();
      BrowserGoHomeIfShown(0);
      BrowserGoHome();
      break;
    case 93:
      BrowserReset();
      break;
    case 90: {
      // The old state is read before it is overwritten. With code 0 a reset is needed only if
      // trust was off, and since the setting is already on by then, that reset also requests
      // provisioning.
      int had = SettingGetPrimProvTrusted();
      SettingSetPrimProvTrusted(1);
      if (code != 0) {
        BrowserRequestBootProvisioning();
      } else if (!had) {
        BrowserReset();
      }
      break;
    }
    case 91:
      // Cleared before the reset so that the reset's own provisioning request is turned down.
      SettingSetPrimProvTrusted(0);
      BrowserReset();
      break;
    case 6:
    case 89:
      // Without trust both classes cause a full reset. With it the cached home URL is refreshed,
      // and only class 89 also goes there.
      if (!SettingGetPrimProvTrusted()) {
        BrowserReset();
      } else {
        InteractionUpdateHomeUrl(BrowserGetRoot());
        if (eventClass == 89) BrowserGoHome();
      }
      break;
    case 8:
    case 92:
      BrowserModulesStop();
      BrowserModulesStartLate();
      break;
    case kClassSettingsCommit:
      if (G() != nullptr && G()->pendingCommit != 0) SettingCommitPending();
      break;
    default:
      handled = 0;
      break;
  }
  // Runs for unhandled classes too, so the current interaction follows child changes made before
  // this event.
  BrowserUpdateCurrent();
  return handled;
}

void BrowserApiInstall() {
  // Works on a copy of the installed table and replaces three entries, so those set by other
  // layers stay as they were.
  BrowserNeighbours n = browser_Neighbours();
  n.PageGroupBegin = PageGroupBegin;
  n.PageGroupGetId = PageGroupGetId;
  n.EndPageGroup = [](int cancel) { BrowserEndPageGroup(cancel); };
  browser_InstallNeighbours(n);
}
