// Shading of the screen under boxes and over washed-out rows.
#include "handset_app/MMI/look/srce/toolkit/lk_shade.h"

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

// The mode 0 mask drops the bits the shift pushes from one channel into the next: white 0xFFFF
// becomes 0x3FFF, then 0x39E7.
uint16_t lk_ShadePixel(uint16_t pixel, uint8_t mode) {
  const auto quarter = static_cast<uint16_t>(pixel >> 2);
  return mode == 0 ? static_cast<uint16_t>(quarter & 0x39E7) : static_cast<uint16_t>(quarter | 0xC618);
}

void lk_ShadeScreen(const LookRect& rect, uint8_t outside, uint8_t mode) {
  auto lock = lcd_LockScreen();
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      uint16_t& p = vScreenMem[y * kLcdWidth + x];
      if (mode == 2) {
        if (inside && ((x + y) & 1) != 0) p = 0xE79A;
        continue;
      }
      // Picks inside pixels when outside is zero and the rest when it is set; mode 2 never gets
      // here and ignores outside.
      if (inside != (outside != 0)) p = lk_ShadePixel(p, mode);
    }
  }
}
