// A board with its display for the look engine's screen tests: screen
// memory and strips cleared, the writer settings at their defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "platform/board/device.h"
#include "platform/devices/lcd_device.h"
#include "tests/handset_app/hw/hw_test_util.h"

namespace look_testing {

using plat::devices::LcdDevice;

// Gives each test the same starting screen state, since the look engine keeps it in globals that
// outlive a test; derived fixtures run this SetUp before their own and this TearDown after it, and
// reach screen memory through the static helpers.
class ScreenFixture : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so its failure has to
    // be checked here.
    if (HasFatalFailure()) return;
    std::memset(vScreenMem, 0, sizeof vScreenMem);
    std::memset(gv_TextStrips, 0, sizeof gv_TextStrips);
    CurWorkingScreen.store(0);
    lcd_SetReplacementColour(kLcdWhite);
    lcd_SetStartupImage(nullptr);
    lk_SetGlyphLookup(nullptr);
    lcd_SetTextState(0, 0);
  }
  void TearDown() override {
    lcd_CloseDevice();
    hs_ResetNeighbourServices();
    HwFixture::TearDown();
  }
  static std::shared_ptr<LcdDevice> Lcd() {
    // Null if the device found is not an LcdDevice.
    return std::dynamic_pointer_cast<LcdDevice>(plat::board::FindDevice(LcdDevice::kNode));
  }
  static uint16_t* Page(int n) { return vScreenMem + n * kLcdPagePixels; }
  // Row by row and unchecked: x equal to kLcdWidth gives the first pixel of row y + 1.
  static uint16_t& At(int page, int x, int y) { return Page(page)[y * kLcdWidth + x]; }
  static void FillPage(int n, uint16_t v) { std::fill_n(Page(n), kLcdPagePixels, v); }
};

}  // namespace look_testing
