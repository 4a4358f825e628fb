// The bitmap writers in every raster mode (golden pictures compared pixel
// for pixel, and single pixels against the writers' tables), clipping,
// text strips and page copies.
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/look_test_util.h"

namespace {

// RGB565 colours: five bits red, six green, five blue, from the top.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F;
// kDest is the pixel drawn over, whose inverse 0xEDCB is what the inverting modes must give.
// kPrefill marks pixels that a call should leave alone.
constexpr uint16_t kDest = 0x1234, kOpaque = 0x4321, kPrefill = 0x5555;

class BitmapTest : public look_testing::ScreenFixture {
 public:
  // A rectangle of the pixels of a surface equal to `v`, and their count.
  struct Box {
    // The ends x1 and y1 are exclusive. The count makes gaps visible: two shapes with the same
    // corners differ in it unless they hold equally many pixels.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, count = 0;
    bool operator==(const Box& o) const {
      return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && count == o.count;
    }
  };
  static Box BoxOf(const uint16_t* px, int width, int height, uint16_t v) {
    // Starts inside out, with the smallest values at the far edge and the largest at 0, so the
    // first match sets all four sides.
    Box b{width, height, 0, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (px[y * width + x] != v) continue;
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
        ++b.count;
      }
    }
    // Without a match the inside-out corners are replaced by zeros, so "nothing drawn" compares
    // equal to an empty Box.
    return b.count == 0 ? Box{} : b;
  }
 protected:
  // A completely filled rectangle, its count being the area; a single missing pixel makes the
  // comparison fail.
  static Box Rect(int x0, int y0, int x1, int y1) { return {x0, y0, x1, y1, (x1 - x0) * (y1 - y0)}; }
  static uint16_t* Strip(int n) { return gv_TextStrips[n]; }
};

// Lets a failed comparison print the corners and count. It stands in the namespace of the fixture
// so that lookup by argument finds it from within GoogleTest.
std::ostream& operator<<(std::ostream& os, const BitmapTest::Box& b) {
  return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ") x" << b.count;
}

// ---- pictures --------------------------------------------------------------------

constexpr int kW = 48, kH = 32;

// Builds a one-plane bitmap: bands of eight rows, one byte a column, the top row in bit 0. With
// width 48 the pixel at column 3, row 10 is bit 2 of byte 1 * 48 + 3 = 51.
std::vector<uint8_t> BandBitmap(int w, int h, bool (*ink)(int c, int r)) {
  std::vector<uint8_t> bm(lcd_BandBitmapBytes(1, w, h));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      if (ink(c, r)) bm[static_cast<size_t>(r / 8) * w + c] |= static_cast<uint8_t>(1 << (r % 8));
    }
  }
  return bm;
}
// As BandBitmap but with two bytes a column side by side. The level's 2 goes to the first byte and
// its 1 to the second: with width 48, column 3, row 10 uses bytes 102 and 103, and level 2 sets a
// bit in the first only.
std::vector<uint8_t> TwoPlaneBitmap(int w, int h, int (*level)(int c, int r)) {
  std::vector<uint8_t> bm(lcd_BandBitmapBytes(3, w, h));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int l = level(c, r);
      const size_t i = (static_cast<size_t>(r / 8) * w + c) * 2;
      if ((l & 2) != 0) bm[i] |= static_cast<uint8_t>(1 << (r % 8));
      if ((l & 1) != 0) bm[i + 1] |= static_cast<uint8_t>(1 << (r % 8));
    }
  }
  return bm;
}
// Rows follow one another without padding, each pixel low byte first.
std::vector<uint8_t> Rgb565(int w, int h, uint16_t (*pixel)(int c, int r)) {
  std::vector<uint8_t> bm;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const uint16_t p = pixel(c, r);
      bm.push_back(static_cast<uint8_t>(p & 0xFF));
      bm.push_back(static_cast<uint8_t>(p >> 8));
    }
  }
  return bm;
}

// Squares of four pixels crossed by diagonals, so neither bands nor columns repeat as a plain
// block.
bool MonoInk(int c, int r) { return ((c ^ r) & 4) != 0 || (c + r) % 11 == 0; }
// Blocks of 12 by 8 pixels that run through all four levels in both directions.
int GreyLevel(int c, int r) { return (c / 12 + r / 8) % 4; }
// Has pixels of pure white, pure black and the first pixel's colour besides a colour ramp, because
// several modes treat just these differently. The order of the tests matters: red must come first
// so that pixel (0, 0) is red.
uint16_t ColourPixel(int c, int r) {
  if ((c + r) % 9 == 0) return kRed;  // also the first pixel: the key colour of mode 6
  if (c % 7 == 0) return kLcdWhite;
  if (r % 5 == 0) return kLcdBlack;
  // Row 31 gives 62 for green, which still fits six bits.
  return static_cast<uint16_t>((c & 0x1F) << 11 | (r * 2) << 5 | (31 - (c & 0x1F)));
}
std::vector<uint8_t> Rgb332Bitmap() {
  std::vector<uint8_t> bm;
  for (int r = 0; r < kH; ++r) {
    // 0xFF and 0 stand for the white and black of ColourPixel; the ramp reaches 328 and wraps
    // round in its byte.
    for (int c = 0; c < kW; ++c) bm.push_back(c % 7 == 0 ? 0xFF : r % 5 == 0 ? 0 : static_cast<uint8_t>(c * 5 + r * 3));
  }
  return bm;
}

// The scene each mode is drawn on: page 1 working, a chequer with black
// squares on page 0, see-through stripes on the background page 3.
void Scene() {
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      // Squares of 8 by 8, alternately 0x3333 and 0, since mode 9 asks whether the pixel on page 0
      // is 0.
      vScreenMem[y * kLcdWidth + x] = ((x / 8 + y / 8) % 2) != 0 ? 0 : 0x3333;
      vScreenMem[kLcdPagePixels + y * kLcdWidth + x] =
          static_cast<uint16_t>((x / 4) << 11 | (y / 2) << 5 | ((x + y) / 8 & 0x1F));
      // Stripes 16 pixels wide, alternately see-through and opaque, so that the modes that look at
      // the background page show both outcomes side by side.
      vScreenMem[3 * kLcdPagePixels + y * kLcdWidth + x] =
          (x / 16) % 2 == 0 ? kLcdSeeThrough : static_cast<uint16_t>(0x8000 | y << 4 | x >> 3);
    }
  }
  CurWorkingScreen.store(1);
}

// One tile a mode: the working page after the picture is drawn at three
// places, the last two cut by the screen's edges.
plat::png::Picture565 Tiles(uint8_t format, const std::vector<uint8_t>& modes, const uint8_t* bitmap) {
  plat::png::Picture565 out;
  out.width = kLcdWidth * static_cast<int>(modes.size());
  out.height = kLcdHeight;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (size_t t = 0; t < modes.size(); ++t) {
    // Set up anew for each mode, so a tile never holds traces of the one before.
    Scene();
    const LcdBitmap d{kW, kH, 0, 0, format, bitmap, modes[t], 255};
    lcd_DrawBitmap(20, 30, d);
    // Of the 48 by 32 picture 28 columns and 16 rows fit here; the one at x -10 shows its last 38
    // columns.
    lcd_DrawBitmap(100, 112, d);
    lcd_DrawBitmap(-10, 66, d);
    for (int y = 0; y < kLcdHeight; ++y) {
      for (int x = 0; x < kLcdWidth; ++x) {
        // The tiles lie side by side: tile t starts at column t * 128, which is how ExpectGolden
        // finds the mode of a pixel that differs.
        out.pixels[static_cast<size_t>(y) * out.width + t * kLcdWidth + x] =
            vScreenMem[kLcdPagePixels + y * kLcdWidth + x];
      }
    }
  }
  return out;
}

// Compares with tests/.../golden/NAME.png; HANDSET_UPDATE_GOLDEN=1 writes it.
void ExpectGolden(const std::string& name, const plat::png::Picture565& got, const std::vector<uint8_t>& modes,
                  const std::string& scratch) {
  const std::string path = std::string(LOOK_GOLDEN_DIR) + "/" + name + ".png";
  std::string err;
  const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the golden file; any other value compares as usual.
  if (update != nullptr && std::string(update) == "1") {
    // In this case nothing is compared, so the new picture has to be looked at by eye.
    ASSERT_TRUE(plat::png::WriteRgb565(path, got, 1, &err)) << err;
    return;
  }
  plat::png::Picture565 want;
  ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
  // The sizes are checked before the pixels, because the loop below uses one index for both
  // pictures.
  ASSERT_EQ(want.width, got.width) << name;
  ASSERT_EQ(want.height, got.height) << name;
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    const int x = static_cast<int>(i % got.width), y = static_cast<int>(i / got.width);
    // Saves the whole picture before failing, as only the first differing pixel is reported. FAIL
    // returns from this helper alone, so the test goes on with its next picture.
    plat::png::WriteRgb565(scratch + "/" + name + ".png", got, 1, &err);
    FAIL() << name << ": mode " << int{modes[x / kLcdWidth]} << " pixel (" << x % kLcdWidth << ", " << y << ") is 0x"
           << std::hex << got.pixels[i] << ", golden 0x" << want.pixels[i] << "; picture in " << scratch;
  }
}

TEST_F(BitmapTest, WritersInEveryRasterModeMatchTheGoldenPictures) {
  const std::vector<uint8_t> mono = BandBitmap(kW, kH, MonoInk);
  const std::vector<uint8_t> grey = TwoPlaneBitmap(kW, kH, GreyLevel);
  const std::vector<uint8_t> colour = Rgb565(kW, kH, ColourPixel);
  const std::vector<uint8_t> rgb332 = Rgb332Bitmap();
  // Format 7 takes a single pixel as its bitmap, here 0xF81F with the low byte first.
  const uint8_t one_colour[2] = {0x1F, 0xF8};
  // The colour that mode 21 puts in place of white; the golden pictures hold it, so another value
  // here would no longer match them.
  lcd_SetReplacementColour(kBlue);
  struct Case {
    const char* name;
    uint8_t format;
    std::vector<uint8_t> modes;
    const uint8_t* bitmap;
  };
  // The order of the modes is the order of the tiles in the golden picture; adding or moving one
  // means writing that picture again.
  const Case cases[] = {
      {"format1_mono", 1, {0, 1, 2, 3, 4, 7, 8, 25, 5}, mono.data()},
      {"format2_outlined", 2, {0, 1, 4, 2, 3, 17, 18, 19, 20, 5}, mono.data()},
      {"format3_grey", 3, {0, 1, 2, 3, 4, 5}, grey.data()},
      {"format4_grey_over", 4, {0, 1, 2, 3, 4, 5}, grey.data()},
      {"format6_rgb565", 6, {0, 6, 7, 8, 9, 16, 21, 22, 23, 24, 25, 33, 5}, colour.data()},
      {"format7_colour", 7, {0, 23, 1, 2, 5}, one_colour},
      {"format9_invert", 9, {0}, nullptr},
      {"format10_rgb332", 10, {0, 6, 7, 8, 16, 21, 23, 9, 22, 24}, rgb332.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectGolden(c.name, Tiles(c.format, c.modes, c.bitmap), c.modes, root_);
  }
  // Format 5 has format 4's writer; formats 0, 8 and 11 none.
  EXPECT_EQ(Tiles(5, {0, 1, 2, 3, 4}, grey.data()).pixels, Tiles(4, {0, 1, 2, 3, 4}, grey.data()).pixels);
  for (uint8_t format : {0, 8, 11, 200}) {
    Scene();
    // All pages are compared, not just the working one, so a stray write elsewhere is noticed too.
    const std::vector<uint16_t> before(vScreenMem, vScreenMem + kLcdPages * kLcdPagePixels);
    lcd_DrawBitmap(20, 30, {kW, kH, 0, 0, format, colour.data(), 0, 255});
    EXPECT_EQ(std::vector<uint16_t>(vScreenMem, vScreenMem + kLcdPages * kLcdPagePixels), before) << int{format};
  }
}

// One pixel at (5, 20) of the working page 1 over the pixel kDest, with
// `bg` on the background page and `p0` on page 0.
TEST_F(BitmapTest, SinglePixelsFollowTheWriterTables) {
  constexpr uint16_t S = kLcdSeeThrough, W = kLcdWhite, B = kLcdBlack;
  struct Case {
    uint8_t format, mode;
    uint8_t data0, data1;  // ink bit; two planes (first, second); pixel bytes low first
    // bg decides for mode 25 in formats 1 and 6 and for modes 24 and 33 in format 6. p0 decides
    // for format 6 in mode 9, which draws white where page 0 holds 0 and the picture's pixel
    // otherwise.
    uint16_t bg, p0;
    uint16_t want;
  };
  // In format 3 modes 1 to 3 combine the level's grey with the pixel below, 0x1234. For the light
  // grey 0xC618, mode 1 takes the bits common to both (0x0210), mode 2 the bits of either (0xD63C)
  // and mode 3 those that differ (0xD42C). Level 0 counts as white, so mode 3 inverts the pixel to
  // 0xEDCB. Mode 4 swaps white with black and the two greys with each other. In format 10 each
  // part moves to the top of its field: 0xE3, red 7 and blue 3, becomes 0xE018.
  const Case cases[] = {
      // Format 1: ink bit in bit 0.
      {1, 0, 1, 0, kOpaque, 1, B}, {1, 0, 0, 0, kOpaque, 1, W}, {1, 1, 1, 0, kOpaque, 1, B},
      {1, 1, 0, 0, kOpaque, 1, kDest}, {1, 7, 1, 0, kOpaque, 1, B}, {1, 7, 0, 0, kOpaque, 1, kDest},
      {1, 2, 1, 0, kOpaque, 1, kDest}, {1, 2, 0, 0, kOpaque, 1, W}, {1, 3, 1, 0, kOpaque, 1, kDest},
      {1, 3, 0, 0, kOpaque, 1, 0xEDCB}, {1, 4, 1, 0, kOpaque, 1, W}, {1, 4, 0, 0, kOpaque, 1, B},
      {1, 8, 1, 0, kOpaque, 1, W}, {1, 8, 0, 0, kOpaque, 1, kDest}, {1, 5, 1, 0, kOpaque, 1, kDest},
      {1, 25, 1, 0, kOpaque, 1, kOpaque}, {1, 25, 1, 0, S, 1, B}, {1, 25, 0, 0, S, 1, W},
      // Format 2.
      {2, 0, 1, 0, kOpaque, 1, B}, {2, 0, 0, 0, kOpaque, 1, kDest}, {2, 1, 1, 0, kOpaque, 1, B},
      {2, 4, 1, 0, kOpaque, 1, W}, {2, 2, 1, 0, kOpaque, 1, kDest}, {2, 3, 1, 0, kOpaque, 1, kDest},
      {2, 17, 1, 0, kOpaque, 1, B}, {2, 18, 1, 0, kOpaque, 1, W}, {2, 19, 1, 0, kOpaque, 1, B},
      {2, 20, 1, 0, kOpaque, 1, W}, {2, 6, 1, 0, kOpaque, 1, kDest},
      // Format 3 by level (first plane, second plane).
      {3, 0, 0, 0, kOpaque, 1, W}, {3, 0, 0, 1, kOpaque, 1, 0xC618}, {3, 0, 1, 0, kOpaque, 1, 0x8410},
      {3, 0, 1, 1, kOpaque, 1, B}, {3, 1, 0, 0, kOpaque, 1, kDest}, {3, 1, 0, 1, kOpaque, 1, 0x0210},
      {3, 1, 1, 0, kOpaque, 1, 0x0010}, {3, 1, 1, 1, kOpaque, 1, B}, {3, 2, 0, 0, kOpaque, 1, W},
      {3, 2, 0, 1, kOpaque, 1, 0xD63C}, {3, 2, 1, 0, kOpaque, 1, 0x9634}, {3, 2, 1, 1, kOpaque, 1, kDest},
      {3, 3, 0, 0, kOpaque, 1, 0xEDCB}, {3, 3, 0, 1, kOpaque, 1, 0xD42C}, {3, 3, 1, 0, kOpaque, 1, 0x9624},
      {3, 3, 1, 1, kOpaque, 1, kDest}, {3, 4, 0, 0, kOpaque, 1, B}, {3, 4, 0, 1, kOpaque, 1, 0x8410},
      {3, 4, 1, 0, kOpaque, 1, 0xC618}, {3, 4, 1, 1, kOpaque, 1, W}, {3, 7, 1, 1, kOpaque, 1, kDest},
      // Formats 4 and 5: the background level never changes a pixel.
      {4, 0, 0, 0, kOpaque, 1, kDest}, {4, 0, 0, 1, kOpaque, 1, 0xC618}, {4, 2, 0, 0, kOpaque, 1, kDest},
      {4, 3, 0, 0, kOpaque, 1, kDest}, {4, 3, 1, 1, kOpaque, 1, kDest}, {4, 4, 0, 0, kOpaque, 1, kDest},
      {4, 4, 1, 1, kOpaque, 1, W}, {4, 4, 1, 0, kOpaque, 1, 0xC618}, {5, 4, 0, 1, kOpaque, 1, 0x8410},
      // Format 6: the pixel 0xABCD is the bytes CD AB.
      {6, 0, 0xCD, 0xAB, kOpaque, 1, 0xABCD}, {6, 22, 0xCD, 0xAB, kOpaque, 1, 0xABCD},
      {6, 6, 0xCD, 0xAB, kOpaque, 1, kDest},  // the only pixel is the key colour
      {6, 7, 0xFF, 0xFF, kOpaque, 1, kDest}, {6, 7, 0xCD, 0xAB, kOpaque, 1, 0xABCD},
      {6, 8, 0, 0, kOpaque, 1, W}, {6, 8, 0xCD, 0xAB, kOpaque, 1, kDest},
      {6, 9, 0xCD, 0xAB, kOpaque, 0, W}, {6, 9, 0xCD, 0xAB, kOpaque, 1, 0xABCD},
      {6, 16, 0, 0, kOpaque, 1, 0}, {6, 16, 0xCD, 0xAB, kOpaque, 1, kDest},
      {6, 21, 0xFF, 0xFF, kOpaque, 1, kRed}, {6, 21, 0xCD, 0xAB, kOpaque, 1, 0xABCD},
      {6, 23, 0xCD, 0xAB, kOpaque, 1, 0xABCD},
      {6, 24, 0xCD, 0xAB, S, 1, 0xABCD}, {6, 24, 0xCD, 0xAB, kOpaque, 1, kOpaque},
      {6, 25, 0xCD, 0xAB, S, 1, 0xABCD}, {6, 25, 0xCD, 0xAB, kOpaque, 1, kOpaque},
      {6, 33, 0xCD, 0xAB, S, 1, 0xABCD}, {6, 33, 0xFF, 0xFF, S, 1, kDest}, {6, 33, 0xCD, 0xAB, kOpaque, 1, kOpaque},
      {6, 5, 0xCD, 0xAB, kOpaque, 1, kDest}, {6, 10, 0xCD, 0xAB, kOpaque, 1, kDest},
      // Format 7: the colour 0x00F0.
      {7, 0, 0xF0, 0x00, kOpaque, 1, 0x00F0}, {7, 23, 0xF0, 0x00, kOpaque, 1, 0x00F0},
      {7, 1, 0xF0, 0x00, kOpaque, 1, 0x0030}, {7, 2, 0xF0, 0x00, kOpaque, 1, 0x12F4},
      {7, 3, 0xF0, 0x00, kOpaque, 1, kDest},
      // Format 9 whatever the mode.
      {9, 0, 0, 0, kOpaque, 1, 0xEDCB}, {9, 77, 0, 0, kOpaque, 1, 0xEDCB},
      // Format 10: RRRGGGBB expanded; 0xFF is white.
      {10, 0, 0xE3, 0, kOpaque, 1, 0xE018}, {10, 0, 0x1C, 0, kOpaque, 1, 0x0700}, {10, 0, 0xFF, 0, kOpaque, 1, W},
      {10, 7, 0xFF, 0, kOpaque, 1, kDest}, {10, 8, 0x00, 0, kOpaque, 1, W}, {10, 16, 0x00, 0, kOpaque, 1, 0},
      {10, 21, 0xFF, 0, kOpaque, 1, kRed}, {10, 23, 0x03, 0, kOpaque, 1, 0x0018},
      {10, 9, 0x03, 0, kOpaque, 0, kDest}, {10, 22, 0x03, 0, kOpaque, 1, kDest}, {10, 24, 0x03, 0, S, 1, kDest},
  };
  // Chosen to differ from the blue of the golden pictures; the rows for mode 21 expect it where
  // the pixel is white.
  lcd_SetReplacementColour(kRed);
  for (const Case& c : cases) {
    // All three pages are set again for each case, since the case before may have changed the
    // working page.
    At(1, 5, 20) = kDest;
    At(3, 5, 20) = c.bg;
    At(0, 5, 20) = c.p0;
    CurWorkingScreen.store(1);
    // The two bytes serve each format in its own way: one ink byte, a pair of planes or a pixel;
    // format 10 uses the first alone.
    const uint8_t data[2] = {c.data0, c.data1};
    // The bitmap is one pixel, so with mode 6 that pixel is itself the key colour and nothing is
    // drawn.
    lcd_DrawBitmap(5, 20, {1, 1, 2, 0, c.format, data, c.mode, 255});
    EXPECT_EQ(At(1, 5, 20), c.want) << "format " << int{c.format} << " mode " << int{c.mode} << " data "
                                    << int{c.data0} << "," << int{c.data1} << std::hex << " got 0x" << At(1, 5, 20);
  }
}

TEST_F(BitmapTest, ClippingTable) {
  // Sized for the largest case in the format that needs two bytes a column, so the same bytes
  // serve the one-plane formats too.
  const std::vector<uint8_t> all_ink(lcd_BandBitmapBytes(3, 40, 40), 0xFF);  // both planes
  struct Case {
    int x, y, w, h;
    Box want;
  };
  // Cut pictures keep the part on the screen: x -5 with width 20 leaves 15 columns from x 0, and x
  // 120 leaves 8. A picture that just touches the screen from outside, such as x -20 with width
  // 20, draws nothing, as does one of no or negative width.
  const Case cases[] = {
      {20, 30, 10, 5, Rect(20, 30, 30, 35)},    {120, 10, 20, 8, Rect(120, 10, 128, 18)},
      {-5, 10, 20, 8, Rect(0, 10, 15, 18)},      {10, -3, 8, 8, Rect(10, 0, 18, 5)},
      {-3, -4, 10, 10, Rect(0, 0, 7, 6)},        {126, 126, 8, 8, Rect(126, 126, 128, 128)},
      {128, 0, 8, 8, {}},                        {0, 128, 8, 8, {}},
      {-20, 0, 20, 8, {}},                       {0, -8, 8, 8, {}},
      {-40, -40, 40, 40, {}},                    {10, 10, 0, 5, {}},
      {10, 10, -4, 5, {}},                       {0, 0, 40, 40, Rect(0, 0, 40, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    // Every writer that draws ink black in mode 0: the drawn area.
    for (uint8_t format : {1, 2, 3}) {
      FillPage(0, kPrefill);
      // The bitmap's width is unsigned, so the case with width -4 is passed as 0; the calls with
      // plain int sizes below get the negative value itself.
      lcd_DrawBitmap(c.x, c.y, {static_cast<uint16_t>(std::max(c.w, 0)), static_cast<uint16_t>(c.h), 0, 0, format,
                                all_ink.data(), 0, 255});
      EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kLcdBlack), c.want) << int{format};
    }
    FillPage(0, kPrefill);
    lcd_InvertRect(c.x, c.y, c.w, c.h, nullptr, 0);
    // The inverse is computed as an int, and the cast brings it back to the 16-bit pixel 0xAAAA.
    EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, static_cast<uint16_t>(~kPrefill)), c.want) << "invert";
    FillPage(0, kPrefill);
    lk_FillPageRect(c.x, c.y, c.w, c.h, kRed, 0, 0);
    EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kRed), c.want) << "fill";
    FillPage(2, kPrefill), FillPage(0, kGreen);
    // The packed arguments carry two unsigned halves and cannot express a negative place or size,
    // so those cases are left out.
    if (c.x >= 0 && c.y >= 0 && c.w >= 0 && c.h >= 0) {
      lk_CopyScreenPageRect(static_cast<uint32_t>(c.x) << 16 | static_cast<uint32_t>(c.y),
                            static_cast<uint32_t>(c.w) << 16 | static_cast<uint32_t>(c.h), 0, 2);
      EXPECT_EQ(BoxOf(Page(2), kLcdWidth, kLcdHeight, kGreen), c.want) << "page copy";
    }
    FillPage(1, kPrefill);
    // Copies page 0 to page 1, each pixel to its own place. The source is still the green page
    // filled for the page copy above.
    lk_CopyStripToScreen(1, c.x, c.y, c.w, c.h, 0, c.x, c.y, c.w, c.h);
    EXPECT_EQ(BoxOf(Page(1), kLcdWidth, kLcdHeight, kGreen), c.want) << "screen copy";
  }
}

TEST_F(BitmapTest, CutPicturesKeepTheirOwnRowStride) {
  // An image at x 120 of width 20 shows its 8 left columns, each row from
  // its own first pixel; at x -5 its columns 5 on.
  auto value = [](int c, int r) { return static_cast<uint16_t>(r * 32 + c + 1); };
  std::vector<uint8_t> image;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 20; ++c) {
      // The largest value is 5 * 32 + 19 + 1 = 180, so it fits the low byte and the high byte can
      // stay 0.
      image.push_back(static_cast<uint8_t>(value(c, r)));
      image.push_back(0);
    }
  }
  lcd_WriteRgb565(120, 2, 20, 6, image.data(), 0);
  lcd_WriteRgb565(-5, 40, 20, 6, image.data(), 0);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 8; ++c) ASSERT_EQ(At(0, 120 + c, 2 + r), value(c, r)) << c << "," << r;
    // Columns 5 to 19 are left of the image at x -5. Had the row length been taken from the
    // visible 15 columns, every row after the first would begin at the wrong pixel.
    for (int c = 0; c < 15; ++c) ASSERT_EQ(At(0, c, 40 + r), value(c + 5, r)) << c << "," << r;
  }
  // Band bitmaps step by their own width per band.
  const std::vector<uint8_t> mono = BandBitmap(20, 16, [](int c, int r) { return c == r; });
  FillPage(0, kPrefill);
  lcd_WriteMono(120, 100, 20, 16, mono.data(), 1);
  // The diagonal is cut at column 128, which leaves its first eight pixels, rows 100 to 107.
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kLcdBlack), (Box{120, 100, 128, 108, 8}));
  EXPECT_EQ(At(0, 127, 107), kLcdBlack);
  EXPECT_EQ(At(0, 121, 100), kPrefill);
}

TEST_F(BitmapTest, OutlinesSkipNeighboursOffTheScreen) {
  // Ink only in column 1 of a 2-wide glyph at x 0: no neighbour is drawn
  // at x -1, so column 0 of row 10 keeps its pixel.
  const std::vector<uint8_t> glyph = BandBitmap(2, 1, [](int c, int) { return c == 1; });
  FillPage(0, kPrefill);
  // The outline may leave the glyph's own box: the ink lies at (1, 10), and its neighbours (1, 9),
  // (2, 10) and (2, 11) are all outside the 2 by 1 glyph.
  lcd_WriteMonoOutlined(0, 10, 2, 1, glyph.data(), 17);
  EXPECT_EQ(At(0, 0, 10), kPrefill);
  EXPECT_EQ(At(0, 1, 9), kLcdWhite);  // from the neighbour (x, y - 1)
  EXPECT_EQ(At(0, 1, 10), kLcdBlack);
  EXPECT_EQ(At(0, 2, 10), kLcdWhite);
  EXPECT_EQ(At(0, 2, 11), kLcdWhite);
  // At y 0 the rows above are skipped alike; mode 19 draws one shadow.
  FillPage(0, kPrefill);
  lcd_WriteMonoOutlined(0, 0, 2, 1, glyph.data(), 19);
  // The one shadow pixel lies right of and below the ink: (1, 0) gives (2, 1).
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kLcdWhite), Rect(2, 1, 3, 2));
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kLcdBlack), Rect(1, 0, 2, 1));
}

TEST_F(BitmapTest, KeyColourModeLeavesEveryPixelOfTheFirstColour) {
  // Red, blue, red, green: the key colour comes back at the third pixel.
  const std::vector<uint8_t> image = Rgb565(4, 1, [](int c, int) { return c % 2 == 0 ? kRed : c == 1 ? kBlue : kGreen; });
  FillPage(0, kPrefill);
  lcd_WriteRgb565(10, 10, 4, 1, image.data(), 6);
  EXPECT_EQ(At(0, 10, 10), kPrefill);
  EXPECT_EQ(At(0, 11, 10), kBlue);
  // The third pixel is left out as well, so the colour is what counts and not the place of the
  // first pixel.
  EXPECT_EQ(At(0, 12, 10), kPrefill);
  EXPECT_EQ(At(0, 13, 10), kGreen);
}

TEST_F(BitmapTest, FillPageRectPagesStripsAndToggle) {
  for (int p = 0; p < kLcdPages; ++p) FillPage(p, kPrefill);
  lk_FillPageRect(0, 0, 128, 128, kRed, 0, 4);  // page 4: nothing
  lk_FillPageRect(0, 0, 128, 128, kRed, 0, 5);
  lk_FillPageRect(0, 0, 256, 16, kRed, 0, 20);
  // Fills reach pages 0 to 3 and, from 16 on, the text strips. 4, 5 and 20 are refused, page 4
  // although the page exists.
  for (int p = 0; p < kLcdPages; ++p) EXPECT_EQ(BoxOf(Page(p), kLcdWidth, kLcdHeight, kPrefill), Rect(0, 0, 128, 128));
  lk_FillPageRect(2, 3, 4, 1, kRed, 0, 3);
  // Gives the toggle one pixel of another colour within the red row, so that both of its outcomes
  // occur.
  At(3, 3, 3) = kBlue;
  lk_FillPageRect(2, 3, 4, 1, kRed, 3, 3);  // toggles: the colour turns white, others take it
  EXPECT_EQ(At(3, 2, 3), kLcdWhite);
  EXPECT_EQ(At(3, 3, 3), kRed);
  lk_FillPageRect(250, 10, 20, 20, kGreen, 0, 17);  // strip 1, cut at 256 x 16
  // Strip 1 is named by 16 + 1 = 17. From column 250 and row 10 there is room for 6 columns and 6
  // rows of the 20 asked for.
  EXPECT_EQ(BoxOf(Strip(1), kLkStripWidth, kLkStripHeight, kGreen), Rect(250, 10, 256, 16));
}

TEST_F(BitmapTest, StripWritersAndGreyLevels) {
  const std::vector<uint8_t> ink = BandBitmap(16, 16, [](int, int) { return true; });
  lk_StripWriteMono(250, 12, 16, 16, ink.data(), 2, kRed);
  // 6 of 16 columns and 4 of 16 rows fit before the strip's edges at 256 and 16.
  EXPECT_EQ(BoxOf(Strip(2), kLkStripWidth, kLkStripHeight, kRed), Rect(250, 12, 256, 16));
  lk_StripWriteMono(0, 16, 16, 16, ink.data(), 2, kBlue);  // y beyond 15
  lk_StripWriteMono(256, 0, 16, 16, ink.data(), 2, kBlue);
  lk_StripWriteMono(0, 0, 16, 16, ink.data(), 4, kBlue);   // no strip 4
  // The blue of the three refused calls appears nowhere in strip 2, where the first two were
  // aimed; the third names a strip that does not exist.
  EXPECT_EQ(BoxOf(Strip(2), kLkStripWidth, kLkStripHeight, kBlue), Box{});
  // The four columns are the levels 0 to 3 from left to right.
  const std::vector<uint8_t> levels = TwoPlaneBitmap(4, 1, [](int c, int) { return c; });
  struct Case {
    uint16_t colour;
    uint16_t want[4];
  };
  // Level 0 leaves the strip's pixel as it was. Red ink gives the greys and, at full level, black
  // instead of red; white ink swaps the two greys and ends in white.
  const Case cases[] = {{kRed, {kPrefill, 0xC618, 0x8410, kLcdBlack}}, {kLcdWhite, {kPrefill, 0x8410, 0xC618, kLcdWhite}}};
  for (const Case& c : cases) {
    std::fill_n(Strip(0), kLkStripWidth * kLkStripHeight, kPrefill);
    lk_StripWriteGrey(3, 5, 4, 1, levels.data(), 0, c.colour);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(Strip(0)[5 * kLkStripWidth + 3 + l], c.want[l]) << c.colour << " " << l;
  }
}

// A font of 10-pixel-wide glyphs, all ink, 12 rows; code 0x20AC (the euro
// sign) is of kind 2, full ink in both planes; code 'x' has no glyph.
bool TestFont(uint32_t code, uint8_t font, LkGlyph* g) {
  // Both bitmaps are static because the glyph handed back only points to their bytes, which must
  // outlive this call.
  static const std::vector<uint8_t> mono = BandBitmap(10, 12, [](int, int) { return true; });
  static const std::vector<uint8_t> grey = TwoPlaneBitmap(10, 12, [](int, int) { return 3; });
  // Any font but 4 has no glyphs either. Other codes, the space among them, get the full block, so
  // the tests can count spaces as ink.
  if (font != 4 || code == 'x') return false;
  *g = code == 0x20AC ? LkGlyph{2, 10, 12, grey.data()} : LkGlyph{1, 10, 12, mono.data()};
  return true;
}

TEST_F(BitmapTest, StripTextIsClearedDrawnAndCutAt256Columns) {
  lk_SetGlyphLookup(TestFont);
  std::fill_n(Strip(1), kLkStripWidth * kLkStripHeight, kPrefill);
  const std::string text(30, 'a');  // 300 pixels
  lk_StripDrawText(text.c_str(), static_cast<int>(text.size()), 4, 1, kBlue, kRed);
  // Drawing the text also makes its font the current one.
  EXPECT_EQ(lcd_CurrentFont(), 4);
  // 300 pixels of text are cut at the strip's 256 columns, in the middle of the 26th glyph.
  EXPECT_EQ(BoxOf(Strip(1), kLkStripWidth, kLkStripHeight, kRed), Rect(0, 0, 256, 12));
  // The strip is cleared to the first colour before drawing, so the four rows below the 12-row
  // glyphs are blue and nothing of the prefill is left.
  EXPECT_EQ(BoxOf(Strip(1), kLkStripWidth, kLkStripHeight, kBlue), (Box{0, 12, 256, 16, 256 * 4}));
  // UTF-8 of three bytes, an unknown glyph, the byte count and a cut sequence.
  const char mixed[] = "a\xE2\x82\xAC" "xa\xE2\x82";
  // The count is in bytes: 1 for 'a', 3 for the euro, 1 for 'x' and 1 for 'a' make 6.
  lk_StripDrawText(mixed, 6, 4, 1, kBlue, kRed);  // "a", euro, "x", "a"; the rest beyond the count
  // 'x' has no glyph and takes no room, so the second 'a' follows the euro at column 20. The two
  // of them are 2 * 120 pixels of red.
  EXPECT_EQ(BoxOf(Strip(1), kLkStripWidth, kLkStripHeight, kRed), (Box{0, 0, 30, 12, 2 * 120}));
  // The euro is a two-plane glyph at full level, drawn black whatever ink is given.
  EXPECT_EQ(BoxOf(Strip(1), kLkStripWidth, kLkStripHeight, kLcdBlack), Rect(10, 0, 20, 12));
  // The count takes in the string's closing zero, which adds no glyph: 'a', euro, 'a' and two
  // spaces of 10 make 50 columns, four of the five glyphs red.
  lk_StripDrawText(mixed, 9, 4, 1, kBlue, kRed);  // each byte of the cut sequence is a space
  EXPECT_EQ(BoxOf(Strip(1), kLkStripWidth, kLkStripHeight, kRed), (Box{0, 0, 50, 12, 4 * 120}));
  // The result is how far the text moves on: nothing for a missing glyph, otherwise the glyph's
  // width.
  EXPECT_EQ(lk_StripDrawGlyph(0, 0, 'x', 4, 1, kRed), 0);
  EXPECT_EQ(lk_StripDrawGlyph(0, 0, 'a', 4, 1, kRed), 10);
}

TEST_F(BitmapTest, CopiesFromStripsAndPages) {
  for (int x = 0; x < kLkStripWidth; ++x) {
    // Each strip pixel names its own place, row in the high byte and column in the low one. The
    // largest is 0x0FFF, so none can be taken for the prefill 0x5555.
    for (int y = 0; y < kLkStripHeight; ++y) Strip(3)[y * kLkStripWidth + x] = static_cast<uint16_t>(y << 8 | x);
  }
  FillPage(0, kPrefill);
  // From strip row 0 whatever the source y.
  lk_CopyStripToScreen(0, 10, 50, 30, 4, 19, 200, 9, 30, 4);
  EXPECT_EQ(At(0, 10, 50), 200);
  // Screen column 39 is the 30th copied, strip column 200 + 29 = 229, and screen row 53 is strip
  // row 3, although the call gave 9 as the source y.
  EXPECT_EQ(At(0, 39, 53), 3 << 8 | 229);
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kPrefill).count, kLcdPagePixels - 120);
  // Sizes that differ copy nothing; so do unknown pages.
  FillPage(0, kPrefill);
  // One thing is wrong in each of these four calls: the width, the height, the target page 5 and
  // the source 20, one past the last strip.
  lk_CopyStripToScreen(0, 10, 50, 30, 4, 19, 200, 0, 31, 4);
  lk_CopyStripToScreen(0, 10, 50, 30, 4, 19, 200, 0, 30, 5);
  lk_CopyStripToScreen(5, 10, 50, 30, 4, 19, 200, 0, 30, 4);
  lk_CopyStripToScreen(0, 10, 50, 30, 4, 20, 200, 0, 30, 4);
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kPrefill).count, kLcdPagePixels);
  // A strip copy cut at the screen's edge and at the strip's end.
  lk_CopyStripToScreen(0, 120, 0, 40, 16, 19, 240, 0, 40, 16);
  // The screen leaves 8 columns from x 120 and the strip 16 from column 240; the smaller number
  // counts, so 8 by 16 pixels change.
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kPrefill).count, kLcdPagePixels - 8 * 16);
  EXPECT_EQ(At(0, 127, 15), 15 << 8 | 247);
  // Page to page at the same place.
  FillPage(4, kBlue);
  // The halves are x 5, y 6 and then width 7, height 8, so the copy ends before column 12 and row
  // 14.
  lk_CopyScreenPageRect(5u << 16 | 6u, 7u << 16 | 8u, 4, 0);
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kBlue), Rect(5, 6, 12, 14));
  lk_CopyScreenPageRect(0, 128u << 16 | 128u, 5, 0);  // no page 5
  lk_CopyScreenPageRect(0, 128u << 16 | 128u, 0, 9);
  EXPECT_EQ(BoxOf(Page(0), kLcdWidth, kLcdHeight, kBlue), Rect(5, 6, 12, 14));
}

TEST_F(BitmapTest, ColouredGlyphs) {
  // Ink at (0, 0) and (1, 1) only.
  const std::vector<uint8_t> glyph = BandBitmap(3, 2, [](int c, int r) { return c == r; });
  struct Case {
    uint8_t mode, page;
    uint16_t ink;  // kPrefill: nothing drawn
  };
  // Mode 0 draws in the colour given and mode 4 in white in spite of it. Mode 1 and the unknown
  // page 5 draw nothing.
  const Case cases[] = {{0, 2, kRed}, {4, 2, kLcdWhite}, {1, 2, kPrefill}, {0, 5, kPrefill}};
  for (const Case& c : cases) {
    for (int p = 0; p < kLcdPages; ++p) FillPage(p, kPrefill);
    lcd_WriteGlyphColor(126, 127, 3, 2, glyph.data(), c.mode, c.page, kRed);
    if (c.ink == kPrefill) {
      EXPECT_EQ(BoxOf(Page(2), kLcdWidth, kLcdHeight, kPrefill).count, kLcdPagePixels) << int{c.mode};
      continue;
    }
    // Placed at (126, 127), the glyph keeps its first ink pixel on the last row, and the second
    // would fall on row 128, off the page. One pixel is left.
    EXPECT_EQ(BoxOf(Page(2), kLcdWidth, kLcdHeight, c.ink), Rect(126, 127, 127, 128)) << int{c.mode};
  }
}

}  // namespace
