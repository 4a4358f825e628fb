// The board keys that type a text with multi-tap in the browser's small
// letter mode.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace e2e {

// The key maps of the keys 0 to 9; a letter on the key just pressed is
// preceded by the right key, which commits the pending one.
inline std::vector<std::string> MultiTapKeys(const std::string& text) {
  static const char* const kKeys[10] = {".0,/:;", " 1@_#=", "abc2", "def3", "ghi4", "jkl5", "mno6", "pqrs7", "tuv8",
                                        "wxyz9"};
  std::vector<std::string> keys;
  int last = -1;
  for (char c : text) {
    for (int key = 0; key < 10; ++key) {
      const char* at = std::strchr(kKeys[key], c);
      if (at == nullptr) continue;
      if (key == last) keys.push_back("f13");
      for (long n = 0; n <= at - kKeys[key]; ++n) keys.push_back(std::to_string(key));
      last = key;
      break;
    }
  }
  return keys;
}

}  // namespace e2e
