// Bitmap writers, text strips and page copies: the pixel writers of the
// bitmap formats with their raster modes, the four off-screen text strips
// and the rectangle operations between pages and strips.
//
// Byte order of picture data: format 6 pixels are two bytes, low byte
// first, and format 7's colour likewise; raster mode 22 of format 6 copies
// the pixel words as they are stored in memory (native order) without
// exchanging bytes, so on a little-endian host it draws what mode 0 draws.
//
// Every writer clips to its page or strip, negative positions included;
// the source keeps its own stride (the image's width) when cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

// Bitmap format codes (lcd_DrawBitmap).
enum : uint8_t {
  kLcdFormatMono = 1,
  kLcdFormatMonoOutlined = 2,
  kLcdFormatGrey = 3,
  kLcdFormatGreyOver = 4,
  kLcdFormatGreyOver2 = 5,
  kLcdFormatRgb565 = 6,
  kLcdFormatColour = 7,
  kLcdFormatInvert = 9,
  kLcdFormatRgb332 = 10,
  kLcdFormatCodes = 11,
};

// Grey levels of two-plane pixels and the see-through colour of the
// background page.
constexpr uint16_t kLcdGrey = 0x8410;
constexpr uint16_t kLcdLightGrey = 0xC618;
constexpr uint16_t kLcdSeeThrough = 0x07E0;

// Text strips: four rows of 256 x 16 pixels, addressed as pages 16 to 19.
constexpr int kLkStrips = 4;
constexpr int kLkStripWidth = 256;
constexpr int kLkStripHeight = 16;
constexpr uint8_t kLkFirstStripPage = 16;
extern uint16_t gv_TextStrips[kLkStrips][kLkStripWidth * kLkStripHeight];

// The body rows that raster mode 25 redraws from the background page.
constexpr int kLcdBodyTop = 14;
constexpr int kLcdBodyBottom = 109;

// A glyph as the font tables give it: kind 1 (one plane) or 2 (two
// planes), advance width, height and band bitmap.
struct LkGlyph {
  uint8_t kind;
  uint8_t width;
  uint8_t height;
  const uint8_t* bitmap;
};
// The font lookup the strips draw with; false when the font has no glyph
// for the code. Without one installed no glyph is found.
using LkGlyphLookup = bool (*)(uint32_t code, uint8_t font, LkGlyph* glyph);
void lk_SetGlyphLookup(LkGlyphLookup lookup);

// The colour raster mode 21 puts in place of white (default white).
void lcd_SetReplacementColour(uint16_t colour);
// The 128 x 128 start-up picture (format 6) of lcd_FillScreenAndRefresh;
// null: none, the screen is filled white instead.
void lcd_SetStartupImage(const uint8_t* pixels);

// Bytes of a band bitmap of the format (1 to 5) and size.
constexpr size_t lcd_BandBitmapBytes(uint8_t format, int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>((height + 7) / 8) * (format >= 3 ? 2 : 1);
}

// The writer of a format into a given page (0 to 4), for callers outside
// the MMI task that must not move the working page.
void lcd_DrawBitmapOnPage(uint8_t page, int x, int y, const LcdBitmap& descriptor);

extern "C" {

// Writers of the working page, by format code; see lcd_DrawBitmap.
void lcd_WriteMono(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_WriteMonoOutlined(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_WriteGrey(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_WriteGreyOver(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_WriteRgb565(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_FillRectColor(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_InvertRect(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);
void lcd_WriteRgb332(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode);

// One-plane glyph into page 0 to 4: mode 0 ink in the colour, mode 4 ink
// white, other modes nothing; other pixels unchanged.
void lcd_WriteGlyphColor(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t mode, uint8_t page,
                         uint16_t colour);
// Fills a rectangle of page 0 to 3 or strip page 16 to 19; mode 3 toggles
// (a pixel equal to the colour becomes white, any other the colour).
void lk_FillPageRect(int x, int y, int width, int height, uint16_t colour, uint8_t mode, uint8_t page);

void lk_StripWriteMono(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t strip, uint16_t colour);
void lk_StripWriteGrey(int x, int y, int width, int height, const uint8_t* bitmap, uint8_t strip, uint16_t colour);
// Draws one character of the font into a strip; returns its width. The
// font becomes the current font.
int lk_StripDrawGlyph(int x, int y, uint32_t code, uint8_t font, uint8_t strip, uint16_t colour);
// Clears the strip to the background and draws the UTF-8 text (at most
// `bytes` bytes) from its left edge.
void lk_StripDrawText(const char* text, int bytes, uint8_t font, uint8_t strip, uint16_t background, uint16_t colour);

// Copies a rectangle from a strip page (16 to 19, rows from strip row 0)
// or a screen page to a screen page; nothing unless the source size equals
// the destination size.
void lk_CopyStripToScreen(uint8_t page, int x, int y, int width, int height, uint8_t source_page, int source_x,
                          int source_y, int source_width, int source_height);
// Copies a rectangle (x << 16 | y, width << 16 | height) between two screen
// pages at the same place.
void lk_CopyScreenPageRect(uint32_t xy, uint32_t size, uint8_t source_page, uint8_t page);

// 1: the start-up picture; otherwise the colour; into page 0, then the
// whole of page 0 to the LCD.
void lcd_FillScreenAndRefresh(uint16_t colour_or_1);

}  // extern "C"
