// The display status of the MMS screens: which parts of the display the
// engine's viewer may use. The engine's drawing reads and changes it; the
// MMS module clears and sets it when its screen loses and regains the
// display.
#pragma once

#include <cstdint>

// gv_MmsDisplayStatus bits.
inline constexpr uint8_t kMmsDisplayHeld = 1;
inline constexpr uint8_t kMmsDisplayScroll = 2;
inline constexpr uint8_t kMmsDisplayFullTitle = 4;

extern uint8_t gv_MmsDisplayStatus;

void mmsdal1_20MmsdalResetFlag(uint8_t bits);
void mmsdal1_21MmsdalSetFlag(uint8_t bits);
