// Look services of the lk2 layer: MMI timer ids and the seven display-timer
// slots, event intake into the current-event record with its class bits,
// the digit row, keyboard configurations, the editor requests, word wrap
// and the services that run scripts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// MMI timer ids: the MMI process in bits 16..23, message ids 0x3600..0x364A.
constexpr uint32_t LkMmiTimerId(uint8_t low) { return static_cast<uint32_t>(PID_MMI) << 16 | 0x3600u | low; }
constexpr uint32_t kLkAutoLockTimer = MMI_AUTO_LOCK_TIMER;
// True for a timer id of the MMI scheme.
constexpr bool LkIsMmiTimer(uint32_t id) { return (id & 0xFFFFFF00u) == LkMmiTimerId(0); }

// Starts and stops an MMI timer on the MMI task, with the SPV traces: for
// milliseconds (taken up to the next tick, plus the kernel's tick), or for
// exact ticks with the kernel flag (`ms` is what the trace shows).
void lk_StartMmiTimer(uint32_t timer_id, uint32_t ms);
void lk_StartMmiTimerTicks(uint32_t timer_id, uint32_t ticks, uint8_t flag, uint32_t ms);
void lk_StopMmiTimer(uint32_t timer_id);

// The look engine's watchdog. lk_StartWatchdogTimer sets the watchdog flag
// and kicks the board's watchdog; lk_StopWatchdogTimer clears the flag and
// stops MMI_WATCHDOG_TIMER. While the flag is set, each expiry of
// MMI_WATCHDOG_TIMER kicks and starts it again (lk_WatchdogTimerExpired):
// the MMI's watchdog cycle, which lk_StartWatchdogCycle starts with the
// MMI, without a kick of its own.
constexpr uint32_t kLkWatchdogTicks = 256;  // 2 s, and the kernel's tick
constexpr uint32_t kLkWatchdogMs = 2000;
extern uint8_t gv_lk_WatchdogOn;
void lk_StartWatchdogTimer();
void lk_StopWatchdogTimer();
void lk_StartWatchdogCycle();
void lk_WatchdogTimerExpired();

// Display-timer slots 1..7 (0 = no slot).
constexpr uint8_t kLkTimerSlotCount = 7;
void lk2_InitTimerList();
// The lowest free slot, taken; 0 when all seven are taken.
uint8_t lk2_GetTimer();
void lk2_EndTimer(uint8_t slot);
void lk2_StartTimer(uint8_t slot, uint32_t ms);
void lk2_StopTimer(uint8_t slot);
// The timer id a slot runs under (0x1B362E for slot 1 ... 0x1B3634 for 7);
// 0 for slot 0 or above 7.
uint32_t lk2_GetTimerIdOfSlot(uint8_t slot);
// The slot of a timer id, 0 when it is no slot's.
uint8_t lk2_GetSlotOfTimerId(uint32_t timer_id);
// Whether a slot is taken (tests and the restore procedures).
bool lk2_IsTimerTaken(uint8_t slot);

// Event intake.
// Fills the event record from what the task loop delivered.
void lk2_30SaveMessage(LkEvent* event, const RtkReceived* received);
// The class bit of the event's message id.
uint8_t lk2_34GetMsgType(const LkEvent* event);
// 1 for the SIM toolkit indications that interrupt a module wait.
uint8_t lk_IsStkInterruptInd(const LkEvent* event);

// The one-character text of the digit row at the index (17 characters:
// blank, 1..9, 0, *, #, p, w, +, ?); a blank beyond it. The text lives in one
// static buffer that the next call overwrites.
const char* lk2_40DigitToString(uint8_t index);

// Keyboard configurations (1..10) requested from the editor process.
void lk_SetKeyboardConfig(uint8_t configuration);
uint8_t lk_GetKeyboardConfig();
// The digit keys (with * and #) set to report their releases, as in
// configuration 4, whatever configuration is on record: the editor process
// gives them another class when an editor ends.
void lk_SendDigitReleaseConfig();
// The editor kind the edit opcodes set (configuration 5 depends on it).
extern uint8_t gv_lk_EditorKind;

// Editor requests to EDP.
void lk2_SendEndEditorReq(uint8_t editor_id);
void lk2_SendChangeEditorStateReq(uint8_t editor_id, uint8_t state);

// Script services.
// Runs a script to its first wait or end and puts the interrupted
// interpreter state back.
uint8_t lk2_RunNestedScript(const MccRecord* script, const char* text);
// Posts MMI_TEST_TIMER_IND with the value to the MMI itself.
void lk2_PostMmiSelfMsg(uint16_t value);
// Word-wraps a text into consecutive lines of 16 characters padded with
// blanks, followed by a NUL; as many whole lines as `size` has room for
// with the NUL. Returns the number of lines.
constexpr size_t kLkWrapLineChars = 16;
size_t lk2_41ConvertToWordBuffer(const char* text, char* out, size_t size);
// The value of a string of decimal digits, modulo 65536.
uint16_t lk2_DecimalToNumber(const char* digits);
