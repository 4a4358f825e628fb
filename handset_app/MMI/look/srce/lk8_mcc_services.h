// Look services that the opcode families call beyond the look engine's
// service table (lk_services.h), each in its least form: the display items'
// flags read 0.
#pragma once

#include <cstdint>


// Display items: the power-on animation has finished; the second byte of
// the image-animation state; a key is held; its release was taken; the
// battery information display is pending.
extern uint8_t gv_lk_PowerOnAnimationDone;
extern uint8_t gv_lk_AnimationByte;
uint8_t lk_GetKeyHeldFlag();
void lk_SetKeyReleaseTaken(uint8_t taken);
uint8_t lk_IsBatteryInfoPending();
