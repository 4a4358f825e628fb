/*
 * Keeps the stack of windows in step with the list of descriptors that navigation hands over, and
 * draws what changed. UIShowWindows is the centre: it closes overlays, matches old windows to
 * descriptors by depth, then closes, reuses or opens windows and lays out the top one. Windows
 * below the top are only marked, and the mark is acted on when they come to the top. All state
 * sits in one context block that exists from UIInit to UIStop. Work on windows runs inside a
 * nesting bracket that keeps their documents locked, and each window owns counted uses of its
 * handles.
 */
#include <cstring>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"
#include "handset_app/browser/core/wml/interaction.h"

namespace {

UIContext* g_context = nullptr;
// The handle behind g_context. Its block stays locked from UIInit to UIStop, which is what keeps
// the plain pointer valid.
HZN32MID g_contextMid = kNoMID;

const UILayoutOps& L() { return ui_LayoutOps(); }

// Only reports a call made outside the bracket; it does not stop the caller, so callers still test
// g_context themselves.
void AssertNesting(uint16_t line) {
  if (g_context == nullptr || g_context->nesting == 0) {
    BrowserAssertFailed(kModuleWindowManager, line, "UIContext.uictx_WMNestingLevel");
  }
}

// A window's document handle: one use held, locked while inside the
// window manager.
void SetDocument(UIWindow& w, HZN32MID deck) {
  // Setting the same document again must change nothing: going on would drop the window's use
  // before a new one is taken.
  if (w.document.get() == deck) return;
  ui_ReleaseDocument(w);
  if (deck == kNoMID) return;
  HZN32MemIncUseCount(deck);
  // Outside the bracket no lock is taken here; the next outermost UIEnterWM takes it. Either way
  // each held document has one lock for UILeaveWM to undo.
  if (g_context->nesting != 0) HZN32LockMID(deck);
  w.document.set(deck);
}

// The field is emptied before the use is dropped, so it does not name a handle the window no
// longer holds. An empty field is accepted.
void Release(KitMID& field) {
  HZN32MID mid = field.get();
  field.index = 0;
  if (mid != kNoMID) HZN32MemDecUseCount(mid);
}

void Assign(KitMID& field, HZN32MID mid) {
  if (field.get() == mid) return;
  Release(field);
  if (mid != kNoMID) field.set(HZN32MemIncUseCount(mid));
}

// Contents are counted by the interaction functions, not by the memory use count, so Release and
// Assign must not be used on this field. The new use is taken before the old one is dropped.
void SetContent(UIWindow& w, HZN32MID content) {
  HZN32MID old = w.content.get();
  if (old == content) return;
  if (content != kNoMID) InteractionIncUseCount(content);
  w.content.set(content);
  if (old != kNoMID) InteractionDecUseCount(old);
}

uint16_t PlacementOf(uint32_t type) {
  switch (type) {
    case kDescriptorDialog:
      return kPositionDialog;
    case kDescriptorMenu:
      return kPositionMenu;
    case kDescriptorPage:
      return kPositionFullScreen;
    default:
      // An unknown type is reported but still gets a placement, one that UIRedrawWindows skips
      // unless that window is where drawing starts.
      BrowserAssertFailed(kModuleWindowManager, 210, "\"unknown window type\"&&0");
      return kPositionUnknown;
  }
}

// Copies a descriptor's handles and values into a window.
void TakeDescriptor(UIWindow& w, const UIWindowDescriptor& d) {
  SetDocument(w, d.deck.get());
  w.deckContext = d.value;
  w.value = d.value;
  Assign(w.taskList, d.taskList.get());
  Assign(w.second, d.second.get());
  // Marks the window as a page whatever its placement, so a menu or dialog from navigation does
  // not count as an overlay. The descriptor's fragment is not copied here; NoteFailed keeps it if
  // the layout fails.
  w.kind = kWindowPage;
  SetContent(w, d.content.get());
  w.placement = PlacementOf(d.type);
}

// Drops what a window holds besides its document and its id.
void ReleaseWindowHandles(UIWindow& w) {
  L().DispListClear(&w.view, 0);
  UIFreeSoftkeyList(w.view.softkeys);
  Release(w.view.softkey[0]);
  Release(w.view.softkey[1]);
  Release(w.second);
  Release(w.taskList);
  // The fragment is left alone as well: UICloseWindow drops it when layoutFailed says the window
  // owns it.
  SetContent(w, kNoMID);
}

// Slots shift when windows open at the bottom or close, so a window is found again by its id, not
// by a remembered index.
int IndexOf(uint32_t id) {
  for (int i = 0; i < g_context->numWindows; ++i) {
    if (g_context->windows[i].id == id) return i;
  }
  return -1;
}

// The caller has already made room and raised the count. The slot is overwritten without releasing
// anything, so it must hold no handles of its own.
uint32_t NewWindowAt(int index) {
  UIWindow& w = g_context->windows[index];
  std::memset(&w, 0, sizeof w);
  // Minus one means outside the navigation stack; UIShowWindows gives its own windows their depth
  // afterwards and passes over the rest.
  w.navZ = -1;
  w.view.focus = -1;
  w.id = g_context->nextWindowId++;
  // Zero is the "no window" answer of the open functions, so after id 0xFFFFFFFF the counter goes
  // to 1 instead of 0.
  if (g_context->nextWindowId == 0) g_context->nextWindowId = 1;
  return w.id;
}

// Lays window `index` out for its placement; nonzero when it completed.
int LayoutWindow(int index) {
  UIWindow& w = g_context->windows[index];
  UILayoutParams p{};
  // The bottom window gets the whole display even when it is a dialog or menu; only a window above
  // it can be a popup.
  p.popup = index > 0 && w.placement != kPositionFullScreen ? 1 : 0;
  if (p.popup) {
    UIPopupSize(&p.width, &p.height);
  } else {
    browser_DevOps().DevGetDisplaySize(&p.width, &p.height);
  }
  p.softkeySource = w.taskList.get();
  p.content = w.content.get();
  p.deck = w.document.get();
  p.element = w.deckContext;
  p.fragment = w.fragment.get();
  p.kind = w.kind;
  p.show = w.showArgument;
  // Copied without taking a use, so it is cleared by its index afterwards and must not go through
  // Release. UIGetLayoutContent answers with it while the layout runs.
  g_context->layoutContent = w.content;
  int done = L().LayoutPage(w.content.get(), &w.view, &p);
  g_context->layoutContent.index = 0;
  if (p.popup) L().DispListComputeViewport(&w.view, w.placement);
  return done;
}

// Keeps the fragment for a later try when a layout does not complete. layoutFailed also marks
// ownership: only the first failure takes a use, so repeated failures do not pile up uses.
void NoteFailed(UIWindow& w, HZN32MID fragment, int done) {
  if (done) return;
  if (!w.layoutFailed && fragment != kNoMID) w.fragment.set(HZN32MemIncUseCount(fragment));
  w.layoutFailed = 1;
}

void Redraw(int from) {
  // UIShowWindows passes -1 when nothing needs drawing, and that ends here.
  if (from < 0 || from >= g_context->numWindows) return;
  UIRedrawWindows(&g_context->windows[from].view, -1, -1, 0, 0);
}

// Lays the window out again; the top one is drawn with its soft keys.
void Relayout(int index) {
  UIWindow& w = g_context->windows[index];
  L().DispListClear(&w.view, 1);
  int done = LayoutWindow(index);
  NoteFailed(w, w.fragment.get(), done);
  // A layout that completes after an earlier failure has no more need of the kept fragment, so its
  // use is given back.
  if (done && w.layoutFailed) {
    Release(w.fragment);
    w.layoutFailed = 0;
  }
  // Both marks go even if the layout did not complete; layoutFailed is what remembers that.
  w.relayout = 0;
  w.refresh = 0;
  if (index == g_context->numWindows - 1) {
    Redraw(index);
    UIUpdateTopSoftkeys(nullptr);
  }
}

// Ties leaving to the end of the scope, so early returns stay balanced. Copying is barred because
// a copy would leave a second time without having entered.
struct Bracket {
  Bracket() { UIEnterWM(); }
  ~Bracket() { UILeaveWM(); }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;
};

}  // namespace

void ui_ReleaseDocument(UIWindow& w) {
  HZN32MID deck = w.document.get();
  w.document.index = 0;
  if (deck == kNoMID) return;
  // The lock goes before the use, since dropping the use may end the handle's life.
  if (g_context != nullptr && g_context->nesting != 0) HZN32UnlockMID(deck);
  HZN32MemDecUseCount(deck);
}

void ui_SetWindowDocument(UIWindow& w, HZN32MID deck) { SetDocument(w, deck); }

void ui_Release(KitMID& field) { Release(field); }

UIContext* UIGetContext() { return g_context; }

// ---- Life cycle ----

void UIInit() {
  HZN32MID mid = HZN32AllocMID(sizeof(UIContext), 1);
  g_contextMid = mid;
  g_context = nullptr;
  // Without memory the context stays null, and the entries that test for it then do nothing.
  if (mid == kNoMID) return;
  g_context = static_cast<UIContext*>(HZN32LockMIDHigh(mid));
  std::memset(g_context, 0, sizeof *g_context);
  // These two fields have an idle value other than the zero that memset gave them.
  g_context->waitReason = kWaitNone;
  g_context->browserMenuView.focus = -1;
}

void UIStart() {
  if (g_context == nullptr) return;
  Bracket b;
  UISetupCycleTimes();
  g_context->scrollPixels = static_cast<int16_t>(SettingGetInt("browser:scroll.pixels", 0));
  ui_CreateOffscreenBuffer();
  // Ids start at 1 because 0 stands for a window that could not be opened.
  g_context->nextWindowId = 1;
  DocMemSetScreenReserve();
}

void UIStop() {
  if (g_context == nullptr) return;
  {
    // The inner scope makes the bracket end while the context still exists; leaving after the
    // block is freed would find no nesting count to lower.
    Bracket b;
    ui_FreeOffscreenBuffer();
    g_context->layoutContent.index = 0;
    // A count of zero leaves no depth to match, so every navigation window is closed along with
    // the overlays.
    UIShowWindows(kNoMID, 0, 0);
    L().DispListClear(&g_context->browserMenuView, 0);
    UIFreeSoftkeyList(g_context->browserMenuView.softkeys);
    ui_StopTimers();
    ui_FreeOffscreenBuffer();
  }
  HZN32UnlockMID(g_contextMid);
  HZN32FreeMID(g_contextMid);
  g_context = nullptr;
  g_contextMid = kNoMID;
  DocMemShutdown();
}

void ui_CreateOffscreenBuffer() {
  if (g_context == nullptr || g_context->offscreen) return;
  int16_t width = 0, height = 0;
  browser_DevOps().DevGetDisplaySize(&width, &height);
  if (width <= 0 || height <= 0) return;
  // Two bytes a pixel: a 128 by 160 display takes 40960 bytes. If this fails, UIGetOffscreenBuffer
  // answers kNoMID.
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 2, 1);
  if (mid == kNoMID) return;
  uint32_t c = browser_DevOps().DevGetClearColor(0);
  // Packs the colour's three bytes into 5, 6 and 5 bits. 0xFF8000 gives 0xF800, 0x400 and 0,
  // together 0xFC00.
  uint16_t pixel = static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
  auto* data = static_cast<uint16_t*>(HZN32GetMIDData(mid));
  for (uint32_t k = 0; k < static_cast<uint32_t>(width) * static_cast<uint32_t>(height); ++k) data[k] = pixel;
  g_context->offscreen.set(mid);
}

void ui_FreeOffscreenBuffer() {
  if (g_context == nullptr) return;
  // Drops only the context's own use; a caller that got the buffer from UIGetOffscreenBuffer still
  // holds its own.
  Release(g_context->offscreen);
}

// ---- The nesting bracket ----

void UIEnterWM() {
  if (g_context == nullptr) return;
  // Only the step from 0 to 1 locks the documents; inner entries just count.
  if (g_context->nesting++ == 0) {
    for (int i = 0; i < g_context->numWindows; ++i) {
      HZN32MID deck = g_context->windows[i].document.get();
      if (deck != kNoMID) HZN32LockMID(deck);
    }
  }
}

void UILeaveWM() {
  if (g_context == nullptr) return;
  // An unmatched leave is reported and ignored, since lowering the unsigned count below zero would
  // wrap it.
  if (g_context->nesting == 0) {
    BrowserAssertFailed(kModuleWindowManager, 120, "UIContext.uictx_WMNestingLevel");
    return;
  }
  // The windows here may differ from those locked on entry. The balance holds because documents
  // set or released inside the bracket are locked or unlocked at that moment.
  if (g_context->nesting == 1) {
    for (int i = 0; i < g_context->numWindows; ++i) {
      HZN32MID deck = g_context->windows[i].document.get();
      if (deck != kNoMID) HZN32UnlockMID(deck);
    }
  }
  --g_context->nesting;
}

// ---- The window stack ----

void UIPopupSize(int16_t* width, int16_t* height) {
  // A positive popup constant is a fixed size; otherwise it is added to the display size. With -16
  // and -8, a 128 by 160 display gives a popup of 112 by 152.
  int16_t w = 0, h = 0;
  browser_DevOps().DevGetDisplaySize(&w, &h);
  *width = kPopupWidth > 0 ? kPopupWidth : static_cast<int16_t>(w + kPopupWidth);
  *height = kPopupHeight > 0 ? kPopupHeight : static_cast<int16_t>(h + kPopupHeight);
}

// Returns the id of an empty window that the caller must fill, or 0 when all four slots are taken.
uint32_t UIOpenWindowTop() {
  AssertNesting(20);
  if (g_context == nullptr) return 0;
  if (g_context->numWindows >= kMaxWindows) {
    BrowserAssertFailed(kModuleWindowManager, 25, "!\"all window slots are used - cannot open a new window\"");
    BrowserReportError(kErrorFatal, kModuleWindowManager, 25);
    return 0;
  }
  return NewWindowAt(g_context->numWindows++);
}

uint32_t UIOpenWindowBottom() {
  AssertNesting(34);
  if (g_context == nullptr) return 0;
  if (g_context->numWindows >= kMaxWindows) {
    BrowserAssertFailed(kModuleWindowManager, 39, "!\"all window slots are used - cannot open a new window\"");
    BrowserReportError(kErrorFatal, kModuleWindowManager, 39);
    return 0;
  }
  // Moves the windows up bit by bit, so their handles change slot without any count changing.
  // Pointers and indexes taken before this now refer to another window.
  std::memmove(&g_context->windows[1], &g_context->windows[0], g_context->numWindows * sizeof(UIWindow));
  ++g_context->numWindows;
  return NewWindowAt(0);
}

// Releases only the document and a kept fragment. The other handles must be dropped first with
// ReleaseWindowHandles, or their uses are lost when the slot is overwritten.
void UICloseWindow(uint32_t id) {
  if (id == 0) BrowserAssertFailed(kModuleWindowManager, 50, "id != 0");
  int idx = IndexOf(id);
  if (idx < 0) {
    BrowserAssertFailed(kModuleWindowManager, 53, "idx>=0");
    return;
  }
  UIWindow& w = g_context->windows[idx];
  ui_ReleaseDocument(w);
  if (w.layoutFailed) Release(w.fragment);
  // Closing index 1 of 4 moves two windows down, and slot 3 is then zeroed so that no second copy
  // of their handles remains.
  std::memmove(&g_context->windows[idx], &g_context->windows[idx + 1],
               (g_context->numWindows - idx - 1) * sizeof(UIWindow));
  --g_context->numWindows;
  std::memset(&g_context->windows[g_context->numWindows], 0, sizeof(UIWindow));
}

int UIWindowIsOverlay(int index) {
  if (g_context == nullptr || index < 0 || index >= g_context->numWindows) return 0;
  uint32_t kind = g_context->windows[index].kind;
  return kind >= 2 && kind <= 9 ? 1 : 0;
}

void UICloseOverlay(int index) {
  AssertNesting(70);
  if (g_context == nullptr || index < 0 || index >= g_context->numWindows) {
    BrowserAssertFailed(kModuleWindowManager, 72, "idx<UIContext.uictx_numWindows");
    return;
  }
  if (!UIWindowIsOverlay(index)) {
    BrowserAssertFailed(kModuleWindowManager, 74, "UIWindowIsOverlay(idx)");
    return;
  }
  UIWindow& w = g_context->windows[index];
  if (w.kind == kWindowSymbolTable || w.kind == 8) {
    g_context->symbolTableOpen = 0;
  } else if (w.kind == kWindowBrowserMenu) {
    g_context->browserMenuOpen = 0;
  } else {
    g_context->layoutContent.index = 0;
    // The other overlay kinds reset their view here, with no open flag to clear.
    L().ViewReset(&w.view);
  }
  // Must come before the close, after which w refers to whatever window slid into the slot.
  ReleaseWindowHandles(w);
  UICloseWindow(w.id);
}

int UICloseOverlays() {
  int any = 0;
  // The index stays put after a close because the next window has moved into it.
  for (int i = 0; g_context != nullptr && i < g_context->numWindows;) {
    if (UIWindowIsOverlay(i)) {
      UICloseOverlay(i);
      any = 1;
    } else {
      ++i;
    }
  }
  return any;
}

// ---- Showing the navigation stack ----

void UIShowWindows(HZN32MID descriptors, int count, uint32_t show) {
  if (g_context == nullptr) return;
  // Works in two passes over depths counted from 0 at the lowest shown descriptor: the first walks
  // the existing windows and keeps, updates or closes them, the second opens the missing ones.
  Bracket bracket;
  UIContext& c = *g_context;
  const BrowserDevOps& ops = browser_DevOps();
  c.layoutRequest = 0;
  c.showBusy = 1;
  ops.DevBeginBusy();
  // Remembered because a closed overlay uncovers what lay beneath, which calls for a full redraw
  // at the end.
  int closedOverlays = UICloseOverlays();
  c.menuRebuild = 0;

  if (descriptors == kNoMID) count = 0;
  if (count > 0 && HZN32GetMIDSize(descriptors) < static_cast<uint32_t>(count) * sizeof(UIWindowDescriptor)) {
    BrowserAssertFailed(kModuleWindowManager, 140, "descriptor count");
    // A count larger than the handle can hold is cut to the whole descriptors that fit, so nothing
    // is read past its end.
    count = static_cast<int>(HZN32GetMIDSize(descriptors) / sizeof(UIWindowDescriptor));
  }
  if (count > 0) HZN32LockMID(descriptors);
  // Takes the data address afresh on each call, as the handle is unlocked around every layout.
  auto D = [&](int k) { return static_cast<UIWindowDescriptor*>(HZN32GetMIDData(descriptors)) + k; };
  int b = 0;
  for (int k = 0; k < count; ++k) {
    // Nothing below the last full page is visible, so the stack starts there. For page, page,
    // menu, dialog, b is 1 and m is 3, with the second page at depth 0.
    if (D(k)->type == kDescriptorPage) b = k;
  }
  int m = count - b;
  int firstRedraw = -1;
  int laidOut = 0;
  // Keeps the lowest index to draw from. A closed window passes the index below itself, which may
  // be -1 and then counts as 0.
  auto noteRedraw = [&](int idx) {
    if (idx < 0) idx = 0;
    if (firstRedraw < 0 || idx < firstRedraw) firstRedraw = idx;
  };

  int bigZ = -1;   // the last navigation window walked
  int keptZ = -1;  // the last one kept
  for (int idx = 0; idx < c.numWindows;) {
    UIWindow& w = c.windows[idx];
    if (w.navZ < 0) {
      ++idx;
      continue;
    }
    if (w.navZ != bigZ + 1) BrowserAssertFailed(kModuleWindowManager, 160, "UIContext.uictx_windows[idx].uictx_navZ==bigZ+1");
    int z = w.navZ;
    bigZ = z;
    UIWindowDescriptor* d = z < m ? D(b + z) : nullptr;
    bool isTop = idx == c.numWindows - 1;
    // A window that stays below the top with the same content is kept as it is; its view is
    // refreshed only if it was the top until now.
    if (d != nullptr && z < m - 1 && w.content.get() == d->content.get()) {
      if (isTop) L().ViewRefresh(&w.view);
      keptZ = z;
      ++idx;
      continue;
    }
    if (d != nullptr) {
      bool becomesTop = z == m - 1;
      bool contentChanged = w.content.get() != d->content.get();
      // The top is laid out again for new content, a pending mark, or another show argument,
      // unless the descriptor asks to keep its layout in that last case.
      bool newLayout = becomesTop && (((d->flags & kDescriptorKeepLayout) == 0 && show != w.showArgument) ||
                                      contentChanged || w.relayout || w.refresh);
      if (becomesTop) w.showArgument = show;
      if (newLayout) {
        L().DispListClear(&w.view, 1);
        if (m == c.navCount && m == 1) DocMemSetScreenReserve();
        ReleaseWindowHandles(w);
        L().ViewReset(&w.view);
        TakeDescriptor(w, *d);
        HZN32MID fragment = d->fragment.get();
        // Everything needed from the descriptor has been read by now; d must not be used after the
        // unlock.
        HZN32UnlockMID(descriptors);
        int done = LayoutWindow(idx);
        laidOut = 1;
        if (w.layoutFailed && done) {
          Release(w.fragment);
          w.layoutFailed = 0;
        }
        NoteFailed(w, fragment, done);
        if (done) noteRedraw(idx);
        HZN32LockMID(descriptors);
        DocMemSetReserveMode(0);
        w.relayout = 0;
      } else if (contentChanged) {
        // A deeper window whose page changed is laid out when it is the top.
        TakeDescriptor(w, *d);
        w.relayout = 1;
      } else {
        // The stack became shallower, so this window comes back to the top without a new layout.
        // Its context flags are sent again and its task list is written back into the descriptor.
        if (m < c.navCount) {
          CallDevCurrentContext(w.contextFlags, nullptr);
          L().ViewRefresh(&w.view);
          Assign(d->taskList, w.taskList.get());
        }
        if ((d->flags & kDescriptorKeepLayout) != 0 && m == c.navCount) {
          CallDevCurrentContext(w.contextFlags, nullptr);
          L().ViewRefresh(&w.view);
          // At equal depth a kept layout takes its scroll position from the descriptor.
          w.view.scroll = d->scroll;
          w.view.flags &= ~kViewHold;
        }
        w.relayout = 0;
      }
      w.refresh = 0;
      keptZ = z;
      ++idx;
      continue;
    }
    // Deeper than the new stack: closed.
    c.layoutContent = w.content;
    // layoutContent names the closing window during the reset and is cleared before the slot is
    // reused. The index is not advanced, since the next window slides in.
    L().ViewReset(&w.view);
    ReleaseWindowHandles(w);
    c.layoutContent.index = 0;
    UICloseWindow(w.id);
    noteRedraw(idx - 1);
  }

  for (int z = keptZ + 1; z < m; ++z) {
    bool top = z == m - 1;
    // Depth 0 goes beneath any window outside the navigation stack; deeper ones go on top. With
    // depth 0 kept and m at 3, depths 1 and 2 are opened and only 2 is laid out.
    uint32_t id = z == 0 ? UIOpenWindowBottom() : UIOpenWindowTop();
    // With no free slot the rest of the stack is left out, and the last window opened becomes the
    // top.
    if (id == 0) break;
    int idx = IndexOf(id);
    UIWindow& w = c.windows[idx];
    w.navZ = static_cast<int16_t>(z);
    TakeDescriptor(w, *D(b + z));
    if (!top) {
      w.relayout = 1;
      continue;
    }
    w.showArgument = show;
    HZN32MID fragment = D(b + z)->fragment.get();
    HZN32UnlockMID(descriptors);
    int done = LayoutWindow(idx);
    laidOut = 1;
    NoteFailed(w, fragment, done);
    if (done) noteRedraw(idx);
    HZN32LockMID(descriptors);
  }

  // A refused window leaves the last one opened as the top: laid out now.
  if (c.numWindows > 0 && c.windows[c.numWindows - 1].relayout && c.windows[c.numWindows - 1].navZ >= 0) {
    int idx = c.numWindows - 1;
    UIWindow& w = c.windows[idx];
    w.relayout = 0;
    w.showArgument = show;
    HZN32UnlockMID(descriptors);
    int done = LayoutWindow(idx);
    laidOut = 1;
    NoteFailed(w, kNoMID, done);
    if (done) noteRedraw(idx);
    HZN32LockMID(descriptors);
  }
  if (count > 0) HZN32UnlockMID(descriptors);
  ops.DevEndBusy();
  c.showBusy = 0;

  if (c.numWindows == 0) {
    CallDevDrawSoftkeys("", "", nullptr, 0, nullptr, 0);
  } else {
    UIWindow& top = c.windows[c.numWindows - 1];
    // Even with no new layout, the top page takes the document and current element of the last
    // descriptor before its soft keys are worked out.
    if (top.kind == kWindowPage && !laidOut && m > 0) {
      HZN32LockMID(descriptors);
      HZN32MID deck = D(count - 1)->deck.get();
      uint32_t element = D(count - 1)->value;
      HZN32UnlockMID(descriptors);
      SetDocument(top, deck);
      top.deckContext = element;
    }
    UIUpdateTopSoftkeys(nullptr);
  }
  // Stored only now, because the walk above compares the old depth with the new one.
  c.navCount = static_cast<uint16_t>(m);

  if (closedOverlays) {
    UIRedrawAll();
  } else {
    Redraw(firstRedraw);
  }
  UICheckScreen();
  ImageStoreTrim();
}

// Draws from one window up to the top. The start is the given view or the highest full-screen
// window, whichever is higher, as anything lower is covered. The position and selection arguments
// are unused.
void UIRedrawWindows(UIView* view, int32_t, int32_t, int32_t, int mode) {
  if (g_context == nullptr) return;
  Bracket bracket;
  UIContext& c = *g_context;
  int start = -1;
  for (int i = c.numWindows - 1; i >= 0; --i) {
    if ((view != nullptr && &c.windows[i].view == view) || c.windows[i].placement == kPositionFullScreen) {
      start = i;
      break;
    }
  }
  // Nothing covers the whole display, so it is cleared first and every window with a known
  // placement is drawn from the bottom.
  if (start < 0) {
    int16_t width = 0, height = 0;
    browser_DevOps().DevGetDisplaySize(&width, &height);
    browser_DevOps().DevClearAreaColor(0, 0, width, height, 0, 0);
    start = 0;
  }
  for (int i = start; i < c.numWindows; ++i) {
    if (i != start && c.windows[i].placement == kPositionUnknown) continue;
    L().DispListMoveFocus(&c.windows[i].view, -1, -1, nullptr, mode);
  }
  UIRequestScreenCheck();
}

void UIRedrawAll() { UIRedrawWindows(nullptr, -1, -1, 0, 0); }

// ---- Queries ----

UIWindow* UIGetTopWindow() {
  // Points into the slot array, so it holds only until a window is opened at the bottom or closed.
  if (g_context == nullptr || g_context->numWindows == 0) return nullptr;
  return &g_context->windows[g_context->numWindows - 1];
}

UIView* UIGetTopWindowView() {
  UIWindow* w = UIGetTopWindow();
  return w != nullptr ? &w->view : nullptr;
}

UIView* UIGetWindowViewFor(HZN32MID content) {
  if (g_context == nullptr) return nullptr;
  for (int i = 0; i < g_context->numWindows; ++i) {
    if (g_context->windows[i].content.get() == content) return &g_context->windows[i].view;
  }
  return nullptr;
}

UIView* UIGetBottomView() {
  if (g_context == nullptr || g_context->numWindows == 0) return nullptr;
  return &g_context->windows[0].view;
}

HZN32MID UIGetTopContent() {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) {
    BrowserAssertFailed(kModuleWindowManager, 300, "UIContext.uictx_numWindows>0");
    return kNoMID;
  }
  return w->content.get();
}

HZN32MID UIGetLayoutContent() { return g_context != nullptr ? g_context->layoutContent.get() : kNoMID; }

// Shown means being the top window's content; a content visible beneath a popup gives 0.
int UIIsContentShown(HZN32MID content) {
  if (content == kNoMID) BrowserAssertFailed(kModuleWindowManager, 310, "iMID != kNoMID");
  UIWindow* w = UIGetTopWindow();
  return w != nullptr && w->content.get() == content ? 1 : 0;
}

int UIAnyChildContentShown() {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) return 0;
  for (int type : {0, 5, 6, 2}) {
    HZN32MID child = InteractionGetChild(type);
    if (child != kNoMID && w->content.get() == child) return 1;
  }
  return 0;
}

HZN32MID UIGetOffscreenBuffer() {
  if (g_context == nullptr || !g_context->offscreen) return kNoMID;
  // The caller gets its own use and must drop it when finished.
  return HZN32MemIncUseCount(g_context->offscreen.get());
}

uint32_t UIGetSymbolMode() { return g_context != nullptr ? g_context->symbolMode : 0; }

// ---- Content changes ----

void UIRelayoutTop(HZN32MID content) {
  if (g_context == nullptr || g_context->numWindows == 0) return;
  Bracket bracket;
  int top = g_context->numWindows - 1;
  // Unlike UIRefreshContent, this ignores the content when it lies deeper and leaves no mark.
  if (g_context->windows[top].content.get() == content) Relayout(top);
}

void UIRefreshContent(HZN32MID content) {
  if (g_context == nullptr) return;
  Bracket bracket;
  for (int i = 0; i < g_context->numWindows; ++i) {
    UIWindow& w = g_context->windows[i];
    if (w.content.get() != content) continue;
    if (i == g_context->numWindows - 1) {
      Relayout(i);
    } else {
      // Laid out later, by UIShowWindows or UIProcessPending, once it is the top window.
      w.relayout = 1;
    }
  }
  UICheckScreen();
  ImageStoreTrim();
}

void UIRedisplayContent(HZN32MID content) {
  if (g_context == nullptr) return;
  Bracket bracket;
  for (int i = 0; i < g_context->numWindows; ++i) {
    UIWindow& w = g_context->windows[i];
    if (w.content.get() != content) continue;
    if (i == g_context->numWindows - 1) {
      // Draws the existing layout again without laying it out.
      Redraw(i);
      w.refresh = 0;
    } else {
      w.refresh = 1;
    }
  }
  UICheckScreen();
}

// Only marks navigation windows, even the top one; UIProcessPending does the work later.
void UIInvalidateContent(HZN32MID content, int relayout, int refresh, int relayout2) {
  if (g_context == nullptr) return;
  Bracket bracket;
  for (int i = 0; i < g_context->numWindows; ++i) {
    UIWindow& w = g_context->windows[i];
    if (w.navZ < 0 || w.content.get() != content) continue;
    if (relayout || relayout2) w.relayout = 1;
    if (refresh) w.refresh = 1;
  }
  if (g_context->numWindows > 0) UIUpdateTopSoftkeys(nullptr);
  UICheckScreen();
}

void UIProcessPending() {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) return;
  // Relayout is tested first because it also draws the top window and clears both marks.
  if (w->relayout) {
    UIRefreshContent(w->content.get());
  } else if (w->refresh) {
    UIRedisplayContent(w->content.get());
  }
}

// ---- The porting layer's UI context ----

uint16_t UIGetContextFlags() {
  UIWindow* w = UIGetTopWindow();
  return w != nullptr ? w->contextFlags : 0;
}

int UISetTopWindowFlags(uint16_t bits) {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) return 0;
  // Replaces the low byte: 0x1234 with bits 0x56 gives 0x1256. Bits above the low byte would be
  // merged into the high one.
  w->contextFlags = static_cast<uint16_t>((w->contextFlags & 0xFF00) | bits);
  return CallDevCurrentContext(w->contextFlags, nullptr);
}

int UISetContextHigh(uint16_t bits) {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) return 0;
  // Replaces the high byte: 0x1234 with bits 0xAB00 gives 0xAB34.
  w->contextFlags = static_cast<uint16_t>((w->contextFlags & 0x00FF) | bits);
  return CallDevCurrentContext(w->contextFlags, nullptr);
}

int UIClearContext(int value) {
  UIWindow* w = UIGetTopWindow();
  if (w != nullptr) w->contextFlags = 0;
  // The answer is 0 only when value is nonzero and the display is marked as shown.
  return value == 0 || browser_globals_ptr == nullptr || browser_globals_ptr->displayShown == 0 ? 1 : 0;
}

// ---- Screen check and switches ----

void UIRequestScreenCheck() {
  if (g_context != nullptr) g_context->screenCheck = 1;
}

void UICheckScreen() {
  if (g_context == nullptr || !g_context->screenCheck) return;
  // Cleared before the call, so a request raised during the check stays for the next one. Several
  // requests before it lead to a single check.
  g_context->screenCheck = 0;
  browser_DevOps().DevCheckScreen();
}

int UIGetShowBusy() { return g_context != nullptr ? g_context->showBusy : 0; }
void UISetShowBusy() {
  if (g_context != nullptr) g_context->showBusy = 1;
}
int UIGetLayoutRequest() { return g_context != nullptr ? g_context->layoutRequest : 0; }
void UISetLayoutRequest() {
  if (g_context != nullptr) g_context->layoutRequest = 1;
}
void UIEnableImageRelease() {
  if (g_context != nullptr) g_context->imageRelease = 1;
}
void UIDisableImageRelease() {
  if (g_context != nullptr) g_context->imageRelease = 0;
}
// A switch, not a count: one clear undoes any number of sets.
void UISetDrawLock() {
  if (g_context != nullptr) g_context->drawLock = 1;
}
void UIClearDrawLock() {
  if (g_context != nullptr) g_context->drawLock = 0;
}

// Decoded images of the bottom window's page; the least layout keeps none.
int UIReleaseImages(uint32_t bytes) {
  if (g_context == nullptr || !g_context->imageRelease || g_context->numWindows == 0 || bytes == 0) return 0;
  return 0;
}

int32_t UIGetFocusValue() { return g_context != nullptr ? g_context->focusValue : 0; }
void UISetFocusValue(int32_t value) {
  if (g_context != nullptr) g_context->focusValue = value;
}
int16_t UIGetScrollPixels() { return g_context != nullptr ? g_context->scrollPixels : 0; }
void UISetScrollPixels(int16_t pixels) {
  if (g_context != nullptr) g_context->scrollPixels = pixels;
}

// Only posts an event; nothing is drawn within this call.
void UIPostRedraw() { EventPostEx(kClassScreenCheck, 0, 0); }
