// The page layout driver: a compiled document laid out into the display
// list of one window or nested list, at once or (a page in the main
// window) progressively, one slice after another; the stand-alone width
// measurement of pop-ups; finishing and placing a laid-out list.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"

struct DisplayList;
struct LayoutNeighbours;
struct WmlDeckReader;

// Layout kinds.
inline constexpr int16_t kLayoutPage = 0;
inline constexpr int16_t kLayoutNestedPage = 1;
inline constexpr int16_t kLayoutPopup = 2;
inline constexpr int16_t kLayoutPopupList = 3;
inline constexpr int16_t kLayoutSymbols = 4;
inline constexpr int16_t kLayoutSelectOptions = 5;
inline constexpr int16_t kLayoutRefresh = 6;
inline constexpr int16_t kLayoutExpandedSelect = 7;

inline constexpr int kLayoutMaxActions = 22;

// What the caller asks a layout for; zero-filled, then set.
struct LayoutRequest {
  int16_t kind;
  int16_t width;   // 0: the display's (kinds other than 0)
  int16_t height;
  int16_t xOffset;
  HZN32MID variables;
  HZN32MID pageObjects;
  HZN32MID pageObjectParts;
  const void* docInfo;
  uint8_t docInfoFlags;  // 0x80 the title's default
  HZN32MID previousStyles;
  HZN32MID linkBack;
  // Up to 22 element positions (uint32_t): soft-key and menu entries.
  HZN32MID actions;
  uint32_t fresh;
  uint32_t uncached;
  uint32_t third;  // bit 0: multiple (kinds 5 and 7)
  uint8_t continues;
  uint32_t value;
  // The interaction the page is shown for (its handle), or null.
  const void* interaction;
};

// Lays the document out into the list (kept in a handle, empty or
// cleared): 1 when the flow was laid out at once, 0 when the page goes on
// progressively (kind 0) or is the symbol page. A root whose position is 0
// stands for the document's root. The document stays put until the
// progressive layout of its page has finished or is dropped.
int LayoutPage(HZN32MID list, ElementRef root, const WmlDeckReader* doc, const LayoutRequest* request);

// Lays out the next slice of the list's progressive layout; 4 (redraw)
// when anything was laid out, 0 when the list has none going on.
int LayoutProgressStep(DisplayList* dl);
// Whether the list's layout has finished.
int LayoutProgressComplete(const DisplayList* dl);
// Drops the list's progressive layout (the list is being cleared).
void LayoutProgressCancel(const DisplayList* dl);
// Fills the neighbour entries the page layout answers (the boxes').
void LayoutFillNeighbours(LayoutNeighbours* n);

// Forgets the reference-text metrics; returns x.
int LayoutGlobalsReset(int x);
// A display change (the window manager's events 7 and 8): the metric
// caches and the page default font are filled again.
void LayoutDisplayChanged();
// Puts the layout's display-change step among the window manager's layout
// operations and empties the metric caches (at the kit's start).
void LayoutOpsInstall();
int LayoutIsNewPage(int16_t kind);
void LayoutSetTitleOnce(DisplayList* dl);
// The width a pop-up for the element needs.
int16_t LayoutMeasureWidth(ElementRef root, const WmlDeckReader* doc, int kind, int16_t layoutKind);

// Records the page height (the larger of the recorded one and y, at most
// 20000) and sets the focus: at the fragment's target when one was found,
// else where the page object (none: kNoMID) saved it, else on the first
// focusable element; a refresh keeps it.
void DispListFinish(DisplayList* dl, int16_t y, int refresh, int fragmentFound, HZN32MID pageObject);
// Readies the list's elements for display; posts the page laid out
// (event 100) unless the list was laid out again.
void DispListPlaceElements(DisplayList* dl);
