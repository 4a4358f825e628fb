// The steps the predictive editor's key steps share: the key map, the
// copy of the field into the editor, the indications to the MMI, the key
// tone and the add-word context.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp_internal.h"
#include "handset_app/layouts/edp_layouts.h"

// Key information as the editor process received it; a step may rewrite it.
struct EdpKeyInfo {
  uint8_t type;
  uint8_t press;
  uint8_t digit;
};

// Types of APPI_EDP_P9_ENTERMENU_IND.
enum : uint8_t { kEdpMenuOpen = 1, kEdpMenuAddWord = 3, kEdpMenuNotAll = 4 };
// Menu types of APPI_EDP_P9_ENTERMENU_RSP.
enum : uint8_t { kEdpMenuClosed = 0, kEdpMenuInputMode = 1, kEdpMenuLanguage = 2, kEdpMenuSaveWord = 3 };
// Add-word states of an editor.
constexpr int16_t kEdpAddWordRuns = 3;
constexpr int16_t kEdpAddWordChosen = 2;

// The P9Key of a key information; 0 when the type is not taken.
uint16_t edp4_P9KeyOf(const EdpKeyInfo& key);
void ConvertP9Info(EdpEditor* ed);
void edp4_SendEnterMenuInd(uint8_t type);
void edp4_SendModeChangeInd(uint8_t type, EdpEditor* ed);
// Plays the key tone of a step's result.
void edp4_PlayKeyTone(uint16_t result, const EdpKeyInfo& key);

// The add-word context: the field, state and editor slot of the editor
// that started the add word.
struct EdpAddWordContext {
  P9Field* field;
  P9InputState* state;
  uint8_t slot;
};
EdpAddWordContext& edp4_AddWordContext();
// Saves the current field and state and the editor's slot as the add-word
// context, sets the add-word flag and the editor's add-word state 3.
void edp4_SaveAddWordContextFor(EdpEditor* ed);
