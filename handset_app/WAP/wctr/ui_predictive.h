// The browser's predictive text: the engine started in the language of the
// UI and stopped again, over one static engine field.
#pragma once

#include <cstdint>

struct BrowserDevOps;
struct P9Field;

// The engine's option value and the command sent after a start.
inline constexpr uint32_t kWuiP9Option = 4;
inline constexpr uint16_t kWuiP9StartCommand = 33;
inline constexpr uint32_t kWuiP9Capacity = 32;

// The engine language id of a UI language code.
uint16_t wui_P9LanguageId(uint16_t ui_code);
// Starts the engine for the current UI language: 1 when it took the start.
int DevP9Init();
// Ends the word and stops the engine; 1.
int DevP9Close();
// The field has no output word: nothing is done; 0.
int DevP9SetWord(const char* text, int32_t bytes);
// The engine field (tests).
const P9Field& wui_P9Field();
uint32_t wui_P9WordLength();

void wctr_PredictiveFill(BrowserDevOps* ops);
