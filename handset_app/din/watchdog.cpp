#include "handset_app/din/watchdog.h"

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/din_defence.h"
#include "platform/devices/watchdog_device.h"

namespace {

using plat::devices::WatchdogDevice;

void Control(unsigned long request) {
  if (!wdt_Request(request)) din3_0GeneralDefense(DIN3_BLOCKING, kWdtDefControl);
}

}  // namespace

extern "C" {

void wdt_Open(void) {
  if (!wdt_OpenHandle()) din3_0GeneralDefense(DIN3_BLOCKING, kWdtDefOpen);
}

void din2_29StartWDTTimer(void) { Control(WatchdogDevice::kKick); }
void wdt_Enable(void) { Control(WatchdogDevice::kEnable); }
void wdt_Disable(void) { Control(WatchdogDevice::kDisable); }
void wdt_ForceReset(void) { din3_ForceReset(); }

}  // extern "C"
