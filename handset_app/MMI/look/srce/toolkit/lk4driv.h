// LCD device and screen memory: five pages of 128 x 128 16-bit pixels that
// the look engine draws into, /dev/lcd with its mapped frame and requests,
// the refresh request to the screen process HSC and the flush it performs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/din/din3_defense.h"

constexpr int kLcdWidth = 128;
constexpr int kLcdHeight = 128;
constexpr int kLcdPages = 5;
constexpr int kLcdPagePixels = kLcdWidth * kLcdHeight;
constexpr size_t kLcdFrameBytes = kLcdPagePixels * sizeof(uint16_t);
constexpr uint8_t kLcdCursorPage = 4;  // the browser's page; its text cursor refreshes from it
constexpr uint8_t kLcdBackgroundPage = 3;

// Pixels are RGB 5-6-5 in native 16-bit words.
constexpr uint16_t kLcdBlack = 0x0000;
constexpr uint16_t kLcdWhite = 0xFFFF;

// Pixel (x, y) of page n is vScreenMem[n * kLcdPagePixels + y * kLcdWidth + x].
extern uint16_t vScreenMem[kLcdPages * kLcdPagePixels];
// The page the writers draw into. Only the MMI task sets it; a flush names
// its own page.
extern std::atomic<uint8_t> CurWorkingScreen;

// Page selectors of the drawing calls: 0 to 4 are pages 0 to 4, 5 to 7
// page 0; larger ones page 0 as well.
constexpr uint8_t kLcdPageSelector[8] = {0, 1, 2, 3, 4, 0, 0, 0};
constexpr uint8_t lcd_PageOfSelector(uint8_t selector) {
  return selector < sizeof kLcdPageSelector ? kLcdPageSelector[selector] : 0;
}

// Screen memory is drawn by the MMI task and copied by the HSC and ENV
// tasks: every writer and every flush holds this lock.
std::unique_lock<std::recursive_mutex> lcd_LockScreen();

// The MMI's handling of one event is one screen update: while it lasts, a
// flush asked by another task waits for its end (a moment at most), so the
// panel shows what the event drew as a whole, as when the MMI task ran
// before the display's.
class LcdScreenUpdate {
 public:
  LcdScreenUpdate();
  ~LcdScreenUpdate();
  LcdScreenUpdate(const LcdScreenUpdate&) = delete;
  LcdScreenUpdate& operator=(const LcdScreenUpdate&) = delete;
};

// Defences of the LCD set-up (blocking).
constexpr uint32_t kLcdDefOpen = uint32_t{MODULE_DSCR} << 24 | 0x002001;
constexpr uint32_t kLcdDefMap = uint32_t{MODULE_DSCR} << 24 | 0x002002;
static_assert(kLcdDefOpen == 0x45002001 && kLcdDefMap == 0x45002002);

// Controls of lcd_Control.
enum : int { kLcdControlBlank = 1, kLcdControlUnblank = 2, kLcdControlLight = 4 };

// What lcd_DrawBitmap gets: the picture and how to draw it.
struct LcdBitmap {
  uint16_t width;
  uint16_t height;
  uint16_t size;
  uint8_t bit_size;
  uint8_t format;
  const uint8_t* bitmap;
  uint8_t raster;
  uint8_t flag;
};

// Raster mode of the text calls from their option bits; -1: nothing is
// drawn. `run` adds 32 when bit 11 is set (lcd_DrawTextRun).
int lcd_TextRasterMode(uint16_t option_bits, bool run);

extern "C" {

// Opens /dev/lcd, sends the init request and maps the frame; blocking
// defences when the device cannot be opened or mapped, and the program
// goes on. Installs the display calls of the hardware layer.
void lcd_OpenDevice(void);
// The same open without the display calls.
void lcd_OpenFrame(void);
// Unmaps and closes the device (end of the program, tests).
void lcd_CloseDevice(void);

// Asks HSC to refresh a rectangle: the page (keep 0), the working page
// (keep non-zero) or page 4 (page 4). Returns at once.
void lk4_9LcdInvalidate(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t keep, uint8_t page);
void lk4_InvalidateRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t keep);

// Copies rows y0 to y1 - 1 (whole rows) of a page to the mapped frame and
// shows columns x0 to x1 - 1 of them; ends beyond the screen are clamped,
// an empty or reversed rectangle or a start off the screen does nothing.
void lcd_FlushPage(uint8_t page, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
// The same from the working page.
void lcd_FlushRect(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
void lcd_FlushRectA(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
void lcd_FlushRectB(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
void lcd_FlushRectC(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
// HSC's handling of MOBI_LCD_INVALID_REQ: the source page from the
// message (4, the working page when keep is set, else the page byte);
// the working page is never changed.
void lcd_FlushInvalid(int x, int y, int x1, int y1, int keep, int page);
// Shows a rectangle of the frame as it is (inclusive ends); copies nothing.
void lcd_UpdateArea(uint8_t first_row, uint8_t last_row, uint8_t first_column, uint8_t last_column);

// Pages above 4 are refused.
void lcd_SetWorkingScreen(uint8_t page);
void lcd_Control(int code, int value);
void lcd_SetContrast(uint8_t value);

// Draws a picture into the page of the selector (which becomes the
// working page); nothing for a null bitmap.
void lcd_DrawImage(int x, int y, uint16_t width, uint16_t height, uint16_t size, uint8_t bit_size, uint8_t format,
                   uint8_t raster, const uint8_t* bitmap, uint8_t page_selector);
// The writer of the descriptor's format into the working page.
void lcd_DrawBitmap(int x, int y, LcdBitmap descriptor);

// The current font index and the second text-state byte; 255 keeps one.
void lcd_SetTextState(uint8_t font, uint8_t second);
uint8_t lcd_CurrentFont(void);
uint8_t lcd_TextState2(void);
// The 8-bit string request of HSC: pages 0 and 1 only; the page is drawn
// without becoming the working page.
void lcd_DrawString8(const char* text, int x, int y, int font, int page, int option_bits);

// Obsolete entry points: each prints a warning with its name.
void LCDWriteIndCl(void);
void LCDWriteDatCl(void);
void lcd_SetPixelArea(void);
void lcd_InitScreen(void);

}  // extern "C"
