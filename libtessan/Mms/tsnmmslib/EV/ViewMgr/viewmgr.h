// The view manager's colour names: the names and "#RRGGBB" texts of SMIL
// colour attributes to and from RGB 5-6-5 colours.
#pragma once

#include <cstddef>
#include <cstdint>

struct MmsColourName {
  const char* name;
  const char* value;  // "#RRGGBB"
};
// Generated from data/tsn/mms_colour_names.tsv.
extern const MmsColourName kMmsColourNames[];
extern const size_t kMmsColourNameCount;

// The status of a name outside the table or a digit that is not hexadecimal.
inline constexpr int EInvalidCharacters = 19;

// 0 with the colour; 1 for a null output; 19 for an unknown name or a bad digit.
int GetColorFromColorStr(const uint16_t* text, uint16_t* colour);
// 0 with a new 8-character "#RRGGBB" text (zero-filled); 1 without memory.
int GetColorStrFromColor(uint16_t colour, uint16_t** text);
// Installs both for the presentation parser's SMIL reader and writer.
void vm_BindColourNames();
