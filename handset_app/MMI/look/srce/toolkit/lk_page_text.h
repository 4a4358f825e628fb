// Text and ink on page 0 for the screens that draw straight onto it (the
// organiser's, the calculator's and the unit converter's).
#pragma once

#include <cstdint>

// The ink of the glyphs the text leaves, and the rule line colour.
inline constexpr uint16_t kLkPageInk = 0x0000;
inline constexpr uint16_t kLkPageLineColour = 0x5ACB;
// Glyph rasters: black or white ink over what is drawn.
inline constexpr uint8_t kLkGlyphsOver = 1;
inline constexpr uint8_t kLkGlyphsWhite = 4;

// Text in a rectangle of page 0 (top left, or centred across it).
void lk_PageText(int x, int y, int w, int h, uint8_t font, const char* text, bool centre = false,
                 uint8_t ink = kLkGlyphsOver);
// The ink of a rectangle takes another colour.
void lk_RecolourInk(int x, int y, int w, int h, uint16_t colour);
// The whole screen is redrawn from page 0.
void lk_InvalidatePage();
