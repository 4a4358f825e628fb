/*
 * Queues browser events and hands them to a chain of consumers from the dispatch step. Posting
 * sorts an event into the main queue, the deferred queue, or a pending flag for the two coalesced
 * classes. EventDispatchStep looks at the main queue first, then the deferred one, then a pending
 * refresh, and passes its choice to EventDeliver. A main event is popped before delivery, while a
 * deferred one stays queued during delivery and is popped only when taken. The flags and the
 * queues' handle indexes live in the browser globals, so EventQueuesCreate has to run before an
 * event can be queued.
 */
#include "handset_app/browser/core/navbase/events.h"

#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/timers.h"

namespace {

BrowserGlobals* G() { return browser_globals_ptr; }

// Only reports a post made at API depth 0; the post itself still goes ahead.
void CheckInsideApi(uint16_t line) {
  if (browser_early_globals.apiDepth == 0) BrowserReportError(kErrorNesting, kEventFile, line);
}

// Codes 195 to 204 and the listed ones flush: 199 and 209 do, 205 does not.
bool FlushesDeferred(uint32_t code) {
  static constexpr uint32_t kCodes[] = {209, 225, 228, 229, 235, 238};
  if (code >= 195 && code <= 204) return true;
  for (uint32_t c : kCodes) {
    if (c == code) return true;
  }
  return false;
}

// Code 0 stands for no text, so such an event has no handle to release.
bool IsOwnedText(const BrowserEvent& e) {
  return (e.eventClass == kClassGoUrl || e.eventClass == kClassMenuAddress) && e.code != 0;
}

// Releases the text handles of the go events still queued, then empties
// the queue.
void ReleaseQueued(EventQueue* q) {
  if (q == nullptr) return;
  for (int i = 0; i < q->count; ++i) {
    if (IsOwnedText(q->entries[i])) HZN32MemDecUseCount(HZN32MIDFromIndex(q->entries[i].code));
  }
  q->count = 0;
}

// Result 1 reports the key as legal; another taken result, such as 2, reports 0. Quiet keys report
// nothing.
void KeyFeedback(const BrowserEvent& e, int result) {
  if (e.eventClass == kClassKey && e.quiet == 0) browser_DevOps().DevKeyLegal(static_cast<int>(e.code), result == 1 ? 1 : 0);
}

bool Taken(int result) { return result != 0 && result != -1; }

}  // namespace

EventQueue* EventQueueGet(int queue) {
  BrowserGlobals* g = G();
  if (g == nullptr || queue < 0 || queue > 1 || g->eventQueue[queue] == 0) return nullptr;
  return static_cast<EventQueue*>(HZN32GetMIDData(HZN32MIDFromIndex(g->eventQueue[queue])));
}

// On -1 nothing was stored, so a handle passed in code still belongs to the caller.
int EventQueuePush(EventQueue* q, int16_t eventClass, uint16_t quiet, uint32_t code) {
  if (q == nullptr || q->count >= kEventQueueEntries) return -1;
  q->entries[q->count++] = BrowserEvent{eventClass, quiet, code};
  return 0;
}

// The pointer leads into the queue itself; the next pop shifts another event under it.
const BrowserEvent* EventQueuePeek(const EventQueue* q) {
  return q != nullptr && q->count > 0 ? &q->entries[0] : nullptr;
}

void EventQueuePop(EventQueue* q) {
  if (q == nullptr || q->count == 0) {
    BrowserAssertFailed(kEventFile, __LINE__, "q->count");
    return;
  }
  --q->count;
  // The count is already lowered, so it equals the entries left to shift: with 3 queued, 2 move
  // down. The ranges overlap, which memmove allows.
  std::memmove(&q->entries[0], &q->entries[1], q->count * sizeof(BrowserEvent));
}

int EventQueuesCreate() {
  BrowserGlobals* g = G();
  if (g == nullptr) return 0;
  for (uint32_t& index : g->eventQueue) {
    // An index already set is kept, so a repeated call makes just the queues that are still
    // absent.
    if (index != 0) continue;
    HZN32MID mid = HZN32AllocMID(sizeof(EventQueue), 1);
    if (mid == kNoMID) return 0;
    // The lock holds the block at one address; the dispatch step relies on this when it keeps a
    // queue pointer across TimerCheckDue.
    HZN32LockMIDHigh(mid);
    std::memset(HZN32GetMIDData(mid), 0, sizeof(EventQueue));
    index = HZN32MIDIndex(mid);
  }
  return 1;
}

void EventQueuesReset() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  ReleaseQueued(EventQueueGet(kMainQueue));
  ReleaseQueued(EventQueueGet(kDeferredQueue));
  g->eventBusy = 0;
  g->screenCheckPending = 0;
  g->refreshPending = 0;
  g->navIdlePending = 0;
  g->navIdleNotPostedYet = 0;
}

void EventQueuesDestroy() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  // The reset must come before the blocks are freed, because it reads the entries to release their
  // text handles.
  EventQueuesReset();
  for (uint32_t& index : g->eventQueue) {
    HZN32MID mid = HZN32MIDFromIndex(index);
    index = 0;
    if (mid == kNoMID) continue;
    HZN32UnlockMID(mid);
    HZN32FreeMID(mid);
  }
}

void EventFlushDeferred() {
  EventQueue* q = EventQueueGet(kDeferredQueue);
  if (q == nullptr) return;
  // The queue is emptied first: the synchronisation may post again.
  BrowserEvent held[kEventQueueEntries];
  const int count = q->count;
  std::memcpy(held, q->entries, count * sizeof(BrowserEvent));
  q->count = 0;
  for (int i = 0; i < count; ++i) {
    // Held keys and characters are dropped here without key feedback; only class 48 is passed on.
    if (held[i].eventClass == kClassSync48) {
      browser_DevOps().DevEventQueueSynchronize(held[i].eventClass, held[i].code);
    } else if (IsOwnedText(held[i])) {
      HZN32MemDecUseCount(HZN32MIDFromIndex(held[i].code));
    }
  }
}

int EventPostEx(int16_t eventClass, uint32_t code, uint32_t feedback) {
  CheckInsideApi(__LINE__);
  BrowserGlobals* g = G();
  if (g == nullptr) return -1;
  if (eventClass == kClassScreenCheck) {
    g->screenCheckPending = 1;
    return 0;
  }
  if (eventClass == kClassRefresh) {
    g->refreshPending = 1;
    return 0;
  }
  // Key 150 goes to the main queue and key 65 to the deferred one. Key 209 first flushes the
  // deferred queue, then joins the main one.
  int queue = kMainQueue;
  if (eventClass == kClassKey && FlushesDeferred(code)) {
    EventFlushDeferred();
  } else if (eventClass == kClassSync48 || eventClass == kClassChar ||
             (eventClass == kClassKey && (code < 144 || code > 191))) {
    queue = kDeferredQueue;
  }
  return EventQueuePush(EventQueueGet(queue), eventClass, feedback == 0 ? 1 : 0, code);
}

int EventPost(int16_t eventClass, uint32_t code) { return EventPostEx(eventClass, code, 1); }

int EventPostGoUrl(const char* url) {
  if (G() == nullptr) return -1;
  if (url == nullptr) return EventPost(kClassGoUrl, 0);
  HZN32MID text = MemNewStringMID(url);
  if (text == kNoMID) return -1;
  int posted = EventPost(kClassGoUrl, HZN32MIDIndex(text));
  // The queue did not take the handle, so its use count is given back here.
  if (posted != 0) HZN32MemDecUseCount(text);
  return posted;
}

int NavIdlePost() {
  BrowserGlobals* g = G();
  if (g == nullptr) return -1;
  if (g->navIdlePending) return 0;
  if (g->navIdleNotPostedYet) BrowserAssertFailed(kEventFile, __LINE__, "!NavIdleNotPostedYet");
  g->navIdlePending = 1;
  if (EventPost(kClassNavIdle, 0) != 0) {
    // navIdlePending stays set as well, so further calls return 0 while the dispatch step retries
    // the post.
    g->navIdleNotPostedYet = 1;
    return 1;
  }
  return 0;
}

int EventDeliver(const BrowserEvent& event) {
  const BrowserNeighbours& n = browser_Neighbours();
  if (event.eventClass == kClassSync48 || event.eventClass == kClassSync43) {
    browser_DevOps().DevEventQueueSynchronize(event.eventClass, event.code);
    return 1;
  }
  if (event.eventClass == kClassNavIdle) {
    BrowserGlobals* g = G();
    if (!g->navIdlePending || g->navIdleNotPostedYet) {
      BrowserAssertFailed(kEventFile, __LINE__, "NavIdlePending && !NavIdleNotPostedYet");
    }
    // Cleared before the consumers run, so that one of them can post the next idle event.
    g->navIdlePending = 0;
  }
  const uint16_t cls = static_cast<uint16_t>(event.eventClass);
  // Zero means not taken yet. A consumer is asked only while the result is still 0, so -1 ends the
  // chain too.
  int result = 0;
  // A go's address is never the window manager's.
  if (!IsOwnedText(event) && event.eventClass != kClassGoUrl) result = n.UIHandleEvent(cls, event.code);
  if (result == 0) result = n.NetHandleEvent(cls, event.code);
  if (result == 0) result = n.NavHandleEvent(cls, event.code);
  if (result == 0) result = n.UIDefaultEvent(cls, event.code);
  return result;
}

int EventDispatchStep() {
  BrowserGlobals* g = G();
  if (g == nullptr) return 1;
  const BrowserNeighbours& n = browser_Neighbours();
  // A consumer that calls back into this step finds eventBusy set, so no second event is delivered
  // inside the first; only the script step runs.
  if (!g->eventBusy) {
    if (g->navIdleNotPostedYet && EventPost(kClassNavIdle, 0) == 0) g->navIdleNotPostedYet = 0;
    EventQueue* mainQ = EventQueueGet(kMainQueue);
    EventQueue* deferredQ = EventQueueGet(kDeferredQueue);
    const bool empty = (mainQ == nullptr || mainQ->count == 0) && (deferredQ == nullptr || deferredQ->count == 0);
    if (empty && (!g->showActive || (!g->screenCheckPending && !g->refreshPending))) {
      TimerCheckDue();
    } else {
      g->eventBusy = 1;
      if (mainQ != nullptr && mainQ->count > 0) {
        TimerCheckDue();
        BrowserEvent e = mainQ->entries[0];
        // The event is copied and popped first, so a consumer that posts or resets the queues
        // cannot change the one in hand.
        EventQueuePop(EventQueueGet(kMainQueue));
        int result = EventDeliver(e);
        if (Taken(result)) KeyFeedback(e, result);
      } else if (deferredQ != nullptr && deferredQ->count > 0 && !n.UIKeyFeedBusy()) {
        BrowserEvent e = deferredQ->entries[0];
        int result = EventDeliver(e);
        // Delivery may have flushed the queue, for example by posting key 209, so its count is
        // tested again.
        deferredQ = EventQueueGet(kDeferredQueue);
        if (deferredQ->count > 0 && n.UIKeyFeedHold()) {
          // The head stays queued with its top bit set, code 65 becoming 0x80000041, and is
          // delivered in that form next time.
          deferredQ->entries[0].code |= 0x80000000u;
        } else if (Taken(result) && deferredQ->count > 0) {
          EventQueuePop(deferredQ);
          KeyFeedback(e, result);
        }
      } else if (g->refreshPending && g->showActive) {
        // Cleared before delivery, so a refresh posted by a consumer stays pending for a later
        // step.
        g->refreshPending = 0;
        EventDeliver(BrowserEvent{kClassRefresh, 0, 0});
      }
      if (g->screenCheckPending && g->showActive) {
        EventDeliver(BrowserEvent{kClassScreenCheck, 0, 0});
        // Cleared after delivery, so a screen check posted during this one is merged into it.
        g->screenCheckPending = 0;
      }
      g->eventBusy = 0;
    }
  }
  if (n.ScriptStep() == 0) return 0;
  const EventQueue* mainQ = EventQueueGet(kMainQueue);
  const EventQueue* deferredQ = EventQueueGet(kDeferredQueue);
  const bool mainEmpty = mainQ == nullptr || mainQ->count == 0;
  // Deferred events count as idle while the key feed is busy, since a step would not deliver them
  // then.
  const bool deferredIdle = deferredQ == nullptr || deferredQ->count == 0 || n.UIKeyFeedBusy();
  return mainEmpty && !g->refreshPending && deferredIdle ? 1 : 0;
}
