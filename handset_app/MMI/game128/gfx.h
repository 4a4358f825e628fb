// The games' drawing library: pictures, bitmap text, lines, rectangles and
// ellipses into a 16-bit off-screen buffer, with palette banks of seven
// brightness levels. One static drawing context; the MMI task only.
#pragma once

#include <cstdint>

#include "handset_app/MMI/game128/game_art.h"

constexpr int kGfxLevelCount = 7;
constexpr int kGfxNormalLevel = 3;
constexpr uint8_t kGfxTransparentPen = 4;
constexpr int kGfxMaxSprites = 20;
constexpr int kGfxFontCount = 4;

// Palette indices every palette shares.
constexpr uint8_t kGfxWhite = 0;
constexpr uint8_t kGfxLightGrey = 1;
constexpr uint8_t kGfxGrey = 2;
constexpr uint8_t kGfxBlack = 3;

// Picture types and the byte offsets of a picture's header.
constexpr uint8_t kGfxFirstImageType = 2;
constexpr uint8_t kGfxLastImageType = 12;

struct GfxSprite {
  const uint8_t* image;
  int32_t x;
  int32_t y;
  int32_t mirror;
};

using GfxPlotRoutine = void (*)(int32_t x, int32_t y);

struct GfxState {
  uint16_t* first;
  uint16_t* second;
  uint16_t* target;
  uint16_t* alternate;
  int32_t width;
  int32_t height;
  uint16_t stride;
  int32_t bytes;
  int32_t clip_left;
  int32_t clip_top;
  int32_t clip_right;
  int32_t clip_bottom;
  uint8_t pen;
  uint8_t saved_pen;
  uint16_t pen_colour;
  GfxPlotRoutine plot;
  int32_t level;
  int32_t saved_level;
  uint16_t palette[kGfxPaletteSize];
  GfxSprite sprites[kGfxMaxSprites];
  uint8_t sprite_count;
};

// The drawing context (read by tests and the shell).
const GfxState& gfx_State();

// The colour rule of the brightness levels, on 8-bit components.
uint16_t gfx_RgbTo565(uint8_t red, uint8_t green, uint8_t blue, int32_t level);
// Colour `index` of palette `palette` at brightness `level` (0 for an index
// or a bank outside the tables).
uint16_t gfx_BankColour(int32_t level, int32_t palette, int32_t index);

void gfx_Init(int32_t width, int32_t height, uint16_t* first, uint16_t* second);
void gfx_SetPen(uint8_t index);
void gfx_PlotPen(int32_t x, int32_t y);
void gfx_SetBrightness(int32_t level);
void gfx_SelectPalette(int32_t palette);
void gfx_PushNormalBrightness();
void gfx_PopBrightness();
void gfx_SetClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void gfx_ResetClip();
void gfx_Plot(int32_t x, int32_t y);
void gfx_PlotIndex(int32_t x, int32_t y, uint8_t index);
int32_t gfx_GetPixel(int32_t x, int32_t y);
void gfx_HLine(int32_t x1, int32_t x2, int32_t y);
void gfx_VLine(int32_t x, int32_t y1, int32_t y2);
void gfx_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Clips a segment to the clip rectangle; false when nothing of it is left.
bool gfx_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
void gfx_Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void gfx_FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void gfx_InvertRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void gfx_RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius);
void gfx_FillRoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius);
void gfx_Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
void gfx_FillEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
void gfx_Fill(uint8_t index);
void gfx_ClearWhite();
void gfx_ClearBlack();
void gfx_SaveScreen();
void gfx_RestoreScreen();
int32_t gfx_GetBufferSize();
void gfx_Scroll(int32_t buffer, int32_t dx, int32_t dy, int32_t mode);

// Text alignment: 0 left edge at x, 1 centred on x, 2 right edge at x.
constexpr int32_t kGfxAlignLeft = 0;
constexpr int32_t kGfxAlignCentre = 1;
constexpr int32_t kGfxAlignRight = 2;
// Style bits of gfx_DrawTextStyled.
constexpr uint8_t kGfxBold = 1;
constexpr uint8_t kGfxItalic = 2;
constexpr uint8_t kGfxUnderline = 4;
// Cell size of font 0..3.
int32_t gfx_CellWidth(int32_t font);
int32_t gfx_CellHeight(int32_t font);
void gfx_DrawText(int32_t x, int32_t y, const char* text, int32_t font, uint8_t colour, uint8_t box_colour,
                  int32_t align, int32_t box);
void gfx_DrawTextStyled(int32_t x, int32_t y, const char* text, int32_t font, uint8_t colour, uint8_t box_colour,
                        int32_t align, int32_t box, uint8_t style);

void gfx_DrawImage(const uint8_t* image, int32_t x, int32_t y);
void gfx_DrawImageFlip(const uint8_t* image, int32_t x, int32_t y, int32_t mirror);
void gfx_DrawImageMap(const uint8_t* image, int32_t x, int32_t y, const uint8_t* map);
void gfx_DrawImageFlipMap(const uint8_t* image, int32_t x, int32_t y, int32_t mirror, const uint8_t* map);

void gfx_SpriteClear();
int32_t gfx_SpriteAdd(const uint8_t* image, int32_t x, int32_t y, int32_t mirror);
void gfx_SpriteDrawAll(int32_t order);
