// The context manager: the INCALL and NOCALL stacks of stored screens
// (whole copies of s_me), the restore procedures through which display
// items are detached, rebuilt and discarded with their screen, and the
// five screen-memory save slots. Only the MMI task uses any of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"

constexpr uint8_t kLkContextDepth = 8;
constexpr uint8_t kLkScrMemSlots = 5;
// lk6_IsStateStored: any state.
constexpr uint8_t kLkAnyState = 231;

// Bytes of the caller's record copied at registration: the kind's size,
// never more than the record the caller hands over; a kind this does not
// size is refused (0x8001's record does not fit the data area).
bool lk6_RestoreRecordBytes(uint16_t kind, size_t* bytes);

// A stack of stored contexts; positions 1 (oldest) to count (the top).
struct LkContextStack {
  uint8_t count;
  LkMeState contexts[kLkContextDepth];
};
extern LkContextStack gs_lk_InCallStack;
extern LkContextStack gs_lk_NoCallStack;

struct LkScrMemSlot {
  uint8_t in_use;
  uint8_t spare;
  uint16_t page[kLcdPagePixels];
  uint8_t spare_end[2];
};
extern LkScrMemSlot gs_lk_ScrMem[kLkScrMemSlots];

// The state that the routing stage held aside while it runs (0 outside).
extern uint16_t gv_lk_InterruptedState;

void lk6_0StoreContext(uint8_t selector, uint8_t navigation_flag);
void lk6_1RestoreContext(uint8_t selector, uint8_t position);
void lk6_2ClearContext(uint8_t selector);
void lk6_DropTopContext(uint8_t selector, uint8_t ignored);
void lk6_DiscardContextRecord(LkMeState* context);
// A screen that another took over: its restore procedures cleaned up
// (discarded, reason 3) and its edit buffer released; its timers are the
// new screen's.
void lk6_CleanUpContext(LkMeState* context);
uint8_t lk6_HasStoredContext(uint8_t selector);
uint8_t lk6_IsStateStored(uint8_t selector, uint8_t state);
uint8_t lk6_IsUserWaitStored(uint8_t selector, uint16_t wait_id);
// Selector 3: the live p_mcc; otherwise the one stored at the position
// (0 or beyond the count: the top), null for an empty stack.
const MccRecord* lk6_GetMccPtr(uint8_t selector, uint8_t position);
uint8_t lk6_StackCount(uint8_t selector);

// The context manager's services as the dispatcher and the opcode families
// call them: one table holding the manager's own entries, which a test
// may replace and put back. Selectors: 0 INCALL, 1 NOCALL, 2 the stack of
// the call situation, 3 the live context; position 0 is the top.
struct LkContextServices {
  uint8_t (*lk6_HasStoredContext)(uint8_t selector);
  void (*lk6_1RestoreContext)(uint8_t selector, uint8_t position);
  void (*lk6_0StoreContext)(uint8_t selector, uint8_t flag);
  void (*lk6_ClearOneContext)(uint8_t selector, uint8_t position);
  void (*lk6_2ClearContext)(uint8_t selector);
  uint8_t (*lk6_RunUserHandlers)();  // non-zero: a handler took the event
  uint8_t (*lk6_IsStateStored)(uint8_t selector, uint8_t state);
  uint8_t (*lk6_IsUserWaitStored)(uint8_t selector, uint16_t wait_id);
};
extern LkContextServices gs_lk_ContextServices;

// Restore procedures of the live context. The result is the slot (0..5),
// 0 as well when no slot is free or the kind is refused.
uint8_t lk6_RegisterRestoreProc(uint16_t kind, const void* record, size_t record_bytes, LkRestoreCallback save,
                                LkRestoreCallback restore, LkRestoreCleanUp cleanup);
uint8_t lk6_RegisterRestoreProcEx(uint16_t kind, const void* record, size_t record_bytes, LkRestoreCallback save,
                                  LkRestoreCallback restore, LkRestoreCleanUp cleanup, LkRestoreEventHook hook);
void lk6_ClearRestoreProcs();
void lk6_StartRestorableTimer(uint32_t timer_id, uint32_t ms);
// A 0x1001 procedure without record: its data area with byte 0 set to 1.
void* lk6_look_dsptext_register();
// Event hooks of the live slots; the sum of their answers.
uint8_t lk6_DispatchEventToRestoreProcs(const LkEvent* event);
void lk6_ForgetAnimationTimer(uint8_t timer_id);
void lk6_SetUseScrMemFlag();
void lk6_ClearUseScrMemFlag();
void lk6_TerminateContext(LkMeState* context);
// The user operation of MCC_USER_EVENT_WAIT_S: 0 to 2 store the live
// context (on the stack of the call situation, NOCALL, INCALL) and go on as
// 3, which resets the screen; 4 stores the current event; 6 steps to the
// next record. The interpreter's status.
uint8_t lk6_RunUserOperation(LkMeState* me, uint8_t operation);

// Display relations of images and display texts: the kinds' owners tell
// the manager an item's relation group and rectangle (false: not linked,
// as a hidden text) and how to redraw it alone.
struct LkDisplayRelation {
  bool (*describe)(const void* data, uint8_t* group, int16_t rect[4]);
  void (*display)(void* data);
  // The kind's procedures (lk6_look_dsptext_register registers these).
  LkRestoreCallback save;
  LkRestoreCallback restore;
  LkRestoreCleanUp cleanup;
  LkRestoreEventHook hook;
};
void lk6_SetDisplayRelation(uint16_t kind, LkDisplayRelation relation);

// What the context manager calls of the look engine above it, set once by
// the engine before main runs; an entry left unset does nothing (no
// animation to resume, no editor of the messaging engine open).
struct LkContextEngineCalls {
  void (*store_message)();      // user operation 4: the current event is kept
  bool (*tsn_editor_active)();  // the messaging engine's editor runs
  // Reloads and draws the resumed screen's animation; its frame time in
  // ms, 0 for none.
  uint32_t (*resume_animation)();
  void (*draw_indicator_bar)(uint8_t shown, uint8_t second);
  // The MMS module's key waits resumed on the NOCALL stack.
  void (*mms_post_viewer_msg)(uint8_t message);
  void (*mms_update_msg_box_icon)();
  // The SMS module's band of a long message being sent.
  void (*sms_count_bar)(uint16_t current, uint16_t total);
};
void lk6_SetEngineCalls(const LkContextEngineCalls& calls);
