// The context opcodes: discard, resume, forget and mark stored screens,
// rebuild a screen from scratch, and keep one copy of the whole screen.
#include "handset_app/MMI/look/srce/lk8_mcc_context.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

// Manages the screens the scripts can go back to. A handler picks a stack and a position from the
// current record's attributes and leaves the stored contexts to the lk6 calls, then either steps
// to the next record or returns MCC_TAKEN with the record unchanged. The pixel copy is a separate
// path: lk_SaveScreen fills one buffer and the restore opcode paints it back, so a second store
// overwrites the first.
uint8_t gv_lk_InitRestoreCount = 0;
uint8_t gv_lk_KeyState[8] = {};
uint8_t gv_lk_SavedScreen[kLkSavedScreenBytes] = {};

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint32_t kNoActionMs = 120000;
constexpr uint8_t kKeyboardDefault = 1;
// Format 6 (RGB 5-6-5, low byte first), bit size 3.
constexpr uint8_t kSavedScreenFormat = 6;
constexpr uint8_t kSavedScreenBitSize = 3;

// A handler must read what it needs from me->p_mcc before calling this, because the record has
// moved on when it returns.
uint8_t Advance(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McClearStoredContext(LkMeState* me) {
  lk6_2ClearContext(kLkStackInCall);
  lk6_2ClearContext(kLkStackNoCall);
  return Advance(me);
}
uint8_t McClearStoredContextInCall(LkMeState* me) {
  lk6_2ClearContext(kLkStackInCall);
  return Advance(me);
}
uint8_t McClearStoredContextNoCall(LkMeState* me) {
  lk6_2ClearContext(kLkStackNoCall);
  return Advance(me);
}

uint8_t McInitDisplayContext(LkMeState*) { return MCC_TAKEN; }

uint8_t McStoreCurscreen(LkMeState* me) {
  lk_SaveScreen(gv_lk_SavedScreen);
  return Advance(me);
}

uint8_t McRestoreCurscreen(LkMeState* me) {
  // The size 32768 still fits the uint16_t cast. The final 0 draws without a refresh, so the page
  // becomes visible here only through the invalidate below, when attribute 1 is 1.
  lk4_8GraphicWindow(0, 0, 0, kLcdWidth, kLcdHeight, static_cast<uint16_t>(kLkSavedScreenBytes),
                     kSavedScreenBitSize, kSavedScreenFormat, gv_lk_SavedScreen, 0, 0);
  if (me->p_mcc->v_attrib1 == 1) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
  return Advance(me);
}

uint8_t McInitRestore(LkMeState* me) {
  tra1_3trace(kTraceId, "MCC_INIT_RESTORE");
  me->state = 0;
  if (gv_mcc_func_print_flag != 0) {
    const MccRecord* r = me->p_mcc;
    std::printf("   %-23s mcc(0x%x) : att1:%d,\tatt2:%d,\tatt3:%d,\tatt4:%d,\tlink:0x%x\r\n", "MCC_INIT_RESTORE",
                r->v_ctrl_code, r->v_attrib1, r->v_attrib2, r->v_attrib3, r->v_attrib4, r->p_link);
  }
  gv_lk_InterruptedState = 0;
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk6_ClearUseScrMemFlag();
  lk6_SetUseScrMemFlag();
  me->noaction_disabled = 0;
  // In the INIT and WAIT states the no-action timer is left as it is; in other states it starts
  // again at two minutes.
  if (gs_look.v_state != MMI_STATE_INIT && gs_look.v_state != MMI_STATE_WAIT) {
    tra1_3trace(kTraceId, "RESTART NOACTION TIMER<INIT>");
    lk_StopMmiTimer(MMI_NO_ACTION_TIMEOUT);
    lk_StartMmiTimer(MMI_NO_ACTION_TIMEOUT, kNoActionMs);
  }
  lk_SetKeyboardConfig(kKeyboardDefault);
  ++gv_lk_InitRestoreCount;
  std::memset(gv_lk_KeyState, 0, sizeof gv_lk_KeyState);
  return Advance(me);
}

uint8_t McResetInitRestore(LkMeState* me) {
  gv_lk_InitRestoreCount = 0;
  return Advance(me);
}

uint8_t McScenBegin(LkMeState* me) { return Advance(me); }

uint8_t McUseScrmem(LkMeState* me) {
  lk6_ClearUseScrMemFlag();
  lk6_SetUseScrMemFlag();
  return Advance(me);
}

uint8_t McSaveCtx(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  // The cast comes before the shift so that the top bit is not shifted into a signed int.
  // Attributes 0x0012 and 0x0034 give 0x00120034.
  me->shortcut_keys = static_cast<uint32_t>(r->v_attrib2) << 16 | r->v_attrib3;
  me->shortcut_script = lk_LinkRecord(r);
  return Advance(me);
}

// With nothing stored, the script simply goes on to the next record, which lets a script place its
// fallback right after this opcode.
uint8_t McRestoreCtx(LkMeState* me) {
  const uint8_t selector = me->p_mcc->v_attrib1;
  const auto state = static_cast<uint8_t>(me->p_mcc->v_attrib2);
  if (lk6_HasStoredContext(selector) == 0) return Advance(me);
  if (selector == kLkStackOfCall) {
    lk6_1RestoreContext(kLkStackOfCall, 0);
  } else {
    // Attribute 2 is a state here, and the result of the lookup is handed on as the position.
    // McClearCtx takes the same attribute as the position itself.
    lk6_1RestoreContext(selector, lk6_IsStateStored(selector, state));
  }
  return MCC_TAKEN;
}

uint8_t McClearCtx(LkMeState* me) {
  const uint8_t selector = me->p_mcc->v_attrib1;
  if (lk6_HasStoredContext(selector) != 0) {
    const uint8_t position = selector == kLkStackOfCall ? 0 : static_cast<uint8_t>(me->p_mcc->v_attrib2);
    lk6_ClearOneContext(selector, position);
  }
  return Advance(me);
}

uint8_t McInitCtx(LkMeState* me) {
  const uint8_t selector = me->p_mcc->v_attrib1;
  if (lk6_HasStoredContext(selector) != 0) lk6_DropTopContext(selector, 0);
  return Advance(me);
}

// The handlers have internal linkage, so this table is what makes them reachable: a new opcode
// needs its pair here.
const LkMccRegistration kContextOpcodes{
    {MCC_CLEAR_STORED_CONTEXT, McClearStoredContext},
    {MCC_CLEAR_STORED_CONTEXT_INCALL, McClearStoredContextInCall},
    {MCC_CLEAR_STORED_CONTEXT_NOCALL, McClearStoredContextNoCall},
    {MCC_INIT_DISPLAY_CONTEXT, McInitDisplayContext},
    {MCC_STORE_CURSCREEN, McStoreCurscreen},
    {MCC_RESTORE_CURSCREEN, McRestoreCurscreen},
    {MCC_INIT_RESTORE, McInitRestore},
    {MCC_RESET_INIT_RESTORE, McResetInitRestore},
    {MCC_SCEN_BEGIN, McScenBegin},
    {MCC_USE_SCRMEM, McUseScrmem},
    {MCC_SAVE_CTX, McSaveCtx},
    {MCC_RESTORE_CTX, McRestoreCtx},
    {MCC_CLEAR_CTX, McClearCtx},
    {MCC_INIT_CTX, McInitCtx},
};

}  // namespace

void lk_SaveScreen(uint8_t out[kLkSavedScreenBytes]) {
  // The lock is held until return, so drawing that takes the same lock cannot change the page
  // halfway through the copy.
  auto lock = lcd_LockScreen();
  for (int i = 0; i < kLcdPagePixels; ++i) {
    // A pixel 0x1234 at index 3 becomes out[6] = 0x34 and out[7] = 0x12, the byte order
    // McRestoreCurscreen names as its format.
    out[2 * i] = static_cast<uint8_t>(vScreenMem[i]);
    out[2 * i + 1] = static_cast<uint8_t>(vScreenMem[i] >> 8);
  }
}
