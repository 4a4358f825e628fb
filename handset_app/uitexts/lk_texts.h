// The fixed texts of the handset by number: UI texts and softkey labels,
// each in the UI languages (ui_language.h), and the lookups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/layouts/ui_language.h"

// UI text ids 0 to kLkTextCount - 1; id 0 is the empty text.
inline constexpr uint16_t kLkTextCount = 3464;
// Softkey text ids 0 to kLkSoftkeyCount - 1; id 0 is the empty label.
inline constexpr uint16_t kLkSoftkeyCount = 195;
// The text of a UI text id beyond the table, in every language.
inline constexpr const char kLkTextError[] = "*ERROR*";

// The tables, one array per language index: kLkTextCount + 1 texts (the
// last is empty and out of reach) and kLkSoftkeyCount + 1 labels, never
// null (generated from data/texts).
extern const char* const* const gLkTextTables[kLkLanguageCount];
extern const char* const* const gLkSoftkeyTables[kLkLanguageCount];

// The UI language index in force (always below kLkLanguageCount).
extern uint8_t gv_LkTextLanguage;

extern "C" {
// The UI text of the low 16 bits of id in the current language;
// kLkTextError beyond the table. Never null.
const char* lk_get_text(int id);
// The softkey label of the low 16 bits of id in the current language;
// null beyond the table.
const char* lk_get_sofk(int id);
// The number of UI languages.
uint8_t lk_GetTextLangCount(void);
// The language code of the current UI language.
uint8_t lk_GetTextLangIndex(void);
}

// Takes a language index loaded from the settings: a value not below
// kLkLanguageCount becomes 0 (English). Returns 1 when the stored value was
// replaced (the settings must then be saved with English), else 0.
uint8_t lk_LoadTextLanguage(uint8_t stored);

// Loads the UI language index from its settings block (lk_LoadTextLanguage);
// a replaced value is saved back as 0. Returns 1 when it was replaced.
uint8_t lk_ReadTextLanguageSetting();
