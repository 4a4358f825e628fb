// Least forms of the look services the opcode families call.
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

uint8_t gv_lk_PowerOnAnimationDone = 0;
uint8_t gv_lk_AnimationByte = 0;

void lk_StartMmiTimerTicks(uint32_t timer_id, uint32_t ticks, uint8_t flag, uint32_t ms) {
  RtkStartTimer(timer_id, Rtk06_3DetermineTaskNumber(PID_MMI), ticks, flag);
  upv2_0SpvTrace("\tMMI - MC_LK_START_TIMER(%ld,%ld)", static_cast<long>(timer_id), static_cast<long>(ms));
}

void lk_StartMmiTimer(uint32_t timer_id, uint32_t ms) { lk_StartMmiTimerTicks(timer_id, RtkMsToTicks(ms), 0, ms); }

void lk_StopMmiTimer(uint32_t timer_id) {
  RtkStopTimer(timer_id);
  upv2_0SpvTrace("\tMMI - MC_LK_STOP_TIMER(%ld)", static_cast<long>(timer_id));
}

void lk5_0StoreMsg() {}
void lk6_0StoreContext(uint8_t, uint8_t) {}
void lk6_ClearOneContext(uint8_t) {}
void lk6_2ClearContext(uint8_t) {}
void lk6_StartRestorableTimer(uint32_t timer_id, uint32_t ms) { lk_StartMmiTimer(timer_id, ms); }
void generate_key_tone(uint8_t) {}
void lk4_SetAMRVolume(uint8_t) {}
void lk_SetKeyboardConfig(uint8_t) {}

const char* lk2_40DigitToString(uint8_t index) {
  static constexpr char kRow[] = " 1234567890*#pw+?";
  static char text[2];
  text[0] = index < sizeof kRow - 1 ? kRow[index] : ' ';
  text[1] = '\0';
  return text;
}

uint8_t lk_GetKeyHeldFlag() { return 0; }
void lk_SetKeyReleaseTaken(uint8_t) {}
uint8_t lk_IsBatteryInfoPending() { return 0; }
