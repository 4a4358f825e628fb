#include "handset_app/browser/layout/text_draw.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"

namespace {

int16_t Width(const char* text, int32_t bytes, const TextStyle* style) {
  if (bytes <= 0) return 0;
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure(text, bytes, style, &w, &h, &b);
  return w;
}

void Draw(int16_t x, int16_t y, const char* text, int32_t bytes, const TextStyle* style) {
  if (bytes > 0) browser_DevOps().DevIFontTextDraw(x, y, text, bytes, style);
}

int32_t TrimLineEnd(const char* text, int32_t start, int32_t end, const TextStyle* style) {
  if ((style->flags & kTextInput) != 0) return end;
  while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  return end;
}

}  // namespace

void DrawTextCursorAtLineStart(TextPoint origin, TextBox box, int16_t columnX, int16_t cursorWidth,
                               const TextStyle* style, int align) {
  if (cursorWidth < 0) return;
  const int16_t cw = std::max<int16_t>(cursorWidth, 1);
  int32_t x = columnX;
  if (align == kAlignCentre) x = columnX + box.width / 2 - cw;
  else if (align == kAlignRight) x = columnX + box.width - cw;
  browser_DevOps().DevIFontCursorDraw(static_cast<int16_t>(x), origin.y, style);
}

int DrawTextDrawLine(int16_t x, int16_t y, int32_t lineStart, const char* text, int32_t cursor, int insert,
                     TextStyle* style, int32_t lineBytes, int isLastLine, int16_t cursorWidth, DrawParams* params,
                     int32_t composing) {
  const int32_t end = lineStart + lineBytes;
  int32_t c = cursor;
  if (c < lineStart || c > end) return 0;
  if (c == end && !isLastLine) return 0;
  // Composed bytes never reach before the line's start.
  int32_t composed = 0;
  if (composing > 0) {
    composed = std::min(composing, c - lineStart);
    c -= composed;
    if (c < lineStart) BrowserAssertFailed(kModuleTextRuns, static_cast<uint16_t>(__LINE__), "cursor >= lastbreak");
    if (composed > 0) insert = 0;
  }
  const uint32_t flags = style->flags;
  int32_t px = x;
  Draw(static_cast<int16_t>(px), y, text + lineStart, c - lineStart, style);
  px += Width(text + lineStart, c - lineStart, style);
  const int32_t drawEnd = TrimLineEnd(text, lineStart, end, style);
  const BrowserDevOps& ops = browser_DevOps();
  if (c == end && composed == 0) {
    if (cursorWidth >= 0) ops.DevIFontCursorDraw(static_cast<int16_t>(px), y, style);
    return 1;
  }
  if (insert && c < end) {
    if (cursorWidth >= 0) ops.DevIFontCursorDraw(static_cast<int16_t>(px), y, style);
    const int32_t shift = std::max<int16_t>(cursorWidth, 0);
    Draw(static_cast<int16_t>(px + shift), y, text + c, std::max(drawEnd - c, 0), style);
    return 1;
  }
  int32_t rest = c;
  const int16_t selStart = params != nullptr ? params->selStart : -1;
  const int16_t selEnd = params != nullptr ? params->selEnd : -1;
  if (composed > 0) {
    style->flags = flags | kTextComposing;
    Draw(static_cast<int16_t>(px), y, text + c, composed, style);
    px += Width(text + c, composed, style);
    rest = c + composed;
  } else if (c == selStart) {
    const int32_t stop = selEnd >= 0 && selEnd <= end ? std::max<int32_t>(selEnd, c) : end;
    const int32_t shown = std::min(stop, drawEnd) - c;
    style->flags = flags | kTextSelected;
    Draw(static_cast<int16_t>(px), y, text + c, shown, style);
    px += Width(text + c, std::max(shown, 0), style);
    rest = stop;
  } else if (c != selEnd) {
    const int n = std::min<int32_t>(CharLen(text + c), end - c);
    ops.DevIFontTextDrawCursor(text + c, n, style, static_cast<int16_t>(px), y, insert);
    px += Width(text + c, n, style);
    rest = c + n;
  }
  style->flags = flags & ~(kTextComposing | kTextSelected);
  Draw(static_cast<int16_t>(px), y, text + rest, std::max(drawEnd - rest, 0), style);
  style->flags = flags;
  return 1;
}

int16_t DrawTextDraw(const DrawText* run, const TextStyle* styleIn, const DrawTextArgs& a) {
  TextStyle style = *styleIn;
  DrawParams none{1, 0, -1, -1};
  DrawParams* params = a.params != nullptr ? a.params : &none;
  const int lines = run->m_numBreaks;
  if (lines <= 0) {
    if (a.cursor == 0) DrawTextCursorAtLineStart(a.origin, a.box, a.columnX, a.cursorWidth, &style, a.align);
    return kDrawTextDone;
  }
  const char* text = DrawTextChars(run);
  const TextBreak* breaks = DrawTextBreaks(run);
  const int32_t lh = std::max<int16_t>(run->m_lineHeight, 0);
  auto extents = [&](int k) -> const LineExtents& {
    if (a.singleLine || k == lines - 1) return run->m_lastLine;
    return k == 0 ? run->m_firstLine : run->m_midLine;
  };
  auto startOf = [&](int k) { return k == 0 ? 0 : int32_t{breaks[k - 1].m_end}; };
  int32_t y = a.origin.y;
  int k = 0;
  if (a.firstLine > 0) {
    k = std::min<int>(a.firstLine, lines - 1);
  } else if (a.firstLine == 0 && y < 0 && !a.singleLine) {
    while (k < lines - 1) {
      const LineExtents& e = extents(k);
      const int32_t bottom = y + e.above + lh + e.below;
      if (bottom >= 0) break;
      y = bottom + kLineSpacing;
      ++k;
    }
  }
  int32_t cursor = a.cursor;
  if (k > 0 && params->selStart >= 0 && params->selStart == cursor && params->selStart < startOf(k) &&
      (params->selEnd < 0 || params->selEnd >= startOf(k))) {
    params->selStart = static_cast<int16_t>(startOf(k));
    cursor = startOf(k);
  }
  bool running = false;
  const bool imageOrInput = (style.flags & (kTextInput | kTextImage)) != 0;
  for (; k < lines; ++k) {
    const LineExtents& e = extents(k);
    const TextBreak& b = breaks[k];
    const int32_t start = startOf(k);
    const int32_t bytes = b.m_end - start;
    const int32_t top = y + e.above;
    const int32_t lineX = int32_t{a.origin.x} + (k == 0 ? a.firstLineX : 0) + b.m_left - a.xCorrection;
    const int32_t width = b.m_width >= 0 ? b.m_width : Width(text + start, bytes, &style);
    int32_t free = k == lines - 1 && !imageOrInput ? int32_t{a.widthLeft} - b.m_left - b.m_right
                                                   : int32_t{a.box.width} - b.m_right - (lineX - a.columnX) - width;
    if ((style.flags & kTextInput) != 0 && k == lines - 1)
      free = int32_t{a.box.width} - b.m_right - (lineX - a.columnX) - width;
    const int32_t offset = a.align == kAlignCentre ? free / 2 : a.align == kAlignRight ? free : 0;
    const int32_t bottom = top + lh + e.below;
    if (a.stopBelow && a.box.height > 0 && bottom > int32_t{a.origin.y} + a.box.height)
      return static_cast<int16_t>(offset + lineX + width);
    if (params->direct) layout_Neighbours().FillBackground(static_cast<int16_t>(lineX + offset),
                                                            static_cast<int16_t>(top), static_cast<int16_t>(width),
                                                            static_cast<int16_t>(lh + e.below));
    bool plain = true;
    if (params->flag == 0 && bytes > 0) {
      const int r = DrawTextDrawLine(static_cast<int16_t>(lineX + offset), static_cast<int16_t>(top), start, text,
                                     cursor, a.insert, &style, bytes, k == lines - 1, a.cursorWidth, params,
                                     a.composing);
      if (r == 1) {
        plain = false;
        if (running) {
          style.flags &= ~kTextSelected;
          cursor = -1;
          running = false;
        } else if (params->selStart >= 0 && (params->selEnd < 0 || params->selEnd >= b.m_end)) {
          style.flags |= kTextSelected;
          cursor = params->selEnd;
          running = true;
        }
      }
    }
    if (plain && bytes > 0) {
      int32_t from = start;
      int32_t to = TrimLineEnd(text, start, b.m_end, &style);
      int32_t px = lineX + offset;
      if ((style.flags & kTextLink) != 0 && cursor < 0) {
        if (from < to && text[from] == ' ') {
          px += Width(text + from, 1, &style);
          ++from;
        }
        if (to > from && text[to - 1] == ' ') --to;
      }
      Draw(static_cast<int16_t>(px), static_cast<int16_t>(top), text + from, to - from, &style);
    } else if (bytes == 0 && start == cursor && params->selEnd < 0) {
      DrawTextCursorAtLineStart(TextPoint{a.origin.x, static_cast<int16_t>(top)}, a.box, a.columnX, a.cursorWidth,
                                &style, a.align);
    }
    const int32_t next = bottom + kLineSpacing;
    if (a.box.height > 0 && k + 1 < lines && next + extents(k + 1).above > int32_t{a.origin.y} + a.box.height)
      return static_cast<int16_t>(offset + lineX + width);
    y = next;
  }
  return kDrawTextDone;
}
