/*
 * Carries one page navigation from a URL or history step to the activated card. A navigation state
 * (document, history step, arrival event) and an action (the request) are built as a pair and
 * travel together; the starting functions take over the caller's use of both. If the document is
 * not at hand, the pair is parked in the interaction's go record with the pending bit set and the
 * request is submitted. The status callback then picks whole-body or streamed delivery, and the
 * delivery functions fill the parked state, clear the record and activate the copy. Record fields
 * are emptied before their handles are released, and owners are read again after a hand-over,
 * because a child's go can move to the root midway.
 */
#include "handset_app/browser/core/wml/go.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/core/wml/wml_check.h"

namespace {

// Yields WmlCheck's result, so a caller can either report a broken rule and carry on, as
// GoComplete does for the pending bit, or leave on it, as InteractionCancelGo does.
#define GO_CHECK(cond, text) WmlCheck((cond), kGoFile, __LINE__, text)

// Answers of a child's navigate callback: 0 keeps the go in the child, 1 drops it, 3 keeps it but
// moves it to the root once the response arrives. Any other value, such as the default 2 in
// InteractionStartGo, moves it to the root at once.
constexpr int kDecisionKeep = 0;
constexpr int kDecisionRefuse = 1;
constexpr int kDecisionKeepHandOver = 3;
constexpr int kActionExit = 28;
constexpr int kMessageSecurity = 20788;
constexpr int kMessageHistoryRejected = 5123;
constexpr int kMessageUnsupported = 5127;
constexpr uint16_t kClassHomeStored = 11;
constexpr uint16_t kClassCompiledWmlError = 116;
constexpr uint32_t kCodeCompiledWmlError = 8966;
constexpr uint8_t kRequestFlagsGo = 0x44;
constexpr uint8_t kFlags2Go = 0x40;
constexpr uint8_t kFlags2Restart = 0x02;
constexpr uint8_t kFlags2PluginOwner = 0x04;  // the owner is a plug-in info
constexpr uint8_t kKindGo = 1;
// A mask of three bits, tested for any one of them. 0x40 lies inside 0xE0, so a state carrying
// kNavNoRevalidate also counts as coming from history.
constexpr uint8_t kNavStateFromHistory = 0xE0;
constexpr uint8_t kNavNoRevalidate = 0x40;

// Takes over the caller's use of the new handle; pass kNoMID to clear the field. The field is set
// before the old handle is released, so it does not name a released handle in between.
void Replace(KitMID* field, HZN32MID mid) {
  HZN32MID old = field->get();
  field->set(mid);
  HZN32MemDecUseCount(old);
}

// A plain struct copy shares its three handles, so a copy that will be released on its own needs
// this call first.
void RequestAddUse(const KitRequestDesc& r) {
  HZN32MemIncUseCount(r.url.get());
  HZN32MemIncUseCount(r.postData.get());
  HZN32MemIncUseCount(r.headers.get());
}

// The record is blanked afterwards, so releasing it a second time meets only empty handles.
void RequestRelease(KitRequestDesc* r) {
  HZN32MemDecUseCount(r->url.get());
  HZN32MemDecUseCount(r->postData.get());
  HZN32MemDecUseCount(r->headers.get());
  *r = KitRequestDesc{};
}

// A navigation state in a handle of its own (it takes the state's uses).
HZN32MID StateNew(const WMLNavState& state) {
  // The state's uses are gone whether or not the allocation works: on failure they are released
  // through a copy, since the argument is const. The caller must not release the state again in
  // either case.
  HZN32MID mid = HZN32AllocMID(sizeof(WMLNavState), 1);
  if (mid == kNoMID) {
    WMLNavState copy = state;
    NavStateRelease(&copy);
    return kNoMID;
  }
  // Copies the handles byte for byte without adding uses; the new block now holds the ones the
  // caller had.
  std::memcpy(HZN32GetMIDData(mid), &state, sizeof state);
  return mid;
}

WMLNavState* StateAt(HZN32MID mid) { return mid != kNoMID ? static_cast<WMLNavState*>(HZN32GetMIDData(mid)) : nullptr; }

void StateFree(HZN32MID mid) {
  if (mid == kNoMID) return;
  // The handles are copied out because the block is freed first; the releases then run on the
  // copy.
  WMLNavState copy = *StateAt(mid);
  HZN32FreeMID(mid);
  NavStateRelease(&copy);
}

// Stored as an action's ownerRelease, it gives back the use that InteractionIncUseCount took when
// the interaction became the owner.
void OwnerRelease(HZN32MID owner) { InteractionDecUseCount(owner); }

// The entry a state's steps point at.
WMLActivation* StateEntry(HZN32MID iMID, const WMLNavState* state) {
  // The steps are kept as unsigned bytes and read back signed: a step of -1 is stored as 255 and
  // becomes -1 again here.
  return HistoryGetEntryInPlace(iMID, static_cast<int8_t>(state->contextStep), static_cast<int8_t>(state->historyStep));
}

// Whether a request with the repost bit must be fetched (1), else the
// entry's or the shown document serves it.
int HistoryCompare(HZN32MID iMID, WMLNavState* state, HZN32MID action) {
  const BrowserNeighbours& n = browser_Neighbours();
  if ((state->flags & kNavStateFromHistory) != 0) return 0;
  WMLActivation* entry = StateEntry(iMID, state);
  if (entry == nullptr) return 0;
  // An entry that still has its document, not marked for revalidation, serves the repost without a
  // request.
  if (entry->rootDoc.entity && (entry->rootDoc.flags & kDocInfoRevalidate) == 0) return 0;
  std::string entryUrl = HandleText(entry->request.url.get());
  // The entry is either without a document or marked for revalidation. If it is marked but is the
  // page now shown, the shown document will do; it is put in the state with a use of its own,
  // unless the state already has one.
  if (entry->rootDoc.entity && entryUrl == HandleText(InteractionGetEffectiveUrlMID(iMID))) {
    if (!state->doc.entity && WI(iMID)->activation.actionDoc) {
      state->doc = WI(iMID)->activation.currentDoc;
      n.DocInfoAddUse(&state->doc);
    }
    return 0;
  }
  // Uses are added before the action's old request is released, because both may hold the same
  // handles: InteractionHistoryJump fills the action from this very kind of entry.
  KitRequestDesc request = entry->request;
  RequestAddUse(request);
  KitAction* a = ActionAt(action);
  RequestRelease(&a->request);
  ActionAt(action)->request = request;
  return 1;
}

void SubmitGo(HZN32MID iMID, HZN32MID action) {
  if ((WI(iMID)->go.goFlags & kGoStoreHome) != 0) ActionAt(action)->requestFlags |= kRequestFlagStoreHome;
  // The go record gets a use of its own, so the caller still holds, and must drop, the one it came
  // with.
  ActionAddUse(action);
  WI(iMID)->go.pendingActionMID.set(action);
  // The action is recorded as pending before it is submitted, since GoError checks for that. A
  // refused submission takes the same path as a failed response, with -1 as its error.
  if (NavRequestSubmit(action) != 0) GoError(action, -1, kNoMID);
}

void ReplaceGo(HZN32MID iMID, const WMLNavState* state, const std::string& url) {
  navWMLInteraction* wi = WI(iMID);
  bool home = (state->context.flags & kEffectHome) != 0;
  // A go counts as a home navigation through the home bit of its context effect or by matching a
  // stored home URL. The second slot holds the address a home page was redirected to, so both
  // addresses are recognised.
  for (const KitMID& h : wi->homeUrl) {
    if (h && HandleText(h.get()) == url) home = true;
  }
  InteractionRequests& go = wi->go;
  go.goFlags = home ? (go.goFlags | kGoTargetsHome) : (go.goFlags & ~kGoTargetsHome);
  if (home) go.goFlags |= kGoHomeAsked;
  if ((go.goFlags & kGoPending) != 0) {
    // A retry whose pending action is also the saved prev's action only clears the go. Cancelling
    // would stop an action that the pending prev still holds.
    if ((go.goFlags & kGoRetry) != 0 && (go.prevFlags & kPrevPending) != 0 &&
        go.pendingActionMID.index == go.prevAction.index) {
      InteractionClearGo(iMID);
      browser_Neighbours().EndPageGroup(0);
    } else {
      InteractionCancelGo(iMID);
    }
  }
  // Both branches above must leave nothing pending, because SendGo overwrites the record's state
  // and action handles without releasing old ones.
  GO_CHECK((WI(iMID)->go.goFlags & kGoPending) == 0, "!WIG(iMID).go.public.pendingP");
}

void SendGo(HZN32MID iMID, WMLNavState* state, HZN32MID action) {
  const BrowserNeighbours& n = browser_Neighbours();
  // An internal service may answer the URL itself. The state is then activated at once and no
  // request is made, so the action is dropped unused.
  if (n.InternalServiceDispatch(iMID, state, action)) {
    ActionDecUseCount(action);
    InteractionActivate(iMID, state);
    NavStateRelease(state);
    return;
  }
  // The new owner's use is taken before the old owner is released; if both are the same
  // interaction, its count cannot drop to zero in between.
  InteractionIncUseCount(iMID);
  KitAction* a = ActionAt(action);
  ActionReleaseOwner(action);
  a = ActionAt(action);
  a->owner.set(iMID);
  a->ownerRelease.set(OwnerRelease);
  a->statusFn.set(GoStatus);
  a->requestFlags |= kRequestFlagsGo;
  a->flags2 |= kFlags2Go;
  a->kind = kKindGo;
  // A repost lets the history entry decide. Any other go fetches exactly when its state has no
  // document, so a step back to an entry that kept its document needs no request.
  bool fetch = (a->requestFlags & kRequestFlagRepost) != 0 ? HistoryCompare(iMID, state, action) != 0
                                                            : !state->doc.entity;
  a = ActionAt(action);
  if (fetch) {
    std::string url = HandleText(a->request.url.get());
    // A forward navigation to the URL already on screen asks the cache to revalidate, so following
    // a page's link to itself does not just show the stored copy again.
    if ((state->flags & kNavNoRevalidate) == 0 && state->events.eventIndex == static_cast<uint32_t>(kEventOnEnterForward) &&
        url == HandleText(InteractionGetUrlMID(iMID))) {
      a->cacheFlags |= kCacheRevalidate;
    }
    n.PageImagesEnd(iMID);
    n.EndPageGroup(0);
    InteractionStepGoSerial(iMID);
    // StateNew takes over the state's handles. Blanking the caller's copy next keeps a later
    // release from dropping them twice.
    HZN32MID pending = StateNew(*state);
    *state = WMLNavState{};
    WI(iMID)->go.goState.set(pending);
    WI(iMID)->go.goFlags |= kGoPending;
    SubmitGo(iMID, action);
    ActionDecUseCount(action);
    return;
  }
  // The action already has its body, so the go is recorded as pending and completed as a 200
  // response. The local use of the action moves into the record here, which is why no
  // ActionDecUseCount follows, unlike in the fetch branch, where SubmitGo adds one.
  if (a->body) {
    WI(iMID)->go.pendingActionMID.set(action);
    InteractionStepGoSerial(iMID);
    HZN32MID pending = StateNew(*state);
    *state = WMLNavState{};
    WI(iMID)->go.goState.set(pending);
    WI(iMID)->go.goFlags |= kGoPending;
    GoComplete(action, 200, kNoMID);
    return;
  }
  // The state brought its document, so it is activated directly and the action is not needed.
  ActionDecUseCount(action);
  InteractionActivate(iMID, state);
  NavStateRelease(state);
}

void IssueGo(HZN32MID iMID, WMLNavState* state, HZN32MID action) {
  // The stage stays nonzero while the go is being issued. GoError performs the exit action only at
  // stage 0, so a submission that fails right here does not trigger it.
  WI(iMID)->goStage = 2;
  // Must come before the text is read: ReplaceGo compares the URL with the stored home URLs and
  // needs the normalised form.
  browser_Neighbours().UrlNormalise(ActionAt(action)->request.url.get());
  std::string url = HandleText(ActionAt(action)->request.url.get());
  ReplaceGo(iMID, state, url);
  SendGo(iMID, state, action);
  WI(iMID)->goStage = 0;
}

// A child's go moves to the root now.
HZN32MID HandOverNow(HZN32MID child, WMLNavState* state) {
  HZN32MID root = InteractionGetRoot();
  WI(root)->goStage = 1;
  const navWMLInteraction* ci = WI(child);
  // The retry bit, activating bit and return tag are read from the child before ChildrenClose
  // takes it out of its slot.
  uint32_t retry = ci->go.goFlags & kGoRetry;
  uint8_t activating = ci->state & kStateActivating;
  uint32_t tag = ci->returnTag;
  // A retry passes 0, which leaves the page group and the root's pending go alone, so that
  // ReplaceGo can still recognise the action to be taken up again.
  ChildrenClose(retry == 0 ? 1 : 0);
  navWMLInteraction* ri = WI(root);
  ri->go.goFlags = (ri->go.goFlags & ~kGoRetry) | retry;
  ri->state |= activating;
  // The child's return tag travels on with the state, in the data word of its context effect.
  state->context.dataWord = tag;
  return root;
}

}  // namespace

// GoStatus puts one of these tables on the action: the first receives a whole response or an
// error, the second receives content piece by piece.
const KitBlockTable kGoBlockTable = {GoComplete, GoError};
const KitStreamTable kGoStreamTable = {GoStreamStart, GoStreamData, GoStreamEnd};

// ---- Navigation states ----

void NavStateRelease(WMLNavState* state) {
  if (state == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  // Handles are copied out and cleared before the first release, so code reached through a release
  // sees an empty state. Steps, flags and the event index keep their values; a caller that wants a
  // blank state assigns one itself, as NavStateLoad does.
  WMLNavState s = *state;
  state->doc = KitDocInfo{};
  state->history.request = KitRequestDesc{};
  state->history.vars.index = state->history.fragment.index = state->history.pageObject.index = 0;
  state->events.values.index = state->events.exceptionName.index = state->events.actionArgument.index = 0;
  state->responseHeaders.index = 0;
  n.DocInfoRelease(&s.doc);
  HZN32MemDecUseCount(s.responseHeaders.get());
  RequestRelease(&s.history.request);
  HZN32MemDecUseCount(s.history.vars.get());
  HZN32MemDecUseCount(s.history.fragment.get());
  n.PageObjectRelease(s.history.pageObject.get());
  HZN32MemDecUseCount(s.events.values.get());
  HZN32MemDecUseCount(s.events.exceptionName.get());
  HZN32MemDecUseCount(s.events.actionArgument.get());
}

// Called on a struct copy that will be released separately. It must cover the same handles as
// NavStateRelease, so a handle added to one belongs in the other too.
void NavStateAddUse(WMLNavState* state) {
  if (state == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  n.DocInfoAddUse(&state->doc);
  RequestAddUse(state->history.request);
  HZN32MemIncUseCount(state->history.vars.get());
  HZN32MemIncUseCount(state->history.fragment.get());
  if (state->history.pageObject) n.PageObjectRetain(state->history.pageObject.get());
  HZN32MemIncUseCount(state->events.values.get());
  HZN32MemIncUseCount(state->events.exceptionName.get());
  HZN32MemIncUseCount(state->events.actionArgument.get());
  HZN32MemIncUseCount(state->responseHeaders.get());
}

void NavStateLoadCurrent(HZN32MID iMID, WMLNavState* state) {
  if (iMID == kNoMID || state == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  // The shown document gets its new use before the state's old one is released, since the two may
  // be the same document.
  KitDocInfo doc = WI(iMID)->activation.currentDoc;
  n.DocInfoAddUse(&doc);
  n.DocInfoRelease(&state->doc);
  state->doc = doc;
  WI(iMID)->activation.flags2 &= static_cast<uint8_t>(~(kActivationEnteredForward | kActivationEnteredBackward));
  RequestRelease(&state->history.request);
  Replace(&state->history.vars, kNoMID);
  n.PageObjectRelease(state->history.pageObject.get());
  state->history.pageObject.index = 0;
  // Zero steps and event index 0 make the state stand for staying on the shown card: no move in
  // the history and no arrival event. GoNoContent relies on this.
  state->history.step = 0;
  state->historyStep = 0;
  state->events.eventIndex = 0;
}

int NavStateLoad(HZN32MID iMID, WMLNavState* state, uint32_t kind, HZN32MID argument) {
  if (iMID == kNoMID || state == nullptr || state->contextStep == kNavStepInvalid) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  // Saved because the state is blanked below. A state starting at context step 1 can be loaded
  // twice: the first call takes the current document and leaves step 0, the second takes the saved
  // document and marks the state invalid, and the third returns 0.
  uint8_t contextStep = state->contextStep;
  NavStateRelease(state);
  *state = WMLNavState{};
  if (contextStep == 1) {
    state->doc = WI(iMID)->activation.currentDoc;
  } else {
    state->doc = WI(iMID)->activation.savedDoc;
    state->contextStep = kNavStepInvalid;
  }
  n.DocInfoAddUse(&state->doc);
  state->events.actionType = kind;
  // The state takes its own use of the argument; the caller keeps the one it has.
  state->events.actionArgument.set(HZN32MemIncUseCount(argument));
  return 1;
}

// Returns -1 without an action, otherwise the result of RequestSubmit, which SubmitGo reads as
// accepted when it is 0.
int NavRequestSubmit(HZN32MID action) {
  if (action == kNoMID) return -1;
  const BrowserNeighbours& n = browser_Neighbours();
  n.PageGroupBegin();
  KitAction* a = ActionAt(action);
  a->group = n.PageGroupGetId();
  // Either reload bit adds a no-cache header to the request. The returned list handle is stored
  // back because setting a header may yield a different handle.
  if ((a->cacheFlags & (kCacheReload | kCacheReloadAll)) != 0) {
    HZN32MID headers = HeaderListSetId(a->request.headers.get(), kHeaderCacheControl, "no-cache");
    ActionAt(action)->request.headers.set(headers);
  }
  // A request without a proxy goes through its URL's proxy.
  uint32_t proxy = 0;
  if (ActionAt(action)->proxy == 0) {
    proxy = n.ProxyForUrl(ActionAt(action)->request.url.get());
    ActionAt(action)->proxy = proxy;
  }
  int result = n.RequestSubmit(action);
  // The looked-up proxy is lent for the submission only. It is taken off the action if it is still
  // set there, and the use from the lookup is dropped. A proxy the action brought along is left
  // untouched, as the local value is then 0.
  if (proxy != 0) {
    if (ActionAt(action)->proxy == proxy) ActionAt(action)->proxy = 0;
    n.ProxyRelease(proxy);
  }
  return result;
}

// ---- The go ----

void InteractionGo(HZN32MID iMID, const char* url, HZN32MID body, int reload) {
  InteractionGoFlagged(iMID, url, body, reload, 0);
}

void InteractionGoFlagged(HZN32MID iMID, const char* url, HZN32MID body, int reload, uint8_t requestFlags) {
  if (iMID == kNoMID || url == nullptr) return;
  // Both steps are 1 and the event is the forward one: the go moves on to a new position and runs
  // the card's forward arrival.
  WMLNavState state{};
  state.contextStep = 1;
  state.historyStep = 1;
  state.history.step = 1;
  state.events.eventIndex = kEventOnEnterForward;
  // A fragment names the card; the request goes without it.
  std::string whole = url;
  // The split is at the first '#': "deck.wml#c2" gives the fragment "c2" and the request URL
  // "deck.wml".
  size_t hash = whole.find('#');
  if (hash != std::string::npos) {
    state.history.fragment.set(MemNewStringMID(whole.c_str() + hash + 1));
    whole.resize(hash);
  }
  state.history.request.url.set(MemNewStringMID(whole.c_str()));
  // A body turns the request into a POST. The state takes its own use of the body, so the caller
  // keeps and later drops its own.
  state.history.request.method = body != kNoMID ? kRequestPost : 0;
  state.history.request.postData.set(HZN32MemIncUseCount(body));
  state.requestType = body != kNoMID ? kRequestPost : 0;
  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    NavStateRelease(&state);
    return;
  }
  KitAction* a = ActionAt(action);
  // Action and state share the same request handles, so the action's copy needs its own uses; the
  // two are released at different times.
  a->request = state.history.request;
  RequestAddUse(a->request);
  if (reload) a->cacheFlags |= kCacheReload;
  a->requestFlags |= requestFlags;
  InteractionStartGo(iMID, &state, action);
}

int InteractionPrev(HZN32MID iMID) { return InteractionHistoryJump(iMID, -1); }

int InteractionHistoryJump(HZN32MID iMID, int entryStep) {
  if (iMID == kNoMID || entryStep == 0) return 0;
  // Only entries of the current context: a step past its end is refused.
  if (WI(iMID)->currentProcessContextIndex < 0) return 0;
  // With 4 entries and the current index 2, a step of -1 gives target 1 and is allowed, while a
  // step of 2 gives target 4 and is refused.
  const int target = WI(iMID)->currentProcessHistoryIndex + entryStep;
  if (target < 0 || target >= HistoryProcessEntryCount(iMID, WI(iMID)->currentProcessContextIndex)) return 0;
  WMLActivation before{};
  if (!HistoryGetEntry(iMID, 0, entryStep, &before)) return 0;
  WMLNavState state{};
  state.contextStep = 0;
  // Keeps only the low byte, so -1 is stored as 255 for StateEntry to read back as -1. The history
  // step keeps its sign in 16 bits.
  state.historyStep = static_cast<uint8_t>(entryStep);
  state.history.step = static_cast<int16_t>(entryStep);
  state.events.eventIndex = kEventOnEnterBackward;
  // The entry's document goes into the state with a use of its own. If the entry no longer has
  // one, SendGo sees an empty state and fetches the entry's request again.
  state.doc = before.rootDoc;
  browser_Neighbours().DocInfoAddUse(&state.doc);
  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    NavStateRelease(&state);
    return 0;
  }
  KitAction* a = ActionAt(action);
  a->request = before.request;
  RequestAddUse(a->request);
  InteractionStartGo(iMID, &state, action);
  // 1 means that the jump was started, not that its page is already shown; a fetch may still be
  // running or may have failed.
  return 1;
}

// Consumes the state's handles and one use of the action on every path, including the early
// returns, so callers release neither afterwards.
void InteractionStartGo(HZN32MID iMID, WMLNavState* state, HZN32MID action) {
  if (iMID == kNoMID || state == nullptr || action == kNoMID) {
    NavStateRelease(state);
    ActionDecUseCount(action);
    return;
  }
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(iMID);
  std::string url = HandleText(ActionAt(action)->request.url.get());
  navWMLInteraction* wi = WI(iMID);
  // The retry bit is set or cleared anew for each go, so it does not linger from an earlier one.
  // It matches by prefix: "device:retry" followed by more text counts as well.
  wi->go.goFlags = url.rfind("device:retry", 0) == 0 ? (wi->go.goFlags | kGoRetry) : (wi->go.goFlags & ~kGoRetry);
  // A repost of an entry whose document went sends its request again.
  if ((ActionAt(action)->requestFlags & kRequestFlagRepost) != 0 && (state->flags & kNavStateFromHistory) == 0) {
    const WMLActivation* entry = StateEntry(iMID, state);
    if (entry != nullptr && !entry->rootDoc.entity) {
      KitRequestDesc request = entry->request;
      // Two uses are taken because the same request goes into both the action and the state. With
      // the repost bit cleared, SendGo then decides by the state's document alone.
      RequestAddUse(request);
      RequestAddUse(request);
      KitAction* a = ActionAt(action);
      a->requestFlags &= static_cast<uint8_t>(~kRequestFlagRepost);
      RequestRelease(&a->request);
      ActionAt(action)->request = request;
      RequestRelease(&state->history.request);
      state->history.request = request;
      url = HandleText(request.url.get());
    }
  }
  WI(iMID)->goStage = 1;

  HZN32MID target = iMID;
  HZN32MID root = InteractionGetRoot();
  // Only a child has to settle where its go runs; the root skips this block and stays the target.
  if (iMID != root && root != kNoMID) {
    InteractionNavigateFn navigate = WI(iMID)->navigate.get();
    int decision = 2;
    if (navigate != nullptr) {
      HZN32MID urlMID = ActionAt(action)->request.url.get();
      // Without a callback, a child keeps a repost, a built-in scheme or its own current URL.
      // Anything else leaves the decision at 2 and goes to the root.
      decision = navigate(WI(iMID)->ownerData, iMID, urlMID);
    } else if ((ActionAt(action)->requestFlags & kRequestFlagRepost) != 0 || n.UrlIsBuiltInScheme(url.c_str()) ||
               url == HandleText(InteractionGetEffectiveUrlMID(iMID))) {
      decision = kDecisionKeep;
    }
    // A refused go leaves no trace: action and state are released, the stage returns to 0 and the
    // child is activated again.
    if (decision == kDecisionRefuse) {
      ActionDecUseCount(action);
      NavStateRelease(state);
      WI(iMID)->goStage = 0;
      InteractionReactivate(iMID);
      return;
    }
    if (decision == kDecisionKeepHandOver) {
      // The child sends the request itself. GoStatus, or GoComplete at the latest, sees this bit
      // and moves the pending go to the root.
      WI(iMID)->go.prevFlags |= kPrevHandOver;
    } else if (decision != kDecisionKeep) {
      WI(iMID)->goStage = 0;
      target = HandOverNow(iMID, state);
    }
  }
  InteractionHold keepTarget(target);
  uint32_t security = n.NavSecurityCheck(target, ActionAt(action)->request.url.get());
  // The go ends here once the prompt has been given the state and the action. ReplaceGo has not
  // run yet, so a go already pending in the target goes on undisturbed.
  if ((security & 0x8000u) != 0 && n.NavSecurityPromptOn()) {
    n.NavSecurityPrompt(target, kMessageSecurity, state, action);
    WI(target)->goStage = 0;
    ActionDecUseCount(action);
    NavStateRelease(state);
    return;
  }
  IssueGo(target, state, action);
  navWMLInteraction* ti = WI(target);
  // Nothing pending means that the page was shown at once or the submission failed, so there is no
  // response left to await.
  if ((ti->go.goFlags & kGoPending) == 0) ti->go.goFlags &= ~kGoAwaitingResponse;
  ti->goStage = 0;
}

void InteractionCancelGo(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  if (!GO_CHECK((WI(iMID)->go.goFlags & kGoPending) != 0, "WIG(iMID).go.public.pendingP")) return;
  HZN32MID action = WI(iMID)->go.pendingActionMID.get();
  // Cancelled before the go is cleared, because clearing drops the record's use of the action.
  if (action != kNoMID) browser_Neighbours().ActionCancel(action, 1);
  InteractionClearGo(iMID);
}

void ActionSetInteraction(HZN32MID action, HZN32MID iMID, int release) {
  if (action == kNoMID) return;
  HZN32MID old = ActionAt(action)->owner.get();
  if (old == iMID) return;
  // The new owner is given its use before the old one loses its own. The old owner is told the
  // index of its successor while it is still held; with release 0 its use is left to the caller.
  if (iMID != kNoMID) InteractionIncUseCount(iMID);
  KitAction* a = ActionAt(action);
  a->owner.set(iMID);
  a->ownerRelease.set(OwnerRelease);
  if (old != kNoMID) {
    InteractionNotifyFn notify = WI(old)->notify.get();
    if (notify != nullptr) notify(WI(old)->ownerData, HZN32MIDIndex(iMID));
    if (release) InteractionDecUseCount(old);
  }
  browser_Neighbours().NavIdlePost();
}

void NavGoFinish(HZN32MID iMID) {
  // Does nothing when no go is pending, so completion paths can call it freely. InteractionClearGo
  // itself treats that case as a broken rule.
  if (iMID != kNoMID && (WI(iMID)->go.goFlags & kGoPending) != 0) InteractionClearGo(iMID);
}

void InteractionClearGo(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  if (!GO_CHECK((WI(iMID)->go.goFlags & kGoPending) != 0, "inter->go.public.pendingP == kTrue")) return;
  InteractionHold keep(iMID);
  InteractionRequests& go = WI(iMID)->go;
  HZN32MID state = go.goState.get();
  HZN32MID action = go.pendingActionMID.get();
  // A dropped go's action answers no interaction any more, unless the go
  // is a retry that takes it up again.
  if (action != kNoMID && (go.goFlags & kGoRetry) == 0 && ActionAt(action)->owner.get() == iMID) {
    ActionSetInteraction(action, kNoMID, 1);
  }
  HZN32MID target = go.goTarget.get();
  // The record is emptied before anything is released, so code reached by the releases finds no
  // pending go and cannot clear it a second time.
  go.goState.index = go.pendingActionMID.index = go.goTarget.index = 0;
  go.goFlags &= ~kGoPending;
  go.prevFlags &= ~kPrevRestarted;
  StateFree(state);
  ActionDecUseCount(action);
  InteractionDecUseCount(target);
}

void InteractionStopNavigation(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  InteractionHold keep(iMID);
  // Forgets all home marks together with the stored home URLs below; otherwise the next go to one
  // of those URLs would still count as a home navigation.
  WI(iMID)->go.goFlags &= ~(kGoHome | kGoHomeAsked | kGoTargetsHome);
  if ((WI(iMID)->go.goFlags & kGoPending) != 0) InteractionCancelGo(iMID);
  for (KitMID& h : WI(iMID)->homeUrl) {
    HZN32MID old = h.get();
    h.index = 0;
    HZN32MemDecUseCount(old);
  }
  InteractionClearPendingPrev(iMID);
}

void ChildrenClose(int endGroup) {
  for (int type = 0; type < kMaxChildrenIMID; ++type) {
    if (InteractionGetChild(type) != kNoMID) InteractionSetChild(type, kNoMID, 1);
  }
  // With 0 only the children go. Otherwise the page group ends and the root's pending go is
  // cleared too, without cancelling its action.
  if (!endGroup) return;
  browser_Neighbours().EndPageGroup(1);
  HZN32MID root = InteractionGetRoot();
  if (root != kNoMID) NavGoFinish(root);
}

// ---- The pending prev ----

int InteractionSetPendingPrev(HZN32MID iMID, const WMLNavState* state, HZN32MID action) {
  if (iMID == kNoMID) return 0;
  InteractionRequests& go = WI(iMID)->go;
  // Returns 1 when the saved prev has been restarted. In that case the saved state is kept as it
  // is; an older one that was not restarted is dropped and replaced.
  int restarted = (go.prevFlags & kPrevRestarted) != 0 ? 1 : 0;
  if ((go.prevFlags & kPrevPending) != 0 && !restarted) InteractionClearPendingPrev(iMID);
  // Saves only while a go is pending. The record gets its own uses of the state and the action,
  // and the caller keeps its own.
  if ((WI(iMID)->go.prevFlags & kPrevPending) == 0 && (WI(iMID)->go.goFlags & kGoPending) != 0 && state != nullptr) {
    WMLNavState copy = *state;
    NavStateAddUse(&copy);
    HZN32MID saved = StateNew(copy);
    if (saved == kNoMID) return restarted;
    ActionAddUse(action);
    // The saved document is remembered so that InteractionRestartPrev can tell whether the page
    // has changed since.
    KitDocInfo doc = WI(iMID)->activation.savedDoc;
    browser_Neighbours().DocInfoAddUse(&doc);
    InteractionRequests& g = WI(iMID)->go;
    g.prevState.set(saved);
    g.prevAction.set(action);
    g.prevDocument = doc;
    g.prevFlags |= kPrevPending;
  }
  return restarted;
}

int InteractionRestartPrev(HZN32MID iMID) {
  if (iMID == kNoMID) return 0;
  InteractionRequests& go = WI(iMID)->go;
  // A prev is restarted only while the saved document is still the one noted when it was stored;
  // otherwise 0 is returned and nothing changes.
  if ((go.prevFlags & kPrevPending) == 0 || go.prevDocument.entity.index != WI(iMID)->activation.savedDoc.entity.index) {
    return 0;
  }
  InteractionHold keep(iMID);
  WI(iMID)->go.prevFlags |= kPrevRestarted;
  InteractionStepGoSerial(iMID);
  // Works on a copy with its own uses, since the saved prev stays in the record until
  // InteractionClearPendingPrev runs.
  WMLNavState copy = *StateAt(WI(iMID)->go.prevState.get());
  NavStateAddUse(&copy);
  HZN32MID action = WI(iMID)->go.prevAction.get();
  ActionAddUse(action);
  // The old go is dropped by hand. InteractionClearGo would also clear the restarted bit set above
  // and could take the owner off the action about to be restarted.
  if ((WI(iMID)->go.goFlags & kGoPending) != 0) {
    InteractionRequests& g = WI(iMID)->go;
    HZN32MID oldState = g.goState.get();
    HZN32MID oldAction = g.pendingActionMID.get();
    g.goState.index = g.pendingActionMID.index = 0;
    StateFree(oldState);
    ActionDecUseCount(oldAction);
  }
  HZN32MID pending = StateNew(copy);
  InteractionRequests& g = WI(iMID)->go;
  g.goState.set(pending);
  g.pendingActionMID.set(action);
  g.goFlags |= kGoPending;
  // The go record is complete before the restart, so callbacks of the restarted action find their
  // state and the pending bit.
  ActionAt(action)->flags2 |= kFlags2Restart;
  browser_Neighbours().ActionRestart(action);
  return 1;
}

void InteractionClearPendingPrev(HZN32MID iMID) {
  if (iMID == kNoMID || (WI(iMID)->go.prevFlags & kPrevPending) == 0) return;
  InteractionRequests& go = WI(iMID)->go;
  // The pending bit and the fields are cleared before the releases, as in InteractionClearGo, so a
  // nested call returns at once.
  go.prevFlags &= ~kPrevPending;
  HZN32MID state = go.prevState.get();
  HZN32MID action = go.prevAction.get();
  KitDocInfo doc = go.prevDocument;
  go.prevState.index = go.prevAction.index = 0;
  go.prevDocument = KitDocInfo{};
  StateFree(state);
  ActionDecUseCount(action);
  browser_Neighbours().DocInfoRelease(&doc);
}

// ---- Responses ----

namespace {

void PluginInfoRelease(HZN32MID info) { browser_Neighbours().PluginInfoDecUseCount(info); }

// The interaction a go action answers: its owner, or the owner's
// interaction when a plug-in info owns it.
HZN32MID StreamInteraction(HZN32MID action) {
  // The owner handle is of two kinds, told apart by kFlags2PluginOwner. Stream code must come
  // through here, because WI must not be given a plug-in info.
  KitAction* a = ActionAt(action);
  HZN32MID owner = a->owner.get();
  if (owner == kNoMID || (a->flags2 & kFlags2PluginOwner) == 0) return owner;
  return browser_Neighbours().PluginInfoInteraction(owner);
}

void ActionProxyRelease(HZN32MID action) {
  uint32_t proxy = ActionAt(action)->proxy;
  // Zeroed before the release, so a second call finds no proxy and does nothing.
  ActionAt(action)->proxy = 0;
  if (proxy != 0) browser_Neighbours().ProxyRelease(proxy);
}

// Streamed or handler content: the stream table, a plug-in info owning the
// action, and the page delivered with the content type only.
void StreamBegin(HZN32MID iMID, HZN32MID action, HZN32MID headers) {
  const BrowserNeighbours& n = browser_Neighbours();
  KitAction* a = ActionAt(action);
  // Setting one table and clearing the other leaves the action a single way of delivery.
  a->stream.set(&kGoStreamTable);
  a->block.set(nullptr);
  if (iMID == kNoMID) return;
  InteractionHold keep(iMID);
  HZN32MID info = n.PluginInfoCreate(iMID);
  if (info != kNoMID) {
    ActionReleaseOwner(action);
    a = ActionAt(action);
    a->owner.set(info);
    a->ownerRelease.set(PluginInfoRelease);
    a->flags2 |= kFlags2PluginOwner;
    // The info now has two holders, the action as its owner and the interaction's pluginInfoMID,
    // so it needs a second use beside the one from its creation.
    HZN32MemIncUseCount(info);
    n.PluginInfoSetUrl(info, HZN32MemIncUseCount(ActionAt(action)->request.url.get()));
  }
  navWMLInteraction* wi = WI(iMID);
  ++wi->user.pluginStarts;
  HZN32MID old = wi->pluginInfoMID.get();
  wi->pluginInfoMID.set(info);
  n.PluginInfoDecUseCount(old);
  // The page is delivered before any content has arrived. This also clears the pending go, which
  // GoStreamStart sets again for the stream.
  GoDeliverPart(iMID, action, headers, 1);
}

}  // namespace

void GoStatus(HZN32MID action, int status) {
  if (action == kNoMID) return;
  HZN32MID iMID = ActionAt(action)->owner.get();
  // The top bit is masked off before the status is compared.
  int s = status & 0x7FFFFFFF;
  KitAction* a = ActionAt(action);
  // A status from 200 to 300 settles the delivery by content flags: streamed or handler content
  // starts a stream, anything else takes the block table. 206 only continues a delivery whose
  // table is already chosen, and 404, for example, falls through to the block table.
  if (s >= 200 && s <= 300 && s != 206) {
    if (iMID != kNoMID) WI(iMID)->go.goFlags &= ~kGoAwaitingResponse;
    bool handOver = iMID != kNoMID && (WI(iMID)->go.prevFlags & kPrevHandOver) != 0;
    if ((a->contentFlags & (kContentStreamed | kContentHandler)) == 0) {
      if (handOver) GoHandOver(iMID, action);
      a = ActionAt(action);
      a->block.set(a->stream.get() == &kGoStreamTable ? nullptr : &kGoBlockTable);
      return;
    }
    if (handOver) GoHandOver(iMID, action);
    // The owner is read again, because the hand-over may just have made the root the owner in
    // place of the child.
    StreamBegin(ActionAt(action)->owner.get(), action, kNoMID);
  } else if (s == 206) {
    GO_CHECK(a->block.get() != nullptr || a->stream.get() != nullptr, "action->block || action->stream");
  } else if (a->block.get() == nullptr && a->stream.get() == nullptr) {
    a->block.set(&kGoBlockTable);
  }
}

// Frees the headers on every path, so the caller must not use them afterwards.
int GoStreamStart(HZN32MID action, int status, HZN32MID headers) {
  if (action == kNoMID) {
    HeaderListFree(headers);
    return 0;
  }
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID iMID = StreamInteraction(action);
  InteractionHold keep(iMID);
  auto pendingHere = [&] {
    return iMID != kNoMID && (WI(iMID)->go.goFlags & kGoPending) != 0 && WI(iMID)->go.pendingActionMID.get() == action;
  };
  int s = status & 0x7FFFFFFF;
  if (s == 206) {
    GO_CHECK(pendingHere(), "WIG(iMID).go.public.pendingP");
    HeaderListFree(headers);
    return 0;
  }
  int started = n.PluginStreamStart(action, status, headers);
  HeaderListFree(headers);
  // A failed stream drops the interaction's plug-in info, ends the page group and clears the go if
  // this action is still the pending one.
  if (s < 200 || s > 300) {
    GO_CHECK(started == 0, "!successP");
    if (iMID != kNoMID) {
      HZN32MID info = WI(iMID)->pluginInfoMID.get();
      WI(iMID)->pluginInfoMID.index = 0;
      n.PluginInfoDecUseCount(info);
    }
    n.EndPageGroup(0);
    if (pendingHere()) InteractionClearGo(iMID);
    ActionProxyRelease(action);
    return started;
  }
  // The started stream becomes the pending go, unless another go is.
  if (started != 0 && iMID != kNoMID && (WI(iMID)->go.goFlags & kGoPending) == 0) {
    InteractionRequests& go = WI(iMID)->go;
    ActionAddUse(action);
    go.pendingActionMID.set(action);
    go.goFlags |= kGoPending;
    StateFree(go.goState.get());
    go.goState.index = 0;
  }
  return started;
}

int GoStreamData(HZN32MID action, HZN32MID data) {
  if (action == kNoMID) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  int error = n.PluginStreamData(action, data);
  if (error != 0) return error;
  HZN32MID iMID = StreamInteraction(action);
  // The first data that is accepted ends the pending go and the page group. Later pieces find
  // nothing pending and skip this step.
  if (iMID != kNoMID && (WI(iMID)->go.goFlags & kGoPending) != 0 && WI(iMID)->go.pendingActionMID.get() == action) {
    InteractionClearGo(iMID);
    n.EndPageGroup(0);
  }
  return 0;
}

void GoStreamEnd(HZN32MID action) {
  if (action == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID iMID = StreamInteraction(action);
  InteractionHold keep(iMID);
  // Clearing the go and releasing the owner may drop the other uses, and the action is still read
  // in between.
  ActionAddUse(action);
  if (iMID != kNoMID) {
    HZN32MID info = WI(iMID)->pluginInfoMID.get();
    GO_CHECK(info != kNoMID, "pluginInfoMID != kNoMID");
    if ((WI(iMID)->go.goFlags & kGoPending) != 0 && WI(iMID)->go.pendingActionMID.get() == action) {
      InteractionClearGo(iMID);
    }
    n.PluginStreamFinish(action);
    if ((ActionAt(action)->contentFlags & kContentHandler) != 0) n.PluginEnd(info, iMID);
  }
  ActionProxyRelease(action);
  ActionReleaseOwner(action);
  ActionDecUseCount(action);
  n.EndPageGroup(0);
}

void GoHandOver(HZN32MID child, HZN32MID action) {
  if (child == kNoMID || (WI(child)->go.prevFlags & kPrevHandOver) == 0) return;
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || root == child) return;
  // Both are held because removing the child from its slot and moving the action's owner each drop
  // a use.
  InteractionHold keepChild(child);
  InteractionHold keepRoot(root);
  WI(child)->go.prevFlags &= ~kPrevHandOver;
  uint32_t type = WI(child)->childType;
  if (type < static_cast<uint32_t>(kMaxChildrenIMID) && InteractionGetChild(static_cast<int>(type)) == child) {
    InteractionSetChild(static_cast<int>(type), kNoMID, 1);
  }
  // The root can carry only one go, so its own pending one gives way to the child's.
  if ((WI(root)->go.goFlags & kGoPending) != 0) InteractionCancelGo(root);
  WI(root)->state |= kStateActivating;
  InteractionStepGoSerial(root);
  InteractionRequests& cg = WI(child)->go;
  // State and action move as plain handles: the child's fields are emptied and the root's set, so
  // no use count changes.
  KitMID state = cg.goState;
  KitMID pending = cg.pendingActionMID;
  cg.goState.index = cg.pendingActionMID.index = 0;
  cg.goFlags &= ~kGoPending;
  InteractionRequests& rg = WI(root)->go;
  rg.goState = state;
  rg.pendingActionMID = pending;
  rg.goFlags |= kGoPending;
  if (action != kNoMID && ActionAt(action)->owner.get() == child) {
    // The ownerRelease callback can stay, since the old and the new owner are both interactions.
    // Only the uses are exchanged, the root's being taken first.
    InteractionIncUseCount(root);
    ActionAt(action)->owner.set(root);
    InteractionDecUseCount(child);
  }
}

void GoNoContent(HZN32MID iMID) {
  HZN32MID state = WI(iMID)->go.goState.get();
  if (state != kNoMID) {
    HZN32LockMID(state);
    // The parked state is pointed back at the shown document, so a response without content
    // returns to the same card instead of moving the history.
    NavStateLoadCurrent(iMID, StateAt(state));
    HZN32UnlockMID(state);
  }
  GoActivate(iMID);
  browser_Neighbours().EndPageGroup(0);
}

void GoActivate(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  InteractionHold keep(iMID);
  WMLNavState state{};
  HZN32MID pending = WI(iMID)->go.goState.get();
  if (pending != kNoMID) {
    // A copy with its own uses is made because clearing the go frees the parked state. Activation
    // then runs with nothing pending and may itself start a new go.
    state = *StateAt(pending);
    NavStateAddUse(&state);
  }
  if ((WI(iMID)->go.goFlags & kGoPending) != 0) InteractionClearGo(iMID);
  // Without a document of its own the state falls back to the shown one. The remaining parts of
  // the empty document record are released first.
  if (!state.doc.entity) {
    browser_Neighbours().DocInfoRelease(&state.doc);
    state.doc = WI(iMID)->activation.currentDoc;
    browser_Neighbours().DocInfoAddUse(&state.doc);
  }
  InteractionActivate(iMID, &state);
  NavStateRelease(&state);
}

void GoDeliver(HZN32MID iMID, HZN32MID action, HZN32MID headers) { GoDeliverPart(iMID, action, headers, 0); }

void GoDeliverPart(HZN32MID iMID, HZN32MID action, HZN32MID headers, int typeOnly) {
  if (iMID == kNoMID || action == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(iMID);
  HZN32MID stateMID = WI(iMID)->go.goState.get();
  // No parked state means that there is nothing to fill in, so the shown document is simply
  // activated again.
  if (stateMID == kNoMID) {
    GoActivate(iMID);
    return;
  }
  HZN32LockMID(stateMID);
  WMLNavState* state = StateAt(stateMID);
  if ((state->context.flags & kEffectHome) != 0) WI(iMID)->go.goFlags |= kGoHome;
  std::string finalUrl = HandleText(ActionAt(action)->finalUrl.get());
  // Only a forward step or a refresh updates the request kept for the history. A step back, such
  // as -1, leaves the entry's request as it was.
  if (state->history.step >= 1 || (state->history.stepFlags & kStepRefresh) != 0) {
    KitRequestDesc& request = state->history.request;
    if (!finalUrl.empty() && finalUrl != HandleText(request.url.get())) Replace(&request.url, MemNewStringMID(finalUrl.c_str()));
    uint32_t method = ActionAt(action)->responseMethod;
    // The answer came with another method than was asked, as when a redirect turns a POST into a
    // GET. The body and its type and length headers are dropped, so a later repeat does not send
    // them.
    if (method != request.method) {
      GO_CHECK(request.method == kRequestPost, "request->requestType == kRequestPost");
      request.method = method;
      state->requestType = static_cast<uint8_t>(method);
      if (method != kRequestPost) {
        Replace(&request.postData, kNoMID);
        HeaderListRemove(request.headers.get(), HeaderName(kHeaderContentType));
        HeaderListRemove(request.headers.get(), HeaderName(kHeaderContentLength));
      }
    }
    if (headers == kNoMID) Replace(&state->responseHeaders, kNoMID);
  }
  // The response's headers stay with the delivered state.
  if (headers != kNoMID) Replace(&state->responseHeaders, HZN32MemIncUseCount(headers));
  HZN32UnlockMID(stateMID);
  if (state = StateAt(stateMID); state->history.step >= 1 || (state->history.stepFlags & kStepRefresh) != 0) {
    // Credentials are kept only from a provisioned trusted proxy's
    // untunnelled response.
    if (ActionAt(action)->proxyTrusted != 0) {
      const int ids[] = {kHeaderAuthorization, kHeaderProxyRealm};
      for (int id : ids) {
        std::string value;
        if (HeaderListGetId(headers, id, &value)) {
          HZN32MID list = HeaderListSetId(WI(iMID)->go.authHeaders.get(), id, value.c_str());
          WI(iMID)->go.authHeaders.set(list);
        }
      }
    }
    if ((WI(iMID)->go.goFlags & kGoTargetsHome) != 0) {
      KitMID& first = WI(iMID)->homeUrl[0];
      // If home is "a" and the response came from "b", the second slot becomes "b"; if it came
      // from "a" itself, the slot is emptied.
      HZN32MID second = finalUrl != HandleText(first.get()) ? MemNewStringMID(finalUrl.c_str()) : kNoMID;
      Replace(&WI(iMID)->homeUrl[1], second);
    }
  }

  HZN32LockMID(stateMID);
  state = StateAt(stateMID);
  uint32_t flags = ActionAt(action)->contentFlags;
  if ((flags & (kContentOwnPage | kContentStreamed)) != 0) {
    // Such content is shown inside a built-in page that reads two variables. For
    // "h/img/cat.gif?s=1", x is the whole URL and y is "cat.gif"; a path without a slash is used
    // whole.
    std::string url = finalUrl.empty() ? HandleText(state->history.request.url.get()) : finalUrl;
    std::string path = url.substr(0, url.find('?'));
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    HZN32MID vars = state->history.vars.get();
    vars = VarListSetValue(vars, "x", url.c_str());
    vars = VarListSetValue(vars, "y", last.c_str());
    state = StateAt(stateMID);
    state->history.vars.set(vars);
    int resource = (flags & kContentOwnPageObject) != 0 ? kResourceObjectPage : kResourceImagePage;
    if (resource == kResourceImagePage) n.SettingSetText("tmp:hasAudio", (flags & kContentImageAudio) != 0 ? "true" : "false", 0);
    int32_t length = 0;
    const void* bytes = browser_DevOps().DevGetResource(resource, &length);
    // At least one byte is allocated, so a missing or empty resource still gives a document,
    // holding just the terminating zero.
    HZN32MID page = HZN32AllocMID(length > 0 ? static_cast<uint32_t>(length) : 1, 0);
    if (page != kNoMID) {
      if (bytes != nullptr && length > 0) {
        std::memcpy(HZN32GetMIDData(page), bytes, static_cast<size_t>(length));
      } else {
        *static_cast<char*>(HZN32GetMIDData(page)) = '\0';
      }
    }
    state = StateAt(stateMID);
    Replace(&state->doc.entity, page);
    state->doc.type = static_cast<uint8_t>(ActionAt(action)->contentTypeId);
    n.SettingSetText("tmp:ui.looped", "1", 0);
  } else {
    // With typeOnly the state gets no body here, and GoActivate then falls back to the shown
    // document. Otherwise the document shares the action's body through a use of its own.
    Replace(&state->doc.entity, typeOnly ? kNoMID : HZN32MemIncUseCount(ActionAt(action)->body.get()));
    state = StateAt(stateMID);
    state->doc.type = static_cast<uint8_t>(ActionAt(action)->contentTypeId);
    // HistoryCompare reads this bit later: an entry that carries it is not simply served from its
    // kept document on a repost.
    state->doc.flags = static_cast<uint8_t>((flags & kContentRevalidate) != 0 ? (state->doc.flags | kDocInfoRevalidate)
                                                                               : (state->doc.flags & ~kDocInfoRevalidate));
  }
  if (!state->doc.kids) state->doc.kids.set(n.ActionSetNew());
  state = StateAt(stateMID);
  // The history is asked only for a forward step with a document, and for a context step of 1 or
  // more only if the effect also carries data.
  bool check = state->doc.entity && state->context.step >= 0 && state->history.step >= 1 &&
               (state->context.step < 1 || state->context.dataMID);
  HZN32UnlockMID(stateMID);
  if (check && !n.HistoryAcceptCheck(iMID, StateAt(stateMID))) {
    // The go ends on the error page; nothing stays pending.
    InteractionClearGo(iMID);
    n.GoErrorPage(iMID, kMessageHistoryRejected);
    return;
  }
  GoActivate(iMID);
  if ((WI(iMID)->go.goFlags & kGoStoreHome) != 0) {
    // Read after the activation, so the URL stored as the home page is the delivered one. The bit
    // is then cleared, so that one request stores the home page only once.
    std::string delivered = HandleText(InteractionGetUrlMID(iMID));
    n.SettingSetText("browser:homepage", delivered.c_str(), 1);
    WI(iMID)->go.goFlags &= ~kGoStoreHome;
    n.EventPost(kClassHomeStored, 0);
  }
}

void GoComplete(HZN32MID action, int status, HZN32MID headers) {
  if (action == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID iMID = ActionAt(action)->owner.get();
  if (!GO_CHECK(iMID != kNoMID, "inter != NULL")) {
    HeaderListFree(headers);
    return;
  }
  // Clearing the go drops the record's use and may detach the owner, while the action is needed to
  // the end of this function. The headers are freed here as well, on both exits.
  ActionAddUse(action);
  InteractionHold keep(iMID);
  GO_CHECK((WI(iMID)->go.goFlags & kGoPending) != 0 && WI(iMID)->go.pendingActionMID.get() == action,
           "WIG(iMID).go.public.pendingP");
  if ((WI(iMID)->go.prevFlags & kPrevHandOver) != 0) GoHandOver(iMID, action);
  // After a hand-over the owner is the root, so everything below works on this handle and not on
  // the one read at the start.
  HZN32MID owner = ActionAt(action)->owner.get();
  InteractionHold keepOwner(owner);
  navWMLInteraction* wi = WI(owner);
  // The delivered go is a home navigation exactly when it targeted home.
  wi->go.goFlags = (wi->go.goFlags & kGoTargetsHome) != 0 ? (wi->go.goFlags | kGoHome) : (wi->go.goFlags & ~kGoHome);
  wi->go.goFlags &= ~kGoAwaitingResponse;
  uint32_t flags = ActionAt(action)->contentFlags;
  // The order decides: an empty response first, then built-in page or streamed content, then
  // handler content, and the type id last. An image with its own page therefore does not reach the
  // type switch.
  if (status == 204 || status == 205) {
    GoNoContent(owner);
  } else if ((flags & (kContentOwnPage | kContentStreamed)) != 0) {
    GoDeliver(owner, action, headers);
  } else if ((flags & kContentHandler) != 0) {
    ContentToHandler(action);
    NavGoFinish(owner);
  } else {
    uint32_t id = ActionAt(action)->contentTypeId;
    // Only a WML document keeps the page group open at this point; for the other types it ends
    // before they are processed.
    if (id != kContentWml) n.EndPageGroup(0);
    switch (id) {
      case kContentWml:
        GoDeliver(owner, action, headers);
        break;
      case kContentWmlScript: {
        HZN32MID stateMID = WI(owner)->go.goState.get();
        // A result of 0 leaves the go pending with its state; any other result finishes it here.
        if (n.ScriptRunDocument(owner, action, StateAt(stateMID)) != 0) NavGoFinish(owner);
        break;
      }
      case kContentDm:
        n.MmcContentProcess(action);
        NavGoFinish(owner);
        break;
      case kContentCacheOp:
        n.CacheApplyOperation(action);
        NavGoFinish(owner);
        break;
      case kContentConnectivity:
        NavGoFinish(owner);
        break;
      default:
        NavGoFinish(owner);
        n.DialogShowError(kMessageUnsupported);
        break;
    }
  }
  HeaderListFree(headers);
  InteractionClearPendingPrev(owner);
  n.NavIdlePost();
  ActionReleaseOwner(action);
  ActionDecUseCount(action);
}

namespace {

// The "boundary" parameter of a content type text, or "".
std::string BoundaryOf(const std::string& type) {
  size_t at = 0;
  while ((at = type.find(';', at)) != std::string::npos) {
    size_t name = type.find_first_not_of(" \t", at + 1);
    // Moves past the semicolon just found; without it the next search would find the same one
    // forever.
    at += 1;
    if (name == std::string::npos) break;
    if (strncasecmp(type.c_str() + name, "boundary=", 9) != 0) continue;
    // From `multipart/mixed; Boundary="ab" ; x=1` the value is cut at the next semicolon, loses
    // its trailing space and then its quotes, leaving "ab". The name is compared without regard to
    // case.
    std::string value = type.substr(name + 9, type.find(';', name) - (name + 9));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

}  // namespace

void ContentToHandler(HZN32MID action) {
  if (action == kNoMID) return;
  KitAction* a = ActionAt(action);
  const KitContentHandler* handler = browser_Neighbours().ContentHandlerFind(a->contentType.get(), a->contentTypeId);
  if (handler == nullptr) return;
  HZN32MID params = kNoMID;
  if ((ActionAt(action)->contentFlags & kContentNoStore) != 0) params = VarListSetValue(params, "no-store", "true");
  if ((ActionAt(action)->contentFlags & kContentNoTransfer) != 0) params = VarListSetValue(params, "no-transfer", "true");
  std::string boundary = BoundaryOf(HandleText(ActionAt(action)->contentType.get()));
  if (!boundary.empty()) params = VarListSetValue(params, "boundary", boundary.c_str());
  a = ActionAt(action);
  // The address the content finally came from is preferred; the requested URL stands in when there
  // is none.
  HZN32MID url = a->finalUrl ? a->finalUrl.get() : a->request.url.get();
  // The record only lends its handles: no uses are added, and the parameter list is released when
  // this function ends.
  KitContentHandlerRecord record{a->body.get(), a->body ? HZN32GetMIDSize(a->body.get()) : 0, a->contentType.get(),
                                 params, url};
  // Callbacks report success with a nonzero value. After a successful open, close runs in any
  // case, while end and done run only if write succeeded.
  if (handler->open != nullptr && handler->open(&record) != 0) {
    if (handler->write != nullptr && record.body != kNoMID) {
      HZN32LockMID(record.body);
      int written = handler->write(&record, HZN32GetMIDData(record.body), record.size);
      HZN32UnlockMID(record.body);
      if (written != 0) {
        if (handler->end != nullptr) handler->end(&record);
        if (handler->done != nullptr) handler->done(&record);
      }
    }
    if (handler->close != nullptr) handler->close(&record);
  }
  HZN32MemDecUseCount(params);
}

void GoError(HZN32MID action, int error, HZN32MID headers) {
  if (action == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID iMID = ActionAt(action)->owner.get();
  if (!GO_CHECK(iMID != kNoMID, "inter != NULL")) {
    HeaderListFree(headers);
    return;
  }
  InteractionHold keep(iMID);
  // A failed go stays with the child that sent it, so its error is handled there and the root
  // keeps its page.
  WI(iMID)->go.prevFlags &= ~kPrevHandOver;
  // This error on a WML document is reported as an event, and the document is still delivered as a
  // 200 response. The headers pass to GoComplete, which frees them.
  if (error == kErrorCompiledWml && ActionAt(action)->contentTypeId == kContentWml) {
    n.EventPost(kClassCompiledWmlError, kCodeCompiledWmlError);
    GoComplete(action, 200, headers);
    return;
  }
  ActionAddUse(action);
  HeaderListFree(headers);
  WI(iMID)->go.goFlags &= ~kGoTargetsHome;
  GO_CHECK((WI(iMID)->go.goFlags & kGoPending) != 0 && WI(iMID)->go.pendingActionMID.get() == action,
           "WIG(iMID).go.public.pendingP");
  NavGoFinish(iMID);
  // A failed request ends on the error page of its status's message.
  const int message = n.RequestStatusMessage(static_cast<uint32_t>(error < 0 ? -error : error));
  if (message != 0) {
    n.GoErrorPage(iMID, message);
  } else if (iMID == InteractionGetRoot() && HistoryNoStableActivation(iMID) && WI(iMID)->goStage == 0 &&
             !InteractionAnyChildInstalled()) {
    n.ActionPerform(iMID, kActionExit, kNoMID, kNoMID, 0);
  }
  navWMLInteraction* wi = WI(iMID);
  wi->go.goFlags &= ~kGoAwaitingResponse;
  InteractionEndFn end = wi->end.get();
  if (end != nullptr) end(wi->ownerData);
  ActionReleaseOwner(action);
  ActionDecUseCount(action);
}

// Answers the pending go from a cache entry: its parked state is replaced by one holding the
// cached document, and GoActivate then clears the go and shows it.
void GoCachedDocument(HZN32MID iMID, uint32_t entry) {
  if (iMID == kNoMID) return;
  if (!GO_CHECK((WI(iMID)->go.goFlags & kGoPending) != 0, "WIG(iMID).go.public.pendingP")) return;
  InteractionHold keep(iMID);
  WI(iMID)->go.goFlags &= ~kGoStoreHome;
  WMLNavState state{};
  state.contextStep = 1;
  state.historyStep = 1;
  state.context.step = 1;
  state.history.step = 1;
  state.events.eventIndex = kEventOnEnterForward;
  HZN32MID url = kNoMID;
  if (!browser_Neighbours().CacheEntryDocument(entry, &url, &state.doc)) url = kNoMID;
  // The state takes over the URL handle from the cache call, so releasing the state also releases
  // the URL.
  state.history.request.url.set(url);
  if (!GO_CHECK(state.doc.entity.index != 0, "effect.rootDocument.document.entityMID != kNoMID")) {
    NavStateRelease(&state);
    return;
  }
  if (!state.doc.kids) state.doc.kids.set(browser_Neighbours().ActionSetNew());
  HZN32MID pending = StateNew(state);
  if (pending == kNoMID) return;
  // The new state is in the record before the old one is freed, so the record does not point at a
  // freed state.
  HZN32MID old = WI(iMID)->go.goState.get();
  WI(iMID)->go.goState.set(pending);
  StateFree(old);
  GoActivate(iMID);
}
