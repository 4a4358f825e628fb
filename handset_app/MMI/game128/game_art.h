// The games' art, generated at build time from data/games: the stored
// palettes (brightness level 3), the three glyph tables and the pictures.
#pragma once

#include <cstdint>

#include "handset_app/MMI/game128/gfx.h"

extern const uint16_t kGameStoredPalettes[kGfxPaletteCount][kGfxPaletteSize];
// Glyphs indexed by character code: (cell width - 1) x (cell height - 1)
// bits, rows unpadded, most significant bit first.
extern const uint8_t kGameFont0[128][2];
extern const uint8_t kGameFont1[128][5];
extern const uint8_t kGameFont2[128][7];

// A picture of the art by name, or null.
const uint8_t* game_FindImage(const char* name);
