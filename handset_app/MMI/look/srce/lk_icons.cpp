// The look image variables and the icon drawing helpers.
#include "handset_app/MMI/look/srce/lk_icons.h"

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/ids/message_ids.h"

extern "C" {
// Copies icon rows from the compiled-in table into the shared image variables, or sends them
// straight to the blit into page 0. DisplayIcon takes its id from IconTimerId, so a caller sets
// that variable first; lk_DrawIconAt and lk_DrawIcon take the id as an argument and leave the
// image variables alone. The animated icon has one current frame, gs_lk_AnimIcon, which
// lk_SelectAnimatedIcon loads or clears and lk_DrawAnimatedIcon blits, so selection comes before
// drawing.
uint8_t IconTimerId = 0;
uint8_t IconTimerV = 0;
int16_t Ix_pos = 0;
int16_t Iy_pos = 0;
int16_t Iwidth = 0;
int16_t Iheight = 0;
uint16_t Isize = 0;
uint8_t Ibit_size = 0;
uint8_t Iversion = 0;
const uint8_t* IGraphic = nullptr;
uint8_t Irop = 0;

uint8_t DisplayIcon(uint8_t value) {
  IconTimerV = value;
  const LkIconRow* row = lk_IconRow(IconTimerId);
  // An id past the table returns 0 and leaves the previous icon's values in the image variables.
  if (row == nullptr) return 0;
  Ix_pos = row->x;
  Iy_pos = row->y;
  Iwidth = row->width;
  Iheight = row->height;
  Isize = row->size;
  Ibit_size = row->bit_size;
  Iversion = row->format;
  IGraphic = row->bitmap;
  Irop = 0;
  return Ibit_size;
}
}

const LkIconRow* lk_IconRow(uint16_t id) { return id < kLkIconCount ? &kLkIconTable[id] : nullptr; }

void lk_DrawIconAt(uint16_t id, int16_t x, int16_t y, uint8_t raster) {
  const LkIconRow* row = lk_IconRow(id);
  if (row == nullptr || row->bitmap == nullptr) return;
  lk4_8GraphicWindow(0, x, y, static_cast<uint16_t>(row->width), static_cast<uint16_t>(row->height), row->size,
                     row->bit_size, row->format, row->bitmap, raster, 0);
}

void lk_DrawIcon(uint16_t id, uint8_t raster) {
  const LkIconRow* row = lk_IconRow(id);
  if (row != nullptr) lk_DrawIconAt(id, row->x, row->y, raster);
}

LkAnimatedIconFrame gs_lk_AnimIcon = {};
uint8_t gv_lk_AnimIconKind = 0;
uint8_t gv_lk_AnimIconRunning = 0;
uint8_t gv_lk_AnimIconY = 81;

bool lk_SelectAnimatedIcon(uint8_t frame) {
  const uint8_t kind = gv_lk_AnimIconKind < sizeof kLkAnimatedIconStart ? gv_lk_AnimIconKind : 0;
  // Kind 1, frame 2 reads row 2; kind 2 starts at row 5, already past the five rows, and ends at
  // once.
  const int row = kLkAnimatedIconStart[kind] + frame;
  if (row >= kLkAnimatedIconFrames || kLkAnimatedIcons[row].period == -1) {
    lk_StopMmiTimer(MMI_ICON_TIMER);
    gv_lk_AnimIconKind = 0;
    gv_lk_AnimIconRunning = 0;
    // Clearing the frame nulls its bitmap, which turns later lk_DrawAnimatedIcon calls into
    // no-ops.
    gs_lk_AnimIcon = LkAnimatedIconFrame{};
    return false;
  }
  const LkIconRow& r = kLkAnimatedIcons[row];
  gs_lk_AnimIcon = LkAnimatedIconFrame{r.x, r.y, r.width, r.height, r.size, r.bit_size, r.format, r.bitmap, 0,
                                       r.period};
  if (kind == 1) {
    gs_lk_AnimIcon.raster = 7;
    gs_lk_AnimIcon.y = gv_lk_AnimIconY;
  } else if (kind >= 3) {
    gs_lk_AnimIcon.raster = 7;
  }
  return true;
}

void lk_DrawAnimatedIcon(uint8_t refresh) {
  const LkAnimatedIconFrame& f = gs_lk_AnimIcon;
  if (f.bitmap == nullptr) return;
  lk4_8GraphicWindow(0, f.x, f.y, static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height), f.size,
                     f.bit_size, f.format, f.bitmap, f.raster, refresh);
}
