// Look services that the opcode families call beyond the look engine's
// service table (lk_services.h), each in its least form: a restorable
// timer is a plain MMI timer, the AMR volume is not sent, and the display
// items' flags read 0.
#pragma once

#include <cstdint>

// A timer that is started again when the screen's context comes back.
void lk6_StartRestorableTimer(uint32_t timer_id, uint32_t ms);
// The AMR playback volume to the audio handler.
void lk4_SetAMRVolume(uint8_t volume);

// Display items: the power-on animation has finished; the second byte of
// the image-animation state; a key is held; its release was taken; the
// battery information display is pending.
extern uint8_t gv_lk_PowerOnAnimationDone;
extern uint8_t gv_lk_AnimationByte;
uint8_t lk_GetKeyHeldFlag();
void lk_SetKeyReleaseTaken(uint8_t taken);
uint8_t lk_IsBatteryInfoPending();
