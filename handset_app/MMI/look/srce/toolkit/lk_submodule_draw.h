// Drawing primitives of the display toolkit and the UI colour set with its
// four colour themes. Names ending in Invalid draw into screen memory
// only; the others also ask for the refresh of the rectangle drawn.
// Every primitive is clipped to its page.
#pragma once

#include <cstdint>
#include "handset_app/eep/image/catalogue_blocks.h"

// A rectangle: x, y, width, height in pixels from the top-left corner.
struct LookRect {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};

// Themed scrollbar: at x 122, 6 pixels wide.
constexpr int kLkScrollbarX = 122;
constexpr int kLkScrollbarWidth = 6;

// The number of colour themes; a larger ColorThemeIndex takes the column
// that follows them.
constexpr uint8_t kLkColorThemes = 4;
// Settings block whose first byte is the stored colour theme number.
constexpr uint16_t kLkColorThemeBlock = eep::block::HEE_ORGANIZER_FORMAT;

// The UI colour set: 16-bit colours and themed image ids, loaded from the
// theme in force by lk_ApplyColorTheme; drawing reads them at every draw.
extern "C" {
extern uint16_t TitleColor;
extern uint16_t TitleBottomLineColor;
extern uint16_t SoftColor;
extern uint16_t ListNormalColor;
extern uint16_t ListActiveColor;
extern uint16_t ListOneLineColor;
// The colour of texts drawn in the current text colour; themes leave it.
extern uint16_t gv_LcdTextColor;
}
extern uint16_t TitleAltColor;
extern uint16_t ValueBoxLineColor;
extern uint16_t ValueBoxColor;
extern uint16_t ValueBoxShadowColor;
extern uint8_t ValueBoxLeftImage;
extern uint8_t ValueBoxRightImage;
extern uint16_t ScrollTrackEdgeColor;
extern uint16_t ScrollTrackLineColor;
extern uint16_t ScrollTrackColor;
extern uint16_t ScrollThumbEdgeColor;
extern uint16_t ScrollThumbLineColor;
extern uint16_t ScrollThumbColor;
extern uint8_t ItemBulletImage;
extern uint8_t ActiveItemBulletImage;
extern uint16_t EditBackImage;
extern uint8_t BoxFrameImage1;
extern uint8_t BoxFrameImage2;
extern uint8_t BoxFrameImage3;
extern uint16_t NoticeImageColor;
extern uint16_t ContentBackColor;
extern uint16_t HeaderBandColor;
extern uint16_t AppBandColor;
extern uint16_t DirectoryColorA;
extern uint16_t DirectoryColorB;
extern uint16_t MemoBackColor;
extern uint16_t MemoLineColor;
extern uint16_t MemoMarginColor;
extern uint16_t ClockBackColor;
extern uint16_t PanelColor;
extern uint16_t PanelItemColor;
extern uint16_t PanelImage1;
extern uint16_t PanelImage2;
extern uint16_t PanelImage3;

// The number of the colour theme in force (0 to 3).
extern uint8_t ColorThemeIndex;

extern "C" {

void FillBoxColorInvalid(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour);
void FillBoxColor(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour);
// FillBoxColor with the colour in a full word (its low 16 bits).
void FillBoxColorWord(int16_t x, int16_t y, int16_t width, int16_t height, uint32_t colour);
void FillScreenInvalid(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour);
// Pages 1, 2 and 3 as named; any other page number fills page 0.
void FillBoxPageInvalid(uint8_t page, int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour);
// White; nothing for a null rectangle.
void FillBoxWhiteInvalid(const LookRect* rect);
void lk_ClearScreen(void);
void lk_ClearScreenInvalid(void);
// A horizontal line of `height` pixels (or a bar).
void DrawHLine(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour);
// A vertical line of `width` pixels: height comes before width.
void DrawVLine(int16_t x, int16_t y, int16_t height, int16_t width, uint16_t colour);
// Draws the chosen sides as bands of `line_width` inside the rectangle,
// top, bottom, left, right in this order; `unused` is not read.
void DrawBoxSides(const LookRect* rect, uint8_t line_width, uint16_t colour, uint32_t unused, uint8_t top,
                  uint8_t bottom, uint8_t left, uint8_t right);
void DrawBoxColorInvalid(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t line_width, uint16_t colour);
void DrawBoxColor(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t line_width, uint16_t colour);
// Washes out the rectangle: every pixel p becomes (p >> 2) | 0xC618.
void ShadeBoxInvalid(int16_t x, int16_t y, int16_t width, int16_t height);
// Inverts every pixel of the rectangle.
void lk_InvertBoxInvalid(int16_t x, int16_t y, int16_t width, int16_t height);
// The themed scrollbar for position p of `count` items with `visible`
// shown, over rows top to top + height - 1; no refresh.
void lk_DrawThemedScrollbar(int16_t position, int16_t count, int16_t visible, int16_t top, int16_t height);
void lk_ApplyColorTheme(void);
void lk_ReloadColorTheme(void);

}  // extern "C"

// The thumb of the themed scrollbar: its offset from the top and length.
struct LkScrollThumb {
  int offset;
  int length;
};
LkScrollThumb lk_ThemedScrollThumb(int position, int count, int visible, int height);
