// Packed date and time. The expected dates of the tables were computed once
// with python3's datetime module (weekday(), timedelta, tm_yday, and week
// numbers from the day of the year and the weekday of 1 January) and are
// kept here as literals.
#include "handset_app/hw/date/clk_date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;

// Plain wide fields, so the tables can hold values no date may have, such as month 13 or minute
// 60. The same type also describes an interval, where the fields are amounts: {0, 0, 20, 3, 0} is
// 20 days and 3 hours.
struct Ymdhm {
  uint32_t y, mo, d, h, mi;
};

// Packs without checking, which the validity and error tests rely on to make malformed dates.
PackedDateTime P(const Ymdhm& t) { return clk_Make(t.y, t.mo, t.d, t.h, t.mi); }

// Prints the fields as they are, valid or not, so a failed comparison shows two readable dates and
// not two packed numbers.
std::string Show(PackedDateTime v) {
  char b[64];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u", clk_Year(v), clk_Month(v), clk_Day(v),
                clk_Hour(v), clk_Minute(v));
  return b;
}

class ClkDate : public ::testing::Test {
 protected:
  // The list of reports is shared by the tests, so it is emptied here; checks for an empty list or
  // for exactly one report would otherwise count those of an earlier test.
  void SetUp() override { DefenceRecorder::Clear(); }
  DefenceRecorder recorder_;
};

// Both values fall on the same day, at 12:30 and 08:00: with the time one is later, by date they
// are equal. The last day of 2004 is earlier than 17 March 2005 although its month, day and time
// are all larger, so the year has to weigh most.
TEST_F(ClkDate, ComparesAsUnsignedAndDatesWithoutTime) {
  PackedDateTime a = clk_Make(2005, 3, 17, 12, 30);
  PackedDateTime b = clk_Make(2005, 3, 17, 8, 0);
  EXPECT_EQ(clk_ComparePackedDateTime(a, b), kClkLater);
  EXPECT_EQ(clk_ComparePackedDateTime(b, a), kClkEarlier);
  EXPECT_EQ(clk_ComparePackedDate(a, b), kClkEqual);
  EXPECT_EQ(clk_ComparePackedDate(clk_Make(2004, 12, 31, 23, 59), b), kClkEarlier);
  ClkDateRecord r{2005, 3, 17, 12, 30};
  EXPECT_EQ(clk_PackDateTime(r), a);
}

// 1900 and 2100 can be divided by 100 but not by 400 and have no 29 February; 2000 and 2400 have
// one. The other cases take one field just past its border: month 0 and 13, day 0, hour 24 and
// minute 60.
TEST_F(ClkDate, ValidityFollowsTheGregorianLeapRule) {
  struct Case {
    Ymdhm t;
    int valid;
  } cases[] = {
      {{2000, 2, 29, 0, 0}, 1}, {{1900, 2, 29, 0, 0}, 0}, {{2004, 2, 29, 23, 59}, 1},
      {{2005, 2, 29, 0, 0}, 0}, {{2005, 4, 31, 0, 0}, 0}, {{2005, 0, 1, 0, 0}, 0},
      {{2005, 13, 1, 0, 0}, 0}, {{2005, 1, 0, 0, 0}, 0},  {{2005, 1, 1, 24, 0}, 0},
      {{2005, 1, 1, 0, 60}, 0}, {{2100, 2, 29, 0, 0}, 0}, {{2400, 2, 29, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    PackedDateTime v = P(c.t);
    EXPECT_EQ(clk_IsValidPackedDateTime(&v), c.valid) << Show(v);
  }
}

// The dates lie at the ends of the range and around leap days. In 1900, 28 February is a Wednesday
// (2) and 1 March a Thursday (3), which would fail if that year were treated as a leap year.
TEST_F(ClkDate, DayOfWeekMatchesTheCalendar) {
  struct Case {
    Ymdhm t;
    int weekday;  // 0 = Monday
  } cases[] = {
      {{2000, 1, 1, 0, 0}, 5},  {{1900, 1, 1, 0, 0}, 0},   {{1900, 2, 28, 0, 0}, 2},
      {{1900, 3, 1, 0, 0}, 3},  {{2004, 2, 29, 0, 0}, 6},  {{2099, 12, 31, 0, 0}, 3},
      {{2024, 2, 29, 0, 0}, 3}, {{2005, 1, 1, 0, 0}, 5},   {{1999, 12, 31, 0, 0}, 4},
      {{2099, 1, 1, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    PackedDateTime v = P(c.t);
    EXPECT_EQ(clk_GetDayOfWeek(&v), c.weekday) << Show(v);
  }
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// The year 2100 is past the supported range. The call still returns a number, here 5, so a caller
// learns of the error from the report and not from the result.
TEST_F(ClkDate, DayOfWeekOutsideItsRangeIsANonBlockingClockError) {
  PackedDateTime v = clk_Make(2100, 3, 1, 0, 0);
  EXPECT_EQ(clk_GetDayOfWeek(&v), (1 + 4) % 7);
  ASSERT_EQ(DefenceRecorder::All().size(), 1u);
  EXPECT_EQ(DefenceRecorder::All()[0],
            DefenceRecorder::Report(DIN3_NO_BLOCKING, 0x6E000000u | kClkErrDayOfWeek));
}

// Each carry has its case: one minute turns over hour, day, month and year at the end of 2004, and
// 31 January plus 30 days crosses all of February 2005 to reach 2 March. Years and months carry
// too: November 2004 plus 1 year and 2 months is January 2006.
TEST_F(ClkDate, AddIntervalCarries) {
  struct Case {
    Ymdhm start;
    Ymdhm interval;
    Ymdhm want;
  } cases[] = {
      {{2004, 12, 31, 23, 59}, {0, 0, 0, 0, 1}, {2005, 1, 1, 0, 0}},
      {{2000, 2, 28, 0, 0}, {0, 0, 1, 0, 0}, {2000, 2, 29, 0, 0}},
      {{1900, 2, 28, 0, 0}, {0, 0, 1, 0, 0}, {1900, 3, 1, 0, 0}},
      {{2000, 2, 28, 23, 30}, {0, 0, 0, 0, 45}, {2000, 2, 29, 0, 15}},
      {{2005, 1, 31, 12, 0}, {0, 0, 30, 0, 0}, {2005, 3, 2, 12, 0}},
      {{2023, 12, 15, 22, 0}, {0, 0, 20, 3, 0}, {2024, 1, 5, 1, 0}},
      {{2024, 2, 1, 0, 0}, {0, 0, 29, 0, 0}, {2024, 3, 1, 0, 0}},
      {{2004, 11, 30, 6, 0}, {1, 2, 0, 0, 0}, {2006, 1, 30, 6, 0}},
  };
  for (const Case& c : cases) {
    PackedDateTime v = P(c.start);
    clk_AddInterval(P(c.interval), &v);
    EXPECT_EQ(Show(v), Show(P(c.want))) << Show(P(c.start));
  }
}

// Borrowing needs the length of the month before. 1 March less one minute is 29 February in 2000
// but 28 February in 1900, and 10 March 2004 less 30 days goes back 10 days to 29 February and 20
// more to the 9th.
TEST_F(ClkDate, SubtractBorrows) {
  // Selects the function under test, as days, hours and minutes each have their own.
  enum { kDays, kHours, kMinutes };
  struct Case {
    Ymdhm start;
    int what;
    uint32_t n;
    Ymdhm want;
  } cases[] = {
      {{2000, 3, 1, 0, 0}, kMinutes, 1, {2000, 2, 29, 23, 59}},
      {{1900, 3, 1, 0, 0}, kMinutes, 1, {1900, 2, 28, 23, 59}},
      {{2005, 1, 1, 0, 0}, kMinutes, 1, {2004, 12, 31, 23, 59}},
      {{2005, 1, 1, 5, 0}, kHours, 6, {2004, 12, 31, 23, 0}},
      {{2001, 3, 1, 8, 0}, kDays, 30, {2001, 1, 30, 8, 0}},
      {{2004, 3, 15, 8, 0}, kDays, 15, {2004, 2, 29, 8, 0}},
      {{2004, 3, 10, 8, 0}, kDays, 30, {2004, 2, 9, 8, 0}},
  };
  for (const Case& c : cases) {
    PackedDateTime v = P(c.start);
    if (c.what == kDays) clk_SubtractDays(c.n, &v);
    if (c.what == kHours) clk_SubtractHours(c.n, &v);
    if (c.what == kMinutes) clk_SubtractMinutes(c.n, &v);
    EXPECT_EQ(Show(v), Show(P(c.want))) << Show(P(c.start)) << " - " << c.n;
  }
}

// 31 March less one month would be 31 February, so the day is cut to 28. 10 February less three
// months passes the turn of the year and keeps its day.
TEST_F(ClkDate, SubtractMonthsKeepsTheDayInTheMonthAndTheTime) {
  PackedDateTime v = clk_Make(2005, 3, 31, 7, 45);
  clk_SubtractMonths(1, &v);
  EXPECT_EQ(Show(v), Show(clk_Make(2005, 2, 28, 7, 45)));
  v = clk_Make(2005, 2, 10, 7, 45);
  clk_SubtractMonths(3, &v);
  EXPECT_EQ(Show(v), Show(clk_Make(2004, 11, 10, 7, 45)));
}

// Each field is moved to its nearest border: month 15 to 12, day 0 to 1, hour 31 to 23 and minute
// 63 to 59. The second value shows that the day's upper border depends on the month.
TEST_F(ClkDate, NormaliseForcesTheValidRange) {
  PackedDateTime v = clk_Make(2005, 15, 0, 31, 63);
  clk_NormalisePackedDateTime(&v);
  EXPECT_EQ(Show(v), Show(clk_Make(2005, 12, 1, 23, 59)));
  v = clk_Make(2005, 2, 31, 0, 0);
  clk_NormalisePackedDateTime(&v);
  EXPECT_EQ(Show(v), Show(clk_Make(2005, 2, 28, 0, 0)));
}

// From the last day of 1999 to the first of 2001 is one day plus the 366 of the leap year 2000, so
// 367.
TEST_F(ClkDate, DaysAndIntervalsBetween) {
  struct Case {
    Ymdhm a, b;
    int days;
  } cases[] = {
      {{2004, 1, 1, 0, 0}, {2005, 1, 1, 0, 0}, 366},
      {{2005, 2, 10, 0, 0}, {2005, 2, 20, 0, 0}, 10},
      {{2000, 1, 31, 0, 0}, {2000, 3, 1, 0, 0}, 30},
      {{1999, 12, 31, 0, 0}, {2001, 1, 1, 0, 0}, 367},
  };
  for (const Case& c : cases) EXPECT_EQ(clk_DaysBetween(P(c.a), P(c.b)), c.days);

  // A year in an interval counts as 365 days: the 366 days of 2004 come out as one year and one
  // day.
  EXPECT_EQ(clk_IntervalBetween(clk_Make(2004, 1, 1, 0, 0), clk_Make(2005, 1, 1, 0, 0)),
            clk_Make(1, 0, 1, 0, 0));
  EXPECT_EQ(clk_IntervalBetween(clk_Make(2005, 3, 1, 10, 30), clk_Make(2005, 3, 2, 10, 0)),
            clk_Make(0, 0, 0, 23, 30));
  EXPECT_TRUE(DefenceRecorder::All().empty());

  // A start after the end gives 0 and a report. It follows the check for an empty list, which
  // would fail after it.
  EXPECT_EQ(clk_DaysBetween(clk_Make(2005, 1, 2, 0, 0), clk_Make(2005, 1, 1, 0, 0)), 0);
  EXPECT_TRUE(DefenceRecorder::Reported(0x6E000000u | kClkErrDaysBetween));
}

// The time between the first two dates is added to the third: 25 February 2004 23:00 plus 10 days
// is 6 March 23:00, as 2004 has a 29 February, and two hours more make 7 March 01:00. With the
// first two in the wrong order the result is 0 and a report.
TEST_F(ClkDate, ShiftByInterval) {
  // Ten days and two hours, moved to the end of February of a leap year.
  PackedDateTime c = clk_ShiftByInterval(clk_Make(2005, 1, 1, 0, 0), clk_Make(2005, 1, 11, 2, 0),
                                         clk_Make(2004, 2, 25, 23, 0));
  EXPECT_EQ(Show(c), Show(clk_Make(2004, 3, 7, 1, 0)));
  EXPECT_EQ(clk_ShiftByInterval(clk_Make(2005, 1, 2, 0, 0), clk_Make(2005, 1, 1, 0, 0),
                                clk_Make(2004, 2, 25, 23, 0)),
            0u);
  EXPECT_TRUE(DefenceRecorder::Reported(0x6E000000u | kClkErrShift));
}

TEST_F(ClkDate, TimeZoneOffsets) {
  // Offsets count quarters of an hour and the flag marks those west of UTC: 22 is +05:30 and 20
  // with the flag is -05:00.
  UtcOffset india = clk_MakeOffset(false, 22);
  UtcOffset newyork = clk_MakeOffset(true, 20);
  PackedDateTime v = clk_Make(2004, 12, 31, 20, 0);
  EXPECT_EQ(Show(clk_ApplyTimeZoneOffset(india, v)), Show(clk_Make(2005, 1, 1, 1, 30)));
  EXPECT_EQ(Show(clk_RemoveTimeZoneOffset(india, clk_Make(2005, 1, 1, 1, 30))), Show(v));
  EXPECT_EQ(Show(clk_ApplyTimeZoneOffset(newyork, clk_Make(2005, 3, 1, 2, 0))),
            Show(clk_Make(2005, 2, 28, 21, 0)));
  EXPECT_EQ(clk_ValueApplyTimeZoneOffset(v, india), clk_ApplyTimeZoneOffset(india, v));
  // The result is the second offset less the first: from -20 to +22 is 42 quarters, and with the
  // arguments exchanged the same number with the flag set.
  EXPECT_EQ(clk_OffsetDifference(newyork, india), clk_MakeOffset(false, 42));
  EXPECT_EQ(clk_OffsetDifference(india, newyork), clk_MakeOffset(true, 42));
  EXPECT_EQ(clk_OffsetDifference(clk_MakeOffset(true, 4), clk_MakeOffset(true, 8)),
            clk_MakeOffset(true, 4));
  // 49 quarters west is more than the 12 hours allowed, so the result is 0. Unlike applying such
  // an offset, this leaves no report.
  EXPECT_EQ(clk_OffsetDifference(clk_MakeOffset(true, 49), india), 0u);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(ClkDate, DayAndWeekOfYear) {
  struct Day {
    Ymdhm t;
    int day;
  } days[] = {{{2000, 12, 31, 0, 0}, 366}, {{2001, 12, 31, 0, 0}, 365},
              {{2004, 3, 1, 0, 0}, 61},    {{1900, 3, 1, 0, 0}, 60},
              {{2005, 1, 1, 0, 0}, 1}};
  for (const Day& c : days) {
    PackedDateTime v = P(c.t);
    EXPECT_EQ(clk_GetDayOfYear(&v), c.day) << Show(v);
  }
  // In mode 1 the week that holds 1 January is week 1, however short. In mode 0 week 1 begins on
  // the year's first day of the chosen weekday, and days before it belong to the last week of the
  // year before. So 1 January 2005, a Saturday, with weeks from Monday is week 1 in mode 1 and
  // week 52 in mode 0.
  struct Week {
    Ymdhm t;
    int mode, first, week;
  } weeks[] = {
      {{2005, 1, 1, 0, 0}, 0, 0, 52},  {{2005, 1, 1, 0, 0}, 1, 0, 1},
      {{2005, 1, 3, 0, 0}, 1, 0, 2},   {{2005, 1, 9, 0, 0}, 1, 0, 2},
      {{2005, 1, 10, 0, 0}, 1, 0, 3},  {{2000, 12, 31, 0, 0}, 1, 0, 53},
      {{2000, 12, 31, 0, 0}, 0, 0, 52}, {{2004, 12, 31, 0, 0}, 0, 0, 52},
      {{2012, 12, 31, 0, 0}, 1, 6, 53}, {{2006, 1, 1, 0, 0}, 0, 6, 1},
      {{2006, 1, 1, 0, 0}, 0, 0, 52},  {{2017, 12, 31, 0, 0}, 1, 0, 53},
      {{2020, 12, 31, 0, 0}, 1, 2, 53},
  };
  for (const Week& c : weeks) {
    PackedDateTime v = P(c.t);
    EXPECT_EQ(clk_GetWeekOfYear(&v, c.mode, c.first), c.week)
        << Show(v) << " mode " << c.mode << " first " << c.first;
  }
  // The year is the number 98 and not 1998, so it is out of range: the result is 0, which no real
  // day of the year can be, with a report.
  PackedDateTime early = clk_Make(98, 1, 1, 0, 0);
  EXPECT_EQ(clk_GetDayOfYear(&early), 0);
  EXPECT_TRUE(DefenceRecorder::Reported(0x6E000000u | kClkErrDayOfYear));
}

TEST_F(ClkDate, ParseIsoDateTime) {
  // Supplies what a short text leaves out: "17T1230" takes year and month from here, "0417T08" the
  // year, and "991231T2359" the century, which makes it 2099. Without it a missing year gives a
  // result of its own with year 0, while a lone day is invalid.
  const PackedDateTime ref = clk_Make(2005, 3, 1, 9, 0);
  struct Case {
    const char* text;
    bool with_ref;
    int result;
    Ymdhm want;
    // 1 when the text has no closing Z, so the time is local; 0 for UTC.
    uint8_t local;
  } cases[] = {
      {"20050317T1230Z", false, CLK_ISO_OK, {2005, 3, 17, 12, 30}, 0},
      {"2005-03-17T12:30Z", false, CLK_ISO_OK, {2005, 3, 17, 12, 30}, 0},
      {"2005-03-17T12:30:45", false, CLK_ISO_OK, {2005, 3, 17, 12, 30}, 1},
      {"20050317T123045", false, CLK_ISO_OK, {2005, 3, 17, 12, 30}, 1},
      {"20040229T23", false, CLK_ISO_OK, {2004, 2, 29, 23, 0}, 1},
      {"17T1230", true, CLK_ISO_OK, {2005, 3, 17, 12, 30}, 1},
      {"0417T08", true, CLK_ISO_OK, {2005, 4, 17, 8, 0}, 1},
      {"04-17T08:15", true, CLK_ISO_OK, {2005, 4, 17, 8, 15}, 1},
      {"991231T2359", true, CLK_ISO_OK, {2099, 12, 31, 23, 59}, 1},
      {"99-12-31T23:59Z", true, CLK_ISO_OK, {2099, 12, 31, 23, 59}, 0},
      {"0417T08", false, CLK_ISO_NO_REFERENCE, {0, 4, 17, 8, 0}, 1},
      {"17T1230", false, CLK_ISO_INVALID, {}, 0},
      {"20050229T1200", false, CLK_ISO_INVALID, {}, 0},
      {"19000229T1200", false, CLK_ISO_INVALID, {}, 0},
      {"20051317T1200", false, CLK_ISO_INVALID, {}, 0},
      {"20050317T2500", false, CLK_ISO_INVALID, {}, 0},
      {"20050317T1260", false, CLK_ISO_INVALID, {}, 0},
      {"T1230", false, CLK_ISO_SYNTAX, {}, 0},
      {"20050317", false, CLK_ISO_SYNTAX, {}, 0},
      {"2005031xT1230", false, CLK_ISO_SYNTAX, {}, 0},
      {"2005-03/17T12:30", false, CLK_ISO_SYNTAX, {}, 0},
      {"2005-03-17T1230", false, CLK_ISO_SYNTAX, {}, 0},
      {"20050317T12:30", false, CLK_ISO_SYNTAX, {}, 0},
      {"20050317T123", false, CLK_ISO_SYNTAX, {}, 0},
      {"20050317T", false, CLK_ISO_SYNTAX, {}, 0},
      {"2005-03-17T12:30:45.5Z", false, CLK_ISO_SYNTAX, {}, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start with values that no case expects, so a write on a refused text cannot go
    // unnoticed.
    const PackedDateTime before = clk_Make(1999, 9, 9, 9, 9);
    PackedDateTime v = before;
    uint8_t local = 7;
    uint32_t len = static_cast<uint32_t>(std::strlen(c.text));
    int r = clk_ParseIsoDateTime(c.text, &len, c.with_ref ? &ref : nullptr, &v, &local);
    EXPECT_EQ(r, c.result) << c.text;
    if (c.result == CLK_ISO_OK || c.result == CLK_ISO_NO_REFERENCE) {
      EXPECT_EQ(Show(v), Show(P(c.want))) << c.text;
      EXPECT_EQ(local, c.local) << c.text;
    } else {
      EXPECT_EQ(v, before) << c.text;  // a malformed date leaves the value
      EXPECT_EQ(local, 7) << c.text;
    }
  }
  uint32_t len = 3;
  PackedDateTime v = 0;
  uint8_t local = 0;
  // Missing pointers are answered by the result code alone; the list of reports must still be
  // empty after them.
  EXPECT_EQ(clk_ParseIsoDateTime(nullptr, &len, nullptr, &v, &local), CLK_ISO_NULL);
  EXPECT_EQ(clk_ParseIsoDateTime("17T12", &len, nullptr, nullptr, &local), CLK_ISO_NULL);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// Minutes are turned into quarters: 05:30 is 22, while 05:20 is 21 and a third, so it is cut to 21
// and marked inexact. The limits are +14 and -12 hours.
TEST_F(ClkDate, ParseUtcOffset) {
  struct Case {
    const char* text;
    int result;
    UtcOffset want;
  } cases[] = {
      {"+05:30", CLK_ISO_OK, clk_MakeOffset(false, 22)},
      {"+05:20", CLK_ISO_INEXACT, clk_MakeOffset(false, 21)},
      {"-0500", CLK_ISO_OK, clk_MakeOffset(true, 20)},
      {"+14", CLK_ISO_OK, clk_MakeOffset(false, 56)},
      {"-12", CLK_ISO_OK, clk_MakeOffset(true, 48)},
      {"+00", CLK_ISO_OK, 0},
      {"+15", CLK_ISO_INVALID, clk_MakeOffset(true, 1)},
      {"-13", CLK_ISO_INVALID, clk_MakeOffset(true, 1)},
      {"05:30", CLK_ISO_SYNTAX, 0},
      {"+05-30", CLK_ISO_SYNTAX, 0},
      {"+0a30", CLK_ISO_SYNTAX, 0},
      {"+5", CLK_ISO_SYNTAX, 0},
  };
  for (const Case& c : cases) {
    // Tells two failures apart: an offset out of range leaves this value, a syntax error writes 0.
    UtcOffset o = clk_MakeOffset(true, 1);
    uint32_t len = static_cast<uint32_t>(std::strlen(c.text));
    EXPECT_EQ(clk_ParseUtcOffset(c.text, &len, &o), c.result) << c.text;
    EXPECT_EQ(o, c.want) << c.text;
  }
  EXPECT_TRUE(DefenceRecorder::All().empty());
  uint32_t len = 3;
  EXPECT_EQ(clk_ParseUtcOffset("+01", &len, nullptr), CLK_ISO_NULL);
  EXPECT_TRUE(DefenceRecorder::Reported(0x6E000000u | kClkErrParseOffset));
}

// The packed value has no seconds, so the text ends in 00, followed by Z for UTC; hence the
// lengths 16 and 15. An invalid date or offset is still written out next to its error code, so the
// buffer is filled in those cases too.
TEST_F(ClkDate, FormatIsoTextAndOffset) {
  char buf[kClkIsoTextSize];
  uint32_t len = 0;
  PackedDateTime v = clk_Make(2005, 3, 17, 12, 30);
  EXPECT_EQ(clk_FormatIsoDateTime(&v, 0, buf, &len), CLK_ISO_OK);
  EXPECT_STREQ(buf, "20050317T123000Z");
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(clk_FormatIsoDateTime(&v, 1, buf, &len), CLK_ISO_OK);
  EXPECT_STREQ(buf, "20050317T123000");
  EXPECT_EQ(len, 15u);
  PackedDateTime bad = clk_Make(2005, 2, 30, 12, 30);
  EXPECT_EQ(clk_FormatIsoDateTime(&bad, 1, buf, &len), CLK_ISO_INVALID);
  EXPECT_STREQ(buf, "20050230T123000");

  char obuf[kClkOffsetTextSize];
  UtcOffset west = clk_MakeOffset(true, 22);
  EXPECT_EQ(clk_FormatUtcOffset(&west, obuf, &len), CLK_ISO_OK);
  EXPECT_STREQ(obuf, "-0530");
  EXPECT_EQ(len, 5u);
  UtcOffset far = clk_MakeOffset(true, 49);
  // The length pointer may be null here. 49 quarters are 12:15, one step past the western limit.
  EXPECT_EQ(clk_FormatUtcOffset(&far, obuf, nullptr), CLK_ISO_INVALID);
  EXPECT_STREQ(obuf, "-1215");
  EXPECT_TRUE(DefenceRecorder::All().empty());
  EXPECT_EQ(clk_FormatIsoDateTime(nullptr, 0, buf, &len), CLK_ISO_NULL);
  EXPECT_TRUE(DefenceRecorder::Reported(0x6E000000u | kClkErrFormatIso));
}

// Each field is a string of its own at a fixed place in the buffer, without leading zeros. The
// trip to strings and back must give the same packed value, whether it goes straight or by way of
// a record.
TEST_F(ClkDate, FieldStrings) {
  char buf[kClkFieldStringSize];
  PackedDateTime v = clk_Make(2005, 3, 17, 9, 5);
  clk_PackedToFieldString(&v, buf);
  EXPECT_STREQ(buf + kClkFieldYear, "2005");
  EXPECT_STREQ(buf + kClkFieldMonth, "3");
  EXPECT_STREQ(buf + kClkFieldMinute, "5");
  PackedDateTime back = 0;
  EXPECT_EQ(clk_PackedFromFieldString(buf, &back), 1);
  EXPECT_EQ(back, v);
  EXPECT_EQ(clk_IsValidFieldString(buf), 1);
  ClkDateRecord r{};
  clk_FieldStringToRecord(buf, &r);
  EXPECT_EQ(clk_PackDateTime(r), v);

  // Fields too wide for their bits become all ones.
  ClkDateRecord wide{5000, 20, 3, 1, 2};
  clk_RecordToFieldString(&wide, buf);
  EXPECT_EQ(clk_PackedFromFieldString(buf, &back), 0);
  EXPECT_EQ(clk_Year(back), kClkYearMask);
  EXPECT_EQ(clk_Month(back), kClkMonthMask);
  EXPECT_EQ(clk_IsValidFieldString(buf), 0);
  EXPECT_EQ(clk_IsValidDateRecord(&wide), 0);
  ClkDateRecord leap{2000, 2, 29, 23, 59};
  EXPECT_EQ(clk_IsValidDateRecord(&leap), 1);
  leap.year = 1900;
  EXPECT_EQ(clk_IsValidDateRecord(&leap), 0);
}

// The guard follows the text directly and holds a known pattern, so a write past the end would
// change it. 255 has three digits and is written as 99, and 65535 as 9999, which keeps each field
// within its place.
TEST_F(ClkDate, RecordFieldsNeverWritePastTheFieldString) {
  struct {
    char text[kClkFieldStringSize];
    char guard[8];
  } out;
  std::memset(&out, 'G', sizeof out);
  ClkDateRecord huge{65535, 255, 255, 255, 255};
  clk_RecordToFieldString(&huge, out.text);
  EXPECT_EQ(std::string(out.guard, sizeof out.guard), std::string(sizeof out.guard, 'G'));
  EXPECT_STREQ(out.text + kClkFieldYear, "9999");
  EXPECT_STREQ(out.text + kClkFieldMonth, "99");
  EXPECT_STREQ(out.text + kClkFieldMinute, "99");
}

// Bad input reports a non-blocking clock error and leaves the value as it
// was, so a malformed date from outside can never restart the handset.
TEST_F(ClkDate, BadArgumentsAreNonBlockingAndLeaveTheValue) {
  const PackedDateTime start = clk_Make(2005, 3, 17, 12, 30);
  // Each operation gets an argument one step past its limit, for instance 31 days, 24 hours or an
  // offset of 57 quarters east, together with the error it must report.
  struct Case {
    void (*op)(PackedDateTime*);
    uint32_t error;
  } cases[] = {
      {[](PackedDateTime* v) { clk_AddInterval(clk_Make(0, 12, 0, 0, 0), v); }, kClkErrAddInterval},
      {[](PackedDateTime* v) { clk_AddInterval(clk_Make(0, 0, 0, 0, 60), v); }, kClkErrAddInterval},
      {[](PackedDateTime* v) { clk_SubtractDays(31, v); }, kClkErrSubtractDays},
      {[](PackedDateTime* v) { clk_SubtractHours(24, v); }, kClkErrSubtractHours},
      {[](PackedDateTime* v) { clk_SubtractMinutes(60, v); }, kClkErrSubtractMinutes},
      {[](PackedDateTime* v) { clk_SubtractMonths(12, v); }, kClkErrSubtractMonths},
      {[](PackedDateTime* v) { *v = clk_ApplyTimeZoneOffset(clk_MakeOffset(false, 57), *v); },
       kClkErrApplyOffset},
      {[](PackedDateTime* v) { *v = clk_RemoveTimeZoneOffset(clk_MakeOffset(true, 49), *v); },
       kClkErrRemoveOffset},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that exactly one report has to come from this operation.
    DefenceRecorder::Clear();
    PackedDateTime v = start;
    c.op(&v);
    EXPECT_EQ(v, start) << std::hex << c.error;
    ASSERT_EQ(DefenceRecorder::All().size(), 1u) << std::hex << c.error;
    EXPECT_EQ(DefenceRecorder::All()[0],
              DefenceRecorder::Report(DIN3_NO_BLOCKING, 0x6E000000u | c.error));
  }
  // A malformed date given to the offset operations is left as it came.
  DefenceRecorder::Clear();
  // Here the offset is fine and the date is not: 30 February comes back unchanged, under the same
  // error as a bad offset.
  PackedDateTime bad = clk_Make(2005, 2, 30, 12, 30);
  EXPECT_EQ(clk_ApplyTimeZoneOffset(clk_MakeOffset(false, 4), bad), bad);
  EXPECT_EQ(DefenceRecorder::All()[0],
            DefenceRecorder::Report(DIN3_NO_BLOCKING, 0x6E000000u | kClkErrApplyOffset));
  EXPECT_EQ(din3_BlockingCount(), 0);
}

// February has 29 days in 2000 and 28 in 2100, so the month length follows the leap rule for the
// last year tested here as well, although the day of the week is not supported there.
TEST_F(ClkDate, BaseYearAndDate) {
  EXPECT_EQ(clk_GetBaseYear(), 2000u);
  EXPECT_EQ(clk_GetBaseDateTime(), clk_Make(2000, 1, 1, 0, 0));
  PackedDateTime v = clk_GetBaseDateTime();
  EXPECT_EQ(clk_GetDaysInMonth(clk_Make(2000, 2, 1, 0, 0)), 29);
  EXPECT_EQ(clk_GetDaysInMonth(clk_Make(2100, 2, 1, 0, 0)), 28);
  ClkDateRecord r{};
  clk_UnpackDateTime(&v, &r);
  EXPECT_EQ(r.year, 2000);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.day, 1);
}

}  // namespace
