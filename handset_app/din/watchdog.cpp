#include "handset_app/din/watchdog.h"

#include <fcntl.h>

#include <atomic>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/din_defence.h"
#include "platform/board/dev_io.h"
#include "platform/devices/watchdog_device.h"

namespace {

using plat::devices::WatchdogDevice;
constexpr unsigned long kWdtEnable = WatchdogDevice::kEnable;
constexpr unsigned long kWdtDisable = WatchdogDevice::kDisable;
constexpr unsigned long kWdtKick = WatchdogDevice::kKick;
constexpr unsigned long kWdtForceReset = WatchdogDevice::kForceReset;

std::atomic<int> g_handle{-1};

void Control(unsigned long request, uint32_t defence) {
  if (plat_ioctl(g_handle.load(), request, 0) != 0) din3_0GeneralDefense(DIN3_BLOCKING, defence);
}

}  // namespace

extern "C" {

void wdt_Open(void) {
  if (g_handle.load() >= 0) return;
  int fd = plat_open(WatchdogDevice::kNode, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kWdtDefOpen);
    return;
  }
  int expected = -1;
  if (!g_handle.compare_exchange_strong(expected, fd)) plat_close(fd);  // opened meanwhile
}

void din2_29StartWDTTimer(void) { Control(kWdtKick, kWdtDefControl); }
void wdt_Enable(void) { Control(kWdtEnable, kWdtDefControl); }
void wdt_Disable(void) { Control(kWdtDisable, kWdtDefControl); }
void wdt_ForceReset(void) { Control(kWdtForceReset, kWdtDefForceReset); }

}  // extern "C"

int wdt_Handle() { return g_handle.load(); }

void wdt_Close() {
  int fd = g_handle.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
