// The predictive kinds 19 to 25 inside the editor process: the field's
// start and end, the key step, the editor's suspension and activation,
// the answers to the MMI's predictive-text menu and the add word.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp4_base.h"
#include "handset_app/PROT/spv/edp/edp4_state.h"
#include "handset_app/PROT/spv/edp/edp4_tsn.h"

void edp4_StartP9Editor(EdpEditor* ed);
uint16_t edp4_P9KeyInfo(EdpEditor* ed, EdpKeyInfo* key);
uint8_t EditP9StateChange(uint8_t state, EdpEditor* ed);
void edp4_DestroyP9Client(EdpEditor* ed);
// True when it ran the Tessan editor's step (a mode change of kind 22).
bool edp4_SetP9Mode(EdpEditor* ed, uint8_t menu_type, uint8_t selection);
uint16_t edp4_addword_save(uint8_t counting_mode);
