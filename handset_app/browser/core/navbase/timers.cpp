#include "handset_app/browser/core/navbase/timers.h"

#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/navbase/events.h"

namespace {

constexpr uint32_t kNoFunc = 0xFFFFFFFFu;

BrowserGlobals* G() { return browser_globals_ptr; }

// The slots of the running tick, between their removal and their callback.
BrowserTimerSlot* Fired() {
  static BrowserTimerSlot fired[kBrowserTimerSlots];
  return fired;
}
int& FiredCount() {
  static int count = 0;
  return count;
}

void WakeStep(uint32_t, uint32_t) { browser_Neighbours().EventPost(static_cast<uint16_t>(kClassTimerWake), 0); }

TimerFuncEntry* Table() {
  static TimerFuncEntry table[kTimerFuncCount] = {
      {0, nullptr},  {1, nullptr},  {2, nullptr},  {3, nullptr},  {4, nullptr},       {5, nullptr},
      {6, nullptr},  {7, nullptr},  {8, nullptr},  {9, nullptr},  {10, nullptr},      {11, nullptr},
      {12, nullptr}, {13, nullptr}, {14, WakeStep}, {15, nullptr},
  };
  return table;
}

void CheckInsideApi(uint16_t line) {
  if (browser_early_globals.apiDepth == 0) BrowserReportError(kErrorNesting, kTimerServiceFile, line);
}

uint32_t Now() {
  uint32_t now = browser_DevOps().DevGetTickCount();
  if (now == 0) BrowserAssertFailed(kTimerServiceFile, __LINE__, "curTime != 0");
  return now;
}

// The ms until the first slot expires, 0 when overdue; a tick far past
// the expiry is a wrap of the counter.
int32_t FirstRemaining(uint32_t now) {
  uint32_t diff = G()->expiryTime - now;
  if (diff > kTickWrapLimit) return 0;
  return static_cast<int32_t>(diff);
}

bool IsMarquee(const BrowserTimerSlot& slot) {
  return slot.funcIndex == kTimerFuncMarquee || slot.funcIndex == kTimerFuncMarquee2;
}

BrowserTimerFn CallbackOf(const BrowserTimerSlot& slot) {
  BrowserTimerFn fn;
  std::memcpy(&fn, slot.callback, sizeof fn);
  return fn;
}

void Arm(uint32_t now, int32_t delay) {
  const BrowserDevOps& ops = browser_DevOps();
  ops.DevTimerCancel();
  G()->expiryTime = now + static_cast<uint32_t>(delay);
  ops.DevTimerSchedule(static_cast<uint32_t>(delay));
}

void LowerMarqueeCount() {
  BrowserGlobals* g = G();
  if (g->numAnimateMarqueeTimers == 0) {
    BrowserAssertFailed(kTimerServiceFile, __LINE__, "numAnimateMarqueeTimers > 0");
  } else {
    --g->numAnimateMarqueeTimers;
  }
}

uint32_t Insert(int32_t delay, BrowserTimerFn callback, uint32_t userData, uint32_t func) {
  BrowserGlobals* g = G();
  if (g == nullptr || callback == nullptr) return kNullTimerId;
  if (g->nextEmptySlot >= kBrowserTimerSlots) return kNullTimerId;
  const bool marquee = func == kTimerFuncMarquee || func == kTimerFuncMarquee2;
  if (marquee) {
    if (g->numAnimateMarqueeTimers >= kMaxMarqueeTimers) return kNullTimerId;
    ++g->numAnimateMarqueeTimers;
  }
  if (delay < 1) delay = 1;
  const uint32_t now = Now();
  int slot = 0;
  if (g->nextEmptySlot > 0) {
    g->timeouts[0].delay = FirstRemaining(now);
    while (slot < g->nextEmptySlot && delay >= g->timeouts[slot].delay) {
      delay -= g->timeouts[slot].delay;
      ++slot;
    }
    if (slot < g->nextEmptySlot) {
      g->timeouts[slot].delay -= delay;
      std::memmove(&g->timeouts[slot + 1], &g->timeouts[slot], (g->nextEmptySlot - slot) * sizeof(BrowserTimerSlot));
    }
  }
  BrowserTimerSlot& s = g->timeouts[slot];
  std::memset(&s, 0, sizeof s);
  s.delay = delay;
  std::memcpy(s.callback, &callback, sizeof callback);
  s.user = userData;
  // Ids run from 1 and skip kNullTimerId when they wrap.
  if (g->nextTimerId == kNullTimerId) g->nextTimerId = 1;
  s.id = g->nextTimerId;
  s.funcIndex = func;
  g->nextTimerId = g->nextTimerId == UINT32_MAX ? 1 : g->nextTimerId + 1;
  ++g->nextEmptySlot;
  if (slot == 0) Arm(now, delay);
  return s.id;
}

}  // namespace

const TimerFuncEntry* TimerFuncs() { return Table(); }

void TimerFuncInstall(uint16_t func, BrowserTimerFn callback) {
  if (func < kTimerFuncCount && func != kTimerFuncWake) Table()[func].callback = callback;
}

uint32_t TimerSet(int32_t delayMs, BrowserTimerFn callback, uint32_t userData) {
  CheckInsideApi(__LINE__);
  uint32_t func = kNoFunc;
  for (int i = 0; i < kTimerFuncCount; ++i) {
    if (Table()[i].callback == callback && callback != nullptr) func = static_cast<uint32_t>(i);
  }
  return Insert(delayMs, callback, userData, func);
}

uint32_t TimerSetByIndex(int32_t delayMs, uint16_t func, uint32_t userData) {
  CheckInsideApi(__LINE__);
  if (func >= kTimerFuncCount || Table()[func].func != func) {
    BrowserAssertFailed(kTimerServiceFile, __LINE__, "timerFuncs[func].func == func");
    return kNullTimerId;
  }
  return Insert(delayMs, Table()[func].callback, userData, func);
}

int TimerCancel(uint32_t id) {
  CheckInsideApi(__LINE__);
  BrowserGlobals* g = G();
  if (id == kNullTimerId) return 0;
  if (g == nullptr) return -1;
  int slot = 0;
  while (slot < g->nextEmptySlot && g->timeouts[slot].id != id) ++slot;
  if (slot == g->nextEmptySlot) {
    // A due slot of the running tick whose callback has not run yet.
    for (int i = 0; i < FiredCount(); ++i) {
      if (Fired()[i].id != id) continue;
      if (IsMarquee(Fired()[i])) LowerMarqueeCount();
      Fired()[i].id = kNullTimerId;
      return 0;
    }
    return -1;
  }
  if (IsMarquee(g->timeouts[slot])) LowerMarqueeCount();
  --g->nextEmptySlot;
  if (g->nextEmptySlot == 0) {
    browser_DevOps().DevTimerCancel();
    return 0;
  }
  if (slot == g->nextEmptySlot) return 0;
  BrowserTimerSlot& next = g->timeouts[slot + 1];
  next.delay += g->timeouts[slot].delay;
  if (slot == 0) {
    // The next slot takes over the time already gone of the first.
    const uint32_t now = Now();
    int32_t remaining = FirstRemaining(now);
    int32_t elapsed = g->timeouts[0].delay - remaining;
    if (elapsed < 0) elapsed = -elapsed;
    next.delay = next.delay - elapsed > 0 ? next.delay - elapsed : 1;
    Arm(now, next.delay);
  }
  std::memmove(&g->timeouts[slot], &g->timeouts[slot + 1], (g->nextEmptySlot - slot) * sizeof(BrowserTimerSlot));
  return 0;
}

uint32_t TimerGetRemaining(uint32_t id) {
  CheckInsideApi(__LINE__);
  BrowserGlobals* g = G();
  if (g == nullptr || g->nextEmptySlot == 0) return 0;
  int64_t sum = FirstRemaining(Now());
  for (int slot = 0; slot < g->nextEmptySlot; ++slot) {
    if (slot > 0) sum += g->timeouts[slot].delay;
    if (g->timeouts[slot].id == id) return static_cast<uint32_t>(sum);
  }
  return 0;
}

void TimerTick() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  if (browser_early_globals.apiDepth != 1) BrowserReportError(kErrorNesting, kTimerServiceFile, __LINE__);
  if (g->inTick) {
    g->inTick = 0;
    return;
  }
  g->inTick = 1;
  const uint32_t now = Now();
  if (g->nextEmptySlot > 0) {
    const uint32_t ahead = g->expiryTime - now;
    if (ahead != 0 && ahead <= kTickWrapLimit) {
      // The porting timer fired early: wait for the rest.
      g->timeouts[0].delay = static_cast<int32_t>(ahead);
      Arm(now, static_cast<int32_t>(ahead));
      g->inTick = 0;
      return;
    }
    // The due slots leave the table before their callbacks run, in order;
    // the first one left gets its time from now.
    const uint32_t late = now - g->expiryTime;
    int64_t sum = 0;
    int due = 0;
    while (due < g->nextEmptySlot) {
      sum += due == 0 ? 0 : g->timeouts[due].delay;
      if (sum > static_cast<int64_t>(late)) break;
      ++due;
    }
    FiredCount() = due;
    for (int i = 0; i < due; ++i) Fired()[i] = g->timeouts[i];
    if (due < g->nextEmptySlot) {
      g->timeouts[due].delay = static_cast<int32_t>(sum - static_cast<int64_t>(late));
      g->expiryTime = now + static_cast<uint32_t>(g->timeouts[due].delay);
    }
    g->nextEmptySlot = static_cast<uint16_t>(g->nextEmptySlot - due);
    std::memmove(&g->timeouts[0], &g->timeouts[due], g->nextEmptySlot * sizeof(BrowserTimerSlot));
    for (int i = 0; i < due; ++i) {
      const BrowserTimerSlot slot = Fired()[i];
      if (slot.id == kNullTimerId) continue;  // cancelled by an earlier callback
      Fired()[i].id = kNullTimerId;
      if (IsMarquee(slot)) LowerMarqueeCount();
      BrowserTimerFn fn = CallbackOf(slot);
      if (fn == nullptr) {
        BrowserAssertFailed(kTimerServiceFile, __LINE__, "pt->callback");
      } else {
        fn(slot.user, slot.id);
      }
    }
    FiredCount() = 0;
    if (g->nextEmptySlot > 0) {
      const uint32_t at = Now();
      int32_t delay = FirstRemaining(at);
      if (delay <= 0) {
        BrowserAssertFailed(kTimerServiceFile, __LINE__, "(nextEmptySlot == 0) || (timeouts[0].delay > 0)");
        delay = 1;
      }
      g->timeouts[0].delay = delay;
      Arm(at, delay);
    } else {
      browser_DevOps().DevTimerCancel();
    }
  }
  EventDispatchStep();
  g->inTick = 0;
}

void TimerCheckDue() {
  BrowserGlobals* g = G();
  if (g == nullptr || g->nextEmptySlot == 0 || g->inTick) return;
  const uint32_t ahead = g->expiryTime - browser_DevOps().DevGetTickCount();
  if (ahead >= kTickWrapLimit + 1) TimerTick();
}

int TimerCount() { return G() != nullptr ? G()->nextEmptySlot : 0; }

void TimerServiceCreate() { TimerServiceReset(); }

void TimerServiceReset() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  std::memset(g->timeouts, 0, sizeof g->timeouts);
  g->nextEmptySlot = 0;
  g->nextTimerId = 1;
  g->numAnimateMarqueeTimers = 0;
  g->inTick = 0;
  g->expiryTime = 0;
}

void TimerServiceDestroy() {
  BrowserGlobals* g = G();
  browser_DevOps().DevTimerCancel();
  if (g == nullptr) return;
  g->nextEmptySlot = 0;
  g->numAnimateMarqueeTimers = 0;
}

uint32_t ClockNowSeconds() {
  const BrowserDevOps& ops = browser_DevOps();
  const uint32_t now = ops.DevCurrentTimeSeconds();
  return now != 0 ? now : ops.DevGetTickCount() / 1000;
}
