#include "handset_app/din/watchdog.h"

#include <fcntl.h>

#include <atomic>

#include "handset_app/din/din3_defense.h"
#include "platform/board/dev_io.h"

namespace {

constexpr unsigned long kWdtEnable = 0x5780;
constexpr unsigned long kWdtDisable = 0x5781;
constexpr unsigned long kWdtKick = 0x5782;
constexpr unsigned long kWdtForceReset = 0x5783;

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
  int fd = plat_open("/dev/watchdog", O_RDWR | O_CLOEXEC);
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
