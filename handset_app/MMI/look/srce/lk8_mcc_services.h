// Look services that the opcode families call beyond the look engine's
// service table (lk_services.h): the key-held and key-release bytes, the
// call query, and display items' flags in their least form (they read 0).
#pragma once

#include <cstdint>

// Display items: the power-on animation has finished. Whether the battery
// information display is pending is the idle screen's (lk_idle.h).
extern uint8_t gv_lk_PowerOnAnimationDone;
// 1 while a key is held down: from its key event to its release.
uint8_t lk_GetKeyHeldFlag();
// A key release was taken during a module wait (set by the wait, read by
// its owner).
void lk_SetKeyReleaseTaken(uint16_t taken);
uint16_t lk_GetKeyReleaseTaken();
// 1 when the call module reports an active call in any of the states it
// is asked about.
uint8_t lk_IsAnyCallActive();
