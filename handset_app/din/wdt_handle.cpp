#include "handset_app/din/wdt_handle.h"

#include <fcntl.h>

#include <atomic>

#include "platform/board/dev_io.h"
#include "platform/devices/watchdog_device.h"

namespace {

std::atomic<int> g_handle{-1};

}  // namespace

bool wdt_OpenHandle() {
  if (g_handle.load() >= 0) return true;
  int fd = plat_open(plat::devices::WatchdogDevice::kNode, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  int expected = -1;
  if (!g_handle.compare_exchange_strong(expected, fd)) plat_close(fd);  // opened meanwhile
  return true;
}

bool wdt_Request(unsigned long request) { return plat_ioctl(g_handle.load(), request, 0) == 0; }

int wdt_Handle() { return g_handle.load(); }

void wdt_Close() {
  int fd = g_handle.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
