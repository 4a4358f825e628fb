/*
 * Draws a text straight onto page 0 and turns its ink into other colours. For a colour other than
 * black or white, the text is drawn first, its rectangle recoloured next, and the page invalidated
 * last, since the first two steps ask for no refresh.
 */
#include "handset_app/MMI/look/srce/toolkit/lk_page_text.h"

#include <cstring>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"

void lk_PageText(int x, int y, int w, int, uint8_t font, const char* text, bool centre, uint8_t ink) {
  const uint16_t width = CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), font);
  if (centre && width < w) x += (w - width) / 2;
  auto lock = lcd_LockScreen();
  lcd_SetTextState(font, 255);
  lcd_SetWorkingScreen(0);
  lk_DrawUtf8Glyphs(x, y, text, ink, 0);
}

void lk_RecolourInk(int x, int y, int w, int h, uint16_t colour) {
  auto lock = lcd_LockScreen();
  for (int j = y; j < y + h && j < kLcdHeight; ++j) {
    for (int i = x; i < x + w && i < kLcdWidth; ++i) {
      if (i < 0 || j < 0) continue;
      uint16_t& p = vScreenMem[j * kLcdWidth + i];
      // The match is exact, so black background pixels change as well and white ink stays.
      if (p == kLkPageInk) p = colour;
    }
  }
}

void lk_InvalidatePage() { lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0); }
