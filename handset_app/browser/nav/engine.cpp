/*
 * Turns browser events and key codes into navigation: goes, history steps, reloads, cancels,
 * dialogs and leaving the browser. NavHandleEvent switches on the event class and passes keys to
 * InteractionHandleKey, which fires a card binding or performs an action. Events carry one number,
 * so longer requests travel as handle indexes: PostGo and PostGoWithBody pack a GoRecord, and
 * RunGoRecord unpacks and releases it when the event arrives. Reloads asked for by
 * NavReloadIfCurrent wait in gPendingReload for the next idle step. NavEngineInit puts the entry
 * points into the neighbour table.
 */
#include "handset_app/browser/nav/engine.h"

#include <cstring>
#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/nav/actions.h"
#include "handset_app/browser/nav/dialogs.h"
#include "handset_app/browser/nav/go_request.h"
#include "handset_app/browser/nav/resources.h"
#include "handset_app/browser/nav/show.h"

namespace {

// Event indexes of the card's bindings.
constexpr int kEventSoftkeyFirst = 1;
constexpr int kEventHelp = 23;
constexpr int kEventOptions = 24;
constexpr int kEventDelete = 25;
constexpr int kEventPrev = 26;
constexpr int kEventNext = 27;
constexpr int kEventFocus = 33;
constexpr int kChildStatus = 4;

// The address pushed again while shown, reloaded by the next idle step.
std::string gPendingReload;
int gStatusRequested = 0;

// Falls back to the root when no interaction is current; the result can still be kNoMID, which
// callers test.
HZN32MID Current() {
  HZN32MID current = BrowserGetCurrentInteraction();
  return current != kNoMID ? current : BrowserGetRoot();
}

// Accepts kNoMID, so an empty child slot can be passed without a test.
bool Loading(HZN32MID iMID) { return iMID != kNoMID && (WI(iMID)->go.goFlags & kGoPending) != 0; }

bool AnyLoading() { return BrowserNavigationBusy() != 0; }

// A result of 0 means that nothing was run; the prev and help keys then use their own fallback.
int Fire(HZN32MID iMID, int index) { return browser_Neighbours().EventPerform(iMID, index); }

// A go the user asked for.
int GoText(HZN32MID iMID, int type, const char* url) {
  HZN32MID mid = MemNewStringMID(url);
  int result = ActionPerform(iMID, type, mid, kNoMID, kActionFromUser);
  HZN32MemDecUseCount(mid);
  return result;
}

// The address of an event code: a text handle the event owns.
void GoPosted(HZN32MID iMID, int type, uint32_t code, uint32_t extra) {
  HZN32MID url = HZN32MIDFromIndex(code);
  if (url == kNoMID) return;
  if (iMID != kNoMID) ActionPerform(iMID, type, url, kNoMID, extra);
  // The event's use of the text is dropped even when there was no interaction to perform the
  // action on.
  HZN32MemDecUseCount(url);
}

// A record of handles posted with class 130 or 131.
struct GoRecord {
  // Bit 0x80 makes RunGoRecord spawn a child instead of going in place.
  uint32_t flags;
  uint32_t url;
  uint32_t body;
  // Must stay the last field: the record of class kClassGoData is only the 12 bytes before it.
  uint32_t contentType;
};

// A length of 0 still gives a handle, to an empty block; kNoMID means the allocation failed.
HZN32MID CopyBytes(const void* data, int32_t length) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(length), 0);
  if (mid != kNoMID && length > 0) std::memcpy(HZN32GetMIDData(mid), data, static_cast<size_t>(length));
  return mid;
}

void RunGoRecord(uint16_t eventClass, uint32_t code) {
  HZN32MID record = HZN32MIDFromIndex(code);
  if (record == kNoMID) return;
  GoRecord r{};
  // The event class decides how many bytes the block has, 16 with a content type and 12 without.
  // Reading 16 from a short record would run past its end.
  std::memcpy(&r, HZN32GetMIDData(record), eventClass == kClassGoWithBody ? 16 : 12);
  // Only the record's own block goes here. The uses of the url, body and type it names now belong
  // to this function and are dropped at the end.
  HZN32MemDecUseCount(record);
  HZN32MID url = HZN32MIDFromIndex(r.url);
  HZN32MID body = HZN32MIDFromIndex(r.body);
  HZN32MID type = eventClass == kClassGoWithBody ? HZN32MIDFromIndex(r.contentType) : kNoMID;
  int action = (r.flags & 0x80) != 0 ? kActionSpawn : kActionGo;
  if (eventClass == kClassGoWithBody) {
    HZN32MID headers = kNoMID;
    if (type != kNoMID) headers = HeaderListSetId(kNoMID, kHeaderContentType, HandleText(type).c_str());
    // A post with a body goes to the root, while the other class acts on the current interaction.
    HZN32MID root = BrowserGetRoot();
    if (root != kNoMID) ActionPerformPost(root, action, url, body, headers, 0);
    HeaderListFree(headers);
  } else {
    HZN32MID iMID = Current();
    if (iMID != kNoMID) ActionPerform(iMID, action, url, kNoMID, 0);
  }
  HZN32MemDecUseCount(url);
  HZN32MemDecUseCount(body);
  HZN32MemDecUseCount(type);
}

// The history entry `number` of the root's context (at most its last one),
// reached as a step from the shown entry.
void HistoryJumpTo(uint32_t number) {
  HZN32MID root = BrowserGetRoot();
  const int count = BrowserHistoryCount();
  if (root == kNoMID || count <= 0) return;
  // Compared as unsigned, so a huge number ends at the last entry instead of turning negative.
  // With 5 entries and entry 2 shown, number 9 gives target 4 and a step of 2.
  const int target = number >= static_cast<uint32_t>(count) ? count - 1 : static_cast<int>(number);
  const int step = target - BrowserHistoryIndex();
  if (step != 0) InteractionHistoryJump(root, step);
}

// 1 when an interaction of the browser still shows a page or loads one.
bool AnyInteractionBusy() {
  // Looks at the root first and then at each child slot; one busy interaction is enough.
  if (InteractionIsBusy(BrowserGetRoot())) return true;
  for (int type = 0; type < kMaxChildrenIMID; ++type) {
    if (InteractionIsBusy(InteractionGetChild(type))) return true;
  }
  return false;
}

void IdleLoop() {
  HZN32MID current = Current();
  if (current != kNoMID && !Loading(current)) NavIdleStep(current);
  // Loading is asked again because the idle step above may just have started a reload.
  if (current == kNoMID || !Loading(current)) browser_Neighbours().MmcContinue();
  BrowserUpdateCurrent();
}

}  // namespace

// `taken` tells the caller that the key was used up; `value` is set only for the codes 196 to 204.
// A key that is not taken makes NavHandleEvent return 0.
KeyResult InteractionHandleKey(HZN32MID iMID, uint32_t code) {
  KeyResult r{0, 0};
  if (iMID == kNoMID) return r;
  // Holds the interaction until the return, since handling a key can close children or end the
  // root.
  InteractionUse keep(iMID);
  // 22 codes map onto the binding indexes 1 to 22: 146 gives 1 and 167 gives 22, just below
  // kEventHelp.
  if (code >= 146 && code <= 167) {
    Fire(iMID, static_cast<int>(code) - 146 + kEventSoftkeyFirst);
    r.taken = 1;
    return r;
  }
  switch (code) {
    case 168:
    case 238:
      // With no next entry the key is left untaken. During a load it is taken, but the card's next
      // binding is not fired.
      if (!NavQueryCommand(static_cast<int>(code))) return r;
      r.taken = 1;
      if (Loading(iMID)) {
        browser_DevOps().DevKeyLegal(238, 0);
      } else {
        Fire(iMID, kEventNext);
      }
      return r;
    case 177:
    case 178:
    case 179:
      // The codes 177, 178 and 179 fire the bindings 28, 29 and 30.
      Fire(iMID, 28 + static_cast<int>(code) - 177);
      r.taken = 1;
      return r;
    case 180:
      ActionPerform(iMID, kActionRefresh, kNoMID, kNoMID, kActionFromUser);
      r.taken = 1;
      return r;
    case 181:
    case 244:
      Fire(iMID, kEventFocus);
      r.taken = 1;
      return r;
    case 195:
      // Only the start of the address is compared, so an alerts page with anything after
      // kUrlAlerts is not opened a second time.
      if (std::strncmp(HandleText(InteractionGetUrlMID(iMID)).c_str(), kUrlAlerts, std::strlen(kUrlAlerts)) != 0) {
        GoText(iMID, kActionSpawn, kUrlAlerts);
      }
      r.taken = 1;
      return r;
    case 208:
      Fire(iMID, kEventOptions);
      r.taken = 1;
      return r;
    case 209: {
      // Stop: the children go, then the root's end (which leaves the
      // browser, dropping the root's pending go with it).
      HZN32MID root = BrowserGetRoot();
      for (int type = 0; type < kMaxChildrenIMID; ++type) {
        if (InteractionGetChild(type) != kNoMID) InteractionSetChild(type, kNoMID, 1);
      }
      if (root != kNoMID) ActionPerform(root, kActionEnd, kNoMID, kNoMID, kActionFromUser);
      r.taken = 1;
      return r;
    }
    case 224:
      // Deletes only while nothing is loading; otherwise the key falls through and works like the
      // back key, stopping the load.
      if (!Loading(iMID) && !AnyLoading()) {
        Fire(iMID, kEventDelete);
        r.taken = 1;
        return r;
      }
      [[fallthrough]];
    case 145:
    case 229:
      r.taken = 1;
      // The first case that fits wins: a load of this interaction is replaced by its current
      // entry, loads elsewhere are cancelled in the children and then the root, and only an idle
      // browser goes back.
      if (Loading(iMID)) {
        ActionPerform(iMID, kActionRedisplayEntry, kNoMID, kNoMID, kActionFromUser);
      } else if (AnyLoading()) {
        for (int type = 0; type < kMaxChildrenIMID; ++type) {
          HZN32MID child = InteractionGetChild(type);
          if (Loading(child)) InteractionCancelGo(child);
        }
        HZN32MID root = BrowserGetRoot();
        if (Loading(root)) InteractionCancelGo(root);
      } else if (!Fire(iMID, kEventPrev)) {
        // No prev binding on the card: the prev task itself.
        ActionPerform(iMID, kActionPrev, kNoMID, kNoMID, kActionFromUser);
      }
      return r;
    case 225:
      // The key counts as taken even when the home command is not available.
      if (NavQueryCommand(225)) ActionPerform(iMID, kActionHome, kNoMID, kNoMID, kActionFromUser);
      r.taken = 1;
      return r;
    case 230:
      r.taken = 1;
      if (!Fire(iMID, kEventHelp)) {
        browser_Neighbours().GoErrorPage(iMID, kResourceNoHelp);
      }
      return r;
    default:
      // The codes give 1 to 9: 196 becomes 1 and 204 becomes 9.
      if (code >= 196 && code <= 204) {
        r.taken = 1;
        r.value = static_cast<int>(code) - 195;
      }
      return r;
  }
}

// Answers 1 when the command is available and 0 when not. The user interface is asked first; a
// negative answer or one with bit 0x8000 leaves the decision to the rules below.
int NavQueryCommand(int code) {
  int answer = browser_Neighbours().UIQueryCommand(code);
  if (answer >= 0 && (answer & 0x8000) == 0) return answer != 0 ? 1 : 0;
  HZN32MID iMID = Current();
  switch (code) {
    case 145:
    case 229: {
      if (iMID == kNoMID) return 0;
      WMLActivation before{};
      bool earlier = HistoryGetEntry(iMID, 0, -1, &before) != 0;
      // Back is also available without an earlier entry while something loads, because the key
      // then cancels the load.
      return earlier || AnyLoading() ? 1 : 0;
    }
    case 168:
    case 238: {
      if (iMID == kNoMID) return 0;
      WMLActivation after{};
      return HistoryGetEntry(iMID, 0, 1, &after) != 0 ? 1 : 0;
    }
    case 209:
      return AnyLoading() ? 1 : 0;
    case 224:
      return AnyLoading() ? 1 : 0;
    case 225:
      if (iMID == kNoMID) return 0;
      // Home is refused when `state` has both 0x20 and 0x02, or when `state2` has 0x04. A state of
      // 0x22 gives 0; 0x20 alone with a clear `state2` gives 1.
      return (WI(iMID)->state & 0x20) != 0 && (WI(iMID)->state & 0x02) != 0 ? 0 : (WI(iMID)->state2 & 0x04) != 0 ? 0 : 1;
    case 234:
      return Loading(iMID) ? 1 : 0;
    default:
      return 1;
  }
}

void NavIdleStep(HZN32MID iMID) {
  std::string reload;
  // Taking the address out first means that one request leads to one reload at most.
  reload.swap(gPendingReload);
  if (!InteractionAnyChildFlagged() && gStatusRequested) {
    gStatusRequested = 0;
    HZN32MID url = MemNewStringMID("device:status?x=r");
    HZN32MID child = ChildCreate(kChildStatus, url);
    HZN32MemDecUseCount(url);
    (void)child;
    return;
  }
  // The address is compared again because the user may have moved to another page since the
  // request; the request is then dropped.
  if (!reload.empty() && iMID != kNoMID && reload == HandleText(InteractionGetUrlMID(iMID))) {
    ActionPerform(iMID, kActionReload, kNoMID, kNoMID, 0);
  }
}

// Starts no load itself: it notes the address and asks for an idle step, where NavIdleStep
// performs the reload. A later call replaces an address still waiting.
void NavReloadIfCurrent(HZN32MID url) {
  HZN32MID iMID = Current();
  if (iMID == kNoMID || url == kNoMID) return;
  std::string text = HandleText(url);
  if (text != HandleText(InteractionGetUrlMID(iMID))) return;
  gPendingReload = text;
  browser_Neighbours().NavIdlePost();
}

// Returns 1 once the event is queued. From then on the record owns the url, body and type handles,
// and RunGoRecord releases them.
int PostGoWithBody(int flag, const char* url, const char* contentType, int32_t typeLength, const void* body,
                   int32_t bodyLength) {
  if (url == nullptr || typeLength < 0 || bodyLength < 0) return 0;
  GoRecord r{};
  // Keeps two flag bits; RunGoRecord tests 0x80 of them.
  r.flags = static_cast<uint32_t>(flag) & 0xC0;
  r.url = HZN32MIDIndex(MemNewStringMID(url));
  r.body = HZN32MIDIndex(body != nullptr ? CopyBytes(body, bodyLength) : kNoMID);
  // The type need not end in NUL: at most typeLength characters are read, and an earlier NUL ends
  // it.
  std::string type = contentType != nullptr ? std::string(contentType, strnlen(contentType, static_cast<size_t>(typeLength)))
                                            : std::string();
  r.contentType = HZN32MIDIndex(type.empty() ? kNoMID : MemNewStringMID(type.c_str()));
  HZN32MID record = CopyBytes(&r, sizeof r);
  // A result other than 0 from EventPost means that no event will come to release the handles, so
  // all four are dropped here.
  if (record == kNoMID || browser_Neighbours().EventPost(kClassGoWithBody, HZN32MIDIndex(record)) != 0) {
    HZN32MemDecUseCount(HZN32MIDFromIndex(r.url));
    HZN32MemDecUseCount(HZN32MIDFromIndex(r.body));
    HZN32MemDecUseCount(HZN32MIDFromIndex(r.contentType));
    HZN32MemDecUseCount(record);
    return 0;
  }
  return 1;
}

int PostGo(int flag, const char* url, const void* data, int32_t length) {
  if (url == nullptr || length < 0) return 0;
  GoRecord r{};
  r.flags = static_cast<uint32_t>(flag) & 0x80;
  r.url = HZN32MIDIndex(MemNewStringMID(url));
  r.body = HZN32MIDIndex(data != nullptr ? CopyBytes(data, length) : kNoMID);
  // Copies only the first three fields. The 12 must agree with the size RunGoRecord reads for
  // kClassGoData.
  HZN32MID record = CopyBytes(&r, 12);
  if (record == kNoMID || browser_Neighbours().EventPost(kClassGoData, HZN32MIDIndex(record)) != 0) {
    HZN32MemDecUseCount(HZN32MIDFromIndex(r.url));
    HZN32MemDecUseCount(HZN32MIDFromIndex(r.body));
    HZN32MemDecUseCount(record);
    return 0;
  }
  return 1;
}

namespace {

void PrefetchDone(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  ActionDecUseCount(action);
}
// Both entries are the same function, so the action's use is dropped whichever of them is called.
const KitBlockTable kPrefetchTable = {PrefetchDone, PrefetchDone};

}  // namespace

// Requests in advance the addresses that the deck's head names with rel "next", without touching
// the page shown. A deck that does not open is skipped silently.
void LinkPrefetchNext(HZN32MID iMID, HZN32MID deck) {
  if (iMID == kNoMID || deck == kNoMID) return;
  WmlDeck d;
  if (!d.Open(deck)) return;
  std::vector<std::string> hrefs;
  WbxmlPos head = d.Child(d.Root(), "head");
  for (WbxmlPos e : d.Children(head)) {
    std::string rel, href;
    // The match is exact and needs an href too; "Next" or an element without an address is passed
    // over. All addresses are collected before the first request is submitted.
    if (d.Attribute(e, "rel", &rel) && rel == "next" && d.Attribute(e, "href", &href)) hrefs.push_back(href);
  }
  for (const std::string& href : hrefs) {
    HZN32MID url = GoUrlResolve(iMID, MemNewStringMID(href.c_str()), nullptr, nullptr);
    HZN32MID action = ActionNew();
    if (action == kNoMID) {
      // No action exists to hold the resolved address, so its use is dropped here and the next one
      // is tried.
      HZN32MemDecUseCount(url);
      continue;
    }
    KitAction* a = ActionAt(action);
    // From here the action holds the address, which is why no later path releases it separately.
    a->request.url.set(url);
    a->cacheFlags = kCacheReloadAll;
    // A page that names itself as its next one is also revalidated.
    if (HandleText(url) == HandleText(InteractionGetUrlMID(iMID))) a->cacheFlags |= kCacheRevalidate;
    a->block.set(&kPrefetchTable);
    HZN32MID referer = RefererFor(iMID, url, 0);
    if (referer != kNoMID) {
      ActionAt(action)->request.headers.set(HeaderListSet(kNoMID, "Referer", HandleText(referer).c_str()));
      HZN32MemDecUseCount(referer);
    }
    // When the submit is refused the action is released here; otherwise PrefetchDone does it when
    // the request is over.
    if (NavRequestSubmit(action) != 0) ActionDecUseCount(action);
  }
}

// Leaves the browser: stops the current load, takes the windows down and lets the other parts
// finish. The current interaction is held throughout, because these steps still refer to it at the
// end.
void BrowserDeactivate() {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID current = Current();
  InteractionUse keep(current);
  if (current != kNoMID) {
    WI(current)->state &= static_cast<uint8_t>(~kStateActivating);
    if (Loading(current)) InteractionCancelGo(current);
  }
  const bool shown = UIGetTopWindow() != nullptr;
  // Hiding the windows and ending the page group happen only if a window is shown; the steps after
  // this block run every time.
  if (shown) {
    UIShowWindows(kNoMID, 0, 0);
    ShowForget();
    ShowEnd();
    BrowserEndPageGroup(1);
  }
  n.MmcContextReset();
  if (current != kNoMID) n.PageImagesEnd(current);
  n.AutofillFlush();
  n.CookieJarSave();
  // The device is told even when no window is left: a child's notice
  // arrives after its window went.
  browser_DevOps().DevDeactivate();
}

// Returns 1 when the event was used up and 0 when the caller's own handling should go on. Cases
// that break also refresh the current interaction at the end; those that return 0 skip that.
int NavHandleEvent(uint16_t eventClass, uint32_t code) {
  HZN32MID root = BrowserGetRoot();
  switch (eventClass) {
    case 1: {
      KeyResult r = InteractionHandleKey(Current(), code);
      if (!r.taken) return 0;
      break;
    }
    case 2:
      return 0;  // characters go to the window manager's default
    case 8:
    case 92:
      // A language change: the texts of the new language and predictive
      // text restarted in it; the API layer then resets the root.
      ResourceTableReset();
      ResourceTableSelect();
      browser_DevOps().DevP9Close();
      browser_DevOps().DevP9Init();
      // The 0 is needed so that the API layer still sees the event.
      return 0;
    case 12:
      GoPosted(root, kActionOnThrowTask, code, 0);
      break;
    case 26:
      browser_Neighbours().EventPost(0, 5);
      // The text handle in `code` is passed on and not released here; the event of class 102 gives
      // it to GoPosted, which drops its use.
      browser_Neighbours().EventPost(102, code);
      break;
    case 38:
      PageCharsetOverride(static_cast<uint16_t>(code));
      break;
    case kClassCacheGroupClear:
      // Group numbers are shifted by 30, so code 2 clears group 32.
      browser_Neighbours().CacheClearGroup(static_cast<int>(code) + 30);
      browser_Neighbours().EventPost(kClassCacheCleared, 0);
      break;
    case 40:
      // Code 2 stops the root's load and counts as handled even when nothing is loading; code 16
      // steps back. Other codes, or a missing root, are left to the caller.
      if (code == 2 && root != kNoMID) {
        if (Loading(root)) InteractionCancelGo(root);
      } else if (code == 16 && root != kNoMID) {
        ActionPerform(root, kActionBackWithin, kNoMID, kNoMID, 0);
      } else {
        return 0;
      }
      break;
    case 42:
      if (code != 0) return 0;
      if (root != kNoMID) ActionPerform(root, kActionReloadOrigin, kNoMID, kNoMID, kActionFromUser);
      break;
    case kClassWindowValue:
      UISetFocusValue(static_cast<int32_t>(code));
      break;
    case kClassBrowserExit:
      BrowserDeactivate();
      break;
    case kClassChildNotice: {
      // A child closed or changed: the browser leaves unless the child of
      // that kind still works, or another of its pages is still shown.
      HZN32MID child = code < static_cast<uint32_t>(kMaxChildrenIMID) ? InteractionGetChild(static_cast<int>(code)) : kNoMID;
      if (child != kNoMID && InteractionIsBusy(child)) break;
      if (AnyInteractionBusy()) break;
      BrowserDeactivate();
      break;
    }
    case kClassHistoryJump:
      HistoryJumpTo(code);
      break;
    case kClassTimerWake:
    case kClassNavIdle:
      // IdleLoop updates the current interaction itself, so returning past the common end loses
      // nothing.
      IdleLoop();
      return 0;  // the kit's own idle handling goes on
    case 97:
      GoPosted(root, kActionGo, code, kActionFromUser);
      break;
    // Message dialogs; 117 carries the text of a refused text entry.
    case 115:
      // The upper half of the first number picks the card: 65537 is 0x10001, kind 1, "error",
      // while 113 has an upper half of 0 and shows "info". The event's code is the id of the
      // message text.
      DialogPost(65537, 0, code);
      break;
    case 116:
      DialogPost(65616, 1, code);
      break;
    case 117:
      DialogPost(113, 2, code);
      break;
    case 122:
      DialogPost(65556, 1, code);
      break;
    case 102:
      GoPosted(root, kActionScriptGo, code, 0);
      break;
    case kClassGoWithBody:
    case kClassGoData:
      RunGoRecord(eventClass, code);
      break;
    default:
      return 0;
  }
  BrowserUpdateCurrent();
  return 1;
}

void NavEngineInit() {
  // Works on a copy that replaces the whole table when installed. An entry installed by others
  // between the two steps would be lost, so ShowInstall is called afterwards.
  BrowserNeighbours n = browser_Neighbours();
  n.ActionPerform = ActionPerform;
  n.TaskRun = TaskRun;
  n.FormTaskRun = FormTaskRun;
  n.UrlNormalise = GoUrlNormalise;
  n.NavHandleEvent = NavHandleEvent;
  n.ResourceLookup = [](uint16_t id, uint32_t* length) { return ResourceLookup(id, length); };
  browser_InstallNeighbours(n);
  ShowInstall();
}
