// libFuzzer target: a DHCP reply with its options, as the client receives
// it while it selects: the fuzzer's bytes are the message (its transaction
// id and hardware address made the client's own, so the options are read);
// every option is then asked for in one of the value kinds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "tests/fuzz/seed_dir.h"

namespace {

constexpr uint8_t kMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x50};
constexpr uint32_t kXid = 0x1234ABCD;

// An OFFER of 10.44.1.50 with the options the client reads.
std::string Offer() {
  std::vector<uint8_t> m(kDhcpOptionsAt, 0);
  m[0] = 2, m[1] = 1, m[2] = 6;
  m[4] = 0x12, m[5] = 0x34, m[6] = 0xAB, m[7] = 0xCD;
  m[16] = 10, m[17] = 44, m[18] = 1, m[19] = 50;
  std::memcpy(&m[28], kMac, 6);
  m[236] = 0x63, m[237] = 0x82, m[238] = 0x53, m[239] = 0x63;
  const std::vector<uint8_t> options = {53, 1, 2, 54, 4, 10, 44, 1, 1, 51, 4, 0, 0, 14, 16, 1, 4, 255, 255,
                                        255, 0, 3, 4, 10, 44, 1, 1, 6, 8, 10, 44, 1, 1, 8, 8, 8, 8, 15, 4,
                                        'l', 'a', 'n', 0, 58, 4, 0, 0, 7, 8, 59, 4, 0, 0, 12, 0x4E, 0, 255};
  m.insert(m.end(), options.begin(), options.end());
  return std::string(m.begin(), m.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::memcpy(wlcd.mac, kMac, sizeof kMac);
  wldhcp_set_log_level(0);
  WriteSeedsInto(*argc, *argv, {Offer()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> m(data, data + size);
  if (m.size() >= kDhcpOptionsAt) {
    m[4] = kXid >> 24, m[5] = kXid >> 16 & 0xFF, m[6] = kXid >> 8 & 0xFF, m[7] = kXid & 0xFF;
    std::memcpy(&m[28], kMac, sizeof kMac);
  }
  wldhcp.raw = 0;
  wldhcp.xid = kXid;
  wldhcp.state = WLDHCP_SELECTING;
  wldhcp.sson_option = m.empty() ? 0 : 128 + m[0] % 127;
  wldhcp_receive_bytes(m.data(), m.size());
  alignas(4) uint8_t value[256];
  // Each option in one of the kinds, which the input's first byte turns.
  constexpr int kKinds[] = {WLDHCP_BYTE, WLDHCP_16, WLDHCP_32, WLDHCP_ADDR, WLDHCP_ADDR_LIST, WLDHCP_TEXT};
  const int turn = m.empty() ? 0 : m[0];
  for (int code = 1; code < 255; ++code) {
    size_t count = sizeof value;
    wldhcp_get_option(m.data(), m.size(), static_cast<uint8_t>(code), kKinds[(code + turn) % 6], value, &count);
  }
  return 0;
}
