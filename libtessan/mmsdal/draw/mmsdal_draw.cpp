#include "libtessan/mmsdal/draw/mmsdal_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"

uint16_t gv_MmsCurrentPenColour = 0;
uint16_t gv_MmsBackBroundColour = 0xFFFF;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;
constexpr int kHeader = 16;
constexpr int kTitleBarHeight = 20;
constexpr uint8_t kArrowFont = 4;

int16_t g_clientWidth = kMmsScreenSide;
uint8_t g_lastStyle = 0xFF;
LkTextStyle g_font{};

// The viewer draws while a message is played or previewed, from the MMS
// task: each drawing call holds the screen against the MMI's own draws.
bool Drawing() { return (gv_MmsMsgStatus & (kMmsMsgStatusPlayed | kMmsMsgStatusPreview)) != 0; }

// Decodes a style byte into the font descriptor, once per new style.
const LkTextStyle& FontOf(uint8_t style) {
  if (style != g_lastStyle) {
    g_lastStyle = style;
    g_font = LkTextStyle{};
    g_font.font = mmsdal_FontOfStyle(style);
    g_font.style = (style >> 4) & 3;
    const uint8_t align = style & 3;
    g_font.halign = align == 1 || align == 2 ? align : 0;
    g_font.valign = 1;
  }
  return g_font;
}

std::vector<char> Utf8(const uint16_t* text, uint16_t count) {
  std::vector<char> out(3u * count + 3, 0);
  const int n = UCS2toUTF8(text, count, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

uint16_t Width(const LkTextStyle& f, const std::vector<char>& text, size_t bytes) {
  if (bytes == 0) return 0;
  return kreGetTextWidth(static_cast<uint16_t>(f.font), static_cast<uint16_t>(f.style), text.data(), 0,
                         static_cast<uint16_t>(bytes));
}

// The byte length of the first `chars` characters of UTF-8 text.
size_t Prefix(const std::vector<char>& text, size_t chars) {
  size_t at = 0;
  for (size_t c = 0; c < chars && at < text.size(); ++c) {
    ++at;
    while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

void Plot(int x, int y, uint16_t colour) {
  if (x < 0 || y < 0 || x >= g_clientWidth || y >= kMmsTextLimit) return;
  vScreenMem[y * kLcdWidth + x] = colour;
}

void Fill(int x, int y, int w, int h, uint16_t colour) {
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + w, static_cast<int>(kMmsScreenSide));
  const int bottom = std::min(y + h, static_cast<int>(kMmsScreenSide));
  if (right <= left || bottom <= top) return;
  DrawHLine(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right - left),
            static_cast<int16_t>(bottom - top), colour);
}

void DrawCodes(const char* text, int x, int y) {
  const LkTextStyle f{kArrowFont, 0, 0, 1, 0, 0, 0, 0};
  const uint16_t h = kreGetFontHeight(kArrowFont);
  const KreRect rect{static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(kLcdWidth - x), h};
  kdxDisplayStr(&rect, &f, text, 0, static_cast<uint16_t>(std::strlen(text)), 0);
}

// The slide arrows of the title bar.
void DrawArrows(uint16_t slide, uint16_t slides) {
  const int y = (kTitleBarHeight - kreGetFontHeight(kArrowFont)) / 2;
  if (slide > 1) DrawCodes("<", 2, y);
  if (slide < slides) DrawCodes(">", kLcdWidth - 2 - kreGetTextWidth(kArrowFont, 0, ">", 0, 1), y);
}

}  // namespace

int16_t mmsdal_ClientWidth() { return g_clientWidth; }

uint8_t mmsdal_FontOfStyle(uint8_t style) {
  switch ((style >> 2) & 3) {
    case 1: return 5;
    case 2: return 2;
    default: return 3;
  }
}

void DeviceMMSGetClientRect(MmsDeviceRect* rect) {
  g_clientWidth = (gv_MmsDisplayStatus & kMmsDisplayScroll) != 0 ? kMmsScrollBarX : kMmsScreenSide;
  if (rect != nullptr) *rect = MmsDeviceRect{0, kMmsClientTop, static_cast<int16_t>(g_clientWidth - 1), kMmsClientBottom};
}

void DeviceMMSRequestDisplay() { mmsdal1_21MmsdalSetFlag(kMmsDisplayHeld | kMmsDisplayFullTitle); }
void DeviceMMSReleaseDisplay() { mmsdal1_20MmsdalResetFlag(kMmsDisplayHeld); }
void DeviceEnableScroll() { mmsdal1_21MmsdalSetFlag(kMmsDisplayScroll); }
void DeviceDisableScroll() { mmsdal1_20MmsdalResetFlag(kMmsDisplayScroll); }

void DeviceMMSClearRegion(const MmsDeviceRegion* r) {
  auto lock = lcd_LockScreen();
  if (!Drawing() || r == nullptr || r->width == 0 || r->height == 0) return;
  if (r->x < 0 || r->x >= g_clientWidth || r->y >= kMmsTextLimit) return;
  Fill(r->x, r->y, r->width, r->height, kWhite);
}

void DeviceUpdateScreen() {
  if (Drawing()) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void DeviceUpdateScreenRegion(const MmsDeviceRect* r) {
  if (!Drawing() || r == nullptr) return;
  const int w = r->right - r->left + 1;
  const int h = r->bottom - r->top + 1;
  if (w <= 0 || h <= 0 || r->left < 0 || r->top < 0) return;
  lk4_9LcdInvalidate(static_cast<uint16_t>(r->left), static_cast<uint16_t>(r->top), static_cast<uint16_t>(w),
                     static_cast<uint16_t>(h), 0, 0);
}

void DeviceMMSTextMeasure(const uint16_t* text, uint16_t count, uint8_t style, uint16_t* width, uint16_t* height) {
  din2_29StartWDTTimer();
  uint16_t w = 0;
  uint16_t h = 0;
  if (text != nullptr && count != 0) {
    const std::vector<char> utf8 = Utf8(text, count);
    const LkTextStyle& f = FontOf(style);
    w = static_cast<uint16_t>(Width(f, utf8, utf8.size()) + 4);
    h = static_cast<uint16_t>(kreGetFontHeight(static_cast<uint16_t>(f.font)) + 2);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

int DeviceMMSDrawText(const MmsDevicePoint* pos, const uint16_t* text, uint16_t count, uint8_t style, uint16_t colour) {
  auto lock = lcd_LockScreen();
  if (!Drawing() || pos == nullptr || text == nullptr) return 0;
  if (pos->y >= kMmsTextLimit + 1 || pos->y <= kMmsClientTop - 1 || pos->x < 0 || pos->x + 2 >= g_clientWidth)
    return 0;
  const std::vector<char> utf8 = Utf8(text, count);
  const LkTextStyle& f = FontOf(style);
  const int height = kreGetFontHeight(static_cast<uint16_t>(f.font));
  if (pos->y + height > kMmsTextLimit) return 0;
  const int x = pos->x + 2;
  size_t bytes = utf8.size();
  int result = static_cast<int>(bytes);
  if (x + Width(f, utf8, bytes) + 2 > g_clientWidth) {
    size_t fits = 0;
    while (fits < count && x + Width(f, utf8, Prefix(utf8, fits + 1)) + 2 <= g_clientWidth) ++fits;
    bytes = Prefix(utf8, fits);
    result = static_cast<int>(fits);
  }
  if (bytes == 0) return result;
  gv_LcdTextColor = colour == kWhite ? kBlack : colour;
  LkTextStyle drawn = f;
  drawn.effects |= kLkEffectTextColour;
  const KreRect rect{static_cast<uint16_t>(x), static_cast<uint16_t>(pos->y), static_cast<uint16_t>(g_clientWidth - x),
                     static_cast<uint16_t>(height + 2)};
  kdxDisplayStr(&rect, &drawn, utf8.data(), 0, static_cast<uint16_t>(bytes), 0);
  if ((style & 0x40) != 0) Fill(x, pos->y + height, Width(f, utf8, bytes), 1, gv_LcdTextColor);
  return result;
}

void DeviceMMSDrawLine(const MmsDevicePoint* from, const MmsDevicePoint* to) {
  auto lock = lcd_LockScreen();
  if (!Drawing() || from == nullptr || to == nullptr) return;
  int x0 = from->x;
  int y0 = from->y;
  const int x1 = to->x;
  const int y1 = to->y;
  if ((x0 == x1 && y0 == y1) || y0 >= kMmsTextLimit || y1 >= kMmsTextLimit || x0 >= g_clientWidth ||
      x1 >= g_clientWidth)
    return;
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  if (x0 == x1) {
    Fill(x0, std::min(y0, y1), 1, dy, kBlack);
    return;
  }
  if (y0 == y1) {
    Fill(std::min(x0, x1), y0, dx, 1, kBlack);
    return;
  }
  if (dx == 1 || dy == 1) {
    Fill(std::min(x0, x1), std::min(y0, y1), dx, dy, kBlack);
    return;
  }
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  for (;;) {
    Plot(x0, y0, kBlack);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x0 += sx;
    }
    if (e2 < dx) {
      err += dx;
      y0 += sy;
    }
  }
}

int DeviceDrawMMSBitStruct(const MmsDevicePoint* pos, const MmsBitStruct* bits) {
  auto lock = lcd_LockScreen();
  if (pos == nullptr || bits == nullptr || bits->buffer == nullptr) return 0;
  const int width = bits->width;
  const int x = width < g_clientWidth ? (g_clientWidth - width) / 2 : pos->x;
  int first = 0;
  int rows = 0;
  int top = pos->y;
  if (pos->y < kMmsClientTop) {
    if (pos->y + bits->height <= kMmsClientTop) return 0;
    first = kMmsClientTop - pos->y;
    rows = std::min(bits->height - first, 89);
    top = kMmsClientTop;
  } else {
    rows = pos->y - kMmsClientTop + bits->height < 90 ? bits->height : 108 - pos->y;
  }
  if (rows <= 0) return 0;
  const uint8_t* pixels = bits->buffer + kHeader;
  const bool lowFirst = (bits->flags & 1) != 0;
  const bool keyed = (bits->flags & 2) != 0;
  const uint16_t key = static_cast<uint16_t>(bits->colourKey[0] << 8 | bits->colourKey[1]);
  const int stride = bits->bytesPerRow != 0 ? bits->bytesPerRow : width * 2;
  for (int r = 0; r < rows; ++r) {
    const int sy = top + r;
    // Every side of the client area clips.
    if (sy < kMmsClientTop || sy > kMmsClientBottom) continue;
    const uint8_t* row = pixels + static_cast<size_t>(first + r) * stride;
    for (int c = 0; c < width; ++c) {
      const int sx = x + c;
      if (sx < 0 || sx >= g_clientWidth) continue;
      const uint8_t* p = row + 2 * c;
      uint16_t colour = lowFirst ? static_cast<uint16_t>(p[1] << 8 | p[0]) : static_cast<uint16_t>(p[0] << 8 | p[1]);
      if (keyed && colour == key) colour = kWhite;
      vScreenMem[sy * kLcdWidth + sx] = colour;
    }
  }
  return 0;
}

int DeviceSetTitle(const void* t) {
  auto lock = lcd_LockScreen();
  const auto* title = static_cast<const VmTitle*>(t);
  if (title == nullptr) return 0;
  if (!Drawing()) {
    mms3_65MmsSetMsgSize(title->messageSize);
    return 0;
  }
  lk4_BackLight(1, 0, 0);
  const bool viewer = mms3_22CheckEventType() == 3;
  if ((gv_MmsDisplayStatus & kMmsDisplayFullTitle) != 0) {
    Fill(0, 0, kMmsScreenSide, kTitleBarHeight, TitleColor);
    mmsdal1_20MmsdalResetFlag(kMmsDisplayFullTitle);
  }
  DrawArrows(title->slideNumber, title->slideCount);
  lk_DrawSoftkeysById(0, viewer ? kMmsSoftkeyOptions : kMmsSoftkeyEdit, viewer ? kMmsSoftkeyExit : kMmsSoftkeySend);
  return 0;
}

int DeviceSetScroll(const void* s) {
  auto lock = lcd_LockScreen();
  const auto* scroll = static_cast<const VmScroll*>(s);
  if (scroll == nullptr || (gv_MmsDisplayStatus & kMmsDisplayScroll) == 0) return 0;
  const ScrollbarState state{1, scroll->range, scroll->view, scroll->position, scroll->position};
  DisplayScrollbar(LkListRect{kMmsScrollBarX, kMmsClientTop, kMmsScrollBarWidth, kMmsScrollBarHeight}, state);
  return 0;
}

void DeviceMMSGetCurrentLanguage(char* language) {
  if (language != nullptr) std::memcpy(language, "EN", 3);
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsLanguageDefence);
}

void mmsdal_FillDrawOps(MmsDeviceOps* ops) {
  if (ops == nullptr) return;
  ops->DeviceMMSGetClientRect = DeviceMMSGetClientRect;
  ops->DeviceSetBackgroundColour = [](int32_t colour) { gv_MmsBackBroundColour = static_cast<uint16_t>(colour); };
  ops->DeviceMMSRequestDisplay = DeviceMMSRequestDisplay;
  ops->DeviceMMSReleaseDisplay = DeviceMMSReleaseDisplay;
  ops->DeviceMMSClearOffscreenBuffer = [] {};
  ops->DeviceMMSClearRegion = DeviceMMSClearRegion;
  ops->DeviceUpdateScreen = DeviceUpdateScreen;
  ops->DeviceUpdateScreenRegion = DeviceUpdateScreenRegion;
  ops->DeviceMMSDrawText = DeviceMMSDrawText;
  ops->DeviceMMSTextMeasure = DeviceMMSTextMeasure;
  ops->DeviceSetTitle = DeviceSetTitle;
  ops->DeviceEnableScroll = DeviceEnableScroll;
  ops->DeviceDisableScroll = DeviceDisableScroll;
  ops->DeviceSetScroll = DeviceSetScroll;
  ops->DeviceHighlightRegion = [](const MmsDeviceRegion*) { return 0; };
  ops->DeviceGetMaximumCharsToDisplay = []() -> uint32_t { return 5120; };
  ops->DeviceDrawMMSBitStruct = DeviceDrawMMSBitStruct;
  ops->DeviceMMSGetKeyTimerInterval = []() -> uint32_t { return 350; };
  // The clipboard stays empty: a paste clears what it asked for.
  ops->DeviceMMSCopyFromClipboard = [](uint32_t length, uint16_t* buffer) -> uint32_t {
    if (buffer != nullptr) std::memset(buffer, 0, length);
    return 0;
  };
}
