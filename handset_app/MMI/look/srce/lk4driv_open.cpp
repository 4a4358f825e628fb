// The display's start: the device opened with the display calls of the
// hardware layer installed.
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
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

namespace {
// The MMI process start opens the device through the driver's services.
const LkServiceRegistration kLcdService([](LkLookServices&) { gs_lk_DriverServices.lcd_OpenDevice = lcd_OpenDevice; });
}  // namespace
