// Helpers of the Q.931 tests: octets from hex text, and the parsed or built
// message as hex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"

namespace q931_testing {

inline std::vector<uint8_t> Octets(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string Hex(const uint8_t* octets, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[octets[i] >> 4];
    s += kDigits[octets[i] & 15];
  }
  return s;
}

// A message record on the heap (it is over 2 KB), so that ASan sees any
// write past its end.
inline std::unique_ptr<EmQ931Msg> NewMsg() { return std::make_unique<EmQ931Msg>(); }

// Parses the octets from a buffer of exactly their size.
inline uint32_t Parse(EmQ931Msg* msg, const std::vector<uint8_t>& octets) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[octets.size() ? octets.size() : 1]);
  for (size_t i = 0; i < octets.size(); ++i) exact[i] = octets[i];
  return EmQ931ParseMessage(msg, exact.get(), static_cast<int>(octets.size()));
}

// Builds into a buffer of 4096 octets; the hex of what was written, or
// "error 0x..." when the build failed.
inline std::string Build(EmQ931Msg* msg, int size = 4096) {
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  int length = size;
  uint32_t rc = EmQ931BuildMessage(msg, buffer.data(), &length);
  if (rc != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08x", rc);
    return text;
  }
  return Hex(buffer.data(), static_cast<size_t>(length));
}

inline std::string Lower(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace q931_testing
