// The GSM 7-bit tables, generated from data/tsn/gsm7_alphabet.tsv.
#pragma once

#include <cstdint>

// A table entry with no character.
inline constexpr uint16_t kTsnGsm7NoChar = 0xFFFF;
inline constexpr uint8_t kTsnGsm7Escape = 0x1B;

struct TsnGsm7Code {
  uint16_t character;
  uint8_t code;
  uint8_t escape;  // 1: sent as the escape followed by the code
};

extern const uint16_t kTsnGsm7Default[128];
extern const uint16_t kTsnGsm7Extension[128];
// Sorted by character.
extern const TsnGsm7Code kTsnGsm7Encode[];
extern const uint16_t kTsnGsm7EncodeCount;
