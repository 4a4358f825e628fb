// The MMS module's drawing: the icon lists' paging, title arrows, the
// softkey page counter, text fitting, size and date texts, the memory
// ratio, image decoding and GIF frames; and its screens drawn into screen
// memory, compared pixel for pixel with the golden pictures in golden/
// (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_test_util.h"

namespace {

// ---- Paging ----

struct PagingCase {
  const char* what;
  uint16_t count;
  uint8_t rows;
  uint16_t start;
  std::vector<char> moves;  // 'u' up, 'd' down
  uint16_t current, first;
  // The move that ran last sets pageChange: 0 means the page stayed where it was, 1 a wrap that
  // moved the page, 2 a scroll up by one row, 3 a scroll down by one row. A wrap in a list that
  // fits on one page also gives 0.
  uint8_t cursorRow, pageChange;
};

class MmsIconListPaging : public ::testing::TestWithParam<PagingCase> {};

// In every row of the table current equals first + cursorRow. Keep that relation when adding a
// case, for example 5 = 2 + 3 for the start past the last page.
TEST_P(MmsIconListPaging, MovesKeepTheCursorOnThePage) {
  const PagingCase& c = GetParam();
  MmsIconList list{};
  // The start index is the last argument, and init itself places the page around it. With 6 items,
  // 4 rows and start 5, the first index is held to 6 - 4 = 2 and the cursor lands on row 3.
  mms1_24IconListMenuInit(&list, 0, c.count, c.rows, 1, 1, 0, 0, c.start);
  for (char m : c.moves) (m == 'u' ? mms1_22IconListMenuScrollUp : mms1_23IconListMenuScrollDown)(&list);
  EXPECT_EQ(list.v_CurIndex, c.current) << c.what;
  EXPECT_EQ(list.v_FirstIndex, c.first) << c.what;
  EXPECT_EQ(list.v_CursorRow, c.cursorRow) << c.what;
  EXPECT_EQ(list.v_PageChange, c.pageChange) << c.what;
  EXPECT_EQ(list.v_RowsShown, std::min<int>(c.count, c.rows)) << c.what;
}

// Trace of "up above the page" (5 items, 2 rows): three downs lead to item 3 with items 2 and 3 on
// the page. The first up moves just the cursor, to item 2 on row 0. The second must pull the page
// up, giving item 1, first 1, row 0 and page change 2.
INSTANTIATE_TEST_SUITE_P(
    Moves, MmsIconListPaging,
    ::testing::Values(PagingCase{"down past the page's last row", 3, 2, 0, {'d', 'd'}, 2, 1, 1, 3},
                      PagingCase{"down from the last item wraps", 3, 2, 0, {'d', 'd', 'd'}, 0, 0, 0, 1},
                      PagingCase{"up from item 0 wraps to the last page", 3, 2, 0, {'u'}, 2, 1, 1, 1},
                      PagingCase{"up above the page", 5, 2, 0, {'d', 'd', 'd', 'u', 'u'}, 1, 1, 0, 2},
                      PagingCase{"within the page", 5, 3, 0, {'d'}, 1, 0, 1, 0},
                      PagingCase{"fewer items than rows", 2, 4, 0, {'d'}, 1, 0, 1, 0},
                      PagingCase{"fewer items than rows, wrap", 2, 4, 0, {'d', 'd'}, 0, 0, 0, 0},
                      PagingCase{"a start past the last page", 6, 4, 5, {}, 5, 2, 3, 0}));

// ---- Helpers without a screen ----

TEST(MmsDrawHelpers, FileNameSplitsAtTheLastDot) {
  struct Case {
    const char* name;
    const char* base;
    const char* extension;
  } cases[] = {{"a.b.jpg", "a.b", "jpg"}, {"noext", "noext", ""}, {".gif", "", "gif"}, {"x.", "x", ""}};
  for (const Case& c : cases) {
    // Both buffers are zeroed anew for each name, so text left by the case before cannot pass for
    // a result. A name without a dot, or ending in one, must give an empty extension.
    char base[48] = {}, ext[16] = {};
    mms1_00Extract_FileName_N_Extension_From_FileString(c.name, base, ext);
    EXPECT_STREQ(base, c.base) << c.name;
    EXPECT_STREQ(ext, c.extension) << c.name;
  }
}

TEST(MmsDrawHelpers, SizeTextsInKilobytesRoundedUp) {
  char text[40];
  // The unit is fetched from the text table instead of being spelled out, so the test holds
  // whatever wording text 2061 has.
  const std::string kb = mms1_Text(2061);
  // Zero stays 0, while a single byte already counts as 1. An exact multiple is not raised (1024
  // gives 1, 102400 gives 100), but 1025 gives 2.
  for (auto [bytes, want] : {std::pair<uint32_t, int>{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {102400, 100}}) {
    mms1_00SetFileSizeToSizeString(text, bytes);
    EXPECT_EQ(text, std::to_string(want) + " " + kb) << bytes;
  }
}

// GIF delays are in hundredths of a second. A ratio of 1.25 ticks per hundredth reproduces the
// values: 10 gives 12.5 and so 13, 25 gives 31.25 and so 32, 1 gives 1.25 and so 2. Rounding up
// keeps a short delay from becoming zero ticks; just a delay of 0 does.
TEST(MmsDrawHelpers, GifFrameTimerIsTheDelayInTicksRoundedUp) {
  EXPECT_EQ(mms1_GifFrameTicks(10), 13u);
  EXPECT_EQ(mms1_GifFrameTicks(25), 32u);
  EXPECT_EQ(mms1_GifFrameTicks(0), 0u);
  EXPECT_EQ(mms1_GifFrameTicks(1), 2u);
}

TEST(MmsDrawHelpers, DatesAreWrittenWithLeadingZeros) {
  char out[20];
  // The leading 2 marks an absolute date, the 1 further down a relative one. The 59 seconds are
  // dropped and do not round the minute up.
  EngineDateTime d{2, 2026, 3, 7, 9, 5, 59, 0};
  mms1_20ComputeDateAndTimeToString(out, 2, &d, nullptr);
  EXPECT_STREQ(out, "2026.03.07 09:05");
  // A relative date: one day and two hours after the base.
  EngineDateTime base{2, 2026, 12, 31, 23, 30, 0, 0};
  EngineDateTime offset{1, 0, 0, 1, 2, 0, 0, 0};
  // The sum carries through every larger unit: 31 December 23:30 plus a day is 1 January 23:30,
  // and two more hours pass midnight into 2 January 01:30 of the next year.
  mms1_20ComputeDateAndTimeToString(out, 1, &offset, &base);
  EXPECT_STREQ(out, "2027.01.02 01:30");
}

TEST(MmsDrawHelpers, LineCountingBreaksAtTheWidth) {
  // Every character of "iiii" measured alike: a width of exactly two of
  // them breaks after the second; one pixel less breaks before it.
  const uint16_t w = CountImagLength("i", 1, 4);
  // A zero width would make the limits below meaningless: 2 * w - 1 would wrap to 65535 as a
  // uint16_t.
  ASSERT_GT(w, 0);
  const char* text = "iiii";
  EXPECT_EQ(mms1_00CountTextLineNumber(text, 4, static_cast<uint16_t>(2 * w)), 2);
  // The line table holds pointers into the caller's string, not copies, so the text has to outlive
  // any use of the table.
  EXPECT_EQ(gp_TextLinePointer[1], text + 2);
  EXPECT_EQ(mms1_00CountTextLineNumber(text, 4, static_cast<uint16_t>(2 * w - 1)), 4);
  EXPECT_EQ(gp_TextLinePointer[1], text + 1);
  // Empty text still counts as one line.
  EXPECT_EQ(mms1_00CountTextLineNumber("", 4, 100), 1);
  // The table holds at most 33 starts.
  const std::string longText(200, 'i');
  // At a width of one character the 200 characters would need 200 lines. The count has to stop at
  // the table's size, so text beyond that has no line start.
  EXPECT_EQ(mms1_00CountTextLineNumber(longText.c_str(), 4, w), kMmsTextLines);
}

// The ratio is used / (used + free) in percent, with special care at the low end: one byte used
// against 50 MB free still reads 1, and 0 appears when nothing is used. In the last case 3072 used
// and 3072 free give 50.
TEST(MmsDrawHelpers, MemoryRatioAtItsEdges) {
  MmsMemoryStatusScreen& m = gs_MmsMemoryStatusScreen;
  m = MmsMemoryStatusScreen{};
  m.freeSpace = 0;
  m.used[0] = 5000;
  m.totalUsed = 5000;
  EXPECT_EQ(mms1_MemoryRatio(), 100);
  m = MmsMemoryStatusScreen{};
  // The test fills in totalUsed by hand next to the used[] entries, so both must be changed
  // together to describe a consistent state.
  m.freeSpace = 50u * 1024 * 1024;
  m.used[0] = 1;
  m.totalUsed = 1;
  EXPECT_EQ(mms1_MemoryRatio(), 1);
  m.used[0] = 0;
  m.totalUsed = 0;
  EXPECT_EQ(mms1_MemoryRatio(), 0);
  m.freeSpace = 3 * 1024;
  m.used[0] = 1024;
  m.used[6] = 2048;
  m.totalUsed = 3072;
  EXPECT_EQ(mms1_MemoryRatio(), 50);
  // The status is a global shared with the screen tests, so it goes back to its default state
  // here.
  m = MmsMemoryStatusScreen{};
}

TEST(MmsDrawHelpers, MissingPictureDecodesAsTheNoImageSize) {
  uint32_t w = 0, h = 0, status = 0;
  // Even without input the call returns the shared picture buffer and fills in a width and height,
  // so a caller can draw the result without a separate error path.
  EXPECT_EQ(ConvertImageToBMP(nullptr, 10, 8, &w, &h, &status), ga_GraphicBuffer2);
  EXPECT_EQ(w, 34u);
  EXPECT_EQ(h, 34u);
  EXPECT_EQ(status, 22u);
  const uint8_t junk[16] = {1, 2, 3};
  ConvertImageToBMP(junk, sizeof junk, 8, &w, &h, &status);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(w, 34u);
  // The decoding-error picture is in the buffer.
  EXPECT_EQ(std::memcmp(ga_GraphicBuffer2, MmsIconTable[kMmsIconNoImage].bitmap, 34 * 34 * 2), 0);
  EXPECT_EQ(gv_MmsAnimatedGif.v_GifActive, 0);
}

TEST(MmsDrawHelpers, DecodingErrorImageIsTheNoImageIcon) {
  // Eight spare bytes follow the picture. The first of them, out[2312], must keep its 0xAB, which
  // shows that the copy ends exactly at 2312 bytes.
  std::vector<uint8_t> out(34 * 34 * 2 + 8, 0xAB);
  mms1_48GetMmsDecodingErrorImage(out.data());
  EXPECT_EQ(std::memcmp(out.data(), MmsIconTable[0].bitmap, 2312), 0);
  EXPECT_EQ(out[2312], 0xAB);
}

TEST(MmsDrawHelpers, IconTableRowsHaveTheirSizes) {
  EXPECT_EQ(MmsIconTable[1].width, 40);
  EXPECT_EQ(MmsIconTable[1].height, 39);
  EXPECT_EQ(MmsIconTable[10].size, 1020);
  EXPECT_EQ(MmsIconTable[36].x, 8);
  EXPECT_EQ(MmsIconTable[36].y, 25);
  EXPECT_EQ(MmsIconTable[48].x, 118);
  for (int i = 0; i < kMmsIconCount; ++i) {
    // Icon 10 is left out because its size, checked above as 1020, does not follow the width *
    // height * 2 rule that the other rows keep.
    if (i != 10) {
      EXPECT_EQ(MmsIconTable[i].size, MmsIconTable[i].width * MmsIconTable[i].height * 2) << i;
    }
    EXPECT_EQ(MmsIconTable[i].format, 6) << i;
  }
}

// ---- GIF frames ----

int Append(GifFileType* gif, const GifByteType* bytes, int n) {
  // The giflib write callback: UserData is the pointer given to EGifOpen, here the output vector.
  // The returned count must equal n, or giflib takes the write as failed.
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// A GIF of `frames` frames of w x h, each of its own colour, `delay` hundredths apart.
std::vector<uint8_t> Gif(int w, int h, int frames, int delay) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // The graphics control extension that carries the delay belongs to GIF89a, so the format is
  // chosen before the screen descriptor writes the file header.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    // A graphics control block applies to the image that follows it, so it has to be written
    // before the image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    // Frames take colours 0, 1 and 2 (red, green, blue) in turn, so a fourth frame would be red
    // again. White, index 3, is never drawn.
    std::vector<GifPixelType> line(static_cast<size_t>(w), static_cast<GifPixelType>(f % 3));
    for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
  }
  // giflib made its own copy of the map for the screen descriptor, so this one is still ours to
  // free.
  GifFreeMapObject(map);
  // Closing writes the GIF trailer through Append, so the vector is complete only after this call
  // and must still exist during it.
  EGifCloseFile(gif, &error);
  return out;
}

// Reads one 16-bit RGB565 pixel stored low byte first. In a 20 pixel wide picture, (5, 5) starts
// at byte (5 * 20 + 5) * 2 = 210.
uint16_t Pixel(const uint8_t* buffer, int w, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * w + x) * 2;
  return static_cast<uint16_t>(buffer[i] | buffer[i + 1] << 8);
}

// The MMS client heap the codecs allocate from.
class MmsHeap {
 public:
  MmsHeap() {
    // The 16 extra bytes leave room for rounding the start up to a 16-byte boundary, which moves
    // it by at most 15, so the full heap size still fits behind it.
    heap_.assign(kMmsClientHeapSize + 16, 0);
    auto base = reinterpret_cast<uintptr_t>(heap_.data());
    ok_ = MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize) == 1;
  }
  bool ok() const { return ok_; }

 private:
  std::vector<uint8_t> heap_;
  bool ok_ = false;
};

class MmsGif : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    ASSERT_TRUE(heap_.ok());
  }
  MmsHeap heap_;
  void TearDown() override {
    // The animation is stopped while heap_ still exists: GoogleTest destroys the fixture, and its
    // members with it, after TearDown has returned. The call also runs when no animation is
    // active.
    mms1_47StopAnimatedGif();
    ScreenFixture::TearDown();
  }
};

TEST_F(MmsGif, OneFrameIsShownOnceWithoutAnimation) {
  const std::vector<uint8_t> gif = Gif(20, 10, 1, 10);
  // Status starts at 1, so the 0 expected below has to come from the call.
  uint32_t w = 0, h = 0, status = 1;
  ConvertImageToBMP(gif.data(), static_cast<uint32_t>(gif.size()), 9, &w, &h, &status);
  EXPECT_EQ(w, 20u);
  EXPECT_EQ(h, 10u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(gv_MmsAnimatedGif.v_GifActive, 0);
  EXPECT_EQ(gv_MmsAnimatedGif.p_GifData, nullptr);
  EXPECT_EQ(Pixel(ga_GraphicBuffer2, 20, 5, 5), 0xF800);
}

TEST_F(MmsGif, FramesStepAndWrapToTheFirst) {
  const std::vector<uint8_t> gif = Gif(16, 8, 3, 25);
  uint32_t w = 0, h = 0, status = 1;
  ConvertImageToBMP(gif.data(), static_cast<uint32_t>(gif.size()), 9, &w, &h, &status);
  ASSERT_EQ(status, 0u);
  ASSERT_EQ(gv_MmsAnimatedGif.v_GifActive, 1);
  EXPECT_EQ(gv_MmsAnimatedGif.v_NumOfFrames, 3);
  EXPECT_EQ(gv_MmsAnimatedGif.v_Duration, 25);
  EXPECT_EQ(gv_MmsAnimatedGif.v_DataLength, gif.size());
  ASSERT_NE(gv_MmsAnimatedGif.p_GifData, nullptr);
  // One byte past v_DataLength is read here, so the stored data must be longer than the GIF itself
  // and end in a zero.
  EXPECT_EQ(gv_MmsAnimatedGif.p_GifData[gif.size()], 0);
  EXPECT_EQ(AniGifPlay, 1);
  // Frame 1 counts as already shown, so the first step below must bring up frame 2.
  gv_MmsAnimatedGif.v_FrameNo = 1;
  // The palette in RGB565: green 160 loses its two low bits to become 40, and 40 << 5 is 0x0500;
  // full blue is 0x001F and full red 0xF800.
  const uint16_t want[] = {0x0500, 0x001F, 0xF800, 0x0500};  // frames 2, 3, 1, 2
  for (uint16_t colour : want) {
    mms1_46DisplayAnimatedGif();
    EXPECT_EQ(Pixel(ga_GraphicBuffer2, 16, 3, 3), colour) << "frame " << gv_MmsAnimatedGif.v_FrameNo;
    // Drawn centred: x (128 - 16) / 2, y 65 - 4.
    EXPECT_EQ(At(0, 56 + 3, 61 + 3), colour);
  }
  // Stopping is checked here explicitly, and TearDown then stops once more, so a second stop has
  // to be harmless.
  mms1_47StopAnimatedGif();
  EXPECT_EQ(gv_MmsAnimatedGif.v_GifActive, 0);
  EXPECT_EQ(gv_MmsAnimatedGif.p_GifData, nullptr);
  EXPECT_EQ(AniGifPlay, 0);
}

TEST_F(MmsGif, RetrievingAnimationCyclesThroughItsThreePictures) {
  FillPage(0, kLcdWhite);
  // Icons 37, 38 and 39 in turn, then 37 again, in a black frame.
  const int at[] = {37, 38, 39, 37};
  for (int icon : at) {
    mms1_44RetrievingAnimation();
    // The frame's corners are probed at x 9 and 118, y 94 and 109. The point (10, 95), just inside
    // the corner, must stay white, so the frame is one pixel thick and not filled.
    EXPECT_EQ(At(0, 9, 94), kLcdBlack);
    EXPECT_EQ(At(0, 9, 109), kLcdBlack);
    EXPECT_EQ(At(0, 118, 94), kLcdBlack);
    EXPECT_EQ(At(0, 10, 95), kLcdWhite);
    const MmsIconRow& r = MmsIconTable[icon];
    // The page is not cleared between steps, so each picture has to cover the one before it. Three
    // points spread across the row tell whether the right icon was drawn.
    for (int x : {4, 40, 80}) {
      EXPECT_EQ(At(0, r.x + x, r.y + 4), Pixel(r.bitmap, r.width, x, 4)) << icon << " x " << x;
    }
  }
}

// ---- Screens against golden pictures ----

class MmsScreensGolden : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this check keeps the
    // rest from running without a working screen.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(heap_.ok());
    lk_ApplyColorTheme();
    FillPage(0, kLcdWhite);
    mms0_0init();
  }
  MmsHeap heap_;
  void TearDown() override {
    mms1_47StopAnimatedGif();
    // These globals may point at locals of the test body, such as the page, the message header or
    // the sorted list, which are gone by now. Clearing them keeps the next test from following a
    // dead pointer.
    gp_MmsEditPage = nullptr;
    gs_MmsContext.p_MM_SelectedMessageHeader = nullptr;
    gs_MmsMemoryStatusScreen = MmsMemoryStatusScreen{};
    gs_CutMedia = MmsCutMedia{};
    gv_MmsMsgBoxLocation = kMmsBoxNone;
    gp_SortingMessageHeaderList = nullptr;
    gv_SortingMessageHeaderNumber = 0;
    ScreenFixture::TearDown();
  }
  void ExpectGolden(const std::string& name) {
    plat::png::Picture565 shot;
    shot.width = kLcdWidth;
    shot.height = kLcdHeight;
    // The picture is copied from page 0, so a test must have drawn to that page before it calls
    // this.
    shot.pixels.assign(Page(0), Page(0) + kLcdWidth * kLcdHeight);
    look_testing::ExpectGoldenPicture(name, shot, root_);
  }
  static std::vector<uint16_t> U(const char* s) {
    std::vector<uint16_t> out;
    // The cast to uint8_t keeps a byte above 0x7F from being sign-extended into 0xFFxx. Headers
    // store the bare pointer, so the returned vector must live as long as the header that uses it.
    for (; *s != 0; ++s) out.push_back(static_cast<uint8_t>(*s));
    out.push_back(0);
    return out;
  }
};

// The recorder's maximum from the message (view 2), then its ready view with
// that maximum as a time: 10000 bytes left give 9382; an empty message a
// minute, "01:00".
TEST_F(MmsScreensGolden, RecorderReadyWithTheMaximumTime) {
  MmsSlide slide{};
  MmsEditPage page{};
  page.slide = &slide;
  gp_MmsEditPage = &page;
  MccRecord r{};
  r.v_attrib1 = 19;
  r.v_attrib2 = 106;
  page.v_SizeOfMsg = 102400 - 10000;
  // The third attribute picks the view: 2 works out the maximum from the edit page's message size,
  // 0 draws the ready view. The views must run in this order, because the picture shows the
  // maximum left by the last view 2 call, 48000.
  r.v_attrib3 = 2;
  mms0_5task(&r);
  EXPECT_EQ(gv_AmrRecMaxSize, 9382u);
  page.v_SizeOfMsg = 0;
  mms0_5task(&r);
  EXPECT_EQ(gv_AmrRecMaxSize, 48000u);
  // A leftover progress value, set so that the ready view can be seen to reset it to 0.
  gv_progress = 50;
  r.v_attrib3 = 0;
  mms0_5task(&r);
  EXPECT_EQ(gv_amr_ind_check, 1);
  EXPECT_EQ(gv_progress, 0);
  ExpectGolden("mms_recorder_ready");
}

TEST_F(MmsScreensGolden, ComposeEmpty) {
  MmsSlide slide{};
  MmsEditPage page{};
  page.currentField = 0;
  page.currentSlide = 1;
  page.slideCount = 1;
  page.slide = &slide;
  gp_MmsEditPage = &page;
  mms1_0EditScreen();
  ExpectGolden("mms_compose_empty");
}

TEST_F(MmsScreensGolden, ComposeFilled) {
  MmsSlide slide{};
  slide.picturePresent = 1;
  std::strcpy(slide.pictureName, "harbour.jpg");
  slide.pictureSize = 12000;
  slide.soundPresent = 1;
  std::strcpy(slide.soundName, "Funky.imy");
  slide.textPresent = 1;
  std::strcpy(slide.text, "See you at the harbour at six, bring the map");
  MmsEditPage page{};
  // Slide 2 of 3 is shown although just one MmsSlide exists: the page must be drawn from
  // page.slide and the counters alone.
  page.currentField = 3;
  page.currentSlide = 2;
  page.slideCount = 3;
  page.v_SizeOfMsg = 14500;
  page.subjectPresent = 1;
  std::strcpy(page.a_Title, "Weekend");
  page.slide = &slide;
  gp_MmsEditPage = &page;
  mms1_0EditScreen();
  ExpectGolden("mms_compose_filled");
}

// A slide picture whose thumbnail could not be read: the compose page draws
// the no-image icon in the icon's own size, not at the thumbnail's 40 by 35
// (which would read past the icon's bitmap).
TEST_F(MmsScreensGolden, ComposePictureWithoutThumbnailShowsTheNoImageIcon) {
  MmsSlide slide{};
  slide.picturePresent = 1;
  slide.pictureData = 1;
  std::strcpy(slide.pictureName, "garden.png");
  slide.pictureSize = 9300;
  MmsEditPage page{};
  page.currentField = 1;
  page.currentSlide = 1;
  page.slideCount = 1;
  page.slide = &slide;
  gp_MmsEditPage = &page;
  // The icon is 34 by 34, 2312 bytes, whereas 40 by 35 pixels would take 2800 and run 488 bytes
  // too far.
  gp_MmsPictureList->ap_RowImage[0] = MmsIconTable[kMmsIconNoImage].bitmap;
  mms1_0EditScreen();
  // The picture list is shared and TearDown does not reset it, so the slot is emptied here.
  gp_MmsPictureList->ap_RowImage[0] = nullptr;
  ExpectGolden("mms_compose_picture_no_thumbnail");
}

TEST_F(MmsScreensGolden, MemoryPages) {
  MmsMemoryStatusScreen& m = gs_MmsMemoryStatusScreen;
  m.lastPage = 4;
  m.freeSpace = 300 * 1024;
  m.used[0] = 80 * 1024;
  m.used[1] = 20 * 1024;
  m.used[7] = 60 * 1024 + 1;
  m.used[9] = 40 * 1024;
  // The sum is 200 KB and one byte against 300 KB free, which is about 40 percent used.
  m.totalUsed = m.used[0] + m.used[1] + m.used[7] + m.used[9];
  m.page = 0;
  mms1_2DisplayMsgMemoryStatus();
  ExpectGolden("mms_memory_page0");
  // Without this, remains of page 0 could show up in the picture of page 4.
  FillPage(0, kLcdWhite);
  m.page = 4;
  mms1_2DisplayMsgMemoryStatus();
  ExpectGolden("mms_memory_page4");
}

TEST_F(MmsScreensGolden, MessageDetails) {
  std::vector<uint16_t> to = U("+4455512345/TYPE=PLMN");
  std::vector<uint16_t> subject = U("Weekend");
  MessageHeader h{};
  h.date = EngineDateTime{2, 2026, 12, 28, 14, 7, 0, 0};
  h.part.mms.to = to.data();
  h.part.mms.subject = subject.data();
  // One byte below a kilobyte: the size is still written in bytes, with text 2062 as its unit. The
  // notification test's 1025 bytes come out as 2 with text 2061.
  h.part.mms.messageSize = 1023;
  h.part.mms.priority = 130;
  h.part.mms.messageClass = 128;
  h.part.mms.deliveryReport = 128;
  h.delivered = 1;
  gv_MmsMsgBoxLocation = kMmsBoxOutbox;
  gs_MmsContext.p_MM_SelectedMessageHeader = &h;
  mms1_3InitMultimediaDetail(gp_MmsDetailScreen);
  const MmsDetailScreen& d = *gp_MmsDetailScreen;
  // The checks below read lines up to index 11, so a shorter result has to end the test here.
  ASSERT_GE(d.lineCount, 12);
  EXPECT_STREQ(d.text[1], "2026.12.28 14:07");
  // The "/TYPE=PLMN" suffix of the address is cut off for display.
  EXPECT_STREQ(d.text[3], "+4455512345");
  EXPECT_EQ(std::string(d.text[5]), "1023 " + std::string(mms1_Text(2062)));
  EXPECT_STREQ(d.text[7], mms1_Text(2011));
  EXPECT_STREQ(d.text[9], mms1_Text(2013));
  EXPECT_EQ(d.firstCheckBox, 10);
  EXPECT_EQ(d.lineCount, 12);
  EXPECT_EQ(d.checked[0], 1);
  EXPECT_STREQ(d.text[11], mms1_Text(2127));
  mms1_4DisplayMultimediaDetail(gp_MmsDetailScreen);
  ExpectGolden("mms_details");
}

TEST_F(MmsScreensGolden, NotificationWithoutSubject) {
  std::vector<uint16_t> from = U("alice@example.com");
  MessageHeader h{};
  h.date = EngineDateTime{2, 2026, 12, 28, 9, 30, 0, 0};
  h.part.mms.from = from.data();
  h.part.mms.messageSize = 1025;
  // A relative expiry of seven days, counted from the message date: 28 December 09:30 becomes 4
  // January 09:30 of the next year.
  h.part.mms.expiry = EngineDateTime{1, 0, 0, 7, 0, 0, 0, 0};
  gv_MmsMsgBoxLocation = kMmsBoxInbox;
  gs_MmsContext.p_MM_SelectedMessageHeader = &h;
  mms1_7InitMsgNotification(gp_MmsDetailScreen);
  const MmsDetailScreen& d = *gp_MmsDetailScreen;
  std::string lines;
  for (int i = 0; i < d.lineCount; ++i) lines += std::string(d.text[i]) + "|";
  // The sender is wider than 118 pixels in font 7: one segment a line.
  EXPECT_EQ(lines, std::string(mms1_Text(1851)) + "||" + mms1_Text(1896) + "|2 " + mms1_Text(2061) + "|" +
                       mms1_Text(1995) + "|alice@example.c|om|" + mms1_Text(1997) + "|2026.12.28 09:30|" +
                       mms1_Text(2018) + "|2027.01.04 09:30|");
  // The first check box index equal to the line count means that there are no check boxes.
  EXPECT_EQ(d.firstCheckBox, d.lineCount);
  mms1_8DisplayMsgNotification(nullptr);
  ExpectGolden("mms_notification");
}

// The outbox (the inbox asks the controller for a missing subject).
TEST_F(MmsScreensGolden, OutboxList) {
  std::vector<uint16_t> a = U("+4455510001"), b = U("bob@example.com/TYPE=EMAIL");
  std::vector<uint16_t> s1 = U("Lunch today?"), s3 = U("Photos from the trip");
  MessageHeader h[3]{};
  h[0].id = 2;
  h[0].part.mms.to = a.data();
  h[0].part.mms.subject = s1.data();
  h[0].part.mms.messageSize = 800;
  h[0].delivered = 128;
  h[1].id = 3;
  h[1].part.mms.to = b.data();
  h[1].part.mms.messageSize = 40000;
  h[1].sentStatus = 3;
  h[2].id = 4;
  h[2].part.mms.subject = s3.data();
  h[2].sentStatus = 1;
  MessageHeader* sorted[3] = {&h[0], &h[1], &h[2]};
  gp_SortingMessageHeaderList = sorted;
  gv_SortingMessageHeaderNumber = 3;
  gv_MmsMsgBoxLocation = kMmsBoxOutbox;
  MmsIconList* list = gp_MmsMsgBoxList;
  mms1_24IconListMenuInit(list, 0, 3, 2, 1, 1, 1, 0, 0);
  mms1_25IconListMenuSetData(list, 2);
  // Two steps down with three items and two rows leave items 1 and 2 on the page and the cursor on
  // row 1. Rows 0 and 1 below therefore describe h[1] and h[2], not h[0].
  mms1_23IconListMenuScrollDown(list);
  mms1_23IconListMenuScrollDown(list);
  mms1_35MsgBoxIconListMenuInitialize(list);
  EXPECT_EQ(std::string(list->a_ListTitle), std::string(mms1_Text(1825)) + " [3/3]");
  EXPECT_STREQ(list->a_RowName[0], "bob@example.com");
  // h[2] has no recipient and h[1] no subject; each gap is filled with a text from the table in
  // brackets.
  EXPECT_EQ(std::string(list->a_RowName[1]), "(" + std::string(mms1_Text(1976)) + ")");
  EXPECT_EQ(list->ap_RowImage[0], MmsIconTable[31].bitmap);  // failed
  EXPECT_EQ(list->ap_RowImage[1], MmsIconTable[29].bitmap);  // sending
  EXPECT_EQ(std::string(list->a_RowSize[0]), "(" + std::string(mms1_Text(1975)) + ")");
  EXPECT_EQ(std::string(list->a_RowInfo[0]), " 40" + std::string(mms1_Text(2061)) + " ");
  // h[2] has no size set, and the list shows this 0 as 1, unlike the size text helper, which keeps
  // 0. The 40000 bytes of h[1] are 39.06 KB and round up to 40.
  EXPECT_EQ(std::string(list->a_RowInfo[1]), " 1" + std::string(mms1_Text(2061)) + " ");
  mms1_26IconListMenuView(list, 7, 0);
  ExpectGolden("mms_outbox_list");
  mms1_36MsgBoxPreviewIconListMenuInitialize(list);
  EXPECT_STREQ(ga_MmsMsgTitle, "Photos from the trip");
  // Moving just the cursor row changes the previewed message from h[2] to h[1], so the preview
  // goes by the row on the page and not by v_CurIndex, which is still 2.
  list->v_CursorRow = 0;
  mms1_36MsgBoxPreviewIconListMenuInitialize(list);
  EXPECT_EQ(std::string(ga_MmsMsgTitle), "(" + std::string(mms1_Text(1975)) + ")");
}

TEST_F(MmsScreensGolden, CutPictureAndErrorImage) {
  const std::vector<uint8_t> gif = Gif(48, 30, 1, 10);
  std::vector<uint8_t> copy = gif;
  gs_CutMedia.picture.count = 2;
  std::strcpy(gs_CutMedia.picture.name[0], "sunset.gif");
  gs_CutMedia.picture.type[0] = 9;
  gs_CutMedia.picture.size[0] = static_cast<uint32_t>(copy.size());
  gs_CutMedia.picture.data[0] = copy.data();
  std::strcpy(gs_CutMedia.picture.name[1], "broken.jpg");
  gs_CutMedia.picture.type[1] = 8;
  // Bytes that are no valid picture, labelled with type 8, drive the second entry into the
  // decoding error path.
  std::vector<uint8_t> junk(64, 0x5A);
  gs_CutMedia.picture.size[1] = static_cast<uint32_t>(junk.size());
  gs_CutMedia.picture.data[1] = junk.data();
  gv_MmsMediaType = 1;
  gs_CutMedia.selected = 0;
  mms1_9MediaScreen();
  ExpectGolden("mms_cut_picture");
  FillPage(0, kLcdWhite);
  gs_CutMedia.selected = 1;
  mms1_9MediaScreen();
  ExpectGolden("mms_cut_picture_error");
  // The entries point into copy and junk, so they are dropped before those vectors go out of
  // scope.
  gs_CutMedia = MmsCutMedia{};
}

// A picture folder whose thumbnails could not be read: each empty slot is
// drawn as the no-image icon in the icon's own size (the thumbnail size
// would read past the icon's bitmap).
TEST_F(MmsScreensGolden, PictureListWithoutThumbnailsShowsTheNoImageIcon) {
  MmsIconList* list = gp_MmsPictureList;
  // The loop variable is a reference to the pointer, so the assignment empties the shared array
  // itself and not a local copy.
  for (uint8_t*& slot : ga_MmsDefaultPicture) slot = nullptr;
  mms1_24IconListMenuInit(list, 0, 2, 2, 1, 0, 0, 0, 0);
  mms1_31PictureIconListMenuInitialize(list);
  // Pointers are compared, not pixels: an empty slot must be given the icon table's own bitmap.
  ASSERT_EQ(list->ap_RowImage[0], MmsIconTable[kMmsIconNoImage].bitmap);
  ASSERT_EQ(list->ap_RowImage[1], MmsIconTable[kMmsIconNoImage].bitmap);
  mms1_26IconListMenuView(list, 0, 0);
  ExpectGolden("mms_picture_list_no_thumbnails");
}

}  // namespace
