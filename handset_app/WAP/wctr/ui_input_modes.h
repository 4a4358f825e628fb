// The browser's text-entry modes that the handset supplies to the kit's
// text entry: multi-tap letters by the native set's key map, digits only,
// a paged symbol table and a second symbol mode for web addresses, and one
// field type.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/dev_ops.h"

// Mode capability flags the modes read.
inline constexpr int32_t kModeFlagNextKey = 0x8;
inline constexpr int32_t kModeFlagDigits = 0x10;
// The field format flag of web-address fields.
inline constexpr int32_t kFieldFormatWeb = 0x2000;
// The kit timer function of the multi-tap timer.
inline constexpr uint32_t kMultiTapTimerFunc = 9;
// Kit texts and the icon of the symbol mode's labels.
inline constexpr uint16_t kResSymbolMore = 6659;
inline constexpr uint16_t kResSymbolSym = 6675;
inline constexpr uint16_t kSymbolIcon = 505;
inline constexpr size_t kModeLabelBytes = kDevModeLabelBytes;

// The multi-tap state the kit keeps for a field in the alpha mode.
struct WuiMultiTapState {
  uint32_t timer;
  int32_t last_key;
  const char* current;  // into the key's sequence; null: none yet
  int32_t pending;
};

// The labels of the symbol mode's slot 6: its icon and one or two texts.
using WuiModeLabels = DevModeLabels;

extern const EntryModeRecord kWuiModeAlpha;
extern const EntryModeRecord kWuiModeSymbol;
extern const EntryModeRecord kWuiModeNumeric;
extern const EntryModeRecord kWuiModeWebSymbol;
// Alpha, symbol, numeric, web symbol, then null.
extern const EntryModeRecord* const kWuiModeTable[5];
extern const EntryFieldType kWuiFieldType;

// The key map of the native set (10 entries) and the symbol pages (5).
const DevKeyMapEntry* DevGetSymbolList(int* count);
const DevSymbolPage* DevGetPunctuationList(int* count);

// The mode functions (0 not used, 1 used, 2 refused).
int wui_MultiTapKey(void* field, void* state, int key);
int wui_NumericKey(void* field, void* state, int key);
int wui_SymbolKey(void* field, void* state, int key);
// The symbol page both symbol modes show.
uint16_t wui_SymbolPage();
void wui_SetSymbolPage(uint16_t page);

void wctr_InputModesFill(BrowserDevOps* ops);
