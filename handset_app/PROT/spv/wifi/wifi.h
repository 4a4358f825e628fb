// The Wi-Fi supervisor WIFI (process 39, task 15): the network
// supervisor's Wi-Fi requests and the start-up chain (association, IP
// address, router, then the hand-over to provisioning) with its progress
// reports to the MMI.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

inline constexpr uint8_t kWifiModule = 0x27;
inline constexpr uint16_t kWifiScanListSize = 3984;
inline constexpr uint16_t kWifiProvCnfSize = 16;
inline constexpr uint32_t kWifiLinkCheckTicks = 256;

extern const RtkTransition s_wifi_Idle[];
