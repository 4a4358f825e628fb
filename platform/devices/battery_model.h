// The board's battery as the converter sees it: channel 3 gives a count
// on the line through the factory calibration points (the counts read at
// 3200 mV and at 4200 mV).
#pragma once

#include <cstdint>

namespace plat::devices {

constexpr int kBatteryChannel = 3;
constexpr uint16_t kBatteryCountAt3200mV = 400;
constexpr uint16_t kBatteryCountAt4200mV = 600;

// Count for a battery voltage (clamped at 0).
constexpr uint16_t BatteryMvToCount(uint32_t mv) {
  const int64_t span = kBatteryCountAt4200mV - kBatteryCountAt3200mV;
  const int64_t c = kBatteryCountAt3200mV + (static_cast<int64_t>(mv) - 3200) * span / 1000;
  return c < 0 ? 0 : c > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(c);
}
constexpr uint32_t BatteryCountToMv(uint16_t count) {
  const int64_t span = kBatteryCountAt4200mV - kBatteryCountAt3200mV;
  const int64_t mv = 3200 + (static_cast<int64_t>(count) - kBatteryCountAt3200mV) * 1000 / span;
  return mv < 0 ? 0 : static_cast<uint32_t>(mv);
}

}  // namespace plat::devices
