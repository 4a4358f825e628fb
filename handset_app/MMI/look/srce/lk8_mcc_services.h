// Look services that the opcode families call: MMI timers, the event
// store, the context stacks, key tones, the keyboard configuration and the
// display items' flags, with the least form each has until its own part of
// the look engine holds it (a context store drops the screen, the stacks
// are empty, the key tone does nothing, the display flags read 0).
#pragma once

#include <cstdint>

// MMI timers (id = 27 << 16 | message id), traced as the look engine does.
// Start for a duration in ms (ticks rounded up, plus the kernel's tick).
void lk_StartMmiTimer(uint32_t timer_id, uint32_t ms);
// Start for exact ticks with the kernel flag; `ms` is what the trace shows.
void lk_StartMmiTimerTicks(uint32_t timer_id, uint32_t ticks, uint8_t flag, uint32_t ms);
void lk_StopMmiTimer(uint32_t timer_id);

// The event store: keeps the current event for a later replay.
void lk5_0StoreMsg();

// Context stacks: selector 0 in-call, 1 no-call, 2 the stack of the call
// situation, 3 the current context.
void lk6_0StoreContext(uint8_t selector, uint8_t navigation_flag);
void lk6_ClearOneContext(uint8_t selector);
void lk6_2ClearContext(uint8_t selector);
// A timer that is started again when the screen's context comes back.
void lk6_StartRestorableTimer(uint32_t timer_id, uint32_t ms);

void generate_key_tone(uint8_t tone);
void lk4_SetAMRVolume(uint8_t volume);
void lk_SetKeyboardConfig(uint8_t configuration);
// The one-character text of digit-row index n (a space beyond the row).
const char* lk2_40DigitToString(uint8_t index);

// Display items: the power-on animation has finished; the second byte of
// the image-animation state; a key is held; its release was taken; the
// battery information display is pending.
extern uint8_t gv_lk_PowerOnAnimationDone;
extern uint8_t gv_lk_AnimationByte;
uint8_t lk_GetKeyHeldFlag();
void lk_SetKeyReleaseTaken(uint8_t taken);
uint8_t lk_IsBatteryInfoPending();
