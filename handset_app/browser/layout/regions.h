// The regions of a page in the main window: the block elements of a page
// laid out one region at a time (one per browser event 100), each from a
// saved copy of the layout state, with unchanged nested regions reused
// and everything below shifted by the change in height.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"

struct DisplayList;
struct LayoutNeighbours;

struct RegionRecord {
  uint16_t firstDrawable;
  uint16_t drawableCount;
  uint16_t span;  // records covered, itself included
  int16_t parent;  // -1 the root
  int16_t y;
  int16_t height;
  uint32_t element;
  uint32_t kind;
};

inline constexpr int kRegionGrowth = 20;
// Progressive-layout flags.
inline constexpr uint8_t kRegionsStepping = 0x1;
inline constexpr uint8_t kRegionsRelayoutWanted = 0x2;
// Step results.
inline constexpr int kRegionStepDone = 1;
inline constexpr int kRegionStepFocusChanged = 2;
inline constexpr int kRegionStepHeightChanged = 4;

// Starts the regions of the list with the root region of the element; the
// regions keep the document (closed at release): 1 when started.
int RegionsStart(HZN32MID list, LayoutGlobals* g, ElementRef body, LayoutDoc* doc);
// 1 when the element starts a region (new or reused): the walk passes
// over it.
int RegionBegin(HZN32MID list, LayoutGlobals* g, ElementRef element);
// Lays the current region out again; result flags, the height change
// added to the out value.
int RegionStep(DisplayList* dl, int16_t* heightChange);
void RegionsRestart(DisplayList* dl);
void RegionsFinish(DisplayList* dl, const void* interaction, int notify);
void RegionsFinishNow(DisplayList* dl, const void* interaction);
int RegionsIdle(const DisplayList* dl);
void RegionsRelease(DisplayList* dl);
// The last region whose drawable range holds the index: its index and
// index + span, or -1 and 0.
void RegionFind(const DisplayList* dl, int drawable, int* region, int* end);

// The list's region records (null when it has none) and their count.
const RegionRecord* RegionsOf(const DisplayList* dl, int* count);
int RegionCurrent(const DisplayList* dl);
uint8_t RegionsFlags(const DisplayList* dl);

// The list's pending update: a region step, else a slice of the page's
// progressive layout; bit 2 asks for a redraw.
int LayoutRelayoutStep(DisplayList* dl);
// Whether the list's page is laid out: no region step and no slice pending.
int LayoutIsComplete(const DisplayList* dl);

// Fills the neighbour entry the regions answer: a page handed to them.
void RegionsFillNeighbours(LayoutNeighbours* n);
