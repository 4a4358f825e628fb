// Drawing a display list: the order of its drawables, the focus redraw,
// the scroll bar, the place and size of list windows, the card timer
// across an update and the left soft key's label.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/input.h"

// What each drawable is drawn with.
struct DispDrawParams {
  uint32_t flag;
  uint32_t direct;
  int32_t blink;
  uint32_t state;
  uint32_t styleFlags;
  int16_t selectionStart;
  int16_t selectionEnd;
  const DisplayList* list = nullptr;  // the list being drawn
  HZN32MID offscreen = nullptr;       // the composition the back pass draws into
};
inline constexpr uint32_t kDrawStateFocused = 1;
inline constexpr uint32_t kDrawStatePressed = 3;

// The scroll bar's geometry: its column, the track between the arrows and
// the thumb in it (relative to the track's top).
struct DispScrollBar {
  int16_t x;
  int16_t top;
  int16_t width;
  int16_t height;
  int16_t arrowHeight;
  int32_t track;
  int32_t thumbTop;
  int32_t thumbLength;
};
// Scroll-bar flags: keys held, no bar (the background instead), the bar's
// colour bit, and the option list redrawn with it.
inline constexpr uint32_t kBarBackHeld = 0x1;
inline constexpr uint32_t kBarForwardHeld = 0x2;
inline constexpr uint32_t kBarColour = 0x8;
inline constexpr uint32_t kBarNone = 0x8;
inline constexpr uint32_t kBarWithOptions = 0x10;

// Soft-key label texts.
inline constexpr int kLabelMarking = 21003;
inline constexpr int kLabelFixed = 21011;
inline constexpr int kLabelEdit = 21013;
inline constexpr int kLabelEditing = 21014;
inline constexpr int kLabelCheck = 21015;
inline constexpr int kLabelUncheck = 21016;
inline constexpr int kLabelSelect = 21017;
inline constexpr int kLabelMarkFirst = 21019;
inline constexpr int kLabelFind = 21023;
// A resource text as a new counted string handle (empty when missing).
HZN32MID DispListResourceLabel(int id);

// The scroll bar's width and arrow height.
void DispListBarSize(int16_t* width, int16_t* arrowHeight);
// Geometry of a bar for a viewport: total content, hidden above and below.
DispScrollBar DispListScrollBarGeometry(const DispViewport* vp, int32_t total, int32_t above, int32_t below);
void DispListScrollBar(const DispViewport* vp, int32_t total, int32_t above, int32_t below, uint32_t flags);
void DispListDrawScrollBar(DisplayList* dl, uint32_t flags);
void DispListClearFrame(const DisplayList* dl, uint32_t first, uint32_t second, int force);

// Placement.
void DispListAvailableSize(int16_t* width, int16_t* height, int16_t kind, int16_t widthHint, int16_t heightHint);
void DispListVisibleRect(const DisplayList* dl, int16_t rect[4]);
void DispListClipToVisible(const DisplayList* dl, int16_t rect[4]);
void DispListComputeViewport(DisplayList* dl, int16_t position);
void DispListSetPosition(DisplayList* dl, int16_t x, int16_t y);

// Drawing.
void DispListDrawParamsFill(const DisplayList* dl, int direct, int index, DispDrawParams* params);
uint32_t DispListBackground(const DisplayList* dl);
void DispListDrawAll(DisplayList* dl, const int16_t* clip);
void DispListDrawItem(DisplayList* dl, int index, const int16_t* clip);
void DispListMoveFocus(DisplayList* dl, int oldIndex, int newIndex, const int16_t* clip, int notify);
void DispListBlinkToggle(DisplayList* dl);
// The focus colour the last focus move stored.
uint32_t DispListCurrentFocusColour();

// Animations and the card timer across an update.
void DispListStartAnimations(DisplayList* dl);
void DispListStopAnimations(DisplayList* dl);
void DispListUpdate(DisplayList* dl);
void DispListUpdateDone(DisplayList* dl);
// The next frame of the animated picture at index (its frame timer ran
// out), drawn when it changed.
void DispListAnimateImage(DisplayList* dl, int index);

// The lowest bottom of the floated images and objects that reach line y;
// their widths go to the left and right slots (with margin, plus the
// default style's margin).
int32_t DispListFloatExtent(const DisplayList* dl, int32_t y, int16_t* left, int16_t* right, int margin);

// Keeps the content in place after the drawable at index changed height
// by change (row: the y of the change, or -1).
void DispListRelayoutItem(DisplayList* dl, int index, int last, int change, int row);

// Whether the focus is on the page title (the focus index for -1).
int DispListFocusOnTitle(const DisplayList* dl, int index);
// The left soft key's label as a new string handle; none.
HZN32MID DispListGetSoftkeyLabel(DisplayList* dl, int level);
