// The idle calendar's month grid against ncal, and the small settings
// functions: the prefix strip, printable copies, the short-message
// parameter records and the watchdog command.
#include "handset_app/settings/set0_small.h"
#include "handset_app/callsettings/dial_prefix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/watchdog_device.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

// The grid as ncal -b prints it: one text of 7 cells of 3 characters per
// week row, trailing blanks cut.
std::vector<std::string> NcalRows(int month, int year) {
  // -h turns off the highlighting of today, whose control characters would break the comparison in
  // the current month.
  const std::string cmd = "ncal -b -h " + std::to_string(month) + " " + std::to_string(year);
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::vector<std::string> rows;
  // If popen fails, the rows are empty and the deleter is not run, since unique_ptr skips it for
  // null.
  if (!p) return rows;
  char line[256];
  int n = 0;
  while (fgets(line, sizeof line, p.get()) != nullptr) {
    if (n++ < 2) continue;  // the title and the weekday names
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // Blank lines are dropped, so that the result has a row just for the weeks that contain days,
    // as OurRows has.
    if (!s.empty()) rows.push_back(s);
  }
  return rows;
}

// A month that org_SetMonthInfo refuses gives no rows. 31 cells are enough for the longest month.
std::vector<std::string> OurRows(int month, int year) {
  OrgMonthInfo info{};
  if (!org_SetMonthInfo(&info, static_cast<uint16_t>(year), static_cast<uint8_t>(month))) return {};
  set0::CalendarCell cells[31];
  const int n = set0::set0_CalendarCells(info, nullptr, cells);
  std::vector<std::string> rows;
  for (int i = 0; i < n; ++i) {
    const auto& c = cells[i];
    if (c.row >= rows.size()) rows.resize(c.row + 1);
    std::string& r = rows[c.row];
    // Pads up to the cell's place, three characters a column: a first day in column 2 gets six
    // blanks before it. This relies on the cells of a row coming from left to right, as resize
    // would cut off text already there.
    r.resize(3 * c.column, ' ');
    char label[4];
    set0::set0_CalendarLabel(c.label, label);
    r += label;
  }
  return rows;
}

TEST(IdleCalendar, MonthGridMatchesNcal) {
  if (std::system("command -v ncal > /dev/null") != 0) GTEST_SKIP() << "missing capability: command ncal";
  // The years lie on both sides of the calendar change of 1752: February 1700 still has 29 days,
  // February 1900 has 28. The rest covers leap years, months of four to six rows and the ends of
  // the year range.
  struct Case {
    int month, year;
  } cases[] = {
      {9, 1752},  {8, 1752},  {10, 1752}, {2, 1700}, {2, 1600}, {1, 1},    {2, 2000}, {2, 1900},
      {2, 2015},  {2, 2024},  {12, 2026}, {3, 2026}, {1, 2027}, {7, 1969}, {12, 9999}, {6, 1234},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OurRows(c.month, c.year), NcalRows(c.month, c.year)) << c.month << "/" << c.year;
  }
}

TEST(IdleCalendar, FebruaryStartingOnSundayFillsFourRowsAndFlagsMarkDays) {
  OrgMonthInfo info{};
  ASSERT_TRUE(org_SetMonthInfo(&info, 2015, 2));
  EXPECT_EQ(info.first_weekday, 0);
  EXPECT_EQ(info.days, 28);
  uint8_t flags[4 * 31] = {};
  // Four bytes a day, of which the third marks it: day 10 has index 9, so the byte is 4 * 9 + 2 =
  // 38.
  flags[4 * 9 + 2] = 1;  // day 10
  set0::CalendarCell cells[31];
  ASSERT_EQ(set0::set0_CalendarCells(info, flags, cells), 28);
  // With day 1 in column 0, day 28 has index 27 = 3 * 7 + 6: row 3, column 6, the last cell of a
  // full grid.
  EXPECT_EQ(cells[27].row, 3);
  EXPECT_EQ(cells[27].column, 6);
  for (int d = 1; d <= 28; ++d) EXPECT_EQ(cells[d - 1].marked, d == 10) << d;
  EXPECT_FALSE(org_SetMonthInfo(&info, 0, 1));
  EXPECT_FALSE(org_SetMonthInfo(&info, 2000, 13));
}

TEST(IdleCalendar, SeptemberOf1752SkipsElevenDays) {
  OrgMonthInfo info{};
  ASSERT_TRUE(org_SetMonthInfo(&info, 1752, 9));
  set0::CalendarCell cells[31];
  const int n = set0::set0_CalendarCells(info, nullptr, cells);
  std::vector<int> labels;
  for (int i = 0; i < 5; ++i) labels.push_back(cells[i].label);
  // The label is the date and not the position: the third cell shows 14. The last cell is
  // therefore looked up through n, not through 30.
  EXPECT_EQ(labels, (std::vector<int>{1, 2, 14, 15, 16}));
  EXPECT_EQ(cells[n - 1].label, 30);
}

TEST(SettingsSmall, InternationalPrefixStrip) {
  struct Case {
    // The prefix goes only when digits follow it: a bare "+39" stays, and so do another country's
    // prefix and the form with 00.
    const char* in;
    const char* out;
  } cases[] = {{"+39", "+39"}, {"+390612345", "0612345"}, {"+440612345", "+440612345"}, {"0039061", "0039061"}};
  for (const Case& c : cases) {
    char s[100];
    std::snprintf(s, sizeof s, "%s", c.in);
    set0_StripInternationalPrefix(s);
    EXPECT_STREQ(s, c.out) << c.in;
  }
}

TEST(SettingsSmall, PrintableCopyStopsAtBlankOrControl) {
  char out[16];
  EXPECT_EQ(set0_CopyPrintableText(out, reinterpret_cast<const uint8_t*>("abc def"), 10), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(set0_CopyPrintableText(out, reinterpret_cast<const uint8_t*>("ab\x01z"), 10), 2);
  // Here the limit ends the copy. The terminator comes on top of the 4 characters, so the buffer
  // needs one byte more than the limit.
  EXPECT_EQ(set0_CopyPrintableText(out, reinterpret_cast<const uint8_t*>("abcdef"), 4), 4);
  EXPECT_STREQ(out, "abcd");
}

class SettingsRecords : public eep_testing::EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    BootDirect();
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
  }
};

TEST_F(SettingsRecords, SmsParameterRecordsShareTheRestartReasonByte) {
  uint8_t in[56];
  // The bytes are 1 to 56, so a record's first byte tells where it was cut: 29 is in[28], the
  // start of the second half of 28 bytes.
  for (int i = 0; i < 56; ++i) in[i] = static_cast<uint8_t>(i + 1);
  set0_SaveSmsParamRecords(0, in);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F1E)[0], 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x0F1F)[0], 29);
  uint8_t out[56] = {};
  set0_ReadSmsParamRecords(0, out);
  EXPECT_EQ(std::memcmp(in, out, 56), 0);
}

TEST_F(SettingsRecords, WatchdogCommandReachesTheBoardWatchdog) {
  auto dev = std::dynamic_pointer_cast<plat::devices::WatchdogDevice>(plat::board::FindDevice("/dev/watchdog"));
  // Null when the device is missing or of another type; the test then ends before using it.
  ASSERT_NE(dev, nullptr);
  // Switched on first, so that the false below is the command's doing.
  dev->Enable();
  EXPECT_EQ(set0_WatchdogCommand(), 0);  // the disable command
  EXPECT_FALSE(dev->GetStatus().enabled);
}

}  // namespace
