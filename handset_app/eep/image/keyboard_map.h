// The keyboard map of the KEYBOARD settings section: the logical key of
// each keypad code 0..30 (0..9 digits, 10..29 function keys, 30 the dual
// key, 31 no key), after the section's 8-byte header. The built-in map is
// also the section's default.
#pragma once

#include <cstdint>

namespace eep {

constexpr int kKeyboardMapOffset = 8;
constexpr int kKeyboardMapCodes = 31;
constexpr uint8_t kDefaultKeyboardMap[kKeyboardMapCodes] = {
    31, 0, 1, 2, 20, 30, 15, 28, 3, 4, 5, 21, 24, 25, 27, 6,
    7, 8, 10, 12, 22, 31, 18, 9, 19, 11, 13, 26, 31, 23, 16,
};

}  // namespace eep
