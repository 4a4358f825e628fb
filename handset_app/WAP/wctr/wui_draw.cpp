/*
 * Draws the browser kit's text, boxes, glyphs and bitmaps into the screen page by adding the
 * 14-row title offset to the kit's coordinates and cutting the result to the body, rows 14 to 109.
 * The clip and scroll rectangles set by the push and begin calls stay in one shared record and
 * shape the drawing calls that follow, until the pop or end call switches them off. Font choice
 * and character widths are shared by measuring and drawing, so layout and output agree. Bitmaps
 * are first trimmed in kit coordinates, then checked and copied pixel by pixel. The kit reaches
 * all this through a table of function pointers filled at the end.
 */
#include "handset_app/WAP/wctr/wui_draw.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wui_art.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/din/wdt_handle.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

// The geometry stays in place after a pop or end call, so test active before using any of the
// other fields.
struct KitRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool active = false;
};

// There is one clip and one scroll rectangle, not a stack of either. Only context is atomic; the
// rectangles and text_colour are plain fields with no lock of their own.
struct Drawing {
  KitRect clip;
  KitRect scroll;
  std::atomic<int> context{0};
  // The colour of the last text run, for the two-dot glyph.
  uint16_t text_colour = 0;
};
Drawing d;

constexpr int kTop = kWuiBodyTop;
// The first row below the body, so body tests use row >= kSoft as outside and kSoft - 1 (109) as
// the last drawable row.
constexpr int kSoft = kWuiSoftTop;
constexpr uint16_t kBlue = 0x001F;
constexpr uint16_t kGreyBar = 0xB5B5;

// Keep kWuiFontCount in step with this list: too many entries fail to compile, but too few leave
// entries with a null name that DevGetFontList still counts.
const DevFontEntry kFontList[kWuiFontCount] = {
    {"Times New Roman", 12}, {"Courier", 10}, {"Arial", 8}, {"System", 7}, {"Tahoma", 6}};

void KickWatchdog() {
  if (wdt_Handle() >= 0) din2_29StartWDTTimer();
}

const DevTextStyle* Style(const void* style) { return static_cast<const DevTextStyle*>(style); }

// Reads byte by byte, so the pointer needs no alignment and the host's byte order does not matter:
// 0x12, 0x34 gives 0x1234.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void FillScreenBox(int x, int y, int width, int height, uint16_t colour) {
  wui_FillColour(x, y, width, height, colour, false);
}

// The decoration of a cleared box (screen coordinates of the clipped box).
void Decorate(int x, int y, int w, int h, uint32_t style, uint16_t colour) {
  // Drops the two low bits, which select the variant, and everything above bit 19. Style 0x11081
  // gives s = 0x11080 with odd set; plain style 1 is not odd, gives s = 0 and so gets no
  // decoration.
  const uint32_t s = style & 0xFFFFC;
  const bool odd = (style & 1) != 0 && style != 1;
  // Black outer edge with a blue one just inside. The two edges take two pixels on each side,
  // hence the x + 2 and w - 4 of the fills that follow it.
  auto frame_blue = [&] {
    wui_Frame(x, y, w, h, wui_Screen().black);
    wui_Frame(x + 1, y + 1, w - 2, h - 2, kBlue);
  };
  if (odd) {
    switch (s) {
      case 0x400: case 0x1000: case 0x2000: case 0x4000: case 0x5000: case 0x80000: return;
      case 0x10080: case 0x11080:
        frame_blue();
        FillScreenBox(x + 2, y + 2, w - 4, h - 4, colour);
        return;
      case 0x31000: FillScreenBox(x, y, w, h, colour); return;
      default: frame_blue(); return;
    }
  }
  if (style & 2) {
    switch (s) {
      case 0x400: case 0x2000: case 0x4000: case 0x5000: return;
      default: wui_Frame(x + 1, y + 1, w - 2, h - 2, wui_Screen().black); return;
    }
  }
  switch (s) {
    case 4: case 16: case 32: case 64: case 128: wui_Frame(x, y, w, h, wui_Screen().black); return;
    case 8: case 0x10008: FillScreenBox(x, y, w + 1, h, colour); return;
    case 0x100: wui_VerticalLine(x + w / 2, y, y + h - 1); return;
    // A three-pixel bar around the middle: with x = 0 and w = 9 it covers columns 3 to 5.
    case 0x200: FillScreenBox(x + w / 2 - 1, y, 3, h, kGreyBar); return;
    case 0x10080: case 0x11080:
      frame_blue();
      FillScreenBox(x + 2, y + 2, w - 4, h - 4, colour);
      return;
    case kDevStylePopupFrame: case kDevStylePopupFrame | 0x1000:
      // A pop-up list's frame: the box keeps its cleared background.
      frame_blue();
      return;
    default: return;
  }
}

// Widths of a text's characters from `first`; stops at `limit` pixels.
int SumWidths(const uint16_t* text, size_t count, uint8_t font) {
  // Adds up every character it is given without any pixel limit. The drawing caller advances the
  // pointer past clipped characters and caps the sum itself.
  int width = 0;
  for (size_t i = 0; i < count; ++i) width += wui_CharWidth(text[i], font);
  return width;
}

void StopBlink() { wctr_BlinkStop(); }

}  // namespace

void wui_SetCurrentContext(int context) { d.context = context; }
int wui_CurrentContext() { return d.context; }

uint8_t wui_FontIndex(const DevTextStyle* style) {
  // Rows are sizes up to 11, exactly 12, and above 12; columns are the low two style flag bits.
  // Size 12 with face 1 gives font 5, and a null style counts as size 12, face 0, which gives font
  // 4. Face 3 gives font 3 at every size.
  static constexpr uint8_t kMap[3][4] = {{1, 2, 1, 3}, {4, 5, 6, 3}, {7, 8, 9, 3}};
  const unsigned size = style != nullptr ? style->size : 12;
  const unsigned face = style != nullptr ? (style->flags & 3) : 0;
  const int row = size <= 11 ? 0 : size == 12 ? 1 : 2;
  return kMap[row][face];
}

int wui_FontHeight(uint8_t font) { return wui_Screen().font_height(font); }

bool wui_ClipRight(int* right) {
  if (!d.clip.active) return false;
  // The edge is exclusive, one past the last clipped column. Without an active clip, right is left
  // unwritten, so check the result first.
  if (right != nullptr) *right = d.clip.x + d.clip.width;
  return true;
}
bool wui_ClipActive() { return d.clip.active; }
bool wui_ScrollActive() { return d.scroll.active; }

// ---- Colours and boxes -----------------------------------------------------------

uint32_t DevGetClearColor(int style) {
  if (style == 1) return 0x0000FF;
  if (style == 8 || style == 64 || style == 65) return 0xB6B6AA;
  if (style == 128 || (style >= 0x8000 && style <= 0x8003)) return 0xFFFFFF;
  const uint32_t c = wui_ListNormalColour();
  // Widens RGB565 to 0xRRGGBB by shifting each part to the top of its byte; the low bits stay
  // zero, so 0xFFFF becomes 0xF8FCF8, not 0xFFFFFF.
  return ((c & 0xF800) << 8) | ((c & 0x7E0) << 5) | ((c & 0x1F) << 3);
}

void DevClearAreaColor(int16_t x0, int16_t y0, int16_t width0, int16_t height0, uint32_t style, uint32_t colour) {
  wui_SetScreenChanged(true);
  int x = x0, y = y0, w = width0, h = height0;
  if (w < 1 || h < 1) return;
  w = std::min(w, kWuiColumns);
  if (x + w - 1 < 0) return;
  // The part left of column 0 is taken off the width: x = -10 with w = 50 becomes x = 0 with w =
  // 40. The return above ensures at least one column remains.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (x > kWuiColumns - 1) return;
  w = std::min(w, kWuiColumns - x);
  int top = y + kTop, bottom = top + h - 1;
  if (bottom < kTop) return;
  top = std::max(top, kTop);
  if (top > kWuiScreenRows - 1) return;
  // A box that starts in the body may not run into the soft-key rows, while one that starts there
  // is let through. For y = 90 and h = 20, top is 104 and bottom 123 is cut to 109, leaving six
  // rows.
  if (bottom >= kSoft && top < kSoft) bottom = kSoft - 1;
  // The scroll rectangle is in kit rows and needs the title offset before it is compared with
  // screen rows. No overlap means nothing is cleared.
  if (d.scroll.active) {
    top = std::max(top, d.scroll.y + kTop);
    bottom = std::min(bottom, d.scroll.y + d.scroll.height + kTop - 1);
    if (bottom < top) return;
  }
  h = bottom - top + 1;
  wui_FillBackground(x, top, w, h);
  Decorate(x, top, w, h, style, wui_Colour565(colour));
}

// ---- Text ------------------------------------------------------------------------

void DevIFontTextDraw(int16_t x0, int16_t baseline, const char* text, int32_t bytes, const void* style_record) {
  const DevTextStyle* style = Style(style_record);
  int x = x0;
  // Despite its name, the baseline serves as the run's top row: the highlight fills downward from
  // it and the underline lies font height - 1 below. The measuring calls match this by returning a
  // baseline equal to the height.
  const int sy = baseline + kTop;
  if (x > kWuiTextEnd - 1 || sy >= kSoft || bytes <= 0 || text == nullptr || text[0] == 0) return;
  // A scroll rectangle takes precedence over a clip for the row test. Since sy is baseline + 14,
  // the test passes baselines from y - 2 to y + height - 12; a line outside that range is dropped
  // whole, not cut.
  if (d.scroll.active) {
    if (sy < d.scroll.y + 12 || sy > d.scroll.y + d.scroll.height + 2) return;
  } else if (d.clip.active) {
    if (sy < d.clip.y + 12 || sy > d.clip.y + d.clip.height + 2) return;
  }
  const uint8_t font = wui_FontIndex(style);
  const int font_height = wui_FontHeight(font);
  wui_SetScreenChanged(true);
  const uint16_t colour = wui_Colour565(style != nullptr ? style->colour : 0);
  d.text_colour = colour;
  if (sy + font_height < kTop) return;
  uint16_t chars[kWuiTextChars];
  size_t count = wui_TextToUcs2(text, std::min<size_t>(static_cast<size_t>(bytes), kWuiTextBytes), chars,
                                kWuiTextChars);
  size_t first = 0;
  // Whole characters are skipped until the run reaches the clip's left edge, so it may begin a
  // little to the right of it. With the edge at 10, x = 0 and 7-pixel characters, two are skipped
  // and drawing starts at 14.
  if (d.clip.active) {
    while (x < d.clip.x && first < count) x += wui_CharWidth(chars[first++], font);
  }
  // A run that still starts left of column 0 is dropped entirely, not trimmed.
  if (x < 0) return;
  const int width = std::min(SumWidths(chars + first, count - first, font), kWuiTextEnd - x);
  uint32_t flags = style != nullptr ? style->flags : 0;
  // These flags contain bit 8, so without the reset the run would be highlighted. The record must
  // be writable storage, because changing a truly const object through the cast is undefined, and
  // later draws with the same record see flags 0.
  if (flags == 0x1088) {
    // The kit's record is the caller's own; the call resets its flags.
    const_cast<DevTextStyle*>(style)->flags = 0;
    flags = 0;
  }
  int height = font_height;
  // Flags of exactly 0x88 are the exception: the run is drawn in its own colour, and bit 8 also
  // keeps it from being underlined below.
  const bool highlight = (flags & 8) != 0 && flags != 0x88;
  if (highlight) {
    wui_FillColour(x, sy, width, font_height, kBlue, true);
    wui_DrawChars(x, sy, chars + first, count - first, font, wui_Screen().white, true, kWuiTextEnd);
  } else {
    wui_DrawChars(x, sy, chars + first, count - first, font, colour, true, kWuiTextEnd);
    // Font 3 is thickened by a second pass one pixel to the right; the limit moves by one too, so
    // both passes stop at the same character.
    if (font == 3) wui_DrawChars(x + 1, sy, chars + first, count - first, font, colour, true, kWuiTextEnd + 1);
    if ((flags & 0x80) == 0 && sy + height > kSoft) height = kSoft - sy;
  }
  // Bit 4 or bit 0x800 asks for an underline. It is left out when the text box reaches row 110,
  // and is black only when 0x800 is the sole flag.
  if ((flags & 8) == 0 && (flags & 0x804) != 0 && sy + height < kSoft && width > 0) {
    const uint16_t line = flags == 0x800 ? wui_Screen().black : colour;
    wui_FillColour(x, sy + height - 1, width, 1, line, true);
  }
  wui_SetDirty(kWuiDirtyBody);
}

void DevIFontTextMeasure(const char* text, int32_t bytes, const void* style, int16_t* width, int16_t* height,
                         int16_t* baseline) {
  KickWatchdog();
  const uint8_t font = wui_FontIndex(Style(style));
  int w = 0;
  // Null or empty text measures as width 0 but still gets the font's height. Up to 80 bytes are
  // counted and no column limit applies, whereas a draw converts at most 49 bytes and stops at
  // column 117.
  if (text != nullptr && bytes > 0) {
    uint16_t chars[kWuiMeasureBytes];
    const size_t count =
        wui_TextToUcs2(text, std::min<size_t>(static_cast<size_t>(bytes), kWuiMeasureBytes), chars, kWuiMeasureBytes);
    w = SumWidths(chars, count, font);
  }
  if (width != nullptr) *width = static_cast<int16_t>(w);
  if (height != nullptr) *height = static_cast<int16_t>(wui_FontHeight(font));
  if (baseline != nullptr) *baseline = static_cast<int16_t>(wui_FontHeight(font));
}

void DevIFontCursorMeasure(const void* style_record, int16_t* width, int16_t* baseline, int16_t* height) {
  const DevTextStyle* style = Style(style_record);
  const unsigned size = style != nullptr ? style->size : 12;
  // The same height goes to both outputs and to the screen module, as the cursor draw passes on
  // only a position. The parameters run width, baseline, height, unlike the text measure's width,
  // height, baseline.
  const int16_t h = size < 12 ? 12 : size == 12 ? 16 : 18;
  if (width != nullptr) *width = 0;
  if (baseline != nullptr) *baseline = h;
  if (height != nullptr) *height = h;
  wui_SetCursorHeight(h);
}

void DevIFontCursorDraw(int16_t x, int16_t baseline, const void*) {
  wui_SetCursorPlace(x, static_cast<int16_t>(baseline + kTop));
  // The new place is stored before blinking restarts. Contexts 1 and 2 stop the blink, the text
  // context restarts it, and any other context leaves it as it was.
  const int context = d.context;
  if (context == 1 || context == 2) {
    StopBlink();
  } else if (context == kWuiContextText) {
    StopBlink();
    wui_CursorBlink(0);
    wctr_BlinkStart();
  }
}

void DevIFontTextDrawCursor(const char* text, int32_t bytes, const void* style_record, int16_t x, int16_t baseline,
                            int) {
  if (d.context != 1) StopBlink();
  if (style_record == nullptr) return;
  // Flag 8 makes the text call draw the run highlighted. It overwrites the caller's flags and is
  // not restored, so the record must be writable and stays highlighted after the call.
  const_cast<DevTextStyle*>(Style(style_record))->flags = 8;
  DevIFontTextDraw(x, baseline, text, bytes, style_record);
}

// ---- Special glyphs --------------------------------------------------------------

namespace {

int SpecialColumn(const void* style_record) {
  const uint32_t s = style_record != nullptr ? Style(style_record)->flags : 0;
  // Compares the whole flags word, not single bits: 0x88 falls in column 2, not in the highlighted
  // column 1.
  return s == 0 ? 0 : s == 8 ? 1 : 2;
}

}  // namespace

void DevSpecialMeasure(int type, const void* style, int16_t* width, int16_t* height, int16_t* baseline) {
  KickWatchdog();
  if (type == 0) {
    const uint16_t dot = '.';
    const int16_t fh = static_cast<int16_t>(wui_FontHeight(wui_Screen().current_font()));
    // Type 0 is two dots wide in the title font, while its height follows the current font.
    if (width != nullptr) *width = static_cast<int16_t>(2 * wui_CharWidth(dot, kWuiTitleFont));
    if (height != nullptr) *height = fh;
    if (baseline != nullptr) *baseline = fh;
    return;
  }
  // For types outside 0 to 13 the outputs stay unwritten, so the caller needs values in them
  // beforehand.
  if (type < 1 || type >= kWuiSpecialTypes) return;
  const WuiPicture& p = kWuiSpecialGlyphs[type][SpecialColumn(style)];
  if (width != nullptr) *width = static_cast<int16_t>(p.width);
  if (height != nullptr) *height = static_cast<int16_t>(p.height);
  if (baseline != nullptr) *baseline = static_cast<int16_t>(p.height);
}

void DevSpecialDraw(int type, const void* style, int16_t x, int16_t baseline) {
  wui_SetScreenChanged(true);
  const int sy = baseline + kTop;
  if (type >= 1 && type < kWuiSpecialTypes) {
    const WuiPicture& p = kWuiSpecialGlyphs[type][SpecialColumn(style)];
    if (p.pixels == nullptr || p.width == 0) return;
    if (x > kWuiColumns || x + p.width - 1 < 0 || sy >= kSoft || sy + p.height <= kTop) return;
    const uint16_t key = p.pixels[0];
    if (uint16_t* page = wui_Page(); page != nullptr) {
      // The page is written directly here, so the screen lock is held for the pixel loop; it is
      // released before the page is marked dirty.
      auto lock = wui_Screen().lock();
      for (int row = 0; row < p.height; ++row) {
        const int y = sy + row;
        if (y < kTop) continue;
        if (y >= kSoft) break;
        for (int col = 0; col < p.width; ++col) {
          const int px = x + col;
          if (px < 0 || px >= kWuiColumns) continue;
          const uint16_t c = p.pixels[row * p.width + col];
          if (c != key) page[y * kWuiColumns + px] = c;
        }
      }
    }
    // Baselines 0 to 95 are the body's rows 14 to 109. The dots take the colour of the last text
    // run drawn, so this call belongs after the text it shortens; before any run the colour is 0.
    wui_SetDirty(kWuiDirtyBody);
  } else if (type <= 0 && baseline >= 0 && baseline <= 95) {
    const uint16_t dot = '.';
    wui_DrawChars(x, sy, &dot, 1, kWuiTitleFont, d.text_colour, true, kWuiColumns);
    wui_DrawChars(x + 4, sy, &dot, 1, kWuiTitleFont, d.text_colour, true, kWuiColumns);
    wui_SetDirty(kWuiDirtyBody);
  }
}

// ---- Bitmaps ---------------------------------------------------------------------

void DevBitBlt(int16_t x0, int16_t y0, int16_t width0, int16_t height0, int16_t sx0, int16_t sy0, const void* image,
               size_t length) {
  wui_SetScreenChanged(true);
  int dx = x0, dy = y0, w = width0, h = height0, sx = sx0, sy = sy0;
  if (dx >= 118 || dx + w <= 0 || dy > 96 || dy + h <= 0) return;
  // The clip's right edge applies even while a scroll is active. A picture starting exactly on
  // that edge gets width 0 and is dropped by the empty test further down.
  if (d.clip.active) {
    const int right = d.clip.x + d.clip.width;
    if (right < dx) return;
    w = std::min(w, right - dx);
  }
  // Shrinks the copy to start at column `left` and end at `right`.
  auto fit_columns = [&](int left, int right) {
    if (dx > left) {
      w = std::min(w, right - dx);
    } else if (dx + w > left) {
      // Columns hidden on the left are skipped in the source as well, so the picture does not
      // shift: with left = 10, dx = 4 and w = 20, sx grows by 6, w becomes 14 and dx becomes 10.
      sx += left - dx;
      w -= left - dx;
      dx = left;
      w = std::min(w, right - dx);
    }
  };
  if (d.scroll.active) {
    if (dy > d.scroll.y + d.scroll.height - 12) return;
    if (dy + kTop < d.scroll.y) {
      const int skip = d.scroll.y - kTop - dy;
      sy += skip;
      h -= skip;
      dy = d.scroll.y - kTop;
    }
    fit_columns(d.scroll.x, std::min(d.scroll.x + d.scroll.width, kWuiTextEnd));
  } else if (d.clip.active) {
    // With a clip alone, rows are not trimmed: the picture's top must lie from y to y + height -
    // 12, or nothing is drawn. A clip at y = 20 with height 40 takes tops from 20 to 48.
    if (dy > d.clip.y + d.clip.height - 12 || dy < d.clip.y) return;
    fit_columns(d.clip.x, d.clip.x + d.clip.width);
  }
  if (w <= 0 || h <= 0) return;
  wui_UPCBMPDisplay(WuiRect{static_cast<int16_t>(dx), static_cast<int16_t>(dy + kTop), static_cast<int16_t>(w),
                            static_cast<int16_t>(h)},
                    sx, sy, image, length, false);
  wui_SetDirty(kWuiDirtyBody);
}

void wui_UPCBMPDisplay(WuiRect dest, int srcX, int srcY, const void* image, size_t length, bool softkey) {
  // Bounds the destination before any arithmetic on it. Zero or negative sizes pass here and are
  // turned away after the clamping below.
  if (dest.x < -3000 || dest.x > 3000 || dest.y < -3000 || dest.y > 3000 || dest.width > 3000 ||
      dest.height > 3000) {
    std::printf("!!!!!!!!!!!!!!!!!!!!!!!!!!!ERROR wui_UPCBMPDisplay \n");
    std::printf(
        "*** wui_UPCBMPDisplay() ->  ImageP: %p, destX: %d, destY: %d, width:%d, height: %d, srcX:%d, srcY:%d, "
        "imageLen:%zu ***\n",
        image, dest.x, dest.y, dest.width, dest.height, srcX, srcY, length);
    return;
  }
  const uint8_t* b = static_cast<const uint8_t*>(image);
  // The length test must come before the byte tests, as it ensures that the whole 16-byte header
  // can be read.
  if (b == nullptr || length < kCfHeaderBytes || b[0] != 'C' || b[1] != 'F') {
    upv2_1SpvTrace(PID_WCTR, "Not UPCBMP format");
    return;
  }
  const uint8_t depth = b[2], flags = b[3];
  const int image_width = Be16(b + 6);
  if (depth != 16) {
    upv2_1SpvTrace(PID_WCTR, "ColorDepth == kUPCBMPColorDepthRGB565");
    return;
  }
  // Pixels are read high byte first, so little-endian images are refused, not swapped.
  if (flags & kCfFlagLittleEndian) {
    upv2_1SpvTrace(PID_WCTR, "LittleEndian format Data");
    return;
  }
  int x = dest.x, y = dest.y, w = std::min<int>(dest.width, kWuiColumns), h = dest.height;
  w = std::min(w, kWuiColumns - x);
  if (w <= 0 || h <= 0 || srcX < 0 || srcY < 0) return;
  bool has_key = false;
  uint16_t key = 0;
  // The image's own transparent colour, at header offset 12, wins; a soft-key picture without one
  // treats white as transparent.
  if (flags & kCfFlagTransparent) {
    has_key = true;
    key = Be16(b + 12);
  } else if (softkey) {
    has_key = true;
    key = wui_Screen().white;
  }
  const int last_row = softkey ? kWuiScreenRows - 1 : kSoft - 1;
  int pad = 0;
  if (srcX == 0 && srcY == 0 && (w & 1) != 0) {
    pad = 1;
    w -= 1;
  }
  // The stride is in bytes, two per pixel. A 15-pixel image copied whole from its origin has pad
  // 1, so rows are 32 bytes apart and 14 columns are drawn.
  const size_t stride = static_cast<size_t>(image_width + pad) * 2;
  size_t start = 0;
  if (y >= kTop) {
    start = static_cast<size_t>(srcY) * stride + static_cast<size_t>(srcX) * 2;
  } else {
    // Rows that would land on the title are skipped in the source: y = 4 skips ten rows, shortens
    // h by ten and starts at row 14. If h falls to zero or less, the loop below does not run.
    const int skip = kTop - y;
    start = (static_cast<size_t>(skip + srcY) * static_cast<size_t>(image_width + pad) + static_cast<size_t>(srcX)) * 2;
    h -= skip;
    y = kTop;
  }
  const uint8_t* pixels = b + kCfHeaderBytes;
  const size_t available = length - kCfHeaderBytes;
  // From row 110 down, the first source pixel replaces whichever transparent colour was chosen
  // above. The length test guards that read.
  if (y >= kSoft && start + 2 <= available) {
    has_key = true;
    key = Be16(pixels + start);
  }
  // Source columns left of column 0 are passed over.
  const int first_col = x < 0 ? -x : 0;
  uint16_t* page = wui_Page();
  if (page == nullptr) return;
  auto lock = wui_Screen().lock();
  for (int row = 0; row < h; ++row) {
    const int py = y + row;
    if (py > last_row) break;
    const size_t row_start = start + static_cast<size_t>(row) * stride;
    for (int col = first_col; col < w; ++col) {
      const int px = x + col;
      if (px > kWuiColumns - 1) break;
      const size_t at = row_start + static_cast<size_t>(col) * 2;
      // Short data ends the copy at the first missing pixel; what was already written stays on the
      // page.
      if (at + 2 > available) return;
      const uint16_t c = Be16(pixels + at);
      if (has_key && c == key) continue;
      page[py * kWuiColumns + px] = c;
    }
  }
}

// ---- Clip and scroll -------------------------------------------------------------

int DevPushClipRect(int16_t x, int16_t y, int16_t width, int16_t height) {
  // Replaces any earlier clip, and the returned token is a constant that the pop ignores. Pushes
  // therefore do not nest: one pop ends clipping instead of bringing back an outer rectangle.
  d.clip = KitRect{x, y, width, height, true};
  return 1;
}

void DevPopClipRect(int) { d.clip.active = false; }

void DevBeginScroll(int16_t x, int16_t y, int16_t width, int16_t height, int16_t, int16_t) {
  d.scroll = KitRect{x, y, width, height, true};
}

void DevEndScroll() { d.scroll.active = false; }

// ---- Fonts, icons and the rest ---------------------------------------------------

const DevFontEntry* DevGetFontList(int* count) {
  if (count != nullptr) *count = kWuiFontCount;
  return kFontList;
}

int DevLocalSrcIndex(const char* reference) {
  if (reference == nullptr || reference[0] == 0) return 0;
  // A reference starting with a digit is taken only as a code, never looked up as a name. Parsing
  // stops at the first non-digit, so "12abc" gives 12, and codes outside the two ranges give 0.
  if (reference[0] >= '0' && reference[0] <= '9') {
    char* end = nullptr;
    const long v = std::strtol(reference, &end, 10);
    return (v >= 1 && v <= 175) || (v >= 500 && v <= 536) ? static_cast<int>(v) : 0;
  }
  // Names must match exactly, including case; 0 means no such icon.
  for (const WuiLocalSrcIcon& icon : kWuiLocalSrcIcons)
    if (std::strcmp(icon.name, reference) == 0) return icon.code;
  return 0;
}

const void* DevGetLocalSrcImage(int code, int32_t* size) {
  int place = -1;
  if (code >= 1 && code <= 175) place = code - 1;
  else if (code >= 500 && code <= 536) place = 175 + code - 500;
  if (place < 0) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<int32_t>(kWuiLocalSrcIcons[place].size);
  return kWuiLocalSrcIcons[place].image;
}

int DevDecoderDetect(const void*, uint32_t, void*, uint32_t) { return 0; }

// Only traces; width and height are left unwritten, so a caller cannot rely on them being set.
void DevProgressMeasure(int16_t*, int16_t*) { upv2_1SpvTrace(PID_WCTR, "DevProgressMeasure"); }
void DevProgressDraw(int16_t, int16_t, int) { upv2_1SpvTrace(PID_WCTR, "DevProgressDraw"); }
void DevActionCompleted(int) { upv2_1SpvTrace(PID_WCTR, "DevActionCompleted"); }

// Sets just the entries listed and leaves the rest of the table as it was; ops must not be null.
void wctr_WuiFill(BrowserDevOps* ops) {
  ops->DevGetDisplaySize = DevGetDisplaySize;
  ops->DevClearAreaColor = DevClearAreaColor;
  ops->DevBitBlt = DevBitBlt;
  ops->DevPushClipRect = DevPushClipRect;
  ops->DevPopClipRect = DevPopClipRect;
  ops->DevBeginScroll = DevBeginScroll;
  ops->DevEndScroll = DevEndScroll;
  ops->DevGetClearColor = DevGetClearColor;
  ops->DevIFontTextMeasure = DevIFontTextMeasure;
  ops->DevIFontTextDraw = DevIFontTextDraw;
  ops->DevSpecialMeasure = DevSpecialMeasure;
  ops->DevSpecialDraw = DevSpecialDraw;
  ops->DevIFontCursorMeasure = DevIFontCursorMeasure;
  ops->DevIFontCursorDraw = DevIFontCursorDraw;
  ops->DevIFontTextDrawCursor = DevIFontTextDrawCursor;
  ops->DevGetFontList = DevGetFontList;
  ops->DevLocalSrcIndex = DevLocalSrcIndex;
  ops->DevGetLocalSrcImage = DevGetLocalSrcImage;
  ops->DevDecoderDetect = DevDecoderDetect;
  ops->DevProgressMeasure = DevProgressMeasure;
  ops->DevProgressDraw = DevProgressDraw;
  ops->DevActionCompleted = DevActionCompleted;
  ops->DevCheckScreen = DevCheckScreen;
  ops->DevDrawSplash = DevDrawSplash;
  ops->DevSetTitle = DevSetTitle;
  // A lambda without captures converts to a plain function pointer, and the braces make the
  // compiler reject a title height that does not fit 16 bits.
  ops->DevGetTitleHeight = [] { return int16_t{kWuiTitleHeight}; };
  ops->DevDrawSoftkeys = DevDrawSoftkeys;
  ops->DevSecure = DevSecure;
}
