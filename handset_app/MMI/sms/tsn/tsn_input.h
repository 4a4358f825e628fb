// The message editor's key input: after each key the editor process has
// applied to its text, the engine's message is brought in step with the
// editor's (characters deleted, text inserted, the cursor moved) and the
// four-segment limit is checked.
#pragma once

#include <cstdint>

// What the parser reads of the editor process's predictive-text engine,
// and its reset of the word in progress.
struct TsnEditorInput {
  const uint16_t* (*text)();
  uint32_t (*length)();
  uint32_t (*cursor)();
  uint32_t (*word_length)();
  uint8_t (*current_module)();
  uint8_t (*last_module)();
  void (*clear_word)();
};
// Null installs the predictive-text engine's own.
void tsn_SetEditorInput(const TsnEditorInput* input);
const TsnEditorInput& tsn_EditorInput();

// Where the last word started (changed only by a word module's action 1).
extern uint16_t TsnWordStart;

// Keys the parser names.
inline constexpr uint16_t kTsnKeyClear = 2;
inline constexpr uint16_t kTsnKeyAccept = 0x41;
inline constexpr uint8_t kTsnLongPress = 1;
// Input modules from this one on replace words as a whole.
inline constexpr uint8_t kTsnWordModules = 6;

// 0 when the input is taken, kTsnInputRefused when the message is full or
// the engine failed.
extern "C" uint16_t TsnInputParser(uint16_t action, uint16_t key, uint8_t keyPress, uint16_t preChar);

// The four navigation keys as engine events (4 to 9); other keys send
// nothing.
void tsn_CursorKey(uint16_t key, uint8_t wordFlag);

uint16_t tsn_Ucs2StrLen(const uint16_t* text);
// At most n characters, stopping at a 0; the copy terminated.
void tsn_Ucs2StrNCopy(uint16_t* out, const uint16_t* text, uint16_t n);
