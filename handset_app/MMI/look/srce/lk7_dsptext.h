// Display text items: a text shown in a rectangle of its own with frame,
// colours, word breaks, a scrollbar and a moving line, held by the
// context manager as a restorable item of kind 0x1001; the message box of
// MCC_TDISPLAY; the small text conversions; the look-state queries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

struct LkTextScrollbar {
  uint8_t mode;
  uint8_t spare;
  uint16_t count;
  uint16_t visible;
  uint16_t first;
  uint16_t first_again;
};

struct LkDisplayText {
  uint32_t held;         // byte 0 is 1 while the context manager holds it
  uint32_t timer_slot;   // look display timer, 0 none
  // From here to the text style: what a style preset covers.
  LookRect rect;
  uint8_t hidden;
  uint8_t preset_byte;
  uint16_t text_colour;  // 0xFFFF: white ink
  uint16_t back_colour;
  uint8_t frame;         // 1: sunken frame with 2-pixel margins
  uint8_t scroll_mode;   // 1: scrollbar at the right
  LkTextStyle style;
  LookRect inner;
  LookRect scrollbar;
  char* text;            // kernel block, owned
  LkLineTable lines;
  LkTextScrollbar bar;
  uint8_t redraw_text;
  uint8_t redraw_scrollbar;
  uint8_t redraw_frame;
};
static_assert(sizeof(LkDisplayText) <= kLkRestoreDataSize);
// The preset part: the rectangle through the text style.
constexpr size_t kLkPresetOffset = offsetof(LkDisplayText, rect);
constexpr size_t kLkPresetBytes = offsetof(LkDisplayText, inner) - kLkPresetOffset;
static_assert(kLkPresetBytes == 40);

// The texts that strips of moving lines hold (0..3), 1 when in use.
extern uint8_t gv_lk_StripInUse[4];
// The look byte that lets up and down scroll a text (keyboard 7).
extern uint8_t gv_lk_EditingKeyboard;

extern "C" {
void lk_TextDisplay(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t hidden, LkDisplayText* record,
                    uint8_t style, const char* text, uint8_t refresh);
void lk_DrawTextBox(const char* text, uint8_t mode);
void ConvAsc2Ucs(const uint8_t* text, uint8_t* out, uint16_t count);
uint16_t ConvUcs2Asc(const uint8_t* text, uint8_t* out, uint16_t byte_length);
uint16_t ConvUcs2AscFF(const uint8_t* text, uint8_t* out, uint16_t byte_length);
uint8_t* ConvUcs2AscP9(const uint16_t* text, uint8_t* out, uint16_t count);
const char* GetString(uint32_t unused, uint16_t text_id);
}

void lk_SetDisplayTextString(LkDisplayText* record, uint8_t style, const char* text);
void lk_LayoutDisplayText(LkDisplayText* record);
void lk_DrawDisplayText(LkDisplayText* record);
uint8_t lk_ScrollDisplayText(LkDisplayText* record, uint8_t key);
uint16_t lk_StartDisplayTextScroll(const LookRect& inner, const LkTextStyle& style, LkLineTable* lines,
                                   uint16_t text_colour, uint16_t back_colour);
void lk_FreeLineTable(LkLineTable* lines);
uint16_t lk_CountTextLines(uint16_t width, const LkTextStyle& style, const char* text);

// Style presets and theme colour codes.
constexpr uint8_t kLkDisplayTextPresets = 29;
void lk_ApplyDisplayTextPreset(LkDisplayText* record, uint8_t preset);
uint16_t lk_ResolveThemeColour(uint16_t code);
void lk_FreeDisplayText(LkDisplayText* record);

// Look-state queries.
uint8_t lk_IsInCall();
uint8_t lk_IsAtCall();
uint8_t lk_IsSwitchingOff();
uint8_t lk_IsMmiOperational();
uint8_t lk_IsMmiStateWap();
// Sets the two key-handling flag bytes of the current interpreter context.
void lk_SetContextKeyFlags(uint8_t first, uint8_t second);
void lk_ClearInitFlag();
extern uint8_t gv_lk_InitFlag;
void lk_StopCursorTimer();
