// The look image variables and the icon drawing helpers.
#include "handset_app/MMI/look/srce/lk_icons.h"

#include "handset_app/MMI/look/srce/lk4driv_services.h"

extern "C" {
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
