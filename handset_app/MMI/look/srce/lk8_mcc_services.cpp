// Least forms of the look services the opcode families call.
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"

// Plain accessors over the shared look state, and a call query that asks the call module about
// three active states in turn, returning 1 at the first non-zero answer and 0 when none matches.
uint8_t gv_lk_PowerOnAnimationDone = 0;

uint8_t lk_GetKeyHeldFlag() { return gs_look.v_KeyHeld; }
void lk_SetKeyReleaseTaken(uint16_t taken) { gs_look.v_KeyReleaseTaken = taken; }
uint16_t lk_GetKeyReleaseTaken() { return gs_look.v_KeyReleaseTaken; }

uint8_t lk_IsAnyCallActive() {
  for (const uint8_t state : {kCalActiveStateA, kCalActiveStateB, kCalActiveStateC}) {
    if (cal_IsAnyCallActive(state) != 0) return 1;
  }
  return 0;
}
