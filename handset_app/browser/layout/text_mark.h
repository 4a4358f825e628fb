// Marking text on a shown page with the navigation keys, copying it to the
// clipboard, pasting the clipboard into the focused input, and finding a
// text in the page's strings.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/kit_records.h"

inline constexpr uint8_t kMarkOff = 0;
inline constexpr uint8_t kMarkAnchor = 1;
inline constexpr uint8_t kMarkExtend = 2;
inline constexpr uint8_t kMarkFound = 3;
inline constexpr uint8_t kMarkFoundAgain = 4;

// Event classes and command codes the marking takes.
inline constexpr int16_t kMarkCommandClass = 13;
inline constexpr int16_t kMarkFindClass = 118;
inline constexpr uint32_t kMarkCommandStart = 16;
inline constexpr uint32_t kMarkCommandFix = 17;
inline constexpr uint32_t kMarkCommandCopy = 18;
inline constexpr uint32_t kMarkCommandEnd = 19;
inline constexpr uint32_t kMarkCommandPaste = 32;
// The error tone.
inline constexpr int kMarkErrorTone = 48;

// A place in the page: drawable index and byte position.
struct MarkPos {
  int16_t index;
  int16_t pos;
};

struct MarkBlock {
  uint8_t markMode;
  uint8_t markStrings;  // 1 strings, 0 an input's text
  uint8_t pad[2];
  KitMID findText;
  MarkPos firstFound;
  MarkPos anchor;
  MarkPos end;
  uint32_t clipMax;
  uint32_t selSize;
  uint16_t farLen;
  uint16_t anchorLen;
};

void MarkInit(MarkBlock* mark);
void MarkRelease(MarkBlock* mark);
int MarkHandleEvent(HZN32MID list, MarkBlock* mark, int16_t eventClass, uint32_t code);
void MarkStart(HZN32MID list, MarkBlock* mark);
void MarkFixAnchor(HZN32MID list, MarkBlock* mark);
void MarkCopy(HZN32MID list, MarkBlock* mark);
void MarkEnd(HZN32MID list, MarkBlock* mark);
void MarkPaste(HZN32MID list, MarkBlock* mark);
int MarkFind(HZN32MID list, MarkBlock* mark, const char* text, int continued, int forward);
// Moves a place by a key (232, 233, 210, 211); 1 when it moved.
int MarkMove(HZN32MID list, MarkBlock* mark, int key, MarkPos* at, uint16_t* length);
void MarkRange(const MarkBlock* mark, int index, int16_t* start, int16_t* end);
// The selected text's size plus 1; with a buffer, at most `size` bytes of
// it are written, always terminated.
uint32_t MarkSelectedText(HZN32MID list, const MarkBlock* mark, char* buffer, uint32_t size);
// The clipboard's text, terminated whatever the clipboard wrote; false
// when it holds less than one character.
bool MarkClipboardText(std::string* text);
