// The display toolkit's LCD calls in their least form, the defaults of the
// neighbour services table: the requests on /dev/lcd, the screen memory
// and the working page. Nothing is drawn.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kLcdScreenWidth = 128;
constexpr int kLcdScreenHeight = 128;
constexpr int kLcdScreenPages = 5;
constexpr int kLcdPagePixels = kLcdScreenWidth * kLcdScreenHeight;

// Controls of lcd_Control.
enum : int { kLcdControlBlank = 1, kLcdControlUnblank = 2, kLcdControlLight = 4 };

// The page of vScreenMem that drawing and refreshing use.
extern std::atomic<uint8_t> CurWorkingScreen;
// Five pages of 128 x 128 16-bit pixels, rows of 128; page n from pixel
// n x 16384.
extern uint16_t vScreenMem[kLcdScreenPages * kLcdPagePixels];

namespace hs_lcd {

// Control 1 blanks, 2 shows the display again, 4 switches the light (on
// for a non-zero argument); others do nothing. Failures are not reported.
void Control(int control, int argument);
void SetContrast(unsigned char value);
// Rows y to min(bottom, 128) - 1 of the working page go to the LCD's frame
// buffer and the rectangle is refreshed; nothing when right < x or
// bottom < y.
void RefreshArea(int x, int y, int right, int bottom);
// The page (0 or 1) becomes the working page; nothing is drawn.
void WriteFormattedText(const char* text, int x, int y, int font, int page, int flags);

}  // namespace hs_lcd
