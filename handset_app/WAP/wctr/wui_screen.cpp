#include "handset_app/WAP/wctr/wui_screen.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wui_art.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

std::atomic<uint8_t> gv_IsNowConnecting{0};
std::atomic<uint8_t> gv_PlugIn{0};

namespace {

// Field C of the WAP state word: 1 holds the refresh back.
constexpr uint16_t kStateFieldCMask = 0x0F00;
constexpr uint16_t kStateFieldCHold = 0x0100;

struct Screen {
  std::atomic<uint8_t> dirty_screen{0};
  std::atomic<uint8_t> dirty_body{0};
  std::atomic<uint8_t> dirty_softkeys{0};
  std::atomic<uint8_t> screen_changed{0};
  std::atomic<int16_t> security_level{0};
  std::atomic<uint8_t> splash_shown{0};
  std::atomic<uint8_t> session_started{0};
  std::atomic<uint8_t> user_interrupt{0};
  std::atomic<uint8_t> browser_hidden{0};
  std::atomic<int16_t> cursor_x{0};
  std::atomic<int16_t> cursor_y{0};
  std::atomic<int16_t> cursor_height{0};
  WuiRect whole{};
  WuiRect body{};
  WuiRect softkeys{};
};
Screen g;
WuiMmiHooks g_hooks;

std::unique_lock<std::recursive_mutex> NoLock() { return {}; }
void NoInvalidate(uint16_t, uint16_t, uint16_t, uint16_t, uint8_t, uint8_t) {}
void NoGlyph(int, int, uint16_t, uint8_t, bool, uint16_t) {}
int NoWidth(uint16_t, uint8_t) { return 0; }
int NoHeight(uint8_t) { return 0; }
uint8_t NoFont() { return 0; }
void NoTheme() {}
uint16_t NoColour() { return 0; }

WuiScreenServices NoServices() {
  WuiScreenServices s;
  s.lock = NoLock;
  s.invalidate = NoInvalidate;
  s.draw_glyph = NoGlyph;
  s.char_width = NoWidth;
  s.font_height = NoHeight;
  s.current_font = NoFont;
  s.apply_theme = NoTheme;
  s.list_normal_colour = NoColour;
  s.soft_colour = NoColour;
  return s;
}
WuiScreenServices g_screen = NoServices();

uint16_t Black() { return g_screen.black; }
uint16_t White() { return g_screen.white; }

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Fills [x0, x1) x [y0, y1), clipped to the page.
void FillSpan(int x0, int y0, int x1, int y1, uint16_t colour) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, kWuiColumns);
  y1 = std::min(y1, kWuiScreenRows);
  uint16_t* page = wui_Page();
  if (x0 >= x1 || y0 >= y1 || page == nullptr) return;
  auto lock = g_screen.lock();
  for (int y = y0; y < y1; ++y) std::fill(page + y * kWuiColumns + x0, page + y * kWuiColumns + x1, colour);
}

// Copies a picture with its first pixel as the transparent colour, rows
// from `top` limited to [first_row, end_row).
void DrawTransparent(const WuiPicture& p, int x, int y, int first_row, int end_row) {
  uint16_t* page = wui_Page();
  if (p.pixels == nullptr || p.width == 0 || p.height == 0 || page == nullptr) return;
  const uint16_t key = p.pixels[0];
  auto lock = g_screen.lock();
  for (int row = 0; row < p.height; ++row) {
    const int sy = y + row;
    if (sy < first_row || sy >= end_row || sy < 0 || sy >= kWuiScreenRows) continue;
    for (int col = 0; col < p.width; ++col) {
      const int sx = x + col;
      if (sx < 0 || sx >= kWuiColumns) continue;
      const uint16_t c = p.pixels[row * p.width + col];
      if (c != key) page[sy * kWuiColumns + sx] = c;
    }
  }
}

void Refresh(const WuiRect& r) {
  g_screen.invalidate(static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y), static_cast<uint16_t>(r.width),
                      static_cast<uint16_t>(r.height), 0, kWuiPage);
}

}  // namespace

void wui_InstallScreenServices(const WuiScreenServices& s) {
  const WuiScreenServices none = NoServices();
  g_screen.page = s.page;
  g_screen.lock = s.lock ? s.lock : none.lock;
  g_screen.invalidate = s.invalidate ? s.invalidate : none.invalidate;
  g_screen.draw_glyph = s.draw_glyph ? s.draw_glyph : none.draw_glyph;
  g_screen.char_width = s.char_width ? s.char_width : none.char_width;
  g_screen.font_height = s.font_height ? s.font_height : none.font_height;
  g_screen.current_font = s.current_font ? s.current_font : none.current_font;
  g_screen.apply_theme = s.apply_theme ? s.apply_theme : none.apply_theme;
  g_screen.list_normal_colour = s.list_normal_colour ? s.list_normal_colour : none.list_normal_colour;
  g_screen.soft_colour = s.soft_colour ? s.soft_colour : none.soft_colour;
  g_screen.black = s.black;
  g_screen.white = s.white;
}

const WuiScreenServices& wui_Screen() { return g_screen; }

uint16_t wui_ListNormalColour() {
  g_screen.apply_theme();
  return g_screen.list_normal_colour();
}

uint16_t wui_SoftColour() {
  g_screen.apply_theme();
  return g_screen.soft_colour();
}

void wui_InstallMmiHooks(const WuiMmiHooks& hooks) { g_hooks = hooks; }

void wui_DrawMmiParts() {
  if (g_hooks.set_context_key_flags != nullptr) g_hooks.set_context_key_flags();
  if (g_hooks.draw_indicator_bar != nullptr) g_hooks.draw_indicator_bar();
}

uint16_t* wui_Page() { return g_screen.page; }

uint16_t wui_Colour565(uint32_t c) {
  return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
}

size_t wui_TextToUcs2(const char* text, size_t bytes, uint16_t* out, size_t limit) {
  if (text == nullptr || out == nullptr || limit == 0) return 0;
  bytes = strnlen(text, bytes);
  const uint8_t set = static_cast<uint8_t>(DevGetNativeCharset());
  // Each input character gives at most three UTF-8 bytes and each UCS-2
  // character comes from at least one: whole characters up to the limit.
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  size_t take = 0, chars = 0;
  while (take < bytes && chars < limit) {
    uint16_t code = 0;
    size_t used = 1;
    const int status = wui_DecodeChar(t + take, bytes - take, set, &code, &used);
    used = std::max<size_t>(used, 1);
    // A sequence cut by the end of the bytes taken is left out.
    if (set == kSetUtf8 && status != kTextConverted && take + used >= bytes) break;
    take += used;
    ++chars;
  }
  take = std::min(take, bytes);
  uint8_t utf8[kWuiTitleChars * 4 + 1];
  size_t n = 0;
  if (wui_MeasureText(t, take, set, kSetUtf8) >= sizeof utf8) return 0;
  wui_ConvertText(t, take, set, utf8, &n, kSetUtf8);
  utf8[std::min(n, sizeof utf8 - 1)] = 0;
  if (n == 0) return 0;
  // The conversion writes a terminator after the last character.
  uint16_t ucs2[kWuiTitleChars + 1];
  limit = std::min(limit, kWuiTitleChars);
  const int count = UTF8toUCS2byLen(utf8, static_cast<int>(n), ucs2, static_cast<int>(limit));
  if (count <= 0) return 0;
  std::memcpy(out, ucs2, static_cast<size_t>(count) * sizeof(uint16_t));
  return static_cast<size_t>(count);
}

int wui_CharWidth(uint16_t code, uint8_t font) { return g_screen.char_width(code, font); }

int wui_DrawChars(int x, int y, const uint16_t* text, size_t count, uint8_t font, uint16_t colour, bool body,
                  int end_x) {
  auto lock = g_screen.lock();
  for (size_t i = 0; i < count; ++i) {
    const int w = wui_CharWidth(text[i], font);
    if (x + w > end_x) break;
    if (x >= 0) g_screen.draw_glyph(x, y, text[i], font, body, colour);
    x += w;
  }
  return x;
}

void wui_FillBackground(int x, int y, int width, int height) {
  FillSpan(x, std::max(y, kWuiBodyTop), x + width, std::min(y + height, kWuiScreenRows), wui_ListNormalColour());
}

void wui_FillColour(int x, int y, int width, int height, uint16_t colour, bool clip) {
  int top = kWuiBodyTop, end = kWuiSoftTop;
  if (y == kWuiSoftTop && height == kWuiSoftHeight) {
    top = kWuiSoftTop;
    end = kWuiScreenRows;
  } else if (clip && y >= kWuiSoftTop) {
    return;
  }
  int right = x + width;
  int clip_right = 0;
  if (wui_ClipRight(&clip_right)) right = std::min(right, clip_right);
  FillSpan(x, std::max(y, top), right, std::min(y + height, end), colour);
}

void wui_FillBand(int first_row, int rows, int width, uint16_t colour) {
  first_row = std::max(first_row, kWuiBodyTop);
  FillSpan(0, first_row, width, first_row + rows, colour);
}

void wui_Frame(int x, int y, int width, int height, uint16_t colour) {
  if (width < 1 || height < 1) return;
  const int bottom = y + height - 1, right = x + width - 1;
  const int top_row = std::max(y, kWuiBodyTop), end_row = std::min(bottom + 1, kWuiSoftTop);
  if (y >= kWuiBodyTop && y < kWuiSoftTop) FillSpan(x, y, right + 1, y + 1, colour);
  if (bottom >= kWuiBodyTop && bottom < kWuiSoftTop) FillSpan(x, bottom, right + 1, bottom + 1, colour);
  FillSpan(x, top_row, x + 1, end_row, colour);
  FillSpan(right, top_row, right + 1, end_row, colour);
}

void wui_VerticalLine(int x, int y0, int y1) {
  y0 = std::max(y0, kWuiBodyTop);
  y1 = std::min(y1, kWuiScreenRows - 1);
  FillSpan(x, y0, x + 1, y1 + 1, Black());
}

void wui_CursorLine(int x, int y0, int y1, int option) {
  y0 = std::max(y0, kWuiBodyTop);
  y1 = std::min(y1, kWuiScreenRows - 1);
  uint16_t* page = wui_Page();
  if (x < 0 || x >= kWuiColumns || page == nullptr) return;
  const uint16_t background = wui_ListNormalColour();
  const uint16_t black = Black(), white = White();
  auto lock = g_screen.lock();
  for (int y = y0; y <= y1; ++y) {
    uint16_t& p = page[y * kWuiColumns + x];
    if (option == 0) {
      if (p == black) p = background;
      else if (p == white) p = black;
    } else if (option == 1) {
      if (p == black) p = white;
      else if (p == background) p = black;
    }
  }
}

// ---- Flags and refresh -----------------------------------------------------------

void wui_init() {
  g.whole = kWuiWholeScreen;
  g.body = kWuiBodyRect;
  g.softkeys = kWuiSoftkeyRect;
  g.dirty_screen = g.dirty_body = g.dirty_softkeys = 0;
}

void wui_SetDirty(uint8_t area) {
  switch (area) {
    case kWuiDirtySoftkeys: g.dirty_softkeys = 1; break;
    case kWuiDirtyBody: g.dirty_body = 1; break;
    case kWuiDirtyScreen: g.dirty_screen = 1; break;
    default: break;
  }
}

void wui_Invalidate() {
  if ((wcr_State() & kStateFieldCMask) == kStateFieldCHold || g.browser_hidden == 1) return;
  const WuiRect* r = &g.body;
  if (g.dirty_screen || (g.dirty_body && g.dirty_softkeys)) r = &g.whole;
  else if (g.dirty_softkeys) r = &g.softkeys;
  Refresh(r->width != 0 ? *r : kWuiBodyRect);
  g.dirty_screen = g.dirty_body = g.dirty_softkeys = 0;
}

void wui_SetBrowserHidden(uint8_t hidden) {
  const uint8_t before = g.browser_hidden.exchange(hidden);
  if (before == 1 && hidden == 0) wui_Invalidate();
}
uint8_t wui_BrowserHidden() { return g.browser_hidden; }

void wui_SetScreenChanged(bool changed) { g.screen_changed = changed ? 1 : 0; }
bool wui_ScreenChanged() { return g.screen_changed != 0; }
void wui_SetUserInterrupt(bool set) { g.user_interrupt = set ? 1 : 0; }
bool wui_UserInterrupt() { return g.user_interrupt != 0; }
uint8_t wui_SplashShown() { return g.splash_shown; }
bool wui_SessionStarted() { return g.session_started != 0; }
int16_t wui_SecurityLevel() { return g.security_level; }

void DevCheckScreen() {
  if (g.screen_changed.exchange(0)) {
    wui_Invalidate();
  } else {
    upv2_1SpvTrace(PID_WCTR, "DevCheckScreen: no change");
  }
}

// ---- Title and soft keys ---------------------------------------------------------

int DevSetTitle(const char* title) {
  wui_SetDirty(kWuiDirtyBody);
  if (title == nullptr || title[0] == 0) return 0;
  uint16_t text[kWuiTitleChars];
  const size_t count = wui_TextToUcs2(title, std::strlen(title), text, kWuiTitleChars);
  if (count == 0) return 0;
  wui_FillBackground(0, kWuiBodyTop, kWuiColumns, kWuiTitleHeight);
  wui_DrawChars(kWuiTitleX, kWuiTitleY + kWuiBodyTop, text, count, kWuiTitleFont, Black(), true, kWuiColumns);
  FillSpan(0, kWuiBodyTop + kWuiTitleHeight - 1, 127, kWuiBodyTop + kWuiTitleHeight, Black());
  return 0;
}

int wui_LabelFit(const uint16_t* text, size_t count, size_t* kept) {
  int width = 0;
  size_t i = 0;
  for (; i < count; ++i) {
    const int w = wui_CharWidth(text[i], kWuiLabelFont);
    if (width + w > kWuiLabelMaxWidth) break;
    width += w;
  }
  if (kept != nullptr) *kept = i;
  return width;
}

void wui_TextSoftkeyDisplay(int x, int y, const char* label) {
  if (label == nullptr) return;
  uint16_t text[kWuiTitleChars];
  const size_t count = wui_TextToUcs2(label, std::strlen(label), text, kWuiTitleChars);
  if (count == 0) return;
  size_t kept = 0;
  const int width = wui_LabelFit(text, count, &kept);
  if (x == 0) x = kWuiLabelRightEnd - width;
  wui_DrawChars(x, y, text, kept, kWuiLabelFont, White(), false, kWuiColumns);
}

void wui_SoftkeyImageDisplay(int x, int y, const void* image, size_t length) {
  if (image == nullptr || length < kCfHeaderBytes) return;
  const uint8_t* b = static_cast<const uint8_t*>(image);
  const int16_t width = static_cast<int16_t>(b[6] << 8 | b[7]);
  const int16_t height = static_cast<int16_t>(b[8] << 8 | b[9]);
  wui_UPCBMPDisplay(WuiRect{static_cast<int16_t>(x), static_cast<int16_t>(y), width, height}, 0, 0, image, length,
                    true);
}

int DevDrawSoftkeys(const char* label1, const char* label2, const void* image1, uint16_t length1, const void* image2,
                    uint16_t length2) {
  g.screen_changed = 1;
  FillSpan(0, kWuiSoftTop, kWuiColumns, kWuiScreenRows, wui_SoftColour());
  if (length1 != 0) wui_SoftkeyImageDisplay(kWuiLabelImageLeftX, kWuiLabelImageY, image1, length1);
  else if (label1 != nullptr && label1[0] != 0) wui_TextSoftkeyDisplay(kWuiLabelTextLeftX, kWuiLabelTextY, label1);
  if (length2 != 0) wui_SoftkeyImageDisplay(kWuiLabelImageRightX, kWuiLabelImageY, image2, length2);
  else if (label2 != nullptr && label2[0] != 0) wui_TextSoftkeyDisplay(0, kWuiLabelTextY, label2);
  WAPSecureIcon(g.security_level, false);
  wui_SetDirty(kWuiDirtySoftkeys);
  return 0;
}

void WAPSecureIcon(int16_t level, bool clear_background) {
  const WuiPicture& icon = kWuiSecurePictures[0];
  if (clear_background) FillSpan(kWuiSecureX, kWuiSecureY, kWuiSecureX + icon.width, kWuiScreenRows, wui_SoftColour());
  if (level == 0) DrawTransparent(kWuiSecurePictures[0], kWuiSecureX, kWuiSecureY, kWuiSecureY, kWuiScreenRows);
  else if (level == 1 || level == 2)
    DrawTransparent(kWuiSecurePictures[1], kWuiSecureX, kWuiSecureY, kWuiSecureY, kWuiScreenRows);
  wui_SetDirty(kWuiDirtySoftkeys);
}

void DevSecure(int level) {
  g.security_level = static_cast<int16_t>(Clamp(level, INT16_MIN, INT16_MAX));
  g.screen_changed = 1;
  WAPSecureIcon(g.security_level, true);
}

// ---- Start-up picture and session screen -----------------------------------------

int DevDrawSplash() {
  gv_IsNowConnecting = 1;
  wui_ReDrawSplash();
  g.splash_shown.fetch_add(1);
  return 1;
}

void wui_ReDrawSplash() {
  wui_FillBackground(0, kWuiBodyTop, kWuiBrowserWidth, kWuiBrowserHeight);
  if (uint16_t* page = wui_Page(); page != nullptr) {
    auto lock = g_screen.lock();
    for (int row = 0; row < kWuiSplash.height; ++row)
      std::memcpy(page + (kWuiBodyTop + row) * kWuiColumns, kWuiSplash.pixels + row * kWuiSplash.width,
                  kWuiSplash.width * sizeof(uint16_t));
  }
  wui_SetDirty(kWuiDirtyScreen);
  wui_Invalidate();
}

void wui_ClearSoftkeyArea() { FillSpan(0, kWuiSoftTop, kWuiColumns, kWuiScreenRows, wui_SoftColour()); }

void wui_ClearSessionScreen() {
  wui_FillBackground(0, kWuiBodyTop, kWuiColumns, kWuiScreenRows - kWuiBodyTop);
  wui_ClearSoftkeyArea();
  wui_SetDirty(kWuiDirtyScreen);
}

void wui4_26StartBrowsing() {
  const uint8_t shown = g.splash_shown;
  g.session_started = 1;
  wctr_BlinkStop();
  g.user_interrupt = 1;
  g.cursor_x = 0;
  g.cursor_y = 0;
  g.splash_shown = shown != 0 ? 1 : 0;
}

void wui4_7RefreshScreen() {
  std::lock_guard<std::recursive_mutex> kit(KitLock());
  g.user_interrupt = 1;
  if (!g.session_started) g.splash_shown = 1;
  wui_SetDirty(kWuiDirtyBody);
  const bool plug_in = gv_PlugIn != 0;
  if (g_hooks.draw_indicator_bar != nullptr) g_hooks.draw_indicator_bar();
  if (g_hooks.set_context_key_flags != nullptr) g_hooks.set_context_key_flags();
  UPRequestRedraw();
  if (plug_in) gv_PlugIn = 0;
  if (wctr_KitTimerRunning() && wctr_KitAccessible()) wctr_OnBrowserTimer();
  wcr_DriveKit();
}

void DevGetDisplaySize(int16_t* width, int16_t* height) {
  if (width != nullptr) *width = kWuiBrowserWidth;
  if (height != nullptr) *height = kWuiBrowserHeight;
}

// ---- Text cursor -----------------------------------------------------------------

void wui_SetCursorPlace(int16_t x, int16_t y) {
  g.cursor_x = x;
  g.cursor_y = y;
}

void wui_SetCursorHeight(int16_t height) { g.cursor_height = height; }

void wui_CursorBlink(uint8_t phase) {
  const int x = g.cursor_x, y = g.cursor_y, h = g.cursor_height;
  if (h <= 0) return;
  wui_CursorLine(x, y, y + h - 1, (phase & 1) == 0 ? 1 : 0);
  g_screen.invalidate(static_cast<uint16_t>(Clamp(x, 0, kWuiColumns - 1)), static_cast<uint16_t>(Clamp(y, 0, 127)), 1,
                      static_cast<uint16_t>(h), 0, kWuiPage);
}
