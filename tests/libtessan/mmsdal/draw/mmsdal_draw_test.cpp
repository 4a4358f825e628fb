// The MMS engine's drawing into screen memory: the cuts and clips of text,
// lines and bitmaps, the gate of the MMS module's status, and a composed
// slide against a golden picture.
#include "libtessan/mmsdal/draw/mmsdal_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/temp_root.h"

namespace {

// SetUp fills the page with this colour, and InkOf counts a pixel as drawn when it differs from
// it. Something drawn in 0x7BEF itself would go uncounted.
constexpr uint16_t kGrey = 0x7BEF;

// The screen is one array stored row by row. There is no range check, so x and y must lie inside
// the screen.
uint16_t At(int x, int y) { return vScreenMem[y * kLcdWidth + x]; }

// Pixels that differ from the grey background, and their box.
struct Ink {
  int count = 0;
  // The box starts reversed so that the first pixel found sets all four edges. On an untouched
  // screen it stays at left 999 and right -1, so an upper limit on right also passes when nothing
  // was drawn; check count where that matters.
  int left = 999, top = 999, right = -1, bottom = -1;
};
Ink InkOf(uint16_t background = kGrey) {
  Ink ink;
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      if (At(x, y) == background) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

// Widens each byte to one 16-bit unit. The cast to uint8_t stops sign extension: byte 0xE9 gives
// 0x00E9 and not 0xFFE9. No closing zero is added, so the size has to travel with the data.
std::vector<uint16_t> Ucs2(const char* s) {
  std::vector<uint16_t> out;
  for (; *s != 0; ++s) out.push_back(static_cast<uint8_t>(*s));
  return out;
}

// A bitmap block: the 16-byte header, then rows of one colour (high byte
// first), or low byte first with flag bit 0.
struct Bitmap {
  // bits.buffer points into this vector. It must not be resized after construction, and a copied
  // Bitmap would still point into the block of the one it was copied from.
  std::vector<uint8_t> block;
  MmsBitStruct bits{};
  Bitmap(int w, int h, uint16_t colour, uint8_t flags = 0, uint16_t key = 0) {
    // The 16 header bytes stay zero. The size and the flags reach the drawing through bits
    // instead.
    block.assign(16 + static_cast<size_t>(w) * h * 2, 0);
    for (int k = 0; k < w * h; ++k) {
      uint16_t c = colour;
      // A keyed bitmap carries its key colour in its first column.
      if ((flags & 2) != 0 && k % w == 0) c = key;
      // With flag bit 0 the pixel 0x1234 is stored as 34 12, without it as 12 34.
      block[16 + 2 * k] = (flags & 1) != 0 ? static_cast<uint8_t>(c) : static_cast<uint8_t>(c >> 8);
      block[16 + 2 * k + 1] = (flags & 1) != 0 ? static_cast<uint8_t>(c >> 8) : static_cast<uint8_t>(c);
    }
    bits.bitsPerPixel = 16;
    bits.flags = flags;
    bits.bytesPerRow = static_cast<uint16_t>(w * 2);
    bits.width = static_cast<uint16_t>(w);
    bits.height = static_cast<uint16_t>(h);
    // The key is stored high byte first whatever flag bit 0 says about the pixels.
    bits.colourKey[0] = static_cast<uint8_t>(key >> 8);
    bits.colourKey[1] = static_cast<uint8_t>(key);
    bits.buffer = block.data();
  }
};

class MmsDraw : public ::testing::Test {
 protected:
  // Also called in the middle of tests to wipe the screen. It undoes the scroll bar too: in
  // BitmapsAreCentredAndClipped the first bitmap is centred in 122 columns, and after SetUp the
  // next one reaches column 127.
  void SetUp() override {
    std::fill(vScreenMem, vScreenMem + kLcdPagePixels, kGrey);
    // Status 2 lets the engine draw. With status 1 the same calls leave the screen untouched, as
    // NothingWhileTheModuleForbidsIt shows.
    gv_MmsMsgStatus = 2;
    gv_MmsDisplayStatus = 0;
    Client();
  }
  // The status is a global, so it is put back to 0 rather than left at 2 for whatever runs next in
  // the process.
  void TearDown() override { gv_MmsMsgStatus = 0; }
  static MmsDeviceRect Client() {
    MmsDeviceRect r{};
    DeviceMMSGetClientRect(&r);
    return r;
  }
  // Passes on the engine's result, which is the number of characters drawn: 2 for a whole "Hi",
  // fewer for a cut text and 0 for a refused one.
  static int Text(int16_t x, int16_t y, const char* s, uint8_t style = 0, uint16_t colour = 0) {
    const std::vector<uint16_t> t = Ucs2(s);
    const MmsDevicePoint at{x, y};
    return DeviceMMSDrawText(&at, t.data(), static_cast<uint16_t>(t.size()), style, colour);
  }
};

// The edges are inclusive: 0 to 127 is 128 columns and 18 to 109 is 92 rows. The scroll bar takes
// six columns, which moves the right edge to 121.
TEST_F(MmsDraw, ClientAreaFollowsTheScrollBar) {
  MmsDeviceRect r = Client();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.right, 127);
  EXPECT_EQ(r.bottom, 109);
  DeviceEnableScroll();
  r = Client();
  EXPECT_EQ(r.right, 121);
  DeviceDisableScroll();
  EXPECT_EQ(Client().right, 127);
  DeviceMMSRequestDisplay();
  EXPECT_EQ(gv_MmsDisplayStatus, kMmsDisplayHeld | kMmsDisplayFullTitle);
  DeviceMMSReleaseDisplay();
  // Releasing clears the held bit and leaves the title bit as it was.
  EXPECT_EQ(gv_MmsDisplayStatus, kMmsDisplayFullTitle);
}

TEST_F(MmsDraw, TextOutsideTheRowsIsNotDrawn) {
  EXPECT_EQ(Text(0, 17, "Hi"), 0);
  EXPECT_EQ(Text(0, 111, "Hi"), 0);
  // A font too high to end by row 110.
  const uint16_t height = kreGetFontHeight(mmsdal_FontOfStyle(0));
  ASSERT_GT(height, 10);
  EXPECT_EQ(Text(0, static_cast<int16_t>(111 - height), "Hi"), 0);
  // Two columns are left from x = 126, too few for the first letter, so the count is 0.
  EXPECT_EQ(Text(126, 40, "Hi"), 0);
  // One look at the screen covers the four refused calls above.
  EXPECT_EQ(InkOf().count, 0);
  // The start row plus the font height may reach 110 but not 111. For a font 12 rows high, row 98
  // is drawn and row 99 is refused.
  EXPECT_EQ(Text(0, static_cast<int16_t>(110 - height), "Hi"), 2);
  EXPECT_GT(InkOf().count, 0);
}

TEST_F(MmsDraw, LongTextIsCutToWhatFits) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  const int n = Text(0, 30, text);
  EXPECT_GT(n, 3);
  EXPECT_LT(n, static_cast<int>(std::strlen(text)));
  // The count measures within the width; one more character does not.
  const std::vector<uint16_t> t = Ucs2(text);
  uint16_t w = 0;
  uint16_t h = 0;
  DeviceMMSTextMeasure(t.data(), static_cast<uint16_t>(n), 0, &w, &h);
  EXPECT_LE(w, 128);
  // Measuring n + 1 characters shows that the cut is as late as it can be; a cut that came too
  // early would still pass the check on n alone.
  DeviceMMSTextMeasure(t.data(), static_cast<uint16_t>(n + 1), 0, &w, &h);
  EXPECT_GT(w, 128);
  EXPECT_LE(InkOf().right, 127);
  // With the scroll bar the cut comes earlier.
  DeviceEnableScroll();
  Client();
  // The limit is now 122 columns, so the count may equal n at most. The first text is still on the
  // screen at row 30, and the box below spans both.
  EXPECT_LT(Text(0, 60, text), n + 1);
  EXPECT_LE(InkOf().right, 127);
  // w and h hold the figures of the last measurement here, so the zeros show that a null text
  // still writes both results.
  DeviceMMSTextMeasure(nullptr, 3, 0, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// Each pixel that changed must be exactly 0, so a blend between the text and the grey would fail
// as well.
TEST_F(MmsDraw, WhiteTextIsDrawnBlack) {
  ASSERT_EQ(Text(4, 40, "W", 0, 0xFFFF), 1);
  const Ink ink = InkOf();
  ASSERT_GT(ink.count, 0);
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) {
      if (At(x, y) != kGrey) {
        EXPECT_EQ(At(x, y), 0) << x << "," << y;
      }
    }
  }
}

TEST_F(MmsDraw, Lines) {
  const MmsDevicePoint a{5, 20}, b{6, 40};
  // The ends differ by one column and 20 rows, yet the line stays in column 5. It covers rows 20
  // to 39, so the end row is left out, unlike in the slanted line below.
  DeviceMMSDrawLine(&a, &b);
  Ink ink = InkOf();
  EXPECT_EQ(ink.count, 20);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.right, 5);
  EXPECT_EQ(ink.top, 20);
  EXPECT_EQ(ink.bottom, 39);
  SetUp();
  // Bresenham: one pixel per step of the major axis, both ends drawn.
  const MmsDevicePoint c{10, 30}, d{50, 45};
  DeviceMMSDrawLine(&c, &d);
  ink = InkOf();
  // The line spans 40 columns and 15 rows. The columns are the major axis, which gives 40 + 1
  // pixels, one in each column.
  EXPECT_EQ(ink.count, 41);
  EXPECT_EQ(At(10, 30), 0);
  EXPECT_EQ(At(50, 45), 0);
  for (int x = 10; x <= 50; ++x) {
    int inColumn = 0;
    for (int y = 0; y < kLcdHeight; ++y) inColumn += At(x, y) == 0;
    EXPECT_EQ(inColumn, 1) << x;
  }
  SetUp();
  // Refused: equal points, a row from 110, a column past the client area.
  const MmsDevicePoint e{3, 110}, f{127, 50}, g{128, 50};
  // These lines are refused whole, not clipped: c lies well inside the area, and still nothing of
  // the line from c to e appears.
  DeviceMMSDrawLine(&c, &c);
  DeviceMMSDrawLine(&c, &e);
  DeviceMMSDrawLine(&f, &g);
  EXPECT_EQ(InkOf().count, 0);
}

TEST_F(MmsDraw, BitmapsAreCentredAndClipped) {
  DeviceEnableScroll();
  Client();
  const Bitmap narrow(40, 10, 0x001F);
  const MmsDevicePoint at{3, 30};
  // The x of 3 is ignored for a bitmap narrower than the area. It is centred in the 122 columns
  // beside the scroll bar: (122 - 40) / 2 = 41, and 41 + 40 - 1 = 80.
  DeviceDrawMMSBitStruct(&at, &narrow.bits);
  Ink ink = InkOf();
  EXPECT_EQ(ink.left, 41);
  EXPECT_EQ(ink.right, 80);
  EXPECT_EQ(ink.top, 30);
  EXPECT_EQ(ink.bottom, 39);
  SetUp();
  // As wide as the screen: drawn at x, cut at the client width.
  const Bitmap wide(128, 4, 0x07E0);
  // From x = 3 the 128 columns would end at 130, so the last three are cut.
  DeviceDrawMMSBitStruct(&at, &wide.bits);
  ink = InkOf();
  EXPECT_EQ(ink.left, 3);
  EXPECT_EQ(ink.right, 127);
  SetUp();
  // From row 10, 100 rows: the first 8 skipped, 89 drawn from row 18.
  Bitmap tall(20, 100, 0xF800);
  // Marks the row that should be the first one visible: from y = 10, bitmap row 8 lands on screen
  // row 18. Column 54 is the left edge, (128 - 20) / 2.
  for (int k = 0; k < 20; ++k) tall.block[16 + (8 * 20 + k) * 2] = 0x00;  // row 8 is 0x0000
  const MmsDevicePoint high{0, 10};
  DeviceDrawMMSBitStruct(&high, &tall.bits);
  ink = InkOf();
  EXPECT_EQ(ink.top, 18);
  EXPECT_EQ(ink.bottom, 18 + 89 - 1);
  EXPECT_EQ(At(54, 18), 0x0000);
  EXPECT_EQ(At(54, 19), 0xF800);
  SetUp();
  // Ending above the client area: nothing.
  const Bitmap small(10, 5, 0xF800);
  const MmsDevicePoint above{0, 10};
  // The five rows would cover 10 to 14, all above row 18.
  DeviceDrawMMSBitStruct(&above, &small.bits);
  EXPECT_EQ(InkOf().count, 0);
  // Near the bottom: no row past 107.
  const MmsDevicePoint low{0, 100};
  DeviceDrawMMSBitStruct(&low, &tall.bits);
  EXPECT_EQ(InkOf().bottom, 107);
}

TEST_F(MmsDraw, TransparentPixelsBecomeWhite) {
  const Bitmap keyed(10, 3, 0x1234, 3, 0x5555);
  const MmsDevicePoint at{0, 50};
  // 0x5555 reads the same in both byte orders, while 0x1234 comes out right only if flag bit 0 is
  // obeyed. The key column turns white instead of keeping the grey beneath it.
  DeviceDrawMMSBitStruct(&at, &keyed.bits);
  EXPECT_EQ(At(59, 50), 0xFFFF);  // centred: (128 - 10) / 2 = 59
  EXPECT_EQ(At(60, 50), 0x1234);
}

TEST_F(MmsDraw, NothingWhileTheModuleForbidsIt) {
  gv_MmsMsgStatus = 1;
  EXPECT_EQ(Text(0, 40, "Hi"), 0);
  const MmsDevicePoint c{10, 30}, d{50, 45};
  DeviceMMSDrawLine(&c, &d);
  const MmsDeviceRegion r{0, 20, 10, 10};
  DeviceMMSClearRegion(&r);
  EXPECT_EQ(InkOf().count, 0);
  // Status 4 allows drawing as well as status 2. The same region is now cleared to white, 10 by 10
  // pixels.
  gv_MmsMsgStatus = 4;
  DeviceMMSClearRegion(&r);
  const Ink ink = InkOf();
  EXPECT_EQ(ink.count, 100);
  EXPECT_EQ(At(0, 20), 0xFFFF);
}

TEST_F(MmsDraw, ComposedSlideMatchesItsGolden) {
  lk_ApplyColorTheme();
  DeviceMMSRequestDisplay();
  std::fill(vScreenMem, vScreenMem + kLcdPagePixels, 0xFFFF);
  DeviceEnableScroll();
  Client();
  const MmsDeviceRegion all{0, 18, 92, 122};
  // The region gives its height before its width: 92 rows from row 18 to 109, and the 122 columns
  // beside the scroll bar.
  DeviceMMSClearRegion(&all);
  Text(0, 20, "Hello from Merrow", 0, 0x001F);
  Text(0, 36, "Underlined", 0x40, 0xF800);
  const MmsDevicePoint a{4, 56}, b{110, 70};
  DeviceMMSDrawLine(&a, &b);
  const MmsDevicePoint pic{0, 74};
  DeviceDrawMMSBitStruct(&pic, mmsdal_ErrorImage());
  const VmScroll scroll{10, 300, 90};
  DeviceSetScroll(&scroll);
  plat::png::Picture565 got;
  got.width = kLcdWidth;
  got.height = kLcdHeight;
  got.pixels.assign(vScreenMem, vScreenMem + kLcdPagePixels);
  handset_testing::TempDir scratch("mms-draw");
  look_testing::ExpectGoldenPicture("mms_draw_slide", got, scratch.path());
}

// The viewer draws its title bar from the MMS task while the MMI draws
// its soft keys: the two bars never mix.
TEST_F(MmsDraw, TheTitleBarAndTheMmiSoftKeysDrawOneAtATime) {
  lk_ApplyColorTheme();
  const VmTitle title{};
  // Copies the full rows of the soft key bar, so two snapshots can be compared as wholes.
  const auto bar = [] {
    return std::vector<uint16_t>(vScreenMem + kLkSoftkeyBarY * kLcdWidth,
                                 vScreenMem + (kLkSoftkeyBarY + kLkSoftkeyBarHeight) * kLcdWidth);
  };
  const auto mmi = [] { Reg_Draw_Softkey("Select", 0, "Back", 0, "", 0, 0); };
  // Each side draws once alone first, which records what its complete bar looks like.
  DeviceSetTitle(&title);
  const std::vector<uint16_t> viewerBar = bar();
  mmi();
  const std::vector<uint16_t> mmiBar = bar();
  // If the two bars were equal, a mixed bar could not be told from a whole one and the last check
  // would prove nothing.
  ASSERT_NE(viewerBar, mmiBar);
  std::thread viewer([&] {
    for (int i = 0; i < 200; ++i) DeviceSetTitle(&title);
  });
  for (int i = 0; i < 200; ++i) mmi();
  // The bar is read after the join, when neither side is drawing. Whichever drew last must have
  // left its bar complete.
  viewer.join();
  const std::vector<uint16_t> last = bar();
  EXPECT_TRUE(last == viewerBar || last == mmiBar);
}

TEST(MmsDrawGetters, LanguageAndStyles) {
  char language[4] = {};
  DeviceMMSGetCurrentLanguage(language);
  EXPECT_STREQ(language, "EN");
  EXPECT_EQ(mmsdal_FontOfStyle(0x04), 5);
  EXPECT_EQ(mmsdal_FontOfStyle(0x08), 2);
  // Both bits together give the same font as no bit at all.
  EXPECT_EQ(mmsdal_FontOfStyle(0x0C), 3);
  EXPECT_EQ(mmsdal_FontOfStyle(0x00), 3);
}

}  // namespace
