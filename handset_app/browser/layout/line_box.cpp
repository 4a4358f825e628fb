#include "handset_app/browser/layout/line_box.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_select.h"

namespace {

constexpr uint32_t kFloatLeft = 3;
constexpr uint32_t kFloatRight = 4;

// The slot a drawable of a code other than the baseline's is counted in.
int SlotOfCode(uint32_t code) {
  switch (code) {
    case kVAlignTop: return kLineTallestTop;
    case kVAlignSuper: return kLineTallestRaised;
    case kVAlignTextTop: return kLineTallestTextTop;
    case kVAlignMiddle: return kLineTallestMiddle;
    case kVAlignSub: return kLineTallestLowered;
    case kVAlignTextBottom: return kLineTallestTextBottom;
    case kVAlignBottom: return kLineTallestBottom;
    default: return kLineAboveBaseline;
  }
}

// A list item or option drawn with a glyph stands on the baseline as text
// does, with its item font's ascent.
bool ItemWithGlyph(HZN32MID drawable) {
  uint32_t kind = 0;
  ListItemMarkerKind(drawable, &kind);
  return kind != kSelectMultiple && kind != kSelectRadio;
}

// The ascent a baseline-aligned drawable stands on; -1 when it is a
// control, which stands on its height less its base depth.
int16_t TextAscent(HZN32MID drawable, const DrawableHeader* h) {
  if (h->m_type == kTypeString) return FontMetricsY(&GetStringData(drawable)->style).ascent;
  if (h->m_type == kTypeListItem && ItemWithGlyph(drawable)) return FontMetricsY(&GetButtonData(drawable)->style).ascent;
  return -1;
}

bool Unmoved(uint32_t type) {
  return type == kTypeHighlight || type == kTypeMarker || type == kTypeNothing || type == kTypeInputHidden ||
         type == kTypeInputHiddenSubmit || type == kTypeInputHiddenReset;
}

}  // namespace

void LineRecordReset(LineRecord* line, int16_t lineHeight) {
  std::memset(line, 0, sizeof *line);
  line->slot[kLineHeightAsked] = lineHeight;
}

void LineRecordCopy(const LineRecord* from, LineRecord* to) { std::memcpy(to, from, sizeof *to); }

void LineSlotRaise(LineRecord* line, int slot, int16_t value) {
  if (slot < 0 || slot >= kLineSlots) return;
  line->slot[slot] = std::max(line->slot[slot], value);
}

void LineMetricsAdd(LineRecord* line, HZN32MID drawable, int16_t freeWidth) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  line->slot[kLineFreeWidth] = freeWidth;
  if (h->m_float == kFloatLeft || h->m_float == kFloatRight) return;
  const uint32_t code = h->m_valign;
  if (code == kVAlignBaseline) {
    if (h->m_type == kTypeString) {
      const FontMetrics m = FontMetricsY(&GetStringData(drawable)->style);
      LineSlotRaise(line, kLineAscent, m.ascent);
      LineSlotRaise(line, kLineDepth, Clamp16(int32_t{m.height} - m.ascent));
      return;
    }
    if (h->m_type == kTypeListItem && ItemWithGlyph(drawable)) {
      const int16_t ascent = FontMetricsY(&GetButtonData(drawable)->style).ascent;
      LineSlotRaise(line, kLineAscent, ascent);
      LineSlotRaise(line, kLineDepth, Clamp16(int32_t{h->m_height} - ascent));
      return;
    }
    const int16_t depth = DrawableBaseDepth(drawable);
    LineSlotRaise(line, kLineDepth, depth);
    LineSlotRaise(line, kLineAboveBaseline, Clamp16(int32_t{h->m_height} - depth));
    return;
  }
  // A run of another alignment counts its font's height.
  const int16_t height =
      h->m_type == kTypeString ? FontHeightOf(&GetStringData(drawable)->style, 1) : h->m_height;
  LineSlotRaise(line, SlotOfCode(code), height);
}

bool LineRecordHasMetrics(const LineRecord* line) {
  for (int i = 1; i < kLineSlots; ++i)
    if (line->slot[i] > 0) return true;
  return false;
}

LineBox LineBoxOf(LineRecord* line) {
  const int16_t* s = line->slot;
  const int32_t q = s[kLineAscent] / 4;
  const int32_t middle = s[kLineTallestMiddle];
  int32_t upper = std::max({int32_t{s[kLineAscent]}, int32_t{s[kLineAboveBaseline]}, middle / 2 + q,
                            s[kLineTallestRaised] + q, int32_t{s[kLineTallestTextBottom]} - s[kLineDepth]});
  int32_t lower = std::max({int32_t{s[kLineDepth]}, middle - middle / 2 - q, s[kLineTallestLowered] - q,
                            int32_t{s[kLineTallestTextTop]} - s[kLineAscent]});
  line->slot[kLineFreeWidth] = std::max<int16_t>(line->slot[kLineFreeWidth], 0);
  const int32_t asked = s[kLineHeightAsked];
  if (asked > upper + lower) {
    const int32_t extra = asked - (upper + lower);
    upper += extra / 2;
    lower += extra - extra / 2;
  }
  lower = std::max<int32_t>(lower, s[kLineTallestTop] - upper);
  upper = std::max<int32_t>(upper, s[kLineTallestBottom] - lower);
  return {Clamp16(upper), Clamp16(lower), Clamp16(q)};
}

int16_t LineBaselineDepth(LineRecord* line) {
  if (!LineRecordHasMetrics(line)) return 0;
  const LineBox box = LineBoxOf(line);
  return Clamp16(int32_t{line->slot[kLineDepth]} + box.upper);
}

void LinePlaceDrawable(const LineRecord* line, const LineBox& box, int16_t lineY, HZN32MID drawable) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || Unmoved(h->m_type)) return;
  const int32_t upper = box.upper, q = box.quarterAscent;
  const int32_t lineHeight = int32_t{box.upper} + box.lower;
  h->m_slack = line->slot[kLineFreeWidth];
  if (h->m_type == kTypeKey) {
    // A key binding reaches down to the line's bottom.
    h->m_height = Clamp16(lineY + lineHeight - h->m_y);
    return;
  }
  const bool text = h->m_type == kTypeString;
  const int32_t height = text ? FontHeightOf(&GetStringData(drawable)->style, 1) : h->m_height;
  int32_t t = 0;
  switch (h->m_valign) {
    case kVAlignBaseline: {
      const int16_t ascent = TextAscent(drawable, h);
      t = upper - (ascent >= 0 ? ascent : height - DrawableBaseDepth(drawable));
      break;
    }
    case kVAlignTop: t = 0; break;
    case kVAlignSuper: t = upper - q - height; break;
    case kVAlignTextTop: t = upper - line->slot[kLineAscent]; break;
    case kVAlignMiddle: t = upper - q - height / 2; break;
    case kVAlignSub: t = upper - q; break;
    case kVAlignTextBottom: t = upper + line->slot[kLineDepth] - height; break;
    case kVAlignBottom: t = lineHeight - height; break;
    default: {
      const int16_t ascent = TextAscent(drawable, h);
      t = upper - (ascent >= 0 ? ascent : height - DrawableBaseDepth(drawable));
      break;
    }
  }
  if (t < 0) return;
  if (!text) {
    h->m_y = Clamp16(h->m_y + t);
    return;
  }
  // A run keeps its y: the line's room above and below its text is
  // recorded on the line of the run that stands here.
  DrawText& run = GetStringData(drawable)->run;
  const LineExtents extents{Clamp16(t), Clamp16(lineHeight - t - height)};
  if (run.m_numBreaks <= 1) {
    run.m_lastLine = extents;
  } else if (h->m_y >= lineY) {
    run.m_firstLine = extents;
  } else {
    run.m_lastLine = extents;
  }
  run.m_hasExtents = 1;
  h->m_height = DrawTextHeight(&run, -1, 0);
}

int16_t ControlInset(uint32_t kind) {
  switch (kind) {
    case kTypeHrule: return kInsetHrule;
    case kTypeInput: return kInsetInput;
    case kTypeButton: case kTypeReset: case kTypeSubmit: case kTypeLabelledButton: return kInsetButton;
    case kTypeListSelect: return kInsetPopControl;
    default: return 0;
  }
}

int16_t DrawableBaseDepth(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  return h != nullptr ? ControlInset(h->m_type) : 0;
}
