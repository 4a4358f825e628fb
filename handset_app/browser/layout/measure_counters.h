// The counter frames a measuring walk keeps for the lists it meets: each
// list container measures its items apart (the widest item wins) and
// hands the list's width, with the room of its markers, to the line or
// the list around it.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/layout_walk.h"

// Nested list containers that get a frame; deeper ones open none.
inline constexpr int kMeasureCounterFrames = 5;

struct MeasureCounterFrame {
  int16_t running;
  int16_t widest;
};

struct MeasureCounters {
  MeasureCounterFrame frame[kMeasureCounterFrames];
  int count;
  // Containers met with every frame in use (their ends close nothing).
  int ignored;
};

// Opens a frame for a list container: the first one takes the walk's
// running width into its widest line and restarts it at 0; a nested one
// starts at the enclosing list's indent.
void MeasureCounterPush(MeasureCounters* counters, const LayoutGlobals* g, int16_t* running, int16_t* widest);
// Closes an item (kind 76: the frame keeps its widest item and restarts;
// from the third frame on, the enclosing frame's running width grows by
// the list indent) or a list container (70-73: the frame's widest and the list indent go to
// the enclosing frame, or to the walk's running width and widest line).
// Other kinds close nothing.
void LayoutCounterPop(MeasureCounters* counters, const LayoutGlobals* g, int16_t* running, int16_t* widest,
                      uint8_t kind);
// The running width the walk adds to: the innermost frame's, else its own.
int16_t* MeasureCounterRunning(MeasureCounters* counters, int16_t* running);
// Whether a kind opens a frame.
bool MeasureCounterOpens(uint8_t kind);
