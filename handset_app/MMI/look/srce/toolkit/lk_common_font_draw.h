// Drawing of characters and text lines in the built-in fonts into screen
// memory: single glyphs with body clipping, runs of glyphs, characters
// with effects (style 3 struck twice, underline, strike-through, white
// ink, the current text colour) and aligned lines and line tables.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"

// Raster option bits of lk_DrawGlyph.
constexpr uint8_t kLkGlyphWhiteInk = 0x04;
constexpr uint8_t kLkGlyphBodyClip = 0x20;
constexpr uint8_t kLkGlyphTextColour = 0x22;  // both bits: drawn in gv_LcdTextColor

// Effect flags of the text style.
constexpr uint32_t kLkEffectUnderline = 0x0001;
constexpr uint32_t kLkEffectStrike = 0x0002;
constexpr uint32_t kLkEffectWhiteInk = 0x0010;
constexpr uint32_t kLkEffectTextColour = 0x8000;

// Line prefixes of kreDrawTextLines and their colours.
constexpr uint8_t kLkPrefixBlue = 0x1F;
constexpr uint8_t kLkPrefixRed = 0x1D;
constexpr uint8_t kLkPrefixGrey = 0x1E;
constexpr uint8_t kLkPrefixEnd = 0x1C;
constexpr uint16_t kLkPrefixBlueColour = 0x001F;
constexpr uint16_t kLkPrefixRedColour = 0xF800;
constexpr uint16_t kLkPrefixGreyColour = 0x8410;

// Rows that body clipping keeps: from 14 to 109.
constexpr int kLkBodyTop = 14;
constexpr int kLkBodyEnd = 110;

struct KreRect {
  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t height;
};
struct KrePoint {
  uint16_t x;
  uint16_t y;
};

uint16_t lk_DrawGlyph(int x, int y, uint16_t code, uint8_t font_id, uint8_t options, uint8_t outline);
// End x in the high half of the result.
uint32_t lk_DrawUtf8Glyphs(int x, int y, const char* text, uint8_t options, uint8_t outline);
uint32_t lk_DrawUcs2Glyphs(int x, int y, const uint16_t* text, uint8_t options, uint8_t outline);
uint16_t lk_DrawGlyphColor(int x, int y, uint16_t code, uint8_t font_id, uint8_t options, uint16_t colour);

uint16_t kreDrawGlyph(KrePoint position, uint16_t size, uint16_t style, uint32_t effects, uint16_t code);
uint16_t kreDrawTextLine(const KreRect& rect, const LkTextStyle& style, const char* text, uint16_t start,
                         uint16_t bytes);
extern "C" void kdxDisplayStr(const KreRect* rect, const LkTextStyle* style, const char* text, uint16_t start,
                              uint16_t bytes, uint8_t option);
uint16_t kreDrawTextLines(const KreRect& rect, const LkTextStyle& style, const LkLineTable& table, uint8_t option);
// The row, from the top of a rectangle `height` pixels high, at which
// kreDrawTextLines draws the first visible line of the table.
int kreTextLinesTop(const LkTextStyle& style, int height, const LkLineTable& table);
// Draws a span of a UTF-8 text in one line of the rectangle
// (kreDrawTextLine); the option byte is the caller's. Returns the width
// drawn.
extern "C" uint16_t lk4_DrawTextSpan(const KreRect* rect, const LkTextStyle* style, const char* text,
                                     uint16_t start, uint16_t bytes, uint8_t option);

// Option bit of the text calls that draws glyphs outlined (ink only).
constexpr uint16_t kLcdTextOutlineBit = 0x0080;
// Draws codes[0..count) from (x, y) in a font id, in the raster mode of
// the option bits (lcd_TextRasterMode, bit 11 clipping to the body), into
// page 0 to 4 (which becomes the working page; a larger page keeps it).
// Nothing is drawn for modes the bits refuse.
void lcd_DrawTextRun(const uint16_t* codes, int count, int x, int y, uint8_t font, uint8_t page,
                     uint16_t option_bits);

struct LkWindowFont;
// The built-in fonts as the text window writers measure and draw with them.
LkWindowFont lk_BuiltInWindowFont();
