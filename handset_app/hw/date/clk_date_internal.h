// The small offset helpers the date files share.
#pragma once

#include <cstdint>

#include "handset_app/hw/date/clk_date.h"

namespace clk_detail {

inline uint32_t Quarters(UtcOffset o) { return (o >> kClkOffsetShift) & kClkOffsetQuarterMask; }

inline bool ValidOffset(UtcOffset o) {
  uint32_t q = Quarters(o);
  return (o & kClkOffsetWest) ? q <= kClkMaxQuartersWest : q <= kClkMaxQuartersEast;
}

}  // namespace clk_detail
