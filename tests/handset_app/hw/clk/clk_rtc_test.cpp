// The real-time clock: record form, year conversions, PMU registers 6 to 9
// and the handset's time of day. Counter values and weekdays were computed
// once with python3's datetime module and are kept as literals.
#include "handset_app/hw/clk/clk_rtc.h"

#include <sys/time.h>

#include <chrono>
#include <thread>

#include "handset_app/hw/clk/clk_defence.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;

// Pairs a counter in seconds from 1970, modulo 2^32, with the record it stands for. The record's
// year counts from 1900 for 50 and above (99 is 1999, 100 is 2000) and from 2000 below 50 (5 is
// 2005).
struct RecordCase {
  uint32_t counter;
  RtcRecord record;
};

// Rows sit on the edges: both sides of the turn of 2000, the first and last year a record can
// name, and 2^31, where a signed counter would overflow. 1950 lies 631152000 s before 1970, so its
// counter wraps to 4294967296 - 631152000 = 3663815296.
const RecordCase kRecords[] = {
    {946684800u, {0, 0, 0, 6, 1, 1, 100}},     // 2000-01-01 00:00:00, Saturday
    {946684799u, {59, 59, 23, 5, 31, 12, 99}},  // 1999-12-31 23:59:59
    {2524607940u, {0, 59, 23, 5, 31, 12, 49}},  // 2049-12-31 23:59:00
    {3663815296u, {0, 0, 0, 0, 1, 1, 50}},      // 1950-01-01 00:00:00, Sunday
    {1111062601u, {1, 30, 12, 4, 17, 3, 5}},    // 2005-03-17 12:30:01
    {2147483648u, {8, 14, 3, 2, 19, 1, 38}},    // 2038-01-19 03:14:08
};

// The weekday is compared too, so an expected record must carry the computed weekday even where
// the written one held 0.
bool Same(const RtcRecord& a, const RtcRecord& b) {
  return a.second == b.second && a.minute == b.minute && a.hour == b.hour &&
         a.weekday == b.weekday && a.day == b.day && a.month == b.month && a.year == b.year;
}

TEST(ClkRtcRecord, CounterAndRecordBothWays) {
  for (const RecordCase& c : kRecords) {
    RtcRecord r = clk_RecordFromCounter(c.counter);
    EXPECT_TRUE(Same(r, c.record)) << c.counter;
    RtcRecord written = c.record;
    written.weekday = 0;  // the weekday does not take part in a write
    EXPECT_EQ(clk_CounterFromRecord(written), c.counter) << c.counter;
  }
}

// These conversions are not the record's own year rule: 2000 becomes 0 here, while a record made
// from a counter holds 100. 255 passes unchanged both ways.
TEST(ClkRtcRecord, YearConversions) {
  struct Case {
    uint32_t full;
    uint8_t rtc;
  } to[] = {{1999, 99}, {2000, 0}, {2049, 49}, {1950, 50}, {255, 255}};
  for (const Case& c : to) EXPECT_EQ(clk_YearToRtc(c.full), c.rtc) << c.full;
  struct Back {
    uint8_t rtc;
    uint32_t full;
  } back[] = {{0, 2000}, {49, 2049}, {98, 2098}, {99, 1999}, {255, 255}};
  for (const Back& c : back) EXPECT_EQ(clk_YearFromRtc(c.rtc), c.full) << int(c.rtc);
  EXPECT_EQ(clk_RecordFullYear(100), 2000u);
  EXPECT_EQ(clk_RecordFullYear(49), 2049u);
  EXPECT_EQ(clk_RecordFullYear(50), 1950u);
}

// Fields out of range fall back to the lowest valid value: month 13 or 0 and day 0 or 32 become 1,
// hour 24 and minute 60 become 0. Second and weekday have no place in the packed value.
TEST(ClkRtcRecord, TimeAnswerValue) {
  struct Case {
    RtcRecord r;
    PackedDateTime want;
  } cases[] = {
      {{0, 30, 12, 4, 17, 3, 100}, clk_Make(2000, 3, 17, 12, 30)},
      {{0, 30, 12, 4, 17, 3, 99}, clk_Make(1999, 3, 17, 12, 30)},
      {{0, 59, 23, 4, 31, 12, 49}, clk_Make(2049, 12, 31, 23, 59)},
      {{0, 60, 24, 4, 0, 13, 5}, clk_Make(2005, 1, 1, 0, 0)},
      {{0, 0, 0, 4, 32, 0, 5}, clk_Make(2005, 1, 1, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(clk_PackedFromRtcRecord(c.r), c.want);
}

TEST(ClkRtcRecord, YearsOfBothCenturiesSurviveASetupAndAnAnswer) {
  for (uint32_t year : {1950u, 1999u, 2000u, 2049u}) {
    PackedDateTime v = clk_Make(year, 2, 28, 9, 15);
    RtcRecord r = clk_RtcRecordFromPacked(v);
    // A packed value has no seconds; the conversion puts in second 1, which drops out again on the
    // way back.
    EXPECT_EQ(r.second, 1);
    RtcRecord back = clk_RecordFromCounter(clk_CounterFromRecord(r));
    EXPECT_EQ(clk_PackedFromRtcRecord(back), v) << year;
  }
}

class ClkRtc : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    // pmu_IST opens the PMU handle once it runs (bounded real-time wait).
    for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Clock reads go through this handle, so a wait that ran out must end the test here.
    ASSERT_GE(pmu_Handle(), 0);
    DefenceRecorder::Clear();
  }
  DefenceRecorder recorder_;
};

TEST_F(ClkRtc, WriteGoesToTheRegistersAndTheTimeOfDay) {
  RtcRecord r{1, 30, 12, 0, 17, 3, 5};  // 2005-03-17 12:30:01
  ASSERT_EQ(clk_WriteRtc(r), 1);
  const uint32_t counter = 1111062601u;
  for (unsigned i = 0; i < kClkRtcRegisters; ++i) {
    // The lowest byte goes first: 1111062601 is 0x42397849, so the registers hold 0x49, 0x78,
    // 0x39, 0x42 in ascending order.
    EXPECT_EQ(plat::devices::PmuRegister(kClkRtcFirstRegister + static_cast<int>(i)),
              static_cast<uint8_t>(counter >> (8 * i)));
  }
  timeval tv{};
  ASSERT_EQ(plat::os::GetTimeOfDay(&tv), 0);
  EXPECT_NEAR(static_cast<double>(tv.tv_sec), counter, 5);
  RtcRecord back{};
  ASSERT_EQ(RTC_GetDateTime(&back), 1);
  // The weekday went in as 0 and comes back as 4, worked out from the counter.
  EXPECT_TRUE(Same(back, RtcRecord{1, 30, 12, 4, 17, 3, 5}));
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(ClkRtc, YearsOfBothCenturiesSurviveAWriteAndARead) {
  for (uint8_t year : {uint8_t{50}, uint8_t{99}, uint8_t{100}, uint8_t{0}, uint8_t{49}}) {
    RtcRecord r{0, 0, 9, 0, 28, 2, year};
    ASSERT_EQ(clk_WriteRtc(r), 1);
    RtcRecord back{};
    ASSERT_EQ(RTC_GetDateTime(&back), 1);
    // Years 0 and 100 both mean 2000 and share one counter, so either is read back as 100.
    EXPECT_EQ(back.year, year == 0 ? 100 : year) << int(year);
    EXPECT_EQ(back.day, 28);
  }
}

// A moment before 1970 is kept in the clock but cannot be the time of day:
// a non-blocking defence, and the PMU is written anyway.
TEST_F(ClkRtc, TimeOfDayRefusedIsNonBlocking) {
  RtcRecord r{0, 0, 0, 0, 1, 6, 60};  // 1960-06-01
  ASSERT_EQ(clk_WriteRtc(r), 1);
  const std::vector<DefenceRecorder::Report> want = {{DIN3_NO_BLOCKING, kClkDefSetTime}};
  EXPECT_EQ(DefenceRecorder::All(), want);
  RtcRecord back{};
  ASSERT_EQ(RTC_GetDateTime(&back), 1);
  EXPECT_EQ(back.year, 60);
  EXPECT_EQ(back.month, 6);
}

// The clock runs on the board clock, and a board powered up again starts
// from the handset's time of day.
TEST_F(ClkRtc, ClockRunsOnTheBoardClockFromTheTimeOfDay) {
  ASSERT_EQ(clk_WriteRtc(RtcRecord{1, 30, 12, 0, 17, 3, 5}), 1);  // 2005-03-17 12:30:01
  plat::board::Clock::Advance(61 * plat::board::kSeconds);
  RtcRecord r{};
  ASSERT_EQ(RTC_GetDateTime(&r), 1);
  // 12:30:01 plus 61 s is 12:31:02.
  EXPECT_TRUE(Same(r, RtcRecord{2, 31, 12, 4, 17, 3, 5}));

  // The thread holds the PMU handle, so it stops before the devices go and starts again only once
  // the new ones are registered.
  pmu_StopInterruptThread();
  plat::devices::UnregisterBoardDevices();
  timeval tv{};
  tv.tv_sec = 946684800;  // 2000-01-01 00:00:00
  ASSERT_EQ(plat::os::SetTimeOfDay(&tv), 0);
  std::string err;
  ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
  ASSERT_EQ(pmu_StartInterruptThread(), 0);
  for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(RTC_GetDateTime(&r), 1);
  EXPECT_EQ(r.year, 100);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.day, 1);
  // Minute and second are left out, as the clock may have moved on since it was registered.
  EXPECT_EQ(r.hour, 0);
}

// A failed read leaves the caller's record as it was.
TEST_F(ClkRtc, FailedReadLeavesTheRecord) {
  pmu_StopInterruptThread();  // closes the PMU handle
  // Non-zero values in every field would show a record that was cleared or partly filled.
  RtcRecord r{7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(RTC_GetDateTime(&r), 0);
  EXPECT_TRUE(Same(r, RtcRecord{7, 7, 7, 7, 7, 7, 7}));
}

}  // namespace
