// Stand-ins for the hardware layer that the handset's task bodies call, so
// that the kernel starts with its real tables in a test.
#include <mutex>
#include <vector>

#include "handset_app/hw/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/hw_watchdog.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/handset_app/rtk/hw_fakes.h"

std::atomic<uint16_t> gv_hw_StartRequestId{HARI_ENV_INIT_ON_REQ};

namespace hwfake {
namespace {
std::mutex g_mu;
Calls g_calls;
}  // namespace

Calls Get() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_calls;
}

void Reset() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_calls = Calls{};
}
}  // namespace hwfake

using hwfake::g_calls;
using hwfake::g_mu;

void dpw_OpenPowerControl(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_calls.power_opened = true;
  g_calls.start_task = RtkCurrentTask();
  g_calls.all_waiting_at_start = RtkAllTasksWaiting();
}

void dpw0_1SleepModeForbiden(uint32_t bits) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_calls.sleep_votes.push_back(bits);
}

void din2_29StartWDTTimer(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  ++g_calls.watchdog_starts;
}

extern "C" void din3_0GeneralDefense(uint8_t severity, uint32_t code) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_calls.defences.push_back({severity, code});
}

extern "C" void rtk_ReportKernelError(uint8_t severity, uint32_t code) {
  din3_0GeneralDefense(severity, 0x22000000u | code);
}

extern "C" void hw_InitKernelMutexes(void) {
  for (uint8_t n = 0; n < 27; ++n) RtkInitMutex(n, 1);
}

void RtkOpenTimerDevice() {}
int RtkAckTimer(RtkTimerId) { return RtkOk; }
