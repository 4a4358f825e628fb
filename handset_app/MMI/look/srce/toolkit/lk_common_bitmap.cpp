/*
 * Draws bitmaps, fills and copies into the 16-bit pixel pages of vScreenMem and into the text
 * strips. An exported call chooses the page or strip, takes the lock from lcd_LockScreen and
 * passes on to a writer that clips the rectangle and then sets pixels. The inner writers get a
 * bare page pointer and take no lock, so whoever calls them must hold it. Format codes reach these
 * writers through kWriters, while the lcd_Write functions name one directly and draw on the page
 * in CurWorkingScreen. Drawing changes memory only; lcd_FillScreenAndRefresh is the one function
 * here that also flushes.
 */
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Each strip is one row-major block of 256 x 16 = 4096 pixels, so pixel (c, r) is at r * 256 + c.
// The strips are written under the same lock as the screen pages.
uint16_t gv_TextStrips[kLkStrips][kLkStripWidth * kLkStripHeight];

namespace {

// A page or a strip: rows of `width` pixels.
struct Surface {
  uint16_t* px;
  int width;
  int height;
};

// Does not check the page number, so callers test it first. Several writers pass page 0 just to
// get the screen size for clipping, whatever page they draw on.
Surface PageSurface(uint8_t page) { return {vScreenMem + page * kLcdPagePixels, kLcdWidth, kLcdHeight}; }
Surface StripSurface(uint8_t strip) { return {gv_TextStrips[strip], kLkStripWidth, kLkStripHeight}; }
const uint16_t* Background() { return vScreenMem + kLcdBackgroundPage * kLcdPagePixels; }

// The drawn part [x0, x1) x [y0, y1) of a rectangle on a surface; the
// source column and row of (x0, y0) are x0 - x and y0 - y.
struct Area {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
// The sums are made in 64 bits so that a large position plus size cannot overflow, and a negative
// size counts as 0. Example: x = -3 and width 10 on a 128-pixel row give x0 = 0 and x1 = 7, and
// the first source column used is 0 - (-3) = 3.
Area ClipTo(const Surface& s, int x, int y, int width, int height) {
  const long long right = std::min<long long>(static_cast<long long>(x) + std::max(width, 0), s.width);
  const long long bottom = std::min<long long>(static_cast<long long>(y) + std::max(height, 0), s.height);
  return {std::max(x, 0), std::max(y, 0), static_cast<int>(right), static_cast<int>(bottom)};
}

// The setters take no screen lock, so these three are atomic. Only pointers are kept for the
// picture and the lookup, so both must stay valid for as long as they are installed.
std::atomic<uint16_t> g_replacement{kLcdWhite};
std::atomic<const uint8_t*> g_startup_image{nullptr};
std::atomic<LkGlyphLookup> g_glyphs{nullptr};

// ---- band bitmaps ----------------------------------------------------------------

// Ink bit of a one-plane band bitmap of `width` columns.
bool Ink(const uint8_t* bm, int width, int col, int row) {
  // A band is eight rows high with one byte per column, and the lowest bit is the band's top row.
  // For width 10, column 3, row 10 this reads byte 1 * 10 + 3 = 13, bit 2.
  return (bm[static_cast<size_t>(row / 8) * width + col] >> (row % 8) & 1) != 0;
}
// Level of a two-plane pixel: first bit << 1 | second bit.
int Level(const uint8_t* bm, int width, int col, int row) {
  // The two planes lie side by side, two bytes per column. For width 10, column 3, row 10 these
  // are bytes 26 and 27, bit 2; a set bit in the first and a clear one in the second give level 2.
  const size_t i = (static_cast<size_t>(row / 8) * width + col) * 2;
  const int bit = row % 8;
  return (bm[i] >> bit & 1) << 1 | (bm[i + 1] >> bit & 1);
}

// The see-through value is a marker in the background page, so it must not reach a visible page
// where no image pixel replaces it.
uint16_t OverBackground(uint16_t b) { return b == kLcdSeeThrough ? kLcdWhite : b; }

// Rows [from, to] of the page from the background page, see-through white.
void RowsFromBackground(uint16_t* page, int from, int to) {
  const uint16_t* bg = Background();
  // Both ends are inclusive and clamped, so callers may pass rows beyond the page; a range whose
  // start lies after its end copies nothing.
  for (int r = std::max(from, 0); r <= std::min(to, kLcdHeight - 1); ++r) {
    for (int c = 0; c < kLcdWidth; ++c) page[r * kLcdWidth + c] = OverBackground(bg[r * kLcdWidth + c]);
  }
}

// Ink pixels of a one-plane bitmap in one colour; others unchanged.
void InkOn(const Surface& s, int x, int y, int width, int height, const uint8_t* bm, uint16_t colour) {
  const Area a = ClipTo(s, x, y, width, height);
  if (a.empty()) return;
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) {
      // Subtracting x and y undoes the clipping, so a cut image still reads its own columns and
      // rows, with its full width as the stride.
      if (Ink(bm, width, c - x, r - y)) s.px[r * s.width + c] = colour;
    }
  }
}

// The background lies in front here: the bitmap shows only where the background page is
// see-through. Rows outside the image are restored first, then the image's rows are redrawn over
// the full page width.
void MonoMode25(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, const Area& a) {
  const uint16_t* bg = Background();
  // Example: y = 40 and height 20 restore rows 14 to 39 here and 60 to 109 in the next step,
  // leaving rows 40 to 59 to the loop.
  if (y >= kLcdBodyTop + 1) RowsFromBackground(page, kLcdBodyTop, y - 1);
  if (y + height <= kLcdHeight - 1) RowsFromBackground(page, y + height, kLcdBodyBottom);
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = 0; c < kLcdWidth; ++c) {
      const uint16_t b = bg[r * kLcdWidth + c];
      uint16_t& d = page[r * kLcdWidth + c];
      // Beside the image there is no bitmap column to read, so these pixels must be settled before
      // Ink is called.
      if (c < a.x0 || c >= a.x1) {
        d = OverBackground(b);
      } else if (b != kLcdSeeThrough) {
        d = b;
      } else {
        d = Ink(bm, width, c - x, r - y) ? kLcdBlack : kLcdWhite;
      }
    }
  }
}

void WriteMonoOn(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode) {
  const Area a = ClipTo(PageSurface(0), x, y, width, height);
  // An image wholly off the page stops here, so even mode 25 then leaves the body rows as they
  // were.
  if (a.empty()) return;
  if (mode == 25) return MonoMode25(page, x, y, width, height, bm, a);
  // Unsupported modes are turned away before the loops, which leaves the page untouched.
  switch (mode) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 8: break;
    default: return;
  }
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) {
      const bool ink = Ink(bm, width, c - x, r - y);
      uint16_t& d = page[r * kLcdWidth + c];
      // Modes 0 and 4 set every pixel of the rectangle, the others leave either the ink or the
      // clear pixels alone. Mode 3 inverts the page under the clear pixels, so drawing the same
      // bitmap twice restores it.
      switch (mode) {
        case 0: d = ink ? kLcdBlack : kLcdWhite; break;
        case 1: case 7: if (ink) d = kLcdBlack; break;
        case 2: if (!ink) d = kLcdWhite; break;
        case 3: if (!ink) d = static_cast<uint16_t>(~d); break;
        case 4: d = ink ? kLcdWhite : kLcdBlack; break;
        case 8: if (ink) d = kLcdWhite; break;
        default: break;
      }
    }
  }
}

// Modes 17 and 18 surround the ink with a ring by drawing it at all eight neighbouring offsets;
// modes 19 and 20 draw a single shadow one pixel right and down. The plain modes 0, 1 and 4 need
// no surround and go straight to InkOn.
void WriteMonoOutlinedOn(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode) {
  const Surface s{page, kLcdWidth, kLcdHeight};
  uint16_t around, centre;
  bool ring;
  switch (mode) {
    case 0: case 1: return InkOn(s, x, y, width, height, bm, kLcdBlack);
    case 4: return InkOn(s, x, y, width, height, bm, kLcdWhite);
    case 17: around = kLcdWhite, centre = kLcdBlack, ring = true; break;
    case 18: around = kLcdBlack, centre = kLcdWhite, ring = true; break;
    case 19: around = kLcdWhite, centre = kLcdBlack, ring = false; break;
    case 20: around = kLcdBlack, centre = kLcdWhite, ring = false; break;
    default: return;
  }
  // Tested on the unshifted position: at x = kLcdWidth the copies with dx = -1 would otherwise
  // still mark the last column.
  if (x >= kLcdWidth || y >= kLcdHeight) return;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx == 0 && dy == 0) || (!ring && (dx != 1 || dy != 1))) continue;
      // A shifted copy with a negative origin is left out whole, not clipped. At x = 0 the three
      // copies with dx = -1 are therefore missing.
      if (x + dx < 0 || y + dy < 0) continue;  // off the screen: skipped
      InkOn(s, x + dx, y + dy, width, height, bm, around);
    }
  }
  // Must come last, because the shifted copies also cover pixels of the ink itself.
  InkOn(s, x, y, width, height, bm, centre);
}

// With `over` set, level 0 pixels keep the page's content in every mode; without it, the mode
// decides what level 0 does.
void WriteGreyOn(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode, bool over) {
  if (mode > 4) return;
  const Area a = ClipTo(PageSurface(0), x, y, width, height);
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) {
      const int level = Level(bm, width, c - x, r - y);
      if (over && level == 0) continue;
      uint16_t& d = page[r * kLcdWidth + c];
      const uint16_t tone = level == 1 ? kLcdLightGrey : kLcdGrey;  // levels 1 and 2
      // In modes 1, 2 and 3 the page is combined with the tone by AND, OR and XOR. Levels 0 and 3
      // act as all ones and all zeros there, which is why some of them leave the pixel alone and
      // others give plain white, black or the inverse.
      switch (mode) {
        case 0: d = level == 0 ? kLcdWhite : level == 3 ? kLcdBlack : tone; break;
        case 1:
          if (level == 3) d = kLcdBlack;
          else if (level != 0) d = static_cast<uint16_t>(d & tone);
          break;
        case 2:
          if (level == 0) d = kLcdWhite;
          else if (level != 3) d = static_cast<uint16_t>(d | tone);
          break;
        case 3:
          if (level == 0) d = static_cast<uint16_t>(~d);
          else if (level != 3) d = static_cast<uint16_t>(d ^ tone);
          break;
        case 4:
          // The reversed scale: black and white change places and so do the two greys, so level 1
          // becomes the darker grey.
          d = level == 0 ? kLcdBlack : level == 3 ? kLcdWhite : level == 1 ? kLcdGrey : kLcdLightGrey;
          break;
        default: break;
      }
    }
  }
}
void WriteGrey3On(uint16_t* page, int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  WriteGreyOn(page, x, y, w, h, bm, mode, false);
}
void WriteGreyOverOn(uint16_t* page, int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  WriteGreyOn(page, x, y, w, h, bm, mode, true);
}

// ---- pixel formats 6 and 10 ------------------------------------------------------

inline uint16_t Rgb565At(const uint8_t* bm, int width, int col, int row) {
  // Built from single bytes, so neither the host's byte order nor the alignment of the data
  // matters. Bytes 0x10, 0x84 give 0x8410.
  const size_t i = (static_cast<size_t>(row) * width + col) * 2;
  return static_cast<uint16_t>(bm[i] | bm[i + 1] << 8);
}
uint16_t Expand332(uint8_t b) {
  // The shifts leave the low bits of each colour part clear, so 0xFF would come out as 0xE718.
  // Returning white explicitly lets the modes that compare with kLcdWhite recognise it.
  if (b == 0xFF) return kLcdWhite;
  // Puts the three red, three green and two blue bits at the top of their RGB565 fields. Example:
  // 0xB6 is 101 101 10, which gives 0xA5 in the high byte and 2 << 3 = 0x10 in the low one, so
  // 0xA510.
  return static_cast<uint16_t>(((b & 0xE0) | ((b >> 2) & 7)) << 8 | (b & 3) << 3);
}
inline uint16_t Rgb332At(const uint8_t* bm, int width, int col, int row) {
  return Expand332(bm[static_cast<size_t>(row) * width + col]);
}

// Formats 6 (`full`: every mode) and 10 (the modes without background).
template <uint16_t (*At)(const uint8_t*, int, int, int)>
void WritePixelsOn(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode, bool full) {
  switch (mode) {
    case 0: case 6: case 7: case 8: case 16: case 21: case 23: break;
    // These modes need `full`, so format 10 draws nothing with them. Mode 22 in particular copies
    // two bytes per pixel, which one-byte pixels could not supply.
    case 9: case 22: case 24: case 25: case 33: if (full) break; return;
    default: return;
  }
  const Area a = ClipTo(PageSurface(0), x, y, width, height);
  if (a.empty()) return;
  const uint16_t* bg = Background();
  const uint16_t* page0 = vScreenMem;
  // The image's own top-left pixel, even when clipping cuts that corner off. It is read after the
  // empty test, which ensures that the image has at least one pixel.
  const uint16_t first = At(bm, width, 0, 0);
  const uint16_t replacement = g_replacement.load(std::memory_order_relaxed);
  // Redraws the page from row 14 to its last row, not just the image's area. Image rows above row
  // 14 are not drawn, and the image shows only through see-through background.
  if (mode == 25) {
    for (int r = kLcdBodyTop; r < kLcdHeight; ++r) {
      for (int c = 0; c < kLcdWidth; ++c) {
        const uint16_t b = bg[r * kLcdWidth + c];
        uint16_t& d = page[r * kLcdWidth + c];
        if (r < a.y0 || r >= a.y1 || c < a.x0 || c >= a.x1) d = OverBackground(b);
        else d = b == kLcdSeeThrough ? At(bm, width, c - x, r - y) : b;
      }
    }
    return;
  }
  // Each pixel of the drawn area through `op` (destination, image pixel,
  // index in the page); the mode is chosen once, outside the loops.
  auto each = [&](auto op) {
    for (int r = a.y0; r < a.y1; ++r) {
      uint16_t* d = page + r * kLcdWidth;
      for (int c = a.x0; c < a.x1; ++c) op(d[c], At(bm, width, c - x, r - y), r * kLcdWidth + c);
    }
  };
  switch (mode) {
    case 0: return each([](uint16_t& d, uint16_t p, int) { d = p; });
    // The top-left pixel's colour counts as transparent; mode 7 does the same with white.
    case 6: return each([first](uint16_t& d, uint16_t p, int) { if (p != first) d = p; });
    case 7: return each([](uint16_t& d, uint16_t p, int) { if (p != kLcdWhite) d = p; });
    case 8: return each([](uint16_t& d, uint16_t p, int) { if (p == 0) d = kLcdWhite; });
    // The test looks at page 0 whichever page is drawn on. When that is page 0 itself, the old
    // pixel is tested before it is overwritten.
    case 9: return each([page0](uint16_t& d, uint16_t p, int at) { d = page0[at] == 0 ? kLcdWhite : p; });
    case 16: return each([](uint16_t& d, uint16_t p, int) { if (p == 0) d = 0; });
    case 21: return each([replacement](uint16_t& d, uint16_t p, int) { d = p == kLcdWhite ? replacement : p; });
    case 22:
      for (int r = a.y0; r < a.y1; ++r) {
        // The source offset skips the clipped rows and columns. With x = -2, y = 0 and width 20,
        // row 5 starts at byte (5 * 20 + 2) * 2 = 204.
        std::memcpy(page + r * kLcdWidth + a.x0, bm + (static_cast<size_t>(r - y) * width + (a.x0 - x)) * 2,
                    static_cast<size_t>(a.x1 - a.x0) * sizeof(uint16_t));
      }
      return;
    case 23: return each([first](uint16_t& d, uint16_t, int) { d = first; });
    case 24: return each([bg](uint16_t& d, uint16_t p, int at) { d = bg[at] == kLcdSeeThrough ? p : bg[at]; });
    case 33:
      // As mode 24, but a white image pixel leaves the page as it is where the background is
      // see-through.
      return each([bg](uint16_t& d, uint16_t p, int at) {
        if (bg[at] != kLcdSeeThrough) d = bg[at];
        else if (p != kLcdWhite) d = p;
      });
    default: return;
  }
}
void WriteRgb565On(uint16_t* page, int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  WritePixelsOn<Rgb565At>(page, x, y, w, h, bm, mode, true);
}
void WriteRgb332On(uint16_t* page, int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  WritePixelsOn<Rgb332At>(page, x, y, w, h, bm, mode, false);
}

void FillRectColorOn(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode) {
  if (mode != 0 && mode != 23 && mode != 1 && mode != 2) return;
  const Area a = ClipTo(PageSurface(0), x, y, width, height);
  // The bitmap is just one colour of two bytes, low byte first. It is read even when the clipped
  // area is empty, so both bytes must be there.
  const uint16_t colour = static_cast<uint16_t>(bm[0] | bm[1] << 8);
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) {
      uint16_t& d = page[r * kLcdWidth + c];
      d = mode == 1 ? static_cast<uint16_t>(d & colour) : mode == 2 ? static_cast<uint16_t>(d | colour) : colour;
    }
  }
}

// Uses neither the bitmap nor the mode, which is why callers let a null bitmap through for this
// writer alone. A second call on the same rectangle restores it.
void InvertRectOn(uint16_t* page, int x, int y, int width, int height, const uint8_t*, uint8_t) {
  const Area a = ClipTo(PageSurface(0), x, y, width, height);
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) page[r * kLcdWidth + c] = static_cast<uint16_t>(~page[r * kLcdWidth + c]);
  }
}

using Writer = void (*)(uint16_t* page, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode);
// Indexed by format code, so the order must follow the kLcdFormat values. Codes 0 and 8 have no
// writer and draw nothing; 4 and 5 share one.
constexpr Writer kWriters[kLcdFormatCodes] = {
    nullptr,       WriteMonoOn,     WriteMonoOutlinedOn, WriteGrey3On, WriteGreyOverOn, WriteGreyOverOn,
    WriteRgb565On, FillRectColorOn, nullptr,             InvertRectOn, WriteRgb332On,
};

// The working page, or null when it names no page.
uint16_t* WorkingPage() {
  // Read once into a local, so the value tested is the value used even if another thread moves the
  // working page.
  const uint8_t page = CurWorkingScreen.load(std::memory_order_relaxed);
  return page < kLcdPages ? vScreenMem + page * kLcdPagePixels : nullptr;
}

void OnWorkingPage(Writer w, int x, int y, int width, int height, const uint8_t* bm, uint8_t mode) {
  auto lock = lcd_LockScreen();
  uint16_t* page = WorkingPage();
  if (page != nullptr && (bm != nullptr || w == InvertRectOn)) w(page, x, y, width, height, bm, mode);
}

// Copies a rectangle between surfaces, clipped to both.
void CopyRect(const Surface& to, int x, int y, const Surface& from, int sx, int sy, int width, int height) {
  // Clip the destination, then the source, moving both alike.
  const int left = std::max({0, -x, -sx}), top = std::max({0, -y, -sy});
  const int w = std::min({width, to.width - x, from.width - sx}) - left;
  const int h = std::min({height, to.height - y, from.height - sy}) - top;
  if (w <= 0 || h <= 0) return;
  for (int r = 0; r < h; ++r) {
    std::memmove(to.px + (y + top + r) * to.width + x + left, from.px + (sy + top + r) * from.width + sx + left,
                 static_cast<size_t>(w) * sizeof(uint16_t));
  }
}

bool StripOf(uint8_t page, uint8_t* strip) {
  // Pages 16 to 19 become strips 0 to 3; for any other page the output is left unset and must not
  // be used.
  if (page < kLkFirstStripPage || page >= kLkFirstStripPage + kLkStrips) return false;
  *strip = static_cast<uint8_t>(page - kLkFirstStripPage);
  return true;
}

// One UTF-8 character of at most three bytes from text[*i], within `bytes`;
// a stray or cut sequence gives a space and moves one byte on.
uint32_t NextChar(const char* text, int bytes, int* i) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const unsigned char b = t[*i];
  // Counts the continuation bytes still to come; -1 marks a stray continuation byte or a longer
  // sequence. A four-byte character therefore yields four spaces, one for each of its bytes.
  const int need = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
  if (need <= 0 || *i + need >= bytes) {
    ++*i;
    return need == 0 ? b : ' ';
  }
  uint32_t code = need == 1 ? (b & 0x1F) : (b & 0x0F);
  for (int k = 1; k <= need; ++k) {
    // A terminating NUL is no continuation byte either, so a sequence cut by the end of the string
    // never leads the reader past it.
    if ((t[*i + k] & 0xC0) != 0x80) {
      ++*i;
      return ' ';
    }
    // Each byte adds six bits. E2 82 AC goes from 2 to 0x82 to 0x20AC.
    code = code << 6 | (t[*i + k] & 0x3F);
  }
  *i += need + 1;
  return code;
}

}  // namespace

void lk_SetGlyphLookup(LkGlyphLookup lookup) { g_glyphs.store(lookup); }
void lcd_SetReplacementColour(uint16_t colour) { g_replacement.store(colour); }
void lcd_SetStartupImage(const uint8_t* pixels) { g_startup_image.store(pixels); }

void lcd_DrawBitmapOnPage(uint8_t page, int x, int y, const LcdBitmap& d) {
  if (page >= kLcdPages || d.format >= kLcdFormatCodes) return;
  const Writer w = kWriters[d.format];
  // All refusals come before the lock is taken. The descriptor's raster field is what the writer
  // receives as its mode.
  if (w == nullptr || (d.bitmap == nullptr && w != InvertRectOn)) return;
  auto lock = lcd_LockScreen();
  w(vScreenMem + page * kLcdPagePixels, x, y, d.width, d.height, d.bitmap, d.raster);
}

void lcd_DrawBitmap(int x, int y, LcdBitmap d) {
  const uint8_t page = CurWorkingScreen.load(std::memory_order_relaxed);
  lcd_DrawBitmapOnPage(page, x, y, d);
}

void lcd_WriteMono(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(WriteMonoOn, x, y, w, h, bm, mode);
}
void lcd_WriteMonoOutlined(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(WriteMonoOutlinedOn, x, y, w, h, bm, mode);
}
void lcd_WriteGrey(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(WriteGrey3On, x, y, w, h, bm, mode);
}
void lcd_WriteGreyOver(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(WriteGreyOverOn, x, y, w, h, bm, mode);
}
void lcd_WriteRgb565(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(WriteRgb565On, x, y, w, h, bm, mode);
}
void lcd_FillRectColor(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(FillRectColorOn, x, y, w, h, bm, mode);
}
void lcd_InvertRect(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(InvertRectOn, x, y, w, h, bm, mode);
}
void lcd_WriteRgb332(int x, int y, int w, int h, const uint8_t* bm, uint8_t mode) {
  OnWorkingPage(WriteRgb332On, x, y, w, h, bm, mode);
}

void lcd_WriteGlyphColor(int x, int y, int width, int height, const uint8_t* bm, uint8_t mode, uint8_t page,
                         uint16_t colour) {
  if (page >= kLcdPages || bm == nullptr || (mode != 0 && mode != 4)) return;
  auto lock = lcd_LockScreen();
  InkOn(PageSurface(page), x, y, width, height, bm, mode == 4 ? kLcdWhite : colour);
}

void lk_FillPageRect(int x, int y, int width, int height, uint16_t colour, uint8_t mode, uint8_t page) {
  uint8_t strip;
  Surface s;
  // Page numbers between the background page and the first strip page name nothing, and the call
  // then draws nothing.
  if (page <= kLcdBackgroundPage) s = PageSurface(page);
  else if (StripOf(page, &strip)) s = StripSurface(strip);
  else return;
  auto lock = lcd_LockScreen();
  const Area a = ClipTo(s, x, y, width, height);
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) {
      uint16_t& d = s.px[r * s.width + c];
      // Toggling a white area twice brings the white back, but a pixel of a third colour becomes
      // the fill colour and its old value is lost.
      d = mode == 3 && d == colour ? kLcdWhite : colour;
    }
  }
}

void lk_StripWriteMono(int x, int y, int width, int height, const uint8_t* bm, uint8_t strip, uint16_t colour) {
  if (strip >= kLkStrips || bm == nullptr) return;
  auto lock = lcd_LockScreen();
  InkOn(StripSurface(strip), x, y, width, height, bm, colour);
}

void lk_StripWriteGrey(int x, int y, int width, int height, const uint8_t* bm, uint8_t strip, uint16_t colour) {
  if (strip >= kLkStrips || bm == nullptr) return;
  // The colour only selects one of two ramps: white text rises from dark to light grey to white,
  // and every other colour is drawn in light grey, grey and black.
  const bool white = colour == kLcdWhite;
  // Colours of levels 1 (0, 1), 2 (1, 0) and 3 (1, 1).
  const uint16_t tones[4] = {0, white ? kLcdGrey : kLcdLightGrey, white ? kLcdLightGrey : kLcdGrey,
                             white ? kLcdWhite : kLcdBlack};
  auto lock = lcd_LockScreen();
  const Surface s = StripSurface(strip);
  const Area a = ClipTo(s, x, y, width, height);
  for (int r = a.y0; r < a.y1; ++r) {
    for (int c = a.x0; c < a.x1; ++c) {
      const int level = Level(bm, width, c - x, r - y);
      if (level != 0) s.px[r * s.width + c] = tones[level];
    }
  }
}

int lk_StripDrawGlyph(int x, int y, uint32_t code, uint8_t font, uint8_t strip, uint16_t colour) {
  // Done before the lookup, so the font becomes current even when no glyph is found.
  lcd_SetTextState(font, 255);
  const LkGlyphLookup lookup = g_glyphs.load();
  LkGlyph g{};
  // A width of 0 keeps the pen in place, so lk_StripDrawText passes over a character without a
  // glyph and leaves no gap.
  if (lookup == nullptr || !lookup(code, font, &g)) return 0;
  if (g.kind == 2) lk_StripWriteGrey(x, y, g.width, g.height, g.bitmap, strip, colour);
  else lk_StripWriteMono(x, y, g.width, g.height, g.bitmap, strip, colour);
  return g.width;
}

void lk_StripDrawText(const char* text, int bytes, uint8_t font, uint8_t strip, uint16_t background,
                      uint16_t colour) {
  if (strip >= kLkStrips) return;
  // Held across the clearing and all glyphs, so no other holder of the lock sees a half-drawn
  // strip. The calls below take it again, so the lock must allow nesting in one thread.
  auto lock = lcd_LockScreen();
  lk_FillPageRect(0, 0, kLkStripWidth, kLkStripHeight, background, 0, static_cast<uint8_t>(kLkFirstStripPage + strip));
  if (text == nullptr) return;
  int x = 0;
  // NextChar moves i on by at least one byte, so the loop ends. A glyph that starts inside the
  // strip but crosses its right edge is clipped.
  for (int i = 0; i < bytes && text[i] != '\0' && x < kLkStripWidth;) {
    x += lk_StripDrawGlyph(x, 0, NextChar(text, bytes, &i), font, strip, colour);
  }
}

void lk_CopyStripToScreen(uint8_t page, int x, int y, int width, int height, uint8_t source_page, int source_x,
                          int source_y, int source_width, int source_height) {
  if (source_width != width || source_height != height || page >= kLcdPages) return;
  uint8_t strip;
  Surface from;
  if (StripOf(source_page, &strip)) {
    from = StripSurface(strip);
    // The caller's source row is ignored for strips; it counts only when the source is a screen
    // page.
    source_y = 0;
  } else if (source_page < kLcdPages) {
    from = PageSurface(source_page);
  } else {
    return;
  }
  auto lock = lcd_LockScreen();
  CopyRect(PageSurface(page), x, y, from, source_x, source_y, width, height);
}

void lk_CopyScreenPageRect(uint32_t xy, uint32_t size, uint8_t source_page, uint8_t page) {
  if (source_page >= kLcdPages || page >= kLcdPages) return;
  // Two unsigned 16-bit halves: 0x000A0014 is x = 10, y = 20. Positions and sizes can thus never
  // be negative here.
  const int x = static_cast<int>(xy >> 16), y = static_cast<int>(xy & 0xFFFF);
  auto lock = lcd_LockScreen();
  CopyRect(PageSurface(page), x, y, PageSurface(source_page), x, y, static_cast<int>(size >> 16),
           static_cast<int>(size & 0xFFFF));
}

void lcd_FillScreenAndRefresh(uint16_t colour_or_1) {
  {
    auto lock = lcd_LockScreen();
    const uint8_t* image = g_startup_image.load();
    // The value 1 is a request, not a colour, so a fill with colour 1 is impossible; without a
    // picture it means white.
    if (colour_or_1 == 1 && image != nullptr) {
      lcd_DrawBitmapOnPage(0, 0, 0,
                           {kLcdWidth, kLcdHeight, static_cast<uint16_t>(kLcdFrameBytes), 16, kLcdFormatRgb565, image,
                            0, 255});
    } else {
      std::fill_n(vScreenMem, kLcdPagePixels, colour_or_1 == 1 ? kLcdWhite : colour_or_1);
    }
  }
  // Stands outside the block so that the screen lock is released before the page is sent.
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
}

void lcd_DrawImage(int x, int y, uint16_t width, uint16_t height, uint16_t size, uint8_t bit_size, uint8_t format,
                   uint8_t raster, const uint8_t* bitmap, uint8_t page_selector) {
  if (bitmap == nullptr) return;
  // The working page stays changed afterwards, so later lcd_Write calls draw on it too. A null
  // bitmap returns before this and leaves it alone.
  CurWorkingScreen.store(lcd_PageOfSelector(page_selector));
  lcd_DrawBitmap(x, y, {width, height, size, bit_size, format, bitmap, raster, 255});
}
