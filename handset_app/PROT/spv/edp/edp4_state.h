// What the echo of a predictive editor shows of its input state: the
// cursor type and the four P9State bytes.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp_internal.h"
#include "handset_app/layouts/edp_layouts.h"

uint8_t edp4_GetCursorType(const EdpEditor* ed);
void edp4_GetP9State(const EdpEditor* ed, EdpP9State* out);

// The current input mode, and the one before the last change (the P9
// modes: below 6 the character modes, from 6 on the predictive languages;
// 0 without a field).
extern "C" {
uint8_t edp_GetCurrentInputModule(void);
uint8_t edp_GetLastInputModule(void);
}
