// The value box of the highlighted menu item and the value providers that
// turn an item's value id into the text of its current setting; the
// highlighted row's text that scrolls when it does not fit.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kLkMenuValueIds = 80;
constexpr size_t kLkDefaultDispTextSize = 33;
constexpr size_t kLkSelectedItemTextSize = 151;

// The value text of the highlighted item (at most 32 bytes and a NUL).
extern "C" char v_DefaultDispText[kLkDefaultDispTextSize];
// The value ids of the current menu's items (0: no value).
extern uint16_t gv_MenuValueIds[kLkMenuValueIds];
// The highlighted row's text, copied in by the drawing code.
extern char gv_lk_SelectedItemText[kLkSelectedItemTextSize];
// The y of the highlighted row the last lk_ScrollSelectedItemText wrote.
extern int16_t gv_lk_SelectedItemY;

// Text kinds of a moving text: 2 the highlighted row (strip 0,
// MMI_DISP_TIMER), 3 the value box (strip 1, MMI_DEFAULT_TIMER).
struct LkMovingText {
  int16_t x, y, width, height;
  uint8_t offset;
  uint8_t limit;
  int16_t step;
};
extern LkMovingText gs_lk_MovingItemText;
extern LkMovingText gs_lk_MovingValue;

// Fills v_DefaultDispText from the value id of item `index`; an index
// past the value table, an id of 0, or an id outside the providers'
// ranges leaves it empty.
void lk_GetMenuItemValue(uint16_t index);
// Draws the value box of v_DefaultDispText beside row y, at most
// `max_width` wide; a wider value scrolls.
extern "C" void DisplayDefault(int16_t y, int16_t max_width);
// Flag 1 clears the value; 0 shows the value of the highlighted item.
void lk_DisplayMenuValue(uint8_t flag);
// Writes gv_lk_SelectedItemText in the row at y, `width` wide; a wider
// text scrolls.
void lk_ScrollSelectedItemText(int16_t y, int16_t width);
// Holds `text` as the highlighted row's text at (x, y), `width` wide:
// when wider, it moves on MMI_DISP_TIMER as a menu row's does. The
// caller writes the text itself.
void lk_HoldSelectedItemText(int16_t x, int16_t y, int16_t width, const char* text);
// One step of a moving menu text (on MMI_DISP_TIMER, MMI_DEFAULT_TIMER).
void lk_MenuTextScrollStep(uint32_t timer_id);
