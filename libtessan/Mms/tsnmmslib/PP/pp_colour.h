// The colour names of the SMIL colour attributes. The view manager reads
// and writes them; it installs its routines here at the engine's start.
#pragma once

#include <cstdint>

struct PpColourNames {
  // 0 with the RGB 5-6-5 colour of a name or "#RRGGBB"; 19 when unknown.
  int (*read)(const uint16_t* text, uint16_t* colour) = [](const uint16_t*, uint16_t*) { return 19; };
  // 0 with a new "#RRGGBB" text; 1 when none could be made.
  int (*write)(uint16_t colour, uint16_t** text) = [](uint16_t, uint16_t**) { return 1; };
};

const PpColourNames& pp_ColourNames();
void pp_InstallColourNames(const PpColourNames& names);
