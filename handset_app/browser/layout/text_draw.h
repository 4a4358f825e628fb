// Drawing of text runs line by line: alignment, the bar and block cursor,
// characters being composed and a selected range.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/draw_text.h"

// The drawing parameters the display list hands to every drawing call;
// the fields text drawing reads and changes.
struct DrawParams {
  int32_t flag;     // not 0: lines are drawn without cursor handling
  int32_t direct;   // not 0: each line's box is filled before its text
  int16_t selStart;  // first selected byte in this run, -1 none
  int16_t selEnd;    // one past the last selected byte, -1 runs on
};

struct TextPoint {
  int16_t x;
  int16_t y;
};

inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCentre = 1;
inline constexpr int kAlignRight = 2;
// The result of a drawing that did not stop at the bottom.
inline constexpr int16_t kDrawTextDone = -1000;

struct DrawTextArgs {
  TextPoint origin;
  TextBox box;              // width, visible height or 0
  int16_t widthLeft = 0;    // width left after the last line
  int insert = 0;
  DrawParams* params = nullptr;
  int16_t columnX = 0;
  int align = kAlignLeft;
  int32_t cursor = -1;      // byte offset, -1 none
  int16_t cursorWidth = -1;  // negative: no cursor shown
  int16_t firstLine = 0;    // 0 the first visible, negative 0
  int singleLine = 0;
  int stopBelow = 0;
  int16_t xCorrection = 0;
  int16_t firstLineX = 0;   // where the first line starts from the origin
  int32_t composing = 0;    // bytes before the cursor still being composed
};

int16_t DrawTextDraw(const DrawText* run, const TextStyle* style, const DrawTextArgs& args);
int DrawTextDrawLine(int16_t x, int16_t y, int32_t lineStart, const char* text, int32_t cursor, int insert,
                     TextStyle* style, int32_t lineBytes, int isLastLine, int16_t cursorWidth, DrawParams* params,
                     int32_t composing);
void DrawTextCursorAtLineStart(TextPoint origin, TextBox box, int16_t columnX, int16_t cursorWidth,
                               const TextStyle* style, int align);
