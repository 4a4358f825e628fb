/*
 * Moves request actions through five lists of handles (new, foreground ready, background ready,
 * blocked, running) and starts them on their proxies. Work is driven by ReqManRun, which posts one
 * event; its handler takes the new actions, then starts ready ones while the head's proxy accepts
 * them. An action that must wait for its proxy stands in blockedQ until a proxy status listener or
 * a later run moves it on. One action at a time owns the activation, and a reference to its proxy
 * and a use of the action are held until that ends. ReqManStart must come first, since submitting
 * and running are refused while gAvailable is 0.
 */
#include <cstring>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/request_manager.h"

namespace reqman {

RequestQueue gRequestQueue;
// Slot 0 holds the last id given out; slots 1 and 2 hold the ids in use, 0 meaning free.
uint8_t gReqGroup[4];

namespace {

ReqManNeighbours gN;
uint8_t gAvailable = 0;
// Set while a run event is posted but not yet handled, so that many ReqManRun calls lead to one
// pass.
uint8_t gRunPending = 0;

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleRequestQueue, line, what);
}

// Items are kept as handle indexes (4-byte words).
uint32_t* Words(const RequestList* list) { return static_cast<uint32_t*>(HZN32GetMIDData(list->itemsMID)); }
// Has no range check: the caller keeps k below list->items.
HZN32MID Item(const RequestList* list, int k) { return HZN32MIDFromIndex(Words(list)[k]); }

// Gives memory back only when more than 7 slots are free, and keeps 4 spare so that the next add
// needs no resize. With capacity 12 and 4 items, 8 slots are free and the capacity becomes 8. A
// list being walked is left alone.
void Shrink(RequestList* list) {
  if (list->locks != 0 || list->itemsMID == kNoMID) return;
  if (list->capacity - list->items > 7) {
    list->capacity = static_cast<uint16_t>(list->items + 4);
    HZN32ResizeMID(list->itemsMID, list->capacity * sizeof(uint32_t), 1);
  }
}

// Makes room for one more item, four slots at a time. On failure it returns 0 and capacity keeps
// its old value, so the list stays as it was.
int Grow(RequestList* list) {
  if (list->items < list->capacity && list->itemsMID != kNoMID) return 1;
  uint16_t capacity = static_cast<uint16_t>(list->capacity + 4);
  uint32_t bytes = capacity * static_cast<uint32_t>(sizeof(uint32_t));
  if (list->itemsMID == kNoMID) {
    list->itemsMID = HZN32AllocMID(bytes, 1);
    if (list->itemsMID == kNoMID) return 0;
  } else if (HZN32ResizeMID(list->itemsMID, bytes, 1) != 0) {
    return 0;
  }
  list->capacity = capacity;
  return 1;
}

Action* A(HZN32MID action) { return ActionRec(action); }
ReqData* W(HZN32MID action) { return ActionWork(action); }
bool Foreground(HZN32MID action) { return (A(action)->control.flags1 & kForegroundP) != 0; }
uintptr_t U(HZN32MID action) { return reinterpret_cast<uintptr_t>(action); }
HZN32MID FromU(uintptr_t user) { return reinterpret_cast<HZN32MID>(user); }

const char* UrlText(HZN32MID url) {
  return url == kNoMID ? nullptr : static_cast<const char*>(HZN32GetMIDData(url));
}

// Goes by the foreground flag as it is at the call. RequestSuspend and RequestCancelAction look in
// both ready queues instead.
RequestList* ReadyQueue(HZN32MID action) {
  return Foreground(action) ? &gRequestQueue.fgReadyQ : &gRequestQueue.bgReadyQ;
}

void Insert(HZN32MID action, int atHead) {
  RequestList* q = ReadyQueue(action);
  if (atHead != 0) {
    RequestListAddHead(q, action);
  } else {
    RequestListAddTail(q, action);
  }
}

void ReadyListener(IProxy* proxy, int state, uintptr_t user, const void*);
void BlockedListener(IProxy* proxy, int state, uintptr_t user, const void*);
void ActivationListener(IProxy* proxy, int state, uintptr_t user, const void*);
void CloseListener(IProxy* proxy, int state, uintptr_t user, const void*);

// The listener is found by the function and the action handle together. This is also called for
// actions that were dispatched with skipCheck and so have no such listener.
void RemoveReady(HZN32MID action) {
  IProxyRemoveStatusCallback(A(action)->proxy, ReadyListener, U(action));
}

// Parks an action until its proxy changes state. The activation is given up first, while the
// action is either outside blockedQ or without its waiting flag, so the candidate search this may
// set off cannot pick it again. The flag also keeps the listener from being added twice.
// alreadyBlocked is for an action that stands in blockedQ already and must not be entered a second
// time.
void WaitForProxy(HZN32MID action, IProxy* proxy, bool alreadyBlocked) {
  ActivationAbandon(action);
  ReqData* w = W(action);
  if ((w->stateFlags & kWorkWaitingForProxy) == 0) {
    w->stateFlags |= kWorkWaitingForProxy;
    IProxyAddStatusCallback(proxy, BlockedListener, U(action));
  }
  const ActionClient* client = A(action)->client;
  if (client != nullptr && client->blocked != nullptr) {
    W(action)->stateFlags |= kWorkBlockedTold;
    client->blocked(action);
  }
  if (!alreadyBlocked) RequestListAddTail(&gRequestQueue.blockedQ, action);
}

// Looks at foreground actions only, so background actions waiting for a proxy do not hold each
// other back.
bool CandidateExists() { return ActivationCandidate(0) != kNoMID; }

// Takes an action out of its ready queue when its proxy can no longer serve it. State "must
// activate" is ignored for the activating action, which is placed in a ready queue before its
// proxy is connected; another action goes back to waiting.
void ReadyListener(IProxy*, int state, uintptr_t user, const void*) {
  HZN32MID action = FromU(user);
  bool activating = action == gRequestQueue.activatingAction;
  if (state != kProxyUnusable && !(state == kProxyMustActivate && !activating)) return;
  RemoveReady(action);
  RequestList* q = ReadyQueue(action);
  if (!RequestListHasAction(q, action)) return;
  RequestListDelete(q, action);
  if (state == kProxyUnusable) {
    RequestFinish(action, kStatusUnusable);
  } else {
    WaitForProxy(action, A(action)->proxy, false);
  }
}

// A foreground action whose proxy must be activated pushes background work aside. On a connected
// proxy a background action stays blocked while a foreground candidate exists; ReleaseConnected
// looks at it again in a later run.
void BlockedListener(IProxy*, int state, uintptr_t user, const void*) {
  HZN32MID action = FromU(user);
  if (!RequestListHasAction(&gRequestQueue.blockedQ, action)) return;
  if (state == kProxyMustActivate && Foreground(action)) {
    RequestPreempt();
  } else if (state == kProxyConnected && (Foreground(action) || !CandidateExists())) {
    RequestUnblock(action, 0);
    ReqManRun();
  }
}

// Ends the wait for the connection by event, so ActivationEnd does not run inside the proxy's own
// notification. Once this listener is gone, ActivationAbandon does nothing and the posted event
// finishes the activation.
void ActivationListener(IProxy* proxy, int state, uintptr_t user, const void*) {
  if (state != kProxyConnected) return;
  IProxyRemoveStatusCallback(proxy, ActivationListener, user);
  gN.EventPost(kEventActivationDone, HZN32MIDIndex(FromU(user)));
}

// What CountConflict needs, passed through the walk's user word: the bearer and nap to compare,
// and the action whose pendingProxies is raised.
struct Conflict {
  uint8_t bearer;
  uint8_t nap;
  HZN32MID action;
};

// Any state but connected counts as closed. It returns the reference CountConflict took, and the
// last of the conflicting proxies to close posts the event that lets the activation go on.
void CloseListener(IProxy* proxy, int state, uintptr_t user, const void*) {
  if (state == kProxyConnected) return;
  HZN32MID action = FromU(user);
  IProxyRemoveStatusCallback(proxy, CloseListener, user);
  IProxyDecRefCnt(proxy);
  ReqData* w = W(action);
  if (w != nullptr && w->pendingProxies > 0 && --w->pendingProxies == 0) {
    gN.EventPost(kEventConflictsClosed, HZN32MIDIndex(action));
  }
}

int CountConflict(IProxy* proxy, uintptr_t user) {
  Conflict* c = reinterpret_cast<Conflict*>(user);
  if (proxy->ops == nullptr || proxy->ops->NapConflict == nullptr) return 1;
  if (proxy->ops->NapConflict(proxy, c->bearer, c->nap) != 1) return 1;
  // Raised before the listener is added, because CloseListener lowers this count. The reference
  // keeps the proxy alive as long as the listener is registered.
  ++W(c->action)->pendingProxies;
  IProxyAddRef(proxy);
  IProxyAddStatusCallback(proxy, CloseListener, U(c->action));
  return 1;
}

// Drops a reference only where a listener was really removed, so proxies that CountConflict passed
// over keep their count.
int RemoveCloseListener(IProxy* proxy, uintptr_t user) {
  if (IProxyRemoveStatusCallback(proxy, CloseListener, user) != 0) IProxyDecRefCnt(proxy);
  return 1;
}

// Finishes the activation if this action still owns it, then looks for the next foreground action.
// A proxy that must be activated only leads to preemption here; its activation is left to
// IdleCheck, once nothing is running or ready.
void ActivationEnd(HZN32MID action) {
  ReqData* w = W(action);
  if (w != nullptr) w->stateFlags &= static_cast<uint8_t>(~kWorkActivating);
  if (action != gRequestQueue.activatingAction) return;
  // The globals are cleared before the references are dropped, so code reached from here sees no
  // activation in progress and may start a new one.
  IProxy* proxy = gRequestQueue.gActivating;
  gRequestQueue.gActivating = nullptr;
  gRequestQueue.activatingAction = kNoMID;
  IProxyDecRefCnt(proxy);
  ActionDecUseCount(action);
  HZN32MID next = ActivationCandidate(0);
  if (next == kNoMID) return;
  int state = IProxyGetState(A(next)->proxy);
  if (state == kProxyMustActivate) {
    RequestPreempt();
  } else if (state == kProxyActivating || state == kProxyReady) {
    ActivationStart(next, A(next)->proxy);
  }
}

void IdleTimerFired(uint32_t, uint32_t) {
  // The timer has run out, so its id is forgotten first; otherwise IdleCheck would cancel a
  // finished timer or not set a new one.
  gRequestQueue.idleTimer = 0;
  ReqManRun();
}

// With nothing new, ready or running, a foreground candidate is activated at once, while a
// background one must wait until 30000 ms after the idle stamp. With the stamp at 1000, a run at
// 30999 gives 29999 and is too early; at 31000 it gives 30000 and passes. The unsigned subtraction
// also holds when the tick counter wraps.
void IdleCheck() {
  RequestQueue& q = gRequestQueue;
  if (q.runningQ.items != 0 || q.fgReadyQ.items != 0 || q.bgReadyQ.items != 0 || q.newQ.items != 0) return;
  HZN32MID candidate = ActivationCandidate(0);
  if (candidate == kNoMID) {
    uint32_t now = gN.Now();
    if (q.idleStamp != 0) {
      if (now - q.idleStamp > kIdleActivationMs - 1) candidate = ActivationCandidate(1);
    } else {
      // Stamp 0 means "not set", so a tick count of 0 is stored as 1.
      q.idleStamp = now == 0 ? 1 : now;
      if (q.idleTimer == 0) q.idleTimer = TimerSet(kIdleActivationMs, IdleTimerFired, 0);
    }
  }
  if (candidate == kNoMID || q.gActivating != nullptr) return;
  q.idleStamp = 0;
  if (q.idleTimer != 0) TimerCancel(q.idleTimer);
  q.idleTimer = 0;
  ActivationStart(candidate, A(candidate)->proxy);
  ReqManRun();
}

// The blocked listener's rule for state 5, applied at each run: an action
// held back only because a foreground candidate existed would otherwise wait
// until its proxy's state changed again.
int ReleaseConnected(HZN32MID action, uintptr_t) {
  // Actions put here by RequestBlock or RequestSuspend lack this flag and stay until they are
  // retried or resumed.
  if ((W(action)->stateFlags & kWorkWaitingForProxy) == 0) return 1;
  if (IProxyGetState(A(action)->proxy) != kProxyConnected) return 1;
  if (Foreground(action) || !CandidateExists()) RequestUnblock(action, 0);
  return 1;
}

void Run() {
  // Cleared before any work, so a ReqManRun called during this pass posts another event instead of
  // being swallowed.
  gRunPending = 0;
  // Comes before the start loop, so actions released here can be started in the same pass.
  RequestListForEach(&gRequestQueue.blockedQ, ReleaseConnected, 0);
  while (gRequestQueue.newQ.items != 0) {
    HZN32MID action = RequestListRemoveHead(&gRequestQueue.newQ);
    gN.TakeNew(action);
  }
  for (;;) {
    // The head is only peeked at until its proxy accepts it; a refused action keeps its place. The
    // refusal also ends the loop, so actions behind it are not tried in this pass, not even those
    // for another proxy.
    HZN32MID action = RequestQueuePeek();
    if (action == kNoMID) break;
    std::string value;
    // Credentials are added only when no "Authorization" is present, which also covers a head that
    // was refused in an earlier run and comes round again.
    if (!HeaderListGetId(A(action)->request.headerMID, kHeaderAuthorization, &value)) {
      gN.AddStartPageCredentials(action);
    }
    IProxy* proxy = A(action)->proxy;
    if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->AcceptAction == nullptr ||
        proxy->ops->AcceptAction(proxy, action) == 0) {
      break;
    }
    HZN32MID taken = RequestQueueGet();
    Check(taken == action, __LINE__, "taken == peeked");
    const ActionClient* client = A(action)->client;
    if (client != nullptr && client->started != nullptr) client->started(action);
    // Read again because the client's callback has run in between.
    proxy = A(action)->proxy;
    if (proxy != nullptr && proxy->ops->StartAction != nullptr) proxy->ops->StartAction(proxy, action);
  }
  IdleCheck();
}

// Ends only because each cancel takes the head out of this list. A blocked head passes through a
// ready queue on its way, but has left that too when the call returns.
void CancelList(RequestList* list) {
  while (list->items != 0) RequestCancelAction(RequestListPeekHead(list), 0, kStatusCancelled);
}

}  // namespace

ReqManNeighbours::ReqManNeighbours()
    : EventPost([](uint16_t cls, uint32_t code) { return EventPostEx(static_cast<int16_t>(cls), code, 1); }),
      Now([] { return browser_DevOps().DevGetTickCount(); }) {}

// Replaces the whole table; entries the caller did not touch carry the defaults set in
// ReqManNeighbours.
void ReqManInstallNeighbours(const ReqManNeighbours& neighbours) { gN = neighbours; }
const ReqManNeighbours& ReqManGetNeighbours() { return gN; }

// ---- Lists ----

void RequestListInit(RequestList* list) { *list = RequestList{kNoMID, 0, 0, 0}; }

// The list must be empty: it holds no uses of its actions, so freeing it releases only the array.
void RequestListFree(RequestList* list) {
  Check(list->items == 0, __LINE__, "list empty at free");
  HZN32MemDecUseCount(list->itemsMID);
  RequestListInit(list);
}

int RequestListCount(const RequestList* list) { return list->items; }

// Returns 0 with the list unchanged when memory runs out. The item pointer is fetched after Grow,
// since a resize may move the block. Duplicates are not looked for, here or in RequestListAddTail.
int RequestListAddHead(RequestList* list, HZN32MID action) {
  if (Grow(list) == 0) return 0;
  uint32_t* items = Words(list);
  std::memmove(items + 1, items, list->items * sizeof(uint32_t));
  items[0] = HZN32MIDIndex(action);
  ++list->items;
  return 1;
}

int RequestListAddTail(RequestList* list, HZN32MID action) {
  if (Grow(list) == 0) return 0;
  Words(list)[list->items++] = HZN32MIDIndex(action);
  return 1;
}

HZN32MID RequestListPeekHead(const RequestList* list) { return list->items == 0 ? kNoMID : Item(list, 0); }

HZN32MID RequestListAt(const RequestList* list, int index) {
  return index < 0 || index >= list->items ? kNoMID : Item(list, index);
}

HZN32MID RequestListRemoveHead(RequestList* list) {
  HZN32MID head = RequestListPeekHead(list);
  if (head != kNoMID) RequestListDelete(list, head);
  return head;
}

bool RequestListHasAction(const RequestList* list, HZN32MID action) {
  for (int k = 0; k < list->items; ++k) {
    if (Item(list, k) == action) return true;
  }
  return false;
}

// Removes the first match and returns 1, or 0 when the action is not there; callers use this
// result as a membership test. With 5 items and a match at index 1, the 3 words behind it move
// down by one.
int RequestListDelete(RequestList* list, HZN32MID action) {
  for (int k = 0; k < list->items; ++k) {
    uint32_t* items = Words(list);
    if (items[k] != HZN32MIDIndex(action)) continue;
    std::memmove(items + k, items + k + 1, static_cast<size_t>(list->items - k - 1) * sizeof(uint32_t));
    --list->items;
    Shrink(list);
    return 1;
  }
  return 0;
}

// Walking backwards, removal of the visited item shifts only items already seen. If more have
// gone, the index is pulled back to the new end: with 5 items, a callback at index 4 that leaves 2
// makes the walk go on at index 1. The lock count puts off shrinking until the walk, nested ones
// included, is over.
void RequestListForEach(RequestList* list, int (*fn)(HZN32MID action, uintptr_t user), uintptr_t user) {
  ++list->locks;
  int i = list->items;
  while (--i >= 0) {
    if (i >= list->items) {
      i = list->items;
      continue;
    }
    if (fn(Item(list, i), user) == 0) break;
  }
  --list->locks;
  Shrink(list);
}

// ---- The manager ----

void ReqManStart() {
  // Stays 0 until the last line, so a run or a submit made during the setup is refused.
  gAvailable = 0;
  gRunPending = 0;
  RequestQueue& q = gRequestQueue;
  RequestListInit(&q.newQ);
  RequestListInit(&q.fgReadyQ);
  RequestListInit(&q.bgReadyQ);
  RequestListInit(&q.blockedQ);
  RequestListInit(&q.runningQ);
  q.gActivating = nullptr;
  q.activatingAction = kNoMID;
  q.idleStamp = 0;
  q.idleTimer = 0;
  std::memset(gReqGroup, 0, sizeof(gReqGroup));
  gN.DropDefaultHeaders();
  gN.RetryAfterClear();
  gN.CookieJarInit();
  gAvailable = 1;
}

void ReqManStop() {
  // Comes first, so the cancels below, some of which ask for a run, post no event.
  gAvailable = 0;
  RequestQueue& q = gRequestQueue;
  CancelList(&q.newQ);
  CancelList(&q.blockedQ);
  CancelList(&q.fgReadyQ);
  CancelList(&q.bgReadyQ);
  CancelList(&q.runningQ);
  Check(q.newQ.items == 0 && q.blockedQ.items == 0 && q.fgReadyQ.items == 0 && q.bgReadyQ.items == 0 &&
            q.runningQ.items == 0,
        __LINE__, "queues empty at stop");
  gN.DropDefaultHeaders();
  gN.ClearProxyChallenges();
  RequestListFree(&q.newQ);
  RequestListFree(&q.fgReadyQ);
  RequestListFree(&q.bgReadyQ);
  RequestListFree(&q.blockedQ);
  RequestListFree(&q.runningQ);
  // An activation can outlast the cancels: when its proxy has just connected, ActivationListener
  // is already gone, ActivationAbandon returns early, and the event that would end it has not been
  // handled. Its two references are returned here.
  if (q.activatingAction != kNoMID) {
    HZN32MID action = q.activatingAction;
    IProxy* proxy = q.gActivating;
    q.activatingAction = kNoMID;
    q.gActivating = nullptr;
    IProxyRemoveStatusCallback(proxy, ActivationListener, U(action));
    IProxyDecRefCnt(proxy);
    ActionDecUseCount(action);
  }
  if (q.idleTimer != 0) TimerCancel(q.idleTimer);
  q.idleTimer = 0;
  q.idleStamp = 0;
}

int ReqManGetAvailable() { return gAvailable; }

// The flag is set only when the post succeeded (0), so after a failed post the next call tries
// again.
void ReqManRun() {
  if (gAvailable == 0 || gRunPending != 0) return;
  if (gN.EventPost(kEventReqManRun, 0) == 0) gRunPending = 1;
}

// Returns 1 for the manager's own events. Codes 17 and 44 do their work but return 0, the same as
// an unknown code.
int ReqManEvent(uint32_t code, uint32_t actionIndex) {
  Check(gAvailable != 0, __LINE__, "ReqManGetAvailable()");
  HZN32MID action = HZN32MIDFromIndex(actionIndex);
  switch (code) {
    case kEventReqManRun:
      Run();
      return 1;
    case kEventActivationDone:
      if (action != kNoMID) ActivationEnd(action);
      ReqManRun();
      return 1;
    case kEventConflictsClosed:
      // The event may arrive late, so the action must still own the activation and still be
      // blocked; otherwise only a run is asked for.
      if (action != kNoMID && action == gRequestQueue.activatingAction &&
          RequestListHasAction(&gRequestQueue.blockedQ, action)) {
        RequestUnblock(action, 0);
      }
      ReqManRun();
      return 1;
    case kEventDropDefaults:
      gN.DropDefaultHeaders();
      gN.ClearProxyChallenges();
      return 1;
    case 17:
    case 44:
      gN.ClearCacheFlag6();
      if (gN.BrowserActive() != 0) gN.ResumePushFetches();
      return 0;
    default:
      return 0;
  }
}

// ---- Queues ----

int RequestPushCount() {
  int n = 0;
  // The foreground ready queue is left out, as RequestQueueNew expects push requests to be in the
  // background.
  const RequestList* lists[4] = {&gRequestQueue.newQ, &gRequestQueue.bgReadyQ, &gRequestQueue.runningQ,
                                 &gRequestQueue.blockedQ};
  for (const RequestList* l : lists) {
    for (int k = 0; k < l->items; ++k) {
      if (A(Item(l, k))->request.requestType == kRequestPush) ++n;
    }
  }
  return n;
}

void RequestQueueNew(HZN32MID action) {
  RequestListAddTail(&gRequestQueue.newQ, action);
  Action* a = A(action);
  if (a->request.requestType != kRequestPush) return;
  Check((a->control.flags1 & kForegroundP) == 0, __LINE__, "push request in foreground");
  // The action is in newQ by now and counts itself, so 1 means it is the only push request and the
  // device is woken for it alone.
  if ((a->control.flags1 & kWakeP) != 0 && gN.BrowserActive() == 0 && RequestPushCount() == 1) gN.WakeDevice();
}

HZN32MID RequestQueuePeek() {
  HZN32MID head = RequestListPeekHead(&gRequestQueue.fgReadyQ);
  return head != kNoMID ? head : RequestListPeekHead(&gRequestQueue.bgReadyQ);
}

// Takes in the same order as RequestQueuePeek, foreground before background, which Run relies on
// when it compares the two. The caller gets the action already entered in runningQ.
HZN32MID RequestQueueGet() {
  HZN32MID action = RequestListRemoveHead(&gRequestQueue.fgReadyQ);
  if (action == kNoMID) action = RequestListRemoveHead(&gRequestQueue.bgReadyQ);
  if (action == kNoMID) return kNoMID;
  RemoveReady(action);
  Action* a = A(action);
  // An action may be started more than once, so the cookies of the last attempt are removed before
  // the current ones are added.
  HeaderListRemove(a->request.headerMID, "Cookie");
  gN.AddCookies(action);
  RequestListAddHead(&gRequestQueue.runningQ, action);
  return action;
}

// Places an action that is in no queue: ready, blocked or finished, by its proxy's state.
// skipCheck sends it to its ready queue without asking for the state and without a listener.
void RequestDispatch(HZN32MID action, int atHead, int skipCheck) {
  IProxy* proxy = A(action)->proxy;
  // The activating action goes to a ready queue although its proxy is not connected yet; the
  // switch below would send it back to blockedQ.
  if (action == gRequestQueue.activatingAction) {
    if (skipCheck == 0) IProxyAddStatusCallback(proxy, ReadyListener, U(action));
    Insert(action, atHead);
    return;
  }
  if (skipCheck != 0) {
    Insert(action, atHead);
    return;
  }
  switch (IProxyGetState(proxy)) {
    case kProxyNoAddress:
      RequestFinish(action, kStatusNoAddress);
      break;
    case kProxyUnusable:
      RequestFinish(action, kStatusUnusable);
      break;
    case kProxyMustActivate:
      WaitForProxy(action, proxy, false);
      if (Foreground(action)) RequestPreempt();
      break;
    case kProxyActivating:
    case kProxyReady:
      WaitForProxy(action, proxy, false);
      // A background action may start the activation only when no foreground one is waiting. It is
      // in blockedQ itself by now, but CandidateExists does not count background actions.
      if (gRequestQueue.gActivating == nullptr && (Foreground(action) || !CandidateExists())) {
        ActivationStart(action, proxy);
      }
      break;
    case kProxyConnected:
      if (!Foreground(action) && CandidateExists()) {
        WaitForProxy(action, proxy, false);
      } else {
        IProxyAddStatusCallback(proxy, ReadyListener, U(action));
        Insert(action, atHead);
      }
      break;
    default:
      Check(false, __LINE__, "proxy state");
      break;
  }
}

// Blocks without the waiting flag or a listener, so no proxy state releases the action.
// RetryAction ends by giving up one use, the counterpart of the one taken here.
void RequestBlock(HZN32MID action) {
  ActionIncUseCount(action);
  RequestListAddTail(&gRequestQueue.blockedQ, action);
  ActivationAbandon(action);
}

// An action that had a proxy goes to the head of its ready queue or back to waiting, as
// RequestDispatch decides. One without a proxy gets one looked up and, unless skipCheck is set,
// starts over in newQ.
void RequestUnblock(HZN32MID action, int skipCheck) {
  ReqData* w = W(action);
  if ((w->stateFlags & kWorkWaitingForProxy) != 0) {
    w->stateFlags &= static_cast<uint8_t>(~kWorkWaitingForProxy);
    IProxyRemoveStatusCallback(A(action)->proxy, BlockedListener, U(action));
  }
  W(action)->stateFlags &= static_cast<uint8_t>(~kWorkBlockedTold);
  bool hadProxy = A(action)->proxy != nullptr;
  if (!hadProxy) {
    A(action)->proxy = gN.FindForUrl(UrlText(A(action)->request.urlMID), (A(action)->control.flags2 & kDirectP) != 0);
  }
  // The deletion itself happens in this argument. It must precede the dispatch, which may enter
  // the action in blockedQ again.
  Check(RequestListDelete(&gRequestQueue.blockedQ, action) != 0, __LINE__, "unblocked action in blockedQ");
  if (skipCheck != 0 || hadProxy) {
    RequestDispatch(action, 1, skipCheck);
  } else {
    RequestQueueNew(action);
  }
}

void RequestRequeue(HZN32MID action) {
  Check(RequestListDelete(&gRequestQueue.runningQ, action) != 0, __LINE__, "requeued action in runningQ");
  RequestDispatch(action, 1, 0);
}

// Parks a running or ready action with status 3 and no listener. ResumeOne knows it by exactly
// these two marks, so both must be kept.
void RequestSuspend(HZN32MID action) {
  IProxy* proxy = A(action)->proxy;
  if (RequestListDelete(&gRequestQueue.runningQ, action) != 0) {
    if (proxy != nullptr && proxy->ops->AbortAction != nullptr) proxy->ops->AbortAction(proxy, action);
    if (proxy != nullptr && proxy->ops->ActionDone != nullptr) proxy->ops->ActionDone(proxy, action);
    ActivationAbandon(action);
  } else {
    RemoveReady(action);
    bool found = RequestListDelete(&gRequestQueue.fgReadyQ, action) != 0 ||
                 RequestListDelete(&gRequestQueue.bgReadyQ, action) != 0;
    Check(found, __LINE__, "suspended action in a ready queue");
  }
  W(action)->status = kStatusSuspended;
  RequestListAddTail(&gRequestQueue.blockedQ, action);
}

namespace {
int SuspendOne(HZN32MID action, uintptr_t) {
  Action* a = A(action);
  if ((a->control.flags2 & kNoSuspendP) != 0) return 1;
  IProxy* proxy = a->proxy;
  // Only actions whose proxy wants them rerouted are suspended; the others go on as they are.
  if (proxy == nullptr || proxy->ops->RerouteOnBootstrap == nullptr ||
      proxy->ops->RerouteOnBootstrap(proxy, action) == 0) {
    return 1;
  }
  ActionRequeue(action, kStatusSuspended, 0);
  return 1;
}

int ResumeOne(HZN32MID action, uintptr_t wait) {
  ReqData* w = W(action);
  if (w->status != kStatusSuspended || (w->stateFlags & kWorkWaitingForProxy) != 0) return 1;
  w->status = 0;
  if (wait != 0) {
    // The action has not left blockedQ, hence true: it only gains the flag and the listener.
    // Without wait it is taken out and completed with status 2.
    WaitForProxy(action, A(action)->proxy, true);
  } else {
    RequestListDelete(&gRequestQueue.blockedQ, action);
    ActionComplete(action, kStatusNoProxy);
  }
  return 1;
}
}  // namespace

// Covers ready and running actions only; those in newQ or blockedQ are left where they are.
void RequestSuspendAll() {
  RequestListForEach(&gRequestQueue.fgReadyQ, SuspendOne, 0);
  RequestListForEach(&gRequestQueue.bgReadyQ, SuspendOne, 0);
  RequestListForEach(&gRequestQueue.runningQ, SuspendOne, 0);
}

void RequestResumeAll(int wait) {
  RequestListForEach(&gRequestQueue.blockedQ, ResumeOne, static_cast<uintptr_t>(wait));
  ReqManRun();
}

namespace {

// The retry without running the manager when `run` is false: a cancel
// takes the action out of its ready queue before anything starts it.
void RetryAction(HZN32MID action, int skipCheck, bool run);

}  // namespace

// Cancels an action in whichever list holds it. With notify it ends through ActionComplete;
// without, the status is stored and a use is dropped, after which the caller must not count on the
// handle.
void RequestCancelAction(HZN32MID action, int notify, uint32_t status) {
  RequestQueue& q = gRequestQueue;
  bool found = false;
  if (RequestListHasAction(&q.runningQ, action)) {
    found = true;
    IProxy* proxy = A(action)->proxy;
    if (proxy != nullptr && proxy->ops->AbortAction != nullptr) proxy->ops->AbortAction(proxy, action);
    if (notify != 0) {
      ActionComplete(action, status);
    } else {
      if (proxy != nullptr && proxy->ops->ActionDone != nullptr) proxy->ops->ActionDone(proxy, action);
      RequestListDelete(&q.runningQ, action);
      ActivationAbandon(action);
      A(action)->status = status;
      ReqManRun();
      ActionDecUseCount(action);
      return;
    }
  }
  if (RequestListHasAction(&q.blockedQ, action)) {
    found = true;
    // This use is the one RetryAction gives up at its end. With skipCheck 1 the retry moves the
    // action to the head of its ready queue, and the loop below finds and removes it there: a
    // blocked background action passes through bgReadyQ.
    ActionIncUseCount(action);
    ContextTerminate(action);
    RetryAction(action, 1, false);
  }
  RequestList* lists[3] = {&q.newQ, &q.fgReadyQ, &q.bgReadyQ};
  for (RequestList* l : lists) {
    if (!RequestListHasAction(l, action)) continue;
    found = true;
    RequestListDelete(l, action);
    // Actions in newQ have no ready listener yet.
    if (l != &q.newQ) RemoveReady(action);
    ActivationAbandon(action);
    if (notify != 0) {
      ActionComplete(action, status);
    } else {
      A(action)->status = status;
      ActionDecUseCount(action);
    }
    return;
  }
  Check(found, __LINE__, "cancelled");
  if (found) ActivationAbandon(action);
}

// Picks the waiting action whose proxy is furthest on: ready wins at once, then activating, then
// must activate, then unusable. The search starts at the tail, so among equals the one nearest the
// tail is kept. Connected proxies yield no candidate; ReleaseConnected deals with those.
HZN32MID ActivationCandidate(int includeBackground) {
  HZN32MID best = kNoMID;
  int bestState = -1;
  const RequestList& b = gRequestQueue.blockedQ;
  for (int i = b.items - 1; i >= 0; --i) {
    HZN32MID action = Item(&b, i);
    if ((W(action)->stateFlags & kWorkWaitingForProxy) == 0) continue;
    if (includeBackground == 0 && !Foreground(action)) continue;
    int state = IProxyGetState(A(action)->proxy);
    if (state == kProxyReady) return action;
    bool take = false;
    if (state == kProxyActivating) {
      take = bestState != kProxyActivating;
    } else if (state == kProxyMustActivate) {
      take = bestState == kProxyNoAddress || bestState == kProxyUnusable || bestState == -1;
    } else if (state == kProxyUnusable) {
      take = bestState == -1;
    }
    if (take) {
      best = action;
      bestState = state;
    }
  }
  return best;
}

// Makes the action the owner of the activation, with a reference to the proxy and a use of the
// action. Proxies that conflict with the bearer must close first; without any, the action is
// unblocked at once, otherwise event 124 does it.
void ActivationStart(HZN32MID action, IProxy* proxy) {
  RequestQueue& q = gRequestQueue;
  Check(q.gActivating == nullptr, __LINE__, "activation started twice");
  if (q.gActivating != nullptr) return;
  ReqData* w = W(action);
  w->stateFlags |= kWorkActivating;
  w->pendingProxies = 0;
  q.gActivating = IProxyAddRef(proxy);
  q.activatingAction = action;
  ActionIncUseCount(action);
  IProxyAddStatusCallback(proxy, ActivationListener, U(action));
  // Adding the listener may have led to the activation being ended or passed on, in which case
  // nothing more is done for this action.
  if (q.activatingAction != action) return;
  if (IProxyGetState(proxy) == kProxyMustActivate && proxy->ops->GetBearer != nullptr) {
    uint16_t bearer = proxy->ops->GetBearer(proxy);
    // The low byte is the bearer and the high byte the nap: 0x0305 gives bearer 5 and nap 3.
    Conflict c{static_cast<uint8_t>(bearer & 0xFF), static_cast<uint8_t>(bearer >> 8), action};
    ProxyForEach(CountConflict, reinterpret_cast<uintptr_t>(&c));
  }
  if (W(action)->pendingProxies == 0 && RequestListHasAction(&q.blockedQ, action)) RequestUnblock(action, 0);
}

void ActivationAbandon(HZN32MID action) {
  RequestQueue& q = gRequestQueue;
  if (action == kNoMID || action != q.activatingAction) return;
  // No listener left means the proxy has connected and event 123 is on its way; ActivationEnd then
  // runs from there, not twice.
  if (IProxyRemoveStatusCallback(q.gActivating, ActivationListener, U(action)) == 0) return;
  ProxyForEach(RemoveCloseListener, U(action));
  W(action)->pendingProxies = 0;
  ActivationEnd(action);
}

// Clears the way for a foreground action. Running background actions are only told, once each
// thanks to kWorkBlockedTold, which WaitForProxy also sets; ready ones are moved to blockedQ.
void RequestPreempt() {
  RequestQueue& q = gRequestQueue;
  for (int k = 0; k < q.runningQ.items; ++k) {
    HZN32MID action = Item(&q.runningQ, k);
    Action* a = A(action);
    ReqData* w = W(action);
    if ((a->control.flags1 & kForegroundP) != 0 || a->control.preemptNotify == nullptr ||
        (w->stateFlags & kWorkBlockedTold) != 0) {
      continue;
    }
    w->stateFlags |= kWorkBlockedTold;
    a->control.preemptNotify(action);
  }
  while (q.bgReadyQ.items != 0) {
    HZN32MID action = RequestListRemoveHead(&q.bgReadyQ);
    RemoveReady(action);
    WaitForProxy(action, A(action)->proxy, false);
  }
}

// ---- Request groups ----

uint8_t ReqGroupNew() {
  for (int slot = 1; slot <= 2; ++slot) {
    if (gReqGroup[slot] != 0) continue;
    // Ids run from 1 to 255 and then start again at 1, so 0 stays free to mean "no group": after
    // 254 comes 255, then 1.
    uint8_t id = gReqGroup[0] == 255 ? 1 : static_cast<uint8_t>(gReqGroup[0] + 1);
    gReqGroup[slot] = id;
    gReqGroup[0] = id;
    return id;
  }
  Check(false, __LINE__, "all request groups in use");
  return 0;
}

void ReqGroupCancel(uint8_t id, int notify) {
  Check(id != 0, __LINE__, "group id != 0");
  if (id == 0) return;
  RequestQueue& q = gRequestQueue;
  RequestList* lists[5] = {&q.runningQ, &q.newQ, &q.blockedQ, &q.fgReadyQ, &q.bgReadyQ};
  for (RequestList* l : lists) {
    // A cancel changes the lists, so the scan starts again from the front after each one. The
    // group id is cleared beforehand, so an action that turns up in another list is not cancelled
    // a second time.
    for (bool again = true; again;) {
      again = false;
      for (int k = 0; k < l->items; ++k) {
        HZN32MID action = Item(l, k);
        if (A(action)->control.groupId != id) continue;
        // A cancelled action keeps its group until it leaves the queues.
        A(action)->control.groupId = 0;
        RequestCancelAction(action, notify, kStatusCancelled);
        again = true;
        break;
      }
    }
  }
  ReqGroupFree(id);
}

// Frees the slot only; actions that still carry the id are not touched. ReqGroupCancel clears them
// first.
void ReqGroupFree(uint8_t id) {
  Check(id != 0, __LINE__, "group id != 0");
  if (id == 0) return;
  bool found = false;
  for (int slot = 1; slot <= 2; ++slot) {
    if (gReqGroup[slot] == id) {
      gReqGroup[slot] = 0;
      found = true;
    }
  }
  Check(found, __LINE__, "request group in use");
  ReqManRun();
}

// ---- Action life ----

void ActionPrepare(HZN32MID action) {
  HZN32MID work = ReqDataNew();
  Action* a = A(action);
  a->workMID = work;
  a->workRelease = ReqDataRelease;
  // A proxy given by the caller gets its own reference here, while FindForUrl already returns one.
  if (a->proxy != nullptr) {
    IProxyAddRef(a->proxy);
  } else {
    a->proxy = gN.FindForUrl(UrlText(a->request.urlMID), (a->control.flags2 & kDirectP) != 0);
  }
  HZN32MID resolved = gN.UrlResolveHome(A(action)->request.urlMID, A(action)->proxy);
  a = A(action);
  if (resolved != a->request.urlMID) {
    HZN32MemDecUseCount(a->request.urlMID);
    a->request.urlMID = resolved;
    HZN32MemIncUseCount(resolved);
  }
  HZN32MemDecUseCount(resolved);
  // A second lookup, by the resolved URL, for the case that the first one found no proxy.
  if (a->proxy == nullptr) a->proxy = gN.FindForUrl(UrlText(a->request.urlMID), (a->control.flags2 & kDirectP) != 0);
  a = A(action);
  HZN32MemDecUseCount(a->document.responseUriMID);
  a->document.responseUriMID = HZN32MemIncUseCount(a->request.urlMID);
  IProxy* proxy = a->proxy;
  if (proxy != nullptr && proxy->ops->GetProtocol != nullptr) proxy->ops->GetProtocol(proxy);
  // The request's own header list, with the referer.
  HZN32MID given = A(action)->request.headerMID;
  // The request gets a copy, so headers added later, such as cookies, do not change the caller's
  // list. If the copy cannot be sized, the request goes on with the new empty list.
  HZN32MID headers = HeaderListNew();
  if (given != kNoMID && headers != kNoMID) {
    uint32_t size = HZN32GetMIDSize(given);
    if (HZN32ResizeMID(headers, size, 1) == 0) std::memcpy(HZN32GetMIDData(headers), HZN32GetMIDData(given), size);
  }
  HZN32MID referer = A(action)->request.refererMID;
  if (referer != kNoMID) {
    std::string old;
    Check(!HeaderListGet(headers, "Referer", &old), __LINE__, "no Referer in the description");
    headers = HeaderListSet(headers, "Referer", UrlText(referer));
  }
  ActionGetReleasers().headerListRelease(given);
  a = A(action);
  a->request.headerMID = headers;
  // Gives later code a client table to call through when the caller named none.
  if (a->client == nullptr) a->client = &kNoClientCallbacks;
}

// Returns 0 and leaves the action untouched while the manager is down. Otherwise the action is
// only queued here; it is taken up when the run event is handled.
int ActionSubmit(HZN32MID action) {
  if (gAvailable == 0) return 0;
  ActionPrepare(action);
  RequestQueueNew(action);
  ReqManRun();
  return 1;
}

HZN32MID RequestSubmit(const Action& description) {
  if (gAvailable == 0) return kNoMID;
  HZN32MID action = ActionFromDesc(description);
  if (action == kNoMID) return kNoMID;
  ActionSubmit(action);
  return action;
}

void ActionCancelWithStatus(HZN32MID action, int notify, uint32_t status) {
  if (action == kNoMID) return;
  // Done before the cancel, which may release the action and with it the requester handle read
  // here.
  if ((A(action)->control.flags1 & kNavRequestP) != 0) gN.ClearPendingPrev(A(action)->requesterMID, action);
  RequestCancelAction(action, notify, status);
}

void ActionCancel(HZN32MID action, int notify) { ActionCancelWithStatus(action, notify, kStatusCancelled); }

void ActionRetry(HZN32MID action, int skipCheck) { RetryAction(action, skipCheck, true); }

namespace {

// The action must be in blockedQ, with a use for this call to give up. Document, context and work
// data are reset before the unblock, because that may queue or finish the action straight away.
// The use is dropped last, as the record is needed until then.
void RetryAction(HZN32MID action, int skipCheck, bool run) {
  // The reset clears the waiting flag: its listener goes first, so that no
  // proxy calls back into a released action.
  ReqData* w = W(action);
  if ((w->stateFlags & kWorkWaitingForProxy) != 0) {
    w->stateFlags &= static_cast<uint8_t>(~kWorkWaitingForProxy);
    IProxyRemoveStatusCallback(A(action)->proxy, BlockedListener, U(action));
  }
  ActionResetDocument(action);
  ContextPop(action);
  ReqDataReset(A(action)->workMID);
  Check(RequestListHasAction(&gRequestQueue.blockedQ, action), __LINE__, "retried action in blockedQ");
  if (RequestListHasAction(&gRequestQueue.blockedQ, action)) RequestUnblock(action, skipCheck);
  if (run) ReqManRun();
  ActionDecUseCount(action);
}

}  // namespace

// Goes through the proxy state check, so the action may end up waiting again.
void ActionRestart(HZN32MID action) { ActionRetry(action, 0); }

}  // namespace reqman
