// Least forms of the look services the opcode families call.
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"

#include "handset_app/MMI/look/srce/lk2sub.h"

uint8_t gv_lk_PowerOnAnimationDone = 0;
uint8_t gv_lk_AnimationByte = 0;

uint8_t lk_GetKeyHeldFlag() { return 0; }
void lk_SetKeyReleaseTaken(uint8_t) {}
uint8_t lk_IsBatteryInfoPending() { return 0; }
