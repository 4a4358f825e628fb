/*
 * Sends events to whatever should act on them and answers whether a command is available now.
 * UIHandleEvent settles some event classes itself, offers the others to the top window's view and,
 * for input, to its layout, and turns to HandleKey for keys they decline. HandleKey deals with an
 * open overlay first and passes soft keys to SoftkeyKey, which activates an entry or opens a menu.
 * Once a window exists, each way out of UIHandleEvent pairs UIEnterWM with UILeaveWM, so a new
 * early return must do so too.
 */
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"
#include "handset_app/browser/core/wml/interaction.h"

namespace {

const UILayoutOps& L() { return ui_LayoutOps(); }

bool IsDigitKey(int32_t key) { return (key >= '0' && key <= '9') || key == '*' || key == '#'; }

int SoftkeyKey(int32_t code, bool pressed) {
  UIContext* c = UIGetContext();
  UIWindow* top = UIGetTopWindow();
  // A negative code names the same key as its magnitude; HandleKey relies on this when it passes
  // -kKeySoftLeft.
  uint32_t key = static_cast<uint32_t>(code < 0 ? -code : code);
  (void)pressed;
  if (key == kKeyMenuAlt) return UIOverlayKey(static_cast<int32_t>(kKeySoftLeft), nullptr);
  if (c == nullptr || top == nullptr) return 0;
  if (key == kKeySoftLeft) {
    if (UIOverlayKey(static_cast<int32_t>(kKeySoftLeft), &top->view)) return 1;
    int focused = L().DispListFocusElement(&top->view) != 0 ? 1 : 0;
    if (focused) {
      ui_ActivateEntry(1, 1);
    } else {
      ui_ActivateSoftkey(1);
    }
    return 1;
  }
  if (key == kKeySoftRight) {
    int count = UICountShownSoftkeys(top->view.softkeys, &top->view, top->document.get(), nullptr);
    if (UIOverlayKey(static_cast<int32_t>(kKeySoftRight), &top->view)) return 1;
    if (top->kind == kWindowSoftkeyMenu) return 1;
    if (!c->symbolTableOpen && UIOpenModeList()) return 1;
    // The count includes the left key, so above 2 means at least two entries compete for the right
    // key: with entries 2 and 5 shown it is 3 and the menu opens, with entry 2 alone it is 2 and
    // that entry runs at once.
    if (count > 2 && top->view.softkey[1].index == 0) {
      UIOpenSoftkeyMenu();
    } else {
      ui_ActivateSoftkey(2);
    }
    return 1;
  }
  // 214 becomes soft key 3 and 222 becomes soft key 11, which reach the shown entries after the
  // first directly.
  if (key >= 214 && key <= 222) {
    ui_ActivateSoftkey(static_cast<int>(key) - 211);
    return 1;
  }
  return 0;
}

// The window manager's keys (event class 1); 1 when taken.
int HandleKey(int32_t code) {
  UIContext* c = UIGetContext();
  UIWindow* top = UIGetTopWindow();
  int32_t key = code < 0 ? -code : code;
  if (key == 210 || key == 211 || key == 226 || key == 227) return 1;
  if (key == static_cast<int32_t>(kKeyClear) || key == static_cast<int32_t>(kKeyBack)) {
    if (top == nullptr) return 0;
    if (UIWindowIsOverlay(c->numWindows - 1)) {
      if (c->numWindows < 2) BrowserAssertFailed(kModuleWindowManager, 520, "UIContext.uictx_numWindows>1");
      if (top->kind == kWindowSymbolTable || top->kind == 8) {
        // The text entry belongs to the window under the overlay, so its mode is reset before the
        // window stack changes.
        void* entry = c->numWindows > 1 ? L().DispListGetFocusEntry(&c->windows[c->numWindows - 2].view) : nullptr;
        if (entry != nullptr) browser_Neighbours().EntryResetMode(entry);
      }
      UICloseTopOverlay(1);
      UIProcessPending();
      return 1;
    }
    if (key == static_cast<int32_t>(kKeyClear)) {
      // With no overlay to close, Clear comes round again as Back, and Back then returns 0 as not
      // taken.
      EventPostEx(1, kKeyBack, 1);
      return 1;
    }
    return 0;
  }
  if (IsDigitKey(key)) {
    if (top == nullptr) return 1;
    if (UIWindowIsOverlay(c->numWindows - 1)) {
      UIOverlayKey(key, &top->view);
      return 1;
    }
    // While the focus has a target, a digit works as the left soft key.
    if (L().DispListGetFocusTarget(&top->view) != 0) SoftkeyKey(-static_cast<int32_t>(kKeySoftLeft), false);
    return 1;
  }
  if ((key >= 58 && key <= 209) || key == 223 || key == 225 || key == 228 || (key >= 230 && key <= 243) ||
      key >= 245) {
    return 0;
  }
  if (key >= 212) return SoftkeyKey(code, code >= 0);
  return 0;
}

}  // namespace

int UIHandleEvent(uint16_t eventClass, uint32_t code) {
  UIContext* c = UIGetContext();
  if (c == nullptr) return 0;
  // Handled before the window test, so the flags are set and the layout is told even when no
  // window is open.
  if (eventClass == 7 || eventClass == 8) {
    c->menuRebuild = 1;
    if (browser_globals_ptr != nullptr) browser_globals_ptr->displaySuspended = 0;
    L().DisplayChanged();
    return 0;
  }
  if (c->numWindows == 0) return 0;
  UIEnterWM();
  UIWindow* top = UIGetTopWindow();
  UIView* view = &top->view;
  int handled = 0;
  uint32_t event[2] = {eventClass, code};
  if (eventClass == 42 && code == 1) {
    L().DispListHandleEvent(view, eventClass, code, top->document.get());
    UILeaveWM();
    return 1;
  }
  if (eventClass == 46 || eventClass == 103 || eventClass == 104) {
    handled = L().DispListHandleEvent(view, eventClass, code, top->document.get());
    UIUpdateTopSoftkeys(nullptr);
    UILeaveWM();
    return handled;
  }
  if (eventClass == 100) {
    handled = L().DispListHandleEvent(view, eventClass, code, top->document.get());
    UICheckScreen();
    UILeaveWM();
    return handled;
  }
  if (eventClass == 53) {
    HZN32MID shown = BrowserGetCurrentInteraction();
    // The code is a handle's index; a refresh meant for an interaction that is no longer current
    // is dropped but still counts as handled.
    if (shown != kNoMID && HZN32MIDIndex(shown) == code) UIRefreshContent(shown);
    UILeaveWM();
    return 1;
  }
  if (L().ViewTakeEvent(view, eventClass, code)) {
    UIUpdateTopSoftkeys(event);
    UILeaveWM();
    return 1;
  }
  if (eventClass == kClassScreenCheck) {
    UIRedrawAll();
    if (c->waiting) UIResumeWait();
    UIUpdateTopSoftkeys(nullptr);
    UICheckScreen();
    UILeaveWM();
    return 1;
  }
  if ((eventClass == 1 || eventClass == 2 || eventClass == 14) &&
      L().DispListHandleEvent(view, eventClass, code, top->document.get())) {
    handled = 1;
  } else if (eventClass == 1 && (code == kKeyMenu || code == kKeyMenuAlt) && !c->browserMenuOpen &&
             !L().ViewClaimsMenuKey(view)) {
    UIOpenBrowserMenu(code == kKeyMenu ? kPositionDialog : kPositionMenu);
    handled = 1;
  } else if (eventClass == 1) {
    UISoftFeedStart(eventClass, static_cast<int32_t>(code));
    handled = HandleKey(static_cast<int32_t>(code));
  } else if (eventClass == 2 && code >= '0' && code <= '9') {
    // Posted again as class 1, so the digit returns through the key path and HandleKey sees it.
    EventPost(1, code);
    handled = 1;
  } else if (eventClass == 4) {
    ui_ActivateEntry(static_cast<int>(code), 0);
    handled = 1;
  }
  if (handled) {
    // The handler may have opened or closed a window, so the top window is looked up again here
    // instead of using `view`.
    UIUpdateTopSoftkeys(event);
    UICheckScreen();
  }
  UIProcessPending();
  UILeaveWM();
  return handled;
}

int UIEventNotHandled(uint16_t, uint32_t) { return 2; }

int UIQueryCommand(int code) {
  UIContext* c = UIGetContext();
  UIWindow* top = UIGetTopWindow();
  // -1 means no answer for this code, 0 unavailable and 1 available.
  if (c == nullptr || top == nullptr) return -1;
  if (code == static_cast<int>(kKeyMenu)) {
    if (L().ViewClaimsMenuKey(&top->view)) return 0;
    if (UIAnyChildContentShown() || c->browserMenuOpen || c->waiting) return 0;
    return 1;
  }
  if (top->kind == kWindowPage && (code == 224 || code == 231)) {
    void* entry = L().DispListGetFocusEntry(&top->view);
    if (entry == nullptr) return -1;
    return browser_Neighbours().EntryFocusCommandState(entry, code);
  }
  return -1;
}
