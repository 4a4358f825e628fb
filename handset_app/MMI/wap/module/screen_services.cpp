/*
 * Gathers the display functions and colours the browser screen draws with into one structure and
 * installs it. The small functions here adapt toolkit calls and variables to the signatures the
 * structure wants, while the other toolkit functions go in directly.
 */
#include "handset_app/MMI/wap/module/screen_services.h"

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/WAP/wctr/wui_screen.h"

namespace {

static_assert(kWuiColumns == kLcdWidth && kWuiScreenRows == kLcdHeight && kWuiPage < kLcdPages);

void DrawGlyph(int x, int y, uint16_t code, uint8_t font, bool body, uint16_t colour) {
  lk_DrawGlyphColor(x, y, code, font, body ? kLkGlyphBodyClip : 0, colour);
}

int CharWidth(uint16_t code, uint8_t font) { return GetFontCharWidth(code, font); }

// A font id outside the height table gives 0 instead of a read past its end.
int FontHeight(uint8_t font) { return font < kLkFontIds ? aFontHeight[font] : 0; }

// The theme colours go in as functions, so a later change of theme is seen at the next call.
uint16_t ListNormal() { return ListNormalColor; }
uint16_t Soft() { return SoftColor; }

}  // namespace

WuiScreenServices wap_ScreenServices() {
  WuiScreenServices s;
  s.page = vScreenMem + kWuiPage * kLcdPagePixels;
  s.lock = lcd_LockScreen;
  s.invalidate = lk4_9LcdInvalidate;
  s.draw_glyph = DrawGlyph;
  s.char_width = CharWidth;
  s.font_height = FontHeight;
  s.current_font = lcd_CurrentFont;
  s.apply_theme = lk_ApplyColorTheme;
  s.list_normal_colour = ListNormal;
  s.soft_colour = Soft;
  s.black = kLcdBlack;
  s.white = kLcdWhite;
  return s;
}

void wap_InstallScreenServices() { wui_InstallScreenServices(wap_ScreenServices()); }
