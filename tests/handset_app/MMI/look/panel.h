// The panel opened for a screen test: screen memory cleared on the first
// page, white for the replacement colour and the first colour theme.
#pragma once

#include <cstring>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

namespace look_testing {

inline void OpenClearedPanel() {
  std::memset(vScreenMem, 0, sizeof vScreenMem);
  CurWorkingScreen.store(0);
  lcd_SetReplacementColour(kLcdWhite);
  ColorThemeIndex = 0;
  lk_ApplyColorTheme();
  lcd_OpenDevice();
}

}  // namespace look_testing
