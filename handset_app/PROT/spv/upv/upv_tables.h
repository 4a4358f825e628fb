// The supervisor utilities' tables, generated at build time from data/upv:
// the alphabetical weights of the characters 0x000A to 0x044F and the
// handset language codes of the SIM toolkit's ISO 639 letters.
#pragma once

#include <cstddef>
#include <cstdint>

// Sorted by ascending character; weight: high nibble the keypad digit, low
// 12 bits the alphabetical rank (equal for capital and small letters).
struct UpvWeightRow {
  uint16_t character;
  uint16_t weight;
};
extern const UpvWeightRow kUpvPccWeights[];
extern const size_t kUpvPccWeightCount;

// Two lower-case ISO 639 letters and the handset's language code; a code
// appears once, letters may stand for two codes (the first row wins).
struct UpvStkLanguage {
  char letters[2];
  uint8_t code;
};
extern const UpvStkLanguage kUpvStkLanguages[];
extern const size_t kUpvStkLanguageCount;
