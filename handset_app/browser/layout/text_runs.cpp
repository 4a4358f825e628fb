#include "handset_app/browser/layout/text_runs.h"

#include <algorithm>
#include <string>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/layout/replaced_box.h"

namespace {

bool IsFloat(const DrawableHeader* h) {
  return h != nullptr && (h->m_type == kTypeImage || h->m_type == kTypeObject) && (h->m_float == 3 || h->m_float == 4);
}

// Whether a float reaches below y, so that lines of a run made there may
// stand beside it.
bool FloatsReach(const DisplayList* dl, int16_t y) {
  if (dl == nullptr || dl->firstFloat < 0) return false;
  for (int i = dl->firstFloat; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (IsFloat(h) && int32_t{h->m_y} + h->m_height > y) return true;
  }
  return false;
}

// The run's text with the extra text after it, as a new handle.
HZN32MID JoinedText(const DrawText* run, HZN32MID extra) {
  std::string text = DrawTextChars(run);
  text += static_cast<const char*>(HZN32GetMIDData(extra));
  return MemNewStringMID(text.c_str());
}

// The line's room above and below a run's first line of height h in a line
// of height lineHeight: all below for top, all above for bottom, else split
// with the odd pixel below.
LineExtents FirstLineExtents(uint32_t valign, int16_t h, int16_t lineHeight) {
  const int16_t extra = std::max<int16_t>(Clamp16(int32_t{lineHeight} - h), 0);
  if (valign == kVAlignTop) return {0, extra};
  if (valign == kVAlignBottom) return {extra, 0};
  return {static_cast<int16_t>(extra / 2), static_cast<int16_t>(extra - extra / 2)};
}

}  // namespace

void TextRunLayout(HZN32MID d, LayoutGlobals* g, ElementRef element, HZN32MID extra) {
  DrawableHeader* h = DrawableAt(d);
  StringData* s = h != nullptr && h->m_type == kTypeString ? GetStringData(d) : nullptr;
  if (s == nullptr) {
    if (extra != kNoMID) HZN32MemDecUseCount(extra);
    return;
  }
  const int16_t madeX = h->m_x, madeY = h->m_y, madeLeft = h->m_lineLeft;
  // 1-2. Room for a line of the run's font beside floats.
  const int16_t lineHeight = FontHeightOf(&s->style, 1);
  FloatsClearForWidth(d, g, lineHeight);
  h = DrawableAt(d);
  h->m_lineLeft = g->left;
  s = GetStringData(d);
  DrawText* run = &s->run;
  // 4. Broken again where the pen moved, around floats or with extra text.
  if (extra != kNoMID || h->m_x != madeX || h->m_y != madeY || h->m_lineLeft != madeLeft ||
      FloatsReach(ListOf(g->list), g->y)) {
    if (extra != kNoMID) {
      HZN32MID joined = JoinedText(run, extra);
      HZN32MemDecUseCount(extra);
      if (joined != kNoMID) {
        DrawTextRelease(run);
        DrawTextInitFromMID(run, joined);
      }
    }
    run->m_firstLine = run->m_midLine = run->m_lastLine = LineExtents{0, 0};
    run->m_hasExtents = 0;
    int16_t x = g->x, y = g->y;
    TextBox box{};
    DrawTextBreakLines(run, g->list, &x, &y, g->right, &s->style, g->left, &box, nullptr, 0, g->noWrap != 0,
                       element.kind != kKindNbsp, 0, 0);
    h = DrawableAt(d);
    h->m_x = g->x;
    h->m_y = g->y;
    h->m_width = box.width;
    h->m_height = box.height;
    h->m_slack = Clamp16(int32_t{g->right} - x);
  }
  // 5. No line made: nothing more.
  const int lines = run->m_numBreaks;
  if (lines <= 0) return;
  const TextBreak* breaks = DrawTextBreaks(run);
  const int16_t firstWidth = std::max<int16_t>(breaks[0].m_width, 0);
  const int16_t lastWidth = std::max<int16_t>(breaks[lines - 1].m_width, 0);
  const int16_t startX = g->x;
  // A run that starts by breaking leaves nothing on the current line.
  const bool firstOnLine = !(lines > 1 && startX > 0 && firstWidth == 0);
  if (firstOnLine) {
    int32_t right = g->right;
    int16_t leftFloats = 0, rightFloats = 0;
    if (FloatClearance(ListOf(g->list), g->y, &leftFloats, &rightFloats, 0) != 0 && g->textAlign == 0)
      right -= int32_t{rightFloats} + kBufferX;
    const int16_t slack = Clamp16(std::max<int32_t>(right - firstWidth - startX - g->left, 0));
    LineMetricsAdd(&g->line, d, slack);
  }
  int16_t endX = Clamp16(int32_t{lines == 1 ? startX : int16_t{0}} + lastWidth);
  if (g->noWrap != 0) {
    // 6. The rows of no-wrap content.
    GetStringData(d)->row = Clamp16(int32_t{g->noWrapRows} + 1);
    g->noWrapRows = Clamp16(int32_t{g->noWrapRows} + lines - 1);
  } else if (lines > 1) {
    // 7. The first line closes the line it stands on, placed inside it by
    // the run's alignment (on the line's baseline with the rest of the
    // line for baseline alignment); the pen goes to the top of the last
    // line.
    DisplayList* dl = ListOf(g->list);
    const int16_t lineBox = LineAlign(&g->line, dl, g->y, 0, kNoMID, nullptr);
    run = &GetStringData(d)->run;
    const int16_t textHeight = run->m_lineHeight > 0 ? run->m_lineHeight : lineHeight;
    h = DrawableAt(d);
    if (h->m_valign != kVAlignBaseline || !firstOnLine)
      run->m_firstLine = FirstLineExtents(h->m_valign, textHeight, lineBox);
    run->m_hasExtents = 1;
    LineRecordReset(&g->line, g->lineHeight);
    h->m_height = DrawTextHeight(run, -1, 0);
    const int32_t lastLine = int32_t{textHeight} + run->m_lastLine.above + run->m_lastLine.below;
    SetY(g, int32_t{g->y} + h->m_height - lastLine);
  }
  // 8. The pen at the end of the last line; a space that ends the text
  // stays between it and what follows.
  g->x = endX;
  run = &GetStringData(d)->run;
  const int32_t length = DrawTextLength(run);
  if (length > 0 && DrawTextChars(run)[length - 1] == ' ' && element.kind != kKindNbsp) {
    const int32_t after = int32_t{g->x} + SpaceWidthOf(&GetStringData(d)->style);
    if (g->left + after <= g->right) g->x = Clamp16(after);
  }
  if (lines > 1 || !firstOnLine) {
    const int16_t slack = Clamp16(std::max<int32_t>(int32_t{g->right} - lastWidth - g->left, 0));
    LineMetricsAdd(&g->line, d, slack);
  }
}

void BlankTextBetweenInlines(LayoutGlobals* g, int16_t* running) {
  const int16_t space = SpaceWidthOf(&g->style);
  if (running != nullptr) {
    if (*running > 0) *running = Clamp16(int32_t{*running} + space);
    return;
  }
  const DisplayList* dl = ListOf(g->list);
  if (dl == nullptr || g->x <= 0 || dl->m_numElems == 0) return;
  HZN32MID last = DispListItemAt(dl, dl->m_numElems - 1);
  const DrawableHeader* h = DrawableAt(last);
  if (h != nullptr && h->m_type == kTypeString) {
    const DrawText* run = &GetStringData(last)->run;
    const int32_t length = DrawTextLength(run);
    if (length > 0 && DrawTextChars(run)[length - 1] == ' ') return;
  }
  const int32_t after = int32_t{g->x} + space;
  if (g->left + after <= g->right) g->x = Clamp16(after);
}

// ---- The walk's rows ----

namespace {

// A text node (a space for a non-breaking space) as a string at the pen,
// laid out as a run.
void TextRunLeaf(LayoutGlobals* g, ElementRef element) {
  DisplayList* dl = ListOf(g->list);
  if (dl == nullptr) return;
  LayoutPen pen = LayoutPenOf(g);
  const bool space = element.kind == kKindNbsp;
  if (!space) {
    uint32_t length = 0;
    const uint8_t* bytes = LayoutDocText(g->doc, element.pos, &length);
    if (bytes == nullptr) return;
    pen.pendingText = MemNewStringMID(std::string(reinterpret_cast<const char*>(bytes), length).c_str());
    if (pen.pendingText == kNoMID) return;
  }
  const int before = dl->m_numElems;
  DrawableCreate(&pen, element.pos, space ? kElementSpace : kTypeString, g->list, nullptr);
  if (pen.pendingText != kNoMID) HZN32MemDecUseCount(pen.pendingText);
  dl = ListOf(g->list);
  if (dl->m_numElems == before) return;
  HZN32MID d = DispListItemAt(dl, dl->m_numElems - 1);
  HZN32Lock pinned(d);
  TextRunLayout(d, g, element, kNoMID);
}

}  // namespace

void TextRunHandlersInstall() {
  for (uint8_t kind : {kKindText, kKindNbsp}) {
    LayoutElementHandler h = LayoutElementHandlerOf(kind);
    h.inlineLeaf = TextRunLeaf;
    LayoutSetElementHandler(kind, h);
  }
}
