/*
 * Keeps a small stack of widths while a walk measures nested lists. MeasureCounterPush and
 * LayoutCounterPop must be paired for each container, and between them the walk adds to whatever
 * MeasureCounterRunning points at.
 */
#include "handset_app/browser/layout/measure_counters.h"

#include <algorithm>

#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/layout_util.h"

namespace {

bool IsContainer(uint8_t kind) { return kind >= 70 && kind <= 73; }

}  // namespace

bool MeasureCounterOpens(uint8_t kind) { return IsContainer(kind); }

void MeasureCounterPush(MeasureCounters* c, const LayoutGlobals* g, int16_t* running, int16_t* widest) {
  // A container beyond the fifth is only counted, so that its end is matched with it and does not
  // close a frame still in use.
  if (c->count >= kMeasureCounterFrames) {
    ++c->ignored;
    return;
  }
  MeasureCounterFrame& f = c->frame[c->count];
  if (c->count == 0) {
    if (widest != nullptr) *widest = std::max(*widest, *running);
    *running = 0;
    f.running = 0;
  } else {
    f.running = g->listIndent;
  }
  f.widest = 0;
  ++c->count;
}

void LayoutCounterPop(MeasureCounters* c, const LayoutGlobals* g, int16_t* running, int16_t* widest, uint8_t kind) {
  if (kind == kKindListItem) {
    if (c->count == 0) return;
    MeasureCounterFrame& f = c->frame[c->count - 1];
    f.widest = std::max(f.widest, f.running);
    f.running = 0;
    if (c->count > 2) {
      MeasureCounterFrame& outer = c->frame[c->count - 2];
      outer.running = Clamp16(int32_t{outer.running} + g->listIndent);
    }
    return;
  }
  if (!IsContainer(kind)) return;
  if (c->ignored > 0) {
    --c->ignored;
    return;
  }
  if (c->count == 0) return;
  const MeasureCounterFrame f = c->frame[--c->count];
  // With a widest item of 40, a running width of 25 and an indent of 10, the list hands on 50.
  const int16_t width = Clamp16(int32_t{std::max(f.widest, f.running)} + g->listIndent);
  if (c->count > 0) {
    c->frame[c->count - 1].running = width;
    return;
  }
  *running = Clamp16(int32_t{*running} + width);
  if (widest != nullptr) *widest = std::max(*widest, *running);
}

// The pointer is good only until the next push or pop, after which another frame may be the
// innermost.
int16_t* MeasureCounterRunning(MeasureCounters* c, int16_t* running) {
  return c->count > 0 ? &c->frame[c->count - 1].running : running;
}
