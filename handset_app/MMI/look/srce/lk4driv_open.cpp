// The display's start and its pictures: the device opened with the
// display calls of the hardware layer installed, and images drawn.
#include "handset_app/MMI/look/srce/lk4driv.h"

#include "handset_app/MMI/look/srce/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/neighbours/neighbour_services.h"

namespace {

void FillAndRefresh(unsigned short colour) { lcd_FillScreenAndRefresh(colour); }
void DrawStartImage() { lcd_FillScreenAndRefresh(1); }
void SetContrast(unsigned char value) { lcd_SetContrast(value); }

void InstallServices() {
  hs_InstallServices(HsDisplayServices{
      .lcd_Control = lcd_Control,
      .lcd_FillScreenAndRefresh = FillAndRefresh,
      .lcd_DrawStartImage = DrawStartImage,
      .lcd_SetContrast = SetContrast,
      .lcd_RefreshArea = lcd_FlushInvalid,
      .lcd_WriteFormattedText = lcd_DrawString8,
  });
}

}  // namespace

void lcd_OpenDevice(void) {
  lcd_OpenFrame();
  InstallServices();
}

void lcd_DrawImage(int x, int y, uint16_t width, uint16_t height, uint16_t size, uint8_t bit_size, uint8_t format,
                   uint8_t raster, const uint8_t* bitmap, uint8_t page_selector) {
  if (bitmap == nullptr) return;
  CurWorkingScreen.store(lcd_PageOfSelector(page_selector));
  lcd_DrawBitmap(x, y, {width, height, size, bit_size, format, bitmap, raster, 255});
}

namespace {
// The MMI process start opens the device through the look services.
const LkServiceRegistration kLcdService([](LkLookServices& s) { s.lcd_OpenDevice = lcd_OpenDevice; });
}  // namespace
