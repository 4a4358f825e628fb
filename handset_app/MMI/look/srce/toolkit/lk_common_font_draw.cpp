// Glyph and text drawing in the built-in fonts.
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

namespace {

// A glyph of a font id: its range kind, bitmap and width; the space of the
// size, then of size 3, stands in for a missing glyph pointer.
struct FoundGlyph {
  const GlyphRange* range;
  const uint8_t* glyph;
};

FoundGlyph FindGlyph(uint8_t font_id, uint16_t code) {
  const FontMetrics m = GetFontMetrics(font_id);
  const GlyphRange* range = kreFindGlyphRange(m.size, m.style, code);
  if (range == nullptr) return {nullptr, nullptr};
  const uint8_t* glyph = range->data + range->offsets[code - range->first];
  return {range, glyph};
}

int Bands(int height) { return (height + 7) / 8; }

// Level bits of the pixel (x, row) of a band bitmap of one or two planes.
uint8_t Pixel(const uint8_t* bitmap, int width, int row, int x, int planes, int plane) {
  const int index = ((row / 8) * width + x) * planes + plane;
  return (bitmap[index] >> (row % 8)) & 1;
}

// The bitmap from row `skip` on, as bands of its own.
void ShiftUp(const uint8_t* bitmap, int width, int height, int skip, int planes, uint8_t* out) {
  const int rows = height - skip;
  std::memset(out, 0, static_cast<size_t>(Bands(rows) * width * planes));
  for (int row = 0; row < rows; ++row)
    for (int x = 0; x < width; ++x)
      for (int plane = 0; plane < planes; ++plane)
        if (Pixel(bitmap, width, row + skip, x, planes, plane))
          out[((row / 8) * width + x) * planes + plane] |= static_cast<uint8_t>(1 << (row % 8));
}

// Scratch for a glyph cut at the body's top: widths up to 255, 24 rows.
uint8_t g_scratch[255 * 3 * 2];

struct Placed {
  int y;
  int height;
  const uint8_t* bitmap;
  bool visible;
};

// Body clipping of a glyph drawn at y.
Placed ClipToBody(int y, int width, int height, const uint8_t* bitmap, int planes) {
  if (y + height < kLkBodyTop + 1 || y > kLkBodyEnd) return {y, 0, bitmap, false};
  if (y <= kLkBodyTop - 1 && height <= 24) {
    const int skip = kLkBodyTop - y;
    ShiftUp(bitmap, width, height, skip, planes, g_scratch);
    return {kLkBodyTop, y + height - kLkBodyTop, g_scratch, true};
  }
  if (y >= kLkBodyTop && y < kLkBodyEnd && y + height > kLkBodyEnd) return {y, kLkBodyEnd - y, bitmap, true};
  return {y, height, bitmap, true};
}

bool LookupForStrips(uint32_t code, uint8_t font, LkGlyph* out) {
  if (code > 0xFFFF || font >= kLkFontIds) return false;
  const FoundGlyph found = FindGlyph(font, static_cast<uint16_t>(code));
  if (found.glyph == nullptr) return false;
  *out = {found.range->kind, found.glyph[0], aFontHeight[font], found.glyph + 1};
  return true;
}

struct StripLookupInstaller {
  StripLookupInstaller() { lk_SetGlyphLookup(LookupForStrips); }
} g_strip_lookup;

}  // namespace

uint16_t lk_DrawGlyph(int x, int y, uint16_t code, uint8_t font_id, uint8_t options, uint8_t outline) {
  if (font_id >= kLkFontIds) return 0;
  const FontMetrics m = GetFontMetrics(font_id);
  const FoundGlyph found = FindGlyph(font_id, code);
  if (found.range == nullptr) return 0;
  const uint8_t width = found.glyph[0];
  const int planes = found.range->kind == kGlyphKindGrey ? 2 : 1;
  Placed placed{y, m.height, found.glyph + 1, true};
  uint8_t raster = options;
  if (options & kLkGlyphBodyClip) {
    placed = ClipToBody(y, width, m.height, found.glyph + 1, planes);
    raster = static_cast<uint8_t>(options & ~kLkGlyphBodyClip);
  }
  if (!placed.visible || width == 0 || placed.height <= 0) return width;
  if ((options & kLkGlyphTextColour) == kLkGlyphTextColour && planes == 1) {
    lcd_WriteGlyphColor(x, placed.y, width, placed.height, placed.bitmap, 0, CurWorkingScreen.load(),
                        gv_LcdTextColor);
    return width;
  }
  uint8_t format = planes == 1 ? (outline ? kLcdFormatMonoOutlined : kLcdFormatMono)
                               : (outline ? kLcdFormatGreyOver : kLcdFormatGrey);
  if ((options & kLkGlyphTextColour) == kLkGlyphTextColour) raster = 0;
  const LcdBitmap bitmap{width,
                         static_cast<uint16_t>(placed.height),
                         static_cast<uint16_t>(lcd_BandBitmapBytes(format, width, placed.height)),
                         static_cast<uint8_t>(planes),
                         format,
                         placed.bitmap,
                         raster,
                         0};
  lcd_DrawBitmap(x, placed.y, bitmap);
  return width;
}

uint16_t lk_DrawGlyphColor(int x, int y, uint16_t code, uint8_t font_id, uint8_t options, uint16_t colour) {
  if (font_id >= kLkFontIds) return 0;
  const FontMetrics m = GetFontMetrics(font_id);
  const FoundGlyph found = FindGlyph(font_id, code);
  if (found.range == nullptr) return 0;
  const uint8_t width = found.glyph[0];
  if (found.range->kind != kGlyphKindMono) return width;
  Placed placed{y, m.height, found.glyph + 1, true};
  if (options & kLkGlyphBodyClip) placed = ClipToBody(y, width, m.height, found.glyph + 1, 1);
  if (placed.visible && width != 0 && placed.height > 0)
    lcd_WriteGlyphColor(x, placed.y, width, placed.height, placed.bitmap, 0, kLcdCursorPage, colour);
  return width;
}

uint32_t lk_DrawUtf8Glyphs(int x, int y, const char* text, uint8_t options, uint8_t outline) {
  const uint8_t font = lcd_CurrentFont();
  if (text != nullptr) {
    const size_t length = std::strlen(text);
    for (size_t pos = 0; pos < length && x < kLcdWidth;) {
      uint16_t code = 0;
      pos += lk_Utf8Next(text + pos, std::min<size_t>(3, length - pos), &code);
      x += lk_DrawGlyph(x, y, code, font, options, outline);
    }
  }
  return static_cast<uint32_t>(x) << 16;
}

uint32_t lk_DrawUcs2Glyphs(int x, int y, const uint16_t* text, uint8_t options, uint8_t outline) {
  const uint8_t font = lcd_CurrentFont();
  for (size_t i = 0; text != nullptr && text[i] != 0 && x < kLcdWidth; ++i)
    x += lk_DrawGlyph(x, y, text[i], font, options, outline);
  return static_cast<uint32_t>(x) << 16;
}

uint16_t kreDrawGlyph(KrePoint position, uint16_t size, uint16_t style, uint32_t effects, uint16_t code) {
  if (size >= kLkFontSizes) return 0;
  const uint8_t font = kreFontIdTable[size][std::min<uint16_t>(style, 3)];
  lcd_SetTextState(font, 255);
  lcd_SetWorkingScreen(0);
  const int x = position.x;
  const int y = position.y;
  uint16_t width = 0;
  if (effects & kLkEffectTextColour) {
    width = lk_DrawGlyph(x, y, code, font, kLkGlyphTextColour, 0);
    if (style == 3) lk_DrawGlyph(x + 1, y, code, font, kLkGlyphTextColour, 0);
    return width;
  }
  const uint8_t options = (effects & kLkEffectWhiteInk) ? kLkGlyphWhiteInk : 0;
  width = lk_DrawGlyph(x, y, code, font, options, 1);
  if (style == 3) lk_DrawGlyph(x + 1, y, code, font, options, 1);
  const int height = aFontHeight[font];
  if (effects & kLkEffectUnderline)
    FillBoxColorInvalid(static_cast<int16_t>(x), static_cast<int16_t>(y + height - 1), static_cast<int16_t>(width), 1,
                        kLcdBlack);
  if (effects & kLkEffectStrike)
    FillBoxColorInvalid(static_cast<int16_t>(x), static_cast<int16_t>(y + height / 2), static_cast<int16_t>(width), 1,
                        kLcdBlack);
  return width;
}

uint16_t kreDrawTextLine(const KreRect& rect, const LkTextStyle& style, const char* text, uint16_t start,
                         uint16_t bytes) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  if (length < start) return 0;
  const size_t span = bytes != 0 && length - start >= bytes ? bytes : length - start;
  const auto size = static_cast<uint16_t>(style.font);
  const auto font_style = static_cast<uint16_t>(style.style);
  const uint16_t text_width = kreGetTextWidth(size, font_style, text, start, static_cast<uint16_t>(span));
  int offset = 0;
  if (text_width <= rect.width) {
    if (style.halign == 1) offset = (rect.width - text_width) / 2;
    if (style.halign == 2) offset = rect.width - text_width;
  }
  int drawn = 0;
  const char* p = text + start;
  for (size_t pos = 0; pos < span;) {
    uint16_t code = 0;
    const size_t n = lk_Utf8Next(p + pos, std::min<size_t>(3, span - pos), &code);
    if (code == kLkZeroWidth1 && pos + n == span) code = kLkMiddleDot;
    const uint16_t w = kreGetFontWidthNew(size, font_style, code);
    if (rect.width - drawn < w) break;
    const KrePoint at{static_cast<uint16_t>(rect.x + offset + drawn), rect.y};
    kreDrawGlyph(at, size, font_style, style.effects, code);
    drawn += w;
    pos += n;
  }
  return static_cast<uint16_t>(drawn);
}

namespace {

int AlignDown(uint8_t valign, int rect_height, int block_height) {
  if (valign == kLkAlignMiddle) return (rect_height - block_height) / 2;
  if (valign == kLkAlignBottom) return rect_height - block_height;
  return 0;
}

}  // namespace

extern "C" uint16_t lk4_DrawTextSpan(const KreRect* rect, const LkTextStyle* style, const char* text, uint16_t start,
                          uint16_t bytes, uint8_t) {
  if (rect == nullptr || style == nullptr) return 0;
  return kreDrawTextLine(*rect, *style, text, start, bytes);
}

extern "C" void kdxDisplayStr(const KreRect* rect, const LkTextStyle* style, const char* text, uint16_t start,
                              uint16_t bytes, uint8_t option) {
  if (rect == nullptr || style == nullptr) return;
  auto lock = lcd_LockScreen();
  const int height = kreGetFontHeight(static_cast<uint16_t>(style->font));
  if (rect->height < height) return;
  KreRect line = *rect;
  line.y = static_cast<uint16_t>(rect->y + AlignDown(style->valign, rect->height, height));
  line.height = static_cast<uint16_t>(height);
  lk4_DrawTextSpan(&line, style, text, start, bytes, option);
}

int kreTextLinesTop(const LkTextStyle& style, int height, const LkLineTable& table) {
  const uint16_t font_height = kreGetFontHeight(static_cast<uint16_t>(style.font));
  const int visible = std::min<int>(table.line_count, table.visible_lines);
  const int block = visible == 0 ? font_height : visible * font_height;
  return AlignDown(style.valign, height, block);
}

uint16_t kreDrawTextLines(const KreRect& rect, const LkTextStyle& style, const LkLineTable& table, uint8_t option) {
  auto lock = lcd_LockScreen();
  const uint16_t font_height = kreGetFontHeight(static_cast<uint16_t>(style.font));
  const int visible = std::min<int>(table.line_count, table.visible_lines);
  int y = rect.y + kreTextLinesTop(style, rect.height, table);
  const uint8_t overflow = (style.mode >> 8) & 0xFF;
  if (overflow == kLkOverflowWidthCut && table.scroll != 0 && option == 0) {
    if (table.strip <= 3) {
      const int offset = std::abs(static_cast<int16_t>(table.scroll_offset));
      const int height = std::min<int>(font_height, kLkStripHeight);
      lk_CopyStripToScreen(0, rect.x, y, rect.width, height, static_cast<uint8_t>(kLkFirstStripPage + table.strip),
                           offset, 0, rect.width, height);
    }
    return font_height;
  }
  if (table.text == nullptr || table.items == nullptr) return font_height;
  const uint16_t saved_colour = gv_LcdTextColor;
  const size_t text_length = std::strlen(table.text);
  for (int i = table.first_visible; i < table.first_visible + visible && i < table.line_count; ++i) {
    const LkLineItem item = table.items[i];
    if (item.start > text_length) break;
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(item.length, text_length - item.start));
    KreRect line{rect.x, static_cast<uint16_t>(y), rect.width, font_height};
    const auto lead = static_cast<uint8_t>(table.text[item.start]);
    LkTextStyle drawn = style;
    if (length != 0 && (lead == kLkPrefixBlue || lead == kLkPrefixRed)) {
      uint16_t prefix = 1;
      while (prefix < length && static_cast<uint8_t>(table.text[item.start + prefix - 1]) != kLkPrefixEnd) ++prefix;
      gv_LcdTextColor = lead == kLkPrefixBlue ? kLkPrefixBlueColour : kLkPrefixRedColour;
      drawn.effects = kLkEffectTextColour;
      lk4_DrawTextSpan(&line, &drawn, table.text, item.start, prefix, option);
      gv_LcdTextColor = saved_colour;
      const uint16_t prefix_width =
          kreGetTextWidth(static_cast<uint16_t>(style.font), static_cast<uint16_t>(style.style), table.text,
                          item.start, prefix);
      if (prefix < length && prefix_width < rect.width) {
        line.x = static_cast<uint16_t>(rect.x + prefix_width);
        line.width = static_cast<uint16_t>(rect.width - prefix_width);
        lk4_DrawTextSpan(&line, &style, table.text, static_cast<uint16_t>(item.start + prefix),
                         static_cast<uint16_t>(length - prefix), option);
      }
    } else if (length != 0 && lead == kLkPrefixGrey) {
      gv_LcdTextColor = kLkPrefixGreyColour;
      drawn.effects = kLkEffectTextColour;
      lk4_DrawTextSpan(&line, &drawn, table.text, item.start, length, option);
    } else if (length != 0) {
      lk4_DrawTextSpan(&line, &style, table.text, item.start, length, option);
    }
    gv_LcdTextColor = saved_colour;
    y += font_height;
  }
  return font_height;
}

void lcd_DrawTextRun(const uint16_t* codes, int count, int x, int y, uint8_t font, uint8_t page,
                     uint16_t option_bits) {
  if (codes == nullptr || font >= kLkFontIds) return;
  const int mode = lcd_TextRasterMode(option_bits, true);
  if (mode < 0) return;
  lcd_SetTextState(font, 255);
  if (page < kLcdPages) lcd_SetWorkingScreen(page);
  const uint8_t outline = (option_bits & kLcdTextOutlineBit) != 0 ? 1 : 0;
  for (int i = 0; i < count && x < kLcdWidth; ++i)
    x += lk_DrawGlyph(x, y, codes[i], font, static_cast<uint8_t>(mode), outline);
}

namespace {

int WindowCharWidth(uint16_t code, uint8_t font) { return font < kLkFontIds ? GetFontCharWidth(code, font) : 0; }
int WindowFontHeight(uint8_t font) { return font < kLkFontIds ? aFontHeight[font] : 0; }
void WindowDraw(const uint16_t* codes, int count, int x, int y, int, int, uint8_t font, uint16_t options, uint8_t,
                uint8_t page) {
  lcd_DrawTextRun(codes, count, x, y, font, page, options);
}
uint16_t Clamp16(int v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); }
int WindowTailStart(const uint16_t* codes, int count, int width, int height, uint8_t font, int used) {
  if (font >= kLkFontIds) return 0;
  return lk_TailStart16(codes, Clamp16(count), Clamp16(width), Clamp16(height), font, Clamp16(used));
}
int WindowTailLineWidth(const uint16_t* codes, int count, int width, int height, uint8_t font, int used) {
  if (font >= kLkFontIds) return 0;
  return lk_TailLineWidth16(codes, Clamp16(count), Clamp16(width), Clamp16(height), font, Clamp16(used));
}

// The text window writers draw with the built-in fonts from the start.
struct WindowFontInstaller {
  WindowFontInstaller() { lk4_SetWindowFont(lk_BuiltInWindowFont()); }
};
const WindowFontInstaller kWindowFont;

}  // namespace

LkWindowFont lk_BuiltInWindowFont() {
  return {WindowCharWidth, WindowFontHeight, WindowDraw, WindowTailStart, WindowTailLineWidth};
}
