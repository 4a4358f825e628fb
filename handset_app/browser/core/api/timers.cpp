/*
 * Keeps the pending timers in the browser globals as differences, so that one host timer serves
 * them all. Normalise takes the time since the last count off the front of the list; it has to run
 * before a delay is inserted or the first slot is removed, since both work from the current time.
 * TimerRunDue fires what is due, arms the host timer again and lets the event loop take a turn.
 */
#include "handset_app/browser/core/api/timers.h"

#include <cstring>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr uint32_t kMarqueeOrAnimation[] = {7, 8, 11};
constexpr int kMaxMarqueeOrAnimation = 10;
// A time difference beyond a day is taken as a clock fault.
constexpr uint32_t kLongestDelay = 24u * 3600u * 1000u;

BrowserGlobals* G() { return browser_globals_ptr; }

uint32_t Now() { return browser_DevOps().DevGetTickCount(); }

void Wake(uint32_t, uint32_t) { BrowserTimerWake(); }

// The timer function table: entry 14 wakes the kit; the window manager
// and the navigation install theirs.
BrowserTimerFn& FuncSlot(uint32_t index) {
  static BrowserTimerFn table[kTimerFuncCount] = {};
  return table[index];
}

// Entry 14 is fixed to Wake. An index of 15 or more gives null, which TimerSetByIndex turns into a
// failed set.
BrowserTimerFn TimerFunc(uint32_t index) {
  if (index == kTimerFuncWake) return Wake;
  return index < static_cast<uint32_t>(kTimerFuncCount) ? FuncSlot(index) : nullptr;
}

}  // namespace

void TimerFuncInstall(uint32_t index, BrowserTimerFn callback) {
  if (index < static_cast<uint32_t>(kTimerFuncCount) && index != kTimerFuncWake) FuncSlot(index) = callback;
}

namespace {

bool IsMarqueeOrAnimation(uint32_t index) {
  for (uint32_t k : kMarqueeOrAnimation) {
    if (k == index) return true;
  }
  return false;
}

// Counts the time since the last arming off the slots: the slots due by
// now get delay 0, the first later one the rest of its delay.
void Normalise() {
  BrowserGlobals* g = G();
  uint32_t now = Now();
  // Unsigned subtraction, so the difference stays right when the tick count wraps.
  uint32_t elapsed = now - g->timerArmTick;
  if (elapsed > kLongestDelay) elapsed = 0;
  for (uint32_t k = 0; k < g->timerCount && elapsed > 0; ++k) {
    BrowserTimerSlot& slot = g->timers[k];
    uint32_t used = slot.delta < elapsed ? slot.delta : elapsed;
    // Delays 100 and 50 with 120 elapsed become 0 and 30.
    slot.delta -= used;
    elapsed -= used;
  }
  g->timerArmTick = now;
}

void Arm() {
  BrowserGlobals* g = G();
  if (g->timerCount == 0) {
    browser_DevOps().DevTimerCancel();
    return;
  }
  uint32_t delay = g->timers[0].delta;
  // A first slot more than a day away wakes the host after 1000 ms instead; the next run counts
  // the time off and arms again.
  browser_DevOps().DevTimerSchedule(delay > kLongestDelay ? kTimerRearmOutOfRange : delay);
}

uint32_t Insert(uint32_t delayMs, BrowserTimerFn callback, uint32_t user, uint32_t funcIndex) {
  BrowserGlobals* g = G();
  if (g == nullptr || g->timerCount >= static_cast<uint32_t>(kBrowserTimerSlots)) return 0;
  if (IsMarqueeOrAnimation(funcIndex)) {
    int n = 0;
    for (uint32_t k = 0; k < g->timerCount; ++k) n += IsMarqueeOrAnimation(g->timers[k].funcIndex) ? 1 : 0;
    if (n >= kMaxMarqueeOrAnimation) return 0;
  }
  Normalise();
  uint32_t at = 0;
  uint32_t remaining = delayMs;
  // Equal due times go after the earlier one, so they fire in the order they were set. With delays
  // 100 and 50, a new 120 lands second with 20, and the slot after it drops to 30.
  while (at < g->timerCount && g->timers[at].delta <= remaining) {
    remaining -= g->timers[at].delta;
    ++at;
  }
  std::memmove(&g->timers[at + 1], &g->timers[at], (g->timerCount - at) * sizeof(BrowserTimerSlot));
  if (at < g->timerCount) g->timers[at + 1].delta -= remaining;
  // The wrap skips 0, which means a failed set.
  g->timerSerial = g->timerSerial == UINT32_MAX ? 1 : g->timerSerial + 1;
  BrowserTimerSlot& slot = g->timers[at];
  std::memset(&slot, 0, sizeof slot);
  slot.id = g->timerSerial;
  slot.delta = remaining;
  std::memcpy(slot.callback, &callback, sizeof callback);
  slot.user = user;
  slot.funcIndex = funcIndex;
  ++g->timerCount;
  // A later position leaves the first due time, and so the armed host timer, as it was.
  if (at == 0) Arm();
  return slot.id;
}

}  // namespace

uint32_t TimerSet(uint32_t delayMs, BrowserTimerFn callback, uint32_t user) {
  if (callback == nullptr) return 0;
  // Index 0 keeps these timers out of the marquee and animation limit.
  return Insert(delayMs, callback, user, 0);
}

uint32_t TimerSetByIndex(uint32_t delayMs, uint32_t index, uint32_t user) {
  if (browser_early_globals.apiDepth != 1) BrowserReportError(kErrorNesting, kTimerNestingFile, __LINE__);
  BrowserTimerFn fn = TimerFunc(index);
  if (fn == nullptr) return 0;
  return Insert(delayMs, fn, user, index);
}

void TimerCancel(uint32_t id) {
  BrowserGlobals* g = G();
  if (g == nullptr || id == 0) return;
  for (uint32_t at = 0; at < g->timerCount; ++at) {
    if (g->timers[at].id != id) continue;
    // Arm takes the new first delay as counted from now, so the elapsed time has to come off
    // before the removal.
    if (at == 0) Normalise();
    uint32_t delta = g->timers[at].delta;
    std::memmove(&g->timers[at], &g->timers[at + 1], (g->timerCount - at - 1) * sizeof(BrowserTimerSlot));
    --g->timerCount;
    // The next slot inherits the removed delay to keep its due time: 100, 50, 30 without the
    // second becomes 100, 80.
    if (at < g->timerCount) g->timers[at].delta += delta;
    if (at == 0) Arm();
    return;
  }
}

void TimerRunDue() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  Normalise();
  while (G()->timerCount > 0 && G()->timers[0].delta == 0) {
    BrowserTimerSlot due = G()->timers[0];
    // Removed before its callback runs, so the callback can set or cancel timers.
    std::memmove(&G()->timers[0], &G()->timers[1], (G()->timerCount - 1) * sizeof(BrowserTimerSlot));
    --G()->timerCount;
    BrowserTimerFn fn;
    std::memcpy(&fn, due.callback, sizeof fn);
    if (fn != nullptr) fn(due.user, due.id);
    // Time spent in the callback counts, so timers that fell due meanwhile run in this pass.
    Normalise();
  }
  Arm();
  EventProcessNext();
}

int TimerCount() { return G() != nullptr ? static_cast<int>(G()->timerCount) : 0; }
