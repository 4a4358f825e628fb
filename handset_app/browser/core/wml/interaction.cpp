#include "handset_app/browser/core/wml/interaction.h"

#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/wml_check.h"

namespace {

constexpr uint8_t kNone = kMaxChildrenIMID;
constexpr uint16_t kClassChildNotify = 114;

BrowserGlobals* G() { return browser_globals_ptr; }

void OrderRemove(uint8_t type) {
  BrowserGlobals* g = G();
  uint8_t upper = g->childOrderUpper[type];
  uint8_t lower = g->childOrderLower[type];
  WML_CHECK(g->childOrderLower[upper] == type, "orderedIMidList[link->upper].lower == childType");
  WML_CHECK(g->childOrderUpper[lower] == type, "orderedIMidList[link->lower].upper == childType");
  g->childOrderLower[upper] = lower;
  g->childOrderUpper[lower] = upper;
  g->childOrderUpper[type] = kNone;
  g->childOrderLower[type] = kNone;
}

bool OrderHolds(uint8_t type) {
  const BrowserGlobals* g = G();
  return g->childOrderUpper[type] != kNone || g->childOrderLower[type] != kNone || g->childOrderLower[kNone] == type;
}

void OrderPushNewest(uint8_t type) {
  BrowserGlobals* g = G();
  WML_CHECK(g->childOrderUpper[type] == kNone, "link->upper == kMaxChildrenIMID");
  WML_CHECK(g->childOrderLower[type] == kNone, "link->lower == kMaxChildrenIMID");
  uint8_t newest = g->childOrderLower[kNone];
  g->childOrderLower[type] = newest;
  g->childOrderUpper[type] = kNone;
  g->childOrderUpper[newest] = type;
  g->childOrderLower[kNone] = type;
}

// The child's notify callback: tells the dispatcher and refreshes the
// display state from the newest child, or from the root.
void ChildNotify(uint32_t, uint32_t value) {
  const BrowserNeighbours& n = browser_Neighbours();
  n.EventPost(kClassChildNotify, value);
  HZN32MID shown = kNoMID;
  if (G() != nullptr) {
    uint8_t newest = G()->childOrderLower[kNone];
    shown = newest != kNone ? InteractionGetChild(newest) : InteractionGetRoot();
  }
  if (shown != kNoMID) n.InteractionDisplayRefresh(shown);
}

void ChildOwnerRelease(uint32_t) {}

int ChildKeepsGo(uint32_t, HZN32MID, HZN32MID) { return 0; }


uint32_t ReleaseChild(HZN32MID child, const void*, void*) {
  InteractionDecUseCount(child);
  return 0;
}

void TearDown(HZN32MID iMID) {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32LockMID(iMID);
  // Children first, oldest first, then the pending go's interaction.
  InteractionTreeWalk(iMID, nullptr, ReleaseChild, nullptr);
  navWMLInteraction* wi = WI(iMID);
  for (int t = 0; t < kMaxChildrenIMID; ++t) {
    if (!wi->children[t]) continue;
    wi->children[t].index = 0;
    // A released root's children leave the install order.
    if (G() != nullptr && OrderHolds(static_cast<uint8_t>(t))) OrderRemove(static_cast<uint8_t>(t));
  }
  wi->go.goTarget.index = 0;

  HZN32MID stable = wi->stableContextsMID.get();
  if (stable != kNoMID) {
    WML_CHECK(HZN32MemGetUseCount(stable) == 1, "MemGetUseCountDebug(stableContextsMID OPFL_PARAM) == 1");
    wi->stableContextsMID.index = 0;
    ContextStackFree(stable);
  }
  HZN32MID process = wi->processContextsMID.get();
  if (process != kNoMID) {
    WML_CHECK(HZN32MemGetUseCount(process) == 1, "MemGetUseCountDebug(processContextsMID OPFL_PARAM) == 1");
    wi->processContextsMID.index = 0;
    ContextStackFree(process);
  }
  HZN32MemDecUseCount(wi->trimmedMID.get());
  wi->trimmedMID.index = 0;

  InteractionOwnerReleaseFn release = wi->ownerRelease.get();
  if (release != nullptr) {
    release(wi->ownerData);
  } else {
    HZN32MemDecUseCount(HZN32MIDFromIndex(wi->ownerData));
  }
  InteractionStopNavigation(iMID);
  HZN32MemDecUseCount(WI(iMID)->go.authHeaders.get());
  WI(iMID)->go.authHeaders.index = 0;

  wi = WI(iMID);
  HZN32MemDecUseCount(wi->vars.get());
  wi->vars.index = 0;
  n.PluginInfoDecUseCount(wi->pluginInfoMID.get());
  wi->pluginInfoMID.index = 0;
  n.ActionSetFree(wi->script.actionSet.get());
  wi->script.actionSet.index = 0;
  KitReleaseState hook = wi->walkHook;
  std::memset(&wi->walkHook, 0, sizeof wi->walkHook);
  ReleaseStateRelease(&hook);
  InteractionDeactivate(iMID);
  HZN32UnlockMID(iMID);
  n.NavIdlePost();
  HZN32MemDecUseCount(iMID);
}

struct FindState {
  InteractionMapFn map;
};

bool Qualifies(HZN32MID iMID) { return HistoryCurrentStableActivation(iMID) != nullptr; }

uint32_t FindVisit(HZN32MID child, const void* order, void* user);

HZN32MID FindBelow(HZN32MID iMID, const void* order, FindState* state) {
  uint32_t found = InteractionTreeWalk(iMID, order, FindVisit, state);
  if (found != 0) return HZN32MIDFromIndex(found);
  if (Qualifies(iMID)) return state->map != nullptr ? state->map(iMID) : iMID;
  return kNoMID;
}

uint32_t FindVisit(HZN32MID child, const void* order, void* user) {
  return HZN32MIDIndex(FindBelow(child, order, static_cast<FindState*>(user)));
}

}  // namespace

HZN32MID InteractionNew(int keepsHistory, int child, uint32_t ownerData, InteractionOwnerReleaseFn ownerRelease,
                        InteractionNotifyFn notify, InteractionNavigateFn navigate, HZN32MID url) {
  HZN32MID vars = VarListNew();
  if (vars == kNoMID) return kNoMID;
  HZN32MID iMID = HZN32AllocMID(sizeof(navWMLInteraction), 1);
  if (iMID == kNoMID) {
    HZN32MemDecUseCount(vars);
    return kNoMID;
  }
  navWMLInteraction* wi = WI(iMID);
  std::memset(wi, 0, sizeof *wi);
  wi->vars.set(vars);
  wi->state = static_cast<uint8_t>((keepsHistory ? kStateKeepsHistory : 0) | (child ? kStateChild : 0));
  wi->treeFlags = kTreeNew;
  wi->ownerData = ownerData;
  wi->ownerRelease.set(ownerRelease);
  wi->notify.set(notify);
  wi->navigate.set(navigate);
  wi->end.set(nullptr);
  wi->childType = kMaxChildrenIMID;
  wi->currentProcessContextIndex = -1;
  wi->currentProcessHistoryIndex = -1;
  wi->stableContextIndex = -1;
  wi->stableHistoryIndex = -1;
  InteractionProcessReset(iMID);
  InteractionProcessCommit(iMID);
  if (url != kNoMID) browser_Neighbours().ActionPerform(iMID, 8, url, kNoMID, 0);
  return iMID;
}

void InteractionIncUseCount(HZN32MID iMID) { HZN32MemIncUseCount(iMID); }

void InteractionDecUseCount(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  if (HZN32MemGetUseCount(iMID) != 1) {
    HZN32MemDecUseCount(iMID);
    return;
  }
  TearDown(iMID);
}

void InteractionReleaseCallback(HZN32MID iMID) { InteractionDecUseCount(iMID); }

void InteractionSetEnd(HZN32MID iMID, InteractionEndFn end) {
  if (iMID != kNoMID) WI(iMID)->end.set(end);
}

HZN32MID InteractionGetRoot() { return G() != nullptr ? HZN32MIDFromIndex(G()->rootInteraction) : kNoMID; }

void InteractionSetRoot(HZN32MID iMID) {
  if (G() == nullptr) return;
  HZN32MID old = InteractionGetRoot();
  if (iMID != kNoMID) {
    InteractionIncUseCount(iMID);
    WI(iMID)->treeFlags &= static_cast<uint8_t>(~kTreeNew);
  }
  G()->rootInteraction = HZN32MIDIndex(iMID);
  InteractionDecUseCount(old);
}

HZN32MID InteractionGetChild(int type) {
  if (!WML_CHECK(type >= 0 && type < kMaxChildrenIMID, "iType < kMaxChildrenIMID")) return kNoMID;
  HZN32MID root = InteractionGetRoot();
  return root != kNoMID ? WI(root)->children[type].get() : kNoMID;
}

HZN32MID InteractionSetChild(int type, HZN32MID iMID, int release) {
  if (!WML_CHECK(type >= 0 && type < kMaxChildrenIMID, "iType < kMaxChildrenIMID")) return kNoMID;
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID) return kNoMID;
  HZN32Lock keep(root);
  HZN32MID old = WI(root)->children[type].get();
  if (old != kNoMID) {
    uint8_t value = G()->childOrderLower[type];
    OrderRemove(static_cast<uint8_t>(type));
    WI(root)->children[type].index = 0;
    navWMLInteraction* oi = WI(old);
    oi->childType = kMaxChildrenIMID;
    InteractionNotifyFn notify = oi->notify.get();
    if (notify != nullptr) notify(oi->ownerData, value);
    // The interaction ends with its window.
    InteractionEndFn end = WI(old)->end.get();
    if (end != nullptr) end(WI(old)->ownerData);
    if (release) {
      InteractionDecUseCount(old);
      old = kNoMID;
    }
    browser_Neighbours().NavIdlePost();
  }
  if (iMID != kNoMID) {
    WI(root)->children[type].set(iMID);
    OrderPushNewest(static_cast<uint8_t>(type));
    WI(iMID)->childType = static_cast<uint32_t>(type);
  }
  return old;
}

int InteractionAnyChildFlagged() {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID) return 0;
  for (const KitMID& child : WI(root)->children) {
    if (child && (WI(child.get())->treeFlags & kTreeFlagged) != 0) return 1;
  }
  return 0;
}

int InteractionAnyChildInstalled() { return G() != nullptr && G()->childOrderLower[kNone] != kNone ? 1 : 0; }

int InteractionChildOrder(int types[kMaxChildrenIMID]) {
  int count = 0;
  if (G() == nullptr) return 0;
  for (uint8_t t = G()->childOrderUpper[kNone]; t != kNone && count < kMaxChildrenIMID; t = G()->childOrderUpper[t]) {
    types[count++] = t;
  }
  return count;
}

uint32_t InteractionTreeWalk(HZN32MID iMID, const void* order, InteractionVisitFn visit, void* user) {
  if (iMID == kNoMID) return 0;
  HZN32Lock keep(iMID);
  // The visited handles are gathered first: a visitor may change the tree.
  HZN32MID list[kMaxChildrenIMID + 1];
  int count = 0;
  navWMLInteraction* wi = WI(iMID);
  HZN32MID target = wi->go.goTarget.get();
  if (target != kNoMID && order != nullptr) list[count++] = target;
  if (iMID == InteractionGetRoot()) {
    BrowserGlobals* g = G();
    if (order != nullptr) {
      for (uint8_t t = g->childOrderLower[kNone]; t != kNone && count < kMaxChildrenIMID + 1; t = g->childOrderLower[t]) {
        if (wi->children[t]) list[count++] = wi->children[t].get();
      }
    } else {
      for (uint8_t t = g->childOrderUpper[kNone]; t != kNone && count < kMaxChildrenIMID + 1; t = g->childOrderUpper[t]) {
        if (wi->children[t]) list[count++] = wi->children[t].get();
      }
    }
  } else {
    for (const KitMID& child : wi->children) {
      if (child) list[count++] = child.get();
    }
  }
  if (target != kNoMID && order == nullptr && count < kMaxChildrenIMID + 1) list[count++] = target;
  uint32_t result = 0;
  for (int k = 0; k < count; ++k) {
    uint32_t r = visit(list[k], order, user);
    if (r != 0) result = r;
  }
  return result;
}

HZN32MID InteractionTreeFind(HZN32MID iMID, const void* order, InteractionMapFn map) {
  if (iMID == kNoMID) return kNoMID;
  FindState state{map};
  return FindBelow(iMID, order, &state);
}

void ChildEndNotify(uint32_t ownerData) { browser_Neighbours().EventPost(kClassChildNotify, ownerData); }

HZN32MID ChildCreate(int type, HZN32MID url) {
  if (type < 0 || type >= kMaxChildrenIMID) return kNoMID;
  HZN32MID child = InteractionNew(1, 1, static_cast<uint32_t>(type), ChildOwnerRelease, ChildNotify, ChildKeepsGo, url);
  if (child == kNoMID) return kNoMID;
  InteractionSetEnd(child, ChildEndNotify);
  InteractionSetChild(type, child, 1);
  browser_Neighbours().NavIdlePost();
  return child;
}

void InteractionStepGoSerial(HZN32MID iMID) {
  if (iMID != kNoMID) WI(iMID)->goSerial += kGoSerialStep;
}

uint32_t InteractionGeneration(HZN32MID iMID) {
  if (iMID == kNoMID) return 0;
  const navWMLInteraction* wi = WI(iMID);
  return wi->goSerial + wi->activation.activationId;
}

int InteractionWindowKind(HZN32MID iMID, WMLActivation* entry) {
  if (iMID == kNoMID) return 0;
  const WMLActivation* current = HistoryCurrentStableActivation(iMID);
  if (current == nullptr) return 0;
  if (entry != nullptr) *entry = *current;
  uint8_t mode = WI(iMID)->displayFlags;
  if ((mode & kDisplayDialog) != 0) return 1;
  if ((mode & kDisplayFirstCardDialog) != 0 && (current->flags & kEntryFirstCard) != 0) return 1;
  if ((mode & kDisplayFull) != 0) return 3;
  return current->flags & kEntryWindowKind;
}

int InteractionIsBusy(HZN32MID iMID) {
  if (iMID == kNoMID) return 0;
  const navWMLInteraction* wi = WI(iMID);
  if (wi->pluginInfoMID || wi->goStage == 1) return 1;
  if ((wi->go.goFlags & (kGoPending | kGoAwaitingResponse)) != 0) return 1;
  return HistoryCurrentStableActivation(iMID) != nullptr ? 1 : 0;
}

void InteractionDeactivate(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32Lock keep(iMID);
  InteractionActivation part = WI(iMID)->activation;
  std::memset(&WI(iMID)->activation, 0, sizeof part);
  n.DocInfoRelease(&part.currentDoc);
  n.DocInfoRelease(&part.savedDoc);
  n.DeckReaderClose(part.deckReader);
  const KitMID handles[] = {part.actionDoc,          part.request.url,      part.request.postData,
                            part.request.headers,    part.savedRequest.url, part.savedRequest.postData,
                            part.savedRequest.headers, part.currentDocumentMID, part.secondDeck,
                            part.fragment,           part.currentVarsMID,   part.baseUrl,
                            part.altUrl,             part.eventTable,       part.timerVarName,
                            part.refreshUrl,         part.saved.url,        part.saved.postData,
                            part.saved.headers,      part.initiatingEntity};
  for (const KitMID& h : handles) HZN32MemDecUseCount(h.get());
}
