// The look text window, the fixed-line writer and the drawing forwarders.
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/trace/trace.h"

// lk4_10WriteWindow1 sets these five; lk4_10WriteWindow changes fy_pos and f_height as it draws,
// and the new values stay after it returns, so a following call continues below the last text.
int16_t fx_pos;
int16_t fy_pos;
int16_t f_width;
int16_t f_height;
uint8_t f_font;
LkWindowCursor gs_lk4_Cursor;

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint16_t kSpace = ' ';
// Fonts whose lines take 6 more pixels of the window.
constexpr uint8_t kSpacedFontA = 22;
constexpr uint8_t kSpacedFontB = 23;
constexpr int kSpacedFontExtra = 6;

// All pointers are null until a font is installed. LineWidth and lk4_LayoutLines call `width`
// without a test, so their callers must check it first.
LkWindowFont g_font{};

// UTF-8 into at most kLkWinMaxCodes 16-bit codes; a bad byte reads as '?'.
int Decode(const char* text, size_t length, uint16_t* codes) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  int n = 0;
  size_t pos = 0;
  while (pos < length && in[pos] != 0 && n < kLkWinMaxCodes) {
    uint16_t ch = 0;
    size_t used = 0, produced = 0;
    cnv_ReadUtf8(in + pos, length - pos, &ch, &used, &produced);
    codes[n++] = ch;
    // Advances by at least one byte even when the converter reports none used; otherwise the loop
    // would decode the same byte until the code array is full.
    pos += std::max<size_t>(used, 1);
  }
  return n;
}

void ZeroWidth(uint32_t code) { din3_0GeneralDefense(DIN3_NO_BLOCKING, code); }

int LineWidth(const uint16_t* codes, int count, uint8_t font) {
  int w = 0;
  for (int i = 0; i < count; ++i) w += g_font.width(codes[i], font);
  return w;
}

void DrawBox(const uint16_t* text, int x, int y, int width, int height, uint8_t font, uint16_t options, uint8_t style,
             uint8_t page) {
  if (text == nullptr || g_font.draw == nullptr) return;
  // One element more than the limit and zero-filled, so the copy stays terminated even with 32
  // codes. It lives on the stack and is valid only during the draw call.
  uint16_t copy[kLkBoxMaxChars + 1] = {};
  int n = 0;
  while (n < kLkBoxMaxChars && text[n] != 0) copy[n] = text[n], ++n;
  if ((options & kLkWinCentre) != 0 && g_font.width != nullptr) {
    // A text 50 pixels wide in a box of 128 gives a shift of 39: x moves right by 39 and the width
    // becomes 50. A text wider than the box gives shift 0 and starts at the left edge.
    const int shift = std::max((width - LineWidth(copy, n, font)) / 2, 0);
    x += shift;
    width -= 2 * shift;
  }
  g_font.draw(copy, n, x, y, width, height, font, options, style, page);
}

}  // namespace

void lk4_DrawWindowLine(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                        uint16_t options, uint8_t style, uint8_t page) {
  DrawBox(text, x, y, width, height, font, options, style, page);
}
void lk4_DrawTextInBox(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                       uint16_t options, uint8_t style, uint8_t page) {
  DrawBox(text, x, y, width, height, font, options, style, page);
}
void lk4_DrawTextInRect(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                        uint16_t options, uint8_t style, uint8_t page) {
  DrawBox(text, x, y, width, height, font, options, style, page);
}
void lk4_DrawFixedWindowLine(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint16_t options, uint8_t style, uint8_t page) {
  DrawBox(text, x, y, width, height, kLkFixedLineFont, options, style, page);
}

void lk4_SetWindowFont(const LkWindowFont& font) { g_font = font; }
void lk4_ResetWindowFont() { g_font = {}; }

// Fills each line until a code overflows it, then breaks. With codes 10 pixels wide and width 40,
// "AB CD" overflows at D: with wrap the lines are {0, 2} and {3, 2}, without it {0, 4} and {4, 1}.
// The caller provides room in `lines` for max_lines entries or one per code, whichever is less.
int lk4_LayoutLines(const uint16_t* codes, int count, int first, int width, int indent, uint8_t font, bool wrap,
                    int max_lines, int x, int y, int line_height, LkWindowLine* lines, LkWindowCursor* cursor) {
  int n = 0;
  int start = first, i = first;
  int w = indent;
  bool space_seen = false;
  while (i < count && n < max_lines) {
    const uint16_t c = codes[i];
    const int cw = g_font.width(c, font);
    // One code without width abandons the whole layout; lines already stored must then be ignored.
    if (cw <= 0) return -1;
    // The cursor gets the left edge of its code, before the width is added, and the end mark below
    // gets the right edge and the bottom of the line. A code moved to the next line is met again
    // there and overwrites the earlier position, unless max_lines is reached first.
    if (i == cursor->cursor_index) cursor->cursor_x = w + x, cursor->cursor_y = y + n * line_height;
    w += cw;
    if (c == kSpace) space_seen = true;
    if (i == cursor->end_index) cursor->end_x = w + x, cursor->end_bottom = y + (n + 1) * line_height;
    if (w <= width) {
      ++i;
      continue;
    }
    int next;
    if (wrap && space_seen) {
      int j = i;
      while (j > start && codes[j] != kSpace) --j;
      if (codes[j] == kSpace) {
        // The space at the break belongs to neither line. If the line's only space is its first
        // code, the stored count is 0; the writers skip such a line when drawing.
        lines[n++] = {start, j - start};
        next = j + 1;
        while (next < count && codes[next] == kSpace) ++next;
      } else {
        lines[n++] = {start, i - start};
        next = i;
      }
    } else if (i > start) {
      lines[n++] = {start, i - start};
      next = i;
    } else {
      // A character wider than the window has a line of its own.
      lines[n++] = {start, 1};
      next = i + 1;
    }
    // Characters moved to the next line are measured again there.
    start = i = next;
    // The indent counts for the first line only.
    w = 0;
    space_seen = false;
  }
  // Stores the codes left after the last break. When skipped spaces reached the end of the text,
  // start equals i and no empty line is added; codes beyond max_lines are dropped.
  if (start < i && n < max_lines) lines[n++] = {start, i - start};
  return n;
}

void lk4_10WriteWindow(const char* text, uint16_t length, uint16_t options, uint8_t invalidate, uint8_t style,
                       uint8_t page) {
  auto lock = lcd_LockScreen();
  LkWindowCursor& cur = gs_lk4_Cursor;
  // Cleared before the early returns, so that a write that draws nothing leaves no positions of an
  // earlier text behind.
  cur.cursor_x = cur.cursor_y = cur.end_x = cur.end_bottom = cur.drawn_line = 0;
  if (g_font.width == nullptr || g_font.height == nullptr || g_font.draw == nullptr) return;
  const int lh = g_font.height(f_font);
  // At least one line is laid out, even in a window lower than the font. Height 40 with 16-pixel
  // lines gives 2, height 10 gives 1.
  const int available = std::max(lh > 0 ? f_height / lh : 1, 1);
  if (length == 0 || text == nullptr) return;
  uint16_t codes[kLkWinMaxCodes];
  const int count = Decode(text, length, codes);
  int first = 0, indent = 0;
  if ((options & kLkWinTail) != 0 && g_font.tail_start != nullptr) {
    // The installed function's answer is used as an index into codes, so it is held within 0 and
    // count.
    first = std::clamp(g_font.tail_start(codes, count, f_width, f_height, f_font, 0), 0, count);
  } else if ((options & kLkWinFromEnd) != 0 && g_font.tail_line_width != nullptr && f_width > 0) {
    // Shifts the first line right by what the tail line leaves free: width 128 and a tail line of
    // 100 give 28. A remainder of 0 gives the full width, which the next line turns into no
    // indent.
    indent = f_width - g_font.tail_line_width(codes, count, f_width, f_height, f_font, 0) % f_width;
    if (indent >= f_width) indent = 0;
  }
  // Large enough for any layout, because each line takes at least one code and there are at most
  // kLkWinMaxCodes codes.
  LkWindowLine lines[kLkWinMaxCodes];
  const int n = lk4_LayoutLines(codes, count, first, f_width, indent, f_font, (options & kLkWinWrap) != 0,
                                available, fx_pos, fy_pos, lh, lines, &cur);
  if (n < 0) {
    ZeroWidth(kLkDefWindowZeroWidth);
    return;
  }
  for (int k = 0; k < n; ++k) {
    const LkWindowLine& l = lines[k];
    if (l.count <= 0) continue;
    // Counts from the layout index, so a skipped empty line still uses up a number.
    cur.drawn_line = k + 1;
    int x = fx_pos + (k == 0 ? indent : 0);
    int w = f_width - (k == 0 ? indent : 0);
    if ((options & kLkWinCentre) != 0) {
      const int shift = std::max((w - LineWidth(codes + l.start, l.count, f_font)) / 2, 0);
      x += shift;
      w -= 2 * shift;
    }
    g_font.draw(codes + l.start, l.count, x, fy_pos, w, f_height, f_font, options, style, page);
    if (invalidate != 0 && f_width > 0 && f_height > 0) {
      // Asks for the whole remaining window, not just this line. The start is held at 0 because a
      // negative value cast to unsigned would land far off the screen.
      lk4_9LcdInvalidate(static_cast<uint16_t>(std::max<int>(fx_pos, 0)), static_cast<uint16_t>(std::max<int>(fy_pos, 0)),
                         static_cast<uint16_t>(f_width), static_cast<uint16_t>(f_height), 0, 0);
    }
    if ((options & kLkWinKeepPosition) == 0) {
      // With font 22 and a line height of 16, fy_pos 0 becomes 22 and f_height 48 becomes 32. With
      // kLkWinKeepPosition both stay, and each line is drawn at the same height.
      fy_pos = static_cast<int16_t>(fy_pos + lh + (f_font == kSpacedFontA || f_font == kSpacedFontB ? kSpacedFontExtra : 0));
      f_height = static_cast<int16_t>(f_height - lh);
    }
  }
}

void lk4_10WriteWindow1(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, const char* text,
                        uint16_t length, uint16_t options, uint8_t invalidate, uint8_t style, uint8_t page) {
  // Taken here as well as in the call below, so that no other holder of the lock can change the
  // window between setting and writing it.
  auto lock = lcd_LockScreen();
  fx_pos = x, fy_pos = y, f_width = width, f_height = height, f_font = font;
  lk4_10WriteWindow(text, length, options, invalidate, style, page);
}

void lk4_7WriteWindow(uint8_t window, const char* text, uint16_t length, uint16_t options, uint8_t invalidate,
                      uint8_t style) {
  auto lock = lcd_LockScreen();
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "lk4driv", __LINE__, "\tMMI - Execute lk4_7WriteWindow(%s)", text != nullptr ? text : "");
  }
  if (text == nullptr || g_font.width == nullptr || g_font.draw == nullptr) return;
  int first_line = window >> 4, line_count = window & 0x0F;
  if (window == 0x99) first_line = 2, line_count = 8;
  const int space = g_font.width(kSpace, kLkFixedLineFont);
  // Tested before the division below.
  if (space <= 0) {
    ZeroWidth(kLkDefFixedZeroWidth);
    return;
  }
  // Rounds up so that the spaces cover the full width: a space of 5 pixels needs 26. The cap keeps
  // the count within the array.
  const int blanks = std::min(kLkFixedLineWidth / space + (kLkFixedLineWidth % space != 0 ? 1 : 0), kLkMaxBlankSpaces);
  uint16_t blank[kLkMaxBlankSpaces];
  std::fill_n(blank, blanks, kSpace);
  uint16_t codes[kLkWinMaxCodes];
  const int count = Decode(text, length, codes);
  LkWindowLine lines[kLkWinMaxCodes];
  // Its indexes are -1 and match no code, so this writer leaves gs_lk4_Cursor untouched.
  LkWindowCursor unused;
  const int n = lk4_LayoutLines(codes, count, 0, kLkFixedLineWidth, 0, kLkFixedLineFont, (options & kLkWinWrap) != 0,
                                line_count, 0, 0, kLkFixedLineHeight, lines, &unused);
  if (n < 0) {
    ZeroWidth(kLkDefFixedZeroWidth);
    return;
  }
  for (int k = 0; k < n; ++k) {
    if (lines[k].count <= 0) continue;
    const int line = first_line + k;
    const int y = std::max(kLkFixedLineHeight * (line - 1), 0);
    if (y >= kLcdHeight) break;
    // The spaces must be drawn before the text, or they would go over it. Lines without text are
    // not blanked.
    g_font.draw(blank, blanks, 0, y, kLkFixedLineWidth, kLkFixedLineHeight, kLkFixedLineFont, options, style, 0);
    int x = 0, w = kLkFixedLineWidth;
    if ((options & kLkWinCentre) != 0) {
      const int shift = std::max((w - LineWidth(codes + lines[k].start, lines[k].count, kLkFixedLineFont)) / 2, 0);
      x += shift;
      w -= 2 * shift;
    }
    g_font.draw(codes + lines[k].start, lines[k].count, x, y, w, kLkFixedLineHeight, kLkFixedLineFont, options, style,
                0);
    if (invalidate != 0) lk4_9LcdInvalidate(0, static_cast<uint16_t>(y), kLkFixedLineWidth, kLkFixedLineHeight, 0, 0);
  }
}

void lk4_FillRectPacked(uint32_t xy, uint32_t size, uint16_t colour, uint8_t mode, uint8_t page) {
  // The high half is x or width, the low half y or height: 0x000A0014 is x 10, y 20. The casts to
  // int16_t keep negative positions, so a low half of 0xFFFF reads as -1.
  lk_FillPageRect(static_cast<int16_t>(xy >> 16), static_cast<int16_t>(xy), static_cast<int16_t>(size >> 16),
                  static_cast<int16_t>(size), colour, mode, page);
}

void lk4_DrawStringCopy(const char* text, int length, uint8_t font, uint8_t strip, uint16_t background,
                        uint16_t colour) {
  if (text == nullptr) return;
  char copy[kLkStringCopyBytes] = {};
  // The copy keeps its terminating NUL.
  const size_t n = strnlen(text, static_cast<size_t>(std::clamp(length, 0, kLkStringCopyBytes - 1)));
  std::memcpy(copy, text, n);
  lk_StripDrawText(copy, static_cast<int>(n), font, strip, background, colour);
}

void lk4_CopyScreenRect(uint8_t page, int x, int y, int width, int height, uint8_t source_page, int source_x,
                        int source_y, int source_width, int source_height) {
  lk_CopyStripToScreen(page, x, y, width, height, source_page, source_x, source_y, source_width, source_height);
}
