// The edit display's text box, the input softkey bar, the predictive panel
// and the banner.
#include "handset_app/MMI/look/srce/lk_editdisp.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/PROT/spv/edp/edp.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

char gv_lk_StoredBanner[kLkBannerTextMax + 1];
LkEditDisplay gs_lk_EditDisplay;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kFrameColour = 0x5ACB;
constexpr BlockName kBannerBlock = eep::block::HEE_SETTINGS_PHONE;
constexpr size_t kBannerChars = 32;
constexpr uint16_t kBannerImage = 3;
constexpr uint8_t kSoftkeyFont = 4;
constexpr uint8_t kCountFont = 1;

uint32_t Box(int width, int height) {
  return static_cast<uint32_t>(std::max(width, 0)) << 16 | static_cast<uint32_t>(std::max(height, 0));
}

uint16_t FontHeight(const LkTextStyle& s) {
  const uint16_t h = kreGetFontHeight(static_cast<uint16_t>(s.font));
  return h == 0 ? 1 : h;
}

uint16_t Width(const LkTextStyle& s, const char* text, uint16_t start, uint16_t bytes) {
  if (text == nullptr || bytes == 0) return 0;
  return kreGetTextWidth(static_cast<uint16_t>(s.font), static_cast<uint16_t>(s.style), text, start, bytes);
}

// Bytes of the UTF-8 character at text[i] (0 at the end).
uint16_t CharBytes(const char* text, size_t i) {
  const auto c = static_cast<uint8_t>(text[i]);
  if (c == 0) return 0;
  return c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// The start of the character before byte i.
uint16_t PreviousChar(const char* text, uint16_t i) {
  if (i == 0) return 0;
  uint16_t j = static_cast<uint16_t>(i - 1);
  while (j > 0 && (static_cast<uint8_t>(text[j]) & 0xC0) == 0x80) --j;
  return j;
}

uint16_t LineOf(const LkLineTable& lines, uint16_t position) {
  uint16_t line = 0;
  for (uint16_t i = 0; i < lines.line_count; ++i) {
    if (lines.items[i].start <= position) line = i;
  }
  return line;
}

const char* Shown(const LkLineTable& lines) { return lines.text != nullptr ? lines.text : ""; }

// Glyphs of a text at (x, y) over what is drawn.
void Glyphs(int x, int y, uint8_t font, const char* text, uint8_t raster) {
  auto lock = lcd_LockScreen();
  lcd_SetTextState(font, 255);
  lcd_SetWorkingScreen(0);
  lk_DrawUtf8Glyphs(x, y, text, raster, 0);
}

uint16_t TextWidth(const char* text, uint8_t font) {
  return text == nullptr ? 0 : CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), font);
}

}  // namespace

// ---- The text box ------------------------------------------------------------------

void lk_UpdateEditScrollInfo(const LkLineTable& lines, LkEditScroll* scroll) {
  if (scroll == nullptr || scroll->flag == 0) return;
  scroll->first = lines.first_visible;
  scroll->count = lines.line_count;
  scroll->visible = std::min(lines.line_count, lines.visible_lines);
}

void lk_ScrollToCursorSingle(uint16_t* first, uint16_t shown, uint16_t position) {
  if (first == nullptr || shown == 0) return;
  if (position < *first) {
    *first = position;
  } else if (position >= *first + shown) {
    *first = static_cast<uint16_t>(position - shown + 1);
  }
}

void lk_ScrollToCursor(LkLineTable* lines, uint16_t position) {
  if (lines == nullptr || lines->line_count == 0 || position == kLkCursorHidden) return;
  const uint16_t line = LineOf(*lines, position);
  lines->cursor_line = line;
  const uint16_t visible = std::max<uint16_t>(lines->visible_lines, 1);
  if (line < lines->first_visible) {
    lines->first_visible = line;
  } else if (line >= lines->first_visible + visible) {
    lines->first_visible = static_cast<uint16_t>(line - visible + 1);
  }
}

void lk_ComputeEditCursor(const LookRect& inner, const LkTextStyle& style, const LkLineTable& lines,
                          LkEditCursor* c) {
  if (c == nullptr) return;
  c->rect = LookRect{};
  if (c->position == kLkCursorHidden) return;
  const char* text = Shown(lines);
  const uint16_t length = static_cast<uint16_t>(std::strlen(text));
  const uint16_t position = std::min(c->position, length);
  uint16_t start = 0, line_bytes = length, line = 0;
  if (lines.line_count > 0 && lines.items != nullptr) {
    line = LineOf(lines, position);
    start = lines.items[line].start;
    line_bytes = lines.items[line].length;
  }
  const int line_width = Width(style, text, start, line_bytes);
  int x0 = inner.x;
  if (style.halign == 1) x0 += (inner.width - line_width) / 2 - 1;
  if (style.halign == 2) x0 += inner.width - line_width - 1;
  const int h = FontHeight(style);
  // Below the empty rows of a text aligned to the middle or the bottom.
  const int y = inner.y + kreTextLinesTop(style, inner.height, lines) +
                (line - std::min<int>(line, lines.first_visible)) * h;
  int x = x0, w = 0;
  switch (c->kind) {
    case kLkCursorLine:
      x = std::min<int>(x0 + Width(style, text, start, static_cast<uint16_t>(position - start)),
                        inner.x + inner.width - 1);
      w = 1;
      break;
    case kLkCursorBlock:
    case kLkCursorAtInclusive:
      if (position == 0 && length == 0) return;
      x = x0 + Width(style, text, start, static_cast<uint16_t>(position - start));
      w = Width(style, text, position, CharBytes(text, position));
      break;
    case kLkCursorSpan: {
      uint16_t end = position;
      for (uint8_t k = 0; k < c->span && text[end] != '\0'; ++k) end = static_cast<uint16_t>(end + CharBytes(text, end));
      x = x0 + Width(style, text, start, static_cast<uint16_t>(position - start));
      w = Width(style, text, position, static_cast<uint16_t>(end - position));
      break;
    }
    case kLkCursorBefore: {
      if (position == 0) return;
      const uint16_t before = std::max(PreviousChar(text, position), start);
      x = x0 + Width(style, text, start, static_cast<uint16_t>(before - start));
      w = Width(style, text, before, static_cast<uint16_t>(position - before));
      break;
    }
    default: return;
  }
  c->rect = LookRect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
}

namespace {
std::atomic<bool> g_cursor_blink_held{false};
}  // namespace

void lk_HoldCursorBlink(bool held) { g_cursor_blink_held.store(held); }
bool lk_CursorBlinkHeld() { return g_cursor_blink_held.load(); }

void lk_StartCursorTimer() {
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
  if (lk_CursorBlinkHeld()) return;
  lk_StartMmiTimerTicks(MMI_DISPLAY_CURSOR, kLkCursorTicks, 0, kLkCursorTicks * 1000 / 128);
}

void lk_ReleaseEditDisplayText(LkLineTable* lines) {
  if (lines != nullptr) {
    kreReleaseLineTable(lines);
    if (lines->text != nullptr) RtkReleaseMemory(lines->text);
    *lines = LkLineTable{};
  }
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
}

void lk_ResetEditDisplay(LkEditDisplay* d) {
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
  if (d == nullptr) return;
  lk_ReleaseEditDisplayText(&d->lines);
  *d = LkEditDisplay{};
}

void lk_SetEditDisplayText(LkEditDisplay* d, const char* text, uint16_t cursor, uint8_t display_type) {
  if (d == nullptr) return;
  kreReleaseLineTable(&d->lines);
  if (d->lines.text != nullptr) RtkReleaseMemory(d->lines.text);
  d->lines = LkLineTable{};
  const char* t = text != nullptr ? text : "";
  kcp_ChangeDisplayData(&d->lines, t, static_cast<uint16_t>(std::strlen(t)), display_type);
  kreLayoutText(Box(d->inner.width, d->inner.height), d->style, &d->lines);
  d->cursor.position = cursor;
  lk_ScrollToCursor(&d->lines, cursor);
  lk_UpdateEditScrollInfo(d->lines, &d->scroll);
  lk_ComputeEditCursor(d->inner, d->style, d->lines, &d->cursor);
  d->redraw_text = d->redraw_cursor = d->redraw_scrollbar = 1;
}

void lk_InitEditDisplay(LkEditDisplay* d, const LkEditLayout& layout, const char* text, uint16_t cursor,
                        uint8_t display_type) {
  if (d == nullptr) return;
  auto rect = [](const uint16_t* r) {
    return LookRect{static_cast<int16_t>(r[0]), static_cast<int16_t>(r[1]), static_cast<int16_t>(r[2]),
                    static_cast<int16_t>(r[3])};
  };
  const LookRect frame = rect(layout.frame), box = rect(layout.text);
  const int16_t m = layout.frame_flag == 1 ? 2 : 0;
  const int16_t bar = layout.scrollbar_flag == 1 ? static_cast<int16_t>(kLkScrollbarWidth) : 0;
  d->frame_flag = layout.frame_flag;
  d->frame = frame;
  d->text = box;
  d->inner = LookRect{static_cast<int16_t>(box.x + m), static_cast<int16_t>(box.y + m),
                      static_cast<int16_t>(box.width - 2 * m - bar), static_cast<int16_t>(box.height - 2 * m)};
  d->scrollbar = bar == 0 ? LookRect{}
                          : LookRect{static_cast<int16_t>(box.x + box.width - m - kLkScrollbarWidth),
                                     static_cast<int16_t>(box.y + m), static_cast<int16_t>(kLkScrollbarWidth),
                                     static_cast<int16_t>(box.height - 2 * m)};
  d->scroll = LkEditScroll{layout.scrollbar_flag, 0, 0, 0};
  static_assert(sizeof d->style == sizeof layout.style);
  std::memcpy(&d->style, layout.style, sizeof d->style);
  d->cursor.kind = d->cursor_override != 255 && d->cursor_override != 0 ? d->cursor_override : layout.cursor_kind;
  d->cursor.span = d->block_span;
  d->cursor.blink = 1;
  lk_SetEditDisplayText(d, text, cursor, display_type);
  d->redraw_frame = 1;
  if (d->cursor.kind == kLkCursorLine) lk_StartCursorTimer();
}

void lk_DrawEditCursor(const LookRect& inner, LkEditCursor* c) {
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
  if (c == nullptr || c->position == kLkCursorHidden || c->rect.width <= 0) return;
  LookRect r = c->rect;
  switch (c->kind) {
    case kLkCursorLine:
    case kLkCursorAtInclusive:
      if (r.x != inner.x) r.x = static_cast<int16_t>(r.x + r.width - 1);
      r.x = std::clamp<int16_t>(r.x, 1, 126);
      lk_InvertBoxInvalid(r.x, r.y, r.width, r.height);
      c->blink = c->blink == 1 ? 2 : 1;
      lk_StartCursorTimer();
      break;
    case kLkCursorBlock:
      if (r.x + r.width > kLcdWidth) r.width = static_cast<int16_t>(kLcdWidth - r.x);
      lk_InvertBoxInvalid(r.x, r.y, r.width, r.height);
      c->blink = 2;
      break;
    default:
      lk_InvertBoxInvalid(r.x, r.y, r.width, r.height);
      break;
  }
}

void lk_DrawEditDisplay(LkEditDisplay* d) {
  if (d == nullptr) return;
  if (d->redraw_text != 0) {
    FillBoxColor(d->text.x, d->text.y, d->text.width, d->text.height, kWhite);
    const KreRect rect{static_cast<uint16_t>(std::max<int16_t>(d->inner.x, 0)),
                       static_cast<uint16_t>(std::max<int16_t>(d->inner.y, 0)),
                       static_cast<uint16_t>(std::max<int16_t>(d->inner.width, 0)),
                       static_cast<uint16_t>(std::max<int16_t>(d->inner.height, 0))};
    if (d->lines.line_count > 0) kreDrawTextLines(rect, d->style, d->lines, 0);
  }
  if (d->redraw_scrollbar != 0 && d->scroll.flag == 1 && d->scrollbar.height > 0) {
    // The thumb ends where the shown lines end: at the bottom with the
    // last line.
    lk_DrawThemedScrollbar(static_cast<int16_t>(d->scroll.first + d->scroll.visible),
                           static_cast<int16_t>(d->scroll.count),
                           static_cast<int16_t>(d->scroll.visible), d->scrollbar.y, d->scrollbar.height);
  }
  if (d->redraw_cursor != 0) lk_DrawEditCursor(d->inner, &d->cursor);
  if (d->redraw_frame != 0 && d->frame_flag == 1) {
    DrawBoxColor(d->text.x, d->text.y, d->text.width, d->text.height, 1, kFrameColour);
  }
  d->redraw_text = d->redraw_cursor = d->redraw_scrollbar = d->redraw_frame = 0;
}

uint8_t lk_MoveCursorLine(LkEditDisplay* d, uint8_t key) {
  if (d == nullptr || (key != 4 && key != 5) || d->lines.line_count == 0) return 0;
  const char* text = Shown(d->lines);
  const uint16_t line = LineOf(d->lines, d->cursor.position);
  if ((key == 4 && line == 0) || (key == 5 && line + 1 >= d->lines.line_count)) return 0;
  const LkLineItem& from = d->lines.items[line];
  uint16_t column = 0;
  for (uint16_t i = from.start; i < d->cursor.position && text[i] != '\0'; i = static_cast<uint16_t>(i + CharBytes(text, i)))
    ++column;
  const uint16_t target = static_cast<uint16_t>(key == 4 ? line - 1 : line + 1);
  const LkLineItem& to = d->lines.items[target];
  uint16_t position = to.start;
  for (uint16_t k = 0; k < column && position < to.start + to.length; ++k)
    position = static_cast<uint16_t>(position + CharBytes(text, position));
  // The end of a line that wraps into the next is the next one's start:
  // the cursor stays on its line before the last character.
  if (target + 1 < d->lines.line_count && position > to.start && position >= d->lines.items[target + 1].start)
    position = PreviousChar(text, position);
  d->cursor.position = position;
  edp_SetCurrentCursor(lk2_EditorCursor(position), column);
  lk_ScrollToCursor(&d->lines, position);
  lk_UpdateEditScrollInfo(d->lines, &d->scroll);
  lk_ComputeEditCursor(d->inner, d->style, d->lines, &d->cursor);
  d->redraw_text = d->redraw_cursor = d->redraw_scrollbar = 1;
  return 1;
}

// ---- Input softkey bar -------------------------------------------------------------

size_t lk_PackedString(char* text, uint16_t width, uint8_t font) {
  if (text == nullptr || text[0] == '\0') return 0;
  uint32_t used = 0;
  size_t i = 0;
  while (text[i] != '\0') {
    const uint16_t n = CharBytes(text, i);
    used += CountImagLength(text + i, n, font);
    if (used > width) {
      text[i] = '\0';
      return i;
    }
    i += n;
  }
  return i;
}

bool lk_IsExitSoftkey(uint16_t id, uint8_t selector) {
  if (selector == 20) return id == 46;
  static constexpr uint16_t kExit[] = {12, 21, 29, 34, 39, 46, 56, 71, 76, 81, 89, 100, 107, 117, 119, 133, 152};
  return std::find(std::begin(kExit), std::end(kExit), id) != std::end(kExit);
}

void lk_DrawEditSoftkeys(uint16_t left_id, uint16_t softkey_id, uint16_t right_id) {
  SoftkeyDisplayInvalid(static_cast<uint8_t>(softkey_id), left_id, right_id);
}

void InputSoftkey_Display(const LkInputSoftkeys& k, uint8_t compact) {
  upv2_0SpvTrace("InputSoftkey_Display : InputLength:%d, ext_left:%d", k.count, k.alternative_left_id);
  const LookRect bar = compact != 0 ? LookRect{10, 99, 108, 14} : LookRect{0, kLkSoftkeyBarY, 128, kLkSoftkeyBarHeight};
  FillBoxColor(bar.x, bar.y, bar.width, bar.height, compact != 0 ? PanelColor : SoftColor);
  const int text_y = bar.y + (bar.height - 14) / 2;
  const int right_end = bar.x + bar.width - 4;
  int indicator_x = right_end;
  const bool alphabetic = k.editor_kind >= 19 && k.editor_kind <= 25 && k.editor_kind != 23 && k.editor_kind != 25;
  bool count_shown = false;
  if (!alphabetic) {
    if (lk_IsExitSoftkey(k.right_id, k.selector)) {
      indicator_x = right_end - 16;
      lk_DrawIconAt(kLkIconExit, static_cast<int16_t>(indicator_x), static_cast<int16_t>(bar.y + (bar.height - 16) / 2), 8);
    } else if (const char* label = lk_get_sofk(k.right_id); label != nullptr && label[0] != '\0') {
      indicator_x = right_end - TextWidth(label, kSoftkeyFont);
      Glyphs(indicator_x, text_y, kSoftkeyFont, label, 4);
    }
    count_shown = k.editor_kind == 25 || (k.editor_type == 38 && k.editor_kind == 23);
  } else {
    static constexpr uint16_t kModeIcon[5] = {2, 0, 1, 3, 4};
    if (k.input_mode <= 2) {
      indicator_x = right_end - 16;
      if (k.shift_state == 1 || k.shift_state == 2)
        lk_DrawIconAt(k.shift_state == 1 ? 5 : 6, static_cast<int16_t>(indicator_x), static_cast<int16_t>(bar.y + 1), 0);
    }
    if (k.input_mode < 5 && kModeIcon[k.input_mode] != 0) {
      indicator_x -= 16;
      lk_DrawIconAt(kModeIcon[k.input_mode], static_cast<int16_t>(indicator_x), static_cast<int16_t>(bar.y + 1), 0);
    }
    count_shown = k.editor_kind != 22;
  }
  if (count_shown) {
    char count[8];
    std::snprintf(count, sizeof count, "%d", k.count);
    indicator_x -= TextWidth(count, kCountFont) + 2;
    Glyphs(indicator_x, bar.y + (bar.height - 12) / 2, kCountFont, count, 4);
  }
  uint16_t left = k.left_id;
  if (k.input_mode == kEdpDisplaySymbols || k.editor_type == 30) {
    left = 26;
  } else if (k.editor_type == 60 || k.editor_type == 61) {
    left = k.has_text ? k.left_id : 163;
  } else if (k.editor_type == 56) {
    left = 49;
  } else if (k.has_text && k.alternative_left_id != 0) {
    left = k.alternative_left_id;
  }
  if (k.mode_parameter == 13) left = 37;
  const char* label = lk_get_sofk(left);
  if (label == nullptr || label[0] == '\0') return;
  char text[kLkSoftkeyMaxBytes + 2];
  std::snprintf(text, sizeof text - 1, "%s", label);
  const int room = indicator_x - bar.x - 5;
  if (TextWidth(text, kSoftkeyFont) > room) {
    const int cut = left == 158 ? room - 28 : room - 10;
    const size_t kept = lk_PackedString(text, static_cast<uint16_t>(std::max(cut, 0)), kSoftkeyFont);
    text[kept] = '.';
    text[kept + 1] = '\0';
  }
  Glyphs(bar.x + 4, text_y, kSoftkeyFont, text, 4);
}

// ---- Predictive panel --------------------------------------------------------------

void lk_DrawPredictivePanel(uint8_t state, const char* const* entries, uint8_t selected) {
  FillBoxColor(0, 51, 126, 57, kWhite);
  static constexpr uint16_t kStateIcon[3] = {7, 8, 9};
  lk_DrawIconAt(state < 3 ? kStateIcon[state] : 10, 2, 51, 0);
  static constexpr int kX[3] = {18, 52, 86}, kY[3] = {53, 71, 89};
  for (int i = 0; i < 9; ++i) {
    const char* e = entries != nullptr ? entries[i] : nullptr;
    if (e == nullptr || e[0] == '\0') continue;
    const int x = kX[i % 3], y = kY[i / 3];
    if (i == selected) FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y), 20, 14, ListActiveColor);
    Glyphs(x + 2, y, 4, e, i == selected && state >= 2 ? 4 : 1);
  }
}

// ---- Banner ------------------------------------------------------------------------

namespace {

char g_banner[kLkBannerTextMax + 1];

void DrawCentredLines(const char* text, int x, int y, int w, int h, uint8_t font) {
  const int line_height = std::max<int>(GetFontMetrics(font).height, 1);
  char copy[kLkBannerTextMax + 1];
  std::snprintf(copy, sizeof copy, "%s", text);
  int lines = 1;
  for (const char* p = copy; *p != '\0'; ++p) lines += *p == '\n';
  int row = y + std::max(0, (h - lines * line_height) / 2);
  char* save = nullptr;
  for (char* line = strtok_r(copy, "\n", &save); line != nullptr; line = strtok_r(nullptr, "\n", &save)) {
    const int width = TextWidth(line, font);
    Glyphs(x + std::max(0, (w - width) / 2), row, font, line, 1);
    row += line_height;
  }
}

}  // namespace

const char* lk_LoadBannerText(uint8_t draw) {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kBannerBlock);
  uint16_t ucs2[kBannerChars + 1] = {};
  size_t n = 0;
  for (; block != nullptr && n < kBannerChars; ++n) {
    ucs2[n] = static_cast<uint16_t>(block[2 * n] << 8 | block[2 * n + 1]);
    if (ucs2[n] == 0) break;
  }
  uint8_t utf8[kBannerChars * 3 + 1] = {};
  const int bytes = n == 0 ? 0 : UCS2toUTF8byLen(ucs2, static_cast<int>(n), utf8, static_cast<int>(kLkBannerTextMax));
  utf8[std::clamp(bytes, 0, static_cast<int>(kLkBannerTextMax))] = 0;
  std::snprintf(g_banner, sizeof g_banner, "%s", utf8[0] != 0 ? reinterpret_cast<const char*>(utf8) : kLkDefaultBanner);
  if (draw != 0) lk_DrawBanner(g_banner);
  return g_banner;
}

void lk_DrawBanner(const char* text) {
  LkAnimFrame f{};
  lk_LoadImageFrame(kBannerImage, 0, &f);
  if (f.bitmap != nullptr) {
    lk4_8GraphicWindow(0, f.x, f.y, static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height),
                       static_cast<uint16_t>(f.size), f.bit_size, f.format, f.bitmap, 0, 0);
  }
  if (text != nullptr && text[0] != '\0') DrawCentredLines(text, 10, 36, 108, 54, 4);
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void lk_DrawStoredBanner() { lk_DrawBanner(gv_lk_StoredBanner); }

void lk_DrawWelcomeBanner(const char* owner) {
  char text[kLkBannerTextMax + 1];
  std::snprintf(text, sizeof text, "%s\nWelcome!!", owner != nullptr ? owner : "");
  lk_DrawBanner(text);
}
