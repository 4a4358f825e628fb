// Drawing primitives and colour themes.
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

#include <algorithm>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/eep/hfd/hfd_store.h"

// The colour set has static storage and stays zero until lk_ApplyColorTheme copies a column of
// kThemes into it.
uint16_t TitleColor;
uint16_t TitleBottomLineColor;
uint16_t SoftColor;
uint16_t ListNormalColor;
uint16_t ListActiveColor;
uint16_t ListOneLineColor;
uint16_t gv_LcdTextColor;
uint16_t TitleAltColor;
uint16_t ValueBoxLineColor;
uint16_t ValueBoxColor;
uint16_t ValueBoxShadowColor;
uint8_t ValueBoxLeftImage;
uint8_t ValueBoxRightImage;
uint16_t ScrollTrackEdgeColor;
uint16_t ScrollTrackLineColor;
uint16_t ScrollTrackColor;
uint16_t ScrollThumbEdgeColor;
uint16_t ScrollThumbLineColor;
uint16_t ScrollThumbColor;
uint8_t ItemBulletImage;
uint8_t ActiveItemBulletImage;
uint16_t EditBackImage;
uint8_t BoxFrameImage1;
uint8_t BoxFrameImage2;
uint8_t BoxFrameImage3;
uint16_t NoticeImageColor;
uint16_t ContentBackColor;
uint16_t HeaderBandColor;
uint16_t AppBandColor;
uint16_t DirectoryColorA;
uint16_t DirectoryColorB;
uint16_t MemoBackColor;
uint16_t MemoLineColor;
uint16_t MemoMarginColor;
uint16_t ClockBackColor;
uint16_t PanelColor;
uint16_t PanelItemColor;
uint16_t PanelImage1;
uint16_t PanelImage2;
uint16_t PanelImage3;
uint8_t ColorThemeIndex;

namespace {

// One member of the colour set: where it lives and its value in themes 0
// to 3 and in the column for any other theme number.
struct ThemeMember {
  // Each row sets exactly one of the two pointers: lk_ApplyColorTheme tests this one and, when it
  // is null, writes through image without a further check.
  uint16_t* colour;  // or
  uint8_t* image;
  // Values of an image row are narrowed to a byte when stored, so they must stay below 256. Image
  // ids kept in 16-bit variables, such as EditBackImage, go through colour instead.
  uint16_t value[kLkColorThemes + 1];
};

// A themed variable without a row here keeps its old value through a theme change. The fifth
// column repeats theme 0 except for ContentBackColor, HeaderBandColor, DirectoryColorA and
// DirectoryColorB.
const ThemeMember kThemes[] = {
    {&TitleColor, nullptr, {0x21D2, 0xA334, 0xFD80, 0xC800, 0x21D2}},
    {&TitleBottomLineColor, nullptr, {0x5B98, 0x8A51, 0x030F, 0x3186, 0x5B98}},
    {&SoftColor, nullptr, {0x02D3, 0x8A72, 0xFB80, 0x3186, 0x02D3}},
    {&ListNormalColor, nullptr, {0xD7DF, 0xF7B8, 0xFFB8, 0xBE57, 0xD7DF}},
    {&ListActiveColor, nullptr, {0x5DDE, 0xBE8D, 0x9C89, 0x0000, 0x5DDE}},
    {&ListOneLineColor, nullptr, {0x7E3C, 0xA5EA, 0xA6B0, 0x95B3, 0x7E3C}},
    {&TitleAltColor, nullptr, {0x743C, 0xF20F, 0x455A, 0xE2C7, 0x743C}},
    {&ValueBoxLineColor, nullptr, {0x7C1A, 0xA377, 0x7CC3, 0xAD2C, 0x7C1A}},
    {&ValueBoxColor, nullptr, {0xB61F, 0xD65F, 0xC7EA, 0xFF91, 0xB61F}},
    {&ValueBoxShadowColor, nullptr, {0x214D, 0x2068, 0x2104, 0x39E1, 0x214D}},
    {nullptr, &ValueBoxLeftImage, {134, 136, 138, 140, 134}},
    {nullptr, &ValueBoxRightImage, {135, 137, 139, 141, 135}},
    {&ScrollTrackEdgeColor, nullptr, {0x0109, 0x2A60, 0x2240, 0x632C, 0x0109}},
    {&ScrollTrackLineColor, nullptr, {0x7D57, 0x9D6F, 0x7CEC, 0x9CEF, 0x7D57}},
    {&ScrollTrackColor, nullptr, {0xBF1E, 0xD737, 0xD739, 0xF79E, 0xBF1E}},
    {&ScrollThumbEdgeColor, nullptr, {0x2240, 0x2A60, 0x0109, 0x0000, 0x2240}},
    {&ScrollThumbLineColor, nullptr, {0x963F, 0xBFE9, 0xA7EB, 0xCE79, 0x963F}},
    {&ScrollThumbColor, nullptr, {0x0379, 0x9600, 0x6580, 0x3186, 0x0379}},
    {nullptr, &ItemBulletImage, {53, 54, 55, 56, 53}},
    {nullptr, &ActiveItemBulletImage, {57, 58, 59, 60, 57}},
    {&EditBackImage, nullptr, {57, 58, 59, 60, 57}},
    {nullptr, &BoxFrameImage1, {114, 115, 116, 117, 114}},
    {nullptr, &BoxFrameImage2, {118, 119, 120, 121, 118}},
    {nullptr, &BoxFrameImage3, {122, 123, 124, 125, 122}},
    {&NoticeImageColor, nullptr, {0xADBE, 0xFC56, 0x66DF, 0xBE57, 0xADBE}},
    {&ContentBackColor, nullptr, {0x96DF, 0xF78E, 0x9F4B, 0xFF90, 0xC75E}},
    {&HeaderBandColor, nullptr, {0x44FD, 0xD628, 0x6E02, 0xDE49, 0x953B}},
    {&AppBandColor, nullptr, {0x34DB, 0xA685, 0x2DA6, 0xAD4F, 0x34DB}},
    {&DirectoryColorA, nullptr, {0xBF5F, 0xFFF7, 0xBFF2, 0xFFB7, 0xD6FF}},
    {&DirectoryColorB, nullptr, {0x2396, 0xA4CA, 0x5461, 0xACCA, 0x5B74}},
    {&MemoBackColor, nullptr, {0xB71D, 0xDF34, 0xCF73, 0xE714, 0xB71D}},
    {&MemoLineColor, nullptr, {0xE7BF, 0xFFFC, 0xF7FC, 0xFFFC, 0xE7BF}},
    {&MemoMarginColor, nullptr, {0x0109, 0x2A60, 0x2240, 0x49E0, 0x0109}},
    {&ClockBackColor, nullptr, {0xD7DF, 0xF7B8, 0xFFB8, 0xBE57, 0xD7DF}},
    {&PanelColor, nullptr, {0x5C38, 0xB458, 0x5509, 0xCC0F, 0x5C38}},
    {&PanelItemColor, nullptr, {0xF7FF, 0xFFFD, 0xF7FC, 0xFFFC, 0xF7FF}},
    {&PanelImage1, nullptr, {191, 192, 193, 194, 191}},
    {&PanelImage2, nullptr, {195, 196, 197, 198, 195}},
    {&PanelImage3, nullptr, {199, 200, 201, 202, 199}},
};

// Takes int coordinates so that sums made by callers, such as y + h - lw in DrawBoxSides, do not
// wrap at 16 bits. An empty or negative size draws nothing.
void Fill(uint8_t page, int x, int y, int width, int height, uint16_t colour) {
  if (width <= 0 || height <= 0) return;
  lk_FillPageRect(x, y, width, height, colour, 0, page);
}

void Refresh(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // The refresh rectangle is the drawn one cut to the screen.
  const int x0 = std::clamp(x, 0, kLcdWidth), y0 = std::clamp(y, 0, kLcdHeight);
  // Both edges are clamped before the size is taken, as a negative value would become a huge one
  // in the unsigned arguments. With x -10 and width 30 the refresh covers columns 0 to 19.
  const int x1 = std::clamp(x + width, 0, kLcdWidth), y1 = std::clamp(y + height, 0, kLcdHeight);
  // A rectangle wholly off the screen has both edges clamped to the same value and asks for no
  // refresh.
  if (x1 <= x0 || y1 <= y0) return;
  lk4_9LcdInvalidate(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1 - x0),
                     static_cast<uint16_t>(y1 - y0), 0, 0);
}

// One 6 x 1 row of the scrollbar: an edge pixel, a line pixel (or edge
// for end rows) and fill, as a format-6 picture (low byte first).
enum class Row { kEnd, kFirstInner, kInner };
void ScrollRow(int y, Row kind, uint16_t edge, uint16_t line, uint16_t fill) {
  uint16_t px[kLkScrollbarWidth];
  for (int i = 0; i < kLkScrollbarWidth; ++i) {
    // An end row is all edge colour. The first inner row is one edge pixel and then line colour;
    // other inner rows are edge, line and four pixels of fill. Together they give a border with a
    // line along its left and top.
    px[i] = kind == Row::kEnd || i == 0 ? edge : kind == Row::kFirstInner || i == 1 ? line : fill;
  }
  uint8_t bytes[sizeof px];
  for (int i = 0; i < kLkScrollbarWidth; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(px[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(px[i] >> 8);
  }
  lcd_DrawImage(kLkScrollbarX, y, kLkScrollbarWidth, 1, sizeof bytes, 16, kLcdFormatRgb565, 0, bytes, 0);
}

void TrackRow(int y, Row kind) { ScrollRow(y, kind, ScrollTrackEdgeColor, ScrollTrackLineColor, ScrollTrackColor); }
void ThumbRow(int y, Row kind) { ScrollRow(y, kind, ScrollThumbEdgeColor, ScrollThumbLineColor, ScrollThumbColor); }

}  // namespace

void FillBoxColorInvalid(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour) {
  Fill(0, x, y, width, height, colour);
}

void FillBoxColor(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour) {
  Fill(0, x, y, width, height, colour);
  Refresh(x, y, width, height);
}

void FillBoxColorWord(int16_t x, int16_t y, int16_t width, int16_t height, uint32_t colour) {
  FillBoxColor(x, y, width, height, static_cast<uint16_t>(colour));
}

// Fills just the rectangle given, exactly as FillBoxColorInvalid does, and not the whole screen.
void FillScreenInvalid(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour) {
  Fill(0, x, y, width, height, colour);
}

void FillBoxPageInvalid(uint8_t page, int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour) {
  Fill(page >= 1 && page <= 3 ? page : 0, x, y, width, height, colour);
}

void FillBoxWhiteInvalid(const LookRect* rect) {
  if (rect == nullptr) return;
  Fill(0, rect->x, rect->y, rect->width, rect->height, kLcdWhite);
}

void lk_ClearScreen(void) { FillBoxColor(0, 0, kLcdWidth, kLcdHeight, kLcdWhite); }

void lk_ClearScreenInvalid(void) { Fill(0, 0, 0, kLcdWidth, kLcdHeight, kLcdWhite); }

void DrawHLine(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t colour) {
  Fill(0, x, y, width, height, colour);
}

void DrawVLine(int16_t x, int16_t y, int16_t height, int16_t width, uint16_t colour) {
  Fill(0, x, y, width, height, colour);
}

void DrawBoxSides(const LookRect* rect, uint8_t lw, uint16_t colour, uint32_t, uint8_t top, uint8_t bottom,
                  uint8_t left, uint8_t right) {
  if (rect == nullptr) return;
  const int x = rect->x, y = rect->y, w = rect->width, h = rect->height;
  if (top != 0) Fill(0, x, y, w, lw, colour);
  // The far bands are set back by their own thickness to stay inside: with y 10, h 20 and lw 2 the
  // bottom band covers rows 28 and 29. Bands overlap at the corners, which does not show because
  // they share one colour.
  if (bottom != 0) Fill(0, x, y + h - lw, w, lw, colour);
  if (left != 0) Fill(0, x, y, lw, h, colour);
  if (right != 0) Fill(0, x + w - lw, y, lw, h, colour);
}

void DrawBoxColorInvalid(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t line_width, uint16_t colour) {
  const LookRect r{x, y, width, height};
  DrawBoxSides(&r, line_width, colour, 0, 1, 1, 1, 1);
}

void DrawBoxColor(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t line_width, uint16_t colour) {
  DrawBoxColorInvalid(x, y, width, height, line_width, colour);
  Refresh(x, y, width, height);
}

void ShadeBoxInvalid(int16_t x, int16_t y, int16_t width, int16_t height) {
  // The loop writes screen memory directly, so this clipping is what keeps the index within the
  // page.
  const int x0 = std::max<int>(x, 0), y0 = std::max<int>(y, 0);
  const int x1 = std::min<int>(x + width, kLcdWidth), y1 = std::min<int>(y + height, kLcdHeight);
  auto lock = lcd_LockScreen();
  for (int r = y0; r < y1; ++r) {
    for (int c = x0; c < x1; ++c) {
      uint16_t& p = vScreenMem[r * kLcdWidth + c];
      // The bits that the shift carries into a neighbouring channel land on bits the grey sets
      // anyway, so no mask is needed. Black becomes 0xC618 and white stays 0xFFFF.
      p = static_cast<uint16_t>((p >> 2) | kLcdLightGrey);
    }
  }
}

void lk_InvertBoxInvalid(int16_t x, int16_t y, int16_t width, int16_t height) {
  // Without this test a negative size would turn into a very large one in the casts to uint16_t
  // below.
  if (width <= 0 || height <= 0) return;
  // The invert writer takes no pixel data.
  CurWorkingScreen.store(0);
  lcd_DrawBitmap(x, y,
                 {static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, kLcdFormatInvert, nullptr, 0, 255});
}

// The position works like the number of the last item shown, counted from 1, so the thumb rests at
// the top until p exceeds v. With h 100, count 20 and v 5, p 8 gives offset 100 * 3 / 20 = 15 and
// length 25.
LkScrollThumb lk_ThemedScrollThumb(int p, int count, int v, int h) {
  if (h <= 0) return {0, 0};
  // When everything fits, the thumb fills the bar. This also keeps a zero count away from the
  // divisions below.
  if (v >= count || count <= 0) return {0, h};
  p = std::clamp(p, 0, count);
  int n = p > v ? h * (p - v) / count : 0;
  int t = std::max(v * h / count, 4);
  // At the end of the list the thumb takes all that is left, so rounding leaves no track row under
  // it: h 100, count 7 and v 3 give offset 57 and length 43, where the plain division gives 42.
  if (p == count) t = h - n;
  // The thumb stays inside the bar.
  t = std::min(t, h);
  // The length is cut to h first, so the upper bound here is not negative. The bound matters when
  // the minimum length of 4 applies: h 100, count 100, v 2 and p 99 give offset 97, which moves
  // back to 96.
  n = std::clamp(n, 0, h - t);
  return {n, t};
}

// Draws from top to bottom without overlap: track above the thumb, thumb, track below. For top 0,
// height 100, offset 15 and length 25 these are rows 0 to 14, 15 to 39 and 40 to 99.
void lk_DrawThemedScrollbar(int16_t position, int16_t count, int16_t visible, int16_t top, int16_t height) {
  const int h = height, y = top;
  const auto [n, t] = lk_ThemedScrollThumb(position, count, visible, h);
  if (t <= 0) return;
  if (n > 0) {
    TrackRow(y, Row::kEnd);
    // The upper track has no closing end row, as the thumb's own end row follows directly.
    for (int r = y + 1; r <= y + n - 1; ++r) TrackRow(r, r == y + 1 ? Row::kFirstInner : Row::kInner);
  }
  ThumbRow(y + n, Row::kEnd);
  // The inner rows lie strictly between the two end rows, 16 to 38 in the example; a thumb of one
  // or two rows has none.
  for (int r = y + n + 1; r <= y + n + t - 2; ++r) ThumbRow(r, r == y + n + 1 ? Row::kFirstInner : Row::kInner);
  ThumbRow(y + n + t - 1, Row::kEnd);
  // Skipped when the thumb reaches the bottom. The lower track starts with a plain inner row,
  // because the thumb's last row already separates them.
  if (n + t < h) {
    for (int r = y + n + t; r < y + h - 1; ++r) TrackRow(r, Row::kInner);
    TrackRow(y + h - 1, Row::kEnd);
  }
}

void lk_ApplyColorTheme(void) {
  // A theme number of 4 or more is brought to the last column, so the index stays inside value.
  // Only the variables change here; what is already drawn keeps its colours until it is drawn
  // again.
  const int column = ColorThemeIndex < kLkColorThemes ? ColorThemeIndex : kLkColorThemes;
  for (const ThemeMember& m : kThemes) {
    if (m.colour != nullptr) *m.colour = m.value[column];
    else *m.image = static_cast<uint8_t>(m.value[column]);
  }
}

void lk_ReloadColorTheme(void) {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkColorThemeBlock);
  // A missing block keeps the theme in force. An unchanged number returns without copying, so
  // while ColorThemeIndex is still 0 a stored 0 loads nothing, and the first load then needs a
  // direct call of lk_ApplyColorTheme.
  if (block == nullptr || block[0] == ColorThemeIndex) return;
  // Must be set before the call below, which picks its column from this variable.
  ColorThemeIndex = block[0];
  lk_ApplyColorTheme();
}
