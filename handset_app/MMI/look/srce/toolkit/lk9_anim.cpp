// The running animations' state.
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"

uint8_t AnimationTimerId = 0;
uint8_t gv_lk_AnimationNumber = 0;
uint8_t AnimIconTimerId = 0;
uint8_t gv_lk_AnimationByte = 0;
