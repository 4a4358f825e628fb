#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/env/env_common.h"
#include "handset_app/hw/acc/hacd.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"

namespace {

using hen_detail::kEnvHeciMutex;

int Read(unsigned char reg, unsigned char count, unsigned char* out) {
  heci_ReadReq(kEnvHeciMutex, PID_ENV, reg, out, count);
  return 0;
}
void DisableLine(int line) { gpio_DisableInterrupt(static_cast<uint32_t>(line)); }

// The PMU's on-key sources feed the power key to the keypad driver.
void OnKeyReleased(uint8_t) { dkb_OnKeyReleased(); }
void OnKeyPressed(uint8_t) { dkb_OnKeyPressed(); }

}  // namespace

extern "C" void hen_Init(void) {
  hs_InstallServices(HsEnvHandlerLinks{
      .heci_ReadReq = Read,
      .gpio_DisableInterrupt = DisableLine,
      .dkb_InitKeypad = dkb_InitKeypad,
      .dkb_DisableKeypad = dkb_DisableKeypad,
      .hacd_Start = hacd_Start,
      .dsmc0_PowerDownInterface = dsmc0_PowerDownInterface,
      .clk_SaveDateTime = clk_StoreDateTime,
  });
  dkb_InstallLinks({nullptr, nullptr, hen_EndPowerKeyHold});
  heci_SetPmuHandler(plat::devices::kPmuOnKeyReleaseSource, OnKeyReleased);
  heci_SetPmuHandler(plat::devices::kPmuOnKeyPressSource, OnKeyPressed);
}
