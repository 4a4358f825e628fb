// The association procedure's state that the network supervisor shares:
// the progress code of the running step, the procedure's start time, the
// cancel flags the user's cancel sets, the cancel-done flag and the
// profile in use. Single words, read and written by several tasks.
#pragma once

#include <atomic>
#include <cstdint>

// Progress codes of the start-up steps.
inline constexpr int kWifiProgressFindingAp = 1;
inline constexpr int kWifiProgressWaitEap = 4;
inline constexpr int kWifiProgressEapInit = 5;
inline constexpr int kWifiProgressIpAddress = 6;
inline constexpr int kWifiProgressRouter = 10;

extern std::atomic<int> gv_wifi_ProgressCode;
extern std::atomic<long> gv_wifi_ProcStartTime;  // seconds
extern std::atomic<int> cancelassoc;
extern std::atomic<int> cancelip;
extern std::atomic<int> canceldhcp;
extern std::atomic<int> cancelrouter;
extern std::atomic<int> gv_wifi_EapAbort;
// 1 while no procedure runs (or the cancelled one has ended).
extern std::atomic<int> gv_wifi_CancelDone;
extern std::atomic<uint32_t> gv_wifi_ProfileIndex;

// The network being joined, as the progress line needs it: whether one
// exists, its EAP and tunnelled method codes.
struct WifiCandidateView {
  bool present = false;
  uint8_t eap_method = 0;
  uint8_t tunneled_method = 0;
};
// The current network: whether one exists and its DHCP setting.
struct WifiCurrentView {
  bool present = false;
  uint16_t dhcp = 0;
};
WifiCandidateView wifi_CandidateView();
WifiCurrentView wifi_CurrentView();
void wifi_SetCandidateView(const WifiCandidateView& view);
void wifi_SetCurrentView(const WifiCurrentView& view);

// The SSID of the joined network (NUL-terminated, at most 32 characters).
inline constexpr int kWifiSsidMax = 32;
void wifi_GetCurrentSsid(char out[kWifiSsidMax + 1]);
void wifi_SetCurrentSsid(const char* ssid);

// Sleeps on the board clock, returning early once the kernel stops.
void wifi_Sleep(unsigned seconds);
