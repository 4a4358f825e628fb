#include "handset_app/din/din3_defense.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>

#include "handset_app/din/din_defence.h"
#include "handset_app/din/wdt_handle.h"
#include "platform/board/clock.h"
#include "platform/devices/watchdog_device.h"
#include "platform/os/os.h"

namespace {

constexpr plat::board::Nanos kForcedResetDelay = 10 * plat::board::kSeconds;
constexpr unsigned kBlockingBeforeRestart = 3;

std::atomic<uint8_t> g_blocking{0};
std::atomic<Din3Sink> g_sink{nullptr};
std::atomic<Din3Restart> g_restart{nullptr};
// Set while this thread runs the restart: the restart's own reports (its
// sends fail as the system stops) do not start it again.
thread_local bool t_restarting = false;

}  // namespace

extern "C" void din3_0GeneralDefense(uint8_t severity, uint32_t code) {
  if (Din3Sink sink = g_sink.load()) {
    sink(severity, code);
    return;
  }
  if (severity != DIN3_BLOCKING) {
    std::printf("NO_BLOCKING defense: 0x%08X\n", code);
    std::fflush(stdout);
    return;
  }
  // Each report takes its own number, so concurrent reports all count.
  uint8_t before = g_blocking.fetch_add(1);
  plat::os::OpenLog("RTK", LOG_CONS | LOG_NDELAY, LOG_USER);
  plat::os::Syslog(LOG_CRIT, "BLOCKING (%d) defense: 0x%08X", before, code);
  plat::os::CloseLog();
  if (static_cast<uint8_t>(before + 1) > kBlockingBeforeRestart && !t_restarting) {
    t_restarting = true;
    if (Din3Restart restart = g_restart.load()) {
      restart();
    } else {
      din3_RestartHandset();
    }
    t_restarting = false;
  }
}

uint8_t din3_BlockingCount() { return g_blocking.load(); }

Din3Sink din3_SetSink(Din3Sink sink) { return g_sink.exchange(sink); }

Din3Restart din3_SetRestart(Din3Restart restart) { return g_restart.exchange(restart); }

void din3_RestartHandset() {
  plat::os::RequestSystemStop();
  // A stop that does not come in time ends in the board reset.
  plat::board::ScheduleAfter(kForcedResetDelay, [] { din3_ForceReset(); });
}

void din3_ForceReset() {
  if (!wdt_Request(plat::devices::WatchdogDevice::kForceReset)) din3_0GeneralDefense(DIN3_BLOCKING, kWdtDefForceReset);
}
