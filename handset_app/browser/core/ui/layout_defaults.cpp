// The operations' table before the page layout installs its own: each
// entry lays nothing out and takes nothing.
#include "handset_app/browser/core/ui/layout_ops.h"

namespace {

UILayoutOps Empty() {
  // Starts with null pointers, and callers use the operations without a null test, so an operation
  // added to UILayoutOps needs an entry here too.
  UILayoutOps ops{};
  ops.LayoutPage = [](HZN32MID, UIView*, const UILayoutParams*) { return 1; };
  // Handing back the full display width means ui_ShowOverlay keeps its popup size unless the
  // display is narrower.
  ops.LayoutMeasurePage = [](HZN32MID, int16_t displayWidth) { return displayWidth; };
  ops.DispListClear = [](UIView*, int) {};
  ops.DispListUpdate = [](UIView*) {};
  ops.DispListComputeViewport = [](UIView*, uint16_t) {};
  ops.DispListMoveFocus = [](UIView*, int32_t, int32_t, const void*, int) {};
  ops.DispListGetFocusEntry = [](UIView*) -> void* { return nullptr; };
  ops.DispListGetFocusTarget = [](UIView*) { return 0u; };
  ops.DispListFocusElement = [](UIView*) { return 0u; };
  ops.DispListFocusActivate = [](UIView*) { return kNoMID; };
  ops.DispListFocusText = [](UIView*) { return kNoMID; };
  ops.DispListGetSoftkeyLabel = [](UIView*, int) { return kNoMID; };
  ops.DispListHandleEvent = [](UIView*, uint16_t, uint32_t, HZN32MID) { return 0; };
  ops.ViewTakeEvent = [](UIView*, uint16_t, uint32_t) { return 0; };
  ops.ViewTakeActivation = [](UIView*, int) { return 0; };
  ops.ViewClaimsMenuKey = [](UIView*) { return 0; };
  ops.ViewAcceptsMenu = [](UIView*) { return 0; };
  ops.ViewRefresh = [](UIView*) {};
  ops.ViewReset = [](UIView* view) {
    if (view != nullptr) view->scroll = 0;
  };
  ops.ViewStopPageTimer = [](UIView*) {};
  // Bit 15 alone: the end is reached at once, with no other bit set.
  ops.DispListScrollStep = [](UIView*, int16_t, uint32_t) -> uint16_t { return 0x8000; };
  ops.DispListMarqueeStep = [](UIView*, uint32_t) {};
  ops.DispListPeriodicStep = [](UIView*) {};
  ops.DispListTimedStep = [](UIView*, int) {};
  ops.DisplayChanged = [] {};
  ops.StyleLookupValue = [](HZN32MID, uint32_t, int) { return kNoMID; };
  return ops;
}

UILayoutOps& Table() {
  // Built on the first call, so the table is ready however early another file's start-up code asks
  // for it.
  static UILayoutOps table = Empty();
  return table;
}

}  // namespace

UILayoutOps ui_LayoutDefaults() { return Empty(); }

const UILayoutOps& ui_LayoutOps() { return Table(); }

// Assigns in place, so references already handed out by ui_LayoutOps see the new operations; an
// entry left null in `ops` replaces a working one.
void ui_InstallLayoutOps(const UILayoutOps& ops) { Table() = ops; }
