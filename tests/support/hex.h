// Octets as lower-case hex digits, for comparing encodings with vectors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

inline std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char t[3];
  for (uint8_t x : b) {
    std::snprintf(t, sizeof t, "%02x", x);
    s += t;
  }
  return s;
}

}  // namespace test_support
