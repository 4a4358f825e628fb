/*
 * Runs the window manager's timed behaviour: the wait indication, soft-key feedback, the gate that
 * postpones animations, scrolling and the periodic step, along with the key cycle time. The timer
 * ids live in the shared UIContext, where kNullTimerId means that no timer is pending. Start
 * functions store an id there, tick and end functions clear or renew it, and stop functions cancel
 * it. While gateTimer is set, scroll and periodic ticks are put off instead of stepping the view.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"

namespace {

const UILayoutOps& L() { return ui_LayoutOps(); }

void Cancel(uint32_t* id) {
  if (*id != kNullTimerId) TimerCancel(*id);
  *id = kNullTimerId;
}

// Pairs UIEnterWM with UILeaveWM by scope. Copying is barred because a copy would run UILeaveWM a
// second time for one UIEnterWM.
struct Bracket {
  Bracket() { UIEnterWM(); }
  ~Bracket() { UILeaveWM(); }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;
};

// The cycle-time choices and their defaults.
struct CycleChoice {
  const char* key;
  const char* value;
};
constexpr CycleChoice kCycleChoices[] = {
    {"ui:entry.cycletime.fast", "1000"},
    {"ui:entry.cycletime.medium", "1500"},
    {"ui:entry.cycletime.slow", "2000"},
    {"ui:entry.cycletime.off", "32767"},
};
constexpr const char kCycleTimeCurrent[] = "ui:entry.cycletime.current";

// A decimal value of at most 16 bits, or -1.
int32_t Decimal(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // Text after the digits is ignored: "15x" gives 15, while "x", "-1" and "65536" give -1.
  if (end == text || value < 0 || value > 0xFFFF) return -1;
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- Wait indication ----

void UIStartWait(int32_t reason) {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  // Waits are not counted: a second start with another reason only informs the device, and
  // waitReason keeps the first one. A single UIEndWait therefore ends the wait however often it
  // was started.
  if (c->waiting) {
    if (reason != c->waitReason) browser_DevOps().DevWaitReason(reason);
    return;
  }
  c->waitReason = reason;
  c->waiting = 1;
  c->waitTimer = TimerSetByIndex(kWaitStepMs, kTimerWait, 0);
  browser_DevOps().DevStartWait(reason);
}

void UIEndWait(int updateSoftkeys) {
  UIContext* c = UIGetContext();
  if (c == nullptr || !c->waiting) return;
  c->waitReason = kWaitNone;
  c->waiting = 0;
  Cancel(&c->waitTimer);
  browser_DevOps().DevEndWait();
  if (updateSoftkeys && c->numWindows > 0) {
    Bracket b;
    UIUpdateTopSoftkeys(nullptr);
  }
  UICheckScreen();
}

// Picks up a wait whose timer was cancelled while the waiting flag stayed set, which is the state
// UIStopTopTimers leaves behind. A timer that still runs is kept rather than doubled.
void UIResumeWait() {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  if (!(c->waiting && c->waitReason != kWaitNone)) {
    BrowserAssertFailed(kModuleWindowManager, 600, "UIContext.waiting && UIContext.waitReason != kWaitNone");
  }
  if (c->waitTimer == kNullTimerId) c->waitTimer = TimerSetByIndex(kWaitStepMs, kTimerWait, 0);
  browser_DevOps().DevStartWait(c->waitReason);
}

void UIWaitTick(uint32_t user) {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  c->waitTimer = kNullTimerId;
  browser_DevOps().DevWaitAnimationStep();
  // A non-zero user value gives a single animation step without arming the next one.
  if (user == 0 && c->waiting) c->waitTimer = TimerSetByIndex(kWaitStepMs, kTimerWait, 0);
}

// ---- Soft-key feedback and the animation gate ----

int UISoftFeedStart(uint16_t eventClass, int32_t code) {
  UIContext* c = UIGetContext();
  if (c == nullptr || eventClass != 1 || (code != static_cast<int32_t>(kKeySoftLeft) && code != static_cast<int32_t>(kKeySoftRight))) {
    return 0;
  }
  // A leftover timer is cancelled after the assertion, since overwriting its id would leave no way
  // to stop it.
  if (c->softFeedTimer != kNullTimerId) {
    BrowserAssertFailed(kModuleWindowManager, 640, "UIContext.softFeedTimer == kNullTimerId");
    TimerCancel(c->softFeedTimer);
  }
  c->softFeedTimer = TimerSetByIndex(kSoftFeedMs, kTimerSoftFeed, 0);
  return 1;
}

int UISoftFeedActive() {
  UIContext* c = UIGetContext();
  return c != nullptr && c->softFeedTimer != kNullTimerId ? 1 : 0;
}

void UISoftFeedEnd() {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  c->softFeedTimer = kNullTimerId;
  // softPressed drops to 0 before the soft keys are updated, so code that reads it during the
  // update finds the key released. Without a window the flag stays as it was.
  if (c->softPressed != 0 && c->numWindows > 0) {
    c->softPressed = 0;
    Bracket b;
    UIUpdateTopSoftkeys(nullptr);
    UICheckScreen();
  }
}

void UIGateStart() {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  // A running gate starts over, so it lasts kGateMs from the latest call.
  Cancel(&c->gateTimer);
  c->gateTimer = TimerSetByIndex(kGateMs, kTimerGate, 0);
}

void UIGateEnd() {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  // Cleared before the timed step, so that UIStartAnimationTimer no longer holds back timers
  // requested from here on.
  c->gateTimer = kNullTimerId;
  if (c->numWindows > 0) {
    Bracket b;
    L().DispListTimedStep(UIGetTopWindowView(), 16);
    UICheckScreen();
  }
}

// Returns 1 while the gate runs, having set the caller's timer to kGateMs; the caller then skips
// its step and tries again on that tick. On 0 nothing was set and the caller arms its own timer. A
// null id still gives 1, but sets no timer.
int UIStartAnimationTimer(uint32_t* id, uint32_t index, uint32_t user) {
  UIContext* c = UIGetContext();
  if (c == nullptr || c->gateTimer == kNullTimerId) return 0;
  if (id != nullptr) *id = TimerSetByIndex(kGateMs, index, user);
  return 1;
}

// ---- Smooth scrolling and the periodic step ----

namespace {

// A start only arms the timer. A tick scrolls the top view by the configured distance and re-arms
// unless bit 0x8000 is set in the result: 0x0003 goes on, 0x8003 stops. A missing view counts as
// 0x8000.
void Scroll(bool start) {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  uint16_t t = UIGetScrollSetting(1);
  if (UIStartAnimationTimer(&c->scrollTimer, kTimerScroll, 0)) return;
  uint16_t result = 0;
  if (!start) {
    c->scrollTimer = kNullTimerId;
    UIView* view = UIGetTopWindowView();
    if (view != nullptr) {
      Bracket b;
      result = L().DispListScrollStep(view, static_cast<int16_t>(UIGetScrollSetting(0)), 0);
    } else {
      result = 0x8000;
    }
  }
  if ((result & 0x8000) != 0) {
    c->scrollTimer = kNullTimerId;
  } else {
    c->scrollTimer = TimerSetByIndex(t, kTimerScroll, 0);
  }
  UICheckScreen();
}

void Periodic(bool tick) {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  if (UIStartAnimationTimer(&c->periodicTimer, kTimerPeriodic, 0)) return;
  if (tick) {
    UIView* view = UIGetTopWindowView();
    if (view != nullptr) {
      Bracket b;
      L().DispListPeriodicStep(view);
    }
  }
  // Re-armed even without a top view, so the step repeats until UIPeriodicStop or ui_StopTimers
  // cancels it.
  c->periodicTimer = TimerSetByIndex(kPeriodicMs, kTimerPeriodic, 0);
  UICheckScreen();
}

}  // namespace

void UIScrollStart() { Scroll(true); }
void UIScrollTick() { Scroll(false); }

void UIScrollStop() {
  UIContext* c = UIGetContext();
  if (c != nullptr) Cancel(&c->scrollTimer);
}

int UIScrollActive() {
  UIContext* c = UIGetContext();
  return c != nullptr && c->scrollTimer != kNullTimerId ? 1 : 0;
}

void UIPeriodicStart() { Periodic(false); }
void UIPeriodicTick() { Periodic(true); }

void UIPeriodicStop() {
  UIContext* c = UIGetContext();
  if (c != nullptr) Cancel(&c->periodicTimer);
}

void UIMarqueeStep(uint32_t user) {
  UIView* view = UIGetTopWindowView();
  if (view == nullptr) return;
  Bracket b;
  L().DispListMarqueeStep(view, user);
  UICheckScreen();
}

void UIMarqueeStep2(uint32_t user) {
  UIView* view = UIGetTopWindowView();
  if (view == nullptr) return;
  Bracket b;
  L().DispListScrollStep(view, 0, user);
  UICheckScreen();
}

uint16_t UIGetScrollSetting(int time) {
  char buffer[10] = {};
  int32_t length = sizeof buffer - 1;
  uint16_t fallback = time ? kMedSmthScrlT : kSmthScrlDist;
  if (!ObjectReadData(time ? "ui:scroll.time" : "ui:scroll.dist", buffer, &length) || length <= 0) return fallback;
  // The length is used as an index below, so it is held to 9, which leaves the tenth byte for the
  // terminator.
  if (length > static_cast<int32_t>(sizeof buffer - 1)) length = sizeof buffer - 1;
  buffer[length] = '\0';
  int32_t value = Decimal(buffer);
  return value < 0 ? fallback : static_cast<uint16_t>(value);
}

// ---- Key timing ----

void UISetCycleTime(uint16_t ms) {
  UIContext* c = UIGetContext();
  if (c != nullptr) c->cycleTime = ms;
}

uint16_t UIGetCycleTime() {
  UIContext* c = UIGetContext();
  return c != nullptr ? static_cast<uint16_t>(c->cycleTime) : kDefaultCycleTime;
}

void UISetupCycleTimes() {
  for (const CycleChoice& choice : kCycleChoices) {
    // Looked up only to see whether the choice exists; a stored value is left alone and the
    // handle's use is given back.
    HZN32MID value = StoreKeyGet(kNoMID, "%s", choice.key);
    if (value != kNoMID) {
      HZN32MemDecUseCount(value);
      continue;
    }
    SettingSetData(choice.key, choice.value, static_cast<uint16_t>(std::strlen(choice.value) + 1), 0);
  }
  HZN32MID current = StoreKeyGet(kNoMID, "%s", kCycleTimeCurrent);
  int32_t value = -1;
  if (current != kNoMID) {
    const char* text = static_cast<const char*>(HZN32GetMIDData(current));
    // The stored bytes need not end in a zero, so the read is bounded by the handle's size and the
    // string copy supplies the terminator that strtol relies on.
    value = Decimal(std::string(text, strnlen(text, HZN32GetMIDSize(current))).c_str());
    HZN32MemDecUseCount(current);
  }
  // Covers both a missing setting and a text that Decimal refused. The literal and
  // kDefaultCycleTime have to be changed together, as one goes to the settings and the other to
  // the context.
  if (value < 0) {
    value = kDefaultCycleTime;
    SettingSetData(kCycleTimeCurrent, "1500", 5, 0);
  }
  UISetCycleTime(static_cast<uint16_t>(value));
  SettingCommit("ui:");
}

// Leaves the scroll and periodic timers running and does not touch waiting or waitReason, so
// UIResumeWait can arm the wait timer again.
void UIStopTopTimers() {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  UIView* view = UIGetTopWindowView();
  if (view != nullptr) L().ViewStopPageTimer(view);
  Cancel(&c->softFeedTimer);
  Cancel(&c->gateTimer);
  Cancel(&c->waitTimer);
}

void ui_StopTimers() {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  Cancel(&c->softFeedTimer);
  Cancel(&c->gateTimer);
  Cancel(&c->waitTimer);
  Cancel(&c->scrollTimer);
  Cancel(&c->periodicTimer);
}

// ---- The request manager's feedback ----

namespace {

int FeedbackStart0() {
  UIStartWait(0);
  return 0;
}
int FeedbackStart1() {
  UIStartWait(1);
  return 1;
}
int FeedbackEnd() {
  UIEndWait(1);
  return 0;
}

}  // namespace

// Slots 0 and 5 start a wait with reasons 0 and 1, slots 7 and 8 end it with a soft-key update,
// and the others are null, so an entry has to be tested before it is called.
const UIFeedbackFn uiFeedbackFunctions[10] = {FeedbackStart0, nullptr, nullptr, nullptr, nullptr,
                                              FeedbackStart1, nullptr, FeedbackEnd,   FeedbackEnd, nullptr};
