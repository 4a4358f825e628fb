// The least forms of the MMI modules' services: codes are encoded as the
// stored form.
#include <gtest/gtest.h>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/ids/message_ids.h"

namespace {

TEST(MmiModules, SecurityCodesInTheirStoredForm) {
  const struct {
    const char* text;
    uint32_t stored;
  } cases[] = {
      {"1234", 0x1234FFFF}, {"0", 0x0FFFFFFF},    {"12345678", 0x12345678},
      {"", 0xFFFFFFFF},     {"123456789", 0xFFFFFFFF}, {"12a4", 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sec1_EncodeSecurityCode(c.text), c.stored);
  }
  EXPECT_EQ(sec1_EncodeSecurityCode(nullptr), 0xFFFFFFFFu);
  // Decoding gives the digits back.
  char out[9];
  for (const char* text : {"1234", "0", "12345678", ""}) {
    EXPECT_STREQ(sec1_DecodeSecurityCode(sec1_EncodeSecurityCode(text), out), text);
  }
}

// Weekdays and month lengths across the calendar change of 1752.
TEST(MmiModules, WeekdaysAndMonthLengthsOfTheHistoricalCalendar) {
  const struct {
    uint16_t year;
    uint8_t month, day, weekday;
  } days[] = {{2027, 1, 4, 1},  {2000, 2, 29, 2}, {1752, 9, 2, 3}, {1752, 9, 14, 4},
              {1, 1, 1, 6},     {1700, 2, 29, 4}, {0, 1, 1, 0},    {2027, 13, 1, 0}};
  for (const auto& d : days) {
    EXPECT_EQ(GetDayOfWeek(d.year, d.month, d.day), d.weekday) << d.year << "-" << int{d.month} << "-" << int{d.day};
  }
  const struct {
    uint16_t year;
    uint8_t month, days;
  } months[] = {{1752, 9, 19}, {1900, 2, 28}, {1700, 2, 29}, {2000, 2, 29}, {2027, 4, 30}, {2027, 13, 0}, {0, 1, 0}};
  for (const auto& m : months) {
    EXPECT_EQ(GetDaysInMonth(m.year, m.month), m.days) << m.year << "-" << int{m.month};
  }
}

}  // namespace
