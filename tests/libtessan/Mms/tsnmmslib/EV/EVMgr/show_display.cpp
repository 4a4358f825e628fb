#include "tests/libtessan/Mms/tsnmmslib/EV/EVMgr/show_display.h"

#include <algorithm>
#include <cstdio>

#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"

namespace {

uint8_t g_status = 0;
uint32_t g_messageSize = 0;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;
constexpr int kHeader = 16;
// Font size rows of the look engine's table: 12, 14 and 16 pixels.
constexpr int kSmallRow = 1;
constexpr int kNormalRow = 2;
constexpr int kLargeRow = 3;
constexpr int kTitleHeight = kMmsClientTop;
constexpr uint8_t kTitleFont = 4;

bool Shown() { return (g_status & kMmsDisplayShown) != 0; }
int16_t ClientRight() {
  return (g_status & kMmsDisplayScrollable) != 0 ? static_cast<int16_t>(kMmsScrollBarX - 1) : kMmsClientRight;
}

uint16_t TextWidth(const uint16_t* text, uint16_t count, uint8_t font) {
  uint32_t width = 0;
  for (uint16_t k = 0; k < count; ++k) width += GetFontCharWidth(text[k], font);
  return static_cast<uint16_t>(std::min<uint32_t>(width, 0xFFFF));
}

void Measure(const uint16_t* text, uint16_t count, uint8_t style, uint16_t* width, uint16_t* height) {
  const uint8_t font = show_FontOfStyle(style);
  if (width != nullptr) *width = text != nullptr ? TextWidth(text, count, font) : 0;
  if (height != nullptr) *height = aFontHeight[font];
}

int DrawText(const MmsDevicePoint* pos, const uint16_t* text, uint16_t count, uint8_t style, uint16_t) {
  if (!Shown() || pos == nullptr || text == nullptr) return 0;
  if (pos->y < kMmsClientTop || pos->y > kMmsTextLastY) return 0;
  lcd_DrawTextRun(text, count, pos->x, pos->y, show_FontOfStyle(style), 0, 0);
  return 0;
}

void ClearRegion(const MmsDeviceRegion* r) {
  if (!Shown() || r == nullptr || r->width == 0 || r->height == 0) return;
  if (r->x > ClientRight() || r->y > kMmsTextLastY) return;
  const int bottom = std::min<int>(r->y + r->height, kMmsClientBottom + 1);
  const int right = std::min<int>(r->x + r->width, ClientRight() + 1);
  const int top = std::max<int>(r->y, kMmsClientTop);
  if (bottom <= top || right <= r->x) return;
  lk_FillPageRect(r->x, top, right - r->x, bottom - top, kWhite, 0, 0);
}

// Inverts the region inside the client area.
int Highlight(const MmsDeviceRegion* r) {
  if (!Shown() || r == nullptr) return 0;
  const int top = std::max<int>(r->y, kMmsClientTop);
  const int bottom = std::min<int>(r->y + r->height, kMmsClientBottom + 1);
  const int left = std::max<int>(r->x, 0);
  const int right = std::min<int>(r->x + r->width, ClientRight() + 1);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      uint16_t& px = vScreenMem[y * kLcdWidth + x];
      px = static_cast<uint16_t>(~px);
    }
  }
  return 0;
}

void UpdateScreen() {
  if (Shown()) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void UpdateRegion(const MmsDeviceRect* r) {
  if (!Shown() || r == nullptr || r->right < r->left || r->bottom < r->top) return;
  lk4_9LcdInvalidate(static_cast<uint16_t>(r->left), static_cast<uint16_t>(r->top),
                     static_cast<uint16_t>(r->right - r->left + 1), static_cast<uint16_t>(r->bottom - r->top + 1), 0,
                     0);
}

void DrawCodes(const char* text, int x, int y) {
  uint16_t codes[32];
  int n = 0;
  for (; text[n] != 0 && n < 32; ++n) codes[n] = static_cast<uint8_t>(text[n]);
  lcd_DrawTextRun(codes, n, x, y, kTitleFont, 0, 0);
}

int SetTitle(const void* t) {
  const auto* title = static_cast<const VmTitle*>(t);
  if (title == nullptr) return 0;
  g_messageSize = title->messageSize;
  if (!Shown()) return 0;
  lk_FillPageRect(0, 0, kLcdWidth, kTitleHeight, kWhite, 0, 0);
  char text[24];
  std::snprintf(text, sizeof text, "%u/%u", title->slideNumber, title->slideCount);
  uint16_t codes[24];
  int n = 0;
  for (; text[n] != 0; ++n) codes[n] = static_cast<uint8_t>(text[n]);
  const int width = TextWidth(codes, static_cast<uint16_t>(n), kTitleFont);
  const int y = (kTitleHeight - aFontHeight[kTitleFont]) / 2;
  DrawCodes(text, (kLcdWidth - width) / 2, y);
  if (title->slideNumber > 1) DrawCodes("<", 2, y);
  const uint16_t next[] = {'>'};
  if (title->slideNumber < title->slideCount) DrawCodes(">", kLcdWidth - 2 - TextWidth(next, 1, kTitleFont), y);
  lk_FillPageRect(0, kTitleHeight - 1, kLcdWidth, 1, kBlack, 0, 0);
  return 0;
}

int SetScroll(const void* s) {
  const auto* scroll = static_cast<const VmScroll*>(s);
  if (scroll == nullptr || !Shown() || (g_status & kMmsDisplayScrollable) == 0) return 0;
  const ScrollbarState bar{1, scroll->range, scroll->view, scroll->position, scroll->position};
  DisplayScrollbar(LkListRect{kMmsScrollBarX, kMmsClientTop, kMmsScrollBarWidth, kMmsScrollBarHeight}, bar);
  return 0;
}

// Draws a decoded 16-bit picture into page 0, clipped to the client area.
int DrawBits(const MmsDevicePoint* pos, const MmsBitStruct* bits) {
  if (!Shown() || pos == nullptr || bits == nullptr || bits->buffer == nullptr) return 0;
  const uint8_t* rows = bits->buffer + kHeader;
  const bool lowFirst = (bits->flags & 1) != 0;
  const bool keyed = (bits->flags & 2) != 0;
  const uint16_t key = static_cast<uint16_t>(bits->colourKey[0] << 8 | bits->colourKey[1]);
  for (int y = 0; y < bits->height; ++y) {
    const int sy = pos->y + y;
    if (sy < kMmsClientTop || sy > kMmsClientBottom) continue;
    for (int x = 0; x < bits->width; ++x) {
      const int sx = pos->x + x;
      if (sx < 0 || sx > ClientRight()) continue;
      const uint8_t* px = rows + y * bits->bytesPerRow + x * 2;
      const auto c = lowFirst ? static_cast<uint16_t>(px[1] << 8 | px[0]) : static_cast<uint16_t>(px[0] << 8 | px[1]);
      if (keyed && c == key) continue;
      vScreenMem[sy * kLcdWidth + sx] = c;
    }
  }
  return 0;
}

}  // namespace

uint8_t show_FontOfStyle(uint8_t style) {
  const int row = (style & 4) != 0 ? kLargeRow : (style & 8) != 0 ? kSmallRow : kNormalRow;
  const int column = (style & 16) != 0 ? 1 : (style & 32) != 0 ? 2 : 0;
  return kreFontIdTable[row][column];
}

uint8_t show_DisplayStatus() { return g_status; }
void show_SetDisplayStatus(uint8_t status) { g_status = status; }
uint32_t show_TitleMessageSize() { return g_messageSize; }

const uint8_t* show_DefaultPicture() { return mmsdal_ErrorImage()->buffer; }

void show_DisplayOps(MmsDeviceOps* ops) {
  ops->DeviceMMSGetClientRect = [](MmsDeviceRect* r) {
    if (r != nullptr) *r = MmsDeviceRect{0, kMmsClientTop, ClientRight(), kMmsClientBottom};
  };
  ops->DeviceMMSRequestDisplay = [] { g_status |= kMmsDisplayHeld | kMmsDisplayShown; };
  ops->DeviceMMSReleaseDisplay = [] { g_status &= static_cast<uint8_t>(~kMmsDisplayHeld); };
  ops->DeviceMMSClearRegion = ClearRegion;
  ops->DeviceUpdateScreen = UpdateScreen;
  ops->DeviceUpdateScreenRegion = UpdateRegion;
  ops->DeviceMMSDrawText = DrawText;
  ops->DeviceMMSTextMeasure = Measure;
  ops->DeviceSetTitle = SetTitle;
  ops->DeviceEnableScroll = [] { g_status |= kMmsDisplayScrollable; };
  ops->DeviceDisableScroll = [] { g_status &= static_cast<uint8_t>(~kMmsDisplayScrollable); };
  ops->DeviceSetScroll = SetScroll;
  ops->DeviceHighlightRegion = Highlight;
  ops->DeviceGetMaximumCharsToDisplay = []() -> uint32_t { return kMmsMaxCharsToDisplay; };
  mmsdal_FillImageOps(ops);
  ops->DeviceDrawMMSBitStruct = DrawBits;
}
