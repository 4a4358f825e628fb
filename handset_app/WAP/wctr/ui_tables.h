// The WAP UI's tables, rendered from data/wap by tools/gen_wap_ui_tables:
// the language table, the predictive-text language ids, the multi-tap key
// maps of the native sets and the symbol pages.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/dev_ops.h"

// {UI language code, row index, language tag}; the row index is the row's
// position.
struct WuiLanguageRow {
  uint16_t code;
  uint16_t row;
  const char* tag;
};
inline constexpr int kWuiLanguageRows = 37;
extern const WuiLanguageRow kWuiLanguages[kWuiLanguageRows];

// {UI language code, engine language id}; other codes take the default.
struct WuiP9LanguageRow {
  uint16_t code;
  uint16_t id;
};
inline constexpr int kWuiP9LanguageCount = 33;
extern const WuiP9LanguageRow kWuiP9Languages[kWuiP9LanguageCount];
extern const uint16_t kWuiP9DefaultLanguage;

// The key maps: keys "0" to "9" with their multi-tap characters in
// US-ASCII (any native set but these two), UTF-8 and ISO-8859-1.
inline constexpr int kWuiKeyMapEntries = 10;
extern const DevKeyMapEntry kWuiKeyMapOther[kWuiKeyMapEntries];
extern const DevKeyMapEntry kWuiKeyMapUtf8[kWuiKeyMapEntries];
extern const DevKeyMapEntry kWuiKeyMapLatin1[kWuiKeyMapEntries];

inline constexpr int kWuiSymbolPageCount = 5;
extern const DevSymbolPage kWuiSymbolPages[kWuiSymbolPageCount];
