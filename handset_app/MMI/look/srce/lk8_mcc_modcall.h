// The module-call opcodes (MCC_BSRP family, MCC_RSP, MCC_BS, MCC_IP,
// MCC_TASK, MCC_IF chains) and the ways a wait state gives its script up,
// shared by every wait state.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"

// Key codes the waits name.
constexpr uint8_t kLkKeyDigit = 3;
constexpr uint8_t kLkKeySoftkey2 = 9;
constexpr uint8_t kLkKeyEnd = 15;
constexpr uint8_t kLkKeyVolUp = 16;
constexpr uint8_t kLkKeyVolDown = 19;

// Key tones.
constexpr uint8_t kLkToneAccepted = 0x51;
constexpr uint8_t kLkToneRefused = 0x6E;

// Script reset, the common way a wait gives up: with `store_context` the
// screen is first stored on the context stack (selector 2, navigation
// flag 1) so that it comes back after the interruption; then the current
// context is discarded, the interpreter and the edit buffer reset and the
// wait sub-state cleared. Returns 2 (the event goes to the root stage).
uint8_t lk_ScriptReset(LkMeState* me, bool store_context);
// Give way: the same, storing the screen with `selector` (1 in-call stack,
// 2 the stack of the call situation). Returns 2.
uint8_t lk_GiveWay(LkMeState* me, uint8_t selector);
// Drop out: the interpreter and the edit buffer reset without storing the
// screen. Returns 2.
uint8_t lk_DropOut(LkMeState* me);

// The event is a message (not a timer expiry).
inline bool lk_EventIsMessage() { return p_mes.kind == 0; }
// Its message block, null for a timer expiry.
inline RtkMessage* lk_EventMessage() { return p_mes.kind == 0 ? p_mes.message : nullptr; }

// One step of the AMR playback volume (0 to 4), sent to the audio handler;
// the trace names the caller's direction.
void lk_StepAmrPlayVolume(bool up, const char* trace_up, const char* trace_down);
// Writes the AMR playback volume to its settings block when it changed.
void lk_SaveAmrPlayVolume();

// 1 when the event is the reply (confirmation or error) that the module
// call `waiting` expects; the event store's reply check while a script
// waits in MCC_BSRP_S.
uint8_t lk_IsBsrpReply(const LkEvent* event, const MccRecord* waiting);

// UI trace of the look engine.
void lk_UiTrace(const char* text);
