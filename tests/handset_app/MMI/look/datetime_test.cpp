// Date and time texts, the 12/24-hour conversion, the packed date/time,
// the repair of an unset date and the number-to-text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

// The setting is a global, so it is written on each call and no case depends on the one before it.
// The prefilled "unchanged" tells a formatter that wrote nothing from one that wrote an empty
// text.
std::string Date(const RtcDateRecord& d, uint8_t format, uint8_t setting) {
  gv_org_DateFormat = setting;
  char text[kLkDateTimeTextSize] = "unchanged";
  lk_FormatDate(text, &d, format);
  return text;
}

// The record comes by value, so the cases' own records stay as they are whatever the formatter
// does to this copy.
std::string Time(RtcTimeRecord t, uint8_t mode, uint8_t style, uint8_t setting = 0) {
  gv_org_TimeFormat = setting;
  char text[kLkDateTimeTextSize] = "unchanged";
  lk_FormatTime(text, &t, mode, style);
  return text;
}

TEST(DateTimeTest, DatesInTheThreeOrders) {
  // Formats 0 and 1 fix the order and ignore the setting, hence the 9. Format 2 asks the setting:
  // 0 puts the day first, 1 the year and 2 the month. A format or setting of 3 leaves the text
  // alone.
  const RtcDateRecord d{2007, 4, 3, 2};
  struct Case {
    uint8_t format, setting;
    const char* text;
  } const cases[] = {
      {0, 9, "03/04/2007"}, {1, 9, "2007/04/03"}, {2, 0, "03/04/2007"},
      {2, 1, "2007/04/03"}, {2, 2, "04/03/2007"}, {3, 0, "unchanged"}, {2, 3, "unchanged"},
  };
  for (const Case& c : cases) EXPECT_EQ(Date(d, c.format, c.setting), c.text) << int(c.format) << int(c.setting);
  // The year is padded to four digits, so 1 gives "0001".
  EXPECT_EQ(Date(RtcDateRecord{1, 12, 31, 0}, 1, 0), "0001/12/31");
  lk_FormatDate(nullptr, &d, 0);  // nothing written, nothing read
}

// Mode 0 is the 24-hour clock, mode 1 the 12-hour clock, and mode 2 follows the setting. On the
// 12-hour clock, styles 4 to 8 add the seconds without a colon: 21:05:07 becomes "9:0507PM".
TEST(DateTimeTest, TimesInTheNineStylesAndBothClocks) {
  const RtcTimeRecord afternoon{7, 5, 21, 0, 0};
  const RtcTimeRecord morning{59, 30, 9, 0, 0};
  struct Case {
    RtcTimeRecord time;
    uint8_t mode, style, setting;
    const char* text;
  } const cases[] = {
      {afternoon, 1, 0, 0, "9:05PM"},   {afternoon, 1, 1, 0, "9:05P"},    {afternoon, 1, 2, 0, "9:05pm"},
      {afternoon, 1, 3, 0, "9:05p"},    {afternoon, 1, 4, 0, "9:0507PM"}, {afternoon, 1, 5, 0, "9:0507PM"},
      {afternoon, 1, 6, 0, "9:0507P"},  {afternoon, 1, 7, 0, "9:0507pm"}, {afternoon, 1, 8, 0, "9:0507p"},
      {afternoon, 1, 9, 0, "unchanged"}, {afternoon, 0, 4, 0, "21:05:07"}, {afternoon, 0, 0, 0, "21:05"},
      {afternoon, 0, 7, 0, "21:05"},    {afternoon, 2, 0, 1, "9:05PM"},   {afternoon, 2, 0, 0, "21:05"},
      {afternoon, 3, 0, 0, "unchanged"}, {afternoon, 2, 0, 5, "unchanged"}, {morning, 1, 0, 0, "9:30AM"},
      {morning, 1, 8, 0, "9:3059a"},    {{0, 0, 0, 0, 0}, 1, 0, 0, "12:00AM"}, {{0, 0, 12, 0, 0}, 1, 0, 0, "12:00PM"},
      {{0, 15, 0, 0, 0}, 0, 0, 0, "00:15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Time(c.time, c.mode, c.style, c.setting), c.text)
        << int(c.time.hour) << " mode " << int(c.mode) << " style " << int(c.style);
  }
}

TEST(DateTimeTest, HoursConvertBetweenTheTwoForms) {
  struct Case {
    uint8_t hour;
    uint8_t hour12, pm;
  } const cases[] = {{0, 12, 0}, {1, 1, 0}, {11, 11, 0}, {12, 12, 1}, {13, 1, 1}, {23, 11, 1}};
  for (const Case& c : cases) {
    RtcTimeRecord t{0, 0, c.hour, 0, 0};
    lk_ConvertHour12(&t, 1);
    EXPECT_EQ(t.hour, c.hour12) << int(c.hour);
    EXPECT_EQ(t.pm, c.pm) << int(c.hour);
    EXPECT_EQ(t.hour12, 1);
    const RtcTimeRecord once = t;
    // Converting 13 gives 1 with pm set. Taking that 1 for a 24-hour value would clear pm and lose
    // the afternoon, so the hour12 mark must stop a second conversion.
    lk_ConvertHour12(&t, 1);  // already in 12-hour form
    EXPECT_EQ(std::memcmp(&t, &once, sizeof t), 0);
    lk_ConvertHour12(&t, 0);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.hour12, 0);
    // A form other than 0 or 1 leaves the hour as it is.
    lk_ConvertHour12(&t, 2);
    EXPECT_EQ(t.hour, c.hour);
  }
}

TEST(DateTimeTest, APackedDateTimeSplitsIntoBothRecords) {
  // Both records start full of ones, so a field the unpacking fails to write shows up below.
  RtcDateRecord d{1, 1, 1, 1};
  RtcTimeRecord t{1, 1, 1, 1, 1};
  lk_UnpackPackedDateTime(clk_Make(2026, 12, 28, 7, 45), &d, &t);
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 28);
  // The weekday is set to 0, not worked out: 28 December 2026 is a Monday, which lk_DayOfWeek
  // gives as 1.
  EXPECT_EQ(d.day_of_week, 0);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second + t.hour12 + t.pm, 0);
  char text[kLkDateTimeTextSize];
  lk_FormatHourMinute(text, &t);
  EXPECT_STREQ(text, "07:45");
}

TEST(DateTimeTest, WeekdaysFromTheCalendar) {
  EXPECT_EQ(lk_DayOfWeek(2026, 12, 28), 1);  // a Monday
  EXPECT_EQ(lk_DayOfWeek(2000, 1, 1), 6);
  EXPECT_EQ(lk_DayOfWeek(1752, 9, 14), 4);
}

// The sign is dropped, and digits above nine run on from '9' in ASCII: 10 is ':' and 15 is '?', so
// 0x2A reads "2:". The lowest int still prints its full magnitude.
TEST(DateTimeTest, NumbersToText) {
  char b[40];
  EXPECT_STREQ(itoa(-42, b), "42");
  EXPECT_STREQ(itoa(0, b), "0");
  EXPECT_STREQ(_itoa(0x2A, b, 16), "2:");
  EXPECT_STREQ(_itoa(0xF0, b, 16), "?0");
  EXPECT_STREQ(_itoa(5, b, 2), "101");
  EXPECT_STREQ(itoa(-2147483647 - 1, b), "2147483648");
}

TEST(DateTimeTest, TextsCompareAsSignedBytes) {
  EXPECT_EQ(lk_CompareText("abc", "abc"), 0);
  EXPECT_EQ(lk_CompareText("ab", "abc"), -1);
  EXPECT_EQ(lk_CompareText("abd", "abc"), 1);
  // As a signed byte 0xE9 is -23, which sorts below 'a' at 97; an unsigned comparison would give
  // 1.
  EXPECT_EQ(lk_CompareText("\xE9", "a"), -1);
}

// The clock process is a recorder on a small kernel.
using Clk = handset_testing::RecordingTask<1, PID_CLK>;

TEST(DateTimeTest, AnUnsetDateIsRepairedAndTheClockSetOnce) {
  handset_testing::MessageRecorder::Get().Clear();
  RtkTaskDefinition tasks[2];
  tasks[0] = {"DtTst0", 1, 4096, nullptr, 0xFD, 0xFF};
  tasks[1] = Clk::Definition("DtTstClk");
  RtkProcessIndex index[kRtkLiveProcessCount] = {};
  Clk::Place(index);
  RtkInitWithTables(handset_testing::KernelTables(tasks, index));

  RtcDateRecord set{2007, 4, 5, 4};
  RtcValidateDate(&set);
  // Month 0 is no calendar month. The repair replaces the whole date, so the usable day 5 becomes
  // 1 as well.
  RtcDateRecord unset{2007, 0, 5, 0};
  RtcValidateDate(&unset);
  EXPECT_EQ(unset.year, kLkRepairYear);
  EXPECT_EQ(unset.month, 1);
  EXPECT_EQ(unset.day, 1);
  EXPECT_EQ(unset.day_of_week, 4);
  {
    // The clock task records the message on its own, so the test has to wait for it.
    const auto clk = handset_testing::MessageRecorder::Get().WaitUntil([](const auto& got) { return !got.empty(); });
    ASSERT_EQ(clk.size(), 1u);
    ClkTimeSetupReq req;
    ASSERT_EQ(clk[0].bytes.size(), sizeof req);
    std::memcpy(&req, clk[0].bytes.data(), sizeof req);
    EXPECT_EQ(req.header.op, MOBI_CLK_TIME_DATE_SETUP_REQ);
    EXPECT_EQ(RtkPidOf(req.header.tx), PID_MMI);
    // The time bits are masked out, so only the date of the request is compared.
    EXPECT_EQ(req.value & ~kClkTimeBits, clk_Make(2004, 1, 1, 0, 0));
    EXPECT_EQ(req.offset, 0);
  }
  RtkStop();
}

}  // namespace
