// Display text items, the message box, the text conversions and the
// look-state queries.
#include "handset_app/MMI/look/srce/lk7_dsptext.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

uint8_t gv_lk_StripInUse[4] = {};
uint8_t gv_lk_EditingKeyboard = 0;
uint8_t gv_lk_InitFlag = 0;

namespace {

constexpr uint16_t kWidthCut = 0x800;
constexpr uint16_t kTicker = 0x200;
constexpr uint32_t kMovingLineMs = 1000;
constexpr uint8_t kKeyUp = 4;
constexpr uint8_t kKeyDown = 5;
constexpr uint8_t kKeyboardScroll = 7;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint8_t kBoxFont = 7;
constexpr int kBoxLineChars = 15;
constexpr int kBoxMaxLines = 4;
constexpr uint16_t kFrameDark = 0x8410;
constexpr uint16_t kFrameLight = 0xFFFF;

char* KernelCopy(const char* text) {
  const size_t n = std::strlen(text);
  auto* block = static_cast<char*>(RtkGetDynMemory(static_cast<uint32_t>(n + 1)));
  if (block != nullptr) std::memcpy(block, text, n + 1);
  return block;
}

uint32_t Box(int width, int height) {
  return static_cast<uint32_t>(std::max(width, 0)) << 16 | static_cast<uint16_t>(std::max(height, 0));
}

uint8_t FontOf(const LkTextStyle& style) {
  const uint32_t size = std::min<uint32_t>(style.font, kLkFontSizes - 1);
  const uint32_t st = std::min<uint32_t>(style.style, kLkFontStyles - 1);
  return kreFontIdTable[size][st];
}

// A sunken frame: dark top and left, light bottom and right.
void SunkenFrame(const LookRect& r) {
  DrawHLine(r.x, r.y, r.width, 1, kFrameDark);
  DrawVLine(r.x, r.y, r.height, 1, kFrameDark);
  DrawHLine(r.x, static_cast<int16_t>(r.y + r.height - 1), r.width, 1, kFrameLight);
  DrawVLine(static_cast<int16_t>(r.x + r.width - 1), r.y, r.height, 1, kFrameLight);
}

void Refresh(const LookRect& r) {
  if (r.width > 0 && r.height > 0) {
    lk4_9LcdInvalidate(static_cast<uint16_t>(std::max<int16_t>(r.x, 0)), static_cast<uint16_t>(std::max<int16_t>(r.y, 0)),
                       static_cast<uint16_t>(r.width), static_cast<uint16_t>(r.height), 0, 0);
  }
}

// ---- The item's restore procedures ------------------------------------------------

void TextRedrawAll(LkDisplayText* d) {
  d->redraw_text = d->redraw_scrollbar = d->redraw_frame = 1;
  lk_DrawDisplayText(d);
}

void StartOwnTimer(LkDisplayText* d, uint32_t ms) {
  if (d->timer_slot == 0) d->timer_slot = lk2_GetTimer();
  if (d->timer_slot != 0) lk2_StartTimer(static_cast<uint8_t>(d->timer_slot), ms);
}

bool Moving(const LkDisplayText* d) { return d->lines.scroll != 0; }
bool WidthCut(const LkDisplayText* d) { return ((d->style.mode >> 8) & 0xFF) == kLkOverflowWidthCut; }
bool AtEnd(const LkDisplayText* d) {
  return d->lines.scroll_offset == 0 || d->lines.scroll_offset >= d->lines.overhang;
}

void TextSave(void* data) {
  auto* d = static_cast<LkDisplayText*>(data);
  if (d->timer_slot != 0) {
    lk2_StopTimer(static_cast<uint8_t>(d->timer_slot));
    lk2_EndTimer(static_cast<uint8_t>(d->timer_slot));
    d->timer_slot = 0;
  }
}

void TextRestore(void* data) {
  auto* d = static_cast<LkDisplayText*>(data);
  TextRedrawAll(d);
  if (Moving(d)) StartOwnTimer(d, WidthCut(d) ? (AtEnd(d) ? 700 : 100) : 500);
}

void TextCleanUp(void* data, uint8_t discard, uint8_t) {
  if (discard != 0) lk_FreeDisplayText(static_cast<LkDisplayText*>(data));
}

uint16_t TextHook(void* data, uint8_t number, const LkEvent* event, uint32_t) {
  auto* d = static_cast<LkDisplayText*>(data);
  if (d->hidden != 0) return 0;
  if (number == 8 && event != nullptr) {
    if (event->key_code != kKeyUp && event->key_code != kKeyDown) return 0;
    if (d->lines.line_count <= d->lines.visible_lines) return 0;
    if (lk_ScrollDisplayText(d, event->key_code) != 0) {
      d->redraw_text = d->redraw_scrollbar = 1;
      lk_DrawDisplayText(d);
      Refresh(d->rect);
      gs_lk_DriverServices.generate_key_tone(0x51);
    } else {
      gs_lk_DriverServices.generate_key_tone(0x6E);
    }
    return 1;
  }
  if (number == 0 || number != d->timer_slot || !Moving(d)) return 0;
  uint32_t ms = 500;
  if (WidthCut(d)) {
    d->lines.scroll_offset = d->lines.scroll_offset >= d->lines.overhang ? 0 : d->lines.scroll_offset + 1;
    ms = AtEnd(d) ? 1000 : 70;
  } else {
    ++d->lines.first_visible;
    if (d->lines.first_visible >= d->lines.line_count) d->lines.first_visible = 0;
  }
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    if (gs_look.s_me.restore[i].data == data) lk6_common_parent_display(i);
  }
  d->redraw_text = 1;
  lk_DrawDisplayText(d);
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    if (gs_look.s_me.restore[i].data == data) lk6_common_child_display(i);
  }
  Refresh(d->inner);
  StartOwnTimer(d, ms);
  return 1;
}

bool DescribeText(const void* data, uint8_t* group, int16_t rect[4]) {
  const auto* d = static_cast<const LkDisplayText*>(data);
  if (d->hidden != 0) return false;
  *group = 0;
  rect[0] = d->rect.x, rect[1] = d->rect.y, rect[2] = d->rect.width, rect[3] = d->rect.height;
  return true;
}
void DisplayText(void* data) { TextRedrawAll(static_cast<LkDisplayText*>(data)); }

constexpr LkScreenKind kTextKind{kLkRestoreDisplayText, TextSave, TextRestore, TextCleanUp, TextHook, DescribeText,
                                DisplayText};

struct Registration {
  Registration() { lk6_RegisterScreenKind(kTextKind); }
} const kRegistration;

// ---- Presets ---------------------------------------------------------------------

// A preset: the part of a record from the rectangle to the text style.
struct Preset {
  LookRect rect;
  uint8_t hidden;
  uint8_t preset_byte;
  uint16_t text_colour;
  uint16_t back_colour;
  uint8_t frame;
  uint8_t scroll_mode;
  LkTextStyle style;
};
static_assert(sizeof(Preset) == kLkPresetBytes);

constexpr uint16_t Code(int code) { return static_cast<uint16_t>(code); }
constexpr LkTextStyle Words(uint32_t size, uint8_t halign = 0, uint8_t overflow = kLkOverflowScroll) {
  return LkTextStyle{size, 0, 0, kLkAlignTop, halign, 0, static_cast<uint32_t>(overflow) << 8 | kLkWrapWords, 0};
}
constexpr LkTextStyle Line(uint32_t size, uint8_t halign = 0) {
  return LkTextStyle{size, 0, 0, kLkAlignMiddle, halign, 0, static_cast<uint32_t>(kLkOverflowWidthCut) << 8, 0};
}

// Full-band bodies, framed panels, centred notes, single moving lines.
const Preset kPresets[kLkDisplayTextPresets] = {
    {{0, 20, 128, 90}, 0, 0, 0x0000, Code(-29), 0, 1, Words(10)},
    {{0, 20, 128, 90}, 0, 0, 0x0000, 0xFFFF, 1, 1, Words(10)},
    {{4, 24, 120, 82}, 0, 0, 0x0000, Code(-29), 1, 1, Words(10)},
    {{0, 20, 128, 90}, 0, 0, 0x0000, 0xFFFF, 0, 0, Words(10, 1)},
    {{0, 20, 128, 18}, 0, 0, 0x0000, Code(-27), 0, 0, Line(10)},
    {{0, 38, 128, 18}, 0, 0, 0x0000, Code(-29), 0, 0, Line(10)},
    {{0, 56, 128, 18}, 0, 0, 0x0000, Code(-29), 0, 0, Line(10)},
    {{0, 74, 128, 18}, 0, 0, 0x0000, Code(-29), 0, 0, Line(10)},
    {{0, 92, 128, 18}, 0, 0, 0x0000, Code(-29), 0, 0, Line(10)},
    {{0, 20, 128, 36}, 0, 0, 0xFFFF, Code(-32), 0, 0, Words(10, 1)},
    {{8, 40, 112, 50}, 0, 0, 0x0000, 0xFFFF, 1, 0, Words(10, 1)},
    {{10, 39, 108, 55}, 0, 0, 0x0000, Code(-25), 0, 0, Words(10, 1)},
    {{13, 38, 102, 54}, 0, 0, 0x0000, 0xFFFF, 0, 1, Words(10)},
    {{0, 20, 128, 90}, 0, 0, 0x0000, Code(-26), 0, 1, Words(10)},
    {{0, 94, 128, 16}, 0, 0, 0xFFFF, Code(-30), 0, 0, Line(10, 1)},
    {{0, 20, 128, 72}, 0, 0, 0x0000, Code(-29), 0, 1, Words(10)},
    {{0, 20, 128, 54}, 0, 0, 0x0000, Code(-29), 0, 1, Words(10)},
    {{0, 60, 128, 50}, 0, 0, 0x0000, Code(-29), 0, 1, Words(10)},
    {{2, 22, 124, 86}, 0, 0, 0x0000, 0xFFFF, 1, 1, Words(10)},
    {{0, 20, 128, 90}, 0, 0, 0x0000, Code(-28), 0, 1, Words(10)},
    {{0, 20, 128, 18}, 0, 0, 0xFFFF, Code(-28), 0, 0, Line(10)},
    {{0, 20, 128, 90}, 0, 0, 0x0000, 0xFFFF, 0, 1, Words(10, 0, kLkOverflowTicker)},
    {{0, 30, 128, 16}, 0, 0, 0x0000, 0xFFFF, 0, 0, Line(10, 1)},
    {{0, 50, 128, 16}, 0, 0, 0x0000, 0xFFFF, 0, 0, Line(10, 1)},
    {{0, 70, 128, 16}, 0, 0, 0x0000, 0xFFFF, 0, 0, Line(10, 1)},
    {{16, 30, 96, 60}, 0, 0, 0x0000, Code(-27), 1, 1, Words(10, 1)},
    {{0, 14, 128, 96}, 0, 0, 0x0000, Code(-29), 0, 1, Words(10)},
    {{0, 14, 128, 96}, 1, 0, 0x0000, Code(-29), 0, 0, Words(10)},
    {{0, 20, 128, 90}, 0, 0, Code(-31), Code(-29), 0, 1, Words(10)},
};

}  // namespace

// ---- Presets and colour codes ------------------------------------------------------------

uint16_t lk_ResolveThemeColour(uint16_t code) {
  const auto c = static_cast<int16_t>(code);
  if (c < -32 || c > -6) return code;
  static uint16_t* const kOthers[] = {&TitleAltColor,        &ValueBoxLineColor,    &ValueBoxColor,
                                      &ValueBoxShadowColor,  &ScrollTrackEdgeColor, &ScrollTrackLineColor,
                                      &ScrollTrackColor,     &ScrollThumbEdgeColor, &ScrollThumbLineColor,
                                      &ScrollThumbColor,     &NoticeImageColor,     &ContentBackColor,
                                      &HeaderBandColor,      &AppBandColor,         &DirectoryColorA,
                                      &DirectoryColorB,      &MemoBackColor,        &MemoLineColor,
                                      &MemoMarginColor};
  static_assert(sizeof kOthers / sizeof kOthers[0] == 19);
  switch (c) {
    case -32: return TitleColor;
    case -31: return TitleBottomLineColor;
    case -30: return SoftColor;
    case -28: return ListActiveColor;
    case -27: return ListOneLineColor;
    case -26: return ColorThemeIndex == 2 || ColorThemeIndex == 3 ? 0xFFFF : 0;
    case -25: return 0;
    case -29: return ListNormalColor;
    default: return *kOthers[c + 24];
  }
}

void lk_ApplyDisplayTextPreset(LkDisplayText* record, uint8_t preset) {
  if (record == nullptr) return;
  if (preset < kLkDisplayTextPresets) {
    std::memcpy(reinterpret_cast<uint8_t*>(record) + kLkPresetOffset, &kPresets[preset], kLkPresetBytes);
  }
  record->text_colour = lk_ResolveThemeColour(record->text_colour);
  record->back_colour = lk_ResolveThemeColour(record->back_colour);
}

void lk_FreeLineTable(LkLineTable* lines) {
  if (lines == nullptr) return;
  if (lines->text != nullptr) RtkReleaseMemory(lines->text);
  if (lines->items != nullptr) RtkReleaseMemory(lines->items);
  *lines = LkLineTable{};
}

void lk_FreeDisplayText(LkDisplayText* record) {
  if (record == nullptr) return;
  if (WidthCut(record) && record->lines.scroll != 0 && record->lines.strip < 4) gv_lk_StripInUse[record->lines.strip] = 0;
  lk_FreeLineTable(&record->lines);
  if (record->text != nullptr) RtkReleaseMemory(record->text);
  if (record->timer_slot != 0) {
    lk2_StopTimer(static_cast<uint8_t>(record->timer_slot));
    lk2_EndTimer(static_cast<uint8_t>(record->timer_slot));
  }
  *record = LkDisplayText{};
}

// ---- Display texts -------------------------------------------------------------------

void lk_SetDisplayTextString(LkDisplayText* record, uint8_t style, const char* text) {
  if (style != 0xFF) lk_ApplyDisplayTextPreset(record, style);
  if (record->text != nullptr) RtkReleaseMemory(record->text);
  record->text = KernelCopy(text != nullptr ? text : "");
}

uint16_t lk_StartDisplayTextScroll(const LookRect& inner, const LkTextStyle& style, LkLineTable* lines,
                                   uint16_t text_colour, uint16_t back_colour) {
  const uint16_t result = kreLayoutText(Box(inner.width, inner.height), style, lines);
  if (result == kWidthCut) {
    for (uint8_t s = 0; s < 4; ++s) {
      if (gv_lk_StripInUse[s] != 0) continue;
      lk_StripDrawText(lines->text, static_cast<int>(std::strlen(lines->text)), FontOf(style), s, back_colour,
                       text_colour);
      gv_lk_StripInUse[s] = 1;
      lines->strip = s;
      return kWidthCut;
    }
    lines->scroll = 0;
    return 0;
  }
  return result == kTicker ? kTicker : 0;
}

void lk_LayoutDisplayText(LkDisplayText* d) {
  const int m = d->frame == 1 ? 2 : 0;
  const LookRect& r = d->rect;
  d->scrollbar = d->scroll_mode == 1 ? LookRect{static_cast<int16_t>(r.x + r.width - m - 6),
                                                static_cast<int16_t>(r.y + m), 6,
                                                static_cast<int16_t>(r.height - 2 * m)}
                                     : LookRect{};
  d->inner = LookRect{static_cast<int16_t>(r.x + m + 2), static_cast<int16_t>(r.y + m),
                      static_cast<int16_t>(r.width - (d->scrollbar.width + 2 * m + 2)),
                      static_cast<int16_t>(r.height - 2 * m)};
  if (WidthCut(d) && d->lines.scroll != 0 && d->lines.strip < 4) gv_lk_StripInUse[d->lines.strip] = 0;
  lk_FreeLineTable(&d->lines);
  const char* text = d->text != nullptr ? d->text : "";
  kcp_ChangeDisplayData(&d->lines, text, static_cast<uint16_t>(std::strlen(text)), 0);
  if (d->lines.text != nullptr) {
    const size_t n = std::strlen(d->lines.text);
    if (n > 0 && d->lines.text[n - 1] == ' ') d->lines.text[n - 1] = '\0';
  }
  const uint16_t moving = lk_StartDisplayTextScroll(d->inner, d->style, &d->lines, d->text_colour, d->back_colour);
  if (moving == kWidthCut || moving == kTicker) {
    if (d->timer_slot != 0) {
      lk2_StopTimer(static_cast<uint8_t>(d->timer_slot));
      lk2_EndTimer(static_cast<uint8_t>(d->timer_slot));
    }
    d->timer_slot = lk2_GetTimer();
    if (d->timer_slot != 0) lk2_StartTimer(static_cast<uint8_t>(d->timer_slot), kMovingLineMs);
  } else {
    d->timer_slot = 0;
  }
  d->bar.mode = d->scroll_mode;
  if (d->scroll_mode != 0) {
    d->bar.count = d->lines.line_count;
    d->bar.visible = d->lines.visible_lines;
    d->bar.first = d->bar.first_again = d->lines.first_visible;
    if (gv_lk_EditingKeyboard == 1) lk_SetKeyboardConfig(kKeyboardScroll);
  }
}

void lk_DrawDisplayText(LkDisplayText* d) {
  if (d->hidden == 0) {
    if (d->redraw_frame != 0) {
      FillBoxColorInvalid(d->rect.x, d->rect.y, d->rect.width, d->rect.height, d->back_colour);
      if (d->frame == 1) SunkenFrame(d->rect);
    }
    if (d->redraw_text != 0) {
      FillBoxColorInvalid(d->inner.x, d->inner.y, d->inner.width, d->inner.height, d->back_colour);
      if (d->text_colour == kWhite) d->style.effects |= kLkEffectWhiteInk;
      const KreRect rect{static_cast<uint16_t>(std::max<int16_t>(d->inner.x, 0)),
                         static_cast<uint16_t>(std::max<int16_t>(d->inner.y, 0)),
                         static_cast<uint16_t>(std::max<int16_t>(d->inner.width, 0)),
                         static_cast<uint16_t>(std::max<int16_t>(d->inner.height, 0))};
      kreDrawTextLines(rect, d->style, d->lines, 0);
    }
    if (d->redraw_scrollbar != 0 && d->bar.mode == 1 && d->scrollbar.height > 0) {
      lk_DrawThemedScrollbar(static_cast<int16_t>(d->bar.first), static_cast<int16_t>(d->bar.count),
                             static_cast<int16_t>(d->bar.visible), d->scrollbar.y, d->scrollbar.height);
    }
  }
  d->redraw_frame = d->redraw_text = d->redraw_scrollbar = 0;
}

uint8_t lk_ScrollDisplayText(LkDisplayText* d, uint8_t key) {
  const uint16_t count = d->lines.line_count, visible = d->lines.visible_lines;
  uint16_t& first = d->lines.first_visible;
  if (key == kKeyUp) {
    first = first == 0 ? static_cast<uint16_t>(count > visible ? count - visible : 0) : first - 1;
  } else if (key == kKeyDown) {
    if (first + visible == count) {
      first = 0;
    } else if (first + visible < count) {
      ++first;
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  d->bar.first = d->bar.first_again = first;
  return key;
}

uint16_t lk_CountTextLines(uint16_t width, const LkTextStyle& style, const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  LkLineTable table{};
  table.text = KernelCopy(text);
  if (table.text == nullptr) return 0;
  LkTextStyle wrapped = style;
  if ((wrapped.mode & 0xFF) == kLkWrapSingle) wrapped.mode |= kLkWrapWords;
  kreLayoutText(Box(width, 128), wrapped, &table);
  const uint16_t n = table.line_count;
  kreReleaseLineTable(&table);
  return n;
}

extern "C" {

void lk_TextDisplay(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t hidden, LkDisplayText* record,
                    uint8_t style, const char* text, uint8_t refresh) {
  if (record == nullptr) return;
  lk_SetDisplayTextString(record, style, text);
  record->hidden = hidden;
  record->rect = LookRect{x, y, width, height};
  lk_LayoutDisplayText(record);
  record->redraw_text = record->redraw_scrollbar = record->redraw_frame = 1;
  lk_DrawDisplayText(record);
  if (refresh != 0 && hidden == 0) Refresh(record->rect);
}

void lk_DrawTextBox(const char* text, uint8_t mode) {
  if (text == nullptr || text[0] == '\0') return;
  uint16_t codes[kLkWinMaxCodes];
  const size_t count = lk_Utf8DecodeString(text, std::strlen(text), codes);
  struct Span {
    size_t start, length;
  } lines[kBoxMaxLines];
  int n = 0;
  size_t at = 0;
  while (at < count && n < kBoxMaxLines) {
    size_t length = count - at;
    if (length > kBoxLineChars && n < kBoxMaxLines - 1) {
      length = kBoxLineChars;
      if ((mode & 3) == 2) {
        for (size_t k = kBoxLineChars; k > 0; --k) {
          if (codes[at + k] == ' ') {
            length = k;
            break;
          }
        }
      }
    }
    lines[n++] = Span{at, length};
    at += length;
    if ((mode & 3) == 2) {
      while (at < count && codes[at] == ' ') ++at;
    }
  }
  lk_DrawIconAt(kLkIconTextBox, 13, 16, 0);
  for (int j = 0; j < n; ++j) {
    uint16_t line[kLkBoxMaxChars + 1] = {};
    const size_t len = std::min<size_t>(lines[j].length, kLkBoxMaxChars);
    std::copy(codes + lines[j].start, codes + lines[j].start + len, line);
    lk4_DrawFixedWindowLine(line, 13, static_cast<int16_t>(49 + 16 * j - 8 * n), 104, 16, 0x85, 0, 0);
  }
  DrawBoxColorInvalid(13, 16, 104, 66, 2, 0x0000);
  lk4_9LcdInvalidate(13, 16, 107, 69, 0, 0);
}

void ConvAsc2Ucs(const uint8_t* text, uint8_t* out, uint16_t count) {
  for (uint16_t i = 0; i < count && text[i] != 0x00 && text[i] != 0xFF; ++i) {
    out[2 * i] = 0x00;
    out[2 * i + 1] = text[i];
  }
}

namespace {
uint16_t Ucs2ToAsc(const uint8_t* text, uint8_t* out, uint16_t byte_length, bool mark_wide) {
  uint16_t i = 0;
  for (; 2 * i < byte_length; ++i) {
    const uint16_t c = static_cast<uint16_t>(text[2 * i] << 8 | text[2 * i + 1]);
    if (c == 0x0000 || c == 0xFFFF) break;
    out[i] = mark_wide && c > 0xFF ? 0xFF : static_cast<uint8_t>(c);
  }
  return i;
}
}  // namespace

uint16_t ConvUcs2Asc(const uint8_t* text, uint8_t* out, uint16_t byte_length) {
  return Ucs2ToAsc(text, out, byte_length, false);
}
uint16_t ConvUcs2AscFF(const uint8_t* text, uint8_t* out, uint16_t byte_length) {
  return Ucs2ToAsc(text, out, byte_length, true);
}

uint8_t* ConvUcs2AscP9(const uint16_t* text, uint8_t* out, uint16_t count) {
  for (uint16_t i = 0; i < count && text[i] != 0 && text[i] != 0xFFFF; ++i) out[i] = static_cast<uint8_t>(text[i]);
  return out;
}

const char* GetString(uint32_t, uint16_t text_id) { return gs_lk_TextServices.lk_get_text(text_id); }

}  // extern "C"

// ---- Queries ---------------------------------------------------------------------------

uint8_t lk_IsInCall() { return (gs_look.v_flag.load() & FL_INCALL) != 0 ? 1 : 0; }
uint8_t lk_IsAtCall() { return (gs_look.v_flag.load() & FL_AT_CALL) != 0 ? 1 : 0; }
uint8_t lk_IsSwitchingOff() { return (gs_look.v_flag.load() & FL_SWITCH_OFF) != 0 ? 1 : 0; }
uint8_t lk_IsMmiOperational() {
  return gs_look.v_state == MMI_STATE_WAP || gs_look.v_state == MMI_STATE_OPERATIONAL ? 1 : 0;
}
uint8_t lk_IsMmiStateWap() { return gs_look.v_state == MMI_STATE_WAP ? 1 : 0; }
// The browser's task sets them as well as the MMI's.
void lk_SetContextKeyFlags(uint8_t first, uint8_t second) {
  std::atomic_ref<uint8_t>(gs_look.s_me.key_flags[0]).store(first, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(gs_look.s_me.key_flags[1]).store(second, std::memory_order_relaxed);
}
void lk_ClearInitFlag() { gv_lk_InitFlag = 0; }
void lk_StopCursorTimer() { lk_StopMmiTimer(MMI_CURSOR_TIMER); }
