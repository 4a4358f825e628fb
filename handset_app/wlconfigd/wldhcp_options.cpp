// The DHCP client's options: added to a message being built, read from a
// message received, every length bounded by the message.
#include <arpa/inet.h>

#include <cstring>

#include "handset_app/wlconfigd/wldhcp.h"
#include "handset_app/wlconfigd/wldhcp_internal.h"

using wldhcp_detail::Be32;

extern "C" {

int wldhcp_add_option(uint8_t* msg, uint8_t code, int kind, const void* value, size_t count) {
  uint8_t* area = msg + kDhcpOptionsAt;
  size_t at = 0;
  while (at < kDhcpOptionsSize && area[at] != 255) {
    if (area[at] == 0) {
      ++at;
      continue;
    }
    if (at + 1 >= kDhcpOptionsSize) break;
    at += 2u + area[at + 1];
  }
  if (at >= kDhcpOptionsSize) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: Cannot find end of options\n");
    return -1;
  }
  uint8_t data[256];
  size_t len = 0;
  const auto* v = static_cast<const uint8_t*>(value);
  switch (kind) {
    case WLDHCP_BYTE: data[0] = v[0]; len = 1; break;
    case WLDHCP_16: {
      uint16_t x;
      std::memcpy(&x, v, 2);
      x = htons(x);
      std::memcpy(data, &x, 2);
      len = 2;
      break;
    }
    case WLDHCP_32: {
      uint32_t x;
      std::memcpy(&x, v, 4);
      x = htonl(x);
      std::memcpy(data, &x, 4);
      len = 4;
      break;
    }
    case WLDHCP_ADDR: std::memcpy(data, v, 4); len = 4; break;
    case WLDHCP_ADDR_LIST:
      if (count == 0) {
        DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: Empty IP list\n");
        return -1;
      }
      if (count > kDhcpAddrMax) {
        DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: IP list too long\n");
        return -1;
      }
      std::memcpy(data, v, 4 * count);
      len = 4 * count;
      break;
    case WLDHCP_TEXT:
      len = v ? strnlen(reinterpret_cast<const char*>(v), 255) : 0;
      if (len == 0) {
        DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: Empty string\n");
        return -1;
      }
      std::memcpy(data, v, len);
      break;
    case WLDHCP_RAW9: std::memcpy(data, v, 9); len = 9; break;
    default: DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: Unsupported option type.\n"); return -1;
  }
  if (at + 2 + len + 1 > kDhcpOptionsSize) {
    DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: out of room for options\n");
    return -1;
  }
  area[at] = code;
  area[at + 1] = static_cast<uint8_t>(len);
  std::memcpy(area + at + 2, data, len);
  area[at + 2 + len] = 255;
  return 0;
}

int wldhcp_get_option(const uint8_t* msg, size_t size, uint8_t code, int kind, void* value, size_t* count) {
  if (size < kDhcpOptionsAt) return -1;
  const uint8_t* area = msg + kDhcpOptionsAt;
  const size_t n = size - kDhcpOptionsAt;
  size_t at = 0;
  while (at < n && area[at] != 255) {
    if (area[at] == 0) {
      ++at;
      continue;
    }
    if (at + 1 >= n) break;
    const uint8_t len = area[at + 1];
    if (area[at] != code) {
      at += 2u + len;
      continue;
    }
    if (at + 2 + len > n) {
      DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: not enough data for option\n");
      return -1;
    }
    const uint8_t* d = area + at + 2;
    bool ok = false;
    switch (kind) {
      case WLDHCP_BYTE: ok = len == 1; break;
      case WLDHCP_16: ok = len == 2; break;
      case WLDHCP_32:
      case WLDHCP_ADDR: ok = len == 4; break;
      case WLDHCP_ADDR_LIST: ok = len != 0 && len % 4 == 0 && len < 24; break;
      case WLDHCP_TEXT: ok = len != 0; break;
      default: ok = false; break;
    }
    if (!ok) {
      DHCP_LOG(WLCD_LOG_ERROR, "wldhcp: Error: Invalid length for option %d: %d\n", code, len);
      return -1;
    }
    switch (kind) {
      case WLDHCP_BYTE: *static_cast<uint8_t*>(value) = d[0]; break;
      case WLDHCP_16: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(d[0] << 8 | d[1]); break;
      case WLDHCP_32: *static_cast<uint32_t*>(value) = Be32(d); break;
      case WLDHCP_ADDR: std::memcpy(value, d, 4); break;
      case WLDHCP_ADDR_LIST:
        std::memcpy(value, d, len);
        if (count) *count = len / 4u;
        break;
      case WLDHCP_TEXT: {
        // *count is the room, NUL included.
        const size_t room = count && *count ? *count : 1;
        const size_t k = std::min<size_t>(len, room - 1);
        std::memcpy(value, d, k);
        static_cast<char*>(value)[k] = '\0';
        break;
      }
      default: break;
    }
    return 0;
  }
  DHCP_LOG(WLCD_LOG_INFO, "wldhcp: Error: Cannot find option %d\n", code);
  return -1;
}

}  // extern "C"
