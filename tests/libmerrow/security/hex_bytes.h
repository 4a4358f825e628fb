// Bytes from hexadecimal text, for the known-answer tables.
#pragma once

#include <string>
#include <vector>

namespace security_test {

// Other characters are skipped, even between the two digits of a byte, and an unpaired last digit
// is dropped: "4c 1" gives the single byte 0x4c.
inline std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> out;
  // Negative while no first digit is waiting.
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<unsigned char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

}  // namespace security_test
