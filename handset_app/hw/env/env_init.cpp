#include "handset_app/hw/env/env.h"
#include "handset_app/hw/env/env_common.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"

namespace {

// The PMU's on-key sources feed the power key to the keypad driver.
void OnKeyReleased(uint8_t) { dkb_OnKeyReleased(); }
void OnKeyPressed(uint8_t) { dkb_OnKeyPressed(); }

}  // namespace

extern "C" void hen_Init(void) {
  dkb_InstallLinks({nullptr, nullptr, hen_EndPowerKeyHold});
  heci_SetPmuHandler(plat::devices::kPmuOnKeyReleaseSource, OnKeyReleased);
  heci_SetPmuHandler(plat::devices::kPmuOnKeyPressSource, OnKeyPressed);
}
