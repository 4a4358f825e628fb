// Device management's calls into the kit: requests, proxies, timers,
// settings and the MMC interaction, installed at the kit's start.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {
struct IProxy;
}

// Fills gMmcNeighbours, the core's MmcContentProcess and MmcContinue, the
// request manager's MmcTakeDocument and browser timer 15.
void MmcPortingInstall();

// The ids device management holds for kit handles (tests).
uint32_t MmcActionId(HZN32MID action);
HZN32MID MmcActionOf(uint32_t id);
uint32_t MmcProxyId(reqman::IProxy* proxy);
reqman::IProxy* MmcProxyOf(uint32_t id);
// The child interaction type of the MMC pages.
inline constexpr int kMmcChild = 2;
