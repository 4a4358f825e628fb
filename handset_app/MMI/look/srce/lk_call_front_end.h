// The hooks through which the look engine reaches the call control front
// end, which sits above it: one small table, each entry with a default
// doing the least (nothing sent, no call, the call screen takes no
// expiry). The front end and the call module set their entries at start
// with a static LkCallFrontEndRegistration.
#pragma once

#include <cstdint>

// A key's edge, as the front end's key entry takes it.
enum : uint8_t {
  kLkKeyPress = 0,
  kLkKeyRelease = 1,
};

struct LkCallFrontEndHooks {
  // The front end's indicators (25 and 39).
  void (*CallMgr_SetIndicator)(uint8_t indicator, uint8_t value);
  // The front end's timer tick (its lamp message of the tick's sub type).
  void (*CallMgr_SendTick)();
  // Whether the user has a call.
  uint8_t (*CallMgr_HasOwnCall)();
  // A key going down or coming up (`edge`), with the event's key type and
  // key value: the one road of the keys to the call module.
  void (*CallMgr_Key)(uint8_t edge, uint8_t key_type, uint8_t key_value);
  // The call screen's step of its moving texts on MMI_DISP_TIMER: 1 when
  // the call screen is shown and took the expiry.
  uint8_t (*CallMgr_ScrollStep)();
};

extern LkCallFrontEndHooks gs_lk_CallFrontEnd;

// Sets entries of the table before main runs.
class LkCallFrontEndRegistration {
 public:
  explicit LkCallFrontEndRegistration(void (*install)(LkCallFrontEndHooks& hooks));
};

// The table as the defaults alone give it (tests save, assign and restore).
LkCallFrontEndHooks lk_DefaultCallFrontEnd();
