// The drawing primitives on the test device (characters 6 pixels wide,
// 10 high, a client area from (0, 20) to (122, 109)): picture conversions, glyph places in item bars, the title
// bar and the drawing area, edit text with truncation, wrapping and the
// cursor, font heights measured once, and multi-tap.
#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

class DLDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap_.reset(new uint64_t[2048]);
    ASSERT_EQ(MemMgr_Initialise(heap_.get(), 2048 * 8), 1);
    ASSERT_TRUE(dir_.ok());
    device_.clientRect = DeviceRect{0, 20, 122, 109};
    device_.charWidth = 6;
    device_.lineHeight = 10;
    device_.Install();
    DL_ResetFontCache();
    DL_ResetMultiTap();
    DL_Reset();
  }
  void TearDown() override {
    device_.Uninstall();
    MemMgr_Terminate();
  }
  DLEditText Field(const std::u16string& s, DeviceRect r, uint16_t flags) {
    text_.assign(s.begin(), s.end());
    text_.push_back(0);
    DLEditText e{};
    e.text = text_.data();
    e.rect = r;
    e.flags = flags;
    return e;
  }
  std::unique_ptr<uint64_t[]> heap_;
  std::vector<uint16_t> text_;
  // The characters of key 2.
  void Keys(const std::u16string& keys) { device_.keyChars[2] = keys; }
  handset_testing::TempDir dir_{"tsn-dl-draw"};
  tsn_test::TestDevice device_{dir_.path()};
};

// Six-bit colour pixels from their components.
std::vector<uint8_t> Colour(const std::vector<std::array<int, 3>>& px) {
  std::vector<uint8_t> out((px.size() * 6 + 7) / 8, 0);
  size_t bit = 0;
  for (const auto& p : px)
    for (int c : p)
      for (int b = 1; b >= 0; --b, ++bit)
        if ((c >> b) & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  return out;
}

TEST_F(DLDrawTest, ColourPixelsToGreyAndMono) {
  const auto data = Colour({{1, 1, 2}, {2, 2, 1}, {3, 3, 3}, {0, 0, 0}});
  const DeviceBitmap in{1, 4, data.data(), 6};
  DeviceBitmap grey{}, mono{};
  ASSERT_EQ(DL_ColourToGrey(in, &grey), kEngineOk);
  ASSERT_EQ(DL_ColourToMono(in, &mono), kEngineOk);
  EXPECT_EQ(grey.bitsPerPixel, 2);
  EXPECT_EQ(grey.data[0], 0b01'01'11'00);
  EXPECT_EQ(mono.bitsPerPixel, 1);
  EXPECT_EQ(mono.data[0], 0b1001'1111);  // ink, none, none, ink, then trailing ones
  DL_DestroyPictureData(&grey);
  DL_DestroyPictureData(&mono);
  EXPECT_EQ(mono.data, nullptr);
}

TEST_F(DLDrawTest, ThreeByThreeMonoTakesTwoBytes) {
  const uint8_t levels[3] = {0b00'01'10'11, 0b00'01'10'11, 0b00'00'00'00};  // 9 grey pixels
  const DeviceBitmap in{3, 3, levels, 2};
  DeviceBitmap out{};
  ASSERT_EQ(DL_GreyToMono(in, &out), kEngineOk);
  EXPECT_EQ(MemMgr_BlockSize(out.data) >= 2, true);
  EXPECT_EQ(out.data[0], 0b1100'1100);
  EXPECT_EQ(out.data[1], 0b1111'1111);  // pixel 9 (level 0: ink), then seven 1 bits
  DL_DestroyPictureData(&out);
}

TEST_F(DLDrawTest, PicturesAreConvertedToTheDeviceDepth) {
  const auto data = Colour({{0, 0, 0}});
  EXPECT_EQ(DL_DrawPicture({1, 2}, DeviceBitmap{1, 1, data.data(), 6}), kEngineOk);
  EXPECT_EQ(DL_DrawPicture({1, 2}, DeviceBitmap{1, 1, data.data(), 4}), kEngineOk);  // not drawn
  EXPECT_EQ(device_.bits.size(), 1u);
  EXPECT_EQ(MemMgr_BlockCount(), 0);  // the converted data is freed
}

TEST_F(DLDrawTest, GlyphsOfABarWithoutText) {
  const DLItemBar bar{{kDLGlyphPresent | 1, kDLGlyphPresent | 2, kDLGlyphPresent | 3, kDLGlyphPresent | 4 | kDLGlyphInverted},
                      nullptr, 0};
  DL_DrawItemBar(&bar, DeviceRect{10, 0, 41, 7});  // width 32
  ASSERT_EQ(device_.bits.size(), 4u);
  EXPECT_EQ(device_.bits[0].at.x, 10);
  EXPECT_EQ(device_.bits[1].at.x, 18);
  EXPECT_EQ(device_.bits[2].at.x, 41 - 15);
  EXPECT_EQ(device_.bits[3].at.x, 41 - 7);
  ASSERT_EQ(device_.inverted.size(), 1u);  // the inverted glyph only
  EXPECT_EQ(device_.inverted[0].width, 8);
  // Wider: spread by (width - 32) / 8.
  device_.bits.clear();
  DL_DrawItemBar(&bar, DeviceRect{0, 0, 111, 7});  // width 112: s = 10
  EXPECT_EQ(device_.bits[0].at.x, 10);
  EXPECT_EQ(device_.bits[1].at.x, 38);
  EXPECT_EQ(device_.bits[2].at.x, 111 - 30 - 15);
  EXPECT_EQ(device_.bits[3].at.x, 111 - 10 - 7);
  // Too small for a glyph: nothing.
  device_.bits.clear();
  DL_DrawGlyph(kDLGlyphPresent | 1, DeviceRect{0, 0, 6, 7});
  EXPECT_TRUE(device_.bits.empty());
  EXPECT_EQ(GetGlyph(2)[2], 0x85);
}

TEST_F(DLDrawTest, TitleBarTakesTheTopOfTheDrawingArea) {
  EXPECT_EQ(DL_GetAvailableRect().bottomX, 118);
  DLEditText title = Field(u"Title", DeviceRect{}, 0);
  title.font = 0x04;
  DLItemBar bar{{0, 0, 0, 0}, &title, 1};
  DL_DrawTitleBar(&bar);
  EXPECT_EQ(DL_GetAvailableRect().topY, 30);
  ASSERT_EQ(device_.drawnTexts.size(), 1u);
  EXPECT_EQ(device_.drawnTexts[0], u"Title");
  EXPECT_EQ(device_.textAt[0].y, 20);
  ASSERT_EQ(device_.inverted.size(), 1u);  // highlighted: the bar inverted
  EXPECT_EQ(device_.inverted[0].width, 123);
  EXPECT_EQ(device_.inverted[0].height, 10);
}

TEST_F(DLDrawTest, TruncatedSingleLineEndsInFullStops) {
  DLEditText e = Field(u"abcdefghijklmnop", DeviceRect{0, 0, 60, 9}, kDLEditTruncate);  // 10 characters a line
  DL_EditText(&e);
  ASSERT_EQ(device_.drawnTexts.size(), 1u);
  EXPECT_EQ(device_.drawnTexts[0], u"abcdefg...");
  EXPECT_EQ(e.linesDrawn, 1);
  EXPECT_EQ(e.charsDrawn, 10);
}

TEST_F(DLDrawTest, WrappedTextFollowsTheCursor) {
  DLEditText e = Field(u"one two three four five", DeviceRect{0, 0, 60, 19}, kDLEditWrap | kDLEditCursor);
  e.cursor = 23;  // the end: on the last line
  DL_EditText(&e);
  // Lines "one two " (cut after its last break), "three four" (a break
  // follows it), " five"; two are visible.
  ASSERT_EQ(device_.drawnTexts.size(), 2u);
  EXPECT_EQ(device_.drawnTexts[0], u"three four");
  EXPECT_EQ(device_.drawnTexts[1], u" five");
  EXPECT_EQ(device_.textAt[1].y, 10);
  EXPECT_EQ(device_.lines, 1);
  EXPECT_EQ(e.firstChar, 8);
  // Right-aligned, the line stands at the right edge.
  device_.ClearDrawing();
  DLEditText r = Field(u"abc", DeviceRect{0, 0, 60, 9}, 0);
  r.alignment = 2;
  DL_EditText(&r);
  EXPECT_EQ(device_.textAt[0].x, 1 + 60 - 18);
}

TEST_F(DLDrawTest, FontHeightIsMeasuredOnce) {
  EXPECT_EQ(DL_GetFontHeight(0x14), 10);
  const int after = device_.measures;
  EXPECT_EQ(DL_GetFontHeight(0x14), 10);
  EXPECT_EQ(device_.measures, after);
  EXPECT_EQ(DL_GetFontMap(1, 1, 0xFF), 0x3C);
  EXPECT_EQ(DL_GetFontMap(0, 0, 0x07), 0x04);
}

TEST_F(DLDrawTest, MultiTapReplacesUnlessTheCharacterRepeats) {
  Keys(u"abc");
  uint8_t timer = 0, replace = 9;
  EXPECT_EQ(DL_HandleKeyPress(2, &timer, &replace), 'a');
  EXPECT_EQ(replace, 0);
  timer = DL_CreateKeyTimer();
  EXPECT_EQ(DL_HandleKeyPress(2, &timer, &replace), 'b');
  EXPECT_EQ(replace, 1);
  EXPECT_EQ(timer, 0);
  // The key's next character equals the last one: inserted.
  Keys(u"b");
  timer = DL_CreateKeyTimer();
  EXPECT_EQ(DL_HandleKeyPress(2, &timer, &replace), 'b');
  EXPECT_EQ(replace, 0);
  // After the key timer expired the same key starts a new character.
  Keys(u"abc");
  timer = DL_CreateKeyTimer();
  DL_HandleKeyTimer(&timer);
  EXPECT_EQ(DL_HandleKeyPress(2, &timer, &replace), 'a');
  EXPECT_EQ(replace, 0);
}

}  // namespace
