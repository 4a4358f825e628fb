/*
 * Draws the messaging engine's output into the screen memory at the place the current window
 * layout gives, and answers its questions about client area and text size. Fills, inversions and
 * refreshes are cut to the screen first, since a caller's box may lie partly outside it. The text
 * calls decode the engine's font byte into the shared TsnDisplayState, which so keeps the style of
 * the last text measured or drawn. The region clear and the scrollbar refresh their own box. The
 * scrollbar also keeps counters between calls, so the order of its update types matters.
 */
#include "handset_app/MMI/sms/tsn/tsn_display.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/rtk/rtk.h"
#include "libtessan/Sms/tsnsmslib/heap/client_objects.h"

// Large plain text, with clearing, melodies and refreshes switched on. tsn_ResetDisplayState
// repeats these values, so the two must be changed together.
TsnDisplayStateRecord TsnDisplayState{3, 0, 0, 1, 1, 1};

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;
constexpr uint8_t kRasterOver = 7;  // ink (or non-white) pixels drawn, the rest kept
constexpr uint8_t kMonoBitSize = 1;
constexpr uint8_t kMonoFormat = 1;
// Characters measured with one block (3 bytes each and a terminator).
constexpr uint16_t kMeasureChars = 4096;

// The current layout; an index out of range reads as the full layout.
const TsnLayoutRect& Layout() {
  return TsnWindowLayout[TsnLayoutIndex < kTsnLayoutCount ? TsnLayoutIndex : TSN_LAYOUT_FULL];
}

// A rectangle cut to the 128 x 128 screen memory; false when nothing is left.
struct Box {
  // Kept as int so that sums of 16-bit positions and sizes can neither wrap nor lose a negative
  // start before the box is cut.
  int x, y, w, h;
};
bool ClipToScreen(Box& b) {
  const int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
  const int x1 = std::min(b.x + b.w, kLcdWidth), y1 = std::min(b.y + b.h, kLcdHeight);
  // Also catches boxes of zero or negative size, so callers need no check of their own.
  if (x1 <= x0 || y1 <= y0) return false;
  // For example {-4, 120, 10, 20} becomes {0, 120, 6, 8}: four columns are lost on the left and
  // twelve rows at the bottom.
  b = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

void Fill(Box b, uint16_t colour) {
  if (!ClipToScreen(b)) return;
  FillBoxColorInvalid(static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<int16_t>(b.w),
                      static_cast<int16_t>(b.h), colour);
}

void Refresh(Box b) {
  if (!ClipToScreen(b)) return;
  lk4_9LcdInvalidate(static_cast<uint16_t>(b.x), static_cast<uint16_t>(b.y), static_cast<uint16_t>(b.w),
                     static_cast<uint16_t>(b.h), 0, 0);
}

// The fits test: y and h as bytes, against the layout height.
bool Fits(int16_t y, uint16_t h) {
  const uint16_t height = Layout().height;
  const uint16_t y8 = static_cast<uint8_t>(y), h8 = static_cast<uint8_t>(h);
  // The first comparison must come first, because height - y8 would wrap for a y below the layout.
  // With a height of 90, y 80 takes h 10 but not 11. A y of -1 reads as 255 and fails as well.
  // Callers reject heights above 255 beforehand, since 256 would read as 0 here.
  return y8 <= height && static_cast<uint16_t>(height - y8) >= h8;
}

LkTextStyle TextStyle() {
  LkTextStyle s{};
  s.font = static_cast<uint32_t>(TsnDisplayState.fontSize);
  s.style = static_cast<uint32_t>(TsnDisplayState.fontStyle);
  s.effects = static_cast<uint32_t>(TsnDisplayState.fontDecoration);
  s.valign = kLkAlignTop;
  return s;
}

// Characters before `length` or the first 0.
uint16_t TextLength(const uint16_t* text, uint16_t length) {
  if (text == nullptr) return 0;
  uint16_t n = 0;
  while (n < length && text[n] != 0) ++n;
  return n;
}

// The scrollbar's statics: request counter, armed flag, second counter and
// the position drawn last.
uint16_t g_requests = 0;
// Set by update type 1 and cleared once a new position is drawn; while it is 0, type 0 requests
// draw nothing.
uint8_t g_armed = 0;
uint16_t g_second = 0;
uint16_t g_position = 0;

void DrawScrollbar(bool new_position) {
  if (TsnDisplayState.refreshEnabled == 0) return;
  // The whole scroll-size record: the engine reads its flag and writes it.
  RenderScrollSize size{0, 0, 0, 0};
  // The client fills the record through the pointer passed as an integer, so it has to be asked
  // before the fields are copied out below.
  tsn_ClientEvent(kClientScrollInfo, 0, reinterpret_cast<uintptr_t>(&size));
  const uint16_t info[3] = {size.total, size.top, size.bottom};
  // Without new_position the bar is drawn again at the position kept from an earlier call, which
  // is 0 after tsn_ResetScrollbar.
  if (new_position) g_position = info[0];
  // The test at the top looks at the whole byte, and this drops its upper four bits. A value of
  // 0x11 becomes 1 and keeps the bar enabled.
  TsnDisplayState.refreshEnabled &= 0x0F;
  const TsnLayoutRect& l = Layout();
  const LkListRect rect{kTsnScrollbarX, l.y, static_cast<int16_t>(kTsnScrollbarWidth), static_cast<int16_t>(l.height)};
  const ScrollbarState state{1, g_position, static_cast<uint16_t>(info[2] - info[1]), info[1], info[1]};
  DisplayScrollbar(rect, state);
  Refresh({rect.x, rect.y, rect.width, rect.height});
}

}  // namespace

void tsn_ResetDisplayState() { TsnDisplayState = TsnDisplayStateRecord{3, 0, 0, 1, 1, 1}; }

void tsn_ResetScrollbar() {
  g_requests = 0;
  g_armed = 0;
  g_second = 0;
  g_position = 0;
}

// The two-bit size and decoration codes are mapped, and unlisted codes fall back to normal size
// and no decoration. The style bits already have the layout of fontStyle and are copied. For
// example 0x54 gives size 3, style 1 and decoration 1, while 0 gives 2, 0 and 0.
// tsn_TextFormatByte in the editor builds bytes with the same bits.
void tsn_DecodeFont(uint8_t font) {
  switch ((font >> 2) & 3) {
    case 1: TsnDisplayState.fontSize = 3; break;
    case 2: TsnDisplayState.fontSize = 1; break;
    default: TsnDisplayState.fontSize = 2; break;
  }
  TsnDisplayState.fontStyle = (font >> 4) & 3;
  switch ((font >> 6) & 3) {
    case 1: TsnDisplayState.fontDecoration = 1; break;
    case 2: TsnDisplayState.fontDecoration = 2; break;
    default: TsnDisplayState.fontDecoration = 0; break;
  }
}

void DeviceGetClientRect(DeviceRect* rect) {
  TSN_TRACE("** Tessan : DeviceGetClientRect **");
  // The defence is raised before the null check, so a bad index is reported even when no rectangle
  // is wanted. If the call returns, Layout() supplies the full layout.
  if (TsnLayoutIndex >= kTsnLayoutCount) din3_0GeneralDefense(DIN3_BLOCKING, kTsnBadLayoutDefence);
  if (rect == nullptr) return;
  const TsnLayoutRect& l = Layout();
  rect->topX = l.x;
  rect->topY = l.y;
  // The corners are inclusive: x 0 with width 128 gives bottomX 127.
  rect->bottomX = static_cast<int16_t>(l.x + l.width - 1);
  rect->bottomY = static_cast<int16_t>(l.y + l.height - 1);
  TSN_TRACE(" topX: %d, topY: %d, bottomX: %d, bottomY: %d", rect->topX, rect->topY, rect->bottomX, rect->bottomY);
}

int DeviceGetMaxBitsPerPixel() {
  TSN_TRACE("** Tessan : DeviceGetMaxBitsPerPixel **");
  // Matches DeviceDrawRawBits, which draws no bitmap of another depth apart from the predefined
  // animation placeholders.
  return 1;
}

void DeviceClearOffscreenBuffer() {
  TSN_TRACE("** Tessan : DeviceClearOffscreenBuffer **");
  if (TsnDisplayState.offscreenClear == 0) return;
  const TsnLayoutRect& l = Layout();
  Fill({l.x, l.y, l.width, l.height}, kWhite);
}

void DeviceClearRegion(const DeviceRegion* region, uint8_t mode) {
  TSN_TRACE("** Tessan : DeviceClearRegion **");
  if (region == nullptr) return;
  // The region is taken in screen coordinates; no layout origin is added, unlike in
  // DeviceInvertRegion.
  const Box b{region->x, region->y, region->width, region->height};
  Fill(b, mode == 1 ? kBlack : kWhite);
  Refresh(b);
}

void DeviceInvertRegion(const DeviceRegion* region) {
  if (region == nullptr) return;
  const TsnLayoutRect& l = Layout();
  // A region reaching below the layout is left alone entirely, not cut: with a height of 90, y 80
  // and height 11 invert nothing. This keeps the inversion off whatever lies under the client
  // area.
  if (region->y + region->height > l.height) return;
  // Only y is relative to the layout; x is already a screen column.
  Box b{region->x, l.y + region->y, region->width, region->height};
  if (!ClipToScreen(b)) return;
  lk_InvertBoxInvalid(static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<int16_t>(b.w),
                      static_cast<int16_t>(b.h));
}

void DeviceTextMeasure(const uint16_t* text, uint16_t length, uint8_t font, uint16_t* width, uint16_t* height) {
  const uint16_t n = TextLength(text, length);
  tsn_DecodeFont(font);
  const auto size = static_cast<uint16_t>(TsnDisplayState.fontSize);
  const auto style = static_cast<uint16_t>(TsnDisplayState.fontStyle);
  uint32_t total = 0;
  // One block for a text of up to kMeasureChars characters; a longer one
  // is measured piece by piece.
  const uint16_t piece = std::min(n, kMeasureChars);
  auto* block = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(3 * piece + 3)));
  for (uint16_t at = 0; at < n; at = static_cast<uint16_t>(at + piece)) {
    const uint16_t count = std::min<uint16_t>(piece, static_cast<uint16_t>(n - at));
    // Cleared for each piece so that a shorter last piece is followed by zeros and not by bytes of
    // the one before.
    std::memset(block, 0, 3 * piece + 3);
    const int bytes = UCS2toUTF8(text + at, count, reinterpret_cast<uint8_t*>(block));
    if (bytes != 0) total += kreGetTextWidth(size, style, block, 0, static_cast<uint16_t>(bytes));
  }
  RtkReleaseMemory(block);
  // Set from the font alone, so an empty or null text still reports a line height.
  if (height != nullptr) *height = kreGetFontHeight(size);
  // The sum is kept in 32 bits and limited here, so a very long text reads as 65535 and not as a
  // small wrapped width.
  if (width != nullptr) *width = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
}

void DeviceDrawText(const DevicePoint* pos, const uint16_t* text, uint16_t length, uint8_t font) {
  if (pos == nullptr) return;
  const TsnLayoutRect& l = Layout();
  int x = l.x + pos->x;
  const int y = l.y + pos->y;
  const int right = std::min(l.x + l.width, kLcdWidth);
  const int bottom = std::min(l.y + l.height, kLcdHeight);
  // Negative starts must be turned away because the rectangle below is unsigned. Returning before
  // the font is decoded also leaves TsnDisplayState as it was.
  if (y >= l.y + l.height || y < 0 || x < 0) return;
  tsn_DecodeFont(font);
  const LkTextStyle style = TextStyle();
  const uint16_t n = TextLength(text, length);
  // A run is drawn in pieces that fit the buffer, each after the last.
  char buffer[3 * kTsnDrawTextChars + 1];
  // A run of 400 characters is drawn as 160, 160 and 80, and the loop stops early once x has
  // reached the right edge.
  for (uint16_t at = 0; at < n && x < right; at = static_cast<uint16_t>(at + kTsnDrawTextChars)) {
    const uint16_t count = std::min<uint16_t>(kTsnDrawTextChars, static_cast<uint16_t>(n - at));
    const int bytes = UCS2toUTF8(text + at, count, reinterpret_cast<uint8_t*>(buffer));
    buffer[bytes] = '\0';
    const KreRect rect{static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(right - x),
                       static_cast<uint16_t>(bottom - y)};
    kdxDisplayStr(&rect, &style, buffer, 0, static_cast<uint16_t>(bytes), 0);
    // The next piece starts where this one ended, so it is measured with the same font and style
    // it was drawn with.
    x += kreGetTextWidth(static_cast<uint16_t>(style.font), static_cast<uint16_t>(style.style), buffer, 0,
                         static_cast<uint16_t>(bytes));
  }
}

void DeviceDrawLine() { TSN_TRACE("** Tessan : DeviceDrawLine **"); }

void DeviceDrawRawBits(const DevicePoint* pos, const DeviceBitmap* bm) {
  if (pos == nullptr || bm == nullptr) return;
  TSN_TRACE("** Tessan : DeviceDrawRawBits uBitsPerPixel %d", bm->bitsPerPixel);
  // A picture taller than a byte can say never fits.
  if (bm->height > 0xFF || !Fits(pos->y, bm->height)) return;
  const TsnLayoutRect& l = Layout();
  const int x = pos->x;
  const int y = l.y + pos->y;
  if (bm->data == nullptr) return;

  // Tested before the depth, so a placeholder is recognised whatever bitsPerPixel says.
  if (std::memcmp(bm->data, kTsnPlaceholderMark, sizeof kTsnPlaceholderMark) == 0) {
    const uint8_t n = bm->data[3], f = bm->data[4];
    // The frame is drawn with kRasterOver, which keeps the pixels it does not ink; without this
    // fill the previous frame would show through.
    Fill({x, y, kTsnPlaceholderSide, kTsnPlaceholderSide}, kWhite);
    // A number outside the set has no image.
    if (n >= kTsnPredefinedAnimations || f >= kTsnPredefinedAnimationFrames) return;
    // With four frames to an animation, animation 2 and frame 1 select image 9.
    const LkImageFrame& image = PredefinedAnimationImages[n * kTsnPredefinedAnimationFrames + f];
    lk4_8GraphicWindow(0, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(image.width),
                       static_cast<uint16_t>(image.height), image.size, image.bit_size, image.format, image.bitmap,
                       kRasterOver, 0);
    return;
  }
  if (bm->bitsPerPixel != 1) return;

  // Only the columns on the screen are converted.
  const int first = std::max(0, -x);
  const int last = std::min<int>(bm->width, kLcdWidth - x);
  if (last <= first || bm->height == 0) return;
  const int columns = last - first;
  // A band is eight rows, the last one possibly partly used: 16 rows take 2 bands, 17 take 3.
  const int bands = (bm->height - 1) / 8 + 1;
  // Source rows are padded to whole bytes, so a width of 12 takes 2 bytes a row.
  const int row_bytes = (bm->width + 7) / 8;
  // At most 128 columns by 32 bands, 4096 bytes, so the 16-bit size cannot overflow.
  const auto size = static_cast<uint16_t>(columns * bands);
  auto* block = static_cast<uint8_t*>(RtkGetMemory(size));
  std::memset(block, 0, size);
  Fill({x + first, y, columns, bm->height}, kWhite);
  for (int row = 0; row < bm->height; ++row) {
    const uint8_t* src = bm->data + static_cast<size_t>(row) * row_bytes;
    for (int c = first; c < last; ++c) {
      if ((src[c / 8] & (0x80 >> (c % 8))) != 0) {
        // The source has its leftmost pixel in the top bit of a row byte; the block has one byte
        // for eight stacked pixels, the uppermost in bit 0. With first at 0, row 10 and column 3
        // are read with mask 0x10 and set bit 2 of block[columns + 3].
        block[(row / 8) * columns + (c - first)] |= static_cast<uint8_t>(1u << (row % 8));
      }
    }
  }
  lk4_8GraphicWindow(0, static_cast<int16_t>(x + first), static_cast<int16_t>(y), static_cast<uint16_t>(columns),
                     bm->height, size, kMonoBitSize, kMonoFormat, block, kRasterOver, 0);
  RtkReleaseMemory(block);
}

// Full mode refreshes the whole screen whatever refreshEnabled holds. Softkey mode refreshes the
// full layout's rectangle and obeys the flag; in other modes nothing happens.
void DeviceRefreshScreen() {
  const uint32_t mode = tsn_GetDisplayMode();
  if (mode == kTsnModeFull) {
    Refresh({0, 0, kLcdWidth, kLcdHeight});
  } else if (mode == kTsnModeSoftkeys && (TsnDisplayState.refreshEnabled & 0x0F) != 0) {
    const TsnLayoutRect& full = TsnWindowLayout[TSN_LAYOUT_FULL];
    Refresh({full.x, full.y, full.width, full.height});
  }
}

void DeviceDrawScrollbarUpdate(uint8_t type) {
  TSN_TRACE("** Tessan : DeviceDrawScrollbarUpdate **");
  switch (type) {
    case 1:
      tsn_GetDisplayMode();
      DrawScrollbar(false);
      // Arms the delayed redraw: the bar is shown now at its old position, and later type 0
      // requests bring the new one.
      g_armed = 1;
      g_second = 0;
      break;
    case 0:
      // Type 0 works as a tick. Starting from cleared counters and an armed bar, four calls are
      // only counted, the fifth and sixth raise g_second to 1 and 2, and the seventh draws the new
      // position.
      if (++g_requests <= 4) break;
      // Holding the count at 5 keeps it past the threshold without letting it wrap during long
      // idle runs.
      g_requests = 5;
      if (g_armed == 0) break;
      if (++g_second > 2) {
        DrawScrollbar(true);
        g_requests = 0;
        g_second = 0;
        g_armed = 0;
      }
      break;
    case 2:
      tsn_GetDisplayMode();
      // The counters are left alone, so a redraw armed by type 1 is still due.
      DrawScrollbar(false);
      break;
    default:
      DrawScrollbar(true);
      g_requests = 0;
      g_second = 0;
      g_armed = 0;
      break;
  }
}

void DeviceDrawGUIComponent() { DeviceDrawScrollbarUpdate(2); }

void DeviceDrawFocusLine(const DevicePoint* from, const DevicePoint* to) {
  TSN_TRACE("** Tessan : DeviceDrawFocusLine **");
  if (from == nullptr || to == nullptr) return;
  // Both end points belong to the outline, so equal points give a size of 1; points in reverse
  // order give nothing.
  const int height = to->y - from->y + 1;
  const int width = to->x - from->x + 1;
  if (height <= 0 || width <= 0) return;
  if (height > 0xFF || !Fits(from->y, static_cast<uint16_t>(height))) return;
  // The look's outline is cut to the screen memory.
  DrawBoxColorInvalid(from->x, static_cast<int16_t>(from->y + TsnWindowLayout[TSN_LAYOUT_VIEWER].y),
                      static_cast<int16_t>(width), static_cast<int16_t>(height), 1, kBlack);
}
