// The display list DspList: a scrolling list whose items a script or an
// MMI module creates and fills, with an icon column by list type, ticks,
// the current item's bar and the scrollbar; and DisplayScrollbar.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScrollbarState {
  int32_t kind;  // only 1 draws
  uint16_t total;
  uint16_t visible;
  uint16_t current;
  uint16_t first;
};

struct DspListItem {
  char* text1;  // kernel block, or the caller's text with keep pointers
  char* text2;  // kernel block
  uint8_t tick;
  uint16_t row_height;
  uint8_t icon;
};

struct LkListRect {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};

struct LkDspList {
  LkListRect rect;
  uint8_t frame_style;
  uint8_t type;
  uint8_t keep_pointers;
  // Sideways scrolling of the current item's text 1 and text 2 (in its
  // value box): offset, end offset and signed step, held by the list
  // opcodes.
  uint8_t scroll_offset1;
  uint8_t scroll_limit1;
  int16_t scroll_step1;
  uint8_t scroll_offset2;
  uint8_t scroll_limit2;
  int16_t scroll_step2;
  uint8_t anim_frame;  // frame of the current item's animated icon
  uint16_t count;
  uint16_t first;
  uint16_t current;
  uint16_t visible;
  DspListItem* items;  // kernel block of count items
  ScrollbarState scrollbar;
  LkListRect anim_icon_rect;
  LkListRect text1_rect;  // the current item's text 1, target of its scrolling
  LkListRect text2_rect;  // its text 2 in the value box
  LkListRect text_area;
  LkListRect second_area;  // text width - 20, height 18
  LkListRect icon_column;
  LkListRect scrollbar_rect;
  uint8_t redraw_all;
  uint8_t redraw_current;
  uint8_t redraw_scrollbar;
  uint8_t redraw_frame;
};

extern LkDspList DspList;
constexpr uint16_t kLkNoListIndex = 0xFFFF;
extern uint16_t CurListIndex;
extern uint16_t CurListChoice;
constexpr int16_t kLkListRowHeight = 18;

void SetCurList(uint16_t index);
// The window option of the current row's text: white text (145) in
// colour themes 2 and 3, else 129; other rows take 129.
uint16_t lk_ListTextOptions();
// A list of `count` items of `type`. An item array the list held before
// is released unless a stored screen holds it; an allocation failure
// leaves the list empty (a defence).
void CreateList(LkDspList* list, uint8_t type, uint8_t count, uint8_t keep_pointers);
// Field 2 text 1, 3 text 2, 4 the icon byte.
void AddList(LkDspList* list, uint16_t index, uint8_t field, const char* text, uint8_t icon);
void lk_PrepareDisplayList(LkDspList* list);
void lk_DisplayList(LkDspList* list);
// Key 4 up, 5 down with wrap-around; the key, or 0 for other keys.
uint8_t lk_NavigateDisplayList(LkDspList* list, uint8_t key);
// Action 3 (a digit key of a numbered list) or 8 and 14 (the current
// item): updates the ticks; 1 when it acted.
uint8_t lk_ListCheckAction(LkDspList* list, uint8_t action, uint8_t key_value);
void lk_ReleaseList(LkDspList* list);
// Draws a text into text strip 0 on the active-bar colour (which 2) or
// strip 1 on the value-box colour (which 3).
void lk_DrawScrollTextStrip(const char* text, uint8_t font, uint8_t which);
// Restarts the sideways scrolling of the current item's texts: offsets,
// limits and steps 0; a text wider than its area is drawn into its strip,
// gets its limit and its sliding timer.
void lk_StartListTextScroll(LkDspList* list);
// One step of the ping-pong scroll of a text: the rectangle copied from
// its strip at the new offset and refreshed across the screen, then a
// pause of a second at either end or the next step in 70 ms on `timer`.
void lk_SlideTextStep(uint8_t& offset, uint8_t limit, int16_t& step, const LkListRect& rect, uint8_t strip,
                      uint32_t timer);
// The sunken frame of frame style 1: a 2-pixel grey outline, its inner
// top and left edge black, its inner bottom and right edge light grey.
void lk_DrawListFrame(const LkListRect& rect);
void DisplayScrollbar(const LkListRect& rect, const ScrollbarState& state);

// Whether a stored screen's list record holds the item array.
bool lk_IsListArrayStored(const DspListItem* items);

constexpr uint32_t kLkDefListNoMemory = 0x86016501;
