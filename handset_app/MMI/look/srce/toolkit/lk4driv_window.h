// The look text window and its writers: wrapped text laid out in lines of
// the window's font (lk4_10WriteWindow), the fixed 16-pixel lines of font 7
// (lk4_7WriteWindow), and the drawing forwarders to the strips and pages.
#pragma once

#include <atomic>
#include <cstdint>

// The look text window; lk4_10WriteWindow moves it down line by line.
extern "C" {
extern int16_t fx_pos;
extern int16_t fy_pos;
extern int16_t f_width;
extern int16_t f_height;
extern uint8_t f_font;
}

// Option bits of the text writers.
enum : uint16_t {
  kLkWinWrap = 0x0002,
  kLkWinCentre = 0x0004,
  kLkWinFromEnd = 0x0100,
  kLkWinTail = 0x0200,
  kLkWinKeepPosition = 0x0800,
};

// Codes decoded from one text, and the length of the blank line.
constexpr int kLkWinMaxCodes = 160;
constexpr int kLkFixedLineHeight = 16;
constexpr int kLkFixedLineWidth = 128;
constexpr uint8_t kLkFixedLineFont = 7;
constexpr int kLkMaxBlankSpaces = 32;
constexpr int kLkStringCopyBytes = 152;
constexpr int kLkBoxMaxChars = 32;

// Defences of a font whose characters measure 0 (reported non-blocking:
// texts come from outside too).
constexpr uint32_t kLkDefWindowZeroWidth = 0x86040B3A;
constexpr uint32_t kLkDefFixedZeroWidth = 0x86040706;

// Cursor tracking: the edit display sets the two indexes (-1: none); the
// writer finds their pixel positions and the number of the line last
// drawn (from 1).
struct LkWindowCursor {
  int cursor_index = -1;
  int end_index = -1;
  int cursor_x = 0, cursor_y = 0;
  int end_x = 0, end_bottom = 0;
  int drawn_line = 0;
};
extern LkWindowCursor gs_lk4_Cursor;

// The font services the writers measure and draw with; installed by the
// fonts. Without them nothing is laid out.
struct LkWindowFont {
  int (*width)(uint16_t code, uint8_t font);
  int (*height)(uint8_t font);
  // Draws codes[0..count) from (x, y) in a box of width x height.
  void (*draw)(const uint16_t* codes, int count, int x, int y, int width, int height, uint8_t font,
               uint16_t options, uint8_t style, uint8_t page);
  int (*tail_start)(const uint16_t* codes, int count, int width, int height, uint8_t font, int zero);
  int (*tail_line_width)(const uint16_t* codes, int count, int width, int height, uint8_t font, int zero);
};
// The look engine installs the built-in fonts (lk_BuiltInWindowFont) once
// before main.
void lk4_SetWindowFont(const LkWindowFont& font);
// Back to none installed.
void lk4_ResetWindowFont();

// A laid-out line: codes[start .. start + count).
struct LkWindowLine {
  int start;
  int count;
};
// Lays codes out in lines of `width` (first line starting at `indent`),
// at most `max_lines`; tracks the cursor from (x, y) with `line_height`.
// A line exactly `width` wide keeps its last character. Returns the number
// of lines, or -1 when a character measures 0.
int lk4_LayoutLines(const uint16_t* codes, int count, int first, int width, int indent, uint8_t font, bool wrap,
                    int max_lines, int x, int y, int line_height, LkWindowLine* lines, LkWindowCursor* cursor);

extern "C" {

void lk4_10WriteWindow(const char* text, uint16_t length, uint16_t options, uint8_t invalidate, uint8_t style,
                       uint8_t page);
void lk4_10WriteWindow1(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, const char* text,
                        uint16_t length, uint16_t options, uint8_t invalidate, uint8_t style, uint8_t page);
void lk4_7WriteWindow(uint8_t window, const char* text, uint16_t length, uint16_t options, uint8_t invalidate,
                      uint8_t style);

// Text-box forwarders: at most kLkBoxMaxChars codes of a zero-terminated
// 16-bit text drawn in the box with the window font (font 7 for the fixed
// line); with option bit 2 the text is centred and the box narrowed to
// it. A null text draws nothing.
void lk4_DrawWindowLine(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                        uint16_t options, uint8_t style, uint8_t page);
void lk4_DrawTextInBox(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                       uint16_t options, uint8_t style, uint8_t page);
void lk4_DrawTextInRect(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font,
                        uint16_t options, uint8_t style, uint8_t page);
void lk4_DrawFixedWindowLine(const uint16_t* text, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint16_t options, uint8_t style, uint8_t page);

// Forwarders to the strips and pages.
void lk4_FillRectPacked(uint32_t xy, uint32_t size, uint16_t colour, uint8_t mode, uint8_t page);
void lk4_DrawStringCopy(const char* text, int length, uint8_t font, uint8_t strip, uint16_t background,
                        uint16_t colour);
void lk4_CopyScreenRect(uint8_t page, int x, int y, int width, int height, uint8_t source_page, int source_x,
                        int source_y, int source_width, int source_height);

}  // extern "C"
