// The screen-script interpreter: its loop over `s_me`, script start and
// reset, the call stack, the interpreter's own opcodes (MCC_ZERO_S,
// MCC_START), its traces and the script-name history.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"

// Defences of the interpreter (blocking unless said otherwise).
constexpr uint32_t kLkDefCallStackFull = 0x86010300;
constexpr uint32_t kLkDefUnknownState = 0x86010301;    // non-blocking
constexpr uint32_t kLkDefUnbuiltOpcode = 0x86010302;   // non-blocking
constexpr uint32_t kLkDefRecordLimit = 0x86010303;     // non-blocking
// Records one run of the interpreter may execute before it gives the
// script up (a loop of jumps that never waits).
constexpr uint32_t kLkRecordLimit = 100000;

// Console flags: "mccprint" and "mccfprint", set from the console's task
// and read by the MMI's.
extern std::atomic<uint8_t> gv_mcc_print_flag;
extern std::atomic<uint8_t> gv_mcc_func_print_flag;
void mcc_TogglePrintFlag();
void mcc_ToggleFuncPrintFlag();

// Runs the interpreter on s_me; returns the last handler's result.
uint8_t lk_RunInterpreter();
// Starts a script (null does nothing, result 0) with an optional text for
// the edit buffer and runs it.
uint8_t lk2_12start_menu_edit_fsm(const MccRecord* script, const char* text);
// Abandons the running script: state 0, fresh edit buffer.
void lk2_11init_menu_edit_fsm();
// The state byte of s_me.
uint8_t get_current_me_state();

// Moves the cursor to the record after the current one.
inline void lk_NextRecord(LkMeState* me) { ++me->p_mcc; }
// A handler's end that goes on at the next record.
inline uint8_t lk_Advance(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}
// A handler's end that waits in `state` for events of the classes of
// `event_mask`.
inline uint8_t lk_Wait(LkMeState* me, uint8_t state, uint16_t event_mask) {
  me->state = state;
  me->event_mask = event_mask;
  return MCC_TAKEN;
}
// Ends the script: state 0, every event class, result 1 for the caller.
void lk_EndScript(LkMeState* me);

// Call stack: pushes {caller, branch-taken flag}. On a full stack reports
// the blocking defence once and abandons the script; false then, and the
// handler returns MCC_TO_ROOT.
bool lk_PushCall(LkMeState* me, const MccRecord* caller);
// Pops the newest entry into *caller (restoring the branch-taken flag);
// false at depth 0.
bool lk_PopCall(LkMeState* me, const MccRecord** caller);

// The default handler of an opcode without one: a defence and the script
// abandoned (result 2).
uint8_t lk_UnbuiltOpcode(LkMeState* me, uint8_t opcode);
// Calls the handler of the state; a state without a handler ends the
// script with a defence (result 2).
uint8_t lk_CallMccHandler(uint8_t state, LkMeState* me);

// Script-name history of MCC_TRACKING_MCC (100 names).
constexpr unsigned kLkMccHistorySize = 100;
void lk8_TrackMcc(const char* name);
void lk8_DispMccHistory();
void lk8_ClearMccHistory();
// The history's entries from the oldest, for tests and the console.
unsigned lk8_MccHistoryNames(const char* out[kLkMccHistorySize]);

// Adds the console commands "mccprint", "mccfprint" and "disp_mcc".
void lk8_AddConsoleCommands();

// Hook of the console's symbol table lookup (the record's address).
using LkRecordLookup = void (*)(const void* record);
void lk_SetRecordLookup(LkRecordLookup lookup);
