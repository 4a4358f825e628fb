// What the window manager keeps for the page layout of each window (the
// view with its soft-key list) and the layout's operations it calls. The
// page layout installs its operations; until it does, each lays nothing
// out and takes nothing.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/dev_ops.h"

inline constexpr int kSoftkeyEntries = 22;
// Soft-key entry flags.
inline constexpr uint16_t kSoftkeyShown = 0x01;
inline constexpr uint16_t kSoftkeyUnavailable = 0x02;
inline constexpr uint16_t kSoftkeyDeviceObject = 0x04;
inline constexpr uint16_t kSoftkeyDefaultBack = 0x08;
inline constexpr uint16_t kSoftkeyDefaultOk = 0x10;

// One soft-key entry: label text, decoded image and validfor text (handles).
struct UISoftkeyEntry {
  KitMID label;
  KitMID image;
  KitMID validfor;
  uint16_t flags;
  uint16_t spare;
};

inline constexpr uint32_t kViewHold = 0x100;

// The page layout's record for one window; it lives inside the window
// manager's context, so it holds 32-bit words only.
struct UIView {
  KitMID displayList;  // the layout's own handle
  int16_t x, y, width, height;  // the viewport in the browser area
  int16_t layoutWidth, layoutHeight;
  int32_t scroll;
  int32_t contentHeight;
  int32_t focus;  // the focused display-list index, -1 none
  uint32_t flags;
  uint32_t kind;
  uint32_t card;
  KitMID softkey[2];  // the view's own soft-key labels (none: the list's)
  UISoftkeyEntry softkeys[kSoftkeyEntries];
  KitMID images;  // the layout's pictures
};

// Placements of a window's layout.
inline constexpr uint16_t kPositionUnknown = 0;
inline constexpr uint16_t kPositionSoftkeyMenu = 4;
inline constexpr uint16_t kPositionModeList = 4;
inline constexpr uint16_t kPositionMenu = 5;
inline constexpr uint16_t kPositionDialog = 6;
inline constexpr uint16_t kPositionSymbolTable = 6;
inline constexpr uint16_t kPositionFullScreen = 7;

// The parameters of one layout.
struct UILayoutParams {
  int popup;
  int16_t width, height;
  HZN32MID softkeySource;  // the task list: element ids, 32 bits each
  HZN32MID content;
  HZN32MID deck;
  uint32_t element;  // the current element (a card), 0 the first card
  HZN32MID fragment;
  int32_t scroll;
  HZN32MID descriptor;
  uint32_t kind;
  uint32_t show;
};

// The kit's style record as the drawing calls read it.
using UITextStyle = DevTextStyle;
inline constexpr uint16_t kDefaultFontPoints = 12;

struct UILayoutOps {
  // Lays the content out into the view; nonzero when it completed.
  int (*LayoutPage)(HZN32MID content, UIView* view, const UILayoutParams* params);
  // The width a page needs within the display width.
  int16_t (*LayoutMeasurePage)(HZN32MID deck, int16_t displayWidth);
  void (*DispListClear)(UIView* view, int newLayoutFollows);
  void (*DispListUpdate)(UIView* view);
  void (*DispListComputeViewport)(UIView* view, uint16_t placement);
  // Draws the view (the whole list when an index is -1).
  void (*DispListMoveFocus)(UIView* view, int32_t oldIndex, int32_t newIndex, const void* paint, int notify);
  // The focused input element's text entry, its target, its element (0
  // none) and its "activate" tokens (kNoMID none).
  void* (*DispListGetFocusEntry)(UIView* view);
  uint32_t (*DispListGetFocusTarget)(UIView* view);
  uint32_t (*DispListFocusElement)(UIView* view);
  HZN32MID (*DispListFocusActivate)(UIView* view);
  // The text of the focused item (kNoMID none; the caller releases it).
  HZN32MID (*DispListFocusText)(UIView* view);
  // The view's label for its focus on soft key `level` + 1 (kNoMID none).
  HZN32MID (*DispListGetSoftkeyLabel)(UIView* view, int level);
  // The view's input handling; nonzero when it took the event.
  int (*DispListHandleEvent)(UIView* view, uint16_t eventClass, uint32_t code, HZN32MID deck);
  // The view's own first look at an event and at an activation.
  int (*ViewTakeEvent)(UIView* view, uint16_t eventClass, uint32_t code);
  int (*ViewTakeActivation)(UIView* view, int entry);
  // Whether the focused element claims the menu key, and whether the view
  // accepts a menu.
  int (*ViewClaimsMenuKey)(UIView* view);
  int (*ViewAcceptsMenu)(UIView* view);
  void (*ViewRefresh)(UIView* view);
  void (*ViewReset)(UIView* view);
  void (*ViewStopPageTimer)(UIView* view);
  // Timed steps; the scroll step's bit 15 tells that the end was reached.
  uint16_t (*DispListScrollStep)(UIView* view, int16_t distance, uint32_t user);
  void (*DispListMarqueeStep)(UIView* view, uint32_t user);
  void (*DispListPeriodicStep)(UIView* view);
  void (*DispListTimedStep)(UIView* view, int code);
  // A display change reached the layout.
  void (*DisplayChanged)();
  // The cascaded style value of a property for an element (kNoMID none).
  HZN32MID (*StyleLookupValue)(HZN32MID deck, uint32_t element, int property);
};

// The operations in use, and their installation (a layer starts from the
// table in use and replaces its own entries).
const UILayoutOps& ui_LayoutOps();
void ui_InstallLayoutOps(const UILayoutOps& ops);
// The table before any installation.
UILayoutOps ui_LayoutDefaults();
