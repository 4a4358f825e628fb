#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

DLGuiComponent DL_GuiComponent{};

namespace {

constexpr uint16_t kNoHeight = 0xFFFF;
constexpr uint16_t kScrollBarRoom = 4;

DeviceRect g_available{};
uint16_t g_font_heights[16] = {kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight,
                               kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight, kNoHeight};
int g_last_key = -1;
uint16_t g_last_char = 0;

const TsnDeviceOps& Dev() { return tsn_DeviceOps(); }

DeviceRect ClientRect() {
  DeviceRect r{};
  Dev().DeviceGetClientRect(&r);
  return r;
}

uint16_t Length(const uint16_t* t) {
  uint16_t n = 0;
  if (t != nullptr)
    while (t[n] != 0) ++n;
  return n;
}

uint16_t Width(const uint16_t* t, uint16_t n, uint8_t font) {
  uint16_t w = 0, h = 0;
  if (n != 0) Dev().DeviceTextMeasure(t, n, font, &w, &h);
  return w;
}

void Gui(uint32_t component, std::initializer_list<int32_t> words, const uint16_t* text) {
  DL_GuiComponent = DLGuiComponent{};
  DL_GuiComponent.component = component;
  size_t i = 0;
  for (int32_t w : words) DL_GuiComponent.words[i++] = w;
  DL_GuiComponent.text = text;
  Dev().DeviceDrawGUIComponent();
}

// Reads `bits` bits at a time from the most significant bit of each byte.
struct BitReader {
  const uint8_t* data;
  uint32_t at = 0;
  uint8_t Take(uint8_t bits) {
    uint8_t v = 0;
    for (uint8_t b = 0; b < bits; ++b, ++at) v = static_cast<uint8_t>(v << 1 | ((data[at / 8] >> (7 - at % 8)) & 1));
    return v;
  }
};

// Converts pixel by pixel: `level` of each source pixel in `out_bits`, the
// last byte's trailing positions set to `fill`.
template <typename Level>
EngineResult Convert(const DeviceBitmap& in, DeviceBitmap* out, uint8_t in_bits, uint8_t out_bits, bool fill,
                     Level level) {
  *out = DeviceBitmap{in.height, in.width, nullptr, out_bits};
  const uint32_t n = static_cast<uint32_t>(in.width) * in.height;
  if (n == 0 || in.data == nullptr) return kEngineOk;
  const uint32_t per_byte = 8 / out_bits;
  const uint32_t bytes = (n + per_byte - 1) / per_byte;
  auto* data = static_cast<uint8_t*>(MemMgr_Allocate(bytes));
  if (data == nullptr) return kEngineOutOfMemory;
  std::memset(data, fill ? 0xFF : 0x00, bytes);
  BitReader r{in.data};
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t v = level(r, in_bits);
    const uint32_t bit = i * out_bits;
    const uint8_t shift = static_cast<uint8_t>(8 - out_bits - bit % 8);
    const uint8_t mask = static_cast<uint8_t>(((1u << out_bits) - 1) << shift);
    data[bit / 8] = static_cast<uint8_t>((data[bit / 8] & ~mask) | (v << shift));
  }
  out->data = data;
  return kEngineOk;
}

}  // namespace

const uint8_t* GetGlyph(uint16_t id) { return GlyphResources[id < kDLGlyphCount ? id : 0]; }

uint16_t DL_RectWidth(const DeviceRect& r) { return static_cast<uint16_t>(r.bottomX - r.topX + 1); }
uint16_t DL_RectHeight(const DeviceRect& r) { return static_cast<uint16_t>(r.bottomY - r.topY + 1); }
DeviceRegion DL_RectToRegion(const DeviceRect& r) { return DeviceRegion{r.topX, r.topY, DL_RectHeight(r), DL_RectWidth(r)}; }
DeviceRect DL_RegionToRect(const DeviceRegion& g) {
  return DeviceRect{g.x, g.y, static_cast<int16_t>(g.x + g.width - 1), static_cast<int16_t>(g.y + g.height - 1)};
}
void DL_AdjustRectSize(DeviceRect* r, int16_t dx, int16_t dy) {
  r->bottomX = static_cast<int16_t>(r->bottomX + dx);
  r->bottomY = static_cast<int16_t>(r->bottomY + dy);
}
void DL_RectOffset(DeviceRect* r, int16_t dx, int16_t dy) {
  r->topX = static_cast<int16_t>(r->topX + dx);
  r->bottomX = static_cast<int16_t>(r->bottomX + dx);
  r->topY = static_cast<int16_t>(r->topY + dy);
  r->bottomY = static_cast<int16_t>(r->bottomY + dy);
}
void DL_InvertRect(const DeviceRect& r) {
  const DeviceRegion g = DL_RectToRegion(r);
  Dev().DeviceInvertRegion(&g);
}
void DL_ClearRect(const DeviceRect& r) {
  const DeviceRegion g = DL_RectToRegion(r);
  Dev().DeviceClearRegion(&g, 0);
}
void DL_DrawRect(const DeviceRect&) {
  // Left edge downwards, bottom edge, right edge upwards, top edge.
  for (int i = 0; i < 4; ++i) Dev().DeviceDrawLine();
}

void DL_Reset() {
  g_available = ClientRect();
  g_available.bottomX = static_cast<int16_t>(g_available.bottomX - kScrollBarRoom);
}
void DL_ClearDisplay() {
  Dev().DeviceClearOffscreenBuffer();
  DL_Reset();
}
void DL_RefreshDisplay() { Dev().DeviceRefreshScreen(); }
DeviceRect DL_GetAvailableRect() { return g_available; }

void DL_GetClientMetrics(uint16_t* width, uint16_t* height) {
  const DeviceRect r = ClientRect();
  if (width != nullptr) *width = DL_RectWidth(r);
  if (height != nullptr) *height = DL_RectHeight(r);
}

uint8_t DL_GetFontMap(uint8_t bold, uint8_t italic, uint8_t format) {
  return static_cast<uint8_t>((format & 0x0C) | (bold == 1 ? 0x10 : 0) | (italic == 1 ? 0x20 : 0));
}

uint16_t DL_GetFontHeight(uint8_t font) {
  uint16_t& cached = g_font_heights[font & 0x0F];
  if (cached == kNoHeight) {
    static const uint16_t kL[] = {'L', 0};
    uint16_t w = 0, h = 0;
    Dev().DeviceTextMeasure(kL, 1, font, &w, &h);
    cached = h;
  }
  return cached;
}
void DL_ResetFontCache() { std::fill(std::begin(g_font_heights), std::end(g_font_heights), kNoHeight); }

void DL_DrawGlyph(uint32_t glyph, const DeviceRect& r) {
  const uint16_t w = DL_RectWidth(r), h = DL_RectHeight(r);
  if (w < kDLGlyphSide || h < kDLGlyphSide || w > 0x7FFF || h > 0x7FFF) return;
  const DevicePoint at{static_cast<int16_t>(r.topX + w / 2 - 4), static_cast<int16_t>(r.topY + h / 2 - 4)};
  const DeviceBitmap bm{kDLGlyphSide, kDLGlyphSide, GetGlyph(static_cast<uint16_t>(glyph & 0xFFFF)), 1};
  Dev().DeviceDrawRawBits(&at, &bm);
  if ((glyph & kDLGlyphInverted) != 0) {
    const DeviceRegion g{at.x, at.y, kDLGlyphSide, kDLGlyphSide};
    Dev().DeviceInvertRegion(&g);
  }
}

void DL_PlaceGlyph(const DeviceRegion& g, uint32_t glyph) { DL_DrawGlyph(glyph, DL_RegionToRect(g)); }

void DL_DrawItemBar(const DLItemBar* bar, const DeviceRect& r) {
  if (bar == nullptr) return;
  DL_ClearRect(r);
  auto present = [&](int i) { return (bar->glyphs[i] & kDLGlyphPresent) != 0; };
  auto square = [&](int x, int i) {
    if (present(i)) DL_DrawGlyph(bar->glyphs[i], DeviceRect{static_cast<int16_t>(x), r.topY, static_cast<int16_t>(x + 7), r.bottomY});
  };
  if (bar->text != nullptr) {
    DeviceRect t = r;
    t.topX = static_cast<int16_t>(t.topX + (present(1) ? 17 : present(0) ? 9 : 0));
    t.bottomX = static_cast<int16_t>(t.bottomX - (present(2) ? 16 : present(3) ? 8 : 0));
    bar->text->rect = t;
    DL_EditText(bar->text);
    square(r.topX, 0);
    square(r.topX + 8, 1);
    square(r.bottomX - 15, 2);
    square(r.bottomX - 7, 3);
  } else {
    const int s = (static_cast<int>(DL_RectWidth(r)) - 32) / 8;
    square(r.topX + s, 0);
    square(r.topX + 3 * s + 8, 1);
    square(r.bottomX - 3 * s - 15, 2);
    square(r.bottomX - s - 7, 3);
  }
  if (bar->highlight == 1 || bar->highlight == 2) DL_InvertRect(r);
}

uint16_t DL_GetItemBarHeight(const DLEditText* text, uint16_t minimum) {
  if (text == nullptr) return minimum;
  return std::max(minimum, DL_GetFontHeight(text->font));
}

void DL_DrawTitleBar(const DLItemBar* bar) {
  const DeviceRect client = ClientRect();
  const uint16_t h = DL_GetItemBarHeight(bar != nullptr ? bar->text : nullptr, kDLGlyphSide);
  const DeviceRect r{client.topX, g_available.topY, client.bottomX, static_cast<int16_t>(g_available.topY + h - 1)};
  if (r.bottomY >= g_available.topY) g_available.topY = static_cast<int16_t>(r.bottomY + 1);
  DL_DrawItemBar(bar, r);
}

void DL_FreeDrawTextInfo(DLEditText* text, bool free_record) {
  if (text == nullptr) return;
  MemMgr_Deallocate(text->text);
  text->text = nullptr;
  if (free_record) MemMgr_Deallocate(text);
}

void DL_FreeDrawItembarInfo(DLItemBar* bar, bool free_record) {
  if (bar == nullptr) return;
  DL_FreeDrawTextInfo(bar->text, true);
  bar->text = nullptr;
  if (free_record) MemMgr_Deallocate(bar);
}

uint8_t DL_IsBreakChar(uint16_t c) { return c == 10 || c == 13 || c == 32 || c == 45 ? 1 : 0; }

void DL_EditText(DLEditText* e) {
  if (e == nullptr) return;
  e->linesDrawn = e->charsDrawn = e->lastLineLength = 0;
  const uint16_t width = DL_RectWidth(e->rect);
  const uint16_t avail = width > 0 ? static_cast<uint16_t>(width - 1) : 0;
  const uint16_t lh = std::max<uint16_t>(DL_GetFontHeight(e->font), 1);
  const uint16_t visible = static_cast<uint16_t>(DL_RectHeight(e->rect) / lh);
  const uint16_t len = Length(e->text);
  const bool show_cursor = (e->flags & kDLEditCursor) != 0;
  if (e->firstChar >= len) e->firstChar = 0;
  if (e->cursor > len) e->cursor = len;
  if (show_cursor && e->cursor < e->firstChar) e->firstChar = 0;

  struct Line {
    uint16_t start, count, width;
    bool truncated;
  };
  Line lines[kDLEditMaxLines];
  uint16_t n = 0, cursor_line = 0;
  uint16_t pos = e->firstChar;
  do {
    uint16_t count = 0, w = 0;
    if (pos < len) DL_GetFittingChars(e->text + pos, e->font, avail, 0, &count, &w, static_cast<uint16_t>(len - pos), false);
    // A field narrower than a character shows nothing more.
    if (count == 0 && pos < len) break;
    const bool last = pos + count >= len;
    if ((e->flags & kDLEditWrap) != 0 && !last && DL_IsBreakChar(e->text[pos + count]) == 0) {
      for (uint16_t k = static_cast<uint16_t>(pos + count - 1); k > pos; --k) {
        if (DL_IsBreakChar(e->text[k]) != 0) {
          count = static_cast<uint16_t>(k - pos + 1);
          w = Width(e->text + pos, count, e->font);
          break;
        }
      }
    }
    lines[n] = Line{pos, count, w, !last && (e->flags & kDLEditTruncate) != 0};
    if (e->cursor >= pos && (e->cursor < pos + count || pos + count >= len)) cursor_line = n;
    ++n;
    pos = static_cast<uint16_t>(pos + count);
  } while (pos < len && n < kDLEditMaxLines);

  const uint16_t first = cursor_line >= visible && visible > 0 ? static_cast<uint16_t>(cursor_line - visible + 1) : 0;
  DL_ClearRect(e->rect);
  std::vector<uint16_t> copy;
  for (uint16_t i = first; i < n && i - first < visible; ++i) {
    const Line& l = lines[i];
    int16_t x = static_cast<int16_t>(e->rect.topX + 1);
    if (e->alignment == 1) x = static_cast<int16_t>(x + (avail - l.width) / 2);
    if (e->alignment == 2) x = static_cast<int16_t>(x + (avail - l.width));
    const DevicePoint at{x, static_cast<int16_t>(e->rect.topY + (i - first) * lh)};
    const uint16_t* chars = e->text + l.start;
    if (l.truncated) {
      copy.assign(chars, chars + l.count);
      for (uint16_t k = 0; k < 3 && k < l.count; ++k) copy[l.count - 1 - k] = '.';
      chars = copy.data();
    }
    if (l.count != 0) {
      Dev().DeviceDrawText(&at, chars, l.count, e->font);
      ++e->linesDrawn;
      e->charsDrawn = static_cast<uint16_t>(e->charsDrawn + l.count);
      e->lastLineLength = l.count;
    }
    if (show_cursor && i == cursor_line) Dev().DeviceDrawLine();
  }
  if ((e->flags & kDLEditInvert) != 0) DL_InvertRect(e->rect);
  if (n > 0) e->firstChar = lines[first].start;
}

EngineResult DL_ColourToGrey(const DeviceBitmap& in, DeviceBitmap* out) {
  return Convert(in, out, 6, 2, false, [](BitReader& r, uint8_t) {
    const int sum = r.Take(2) + r.Take(2) + r.Take(2);
    return static_cast<uint8_t>(sum / 3);
  });
}

EngineResult DL_ColourToMono(const DeviceBitmap& in, DeviceBitmap* out) {
  return Convert(in, out, 6, 1, true, [](BitReader& r, uint8_t) {
    const int sum = r.Take(2) + r.Take(2) + r.Take(2);
    return static_cast<uint8_t>(sum <= 4 ? 1 : 0);
  });
}

EngineResult DL_GreyToMono(const DeviceBitmap& in, DeviceBitmap* out) {
  return Convert(in, out, 2, 1, true, [](BitReader& r, uint8_t) { return static_cast<uint8_t>(r.Take(2) <= 1 ? 1 : 0); });
}

void DL_DestroyPictureData(DeviceBitmap* picture) {
  if (picture == nullptr) return;
  MemMgr_Deallocate(const_cast<uint8_t*>(picture->data));
  picture->data = nullptr;
}

EngineResult DL_DrawPicture(const DevicePoint& at, const DeviceBitmap& picture) {
  const int depth = Dev().DeviceGetMaxBitsPerPixel();
  EngineResult (*convert)(const DeviceBitmap&, DeviceBitmap*) = nullptr;
  switch (picture.bitsPerPixel) {
    case 1: break;
    case 2:
      if (depth == 1) convert = DL_GreyToMono;
      break;
    case 6:
      if (depth == 1) convert = DL_ColourToMono;
      else if (depth == 2) convert = DL_ColourToGrey;
      break;
    default: return kEngineOk;
  }
  if (convert == nullptr) {
    Dev().DeviceDrawRawBits(&at, &picture);
    return kEngineOk;
  }
  DeviceBitmap out{};
  const EngineResult r = convert(picture, &out);
  if (r != kEngineOk) return r;
  if (out.data != nullptr) Dev().DeviceDrawRawBits(&at, &out);
  DL_DestroyPictureData(&out);
  return kEngineOk;
}

void DL_DrawErrorDialog(EngineResult code) { Gui(7, {1, 1, -1}, GetErrorString(code)); }
void DL_DrawMessageDialog(const uint16_t* text) { Gui(7, {1, 0, -1}, text); }
void DL_DrawScrollBar(int32_t position) { Gui(0, {4, position}, nullptr); }
void DL_DrawTitle(const uint16_t* text) { Gui(3, {1, 16, 0, -1, 1}, text); }
void DL_DrawBackground() { Gui(1, {3, 0}, nullptr); }

uint16_t DL_HandleKeyPress(int key, uint8_t* timer, uint8_t* replace) {
  const bool running = timer != nullptr && *timer != 0;
  if (running) {
    Dev().DeviceKillTimer(*timer);
    *timer = 0;
  }
  uint16_t c;
  uint8_t again = 0;
  if (running && key == g_last_key) {
    c = Dev().DeviceGetNextChar(key, 0);
    again = c == g_last_char ? 0 : 1;
  } else {
    c = Dev().DeviceGetNextChar(key, 1);
  }
  if (replace != nullptr) *replace = again;
  g_last_key = key;
  g_last_char = c;
  return c;
}

void DL_HandleKeyTimer(uint8_t* timer) {
  if (timer != nullptr) *timer = 0;
}

uint8_t DL_CreateKeyTimer() { return Dev().DeviceCreateTimer(Dev().DeviceGetKeyTimerInterval(), 0); }

void DL_ResetMultiTap() {
  g_last_key = -1;
  g_last_char = 0;
}
