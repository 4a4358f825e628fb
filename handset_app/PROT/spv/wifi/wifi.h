// The Wi-Fi supervisor WIFI (process 39, task 15): the network
// supervisor's Wi-Fi requests and the start-up chain (association, IP
// address, router, then the hand-over to provisioning) with its progress
// reports to the MMI.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

inline constexpr uint8_t kWifiModule = 0x27;
inline constexpr uint16_t kWifiScanListSize = 3984;
inline constexpr uint16_t kWifiProvCnfSize = 16;
inline constexpr uint32_t kWifiLinkCheckTicks = 256;
// The network entry of the association request (from byte 12).
inline constexpr size_t kWifiEntryAt = 12;
inline constexpr size_t kWifiEntrySize = 124;
inline constexpr size_t kWifiEntryPrivacyAt = 4;
inline constexpr size_t kWifiEntrySsidAt = 5;
inline constexpr int kWifiJoinAttempts = 5;

extern const RtkTransition s_wifi_Idle[];

// The process's start: its instance, the link quality cleared, and WIFI's
// parts the WLAN library calls (wireless events, scan elements, the DHCP
// client's lease and server address) installed.
void wifi0_0Init(void);
void wifi_InstallLibraryHooks();
// Seconds the failure screen holds after a PEAP-GTC failure.
#include <atomic>
extern std::atomic<int> xsup_wait_time;
