#include "handset_app/din/watchdog.h"

#include <fcntl.h>

#include <atomic>

#include "handset_app/din/din3_defense.h"
#include "platform/board/dev_io.h"
#include "platform/devices/watchdog_device.h"

namespace {

using plat::devices::WatchdogDevice;
constexpr unsigned long kWdtEnable = WatchdogDevice::kEnable;
constexpr unsigned long kWdtDisable = WatchdogDevice::kDisable;
constexpr unsigned long kWdtKick = WatchdogDevice::kKick;
constexpr unsigned long kWdtForceReset = WatchdogDevice::kForceReset;

constexpr uint32_t kDefOpen = 0x3d021c00;
constexpr uint32_t kDefControl = 0x3d021d01;
constexpr uint32_t kDefForceReset = 0x3d021e01;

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
    din3_0GeneralDefense(DIN3_BLOCKING, kDefOpen);
    return;
  }
  int expected = -1;
  if (!g_handle.compare_exchange_strong(expected, fd)) plat_close(fd);  // opened meanwhile
}

void din2_29StartWDTTimer(void) { Control(kWdtKick, kDefControl); }
void wdt_Enable(void) { Control(kWdtEnable, kDefControl); }
void wdt_Disable(void) { Control(kWdtDisable, kDefControl); }
void wdt_ForceReset(void) { Control(kWdtForceReset, kDefForceReset); }

}  // extern "C"

int wdt_Handle() { return g_handle.load(); }

void wdt_Close() {
  int fd = g_handle.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
