// The WAP UI's screen: page 4 of the screen memory while a browsing session
// runs (rows 0-13 the indicator bar, 14-109 the 128 x 96 browser area,
// 110-127 the soft-key bar), its dirty flags and refresh, the title line,
// the soft-key bar with its labels and the security icon, the start-up
// picture, the session's screen state and the drawing primitives that the
// kit's drawing calls use. Coordinates here are screen coordinates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Screen rows of the three areas, and the kit's origin.
inline constexpr int kWuiPage = 4;
inline constexpr int kWuiBodyTop = 14;   // the kit's row 0
inline constexpr int kWuiSoftTop = 110;  // first row of the soft-key bar
inline constexpr int kWuiScreenRows = 128;
inline constexpr int kWuiColumns = 128;
inline constexpr int kWuiBrowserWidth = 128;
inline constexpr int kWuiBrowserHeight = 96;
inline constexpr int kWuiSoftHeight = 18;

// Dirty areas of wui_SetDirty.
inline constexpr uint8_t kWuiDirtySoftkeys = 0;
inline constexpr uint8_t kWuiDirtyBody = 1;
inline constexpr uint8_t kWuiDirtyScreen = 2;

// The soft-key bar's label places and the security icon.
inline constexpr int kWuiLabelImageLeftX = 5;
inline constexpr int kWuiLabelImageRightX = 69;
inline constexpr int kWuiLabelImageY = 111;
inline constexpr int kWuiLabelTextLeftX = 3;
inline constexpr int kWuiLabelTextY = 112;
inline constexpr int kWuiLabelRightEnd = 125;  // a right label ends here
inline constexpr int kWuiLabelMaxWidth = 53;
inline constexpr int kWuiSecureX = 56;
inline constexpr int kWuiSecureY = 110;
// Fonts of the title and of the soft-key labels.
inline constexpr uint8_t kWuiTitleFont = 7;
inline constexpr uint8_t kWuiLabelFont = 4;
// The title line's place relative to the browser area's top.
inline constexpr int kWuiTitleX = 2;
inline constexpr int kWuiTitleY = 0;
inline constexpr int kWuiTitleHeight = 16;
// Characters a title or a label is converted to at most.
inline constexpr size_t kWuiTitleChars = 160;

struct WuiRect {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};
inline constexpr WuiRect kWuiWholeScreen{0, 0, 128, 128};
inline constexpr WuiRect kWuiBodyRect{0, 0, 128, 110};
inline constexpr WuiRect kWuiSoftkeyRect{0, 110, 128, 18};

// The display services the screen draws with, over the MMI's display
// toolkit, installed by the MMI wap module at its initialisation. A missing
// entry does nothing (no page: nothing is drawn; widths and heights 0).
struct WuiScreenServices {
  // Page 4 of the screen memory: kWuiScreenRows rows of kWuiColumns pixels.
  uint16_t* page = nullptr;
  // The screen memory's lock, held by every writer of the page.
  std::unique_lock<std::recursive_mutex> (*lock)() = nullptr;
  // Asks for the refresh of a rectangle of a page.
  void (*invalidate)(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t keep, uint8_t page) = nullptr;
  // One glyph of a font in a colour into the page; `body` keeps it inside
  // rows 14 to 109.
  void (*draw_glyph)(int x, int y, uint16_t code, uint8_t font, bool body, uint16_t colour) = nullptr;
  int (*char_width)(uint16_t code, uint8_t font) = nullptr;
  // A font's pixel height; 0 for an unknown font.
  int (*font_height)(uint8_t font) = nullptr;
  // The display's current font.
  uint8_t (*current_font)() = nullptr;
  // Loads the colour theme in force, and two of its colours.
  void (*apply_theme)() = nullptr;
  uint16_t (*list_normal_colour)() = nullptr;
  uint16_t (*soft_colour)() = nullptr;
  // The panel's black and white pixels.
  uint16_t black = 0;
  uint16_t white = 0;
};
void wui_InstallScreenServices(const WuiScreenServices& services);
// The installed services (missing entries replaced by do-nothing ones).
const WuiScreenServices& wui_Screen();
// The theme's colours: the theme is loaded first.
uint16_t wui_ListNormalColour();
uint16_t wui_SoftColour();

// The MMI services the screen uses, installed by the MMI wap module at its
// initialisation; a missing one is skipped.
struct WuiMmiHooks {
  // Redraws the handset's indicator bar (into page 4 as well).
  void (*draw_indicator_bar)() = nullptr;
  // Sets the MMI's key flags for the browser context.
  void (*set_context_key_flags)() = nullptr;
};
void wui_InstallMmiHooks(const WuiMmiHooks& hooks);
// Sets the MMI's key flags and redraws the indicator bar through the hooks.
void wui_DrawMmiParts();

extern "C" {
// 1 from the start-up picture or the start of a wait until its end.
extern std::atomic<uint8_t> gv_IsNowConnecting;
// Set by the plug-in calls when a plug-in drew over the screen.
extern std::atomic<uint8_t> gv_PlugIn;
}

void wui_init();
void wui_SetDirty(uint8_t area);
// Refreshes the dirty area and clears the flags (kept while the WAP state
// word's field C is 1 or while the MMI hides the browser).
void wui_Invalidate();
// The MMI's browser-hidden flag; a change from hidden to shown refreshes.
void wui_SetBrowserHidden(uint8_t hidden);
uint8_t wui_BrowserHidden();

// The screen-changed flag of the drawing calls.
void wui_SetScreenChanged(bool changed);
bool wui_ScreenChanged();
// The user-interrupt flag read by the interrupt check.
void wui_SetUserInterrupt(bool set);
bool wui_UserInterrupt();
uint8_t wui_SplashShown();
bool wui_SessionStarted();
int16_t wui_SecurityLevel();

void DevCheckScreen();
int DevSetTitle(const char* title);
int DevDrawSoftkeys(const char* label1, const char* label2, const void* image1, uint16_t length1, const void* image2,
                    uint16_t length2);
// One text label: x 0 places it right-aligned, ending at column 125.
void wui_TextSoftkeyDisplay(int x, int y, const char* label);
void wui_SoftkeyImageDisplay(int x, int y, const void* image, size_t length);
// The width of a label's first characters that fit in 53 pixels of the
// label font, and their count (for tests of the cut).
int wui_LabelFit(const uint16_t* text, size_t count, size_t* kept);
void DevSecure(int level);
void WAPSecureIcon(int16_t level, bool clear_background);
int DevDrawSplash();
void wui_ReDrawSplash();
void wui_ClearSessionScreen();
void wui4_7RefreshScreen();
void wui4_26StartBrowsing();
void wui_ClearSoftkeyArea();
void DevGetDisplaySize(int16_t* width, int16_t* height);

// The text cursor: its place in screen coordinates, its height, and the
// blink of WAP control's half-second timer (phase even shows it).
void wui_SetCursorPlace(int16_t x, int16_t y);
void wui_SetCursorHeight(int16_t height);
void wui_CursorBlink(uint8_t phase);

// ---- Drawing primitives into page 4, clipped to columns 0-127 ----
// The page's pixels (row-major, 128 a row); null without the services.
uint16_t* wui_Page();
// Converts a device-set text (at most `bytes` bytes; a NUL ends it) to at
// most `limit` UCS-2 characters through UTF-8; the count.
size_t wui_TextToUcs2(const char* text, size_t bytes, uint16_t* out, size_t limit);
// A 0xRRGGBB colour as RGB565.
uint16_t wui_Colour565(uint32_t rgb);
// ListNormalColor after the theme, rows 14 to 127.
void wui_FillBackground(int x, int y, int width, int height);
// A colour over the browser area's rows (the soft-key bar's when the
// rectangle is the bar's rows); `clip`: a rectangle from row 110 draws
// nothing, any other ends on row 109. The kit's clip rectangle limits the
// right edge.
void wui_FillColour(int x, int y, int width, int height, uint16_t colour, bool clip);
void wui_FillBand(int first_row, int rows, int width, uint16_t colour);
// A 1-pixel outline clipped to rows 14 to 109.
void wui_Frame(int x, int y, int width, int height, uint16_t colour);
// Colour 0 from row y0 to y1.
void wui_VerticalLine(int x, int y0, int y1);
// Inverts a column between two rows: option 0 turns 0 into the page
// background and white into 0, option 1 turns 0 into white and the page
// background into 0.
void wui_CursorLine(int x, int y0, int y1, int option);
// Draws UCS-2 characters from (x, y) in a font id; `body` keeps glyphs
// inside rows 14 to 109. The end x.
int wui_DrawChars(int x, int y, const uint16_t* text, size_t count, uint8_t font, uint16_t colour, bool body,
                  int end_x);
int wui_CharWidth(uint16_t code, uint8_t font);
