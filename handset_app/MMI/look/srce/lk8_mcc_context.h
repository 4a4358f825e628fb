// The context opcodes' state: the init-restore counter that the routing
// stage reads, the look engine's key-state record and the saved screen of
// MCC_STORE_CURSCREEN.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

// A whole page, each pixel low byte first.
constexpr size_t kLkSavedScreenBytes = kLcdFrameBytes;
static_assert(kLkSavedScreenBytes == 32768);

extern uint8_t gv_lk_InitRestoreCount;
extern uint8_t gv_lk_KeyState[8];
extern uint8_t gv_lk_SavedScreen[kLkSavedScreenBytes];

// Copies page 0 row by row into `out`.
void lk_SaveScreen(uint8_t out[kLkSavedScreenBytes]);
