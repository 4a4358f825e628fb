// Defence codes of the clock process CLK.
#pragma once

#include <cstdint>

constexpr uint32_t kClkDefStartTime = 0x3e010000;   // time of day not set from the clock (blocking)
constexpr uint32_t kClkDefSwitch = 0x3e010400;      // an interrupt switch other than 0 or 1
constexpr uint32_t kClkDefUnexpected = 0x3e0100ff;  // a message CLK does not handle
constexpr uint32_t kClkDefSetTime = 0x3e012300;     // time of day not set by a clock write
// A request too short for its layout, or a date in a request or a saved
// block that is no date (non-blocking; the value is left unchanged).
constexpr uint32_t kClkDefBadRequest = 0x3e010500;
