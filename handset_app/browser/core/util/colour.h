// Colour texts of markup and style sheets as 24-bit values 0xRRGGBB: the
// hexadecimal forms, "rgb(" with numbers or percentages, and 140 names.
#pragma once

#include <cstdint>

struct ColourName {
  const char* name;
  uint32_t value;
};

inline constexpr int kColourNameCount = 140;
// Sorted by name; generated from data/browser/colours.tsv.
extern const ColourName kColourNames[kColourNameCount];

int ColorParse(const char* text, uint32_t* value);
int ColorLookupName(const char* text, uint32_t* value);
uint32_t ColorComponent(const char* text);
uint8_t HexPairToByte(char high, char low);
