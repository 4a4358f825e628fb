/*
 * Supplies the browser wait with its screen steps as functions in one structure. Drawing a frame
 * and clearing the bar both change page memory under the screen lock, and the refresh is a step of
 * its own, so the caller decides when the change is requested on the display.
 */
#include "handset_app/MMI/wap/module/wait_screen.h"

#include <algorithm>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/WAP/wctr/wait_indication.h"

namespace {

constexpr uint8_t kWapPage = 4;

void DrawFrame(const uint8_t* rgb565) {
  auto lock = lcd_LockScreen();
  lcd_DrawBitmapOnPage(kWapPage, 0, kWuiWaitFrameY,
                       {static_cast<uint16_t>(kWuiWaitFrameWidth), static_cast<uint16_t>(kWuiWaitFrameHeight),
                        static_cast<uint16_t>(kWuiWaitFrameBytes), 16, kLcdFormatRgb565, rgb565, 0, 255});
}

void RefreshSoftkeys() {
  lk4_9LcdInvalidate(0, kWuiWaitFrameY, kWuiWaitFrameWidth, kWuiWaitFrameHeight, 0, kWapPage);
}

void ClearSoftkeys() {
  auto lock = lcd_LockScreen();
  uint16_t* page = vScreenMem + kWapPage * kLcdPagePixels;
  // Only the rows of the frame strip are filled, but over the full display width.
  for (int y = kWuiWaitFrameY; y < kWuiWaitFrameY + kWuiWaitFrameHeight; ++y)
    std::fill_n(page + y * kLcdWidth, kLcdWidth, SoftColor);
}

uint16_t ThemeSoftColor() { return SoftColor; }

}  // namespace

WuiWaitScreen wap_WaitScreen() { return {DrawFrame, RefreshSoftkeys, ClearSoftkeys, nullptr, nullptr, ThemeSoftColor}; }

void wap_InstallWaitScreen() { wui_SetWaitScreen(wap_WaitScreen()); }
