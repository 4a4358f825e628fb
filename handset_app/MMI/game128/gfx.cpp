/*
 * Draws the games' graphics in 16-bit 5-6-5 colour into a buffer handed to gfx_Init, with one
 * shared state, g_gfx, behind the functions. gfx_Init comes first: it sets the buffers, palette,
 * pen and clip rectangle the rest reads. Colour numbers are looked up in a working palette copied
 * from a bank computed per brightness level. Lines, filled shapes and text end in the pen's plot
 * routine after clipping; pictures get a colour table and are copied by a routine chosen by pixel
 * depth and mirroring. Whole-screen fills, saving and scrolling write the buffers directly and
 * ignore the clip.
 */
#include "handset_app/MMI/game128/gfx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/game128/game_art.h"

namespace {

GfxState g_gfx{};

struct Bank {
  uint16_t colours[kGfxLevelCount][kGfxPaletteCount][kGfxPaletteSize];
};

// Built on the first call and kept, so a change of brightness or palette is a plain copy.
const Bank& PaletteBank() {
  static const Bank bank = [] {
    Bank b{};
    for (int level = 0; level < kGfxLevelCount; ++level) {
      for (int p = 0; p < kGfxPaletteCount; ++p) {
        for (int i = 0; i < kGfxPaletteSize; ++i) {
          const uint16_t c = kGameStoredPalettes[p][i];
          const auto red = static_cast<uint8_t>(((c >> 11) & 0x1F) << 3);
          const auto green = static_cast<uint8_t>(((c >> 5) & 0x3F) << 2);
          const auto blue = static_cast<uint8_t>((c & 0x1F) << 3);
          // The normal level takes the stored colour as it is. At the others the channels are
          // widened to 8 bits first, so a red of 31 becomes 248, which level 4 halves to 124 and
          // packs as 15.
          b.colours[level][p][i] = level == kGfxNormalLevel ? c : gfx_RgbTo565(red, green, blue, level);
        }
      }
    }
    return b;
  }();
  return bank;
}

uint16_t PaletteColour(uint8_t index) { return index < kGfxPaletteSize ? g_gfx.palette[index] : 0; }

// The pen's colour is cached, so it is looked up again here; otherwise the pen would go on drawing
// in the palette before.
void LoadPalette(int32_t palette) {
  std::memcpy(g_gfx.palette, PaletteBank().colours[g_gfx.level][palette], sizeof(g_gfx.palette));
  g_gfx.pen_colour = PaletteColour(g_gfx.pen == kGfxTransparentPen ? 0 : g_gfx.pen);
}

bool Inside(int32_t x, int32_t y) {
  return x >= g_gfx.clip_left && x <= g_gfx.clip_right && y >= g_gfx.clip_top && y <= g_gfx.clip_bottom;
}

// The plot routine does no clipping of its own, so shapes drawn point by point come through here.
// Before the first gfx_SetPen there is no routine and nothing is drawn.
void Put(int32_t x, int32_t y) {
  if (g_gfx.plot != nullptr && Inside(x, y)) g_gfx.plot(x, y);
}

// ---- Pictures -------------------------------------------------------------------

struct GfxBlit {
  uint8_t type;
  uint8_t width;
  uint8_t height;
  int16_t x;
  int16_t y;
  // The pixel value that is skipped when drawing, or -1, which no pixel value equals, for a
  // picture without one.
  int16_t transparent;
  uint8_t count;
  const uint8_t* pixels;
  // Screen colours by pixel value, worked out once per picture so that the inner loop needs a
  // single lookup.
  uint16_t colours[256];
};

// The pixels follow a 5-byte header and the picture's own colour map: one byte of nibbles for type
// 2, two for type 3, one byte per value for types 5 to 7, none for types 4 and 8. The remaining
// types add a transparency flag and a count, then RGB triples, so a count of 4 puts the pixels at
// 7 + 12 = 19.
int DataOffset(uint8_t type, const uint8_t* image) {
  switch (type) {
    case 2: return 6;
    case 3: return 7;
    case 4: return 5;
    case 5: return 7;
    case 6: return 9;
    case 7: return 21;
    case 8: return 5;
    default: return 7 + 3 * image[6];
  }
}

// One transparent value is held per picture, so the last one mapped to the transparent pen counts.
void SetMapped(GfxBlit* b, int i, uint8_t index) {
  b->colours[i] = PaletteColour(index);
  if (index == kGfxTransparentPen) b->transparent = static_cast<int16_t>(i);
}

void PrepareBlit(GfxBlit* b, const uint8_t* image, const uint8_t* map) {
  b->transparent = -1;
  switch (b->type) {
    case 2:
    case 3: {
      b->count = b->type == 2 ? 2 : 4;
      for (int i = 0; i < b->count; ++i) {
        // Two palette indices share a byte, the high nibble first: 0x3A maps value 0 to index 3
        // and value 1 to index 10.
        const uint8_t byte = map[i / 2];
        SetMapped(b, i, static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F));
      }
      break;
    }
    case 4:
      b->count = 16;
      for (int i = 0; i < 16; ++i) SetMapped(b, i, static_cast<uint8_t>(i));
      break;
    case 5:
    case 6:
    case 7:
      b->count = b->type == 5 ? 2 : b->type == 6 ? 4 : 16;
      for (int i = 0; i < b->count; ++i) SetMapped(b, i, map[i]);
      break;
    case 8:
      b->count = kGfxPaletteSize;
      for (int i = 0; i < kGfxPaletteSize; ++i) SetMapped(b, i, static_cast<uint8_t>(i));
      break;
    default: {
      // The map pointer stands at the first RGB triple, with the flag and the count in the two
      // bytes before it. With the flag set, pixel value 0 is the transparent one.
      b->transparent = map[-2] != 0 ? 0 : -1;
      b->count = map[-1];
      for (int i = 0; i < b->count; ++i) {
        // These colours do not come from the bank, so the brightness is applied here at each draw.
        b->colours[i] = gfx_RgbTo565(map[3 * i], map[3 * i + 1], map[3 * i + 2], g_gfx.level);
      }
      break;
    }
  }
  // Taken from the picture itself even when another map is in use, because the picture's own map
  // still lies before its pixels.
  b->pixels = image + DataOffset(b->type, image);
}

// Copies the part of a picture inside the clip. The source is read from left to right in both
// cases; the mirrored form writes from right to left. kBits must divide 8, so that no pixel
// straddles two bytes.
template <int kBits, bool kMirrored>
void Blit(const GfxBlit& b) {
  int32_t x = b.x;
  int32_t y = b.y;
  int32_t w = b.width;
  int32_t h = b.height;
  int32_t sx = 0;
  int32_t sy = 0;
  if (x > g_gfx.clip_right || y > g_gfx.clip_bottom) return;
  if (x < g_gfx.clip_left) {
    w -= g_gfx.clip_left - x;
    // In a mirrored picture the columns cut off at the left are the last of the source row, so the
    // start stays and the row skip passes over them.
    if (!kMirrored) sx += g_gfx.clip_left - x;
    x = g_gfx.clip_left;
  }
  if (y < g_gfx.clip_top) {
    h -= g_gfx.clip_top - y;
    sy += g_gfx.clip_top - y;
    y = g_gfx.clip_top;
  }
  if (w < 1 || h < 1) return;
  if (x + w - 1 > g_gfx.clip_right) {
    // Mirrored, the right edge shows the start of the source row. A picture 8 wide that passes the
    // clip by 2 starts at source column 2 and draws 6 columns.
    if (kMirrored) sx += x + w - 1 - g_gfx.clip_right;
    w = g_gfx.clip_right - x + 1;
  }
  if (y + h - 1 > g_gfx.clip_bottom) h = g_gfx.clip_bottom - y + 1;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  // Rows are packed without padding, so positions are counted in bits. With 2-bit pixels and a
  // width of 5, row 1 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
  uint32_t bit = static_cast<uint32_t>(sx + b.width * sy) * kBits;
  const uint32_t skip = static_cast<uint32_t>(b.width - w) * kBits;
  uint16_t* row = g_gfx.target + static_cast<int32_t>(g_gfx.stride) * y;
  for (int32_t r = 0; r < h; ++r) {
    uint16_t* dst = kMirrored ? row + x + w - 1 : row + x;
    for (int32_t c = 0; c < w; ++c) {
      const uint32_t value = (b.pixels[bit >> 3] >> (8 - kBits - (bit & 7))) & kMask;
      bit += kBits;
      if (static_cast<int32_t>(value) != b.transparent) *dst = b.colours[value];
      dst += kMirrored ? -1 : 1;
    }
    bit += skip;
    row += g_gfx.stride;
  }
}

using BlitRoutine = void (*)(const GfxBlit&);
// Indexed by the type less the first type. The depths must agree with the number of colours
// PrepareBlit sets: 1, 2 and 4 bits for types 2 to 4, then 1, 2, 4 and 8 bits for types 5 to 8 and
// again for the RGB types.
constexpr BlitRoutine kBlits[11] = {Blit<1, false>, Blit<2, false>, Blit<4, false>, Blit<1, false>,
                                    Blit<2, false>, Blit<4, false>, Blit<8, false>, Blit<1, false>,
                                    Blit<2, false>, Blit<4, false>, Blit<8, false>};
constexpr BlitRoutine kMirroredBlits[11] = {Blit<1, true>, Blit<2, true>, Blit<4, true>, Blit<1, true>,
                                            Blit<2, true>, Blit<4, true>, Blit<8, true>, Blit<1, true>,
                                            Blit<2, true>, Blit<4, true>, Blit<8, true>};

// Places a picture by its hot spot, a signed offset in the header, and draws nothing for a null
// picture or an unknown type. Mirroring turns the picture about the hot spot: 16 wide with hot_x
// 4, drawn at x 100, it covers 96 to 111 plain and 88 to 103 mirrored.
void DrawPicture(const uint8_t* image, int32_t x, int32_t y, int32_t mirror, const uint8_t* map) {
  if (image == nullptr || g_gfx.target == nullptr) return;
  const uint8_t type = image[0];
  if (type < kGfxFirstImageType || type > kGfxLastImageType) return;
  GfxBlit b{};
  b.type = type;
  b.width = image[1];
  b.height = image[2];
  const auto hot_x = static_cast<int8_t>(image[3]);
  const auto hot_y = static_cast<int8_t>(image[4]);
  const int32_t left = mirror != 0 ? x - b.width + hot_x : x - hot_x;
  const int32_t top = y - hot_y;
  // Positions far outside the buffer draw nothing (the blit's corners are
  // 16-bit).
  if (left > 0x3FFF || left < -0x3FFF || top > 0x3FFF || top < -0x3FFF) return;
  b.x = static_cast<int16_t>(left);
  b.y = static_cast<int16_t>(top);
  const uint8_t* own_map = type <= 8 ? image + 5 : image + 7;
  if (map != nullptr && type <= 8) own_map = map;
  // A replacement RGB map starts with its own flag and count, so the pointer moves past these two
  // bytes as it does for the picture's own map. Types 4 and 8 use no map and ignore a replacement.
  if (map != nullptr && type > 8) own_map = map + 2;
  PrepareBlit(&b, image, own_map);
  (mirror != 0 ? kMirroredBlits : kBlits)[type - kGfxFirstImageType](b);
}

// ---- Text -----------------------------------------------------------------------

constexpr int32_t kCellWidth[kGfxFontCount] = {4, 6, 6, 6};
// A cell holds one blank column and row, so a glyph of font 0 is 3 by 5. Font 3 is font 2 drawn
// double, and its entries give the size before doubling.
constexpr int32_t kCellHeight[kGfxFontCount] = {6, 8, 12, 12};

// Glyph bits run on from row to row without padding: in font 1, 5 bits wide, row 2 and column 3 is
// bit 13, found in byte 1. Codes from 128 up show glyph 0.
bool GlyphBit(int32_t font, uint8_t code, int32_t row, int32_t col) {
  if (code >= 128) code = 0;
  const int32_t bits_wide = kCellWidth[font] - 1;
  const int32_t n = row * bits_wide + col;
  const uint8_t* glyph = font == 0 ? kGameFont0[code] : font == 1 ? kGameFont1[code] : kGameFont2[code];
  return ((glyph[n >> 3] >> (7 - (n & 7))) & 1) != 0;
}

void DrawGlyph(int32_t x, int32_t y, int32_t font, uint8_t code, uint8_t style) {
  const int32_t source_font = font == 3 ? 2 : font;
  const int32_t rows = kCellHeight[source_font] - 1;
  const int32_t cols = kCellWidth[source_font] - 1;
  const int32_t scale = font == 3 ? 2 : 1;
  const int32_t cell_height = kCellHeight[source_font] * scale;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t shift = 0;
    // The slant moves the upper rows right, one pixel less every four pixel rows: 2, 1 and 0 from
    // top to bottom in font 2. For font 0 it comes to 0, so italic changes nothing there.
    if ((style & kGfxItalic) != 0) shift = std::max(0, cell_height / 4 - 1 - (r * scale) / 4);
    for (int32_t c = 0; c < cols; ++c) {
      if (!GlyphBit(source_font, code, r, c)) continue;
      for (int32_t dy = 0; dy < scale; ++dy) {
        for (int32_t dx = 0; dx < scale; ++dx) {
          const int32_t px = x + c * scale + dx + shift;
          const int32_t py = y + r * scale + dy;
          Put(px, py);
          if ((style & kGfxBold) != 0) Put(px + 1, py);
        }
      }
    }
  }
}

// Draws one line of text; an empty one draws nothing, not even its box. Alignment moves x left by
// half the width or all of it: three characters centred move 9 pixels in font 1 and 18 in font 3,
// whose characters advance by 12.
void TextRun(int32_t x, int32_t y, const char* text, int32_t font, uint8_t colour, uint8_t box_colour, int32_t align,
             int32_t box, uint8_t style) {
  if (text == nullptr || font < 0 || font >= kGfxFontCount) return;
  const auto n = static_cast<int32_t>(std::strlen(text));
  if (n == 0) return;
  // The box and the text both change the pen, so the caller's pen is put back at the end.
  const uint8_t entry_pen = g_gfx.pen;
  const int32_t cw = kCellWidth[font];
  const int32_t ch = kCellHeight[font];
  if (align == kGfxAlignCentre) x -= font == 3 ? n * cw : n * cw / 2;
  if (align == kGfxAlignRight) x -= font == 3 ? 2 * n * cw : n * cw;
  if (box != 0) {
    gfx_SetPen(box_colour);
    if (font == 3) {
      gfx_FillRect(x - 1, y - 1, x + 12 * n, y + 24);
      x += 1;
      y += 1;
    } else {
      gfx_FillRect(x - 1, y - 1, x + n * cw - 1, y + ch - 1);
    }
  }
  gfx_SetPen(colour);
  const int32_t advance = font == 3 ? 12 : cw;
  const int32_t start = x;
  for (int32_t i = 0; i < n; ++i) {
    DrawGlyph(x, y, font, static_cast<uint8_t>(text[i]), style);
    x += advance;
  }
  if ((style & kGfxUnderline) != 0) gfx_HLine(start, x - 1, y + (font == 3 ? 24 : ch));
  gfx_SetPen(entry_pen);
}

// ---- Ellipses and rounded corners ---------------------------------------------------

void Span(int32_t x1, int32_t x2, int32_t y) { gfx_HLine(x1, x2, y); }

void EllipsePoints(int32_t cx, int32_t cy, int32_t x, int32_t y, bool filled) {
  if (filled) {
    Span(cx - x, cx + x, cy + y);
    Span(cx - x, cx + x, cy - y);
  } else {
    Put(cx + x, cy + y);
    Put(cx - x, cy + y);
    Put(cx + x, cy - y);
    Put(cx - x, cy - y);
  }
}

// Walks a quarter of the curve and mirrors it, with d telling whether the next step also moves
// along the other axis. The first loop steps x while the curve is flat, the second steps y down to
// the middle row. Radii 4 and 2 give (0,2), (1,2), (2,2), (3,1) from the first loop and (4,0) from
// the second.
void MidpointEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool filled) {
  rx = std::abs(rx);
  ry = std::abs(ry);
  const double a2 = static_cast<double>(rx) * rx;
  const double b2 = static_cast<double>(ry) * ry;
  int32_t x = 0;
  int32_t y = ry;
  double d = b2 - a2 * ry + 0.25 * a2;
  while (b2 * x <= a2 * y) {
    EllipsePoints(cx, cy, x, y, filled);
    if (d < 0) {
      d += b2 * (2 * x + 3);
    } else {
      d += b2 * (2 * x + 3) + a2 * (-2 * y + 2);
      --y;
    }
    ++x;
  }
  d = b2 * (x + 0.5) * (x + 0.5) + a2 * (y - 1.0) * (y - 1.0) - a2 * b2;
  while (y >= 0) {
    EllipsePoints(cx, cy, x, y, filled);
    if (d > 0) {
      d += a2 * (-2 * y + 3);
    } else {
      d += b2 * (2 * x + 2) + a2 * (-2 * y + 3);
      ++x;
    }
    --y;
  }
}

void RoundCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius, bool filled) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int32_t r = std::abs(radius);
  // The radius is held to half the shorter side so that the corners cannot overlap: a box from 0,0
  // to 20,10 with radius 8 uses 5.
  r = std::min({r, (x2 - x1) / 2, (y2 - y1) / 2});
  const int32_t lx = x1 + r;
  const int32_t rx = x2 - r;
  const int32_t ty = y1 + r;
  const int32_t by = y2 - r;
  if (filled) {
    gfx_FillRect(x1, ty, x2, by);
  } else {
    gfx_HLine(lx, rx, y1);
    gfx_HLine(lx, rx, y2);
    gfx_VLine(x1, ty, by);
    gfx_VLine(x2, ty, by);
  }
  int32_t x = 0;
  int32_t y = r;
  // One eighth of a circle is traced in whole numbers and mirrored into the corners. Radius 5
  // gives (0,5), (1,5), (2,5), (3,4), and swapping x and y supplies the other half of each corner.
  int32_t d = 1 - r;
  while (x <= y) {
    if (filled) {
      Span(lx - y, rx + y, ty - x);
      Span(lx - x, rx + x, ty - y);
      Span(lx - y, rx + y, by + x);
      Span(lx - x, rx + x, by + y);
    } else {
      Put(rx + y, ty - x);
      Put(rx + x, ty - y);
      Put(lx - x, ty - y);
      Put(lx - y, ty - x);
      Put(lx - y, by + x);
      Put(lx - x, by + y);
      Put(rx + x, by + y);
      Put(rx + y, by + x);
    }
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
}

uint16_t* ScrollBuffer(int32_t buffer) {
  if (buffer == 0) return g_gfx.target;
  if (buffer == 1) return g_gfx.alternate;
  return nullptr;
}

}  // namespace

const GfxState& gfx_State() { return g_gfx; }

// Levels 0 to 2 shrink each channel's distance from white, levels 4 to 6 shrink the channel
// itself, and other levels leave it alone. A channel of 100 becomes 236 at level 0, 178 at level 2
// and 25 at level 5.
uint16_t gfx_RgbTo565(uint8_t red, uint8_t green, uint8_t blue, int32_t level) {
  auto apply = [level](uint8_t c) -> uint32_t {
    switch (level) {
      case 0: return 255u - ((255u - c) >> 3);
      case 1: return 255u - ((255u - c) >> 2);
      case 2: return 255u - ((255u - c) >> 1);
      case 4: return c >> 1u;
      case 5: return c >> 2u;
      case 6: return c >> 3u;
      default: return c;
    }
  };
  return static_cast<uint16_t>(((apply(red) & 0xF8u) << 8) | ((apply(green) & 0xFCu) << 3) | (apply(blue) >> 3));
}

uint16_t gfx_BankColour(int32_t level, int32_t palette, int32_t index) {
  if (level < 0 || level >= kGfxLevelCount || palette < 0 || palette >= kGfxPaletteCount || index < 0 ||
      index >= kGfxPaletteSize) {
    return 0;
  }
  return PaletteBank().colours[level][palette][index];
}

// Keeps the two pointers without copying, so both buffers must outlive the drawing and hold width
// * height pixels. The order matters: the pen's colour is read from the palette that
// gfx_SetBrightness loads, and the clip from the size.
void gfx_Init(int32_t width, int32_t height, uint16_t* first, uint16_t* second) {
  g_gfx.first = first;
  g_gfx.second = second;
  g_gfx.target = first;
  g_gfx.alternate = second;
  g_gfx.width = width;
  g_gfx.height = height;
  g_gfx.stride = static_cast<uint16_t>(width);
  g_gfx.bytes = width * height * 2;
  gfx_SetBrightness(kGfxNormalLevel);
  gfx_SetPen(kGfxBlack);
  gfx_ResetClip();
}

void gfx_SetPen(uint8_t index) {
  g_gfx.pen = index;
  g_gfx.saved_pen = index;
  g_gfx.pen_colour = PaletteColour(index == kGfxTransparentPen ? 0 : index);
  g_gfx.plot = gfx_PlotPen;
}

// Writes without a bounds check; callers must have clipped the point already.
void gfx_PlotPen(int32_t x, int32_t y) {
  if (g_gfx.pen == kGfxTransparentPen) return;
  g_gfx.target[x + y * g_gfx.stride] = g_gfx.pen_colour;
}

// Goes back to palette 0, so a palette chosen with gfx_SelectPalette has to be selected again
// afterwards. A level out of range changes nothing.
void gfx_SetBrightness(int32_t level) {
  if (level < 0 || level >= kGfxLevelCount) return;
  g_gfx.level = level;
  LoadPalette(0);
}

void gfx_SelectPalette(int32_t palette) {
  if (palette < 0 || palette >= kGfxPaletteCount) return;
  LoadPalette(palette);
}

// There is one saved level, not a stack: a second push before the pop overwrites the first.
void gfx_PushNormalBrightness() {
  g_gfx.saved_level = g_gfx.level;
  gfx_SetBrightness(kGfxNormalLevel);
}

void gfx_PopBrightness() { gfx_SetBrightness(g_gfx.saved_level); }

// Takes the corners in either order, both edges included. A rectangle wholly off the screen leaves
// an empty clip: x from 130 to 140 on a width of 128 gives left 130 and right 127, and no point
// passes.
void gfx_SetClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  g_gfx.clip_left = std::max(0, std::min(x1, x2));
  g_gfx.clip_top = std::max(0, std::min(y1, y2));
  g_gfx.clip_right = std::max(x1, x2);
  if (g_gfx.clip_right >= g_gfx.width) g_gfx.clip_right = g_gfx.width - 1;
  g_gfx.clip_bottom = std::max(y1, y2);
  if (g_gfx.clip_bottom >= g_gfx.height) g_gfx.clip_bottom = g_gfx.height - 1;
}

void gfx_ResetClip() {
  g_gfx.clip_left = 0;
  g_gfx.clip_top = 0;
  g_gfx.clip_right = g_gfx.width - 1;
  g_gfx.clip_bottom = g_gfx.height - 1;
}

void gfx_Plot(int32_t x, int32_t y) { Put(x, y); }

void gfx_PlotIndex(int32_t x, int32_t y, uint8_t index) {
  if (index == kGfxTransparentPen || !Inside(x, y)) return;
  g_gfx.target[x + y * g_gfx.stride] = PaletteColour(index);
}

// Tests against the screen, not the clip. Colours run from 0 to 65535, so -1 cannot be mistaken
// for one.
int32_t gfx_GetPixel(int32_t x, int32_t y) {
  if (g_gfx.target == nullptr || x < 0 || y < 0 || x >= g_gfx.width || y >= g_gfx.height) return -1;
  return g_gfx.target[x + y * g_gfx.stride];
}

void gfx_HLine(int32_t x1, int32_t x2, int32_t y) {
  if (g_gfx.plot == nullptr) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y < g_gfx.clip_top || y > g_gfx.clip_bottom) return;
  x1 = std::max(x1, g_gfx.clip_left);
  x2 = std::min(x2, g_gfx.clip_right);
  for (int32_t x = x1; x <= x2; ++x) g_gfx.plot(x, y);
}

void gfx_VLine(int32_t x, int32_t y1, int32_t y2) {
  if (g_gfx.plot == nullptr) return;
  if (y1 > y2) std::swap(y1, y2);
  if (x < g_gfx.clip_left || x > g_gfx.clip_right) return;
  y1 = std::max(y1, g_gfx.clip_top);
  y2 = std::min(y2, g_gfx.clip_bottom);
  for (int32_t y = y1; y <= y2; ++y) g_gfx.plot(x, y);
}

// Cuts the line at the sides, then at top and bottom, and returns false if nothing is left. The
// ends may come back swapped, with y1 the upper one. From (-10,0) to (10,20) with the left edge at
// 0, y1 becomes 20 + 10 * 20 / -20 = 10. The divisors cannot be zero, as the ends then lie on
// different sides of the edge.
bool gfx_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  if (*x1 > *x2) {
    std::swap(*x1, *x2);
    std::swap(*y1, *y2);
  }
  if (*x2 < g_gfx.clip_left || *x1 > g_gfx.clip_right) return false;
  if (*x1 < g_gfx.clip_left) {
    *y1 = *y2 + (*x2 - g_gfx.clip_left) * (*y2 - *y1) / (*x1 - *x2);
    *x1 = g_gfx.clip_left;
  }
  if (*x2 > g_gfx.clip_right) {
    *y2 = *y1 + (g_gfx.clip_right - *x1) * (*y2 - *y1) / (*x2 - *x1);
    *x2 = g_gfx.clip_right;
  }
  if (*y1 > *y2) {
    std::swap(*x1, *x2);
    std::swap(*y1, *y2);
  }
  if (*y2 < g_gfx.clip_top || *y1 > g_gfx.clip_bottom) return false;
  if (*y1 < g_gfx.clip_top) {
    *x1 = *x2 + (*y2 - g_gfx.clip_top) * (*x2 - *x1) / (*y1 - *y2);
    *y1 = g_gfx.clip_top;
  }
  if (*y2 > g_gfx.clip_bottom) {
    *x2 = *x1 + (g_gfx.clip_bottom - *y1) * (*x2 - *x1) / (*y2 - *y1);
    *y2 = g_gfx.clip_bottom;
  }
  return true;
}

void gfx_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!gfx_ClipLine(&x1, &y1, &x2, &y2)) return;
  if (y1 == y2) {
    gfx_HLine(x1, x2, y1);
    return;
  }
  if (x1 == x2) {
    gfx_VLine(x1, y1, y2);
    return;
  }
  const int32_t dx = x2 - x1;
  const int32_t dy = y2 - y1;
  const bool along_x = std::abs(dy) < std::abs(dx);
  int32_t major = along_x ? x1 : y1;
  int32_t minor = along_x ? y1 : x1;
  int32_t major_end = along_x ? x2 : y2;
  int32_t minor_diff = along_x ? dy : dx;
  // The loop counts the longer axis upwards, so a line running the other way starts from its other
  // end.
  if (major > major_end) {
    major = along_x ? x2 : y2;
    minor = along_x ? y2 : x2;
    major_end = along_x ? x1 : y1;
    minor_diff = -minor_diff;
  }
  const int32_t step = minor_diff < 0 ? -1 : 1;
  const int32_t dm = std::abs(minor_diff);
  const int32_t dM = major_end - major;
  // The sign of err decides when the shorter axis moves. From (0,0) to (5,2) it starts at 2 * 2 -
  // 5 = -1, and y runs 0, 0, 1, 1, 2, 2.
  int32_t err = 2 * dm - dM;
  for (;;) {
    if (along_x) {
      Put(major, minor);
    } else {
      Put(minor, major);
    }
    if (major == major_end) break;
    if (err >= 0) {
      minor += step;
      err += 2 * (dm - dM);
    } else {
      err += 2 * dm;
    }
    ++major;
  }
}

void gfx_Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  gfx_VLine(x1, y1, y2);
  gfx_VLine(x2, y1, y2);
  gfx_HLine(x1, x2, y1);
  gfx_HLine(x1, x2, y2);
}

void gfx_FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (y1 > y2) std::swap(y1, y2);
  y1 = std::max(y1, g_gfx.clip_top);
  y2 = std::min(y2, g_gfx.clip_bottom);
  for (int32_t y = y1; y <= y2; ++y) gfx_HLine(x1, x2, y);
}

// Flips the bits in the buffer without using the pen, so inverting the same area again restores
// it.
void gfx_InvertRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, g_gfx.clip_left);
  x2 = std::min(x2, g_gfx.clip_right);
  y1 = std::max(y1, g_gfx.clip_top);
  y2 = std::min(y2, g_gfx.clip_bottom);
  for (int32_t y = y1; y <= y2; ++y) {
    for (int32_t x = x1; x <= x2; ++x) {
      uint16_t& p = g_gfx.target[x + y * g_gfx.stride];
      p = static_cast<uint16_t>(~p);
    }
  }
}

void gfx_RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius) {
  RoundCorners(x1, y1, x2, y2, radius, false);
}

void gfx_FillRoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius) {
  RoundCorners(x1, y1, x2, y2, radius, true);
}

void gfx_Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry) { MidpointEllipse(cx, cy, rx, ry, false); }

void gfx_FillEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry) { MidpointEllipse(cx, cy, rx, ry, true); }

void gfx_Fill(uint8_t index) {
  if (g_gfx.target == nullptr) return;
  const uint16_t colour = PaletteColour(index == kGfxTransparentPen ? 0 : index);
  std::fill_n(g_gfx.target, g_gfx.width * g_gfx.height, colour);
}

void gfx_ClearWhite() {
  if (g_gfx.target != nullptr) std::memset(g_gfx.target, 0xFF, static_cast<size_t>(g_gfx.bytes));
}

void gfx_ClearBlack() {
  if (g_gfx.target != nullptr) std::memset(g_gfx.target, 0x00, static_cast<size_t>(g_gfx.bytes));
}

// The second buffer holds one saved screen. gfx_Scroll on buffer 1 shifts that copy.
void gfx_SaveScreen() {
  if (g_gfx.first != nullptr && g_gfx.second != nullptr) {
    std::memcpy(g_gfx.second, g_gfx.first, static_cast<size_t>(g_gfx.bytes));
  }
}

void gfx_RestoreScreen() {
  if (g_gfx.first != nullptr && g_gfx.second != nullptr) {
    std::memcpy(g_gfx.first, g_gfx.second, static_cast<size_t>(g_gfx.bytes));
  }
}

int32_t gfx_GetBufferSize() { return g_gfx.bytes; }

// Shifts a buffer right by dx and down by dy, first along the rows, then along the columns. Mode 0
// fills the uncovered part with white, and mode 1 wraps round. Widths over 256 are refused because
// the row buffer holds 256 pixels.
void gfx_Scroll(int32_t buffer, int32_t dx, int32_t dy, int32_t mode) {
  uint16_t* pixels = ScrollBuffer(buffer);
  const int32_t w = g_gfx.width;
  const int32_t h = g_gfx.height;
  if (pixels == nullptr || (mode != 0 && mode != 1) || w <= 0 || h <= 0 || w > 256) return;
  constexpr uint16_t kWhite = 0xFFFF;
  if (mode == 0) {
    if (std::abs(dx) > w || std::abs(dy) > h) {
      std::memset(pixels, 0xFF, static_cast<size_t>(w) * static_cast<size_t>(h) * 2);
      return;
    }
  } else {
    // Brings the shift into 0 to w - 1: with w 128, a dx of -3 becomes 125, and column 0 then
    // reads column 3.
    dx %= w;
    dy %= h;
    if (dx < 0) dx += w;
    if (dy < 0) dy += h;
  }
  // A line is put together here first, since writing in place would overwrite pixels still to be
  // read.
  uint16_t row[256];
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* line = pixels + y * g_gfx.stride;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t from = x - dx;
      if (mode == 1) {
        row[x] = line[(from % w + w) % w];
      } else {
        row[x] = from >= 0 && from < w ? line[from] : kWhite;
      }
    }
    std::copy_n(row, w, line);
  }
  for (int32_t x = 0; x < w; ++x) {
    uint16_t column[256];
    const int32_t n = std::min(h, 256);
    for (int32_t y = 0; y < n; ++y) {
      const int32_t from = y - dy;
      if (mode == 1) {
        column[y] = pixels[x + ((from % h + h) % h) * g_gfx.stride];
      } else {
        column[y] = from >= 0 && from < h ? pixels[x + from * g_gfx.stride] : kWhite;
      }
    }
    for (int32_t y = 0; y < n; ++y) pixels[x + y * g_gfx.stride] = column[y];
  }
}

int32_t gfx_CellWidth(int32_t font) { return font >= 0 && font < kGfxFontCount ? kCellWidth[font] : 0; }

int32_t gfx_CellHeight(int32_t font) { return font >= 0 && font < kGfxFontCount ? kCellHeight[font] : 0; }

void gfx_DrawText(int32_t x, int32_t y, const char* text, int32_t font, uint8_t colour, uint8_t box_colour,
                  int32_t align, int32_t box) {
  TextRun(x, y, text, font, colour, box_colour, align, box, 0);
}

void gfx_DrawTextStyled(int32_t x, int32_t y, const char* text, int32_t font, uint8_t colour, uint8_t box_colour,
                        int32_t align, int32_t box, uint8_t style) {
  TextRun(x, y, text, font, colour, box_colour, align, box, style);
}

void gfx_DrawImage(const uint8_t* image, int32_t x, int32_t y) { DrawPicture(image, x, y, 0, nullptr); }

void gfx_DrawImageFlip(const uint8_t* image, int32_t x, int32_t y, int32_t mirror) {
  DrawPicture(image, x, y, mirror, nullptr);
}

void gfx_DrawImageMap(const uint8_t* image, int32_t x, int32_t y, const uint8_t* map) {
  DrawPicture(image, x, y, 0, map);
}

void gfx_DrawImageFlipMap(const uint8_t* image, int32_t x, int32_t y, int32_t mirror, const uint8_t* map) {
  DrawPicture(image, x, y, mirror, map);
}

void gfx_SpriteClear() { g_gfx.sprite_count = 0; }

// Returns 0 and drops the sprite when the list is full. The picture must stay valid until
// gfx_SpriteDrawAll has drawn it.
int32_t gfx_SpriteAdd(const uint8_t* image, int32_t x, int32_t y, int32_t mirror) {
  if (g_gfx.sprite_count >= kGfxMaxSprites) return 0;
  g_gfx.sprites[g_gfx.sprite_count++] = GfxSprite{image, x, y, mirror};
  return 1;
}

// Orders 0 and 1 sort by x, 2 and 3 by y, the odd ones descending; other values keep the order of
// adding. Later sprites cover earlier ones, and equal keys keep their order: y values 40, 10, 40
// in order 2 draw the second, first, third. The list stays filled until gfx_SpriteClear.
void gfx_SpriteDrawAll(int32_t order) {
  int order_of[kGfxMaxSprites];
  const int n = g_gfx.sprite_count;
  for (int i = 0; i < n; ++i) order_of[i] = i;
  auto key = [order](const GfxSprite& s) { return order <= 1 ? s.x : s.y; };
  if (order >= 0 && order <= 3) {
    const bool descending = order == 1 || order == 3;
    std::stable_sort(order_of, order_of + n, [&](int a, int b) {
      return descending ? key(g_gfx.sprites[a]) > key(g_gfx.sprites[b]) : key(g_gfx.sprites[a]) < key(g_gfx.sprites[b]);
    });
  }
  for (int i = 0; i < n; ++i) {
    const GfxSprite& s = g_gfx.sprites[order_of[i]];
    gfx_DrawImageFlip(s.image, s.x, s.y, s.mirror);
  }
}
