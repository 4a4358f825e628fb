/*
 * Puts the top interaction's page on the screen and fetches what it needs. ShowTop offers the root
 * and its child windows to showIterate, then presents the winner, starting over when its show
 * event has navigated elsewhere. Pictures and style sheets are fetched by counted requests whose
 * end functions lower the counts and pass the data on. The card timer, the splash steps and the
 * limits share the one state gShow, which ShowInstall sets up before the timers and the display
 * step are used.
 */
#include "handset_app/browser/nav/show.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/nav/engine.h"
#include "handset_app/browser/nav/go_request.h"

namespace {

ShowContext gShow{};

void Assert(bool ok, uint16_t line, const char* expression) {
  if (!ok) BrowserAssertFailed(kShowFile, line, expression);
}

void CardTimerExpired(uint32_t user, uint32_t id) {
  // A timer that was stopped or replaced may still report; only the current one counts.
  if (id != gShow.cardTimer) return;
  HZN32MID iMID = HZN32MIDFromIndex(user);
  if (iMID != kNoMID) WI(iMID)->activation.timerDelay = 0;
  gShow.cardTimer = 0;
  browser_Neighbours().EventPost(1, kKeyCardTimer);
}

// While ShowRequestImage submits: a picture answered at once goes back to
// its caller. One that arrives later is on the page only once the page is
// laid out again, which the last request in flight asks for.
bool g_imageRequesting = false;
bool g_imageArrived = false;

// Runs at the end of a picture request, answered or failed. It takes over the header list and
// gives back one use of the action.
void ImageRequestDone(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  HZN32MID iMID = ActionAt(action)->owner.get();
  Assert(iMID != kNoMID, __LINE__, "inter");
  int16_t inFlight = 0;
  if (iMID != kNoMID) {
    int16_t& count = WI(iMID)->user.imageRequestCount;
    Assert(count > 0, __LINE__, "inter->user.imageRequestCount > 0");
    if (count > 0) --count;
    inFlight = count;
  }
  KitAction* a = ActionAt(action);
  // Status 300 is still accepted, 304 is not, and an answer without a body stores nothing.
  if (a->status >= 200 && a->status <= 300 && a->body) {
    browser_Neighbours().ImageStoreRegister(a->body.get(), HandleText(a->request.url.get()).c_str(),
                                            HZN32GetMIDSize(a->body.get()));
    if (!g_imageRequesting) g_imageArrived = true;
  }
  // The interaction stays while the window manager lays its page out.
  if (iMID != kNoMID) InteractionIncUseCount(iMID);
  // The owner was read before this, since the action may be gone afterwards.
  ActionDecUseCount(action);
  if (iMID == kNoMID) return;
  // With two requests open, the first picture only sets the mark while one is left. When the
  // second ends, even by failing, the count is 0 and the page is laid out once for both.
  if (inFlight == 0 && g_imageArrived && !g_imageRequesting) {
    g_imageArrived = false;
    UIRefreshContent(iMID);
  }
  InteractionDecUseCount(iMID);
}

// The shown page's style sheet requests, each with the page (interaction
// and activation) it was made for and its escaped URL; the set holds one
// use of each action.
struct SheetFetch {
  HZN32MID iMID;
  uint32_t activation;
  std::string url;
  HZN32MID action;
};

// Built on first use, so it does not depend on the order in which other static objects are set up.
std::vector<SheetFetch>& Sheets() {
  static std::vector<SheetFetch> sheets;
  return sheets;
}

uint32_t ActivationOf(HZN32MID iMID) { return iMID != kNoMID ? WI(iMID)->activation.activationId : 0; }

// Forgets the requests made for any other page than the shown one.
void SheetsKeepOnly(HZN32MID iMID, uint32_t activation) {
  std::vector<SheetFetch>& sheets = Sheets();
  for (size_t i = 0; i < sheets.size();) {
    if (sheets[i].iMID == iMID && sheets[i].activation == activation) {
      // The index moves on only past a kept entry; after an erase the next entry has slid into the
      // same place.
      ++i;
      continue;
    }
    // The entry leaves the set before its use is given back, so the set never names an action it
    // no longer holds.
    HZN32MID action = sheets[i].action;
    sheets.erase(sheets.begin() + static_cast<std::ptrdiff_t>(i));
    ActionDecUseCount(action);
  }
}

bool SheetUsable(const KitAction* a) { return a->status >= 200 && a->status <= 300 && a->body; }

// The end of a style sheet request, answered or failed: the count of the
// interaction's requests falls, and the collection hears of it (a failed
// one too, so that the page is laid out again when it was the last).
void StyleSheetRequestDone(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  HZN32MID iMID = ActionAt(action)->owner.get();
  Assert(iMID != kNoMID, __LINE__, "inter");
  if (iMID != kNoMID) {
    int16_t& count = WI(iMID)->user.cssRequestCount;
    Assert(count > 0, __LINE__, "WIG(ShowContext.iMID).user.cssRequestCount > 0");
    if (count > 0) --count;
  }
  const KitAction* a = ActionAt(action);
  if (SheetUsable(a)) {
    HZN32MID body = a->body.get();
    // The text is read straight from the body, which stays alive because the action is released
    // only below.
    browser_Neighbours().StyleSheetArrived(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
  } else {
    browser_Neighbours().StyleSheetArrived(nullptr, 0);
  }
  // This is the request's own use. The one held by the set keeps the body at hand for later calls
  // of ShowRequestStyleSheet.
  ActionDecUseCount(action);
}

const KitBlockTable kSheetTable = {StyleSheetRequestDone, StyleSheetRequestDone};

void SplashStep(uint32_t, uint32_t) {
  // This timer has fired, and SplashStart refuses to begin while a timer is noted.
  gShow.splashTimer = 0;
  // With a version text the phase runs 1, 2, 3: two steps draw and the third ends the splash.
  // Without one it starts at 3 and the first step ends it.
  if (gShow.splashPhase == 1 || gShow.splashPhase == 2) {
    browser_DevOps().DevDrawSplash();
    ++gShow.splashPhase;
    gShow.splashTimer = TimerSetByIndex(kSplashStepMs, kTimerFuncSplash, 0);
    return;
  }
  gShow.splashDone = 1;
  BrowserNeighbours n = browser_Neighbours();
  if (gShow.pendingEvent65 != 0) n.EventPost(65, gShow.pendingEvent65);
  if (gShow.pendingEvent96 != 0) {
    n.EventPost(96, gShow.pendingEvent96);
    gShow.pendingEvent96 = 0;
  }
}

const KitBlockTable kImageTable = {ImageRequestDone, ImageRequestDone};

// Gives back the interaction use that a picture or style sheet request took when it set its owner.
void OwnerRelease(HZN32MID owner) { InteractionDecUseCount(owner); }

constexpr int kEventOnShow = 34;

HZN32MID NewWords(const std::vector<uint32_t>& words) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(words.size() * sizeof(uint32_t)), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), words.data(), words.size() * sizeof(uint32_t));
  return mid;
}

// The page's task list: the soft-key positions of the card's event table
// (entry 1 the accept position, empty without an accept `do`), so that
// soft-key entry k is the task that command 145 + k fires. A `do` bound to
// a typed event of its own ("prev", "next", the intrinsic events) is no
// soft key.
std::vector<uint32_t> TaskList(HZN32MID iMID) {
  std::vector<uint32_t> list = {0, 0};
  HZN32MID table = WI(iMID)->activation.eventTable.get();
  // A table that is missing or shorter than kEventTableSize words yields the two empty entries
  // instead of being read.
  if (table == kNoMID || HZN32GetMIDSize(table) < kEventTableSize * sizeof(uint32_t)) return list;
  const auto* words = static_cast<const uint32_t*>(HZN32GetMIDData(table));
  list.assign(words, words + kSoftkeyEntries);
  list[0] = 0;
  return list;
}

// The interaction's visibility: 0 while it shows no page; the root's page
// is level 1 and a child window's (a menu, a dialog) covers it at level 2.
int InteractionVisibility(HZN32MID iMID) {
  if (iMID == kNoMID) return 0;
  const InteractionActivation& a = WI(iMID)->activation;
  // An interaction needs both a current activation and a document; one that is still loading its
  // first page is not offered.
  if ((a.flags & kActivationCurrent) == 0 || !a.currentDocumentMID) return 0;
  return iMID == InteractionGetRoot() ? 1 : 2;
}

// Presents the top interaction: each activation is a new show, laid out
// afresh; 1 when a navigation started meanwhile.
int ShowContextStep(HZN32MID top) {
  if (top == kNoMID || UIGetContext() == nullptr) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  uint32_t generation = InteractionGeneration(top);
  n.EventPerform(top, kEventOnShow);
  // The show event can itself start a navigation. The page prepared here would then be out of
  // date, so ShowTop is told to choose again.
  if (InteractionGeneration(top) != generation) return 1;
  gShow.iMID = top;
  // Another page: its style collection is built afresh.
  static HZN32MID presented = kNoMID;
  static uint32_t presentedActivation = 0;
  // The handle alone is not enough: the same interaction gets a new activation for its next page.
  if (top != presented || ActivationOf(top) != presentedActivation) ShowSetStyleChanged(1);
  presented = top;
  presentedActivation = ActivationOf(top);
  SheetsKeepOnly(top, ActivationOf(top));
  const InteractionActivation& a = WI(top)->activation;
  HZN32MID deck = a.currentDocumentMID.get();
  uint32_t card = a.card;
  uint32_t show = a.activationId;
  // The picture count applies to one show, so each starts with the full allowance.
  WI(top)->user.imageCount = 0;
  LinkPrefetchNext(top, deck);
  HZN32MID tasks = NewWords(TaskList(top));
  HZN32MID descriptors = HZN32AllocMID(sizeof(UIWindowDescriptor), 1);
  if (descriptors == kNoMID) {
    HZN32MemDecUseCount(tasks);
    return 0;
  }
  // Read again because the prefetch and the allocations ran since the first reading.
  deck = WI(top)->activation.currentDocumentMID.get();
  card = WI(top)->activation.card;
  auto* d = static_cast<UIWindowDescriptor*>(HZN32GetMIDData(descriptors));
  // Fields not set below are thus zero rather than whatever the block held.
  std::memset(d, 0, sizeof *d);
  d->content.set(top);
  d->type = kDescriptorPage;
  d->deck.set(deck);
  d->value = card;
  d->taskList.set(tasks);
  UIShowWindows(descriptors, 1, show);
  // The descriptor block and the task list are released separately.
  HZN32FreeMID(descriptors);
  HZN32MemDecUseCount(tasks);
  return 0;
}

}  // namespace

const ShowContext& ShowState() { return gShow; }

void ShowSetStyleChanged(int changed) {
  gShow.flags = static_cast<uint8_t>(changed ? gShow.flags | kShowStyleChanged : gShow.flags & ~kShowStyleChanged);
}

void ShowStyleSheetsDrop() {
  std::vector<SheetFetch> sheets;
  // The shared set is emptied first and the uses given back from the local copy, so code run by a
  // release finds no half-cleared set.
  sheets.swap(Sheets());
  for (const SheetFetch& f : sheets) ActionDecUseCount(f.action);
}

// Looks for the sheet among the page's own requests before starting a new one. A returned body
// carries a use for the caller; with kNoMID the result tells why there is none.
HZN32MID ShowRequestStyleSheet(HZN32MID url, int fetch, int* result) {
  int dummy = 0;
  int& r = result != nullptr ? *result : dummy;
  r = kSheetBadUrl;
  if (url == kNoMID) return kNoMID;
  const HZN32MID iMID = gShow.iMID;
  // Resolving consumes a use of the address, and the caller keeps its own, so one is added.
  HZN32MID resolved = GoUrlResolve(iMID, HZN32MemIncUseCount(url), nullptr, nullptr);
  const std::string text = HandleText(resolved);
  HZN32MemDecUseCount(resolved);
  std::string escaped;
  if (text.empty() || text == kBadUrl || !GoUrlEscape(text, &escaped)) return kNoMID;
  const uint32_t activation = ActivationOf(iMID);
  SheetsKeepOnly(iMID, activation);
  for (const SheetFetch& f : Sheets()) {
    if (f.url != escaped) continue;
    const KitAction* a = ActionAt(f.action);
    // A request still under way is reported as started, so asking again while the page is laid out
    // does not fetch the sheet twice.
    if (a->completion == 0) {
      r = kSheetStarted;
      return kNoMID;
    }
    if (SheetUsable(a)) {
      r = kSheetAvailable;
      return HZN32MemIncUseCount(a->body.get());
    }
    // A finished request without a usable sheet stays in the set, so the same page does not ask
    // for it over and over.
    r = kSheetNotFetched;
    return kNoMID;
  }
  r = kSheetNotFetched;
  // With fetch 0 the call only looks at what is there.
  if (!fetch || iMID == kNoMID) return kNoMID;
  HZN32MID action = ActionNew();
  HZN32MID urlMID = action != kNoMID ? MemNewStringMID(escaped.c_str()) : kNoMID;
  if (urlMID == kNoMID) {
    ActionDecUseCount(action);
    return kNoMID;
  }
  ActionAt(action)->request.url.set(urlMID);
  HZN32MID referer = RefererFor(iMID, urlMID, 0);
  if (referer != kNoMID) {
    ActionAt(action)->request.headers.set(HeaderListSet(kNoMID, "Referer", HandleText(referer).c_str()));
    HZN32MemDecUseCount(referer);
  }
  InteractionIncUseCount(iMID);
  KitAction* a = ActionAt(action);
  a->owner.set(iMID);
  a->ownerRelease.set(OwnerRelease);
  a->block.set(&kSheetTable);
  // Counted before submitting, because the request can end inside NavRequestSubmit, and its end
  // function expects a count above 0.
  ++WI(iMID)->user.cssRequestCount;
  // The new action's use is the request's (its end gives it back); the
  // set holds one more.
  ActionAddUse(action);
  Sheets().push_back({iMID, activation, escaped, action});
  if (NavRequestSubmit(action) != 0) {
    // Refused at once: not counted, not kept.
    int16_t& count = WI(iMID)->user.cssRequestCount;
    if (count > 0) --count;
    std::vector<SheetFetch>& sheets = Sheets();
    // Found by its action, not taken as the last entry, since the set may have changed during the
    // submission.
    for (size_t i = 0; i < sheets.size(); ++i) {
      if (sheets[i].action != action) continue;
      sheets.erase(sheets.begin() + static_cast<std::ptrdiff_t>(i));
      // The set's use goes here and the request's after the loop, as the end function is not going
      // to return it.
      ActionDecUseCount(action);
      break;
    }
    ActionDecUseCount(action);
    return kNoMID;
  }
  // A request answered at once gives its sheet now.
  a = ActionAt(action);
  HZN32MID body = a->completion != 0 && SheetUsable(a) ? HZN32MemIncUseCount(a->body.get()) : kNoMID;
  const bool done = a->completion != 0;
  // Three outcomes remain: a body is available now, a finished request without one is not fetched,
  // and an open one is started.
  r = body != kNoMID ? kSheetAvailable : done ? kSheetNotFetched : kSheetStarted;
  return body;
}

uint16_t ShowImageRequestLimit(uint32_t heapBytes) {
  uint32_t limit = 20;
  // One more request for each full 10000 bytes above 350000: 359999 bytes give 20, 360000 give 21
  // and 1000000 give 85.
  if (heapBytes > 350000) limit = 20 + (heapBytes - 350000) / 10000;
  // The count limit is 100 more and both are 16 bits.
  if (limit > 0xFFFFu - 100) limit = 0xFFFFu - 100;
  return static_cast<uint16_t>(limit);
}

// Resets the whole state, counts and timers included. The sheets are dropped first because they
// belong to the page being forgotten.
void ShowInit(uint32_t heapBytes) {
  ShowStyleSheetsDrop();
  gShow = ShowContext{};
  gShow.showEnabled = 1;
  gShow.heapBytes = heapBytes;
  gShow.imageRequestLimit = ShowImageRequestLimit(heapBytes);
  gShow.imageCountLimit = static_cast<uint16_t>(gShow.imageRequestLimit + 100);
}

// Tells whether the bytes still fit in half the heap. With a heap of 1000000, a first 400000 fits;
// another 100000 reaches 500000, which is not below the half, so the answer is 0 and the count
// starts again from nothing.
int ShowMemoryBudget(uint32_t bytes) {
  // Added in 64 bits, so a huge request cannot wrap round to a small total.
  uint64_t total = static_cast<uint64_t>(gShow.memBudgetUsed) + bytes;
  if (total < gShow.heapBytes / 2) {
    gShow.memBudgetUsed = static_cast<uint32_t>(total);
    return 1;
  }
  gShow.memBudgetUsed = 0;
  return 0;
}

void CardTimerStart(HZN32MID iMID, uint32_t ms) {
  if (iMID == kNoMID) iMID = gShow.iMID;
  // A delay of 0 starts nothing and leaves a running timer alone.
  if (ms == 0) return;
  if (gShow.cardTimer != 0) TimerCancel(gShow.cardTimer);
  // The timer carries the interaction's index, which CardTimerExpired turns back into a handle.
  gShow.cardTimer = TimerSetByIndex(ms, kTimerFuncCard, HZN32MIDIndex(iMID));
  gShow.cardTimerStart = browser_DevOps().DevGetTickCount();
  gShow.cardTimerMs = ms;
}

uint32_t CardTimerStop() {
  if (gShow.cardTimer == 0) return 0;
  uint32_t elapsed = browser_DevOps().DevGetTickCount() - gShow.cardTimerStart;  // wraps with the tick count
  // A timer of 5000 ms stopped after 1200 leaves 3800; one that is already overdue leaves 0.
  uint32_t left = elapsed < gShow.cardTimerMs ? gShow.cardTimerMs - elapsed : 0;
  TimerCancel(gShow.cardTimer);
  gShow.cardTimer = 0;
  return left;
}

void ShowBegin(HZN32MID iMID) {
  if (gShow.showActive) return;
  gShow.iMID = iMID;
  gShow.showActive = 1;
  // Resumes the card timer with what ShowEnd had saved, and clears the saved value so that it is
  // used once.
  if (gShow.savedTimerLeft != 0) {
    CardTimerStart(iMID, gShow.savedTimerLeft);
    gShow.savedTimerLeft = 0;
  }
  browser_Neighbours().NavIdlePost();
}

void ShowEnd() {
  if (!gShow.showActive) return;
  browser_DevOps().DevSecure(0);
  uint32_t left = CardTimerStop();
  // The field has 16 bits, so a longer rest is cut to 65535 ms instead of losing its upper bits.
  gShow.savedTimerLeft = static_cast<uint16_t>(left > 0xFFFF ? 0xFFFF : left);
  gShow.showActive = 0;
}

void ShowForget() {
  gShow.iMID = kNoMID;
  gShow.topMID = kNoMID;
  gShow.topLevel = 0;
  gShow.belowMID = kNoMID;
}

void ShowTop(HZN32MID) {
  // ShowInstall runs with a heap size of 0, so the real limits are set on the first show.
  if (gShow.heapBytes == 0) ShowInit(HZN32HeapBytes());
  // A page whose show event navigates causes another round. The bound keeps pages that send each
  // other on from looping here for ever.
  for (int round = 0; round < 10; ++round) {
    gShow.topMID = kNoMID;
    gShow.topLevel = 0;
    gShow.belowMID = kNoMID;
    HZN32MID root = InteractionGetRoot();
    if (root == kNoMID) return;
    // The root is offered first and the children after it, so a visible child window ends up as
    // the top.
    showIterate(root, InteractionVisibility(root));
    int types[kMaxChildrenIMID];
    int count = InteractionChildOrder(types);
    for (int i = 0; i < count; ++i) {
      HZN32MID child = InteractionGetChild(types[i]);
      showIterate(child, InteractionVisibility(child));
    }
    if (gShow.topMID == kNoMID || ShowContextStep(gShow.topMID) == 0) return;
  }
}

HZN32MID showIterate(HZN32MID iMID, int level) {
  // An interaction that shows nothing leaves the choice so far untouched.
  if (level == 0) return gShow.topMID;
  if (gShow.topMID != kNoMID) {
    gShow.belowMID = level < gShow.topLevel ? gShow.topMID : kNoMID;
  }
  gShow.topMID = iMID;
  gShow.topLevel = level;
  return iMID;
}

int IsSaveAsUrl(const char* url) {
  return url != nullptr && std::strncmp(url, kUrlSaveAs, std::strlen(kUrlSaveAs)) == 0 ? 1 : 0;
}

// Tries the picture store first, then the limits, and only then a request. Any picture returned
// carries a use for the caller. With counted 0 nothing is requested, and with mustShow a stored
// picture is passed over and fetched again.
HZN32MID ShowRequestImage(HZN32MID uriMID, HZN32MID iconMID, int counted, int mustShow, HZN32MID iMID, int* result) {
  int dummy = 0;
  int& r = result != nullptr ? *result : dummy;
  Assert(uriMID == kNoMID || iconMID == kNoMID, __LINE__, "uriMID == kNoMID || iconMID == kNoMID");
  std::string url;
  if (iconMID != kNoMID) {
    url = HandleText(iconMID);
    // Icons are drawn from the handset, never fetched.
    if (url.rfind(kIconPrefix, 0) == 0) {
      r = kImageNotFetched;
      return kNoMID;
    }
  } else if (uriMID != kNoMID) {
    HZN32MID resolved = GoUrlResolve(iMID != kNoMID ? iMID : gShow.iMID, HZN32MemIncUseCount(uriMID), nullptr, nullptr);
    url = HandleText(resolved);
    HZN32MemDecUseCount(resolved);
  }
  std::string escaped;
  if (url.empty() || url == kBadUrl || !GoUrlEscape(url, &escaped)) {
    r = kImageBadUrl;
    return kNoMID;
  }
  if (iMID == kNoMID) iMID = gShow.iMID;
  if (iMID == kNoMID) {
    r = kImageNoInteraction;
    return kNoMID;
  }
  uint32_t length = 0;
  // The escaped address is the key; ImageRequestDone registers pictures under the request's URL,
  // which is this same text.
  HZN32MID kept = browser_Neighbours().ImageStoreLookup(escaped.c_str(), &length);
  if (kept != kNoMID && !mustShow) {
    r = kImageAvailable;
    return HZN32MemIncUseCount(kept);
  }
  if (!counted) {
    r = kImageNotFetched;
    return kNoMID;
  }
  int16_t& images = WI(iMID)->user.imageCount;
  if (static_cast<uint16_t>(images) >= gShow.imageCountLimit) {
    gMaxImageCountExceeded = 1;
    r = kImageTooMany;
    return kNoMID;
  }
  // Raised before the request limit is tested, so each way out that creates no request lowers it
  // again.
  ++images;
  if (static_cast<uint16_t>(WI(iMID)->user.imageRequestCount) >= gShow.imageRequestLimit) {
    gMaxImageCountExceeded = 1;
    Assert(WI(iMID)->user.imageCount > 0, __LINE__, "WIG(iMID).user.imageCount > 0");
    if (WI(iMID)->user.imageCount > 0) --WI(iMID)->user.imageCount;
    r = kImageTooManyRequests;
    return kNoMID;
  }
  HZN32MID action = ActionNew();
  HZN32MID urlMID = action != kNoMID ? MemNewStringMID(escaped.c_str()) : kNoMID;
  if (urlMID == kNoMID) {
    ActionDecUseCount(action);
    --WI(iMID)->user.imageCount;
    r = kImageTooManyRequests;
    return kNoMID;
  }
  KitAction* a = ActionAt(action);
  a->request.url.set(urlMID);
  if (mustShow) a->cacheFlags |= kCacheReloadAll;
  if (IsSaveAsUrl(HandleText(InteractionGetUrlMID(iMID)).c_str())) a->cacheFlags |= kCacheRevalidate;
  HZN32MID referer = RefererFor(iMID, urlMID, 0);
  if (referer != kNoMID) {
    ActionAt(action)->request.headers.set(HeaderListSet(kNoMID, "Referer", HandleText(referer).c_str()));
    HZN32MemDecUseCount(referer);
  }
  InteractionIncUseCount(iMID);
  a = ActionAt(action);
  a->owner.set(iMID);
  a->ownerRelease.set(OwnerRelease);
  a->block.set(&kImageTable);
  // Raised before submitting, since a picture answered at once ends in ImageRequestDone during the
  // call.
  ++WI(iMID)->user.imageRequestCount;
  // One use belongs to the request and is given back at its end; the other keeps the action alive
  // until this function is done with it.
  ActionAddUse(action);
  const bool requesting = g_imageRequesting;
  g_imageRequesting = true;
  const int refused = NavRequestSubmit(action);
  // The former value is put back instead of false, so a call nested inside another submission does
  // not end the outer one's mark.
  g_imageRequesting = requesting;
  if (refused != 0) {
    // Refused at once: counted as finished without an image.
    --WI(iMID)->user.imageRequestCount;
    // No end function is expected after a refusal, so both uses are given back here.
    ActionDecUseCount(action);
    ActionDecUseCount(action);
    r = kImageNoImage;
    return kNoMID;
  }
  ActionDecUseCount(action);
  // A request answered at once (a local file, the cache) gives its picture.
  const HZN32MID answered = browser_Neighbours().ImageStoreLookup(escaped.c_str(), &length);
  // After a reload the store may still hold the old picture; the same handle as before is not
  // taken for the new answer.
  if (answered != kNoMID && answered != kept) {
    r = kImageAvailable;
    return HZN32MemIncUseCount(answered);
  }
  r = kImageStarted;
  return kNoMID;
}

void SplashStart(const char* versionText) {
  // A splash already running is not restarted.
  if (gShow.splashTimer != 0) return;
  gShow.splashPhase = versionText != nullptr && *versionText != '\0' ? 1 : 3;
  gShow.splashDone = 0;
  gShow.splashTimer = TimerSetByIndex(kSplashStepMs, kTimerFuncSplash, 0);
}

void SplashSetPendingEvents(uint32_t event65, uint32_t event96) {
  gShow.pendingEvent65 = event65;
  gShow.pendingEvent96 = event96;
}

void ShowInstall() {
  // The limits follow the kit's heap once it is started.
  ShowInit(0);
  // The timers are set by function index, so both functions are installed under the indexes that
  // CardTimerStart and SplashStart use.
  TimerFuncInstall(kTimerFuncCard, CardTimerExpired);
  TimerFuncInstall(kTimerFuncSplash, SplashStep);
  BrowserNeighbours n = browser_Neighbours();
  // The table is copied, one entry changed and the whole installed again, which keeps the entries
  // set by others.
  n.DisplayActivationStep = ShowTop;
  browser_InstallNeighbours(n);
}
