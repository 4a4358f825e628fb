// The icon table compiled into the program (ids 0 to 247) and the look
// image variables through which an icon reaches the image blit.
#pragma once

#include <cstdint>

struct LkIconRow {
  int16_t x;  // default position
  int16_t y;
  int16_t width;
  int16_t height;
  uint16_t size;     // bytes of bitmap
  uint8_t bit_size;  // 3
  uint8_t format;    // 6: RGB 5-6-5, low byte first
  const uint8_t* bitmap;
  int16_t period;    // -1 for a plain icon
  uint16_t spare;
};

constexpr int kLkIconCount = 248;
extern const LkIconRow kLkIconTable[kLkIconCount];

// Icons the toolkit names.
enum : uint8_t {
  kLkIconExit = 17,
  kLkIconTextBox = 22,
  kLkIconMute = 175,
};

extern "C" {
extern uint8_t IconTimerId;
extern uint8_t IconTimerV;
extern int16_t Ix_pos;
extern int16_t Iy_pos;
extern int16_t Iwidth;
extern int16_t Iheight;
extern uint16_t Isize;
extern uint8_t Ibit_size;
extern uint8_t Iversion;
extern const uint8_t* IGraphic;
extern uint8_t Irop;

// Loads row IconTimerId into the image variables (Irop 0); the bit size.
uint8_t DisplayIcon(uint8_t value);
}

// ---- Animated icon ----------------------------------------------------------------

constexpr int kLkAnimatedIconFrames = 5;
extern const LkIconRow kLkAnimatedIcons[kLkAnimatedIconFrames];
// First row of each animated-icon kind (kinds 2 to 5 start past the frames).
constexpr uint8_t kLkAnimatedIconStart[6] = {0, 0, 5, 7, 9, 11};

// The current frame of the animated icon.
struct LkAnimatedIconFrame {
  int16_t x, y, width, height;
  uint16_t size;
  uint8_t bit_size;
  uint8_t format;
  const uint8_t* bitmap;
  uint8_t raster;
  int16_t period;
};
extern LkAnimatedIconFrame gs_lk_AnimIcon;
extern uint8_t gv_lk_AnimIconKind;     // current kind
extern uint8_t gv_lk_AnimIconRunning;  // the animation runs
extern uint8_t gv_lk_AnimIconY;        // y of kind 1's frames
// Loads frame n of the current kind; a row past the table, or a period of
// -1, ends the animated icon (MMI_ICON_TIMER stopped). True with a frame
// to draw.
bool lk_SelectAnimatedIcon(uint8_t frame);
// Draws the current frame, refreshed or not.
void lk_DrawAnimatedIcon(uint8_t refresh);

// The row of an id (ids past the table give null).
const LkIconRow* lk_IconRow(uint16_t id);
// Draws icon `id` into page 0 at (x, y) with a raster option, without
// refresh; nothing for an id without pixels.
void lk_DrawIconAt(uint16_t id, int16_t x, int16_t y, uint8_t raster);
// At the row's own position.
void lk_DrawIcon(uint16_t id, uint8_t raster);
