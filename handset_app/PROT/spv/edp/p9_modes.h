// The predictive editor's 34 input modes: the mode table, the handler
// tables, the symbol page, the short- and long-press rules and the mode
// and language switches. The handlers work on the current field and state.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/p9_layer.h"

// Five slots: activation, key, a spare, long press, deactivation. The key
// and long-press handlers return a KeyResult.
struct P9HandlerTable {
  uint16_t (*activate)(void* unused);
  uint16_t (*key)(uint16_t p9key);
  uint16_t (*spare)(uint16_t p9key);
  uint16_t (*long_press)(uint16_t p9key);
  uint16_t (*deactivate)(uint16_t result);
};

struct P9ModeRow {
  uint16_t language;  // 0xFFFF: the input state's
  uint16_t sub_language;
  const P9HandlerTable* table;
};

constexpr uint32_t kP9ModeDigits = 0;
constexpr uint32_t kP9ModePhone = 1;
constexpr uint32_t kP9ModeSymbols = 2;
constexpr uint32_t kP9ModeMixed = 3;
constexpr uint32_t kP9ModeMultitap = 4;
constexpr uint32_t kP9ModeAddWord = 5;
constexpr uint32_t kP9ModeFirstLanguage = 6;
constexpr uint32_t kP9ModeEnglish = 8;
constexpr uint32_t kP9ModeThai = 32;
constexpr uint32_t kP9ModeVietnamese = 33;
constexpr uint16_t kP9KeepLanguage = 0xFFFF;

// KeyResult values.
constexpr uint16_t kP9ResultNone = 0;
constexpr uint16_t kP9ResultText = 1;
constexpr uint16_t kP9ResultMode = 2;
constexpr uint16_t kP9ResultCleared = 3;
constexpr uint16_t kP9ResultCursor = 4;
constexpr uint16_t kP9ResultModeShift = 5;
constexpr uint16_t kP9ResultCandidate = 12;
constexpr uint16_t kP9ResultNewWord = 13;
constexpr uint16_t kP9ResultMode2 = 14;
constexpr uint16_t kP9ResultNoEcho = 0xFF00;


const P9ModeRow& p9_ModeRow(uint32_t mode);
inline bool p9_IsLanguageMode(uint32_t mode) { return mode >= kP9ModeFirstLanguage && mode < kP9ModeCount; }

// The first language mode of a language id; kP9ModeCount when none.
uint32_t p9_LanguageMode(uint32_t language);
// The language a field in the mode starts with: English for a language
// that no mode has.
uint32_t p9_StartLanguageMode(uint32_t language);
// The language of a mode (0 beyond the modes).
uint32_t p9_ModeLanguage(uint32_t mode);
void p9_SetRememberedMode(uint32_t mode);

uint16_t p9_SwitchMode(uint32_t mode);
uint16_t p9_SwitchLanguage(uint32_t mode);

// The KeyResult of a handler outcome (0, 1 or 255) for a key.
uint16_t p9_ShortPressResult(uint16_t p9key, uint16_t outcome);
uint16_t p9_LongPressResult(uint16_t p9key, uint16_t outcome);

// The symbol page: the character at a column of the current row, written
// as UTF-8 into buffer (5 bytes); the last selected column (255 none).
uint16_t p9_GetSymbolText(uint8_t column, char* buffer);
uint8_t p9_GetSymbolSelection();
uint8_t p9_GetSymbolRow();
constexpr uint16_t kP9SymbolLineBreak = 0xE82B;

// The language-changed flag.
bool p9_LanguageChanged();
