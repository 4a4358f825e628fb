// Defence codes of the watchdog service, all blocking.
#pragma once

#include <cstdint>

constexpr uint32_t kWdtDefOpen = 0x3d021c00;        // /dev/watchdog not opened
constexpr uint32_t kWdtDefControl = 0x3d021d01;     // a kick, enable or disable refused
constexpr uint32_t kWdtDefForceReset = 0x3d021e01;  // the forced reset refused
