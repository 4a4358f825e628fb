// Text runs: a string in the native character set and the places where
// its lines break, with line breaking, appending, re-breaking after a
// change and the geometric queries on a run.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/layout/text_style.h"

// One line of a run.
struct TextBreak {
  int16_t m_end;    // one past the line's last byte
  int16_t m_left;   // margin on the left at the line's y
  int16_t m_right;  // margin on the right at the line's y
  int16_t m_width;  // -1 until measured
};
static_assert(sizeof(TextBreak) == 8);

struct LineExtents {
  int16_t above;
  int16_t below;
};

struct DrawText {
  KitMID m_textMID;  // size is always length + 1
  int16_t m_numBreaks;
  int16_t m_reserved;
  KitMID m_breaksMID;  // m_numBreaks entries, at least 8 bytes
  LineExtents m_firstLine;
  LineExtents m_midLine;
  LineExtents m_lastLine;
  int16_t m_hyphenPos;   // -1 none
  int16_t m_lineHeight;  // -1 until measured
  uint8_t m_hasExtents;
  uint8_t m_pad[3];
};
static_assert(sizeof(DrawText) == 32);

// A width and height in pixels.
struct TextBox {
  int16_t width;
  int16_t height;
};

// Longest text a run keeps.
inline constexpr int32_t kTextRunLimit = 32766;
// Bytes the breaker looks ahead.
inline constexpr int32_t kBreakWindow = 100;

void DrawTextInit(DrawText* run, const char* text);
void DrawTextInitFromMID(DrawText* run, HZN32MID text);
void DrawTextRelease(DrawText* run);
HZN32MID DrawTextGetText(const DrawText* run);
int DrawTextHasText(const char* text);
// The run's text (never null) and its length.
const char* DrawTextChars(const DrawText* run);
int32_t DrawTextLength(const DrawText* run);
const TextBreak* DrawTextBreaks(const DrawText* run);

int16_t DrawTextBreakLines(DrawText* run, HZN32MID list, int16_t* x, int16_t* y, int16_t rightLimit,
                           const TextStyle* style, int16_t leftIndent, TextBox* box, const char* appended,
                           int hyphenate, int singleLine, int stripLeadingSpace, int textNode, int16_t heightLimit);
void DrawTextUpdate(DrawText* run, int16_t* x, int16_t* y, int16_t rightLimit, const TextStyle* style,
                    int16_t leftIndent, TextBox* box, HZN32MID newText);
int16_t DrawTextHeight(const DrawText* run, int16_t lineHeight, int singleLine);
int16_t DrawTextLastLine(const DrawText* run);
int16_t DrawTextLineOfPos(const DrawText* run, int32_t pos);
int16_t DrawTextLineTop(const DrawText* run, int32_t pos, int extentsOnly);
int DrawTextPosAtY(const DrawText* run, int32_t offset, int32_t* pos);
int32_t DrawTextMoveVertical(const DrawText* run, int up, int32_t* column, int32_t cursor, int insert,
                             const char* other);
int16_t DrawTextMeasureLines(DrawText* run, const TextStyle* style);
int DrawTextStartsWithKey(const DrawText* run, const char* keys);
