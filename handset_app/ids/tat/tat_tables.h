// MAT's engineering action table, which the editor process also walks to
// turn a typed service code into an action, and the screen text table of
// the engineering screens. Generated from data/eng/tat_actions.tsv and
// data/eng/tat_texts.tsv.
#pragma once

#include <cstdint>

constexpr int kTatActionCount = 206;
// The closing row: no code, and "nothing runs" as the current action.
constexpr uint16_t kTatNoAction = 205;

enum : uint16_t { kTatRunOnce = 0, kTatRepeatTimed = 1, kTatRepeatHeld = 2 };

struct TatActionRow {
  const char* code;  // the service code: 0-9, * and #
  uint8_t length;    // of the code; 0 in the closing row
  uint8_t level;     // the editor's access level it requires (2 or 4)
  uint8_t width[3];  // digits of parameter fields 1..3; 0: no field
  int32_t minimum[3];
  int32_t maximum[3];
  uint16_t repeat_mode;
  uint16_t period_ms;  // between runs of mode 1
};

extern const TatActionRow tat_ActionTable[kTatActionCount];

constexpr int kTatTextCount = 113;

struct TatTextEntry {
  uint16_t lines;
  uint16_t size;      // of the lines with their terminators
  const char* text;   // the lines one after the other, each zero-terminated
};

extern const TatTextEntry tat_TextTable[kTatTextCount];
