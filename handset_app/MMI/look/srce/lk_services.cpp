// The look service table and the least forms of its entries.
#include "handset_app/MMI/look/srce/lk_services.h"

namespace {

uint8_t NoRouting() { return 0; }
void Nothing() {}
uint8_t NotModuleReply(const LkEvent*, const MccRecord*) { return 0; }
uint32_t NoConnection() { return 0; }

constexpr LkLookServices kLeastForms = {
    .lk1_1rout_fsm = NoRouting,
    .lk1_3root_fsm = Nothing,
    .lk1_4idle_screen = Nothing,
    .lk_InitModules = Nothing,
    .lk_IsModuleReply = NotModuleReply,
    .pap_GetConnectionWord = NoConnection,
};

}  // namespace

constinit LkLookServices gs_lk_Services = kLeastForms;

LkServiceRegistration::LkServiceRegistration(void (*install)(LkLookServices& services)) {
  if (install != nullptr) install(gs_lk_Services);
}

LkLookServices lk_LeastFormServices() { return kLeastForms; }
