/*
 * Checks the drawing layer by reading back the pixels it leaves in a 128 x 128 buffer of 565
 * colours. The fixture hands gfx two buffers and fills the first with a paper colour, so a pixel
 * that changed shows up as not paper. The picture test goes from Sample through Pack to
 * gfx_DrawImageFlip, while Expected works out the same pixels from the unpacked description. Clip,
 * pen, brightness and sprite list stay in gfx between calls, which is why several tables call
 * SetUp again for each row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/MMI/game128/gfx.h"

namespace {

constexpr int kSide = 128;
// Must differ from the colours the tests draw, because Painted cannot see a pixel drawn in the
// paper colour.
constexpr uint16_t kPaper = 0x1234;

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx_Init(kSide, kSide, buffer0_, buffer1_);
    // The paper goes in after gfx_Init, so it covers whatever that call leaves in the buffer.
    std::fill_n(buffer0_, kSide * kSide, kPaper);
    gfx_SpriteClear();
  }
  uint16_t At(int x, int y) const { return buffer0_[x + y * kSide]; }
  // The pixels that are not paper.
  std::set<std::pair<int, int>> Painted() const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        if (At(x, y) != kPaper) out.insert({x, y});
      }
    }
    return out;
  }
  uint16_t buffer0_[kSide * kSide];
  uint16_t buffer1_[kSide * kSide];
};

// Level 3 is the one that leaves colours unchanged, and palette 0 is the one the tests draw with.
uint16_t Pal(int index) { return gfx_BankColour(3, 0, index); }

// Keeps the top 5, 6 and 5 bits: (200, 100, 50) gives 0xC800 | 0x0320 | 0x06 = 0xCB26.
uint16_t Rgb(int r, int g, int b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// A picture of the format, built here from its description.
struct TestImage {
  int type;
  int width;
  int height;
  int hot_x;
  int hot_y;
  std::vector<int> map;                // palette indices (types 2..8 with a map)
  std::vector<std::vector<int>> rgb;   // types 9..12
  int transparent_flag;
  std::vector<int> pixels;             // local values, row by row
};

// Bits per pixel, indexed by type. The table ends at type 12, so a higher type must not be passed.
int Bits(int type) {
  static const int kBits[] = {0, 0, 1, 2, 4, 1, 2, 4, 8, 1, 2, 4, 8};
  return kBits[type];
}

// Writes the five header bytes, then what the type needs in front of its pixels, then the pixel
// bits. Types 4 and 8 have nothing in between, because their pixel values are palette indices
// already.
std::vector<uint8_t> Pack(const TestImage& t) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(t.type), static_cast<uint8_t>(t.width),
                              static_cast<uint8_t>(t.height), static_cast<uint8_t>(t.hot_x),
                              static_cast<uint8_t>(t.hot_y)};
  if (t.type == 2 || t.type == 3) {
    // Two indices share a byte, the first in the high half: {0, 9, 4, 12} becomes 0x09 0x4C. The
    // map must therefore hold an even number of entries.
    for (size_t i = 0; i < t.map.size(); i += 2) out.push_back(static_cast<uint8_t>(t.map[i] << 4 | t.map[i + 1]));
  } else if (t.type >= 5 && t.type <= 7) {
    for (int m : t.map) out.push_back(static_cast<uint8_t>(m));
  } else if (t.type >= 9) {
    out.push_back(static_cast<uint8_t>(t.transparent_flag));
    // The colour count is a single byte, so a table must stay below 256 colours; the largest here
    // has 200.
    out.push_back(static_cast<uint8_t>(t.rgb.size()));
    for (const auto& c : t.rgb) {
      for (int v : c) out.push_back(static_cast<uint8_t>(v));
    }
  }
  const int bits = Bits(t.type);
  // Pixels run on from row to row without padding, and only the end of the whole stream is filled
  // up to a byte: 15 pixels of 2 bits are 30 bits, so 4 bytes.
  std::vector<uint8_t> stream((t.pixels.size() * static_cast<size_t>(bits) + 7) / 8, 0);
  size_t bit = 0;
  for (int v : t.pixels) {
    for (int b = bits - 1; b >= 0; --b, ++bit) {
      // The highest bit of a value goes first, into the highest free bit of the byte.
      if (((v >> b) & 1) != 0) stream[bit / 8] = static_cast<uint8_t>(stream[bit / 8] | (0x80 >> (bit % 8)));
    }
  }
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// The colour a local value stands for; false when it is transparent.
bool Expected(const TestImage& t, int v, uint16_t* colour) {
  // Stays -1 for types 9 and up, which take their colour from the picture's own table instead of
  // the palette.
  int index = -1;
  if (t.type == 4 || t.type == 8) index = v;
  if ((t.type >= 2 && t.type <= 3) || (t.type >= 5 && t.type <= 7)) index = t.map[static_cast<size_t>(v)];
  if (index >= 0) {
    // Palette index 4 is not painted, whether it comes from a map or straight from a pixel.
    if (index == 4) return false;
    *colour = Pal(index);
    return true;
  }
  if (t.transparent_flag != 0 && v == 0) return false;
  const auto& c = t.rgb[static_cast<size_t>(v)];
  *colour = Rgb(c[0], c[1], c[2]);
  return true;
}

// Values below count, so they can index a map or colour table of that size. With 16 values and
// rows of 5, the first row is 0, 7, 14, 5, 12 and the second starts at 36 % 16 = 4.
std::vector<int> Ramp(int n, int count) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back((i * 7 + i / 5) % count);
  return out;
}

// A 5 x 3 picture with its hot spot at (1, 2). The odd width puts row starts inside a byte for the
// narrow types, and each map holds one entry 4 so that transparency is drawn too.
TestImage Sample(int type) {
  constexpr int kW = 5;
  constexpr int kH = 3;
  TestImage t{type, kW, kH, 1, 2, {}, {}, 0, {}};
  int count = 0;
  switch (type) {
    case 2: t.map = {7, 4}; count = 2; break;
    case 3: t.map = {0, 9, 4, 12}; count = 4; break;
    case 4: count = 16; break;
    case 5: t.map = {140, 4}; count = 2; break;
    case 6: t.map = {20, 4, 181, 3}; count = 4; break;
    case 7:
      for (int i = 0; i < 16; ++i) t.map.push_back(i == 6 ? 4 : 30 + 9 * i);
      count = 16;
      break;
    case 8: count = 182; break;
    default: {
      count = type == 9 ? 2 : type == 10 ? 4 : type == 11 ? 16 : 200;
      // Types 9 and 11 get a transparent value 0, types 10 and 12 paint it.
      t.transparent_flag = type % 2;
      for (int i = 0; i < count; ++i) t.rgb.push_back({(i * 37) & 255, (i * 91) & 255, (i * 13 + 5) & 255});
      break;
    }
  }
  t.pixels = Ramp(kW * kH, count);
  // The 182-value ramp runs 0, 7, 14, 21, 28, 36 and so on without meeting 4, so one transparent
  // pixel is put in by hand.
  if (type == 4 || type == 8) t.pixels[3] = 4;
  return t;
}

struct Placement {
  int x;
  int y;
  int mirror;
  std::vector<int> clip;  // x1, y1, x2, y2 or empty
};

TEST_F(GfxTest, EachTypeDrawsItsPixelsPlainAndMirroredAtClippedPositions) {
  const std::vector<Placement> placements = {
      {10, 20, 0, {}},  {10, 20, 1, {}},  {0, 1, 0, {}},    {0, 1, 1, {}},          {126, 127, 0, {}},
      {127, 127, 1, {}}, {12, 22, 0, {11, 21, 13, 22}},     {12, 22, 1, {11, 21, 13, 22}},
      {-3, 5, 1, {}},    {130, 5, 1, {}}};
  for (int type = 2; type <= 12; ++type) {
    const TestImage t = Sample(type);
    const std::vector<uint8_t> bytes = Pack(t);
    for (const Placement& p : placements) {
      // Each placement needs fresh paper and the full-screen clip, since the one before it may
      // have set a smaller rectangle.
      SetUp();
      if (!p.clip.empty()) gfx_SetClip(p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
      gfx_DrawImageFlip(bytes.data(), p.x, p.y, p.mirror);
      const int cl = p.clip.empty() ? 0 : p.clip[0];
      const int ct = p.clip.empty() ? 0 : p.clip[1];
      const int cr = p.clip.empty() ? 127 : p.clip[2];
      const int cb = p.clip.empty() ? 127 : p.clip[3];
      // Plain, x = 10 with hot column 1 covers columns 9..13. Mirrored, the left edge is 10 - 5 +
      // 1 = 6, the picture covers 6..10 and its column 0 lands on 10.
      const int left = p.mirror != 0 ? p.x - t.width + t.hot_x : p.x - t.hot_x;
      const int top = p.y - t.hot_y;
      std::vector<uint16_t> expected(kSide * kSide, kPaper);
      for (int j = 0; j < t.height; ++j) {
        for (int i = 0; i < t.width; ++i) {
          const int dx = p.mirror != 0 ? left + t.width - 1 - i : left + i;
          const int dy = top + j;
          uint16_t colour = 0;
          // All four clip edges are inclusive: a pixel on the edge itself is still painted.
          if (dx < cl || dx > cr || dy < ct || dy > cb) continue;
          if (Expected(t, t.pixels[static_cast<size_t>(i + j * t.width)], &colour)) {
            expected[static_cast<size_t>(dx + dy * kSide)] = colour;
          }
        }
      }
      // The whole buffer is compared, so a pixel painted outside the picture fails as well as a
      // wrong one inside it.
      for (int i = 0; i < kSide * kSide; ++i) {
        ASSERT_EQ(buffer0_[i], expected[static_cast<size_t>(i)])
            << "type " << type << " at (" << p.x << "," << p.y << ") mirror " << p.mirror << " pixel "
            << i % kSide << "," << i / kSide;
      }
    }
  }
}

TEST_F(GfxTest, OtherTypesDrawNothing) {
  for (uint8_t type : {0, 1, 13, 255}) {
    const uint8_t image[] = {type, 2, 2, 0, 0, 0x70, 0xFF, 0xFF};
    gfx_DrawImage(image, 5, 5);
    gfx_DrawImageFlip(image, 5, 5, 1);
  }
  gfx_DrawImage(nullptr, 5, 5);
  EXPECT_TRUE(Painted().empty());
}

TEST_F(GfxTest, OneBitRowsAreUnpadded) {
  // Width 5: row 2 starts at bit 5 of byte 0.
  const uint8_t image[] = {2, 5, 2, 0, 0, 0x03, 0b00000100, 0b00000000};
  // Map byte 0x03 gives value 0 colour 0 and value 1 colour 3. The single set bit of 0b00000100 is
  // the sixth, so it is the first pixel of the second row.
  gfx_DrawImage(image, 0, 0);
  EXPECT_EQ(At(0, 1), Pal(3));
  for (int x = 1; x < 5; ++x) EXPECT_EQ(At(x, 1), Pal(0)) << x;
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(x, 0), Pal(0)) << x;
}

TEST_F(GfxTest, MirroredAtTheLeftEdgeDropsTheImagesRightEnd) {
  // Columns 0..3 of the picture in colours 0, 1, 2, 3; drawn mirrored with
  // its left edge at -2, columns 3 and 2 fall off the screen.
  const uint8_t image[] = {3, 4, 1, 0, 0, 0x01, 0x23, 0b00011011};
  // The left edge is 2 - 4 + 0 = -2, so picture column i lands on screen column 1 - i.
  gfx_DrawImageFlip(image, 2, 0, 1);
  EXPECT_EQ(At(0, 0), Pal(1));
  EXPECT_EQ(At(1, 0), Pal(0));
  EXPECT_EQ(At(2, 0), kPaper);
  gfx_DrawImageFlip(image, 130, 1, 1);  // left edge 126: columns 0 and 1 are clipped
  EXPECT_EQ(At(126, 1), Pal(3));
  EXPECT_EQ(At(127, 1), Pal(2));
}

TEST_F(GfxTest, BrightnessLevelsFollowTheColourRule) {
  struct Row {
    int level;
    int index;
    uint16_t colour;
  };
  // Levels above 3 shift each component right by level - 3: white at 6 is 255 >> 3 = 31, so
  // 0x18E3. Levels below 3 shift the distance to white by 3 - level: black at 1 is 255 - (255 >>
  // 2) = 192, so 0xC618.
  const Row rows[] = {
      {0, 0, 0xFFFF}, {4, 0, 0x7BEF}, {6, 0, 0x18E3}, {0, 3, 0xE71C}, {1, 3, 0xC618},
      {2, 3, 0x8410}, {3, 3, 0x0000}, {5, 2, 0x2104}, {3, 2, 0x8410}, {6, 3, 0x0000},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(gfx_BankColour(r.level, 0, r.index), r.colour) << r.level << " " << r.index;
    gfx_SetBrightness(r.level);
    gfx_SetPen(static_cast<uint8_t>(r.index));
    // Plotting goes through the loaded palette, so it must agree with the colour read straight
    // from the bank.
    gfx_Plot(0, 0);
    EXPECT_EQ(At(0, 0), r.colour);
  }
  EXPECT_EQ(gfx_RgbTo565(200, 100, 50, 3), Rgb(200, 100, 50));
  EXPECT_EQ(gfx_RgbTo565(200, 100, 50, 4), Rgb(100, 50, 25));
  EXPECT_EQ(gfx_RgbTo565(200, 100, 50, 1), Rgb(255 - (55 >> 2), 255 - (155 >> 2), 255 - (205 >> 2)));
}

TEST_F(GfxTest, PopBrightnessLoadsPaletteZeroOfTheSavedLevel) {
  gfx_SetBrightness(5);
  gfx_PushNormalBrightness();
  EXPECT_EQ(gfx_State().level, 3);
  gfx_SelectPalette(2);
  EXPECT_EQ(gfx_State().palette[5], gfx_BankColour(3, 2, 5));
  // The pop brings back level 5 but not palette 2, which was selected after the push. A caller
  // that needs another palette must select it again.
  gfx_PopBrightness();
  EXPECT_EQ(gfx_State().level, 5);
  for (int i = 0; i < kGfxPaletteSize; ++i) EXPECT_EQ(gfx_State().palette[i], gfx_BankColour(5, 0, i)) << i;
}

TEST_F(GfxTest, PalettesShareTheirFirstColoursAndAnimateTheNext) {
  for (int p = 0; p < kGfxPaletteCount; ++p) {
    EXPECT_EQ(gfx_BankColour(3, p, 0), 0xFFFF);
    EXPECT_EQ(gfx_BankColour(3, p, 1), 0xC618);
    EXPECT_EQ(gfx_BankColour(3, p, 2), 0x8410);
    EXPECT_EQ(gfx_BankColour(3, p, 3), 0x0000);
    EXPECT_EQ(gfx_BankColour(3, p, 4), 0x0000);
  }
  EXPECT_NE(gfx_BankColour(3, 0, 5), gfx_BankColour(3, 1, 5));
  // The pictures here use indices up to 181; the next one reads as 0.
  EXPECT_EQ(gfx_BankColour(3, 0, 182), 0);
}

using Pixels = std::set<std::pair<int, int>>;

TEST_F(GfxTest, LinesFollowTheErrorTermAndClipWithTruncatingDivisions) {
  struct Row {
    const char* name;
    int x1, y1, x2, y2;
    Pixels pixels;
  };
  // A tie moves to the higher row, and swapping the ends gives the same pixels. A clipped end is
  // replaced by its crossing with the edge, and the line is then drawn anew to that point: (0,
  // 120)-(3, 131) meets row 127 at column 7 x 3 / 11 = 1, so the step comes at row 124. In "left
  // edge truncates" the crossing is 4 - 16 / 7 = 2.
  const std::vector<Row> rows = {
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"tie", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {"tie reversed", 4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {"45 degrees", 3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {"left edge", -4, 0, 6, 5, {{0, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 4}, {5, 5}, {6, 5}}},
      {"left edge truncates", -3, 0, 4, 4, {{0, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 4}}},
      {"right edge",
       120, 0, 130, 10,
       {{120, 0}, {121, 1}, {122, 2}, {123, 3}, {124, 4}, {125, 5}, {126, 6}, {127, 7}}},
      {"top edge", 0, -4, 4, 4, {{2, 0}, {3, 1}, {3, 2}, {4, 3}, {4, 4}}},
      {"bottom edge",
       0, 120, 3, 131,
       {{0, 120}, {0, 121}, {0, 122}, {0, 123}, {1, 124}, {1, 125}, {1, 126}, {1, 127}}},
      {"horizontal", 125, 9, 140, 9, {{125, 9}, {126, 9}, {127, 9}}},
      {"vertical", 7, -2, 7, 1, {{7, 0}, {7, 1}}},
      {"outside", -10, -10, -1, 50, {}},
  };
  for (const Row& r : rows) {
    SetUp();
    gfx_Line(r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(Painted(), r.pixels) << r.name;
  }
}

TEST_F(GfxTest, ClipRectangleAndPixelQueries) {
  // The corners may come in either order and off the screen: 200 and -5 are sorted and limited to
  // 0..127.
  gfx_SetClip(200, 10, -5, 90);
  const GfxState& s = gfx_State();
  EXPECT_EQ(s.clip_left, 0);
  EXPECT_EQ(s.clip_top, 10);
  EXPECT_EQ(s.clip_right, 127);
  EXPECT_EQ(s.clip_bottom, 90);
  gfx_FillRect(-50, 0, 300, 200);
  EXPECT_EQ(At(0, 9), kPaper);
  EXPECT_EQ(At(0, 10), Pal(3));
  EXPECT_EQ(At(127, 90), Pal(3));
  EXPECT_EQ(At(127, 91), kPaper);
  // Outside the screen the answer is -1, which no 16-bit colour can equal.
  EXPECT_EQ(gfx_GetPixel(128, 0), -1);
  EXPECT_EQ(gfx_GetPixel(0, -1), -1);
  EXPECT_EQ(gfx_GetPixel(0, 10), Pal(3));
  gfx_SetPen(kGfxTransparentPen);
  // The clip is opened again first, so that only the transparent pen can keep (0, 0) as paper.
  gfx_ResetClip();
  gfx_FillRect(0, 0, 127, 127);
  EXPECT_EQ(At(0, 0), kPaper);
}

TEST_F(GfxTest, TextBoxesFollowTheAlignment) {
  struct Row {
    int font;
    int align;
    int left;  // the box's left and right columns for "AB" at x = 60
    int right;
    int bottom;
  };
  // Two letters are 8, 12, 12 and 24 columns wide in fonts 0 to 3. Alignment 1 moves the box left
  // by half of that and alignment 2 by all of it: font 1 starts at 59, 53 and 47.
  const Row rows[] = {
      {0, 0, 59, 67, 15},  {0, 1, 55, 63, 15},  {0, 2, 51, 59, 15},  {1, 0, 59, 71, 17},
      {1, 1, 53, 65, 17},  {1, 2, 47, 59, 17},  {2, 0, 59, 71, 21},  {2, 1, 53, 65, 21},
      {3, 0, 59, 84, 34},  {3, 1, 47, 72, 34},  {3, 2, 35, 60, 34},
  };
  for (const Row& r : rows) {
    SetUp();
    gfx_SetPen(7);
    gfx_DrawText(60, 10, "AB", r.font, 0, 2, r.align, 1);
    EXPECT_EQ(gfx_State().pen, 7) << "the pen comes back";
    int min_x = kSide;
    int max_x = -1;
    int max_y = -1;
    for (const auto& [x, y] : Painted()) {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
      EXPECT_GE(y, 9);
    }
    EXPECT_EQ(min_x, r.left) << r.font << " " << r.align;
    EXPECT_EQ(max_x, r.right) << r.font << " " << r.align;
    EXPECT_EQ(max_y, r.bottom) << r.font << " " << r.align;
  }
}

TEST_F(GfxTest, GlyphsAreDrawnFromTheirBitsAndFontThreeDoubles) {
  // 'I' of the 5 x 7 glyphs starts with the row .###.
  gfx_DrawText(10, 10, "I", 1, 3, 0, 0, 0);
  EXPECT_EQ(At(10, 10), kPaper);
  EXPECT_EQ(At(11, 10), Pal(3));
  EXPECT_EQ(At(13, 10), Pal(3));
  EXPECT_EQ(At(14, 10), kPaper);
  EXPECT_EQ(At(12, 11), Pal(3));
  gfx_DrawText(40, 10, "I", 2, 3, 0, 0, 0);  // two rows down
  EXPECT_EQ(At(41, 12), Pal(3));
  EXPECT_EQ(At(41, 10), kPaper);
  gfx_DrawText(70, 10, "I", 3, 3, 0, 0, 1);  // doubled, glyph at (71, 11)
  // Font 2's two-row drop is doubled as well, so the glyph's top row fills rows 15 and 16, and its
  // columns 1..3 become 73..78.
  EXPECT_EQ(At(73, 15), Pal(3));
  EXPECT_EQ(At(78, 16), Pal(3));
  EXPECT_EQ(At(79, 15), Pal(0));
  EXPECT_EQ(At(73, 14), Pal(0));
  // Codes above 127 draw glyph 0 (blank); an empty text draws nothing.
  SetUp();
  gfx_DrawText(10, 10, "\xC3", 1, 3, 0, 0, 0);
  gfx_DrawText(10, 10, "", 1, 3, 0, 0, 1);
  gfx_DrawText(10, 10, "A", 4, 3, 0, 0, 1);
  EXPECT_TRUE(Painted().empty());
}

TEST_F(GfxTest, SpritesHoldTwentyAndKeepListOrderOnTies) {
  // 1 x 1 pictures of colours 5 and 6 at the same place: the later one
  // drawn shows.
  const uint8_t first[] = {5, 1, 1, 0, 0, 5, 5, 0x00};
  const uint8_t second[] = {5, 1, 1, 0, 0, 6, 6, 0x00};
  EXPECT_EQ(gfx_SpriteAdd(first, 3, 3, 0), 1);
  EXPECT_EQ(gfx_SpriteAdd(second, 3, 3, 0), 1);
  for (int order : {0, 1, 2, 3, 9}) {
    gfx_SpriteDrawAll(order);
    EXPECT_EQ(At(3, 3), Pal(6)) << order;
  }
  gfx_SpriteClear();
  EXPECT_EQ(gfx_SpriteAdd(second, 3, 3, 0), 1);
  EXPECT_EQ(gfx_SpriteAdd(first, 4, 3, 0), 1);
  gfx_SpriteDrawAll(1);  // x descending: (4,3) then (3,3)
  EXPECT_EQ(At(4, 3), Pal(5));
  // Two pictures are already held, and drawing them did not empty the list. The loop fills it; the
  // next add returns 0 and leaves the count alone.
  for (int i = 2; i < kGfxMaxSprites; ++i) EXPECT_EQ(gfx_SpriteAdd(first, i, 0, 0), 1);
  EXPECT_EQ(gfx_SpriteAdd(first, 0, 0, 0), 0);
  EXPECT_EQ(gfx_State().sprite_count, kGfxMaxSprites);
}

TEST_F(GfxTest, ScrollShiftsWithWhiteAndRotates) {
  gfx_PlotIndex(0, 0, 3);
  gfx_PlotIndex(127, 127, 3);
  // With the last argument 1 the pixels wrap: (127, 127) moves to (128, 129) and comes back in at
  // (0, 1).
  gfx_Scroll(0, 1, 2, 1);
  EXPECT_EQ(At(1, 2), Pal(3));
  EXPECT_EQ(At(0, 1), Pal(3));
  // Without wrapping, the uncovered right column and bottom two rows turn white. A shift wider
  // than the screen, as 129 below, leaves only white.
  gfx_Scroll(0, -1, -2, 0);
  EXPECT_EQ(At(0, 0), Pal(3));
  EXPECT_EQ(At(127, 127), 0xFFFF);
  EXPECT_EQ(At(5, 126), 0xFFFF);
  gfx_Scroll(0, 129, 0, 0);
  EXPECT_EQ(At(0, 0), 0xFFFF);
  // Fill takes 4 as colour 0 and still paints, unlike the pen and the pictures.
  gfx_Fill(4);
  EXPECT_EQ(At(9, 9), Pal(0));
  gfx_SaveScreen();
  gfx_ClearBlack();
  EXPECT_EQ(At(9, 9), 0);
  gfx_RestoreScreen();
  EXPECT_EQ(At(9, 9), Pal(0));
  EXPECT_EQ(gfx_GetBufferSize(), kSide * kSide * 2);
}

}  // namespace
