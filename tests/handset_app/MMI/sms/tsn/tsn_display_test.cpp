// The display calls the handset serves to the messaging engine, against the
// screen memory and the refreshes sent to HSC: client rectangles, font
// bytes, 1-bit pictures in page format, predefined animation frames, text
// runs and their clipping, regions, the focus line, the refresh by display
// mode and the scrollbar's counters.
#include "handset_app/MMI/sms/tsn/tsn_display.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;
using TsnDisplayTest = TsnScreenTest;

TEST_F(TsnDisplayTest, ClientRectangleOfEachLayout) {
  struct Case {
    uint8_t layout;
    DeviceRect want;
  };
  // The bottom values are inclusive. The viewer's area is 123 columns by 71 rows, and columns 123
  // to 127 stay free for the scrollbar.
  for (const Case& c : {Case{TSN_LAYOUT_FULL, {0, 0, 127, 109}}, Case{TSN_LAYOUT_VIEWER, {0, 39, 122, 109}},
                        Case{TSN_LAYOUT_EDITOR, {0, 20, 122, 109}}}) {
    TsnLayoutIndex = c.layout;
    // Starting from -1 shows that all four fields are written, including those that should be 0.
    DeviceRect r{-1, -1, -1, -1};
    DeviceGetClientRect(&r);
    EXPECT_EQ(r.topX, c.want.topX) << int(c.layout);
    EXPECT_EQ(r.topY, c.want.topY) << int(c.layout);
    EXPECT_EQ(r.bottomX, c.want.bottomX) << int(c.layout);
    EXPECT_EQ(r.bottomY, c.want.bottomY) << int(c.layout);
  }
  EXPECT_TRUE(g_defences.empty());
  EXPECT_EQ(DeviceGetMaxBitsPerPixel(), 1);
}

TEST_F(TsnDisplayTest, LayoutOutOfRangeIsADefenceAndReadsAsFull) {
  // The valid layouts are the three tested above; 3 is the first value past them.
  TsnLayoutIndex = 3;
  DeviceRect r{};
  DeviceGetClientRect(&r);
  ASSERT_EQ(g_defences.size(), 1u);
  EXPECT_EQ(g_defences[0], kTsnBadLayoutDefence);
  EXPECT_EQ(r.bottomX, 127);
  EXPECT_EQ(r.bottomY, 109);
}

TEST_F(TsnDisplayTest, FontByteDecodes) {
  struct Case {
    uint8_t font;
    int size, style, decoration;
  };
  // Bits 2-3 give the size (01 is 3, 10 is 1, the rest 2), bits 4-5 the style as it stands, and
  // bits 6-7 the decoration, where 11 counts as none. Thus 0x14 is 0001 0100: size 3, style 1. The
  // lowest two bits have no effect.
  for (const Case& c : {Case{0x14, 3, 1, 0}, Case{0x08, 1, 0, 0}, Case{0xC0, 2, 0, 0}, Case{0x00, 2, 0, 0},
                        Case{0x0C, 2, 0, 0}, Case{0x20, 2, 2, 0}, Case{0x30, 2, 3, 0}, Case{0x40, 2, 0, 1},
                        Case{0x80, 2, 0, 2}, Case{0x03, 2, 0, 0}}) {
    tsn_DecodeFont(c.font);
    EXPECT_EQ(TsnDisplayState.fontSize, c.size) << std::hex << int(c.font);
    EXPECT_EQ(TsnDisplayState.fontStyle, c.style) << std::hex << int(c.font);
    EXPECT_EQ(TsnDisplayState.fontDecoration, c.decoration) << std::hex << int(c.font);
  }
}

// A 16 x 16 picture: a diagonal, a full first row and a full last column.
std::array<uint8_t, 32> Picture16() {
  // Two bytes per row with the leftmost pixel in the top bit. The asymmetric shape shows up a
  // picture that is mirrored or turned on its way to page format.
  std::array<uint8_t, 32> bits{};
  auto set = [&](int x, int y) { bits[y * 2 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
  for (int i = 0; i < 16; ++i) {
    set(i, i);
    set(i, 0);
    set(15, i);
  }
  return bits;
}
bool Ink16(const std::array<uint8_t, 32>& bits, int x, int y) { return (bits[y * 2 + x / 8] & (0x80 >> (x % 8))) != 0; }

TEST_F(TsnDisplayTest, PictureLandsAtTheClientOffsetInPageFormat) {
  const auto bits = Picture16();
  const DeviceBitmap bm{16, 16, bits.data(), 1};
  const DevicePoint at{0, 0};
  DeviceDrawRawBits(&at, &bm);
  // The test's layout starts 20 rows down the screen, so picture row y is expected at 20 + y.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(0, x, 20 + y), Ink16(bits, x, y) ? kBlack : kWhite) << x << "," << y;
  // Changed counts pixels that differ from the fill, inside the rectangle when the last argument
  // is true and outside it when false. A 0 here means nothing was drawn beyond the picture.
  EXPECT_EQ(Changed(0, 20, 16, 16, false), 0);
  // Drawing a picture only changes the page; the refresh is left to a separate call.
  EXPECT_TRUE(Refreshes(0).empty());
}

TEST_F(TsnDisplayTest, PictureOfOddSizeKeepsItsShortBand) {
  // 10 x 11: a row of 2 bytes, two bands, the second of three rows.
  std::array<uint8_t, 22> bits{};
  // The pixel moves right one column per row and starts again at row 8, the first row of the
  // second band.
  for (int y = 0; y < 11; ++y) bits[y * 2] = static_cast<uint8_t>(0x80 >> (y % 8));
  bits[10 * 2 + 1] = 0x40;  // (9, 10)
  // DeviceBitmap takes the height before the width: this is 11 rows of 10 pixels.
  const DeviceBitmap bm{11, 10, bits.data(), 1};
  const DevicePoint at{5, 3};
  DeviceDrawRawBits(&at, &bm);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool ink = (x == y % 8) || (x == 9 && y == 10);
      ASSERT_EQ(At(0, 5 + x, 23 + y), ink ? kBlack : kWhite) << x << "," << y;
    }
  EXPECT_EQ(Changed(5, 23, 10, 11, false), 0);
}

TEST_F(TsnDisplayTest, FitsTestAgainstTheClientHeight) {
  TsnLayoutIndex = TSN_LAYOUT_VIEWER;  // height 71
  std::vector<uint8_t> bits(20 * 2, 0xFF);
  const DeviceBitmap bm{20, 16, bits.data(), 1};
  // 60 + 20 rows go past the client height of 71, and the picture is then left out whole, not cut
  // at the bottom.
  const DevicePoint low{0, 60};
  DeviceDrawRawBits(&low, &bm);
  EXPECT_EQ(Changed(0, 0, 128, 128, true), 0);
  // 51 + 20 = 71 just fits, and it lands at screen row 39 + 51 = 90.
  const DevicePoint fits{0, 51};
  DeviceDrawRawBits(&fits, &bm);
  EXPECT_EQ(Changed(0, 90, 16, 20, true), 16 * 20);
  EXPECT_EQ(Changed(0, 90, 16, 20, false), 0);
}

TEST_F(TsnDisplayTest, PictureBeyondTheScreenIsCut) {
  TsnLayoutIndex = TSN_LAYOUT_FULL;
  std::vector<uint8_t> bits(8 * 8, 0xFF);  // 64 x 8
  const DeviceBitmap bm{8, 64, bits.data(), 1};
  // From x = 100 only 28 of the 64 columns are on the screen. Unlike the height, a width that does
  // not fit is cut.
  const DevicePoint right{100, 0};
  DeviceDrawRawBits(&right, &bm);
  EXPECT_EQ(Changed(100, 0, 28, 8, true), 28 * 8);
  EXPECT_EQ(Changed(100, 0, 28, 8, false), 0);
  FillPage(0, kBack);
  // Of columns -60 to 3 the last four are visible. The skipped part must not shift what remains.
  const DevicePoint left{-60, 10};
  DeviceDrawRawBits(&left, &bm);
  EXPECT_EQ(Changed(0, 10, 4, 8, true), 4 * 8);
  EXPECT_EQ(Changed(0, 10, 4, 8, false), 0);
  FillPage(0, kBack);
  const DevicePoint gone{130, 0};
  DeviceDrawRawBits(&gone, &bm);
  EXPECT_EQ(Changed(0, 0, 128, 128, true), 0);
}

TEST_F(TsnDisplayTest, PlaceholderFrameDrawsThePredefinedImage) {
  // The drawing call recognises the mark at the start and takes the next two bytes as animation 7,
  // frame 2. The rest stays zero.
  std::array<uint8_t, 288> frame{'P', 'R', 'E', 7, 2};
  const DeviceBitmap bm{48, 48, frame.data(), 1};
  const DevicePoint at{10, 4};
  DeviceDrawRawBits(&at, &bm);
  // Four images per animation, so 7 * 4 + 2 is image 30.
  const LkImageFrame& image = PredefinedAnimationImages[7 * 4 + 2];
  ASSERT_EQ(image.width, 48);
  int ink = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint16_t want = static_cast<uint16_t>(image.bitmap[(y * 48 + x) * 2] | image.bitmap[(y * 48 + x) * 2 + 1] << 8);
      ASSERT_EQ(At(0, 10 + x, 24 + y), want) << x << "," << y;
      ink += want != kWhite;
    }
  // Makes sure the image has some ink; a blank one would make the comparison above pass too
  // easily.
  EXPECT_GT(ink, 20);
  EXPECT_EQ(Changed(10, 24, 48, 48, false), 0);

  // A small animation is drawn in the top left of its white square.
  FillPage(0, kBack);
  // Animation 20, frame 0 is image 80, which is 16 pixels wide. The bitmap still says 48 x 48, and
  // that whole square has to be overwritten.
  frame[3] = 20;
  frame[4] = 0;
  DeviceDrawRawBits(&at, &bm);
  EXPECT_EQ(PredefinedAnimationImages[80].width, 16);
  EXPECT_EQ(Changed(10, 24, 48, 48, false), 0);
  EXPECT_EQ(Changed(10, 24, 48, 48, true), 48 * 48);

  // Numbers outside the set leave the white square only.
  FillPage(0, kBack);
  // The numbers run from 0 to 24, so 25 is the first without an image.
  frame[3] = 25;
  DeviceDrawRawBits(&at, &bm);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(At(0, 10 + x, 24 + y), kWhite);
}

TEST_F(TsnDisplayTest, ClearRegionFillsAndRefreshes) {
  // The region is in screen coordinates: y = 6 is used as it is, without the client offset that
  // pictures get.
  const DeviceRegion r{4, 6, 10, 20};  // x, y, height, width
  // A second argument of 1 fills with black and 0 with white.
  DeviceClearRegion(&r, 1);
  EXPECT_EQ(Changed(4, 6, 20, 10, true), 20 * 10);
  EXPECT_EQ(At(0, 4, 6), kBlack);
  EXPECT_EQ(Changed(4, 6, 20, 10, false), 0);
  // Unlike the picture call, clearing a region asks for its own refresh, given as x, y, width,
  // height.
  auto got = Refreshes(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::array<int, 4>{4, 6, 20, 10}));
  DeviceClearRegion(&r, 0);
  EXPECT_EQ(At(0, 4, 6), kWhite);
  // (23, 15) is the region's last pixel: 4 + 20 - 1 and 6 + 10 - 1.
  EXPECT_EQ(At(0, 23, 15), kWhite);
}

TEST_F(TsnDisplayTest, OffscreenClearWhitensTheClientAreaUnlessHeld) {
  DeviceClearOffscreenBuffer();
  EXPECT_EQ(Changed(0, 20, 123, 90, true), 123 * 90);
  EXPECT_EQ(At(0, 0, 20), kWhite);
  EXPECT_EQ(Changed(0, 20, 123, 90, false), 0);
  FillPage(0, kBack);
  // With this flag at 0 the engine's clear has no effect and asks for no refresh.
  TsnDisplayState.offscreenClear = 0;
  DeviceClearOffscreenBuffer();
  EXPECT_EQ(Changed(0, 0, 128, 128, true), 0);
  EXPECT_TRUE(Refreshes(0).empty());
}

TEST_F(TsnDisplayTest, InvertRegionInsideTheClientArea) {
  TsnLayoutIndex = TSN_LAYOUT_VIEWER;
  FillPage(0, kWhite);
  // The region is relative to the client area: it starts at screen row 39 + 60 = 99, and 60 + 11 =
  // 71 just fits the viewer.
  const DeviceRegion r{2, 60, 11, 8};
  DeviceInvertRegion(&r);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool in = x >= 2 && x < 10 && y >= 99 && y < 110;
      ASSERT_EQ(At(0, x, y), in ? kBlack : kWhite) << x << "," << y;
    }
  const DeviceRegion past{2, 61, 11, 8};  // 61 + 11 > 71
  DeviceInvertRegion(&past);
  EXPECT_EQ(At(0, 2, 99), kBlack);
  // Row 100 lies in the refused region and was black before; had any of it been inverted, this
  // pixel would be white again.
  EXPECT_EQ(At(0, 2, 100), kBlack);
}

TEST_F(TsnDisplayTest, FocusLineIsAnOutlineBelowTheViewerHeader) {
  TsnLayoutIndex = TSN_LAYOUT_EDITOR;  // the viewer's top is used whatever the layout
  // Both corners belong to the outline: rows 5 to 14 become screen rows 44 to 53.
  const DevicePoint from{3, 5}, to{12, 14};
  DeviceDrawFocusLine(&from, &to);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool in = x >= 3 && x <= 12 && y >= 44 && y <= 53;
      const bool edge = in && (x == 3 || x == 12 || y == 44 || y == 53);
      ASSERT_EQ(At(0, x, y), edge ? kBlack : kBack) << x << "," << y;
    }
  FillPage(0, kBack);
  // A frame that does not fit is dropped whole, so no open outline is left on the screen.
  const DevicePoint deep{3, 85}, deeper{12, 94};  // 90 - 85 < 10
  DeviceDrawFocusLine(&deep, &deeper);
  EXPECT_EQ(Changed(0, 0, 128, 128, true), 0);
}

std::vector<uint16_t> Text(const char* s) {
  std::vector<uint16_t> t;
  // The cast to uint8_t keeps characters from 0x80 up from being sign-extended. No terminating 0
  // is added, so callers must pass the length.
  for (; *s != 0; ++s) t.push_back(static_cast<uint8_t>(*s));
  return t;
}

TEST_F(TsnDisplayTest, TextMeasureAgreesWithTheLookFonts) {
  const auto t = Text("Hello world");
  uint16_t w = 0, h = 0;
  // Font byte 0x14 decodes to size 3 and style 1, the values given to the look's own measuring
  // calls.
  DeviceTextMeasure(t.data(), static_cast<uint16_t>(t.size()), 0x14, &w, &h);
  EXPECT_EQ(h, kreGetFontHeight(3));
  EXPECT_EQ(w, kreGetTextWidth(3, 1, "Hello world", 0, 11));
  EXPECT_GT(w, 0);
  // Only `length` characters, and none past a 0.
  DeviceTextMeasure(t.data(), 5, 0x00, &w, &h);
  EXPECT_EQ(w, kreGetTextWidth(2, 0, "Hello", 0, 5));
  EXPECT_EQ(h, kreGetFontHeight(2));
  const uint16_t stop[] = {'a', 'b', 0, 'c'};
  DeviceTextMeasure(stop, 4, 0x00, &w, &h);
  EXPECT_EQ(w, kreGetTextWidth(2, 0, "ab", 0, 2));
  DeviceTextMeasure(stop, 0, 0x00, &w, &h);
  EXPECT_EQ(w, 0);
  // A text longer than one block is measured whole.
  const std::vector<uint16_t> many(6000, 'i');
  DeviceTextMeasure(many.data(), static_cast<uint16_t>(many.size()), 0x08, &w, &h);
  // The widths of the blocks must add up without loss at their joins. The result is 16 bits wide,
  // so it holds as long as one 'i' is at most 10 pixels.
  EXPECT_EQ(w, 6000 * kreGetTextWidth(1, 0, "i", 0, 1));
}

TEST_F(TsnDisplayTest, TextIsDrawnInTheClientAreaAndCutAtItsRightBorder) {
  TsnLayoutIndex = TSN_LAYOUT_VIEWER;
  const auto t = Text("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  const DevicePoint at{100, 2};
  DeviceDrawText(&at, t.data(), static_cast<uint16_t>(t.size()), 0x00);
  // From x = 100 to the viewer's last column, 122, there are 23 columns. The text must put
  // something there and nothing in the scrollbar's columns beside it; row 2 is screen row 41.
  EXPECT_GT(Changed(100, 41, 23, kreGetFontHeight(2), true), 0);
  EXPECT_EQ(Changed(100, 41, 23, kreGetFontHeight(2), false), 0);
  EXPECT_TRUE(Refreshes(0).empty());

  // At the client height nothing is drawn.
  FillPage(0, kBack);
  // The viewer's rows are 0 to 70, so 71 is the first below it.
  const DevicePoint bottom{0, 71};
  DeviceDrawText(&bottom, t.data(), static_cast<uint16_t>(t.size()), 0x00);
  EXPECT_EQ(Changed(0, 0, 128, 128, true), 0);
}

TEST_F(TsnDisplayTest, LongRunDrawsAsItsVisiblePart) {
  TsnLayoutIndex = TSN_LAYOUT_FULL;
  // 400 three-byte characters: more than one buffer's worth.
  const std::vector<uint16_t> run(400, 0x20AC);
  const DevicePoint at{0, 10};
  DeviceDrawText(&at, run.data(), static_cast<uint16_t>(run.size()), 0x00);
  const auto whole = Snapshot();
  FillPage(0, kBack);
  // Forty characters already run past the right border, so cutting the long run to its buffer must
  // not change a visible pixel.
  DeviceDrawText(&at, run.data(), 40, 0x00);
  EXPECT_EQ(Snapshot(), whole);
}

TEST_F(TsnDisplayTest, RefreshFollowsTheDisplayMode) {
  struct Case {
    uint32_t mode;
    uint8_t refresh;
    std::vector<std::array<int, 4>> want;
  };
  // The softkey mode refreshes the top 110 rows only, leaving the softkey rows alone. A refresh
  // value of 0xF0 has its lowest bit clear and holds the refresh back.
  const std::vector<Case> cases = {
      {kTsnModeFull, 1, {{0, 0, 128, 128}}},
      {kTsnModeSoftkeys, 1, {{0, 0, 128, 110}}},
      {kTsnModeSoftkeys, 0xF0, {}},
      {kTsnModeNone, 1, {}},
  };
  for (const Case& c : cases) {
    // The recorder keeps earlier messages, so it is emptied to count only the refreshes of this
    // case.
    handset_testing::MessageRecorder::Get().Clear();
    engine_.mode = c.mode;
    TsnDisplayState.refreshEnabled = c.refresh;
    DeviceRefreshScreen();
    EXPECT_EQ(Refreshes(c.want.size()), c.want) << c.mode << " " << int(c.refresh);
  }
}

int ScrollDraws(const FakeEngine& e) {
  int n = 0;
  // Drawing the bar asks the engine for its scroll position, so these queries stand for the number
  // of draws.
  for (uint32_t v : e.events) n += v == kClientScrollInfo;
  return n;
}

TEST_F(TsnDisplayTest, ScrollbarCounters) {
  // Before the reset arms the counters, updates with 0 draw nothing however often they come.
  for (int i = 0; i < 4; ++i) DeviceDrawScrollbarUpdate(0);
  EXPECT_EQ(ScrollDraws(engine_), 0);

  tsn_ResetScrollbar();
  DeviceDrawScrollbarUpdate(1);
  EXPECT_EQ(ScrollDraws(engine_), 1);
  // After the immediate draw for 1, six updates with 0 stay silent and the seventh draws once
  // more.
  for (int i = 1; i <= 7; ++i) {
    DeviceDrawScrollbarUpdate(0);
    EXPECT_EQ(ScrollDraws(engine_), i < 7 ? 1 : 2) << i;
  }
  // Disarmed: the counter stays at five and nothing more is drawn.
  for (int i = 0; i < 10; ++i) DeviceDrawScrollbarUpdate(0);
  EXPECT_EQ(ScrollDraws(engine_), 2);
  // This call draws the bar whatever the counters say.
  DeviceDrawGUIComponent();
  EXPECT_EQ(ScrollDraws(engine_), 3);
}

TEST_F(TsnDisplayTest, ScrollbarKeepsOrTakesThePosition) {
  TsnLayoutIndex = TSN_LAYOUT_VIEWER;
  ScrollTrackColor = 0x1111;
  ScrollThumbColor = 0x2222;
  engine_.scroll = {30, 0, 10};
  // The position goes through the argument: 3 and 4 take the engine's new value, and 2 draws again
  // with the one already held.
  DeviceDrawScrollbarUpdate(3);  // a new position: 30
  auto got = Refreshes(1);
  ASSERT_EQ(got.size(), 1u);
  // The bar fills the five columns right of the client area over the viewer's 71 rows.
  EXPECT_EQ(got[0], (std::array<int, 4>{123, 39, 5, 71}));
  const auto at3 = Snapshot();
  EXPECT_GT(Changed(123, 39, 5, 71, true), 0);
  EXPECT_EQ(Changed(123, 39, 5, 71, false), 0);

  // The engine now answers 60, so an unchanged picture after the next call can only come from the
  // kept position.
  engine_.scroll = {60, 0, 10};
  DeviceDrawScrollbarUpdate(2);  // keeps 30
  EXPECT_EQ(Snapshot(), at3);
  DeviceDrawScrollbarUpdate(4);  // takes 60
  EXPECT_NE(Snapshot(), at3);

  // With the refresh held nothing is asked or drawn.
  const size_t asked = engine_.events.size();
  TsnDisplayState.refreshEnabled = 0;
  DeviceDrawScrollbarUpdate(4);
  // The held refresh is checked before the engine is asked, so the event count must not move.
  EXPECT_EQ(engine_.events.size(), asked);
}

TEST_F(TsnDisplayTest, ScrollbarDrawClearsTheHeldBits) {
  // The upper four bits hold the refresh back, and the lowest one enables it. A scrollbar draw
  // clears the former and keeps the latter, so 0xF1 becomes 0x01.
  TsnDisplayState.refreshEnabled = 0xF1;
  DeviceDrawScrollbarUpdate(3);
  EXPECT_EQ(TsnDisplayState.refreshEnabled, 0x01);
}

}  // namespace
