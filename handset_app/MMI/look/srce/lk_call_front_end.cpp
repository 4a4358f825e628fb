// The call front end's hooks and their defaults.
#include "handset_app/MMI/look/srce/lk_call_front_end.h"

namespace {

void NoIndicator(uint8_t, uint8_t) {}
void NoTick() {}
uint8_t NoOwnCall() { return 0; }
void NoKey(uint8_t, uint8_t, uint8_t) {}
uint8_t NotTaken() { return 0; }

constexpr LkCallFrontEndHooks kDefaults = {
    .CallMgr_SetIndicator = NoIndicator,
    .CallMgr_SendTick = NoTick,
    .CallMgr_HasOwnCall = NoOwnCall,
    .CallMgr_Key = NoKey,
    .CallMgr_ScrollStep = NotTaken,
};

}  // namespace

// Constant initialisation puts the defaults in place before any constructor runs, so a static
// registration in another file cannot be overwritten by them later.
constinit LkCallFrontEndHooks gs_lk_CallFrontEnd = kDefaults;

LkCallFrontEndRegistration::LkCallFrontEndRegistration(void (*install)(LkCallFrontEndHooks& hooks)) {
  // Entries that install does not assign keep their present function.
  if (install != nullptr) install(gs_lk_CallFrontEnd);
}

LkCallFrontEndHooks lk_DefaultCallFrontEnd() { return kDefaults; }
