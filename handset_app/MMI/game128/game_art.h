// The games' art, generated at build time from data/games: the stored
// palettes (brightness level 3), the three glyph tables and the pictures.
#pragma once

#include <cstdint>

// The palettes: six of 182 colours.
constexpr int kGfxPaletteSize = 182;
constexpr int kGfxPaletteCount = 6;

extern const uint16_t kGameStoredPalettes[kGfxPaletteCount][kGfxPaletteSize];
// Glyphs indexed by character code: (cell width - 1) x (cell height - 1)
// bits, rows unpadded, most significant bit first.
extern const uint8_t kGameFont0[128][2];
extern const uint8_t kGameFont1[128][5];
extern const uint8_t kGameFont2[128][7];

// A picture of the art by name, or null.
const uint8_t* game_FindImage(const char* name);
// A sound record by name (the SMAF tag, a spare byte, the SMAF file), or null.
const uint8_t* game_FindSound(const char* name);
