#include "handset_app/PROT/spv/wifi/wifi_procedure.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/clock.h"


std::atomic<int> gv_wifi_ProgressCode{0};
std::atomic<long> gv_wifi_ProcStartTime{0};
std::atomic<int> cancelassoc{0};
std::atomic<int> cancelip{0};
std::atomic<int> canceldhcp{0};
std::atomic<int> cancelrouter{0};
std::atomic<int> gv_wifi_EapAbort{0};
std::atomic<int> gv_wifi_CancelDone{1};
std::atomic<uint32_t> gv_wifi_ProfileIndex{0};

namespace {
std::mutex g_mu;
WifiCandidateView g_candidate;
WifiCurrentView g_current;
char g_ssid[kWifiSsidMax + 1] = {};
}  // namespace

WifiCandidateView wifi_CandidateView() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_candidate;
}
WifiCurrentView wifi_CurrentView() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_current;
}
void wifi_SetCandidateView(const WifiCandidateView& view) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_candidate = view;
}
void wifi_SetCurrentView(const WifiCurrentView& view) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_current = view;
}

void wifi_GetCurrentSsid(char out[kWifiSsidMax + 1]) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::memcpy(out, g_ssid, sizeof g_ssid);
}
void wifi_SetCurrentSsid(const char* ssid) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::memset(g_ssid, 0, sizeof g_ssid);
  if (ssid != nullptr) std::strncpy(g_ssid, ssid, kWifiSsidMax);
}

void wifi_Sleep(unsigned seconds) {
  const plat::board::Nanos until = plat::board::Clock::Now() + static_cast<plat::board::Nanos>(seconds) * plat::board::kSeconds;
  while (!RtkStopping()) {
    const plat::board::Nanos rest = until - plat::board::Clock::Now();
    if (rest <= 0) return;
    // A virtual clock may stand still while the kernel stops: its time is
    // looked at between short real waits.
    if (plat::board::Clock::IsVirtual()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else plat::board::Clock::SleepFor(std::min<plat::board::Nanos>(rest, 100 * plat::board::kMillis));
  }
}
