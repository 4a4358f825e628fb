// Screen memory and the LCD: opening and mapping /dev/lcd, the flush of a
// page's rows with its refresh request, HSC's choice of the source page,
// the controls, and the screenshot of what the panel shows.
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/board/dev_io.h"
#include "platform/board/device.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/spawn.h"

namespace {

using handset_testing::DefenceRecorder;
using look_testing::LcdDevice;
using Ioctls = std::vector<std::pair<unsigned long, uint32_t>>;

// The tests call the lcd_ functions and then look at three things: the requests the device
// recorded, the frame memory read back with Frame(), and the picture on the panel. A flush touches
// all three, so a test can tell rows that were copied from pixels that were shown.
class LcdTest : public look_testing::ScreenFixture {
 protected:
  // Each page a picture of its own: pixel = page << 14 | y << 7 | x.
  static void NumberPages() {
    for (int p = 0; p < kLcdPages; ++p) {
      // The pixel index fills the low 14 bits (128 * 128 = 16384 pixels) and the page goes above
      // it: page 2 at x 10, y 5 holds 2 << 14 | 650, which is 0x828A.
      for (int i = 0; i < kLcdPagePixels; ++i) Page(p)[i] = static_cast<uint16_t>(p << 14 | i);
    }
  }
  // Reduces the recorded requests to pairs of request and value in the order sent, so that one
  // comparison checks number, order and contents.
  static Ioctls Requests() {
    Ioctls got;
    for (const auto& r : Lcd()->Requests()) got.emplace_back(r.request, r.value);
    return got;
  }
  // The single refresh request expected for a rectangle. Rows come before columns and all four
  // bounds are inclusive, while the flush calls take exclusive ends: x 10 to 30, y 5 to 8 is
  // expected as Refresh(5, 7, 10, 29).
  static Ioctls Refresh(int top, int bottom, int left, int right) {
    return {{LcdDevice::kRefresh, LcdDevice::RefreshWord(static_cast<uint8_t>(top), static_cast<uint8_t>(bottom),
                                                         static_cast<uint8_t>(left), static_cast<uint8_t>(right))}};
  }
  // Clears the init request once it has been checked, so later comparisons hold only what the test
  // itself caused. A failed ASSERT_EQ leaves this helper only; the calling test goes on.
  void Open() {
    lcd_OpenDevice();
    ASSERT_EQ(Requests(), (Ioctls{{LcdDevice::kInit, 1}}));
    Lcd()->ClearRequests();
  }
  // The mapped frame, read through a second mapping of the device.
  static std::vector<uint16_t> Frame() {
    int fd = plat_open(LcdDevice::kNode, O_RDWR);
    // MAP_SHARED makes this mapping see the same memory that the flush writes. The size is in
    // bytes here and in 16-bit pixels in the copy below.
    void* p = plat_mmap(nullptr, kLcdFrameBytes, PROT_READ, MAP_SHARED, fd, 0);
    // The pixels are copied out before the mapping is removed, so the result stays valid after
    // munmap.
    std::vector<uint16_t> out(static_cast<const uint16_t*>(p), static_cast<const uint16_t*>(p) + kLcdPagePixels);
    plat_munmap(p, kLcdFrameBytes);
    plat_close(fd);
    return out;
  }
};

TEST_F(LcdTest, OpeningSendsTheInitRequestAndMapsTheFrame) {
  DefenceRecorder defences;
  lcd_OpenDevice();
  std::vector<std::pair<plat::board::Op, unsigned long>> calls;
  for (const auto& c : Lcd()->Calls()) calls.emplace_back(c.op, c.request);
  // The init request goes out between open and mmap. That order is why a failed mapping, in the
  // next test, still leaves an init request behind.
  const std::vector<std::pair<plat::board::Op, unsigned long>> want = {
      {plat::board::Op::kOpen, 0}, {plat::board::Op::kIoctl, LcdDevice::kInit}, {plat::board::Op::kMmap, 0}};
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(Lcd()->GetState().initialised);
  EXPECT_TRUE(DefenceRecorder::All().empty());
  // The display calls of the hardware layer now reach the device.
  hs_Services<HsDisplayServices>().lcd_Control(kLcdControlLight, 1);
  EXPECT_TRUE(Lcd()->GetState().light);
}

TEST_F(LcdTest, OpenAndMapFailuresAreBlockingDefencesAndNothingIsShown) {
  DefenceRecorder defences;
  Lcd()->InjectFault(plat::board::Op::kOpen, 0, ENODEV);
  lcd_OpenDevice();
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{DIN3_BLOCKING, kLcdDefOpen}}));
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  lcd_Control(kLcdControlLight, 1);
  // After a failed open neither the flush nor the light control sends a request.
  EXPECT_TRUE(Requests().empty());

  DefenceRecorder::Clear();
  Lcd()->InjectFault(plat::board::Op::kMmap, 0, ENOMEM);
  // The open fault of the first half no longer applies: this second attempt gets through open and
  // init, as the requests below show, and stops at the mapping.
  lcd_OpenDevice();
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{DIN3_BLOCKING, kLcdDefMap}}));
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);  // no frame: nothing shown
  lcd_SetContrast(60);                            // the device itself is open
  EXPECT_EQ(Requests(), (Ioctls{{LcdDevice::kInit, 1}, {LcdDevice::kContrast, 60}}));
}

TEST_F(LcdTest, FlushCopiesWholeRowsAndShowsTheRectangle) {
  Open();
  NumberPages();
  struct Case {
    // The ends x1 and y1 are exclusive, as lcd_FlushRect takes them.
    uint16_t x0, y0, x1, y1;
    Ioctls want;  // empty: nothing copied, nothing sent
    // The rows of the frame expected to come from the flushed page; rows 0 means that the frame
    // keeps its earlier contents throughout.
    int first_row, rows;
  };
  const Case cases[] = {
      {0, 0, 128, 128, Refresh(0, 127, 0, 127), 0, 128},
      {10, 5, 30, 8, Refresh(5, 7, 10, 29), 5, 3},    // x 10, width 20, y 5, height 3
      {0, 0, 128, 160, Refresh(0, 127, 0, 127), 0, 128},  // ends clamped
      {100, 120, 300, 200, Refresh(120, 127, 100, 127), 120, 8},
      {127, 127, 128, 128, Refresh(127, 127, 127, 127), 127, 1},
      {10, 5, 10, 8, {}, 0, 0},    // empty
      {10, 9, 30, 8, {}, 0, 0},    // reversed
      {30, 5, 10, 8, {}, 0, 0},
      {128, 0, 130, 10, {}, 0, 0},  // starts off the screen
      {0, 128, 10, 130, {}, 0, 0},
  };
  for (const Case& c : cases) {
    Lcd()->ClearRequests();
    // The frame holds page 1 where the flush did not copy.
    CurWorkingScreen.store(1);
    // Fills the whole frame from page 1 first. Since the flush under test then takes page 2, each
    // sampled pixel tells by its page bits whether its row was copied.
    lcd_FlushRect(0, 0, kLcdWidth, kLcdHeight);
    // Drops the refresh of the preparing flush, which would otherwise be compared with the case's
    // own.
    Lcd()->ClearRequests();
    CurWorkingScreen.store(2);
    lcd_FlushRect(c.x0, c.y0, c.x1, c.y1);
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
    EXPECT_EQ(Requests(), c.want);
    const std::vector<uint16_t> frame = Frame();
    for (int y = 0; y < kLcdHeight; ++y) {
      // Only the row decides, never the column. For 10,5 - 30,8 rows 5 to 7 are copied over their
      // full width, although the refresh names columns 10 to 29 alone.
      const bool copied = y >= c.first_row && y < c.first_row + c.rows;
      const int page = copied ? 2 : 1;
      // Steps of 21 sample columns 0, 21, 42 and so on to 126, so a narrow rectangle is checked
      // both inside and outside its columns.
      for (int x = 0; x < kLcdWidth; x += 21) {
        ASSERT_EQ(frame[y * kLcdWidth + x], At(page, x, y)) << "row " << y << " column " << x;
      }
    }
  }
}

// A flush asked by another task during the MMI's screen update shows the
// update's end; the MMI's own flush is not held.
TEST_F(LcdTest, AFlushFromAnotherTaskWaitsForTheScreenUpdate) {
  Open();
  std::fill_n(Page(0), kLcdPagePixels, uint16_t{0x1111});
  // Declared outside the block on purpose. The destructor of a future from std::async waits for
  // its task, and inside the block that wait would come before the update ends, while the task
  // itself waits for that end.
  std::future<void> flushed;
  {
    const LcdScreenUpdate update;
    std::fill_n(Page(0), kLcdPagePixels, uint16_t{0x2222});
    // The thread that holds the update flushes without waiting; were it held too, the test would
    // hang here.
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    EXPECT_EQ(Frame()[0], 0x2222);
    std::fill_n(Page(0), kLcdPagePixels, uint16_t{0x3333});
    flushed = std::async(std::launch::async, [] { lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight); });
    // Gives the other thread time to reach its flush while the update is still open. Without the
    // pause it might start only after the block and the test would show nothing about waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::fill_n(Page(0), kLcdPagePixels, uint16_t{0x4444});
  }
  // Waited for after the block has ended the update, since the flush cannot finish before that.
  flushed.get();
  const std::vector<uint16_t> frame = Frame();
  // The first and the last pixel both carry the value written last, so the copy began after the
  // update and not at 0x3333.
  EXPECT_EQ(frame[0], 0x4444);
  EXPECT_EQ(frame[kLcdPagePixels - 1], 0x4444);
}

TEST_F(LcdTest, PanelShowsOnlyTheRefreshedColumns) {
  Open();
  NumberPages();
  lcd_FlushPage(3, 10, 5, 30, 8);
  const std::vector<uint16_t> panel = Lcd()->Panel();
  // Rows 4 and 8 frame the shown rows 5 to 7, so a refresh one row too large is noticed. Page 3
  // pixels have their top two bits set and cannot be mistaken for the 0 expected elsewhere.
  for (int y = 4; y <= 8; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      const bool shown = y >= 5 && y <= 7 && x >= 10 && x <= 29;
      ASSERT_EQ(panel[y * kLcdWidth + x], shown ? At(3, x, y) : 0) << x << "," << y;
    }
  }
}

// HSC's MOBI_LCD_INVALID_REQ: the message names the source page; the
// working page the MMI draws into stays as it was.
TEST_F(LcdTest, InvalidRequestTakesItsPageFromTheMessage) {
  Open();
  NumberPages();
  struct Case {
    int keep, page, working;
    int source;  // -1: nothing shown
  };
  // With keep 0 the message's page is shown. With keep 1 the working page is shown instead (page 2
  // asked, working 3: page 3), except for page 4, which is shown either way. Pages 5 and 255 show
  // nothing.
  const Case cases[] = {
      {0, 2, 0, 2}, {1, 2, 0, 0}, {1, 2, 3, 3}, {0, 4, 1, 4}, {1, 4, 1, 4}, {0, 0, 3, 0}, {0, 5, 0, -1},
      {0, 255, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep << " page " << c.page << " working " << c.working);
    Lcd()->ClearRequests();
    CurWorkingScreen.store(static_cast<uint8_t>(c.working));
    // The ends are exclusive here too: y 10 to 11 is the one row 10, expected as Refresh(10, 10,
    // 0, 127).
    hs_Services<HsDisplayServices>().lcd_RefreshArea(0, 10, 128, 11, c.keep, c.page);
    EXPECT_EQ(CurWorkingScreen.load(), c.working);
    if (c.source < 0) {
      EXPECT_TRUE(Requests().empty());
      continue;
    }
    EXPECT_EQ(Requests(), Refresh(10, 10, 0, 127));
    EXPECT_EQ(Lcd()->Panel()[10 * kLcdWidth + 7], At(c.source, 7, 10));
  }
}

TEST_F(LcdTest, ControlsAndContrast) {
  Open();
  struct Case {
    int code, value;
    Ioctls want;
  };
  // The light's value is reduced to 0 or 1, so 7 is sent as 1. Blank and unblank send 0 whatever
  // value is given (code 2 with 9), and codes 0 and 3 send nothing.
  const Case cases[] = {
      {4, 0, {{LcdDevice::kLight, 0}}}, {4, 7, {{LcdDevice::kLight, 1}}}, {3, 5, {}},
      {1, 0, {{LcdDevice::kBlank, 0}}}, {2, 9, {{LcdDevice::kUnblank, 0}}}, {0, 1, {}},
  };
  for (const Case& c : cases) {
    Lcd()->ClearRequests();
    lcd_Control(c.code, c.value);
    EXPECT_EQ(Requests(), c.want) << c.code << " " << c.value;
  }
  Lcd()->ClearRequests();
  lcd_SetContrast(65);
  lcd_UpdateArea(1, 2, 3, 4);  // shows without copying
  // The four arguments of lcd_UpdateArea enter the refresh word in the order given, as inclusive
  // bounds with no 1 taken off.
  EXPECT_EQ(Requests(), (Ioctls{{LcdDevice::kContrast, 65}, {LcdDevice::kRefresh, LcdDevice::RefreshWord(1, 2, 3, 4)}}));
  EXPECT_EQ(Lcd()->GetState().contrast, 65);
}

TEST_F(LcdTest, WorkingPageAndSelectors) {
  lcd_SetWorkingScreen(3);
  EXPECT_EQ(CurWorkingScreen.load(), 3);
  lcd_SetWorkingScreen(5);  // no such page
  EXPECT_EQ(CurWorkingScreen.load(), 3);
  // Pixels lie low byte first, so these bytes are the pixel 0x1234.
  const uint8_t pixel[2] = {0x34, 0x12};
  for (uint8_t selector : {0, 1, 2, 3, 4, 5, 7, 9}) {
    FillPage(0, 0), FillPage(1, 0), FillPage(2, 0), FillPage(3, 0), FillPage(4, 0);
    lcd_DrawImage(0, 0, 1, 1, 2, 16, 6, 0, pixel, selector);
    // Selectors 0 to 4 choose that page and make it the working page; the higher ones tried, 5, 7
    // and 9, fall back to page 0.
    const int page = selector <= 4 ? selector : 0;
    EXPECT_EQ(CurWorkingScreen.load(), page) << int{selector};
    EXPECT_EQ(At(page, 0, 0), 0x1234) << int{selector};
  }
  // The loop ended on selector 9 and so on page 0; had the selector been applied before the bitmap
  // was checked, the working page would now be 2.
  lcd_DrawImage(0, 0, 1, 1, 2, 16, 6, 0, nullptr, 2);  // no bitmap: nothing, the page stays
  EXPECT_EQ(CurWorkingScreen.load(), 0);
}

TEST_F(LcdTest, TextRasterModeFromOptionBits) {
  struct Case {
    uint16_t bits;
    bool run;
    int mode;
  };
  // With run set, bit 0x800 adds 32 to the mode found from the other bits: 0x8B0 gives 18 + 32 =
  // 50. Bits without a mode stay -1 and are not raised to 31 (0x820). Without run, 0x800 changes
  // nothing. Where 0xA0 and 0x400 meet, 0xA0 decides: 0x4A0 gives 17.
  const Case cases[] = {
      {0x00, false, 0},    {0x10, false, 4},    {0x40, false, 2},    {0x50, false, 4},
      {0xA0, false, 17},   {0xB0, false, 18},   {0x20, false, -1},   {0x30, false, -1},
      {0x480, false, 19},  {0x490, false, 20},  {0x400, false, -1},  {0x4A0, false, 17},
      {0x800, false, 0},   {0x800, true, 32},   {0x8B0, true, 50},   {0x820, true, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(lcd_TextRasterMode(c.bits, c.run), c.mode) << std::hex << c.bits;
}

TEST_F(LcdTest, FillScreenAndRefreshShowsPageZero) {
  Open();
  CurWorkingScreen.store(2);
  lcd_FillScreenAndRefresh(0xF800);
  EXPECT_EQ(Requests(), Refresh(0, 127, 0, 127));
  const std::vector<uint16_t> panel = Lcd()->Panel();
  EXPECT_EQ(panel.front(), 0xF800);
  EXPECT_EQ(panel.back(), 0xF800);
  // The fill goes to page 0 although page 2 is the working page, and page 2 must still be the
  // working page afterwards.
  EXPECT_EQ(CurWorkingScreen.load(), 2);
  // The start-up picture, through the hardware layer's call.
  std::vector<uint8_t> picture(kLcdFrameBytes);
  // Each pixel is its index's low byte under a high byte of 0x5A, low byte first: pixel 200 is the
  // bytes C8 5A, read as 0x5AC8.
  for (size_t i = 0; i < picture.size(); i += 2) picture[i] = static_cast<uint8_t>(i / 2), picture[i + 1] = 0x5A;
  lcd_SetStartupImage(picture.data());
  hs_Services<HsDisplayServices>().lcd_DrawStartImage();
  EXPECT_EQ(Lcd()->Panel()[200], 0x5A00 | 200);
  lcd_SetStartupImage(nullptr);
  // The value 1 is not painted as a colour here: the panel turns white, not 0x0001.
  lcd_FillScreenAndRefresh(1);  // without a picture: white
  EXPECT_EQ(Lcd()->Panel()[200], kLcdWhite);
}

TEST_F(LcdTest, ScreenshotWritesThePanelScaledUp) {
  Open();
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) At(0, x, y) = x < 64 ? 0xF800 : y < 64 ? 0x07E0 : 0x001F;
  }
  // A single odd pixel in the last corner shows whether scaling keeps the picture's edges in
  // place.
  At(0, 127, 127) = 0x1234;
  lcd_FlushPage(0, 0, 0, 128, 100);  // rows 100 on are not shown yet
  const std::string file = root_ + "/shot.png";
  const handset_testing::RunResult r =
      handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", file, "3"}, root_);
  ASSERT_EQ(r.status, 0) << r.err;
  plat::png::Picture565 shot;
  std::string err;
  ASSERT_TRUE(plat::png::ReadRgb565(file, &shot, &err)) << err;
  ASSERT_EQ(shot.width, 384);
  ASSERT_EQ(shot.height, 384);
  for (int y = 0; y < 384; y += 7) {
    for (int x = 0; x < 384; x += 5) {
      // Dividing by the scale 3 leads back to the screen pixel. Picture row 300 is the first of
      // screen row 100, which was not flushed and so is still 0.
      const uint16_t want = y / 3 >= 100 ? 0 : At(0, x / 3, y / 3);
      ASSERT_EQ(shot.pixels[y * 384 + x], want) << x << "," << y;
    }
  }
  lcd_FlushPage(0, 0, 100, 128, 128);
  ASSERT_EQ(handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", file}, root_).status, 0);
  ASSERT_TRUE(plat::png::ReadRgb565(file, &shot, &err)) << err;
  // Without a scale argument the picture is 512 wide, four picture pixels to a screen pixel.
  EXPECT_EQ(shot.width, 512);
  EXPECT_EQ(shot.pixels[511 * 512 + 511], 0x1234);
  // Screen pixel 127 covers picture pixels 508 to 511 both ways, so 508 is its first and 507
  // already belongs to the blue pixel 126.
  EXPECT_EQ(shot.pixels[508 * 512 + 508], 0x1234);
  EXPECT_EQ(shot.pixels[507 * 512 + 507], 0x001F);
  // Refusals: a bad scale, a file that cannot be written.
  EXPECT_EQ(handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", file, "0"}, root_).status, 2);
  // A file that cannot be written ends with status 1, apart from the 2 given for a bad argument.
  EXPECT_EQ(
      handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", root_ + "/no/such/dir.png"}, root_)
          .status,
      1);
}

// A shot asked for while the handset is still drawing is of the panel once
// it has stopped changing, not of a picture half-way.
TEST_F(LcdTest, AScreenshotIsOfThePanelOnceItIsStill) {
  Open();
  std::atomic<bool> drawn{false};
  std::thread drawing([&] {
    // Each step a picture of its own, as a screen drawn part by part.
    for (uint16_t i = 1; i <= 8; ++i) {
      // The steps give 0x0800 to 0x4000, none of them the final 0x001F, so a shot taken too early
      // is recognised by its colour. With the pauses the drawing lasts at least 480 ms.
      lcd_FillScreenAndRefresh(static_cast<uint16_t>(i << 11));
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    lcd_FillScreenAndRefresh(0x001F);
    drawn = true;
  });
  const std::string file = root_ + "/shot.png";
  const handset_testing::RunResult r =
      handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", file, "1"}, root_);
  // Joined before the first ASSERT: leaving the test with the thread still joinable would end the
  // program through std::terminate. The lambda also uses the local `drawn` by reference.
  drawing.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(drawn);
  plat::png::Picture565 shot;
  std::string err;
  ASSERT_TRUE(plat::png::ReadRgb565(file, &shot, &err)) << err;
  EXPECT_EQ(shot.pixels.front(), 0x001F);
  EXPECT_EQ(shot.pixels.back(), 0x001F);
}

TEST_F(LcdTest, ObsoleteEntryPointsOnlyWarn) {
  testing::internal::CaptureStdout();
  LCDWriteIndCl();
  LCDWriteDatCl();
  lcd_SetPixelArea();
  lcd_InitScreen();
  // The whole output is compared, so an extra line or another order fails as well.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: LCDWriteIndCl called\nWarning: LCDWriteDatCl called\nWarning: lcd_SetPixelArea called\n"
            "Warning: lcd_InitScreen called\n");
}

}  // namespace
