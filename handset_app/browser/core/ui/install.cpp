/*
 * Connects the window manager to the rest of the browser by filling its entries in the shared
 * neighbours table and giving its timers their functions, with small lambdas dropping the
 * arguments a step doesn't take.
 */
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/ui/ui.h"

void WindowManagerInstall() {
  // Works on a copy of the table in use, so entries set by other modules survive when the whole
  // table is installed again.
  BrowserNeighbours n = browser_Neighbours();
  n.UIInit = UIInit;
  n.UIStart = UIStart;
  n.UIStop = UIStop;
  n.UIHandleEvent = UIHandleEvent;
  n.UIQueryCommand = UIQueryCommand;
  n.UIEntrySelectMode = UIEntrySelectMode;
  n.UIGetFocusValue = UIGetFocusValue;
  n.UIReleaseImages = UIReleaseImages;
  n.UISetImageRelease = [](int on) { on != 0 ? UIEnableImageRelease() : UIDisableImageRelease(); };
  browser_InstallNeighbours(n);
  TimerFuncInstall(kTimerWait, [](uint32_t user, uint32_t) { UIWaitTick(user); });
  TimerFuncInstall(kTimerScroll, [](uint32_t, uint32_t) { UIScrollTick(); });
  TimerFuncInstall(kTimerPeriodic, [](uint32_t, uint32_t) { UIPeriodicTick(); });
  TimerFuncInstall(kTimerMarquee, [](uint32_t user, uint32_t) { UIMarqueeStep(user); });
  TimerFuncInstall(kTimerMarquee2, [](uint32_t user, uint32_t) { UIMarqueeStep2(user); });
  TimerFuncInstall(kTimerSoftFeed, [](uint32_t, uint32_t) { UISoftFeedEnd(); });
  TimerFuncInstall(kTimerGate, [](uint32_t, uint32_t) { UIGateEnd(); });
}
