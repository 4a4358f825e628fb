// The display list: the drawables of one window in layout order, the
// viewport onto them, the visible (fore and back) arrays and the focus.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/layout/text_mark.h"
#include "platform/browserkit/wbxml_reader.h"

// List flags.
inline constexpr uint16_t kListBackKey = 0x0001;
inline constexpr uint16_t kListForwardKey = 0x0002;
inline constexpr uint16_t kListNoSelectActivation = 0x0004;
inline constexpr uint16_t kListSymbolPage = 0x0008;
inline constexpr uint16_t kListAnimating = 0x0020;
inline constexpr uint16_t kListShowsTitle = 0x0040;
inline constexpr uint16_t kListNoDrawing = 0x0080;
inline constexpr uint16_t kListFocusSettled = 0x0100;
inline constexpr uint16_t kListFocusMayLeave = 0x0200;
inline constexpr uint16_t kListEntryMode = 0x0400;
inline constexpr uint16_t kListNoSmoothScroll = 0x0800;
inline constexpr uint16_t kListTitlePassed = 0x2000;
inline constexpr uint16_t kListNoBlocks = 0x4000;
inline constexpr uint16_t kListLaidOutAgain = 0x8000;

// Window kinds.
inline constexpr int16_t kListKindPage = 0;
inline constexpr int16_t kListKindSoftkeyMenu = 4;
inline constexpr int16_t kListKindSelect = 5;
inline constexpr int16_t kListKindMultiWindow = 7;


// The largest content height kept.
inline constexpr int16_t kMaxContentHeight = 20000;
inline constexpr int16_t kListGrowth = 32;

struct DispViewport {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  int16_t scrollX;
  int16_t offset;  // 0 or negative
  int16_t contentHeight;
  int16_t kind;
  uint32_t drawContext;
};

struct DispAnchor {
  WbxmlPos key;
  KitMID name;
};

// The focused text's scrolling state.
struct DispMarqueeState {
  int16_t line;
  int16_t offset;
  int16_t passes;
};

// What a list takes from the layout request that fills it.
struct DispListRequest {
  HZN32MID baseText = nullptr;
  int16_t widthHint = 0;
  int16_t heightHint = 0;
  int16_t leftOffset = 0;
  int16_t height = 0;   // the laid-out height
  int16_t offset = 0;   // the scroll offset asked for
  uint8_t firstFlags = 0;   // 0x40 a fresh focus
  uint8_t secondFlags = 0;  // 0x20 keep the focus as it is
  uint32_t softkeyMode = 0;
};
inline constexpr uint8_t kRequestFreshFocus = 0x40;
inline constexpr uint8_t kRequestKeepFocus = 0x20;

struct DisplayList {
  KitMID elements;  // KitMID per drawable
  int16_t capacity;
  int16_t m_numElems;
  int16_t focus;
  int16_t second;
  int16_t kind;
  uint16_t flags;
  int16_t third;
  uint8_t blink;
  uint8_t pad0;
  DispViewport viewport;
  uint32_t linkColour;
  uint32_t visitedColour;
  uint32_t activeColour;
  uint32_t pageColours;
  DispMarqueeState marquee;
  int16_t pad1;
  uint32_t softkeyMode;
  int16_t foreCount;
  int16_t backCount;
  KitMID m_backMID;
  KitMID m_foreMID;
  int16_t firstFloat;
  int16_t tabPosition;
  int16_t highestTabIndex;
  int16_t pad2;
  int32_t cardTimerRest;
  KitMID styles;
  MarkBlock mark;
  KitMID imageSlots[22][3];
  KitMID requestCopy;
  KitMID blocks;
  int16_t blockCount;
  int16_t currentBlock;
  KitMID accessKeys;
  KitMID formVariables;
  KitMID pageVariables;
  KitMID baseText;
  KitMID anchors;  // DispAnchor entries
  KitMID fragment;
};
// A list select's part holds a whole list and its own fields.
static_assert(sizeof(DisplayList) <= sizeof(ListSelectData) - 32);

// Setting up and emptying.
void DispListInit(DisplayList* dl, int16_t kind, const DispListRequest* request, uint16_t flags);
void DispListClear(DisplayList* dl, int releaseArgument, int releaseImages);
int DispListAddItem(DisplayList* dl, HZN32MID drawable);
void DispListFreeItem(DisplayList* dl, int index, int releaseArgument);

// The drawable at an index, locked; null outside the list.
HZN32MID DispListLockItem(const DisplayList* dl, int index);
void DispListUnlockItem(const DisplayList* dl, int index);
// The drawable at an index without locking; null outside the list.
HZN32MID DispListItemAt(const DisplayList* dl, int index);

// The visible arrays: their entries (element indices).
void DispListRebuildArrays(DisplayList* dl);
const int16_t* DispListFore(const DisplayList* dl);
const int16_t* DispListBack(const DisplayList* dl);
void DispListClampScroll(DisplayList* dl, int rebuild);
int DispListIsItemVisible(const DisplayList* dl, HZN32MID drawable, const DispViewport* vp, int margin, int index);

// The focus.
int DispListHasFocus(const DisplayList* dl);
int DispListGetFocus(const DisplayList* dl);
void DispListSetFocus(DisplayList* dl, int index);
int DispListIsFocused(const DisplayList* dl, HZN32MID drawable, int index);
// 1 moved forward, -1 moved backward, 0 not moved.
int DispListFindNextFocus(DisplayList* dl, int key, int takeFirst, int keep, int navigate, int restrict, int takeAny);
void DispListRevealFocus(DisplayList* dl, int force);
void DispListScrollToFocus(DisplayList* dl, int direction, int force);
void DispListFocusStartOver(DisplayList* dl, int takeAny, int unrestricted);
void DispListInitialFocus(DisplayList* dl, int16_t rows, const DispListRequest* request, int hasPageObject,
                          int takeAny, int unrestricted);
void DispListFitRows(DisplayList* dl, int rows);
void DispListSetListHeight(DisplayList* dl, int16_t height);

// Anchors and the fragment.
void DispListAddAnchor(DisplayList* dl, WbxmlPos element, const char* name);
void DispListFreeAnchors(DisplayList* dl);
void DispListSetFragment(DisplayList* dl, const char* name);
int DispListFocusAnchor(DisplayList* dl);

// Highlights and key groups.
int DispListCoverCount(HZN32MID drawable);
int DispListCountHighlights(const DisplayList* dl);
int DispListHighlightOrdinal(const DisplayList* dl);
int DispListOwnerOfFocus(const DisplayList* dl);
int DispListStartsHighlight(const DisplayList* dl, int index);
int DispListNextMarquee(const DisplayList* dl, int index);
uint32_t DispListLastType(const DisplayList* dl);
void DispListCloseKeyGroup(DisplayList* dl, int keyIndex, int count);
// Closes a link's or option's drawables from first to the last into a
// focus group under a new highlight (top -1: the members' top); the
// highlight's index, -1 when none was made.
int DispListCloseFocusGroup(DisplayList* dl, LayoutPen* pen, int first, int16_t top, int16_t bottom, int inset,
                            int force);

// Fills the entries of the drawables' neighbour table that the display
// list answers, for lists kept in a handle.
struct LayoutNeighbours;
void DispListFillNeighbours(LayoutNeighbours* n);

// The window kinds' insets and text style flags.
int16_t DispListKindInset(int16_t kind);
uint32_t DispListKindStyle(int16_t kind);
uint32_t DispListKindStyleSet(int16_t kind);
// One line of the kind's default text style and the line spacing.
int16_t DispListLineStep(const DisplayList* dl);
