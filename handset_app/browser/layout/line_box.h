// Line boxes: the metrics of the drawables standing on a line, gathered as
// they are made, the line's height and baseline computed from them, and
// each drawable moved to its place on the line by its vertical alignment.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

// Vertical alignment codes.
inline constexpr uint32_t kVAlignBaseline = 0;
inline constexpr uint32_t kVAlignTop = 1;
inline constexpr uint32_t kVAlignSuper = 2;
inline constexpr uint32_t kVAlignTextTop = 3;
inline constexpr uint32_t kVAlignMiddle = 4;
inline constexpr uint32_t kVAlignSub = 5;
inline constexpr uint32_t kVAlignTextBottom = 6;
inline constexpr uint32_t kVAlignBottom = 7;

// Slots of the line record.
enum LineSlot : int {
  kLineHeightAsked = 0,
  kLineTallestTop = 1,
  kLineTallestBottom = 2,
  kLineAscent = 3,
  kLineDepth = 4,
  kLineTallestTextTop = 5,
  kLineTallestTextBottom = 6,
  kLineTallestRaised = 7,
  kLineTallestLowered = 8,
  kLineTallestMiddle = 9,
  kLineAboveBaseline = 10,
  kLineFreeWidth = 11,
  kLineSlots = 12,
};

struct LineRecord {
  int16_t slot[kLineSlots];
};

// The line box: the baseline lies `upper` below the line's top; the line
// is upper + lower high.
struct LineBox {
  int16_t upper;
  int16_t lower;
  int16_t quarterAscent;
};

void LineRecordReset(LineRecord* line, int16_t lineHeight);
void LineRecordCopy(const LineRecord* from, LineRecord* to);
void LineSlotRaise(LineRecord* line, int slot, int16_t value);
// Records a drawable made on the line, with the width left on it.
void LineMetricsAdd(LineRecord* line, HZN32MID drawable, int16_t freeWidth);
// Whether anything was recorded (slots 1 to 11).
bool LineRecordHasMetrics(const LineRecord* line);
// The line box of the record; the free width is no longer below 0 after.
LineBox LineBoxOf(LineRecord* line);
// The depth of the baseline below the line's top plus the depth below it;
// 0 for a line with nothing recorded.
int16_t LineBaselineDepth(LineRecord* line);
// Moves a drawable of the line to its place (the line's top at lineY).
void LinePlaceDrawable(const LineRecord* line, const LineBox& box, int16_t lineY, HZN32MID drawable);

// The inset a control's kind keeps around its content, both ways.
int16_t ControlInset(uint32_t kind);
// The depth below the baseline of a control.
int16_t DrawableBaseDepth(HZN32MID drawable);
