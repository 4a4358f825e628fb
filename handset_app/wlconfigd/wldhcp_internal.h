// What the DHCP client's files share: the log line and the big-endian
// read.
#pragma once

#include <cstdint>

#include "handset_app/wlconfigd/wlcd.h"

#define DHCP_LOG(bits, ...) wl_Log(WlModule::kWldhcp, bits, __VA_ARGS__)

namespace wldhcp_detail {

inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace wldhcp_detail
