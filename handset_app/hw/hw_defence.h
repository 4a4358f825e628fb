// Defence codes of the hardware layer: the hardware start (pmu_IST and the
// board revision) and the sleep vote.
#pragma once

#include <cstdint>

// ---- pmu_IST (blocking, the arm non-blocking) ----------------------------------
constexpr uint32_t kHwDefThread = 0x2e020001;   // the thread or its wake-up pipe not made
constexpr uint32_t kHwDefPmuOpen = 0x2e020100;  // /dev/pmu not opened
constexpr uint32_t kHwDefPmuPoll = 0x2e020103;  // a failed wait on /dev/pmu
constexpr uint32_t kHwDefPmuArm = 0x2e020500;   // the notification not armed

// ---- Board revision (non-blocking) -------------------------------------------
constexpr uint32_t kHwDefAdcOpen = 0x3d02ff00;  // /dev/auxadc5 not opened
constexpr uint32_t kHwDefAdcRead = 0x3d02ff01;  // a sample not read

// ---- Sleep vote (the open blocking, the controls non-blocking) ---------------
constexpr uint32_t kDpwDefOpen = 0x3b000000;    // /dev/comctl not opened
constexpr uint32_t kDpwDefAllow = 0x3b000300;   // sleep not allowed
constexpr uint32_t kDpwDefForbid = 0x3b000400;  // sleep not forbidden
