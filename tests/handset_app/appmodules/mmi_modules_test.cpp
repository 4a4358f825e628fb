// The MMI modules' services: codes in their stored form, the country
// table's lookups, the calendar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/hw/mel/mel.h"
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

// The customer service profile: a listed group answers by its bits, an
// unlisted group or no profile restricts nothing.
TEST(MmiModules, CphsLookupsAnswerFromTheServiceProfile) {
  EXPECT_EQ(CphsServiceLookup(0x01, 0x80), 1);
  const uint8_t csp[] = {0x01, 0x80, 0x02, 0x00, 0xC0, 0x12, 0x07};  // odd last byte dropped
  CphsSetServiceProfile(csp, sizeof csp);
  const struct {
    uint8_t group, mask, offered;
  } cases[] = {{0x01, 0x80, 1}, {0x01, 0x40, 0}, {0x02, 0xFF, 0}, {0xC0, 0x02, 1},
               {0xC0, 0x01, 0}, {0x07, 0xFF, 1}, {0x05, 0x01, 1}};
  for (const auto& c : cases) EXPECT_EQ(CphsServiceLookup(c.group, c.mask), c.offered) << int{c.group};
  CphsSetServiceProfile(nullptr, 0);
  EXPECT_EQ(CphsServiceLookup(0x02, 0xFF), 1);
}

// The country table by the country code as the SIM gives it (digits 2 and
// 1 high, 0xF and digit 3 low) and by the dialling code.
TEST(MmiModules, CountryTableLookups) {
  const struct {
    uint16_t country;
    uint8_t result, preference, language;
  } cases[] = {
      {0x32F4, kNetLangNoPreference, 255, 1},  // 234 United Kingdom: English
      {0x22F8, kNetLangMatch, 0, 3},           // 228 Switzerland: German, then French
      {0x62F2, kNetLangNoPreference, 255, 0},  // 262 Germany
      {0x13F0, kNetLangNoPreference, 255, 1},  // 310 United States
      {0x12F4, kNetLangNoPreference, 255, 4},  // 214 Spain
      {0x00F1, kNetLangNoCountry, 0xEE, 0xEE}, // 001, the test network
      {kNetFreeCountry, kNetLangNoCountry, 0xEE, 0xEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    uint8_t preference = 0xEE, language = 0xEE;
    EXPECT_EQ(net1_11AutoLangMatch(c.country, &preference, &language), c.result);
    EXPECT_EQ(preference, c.preference);
    EXPECT_EQ(language, c.language);
  }
  const struct {
    uint16_t dial;
    uint8_t result, preference, language;
  } dials[] = {
      {44, kNetLangNoPreference, 255, 1}, {39, kNetLangNoPreference, 255, 2}, {41, kNetLangMatch, 0, 3},
      {1, kNetLangMatch, 1, 3},  // Canada comes first of +1: English, then French
      {999, kNetLangNoDialCode, 0xEE, 0xEE}, {kNetFreeCountry, kNetLangNoDialCode, 0xEE, 0xEE},
  };
  for (const auto& d : dials) {
    SCOPED_TRACE(d.dial);
    uint8_t preference = 0xEE, language = 0xEE;
    EXPECT_EQ(net1_12ManualIntDialCodeMatch(d.dial, &preference, &language), d.result);
    EXPECT_EQ(preference, d.preference);
    EXPECT_EQ(language, d.language);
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

// The caller's ring selection from a found contact: its own alert and
// ring byte first, else its group's settings; an empty user melody and a
// contact without a group fall back to nothing.
TEST(MmiModules, CallerRingFromContactOrGroup) {
  uint8_t* group2 = hfd2_30ReadBlockNameInRamImage(kDirCallerGroupBlockBase + 2);
  uint8_t* speed_dial = hfd2_30ReadBlockNameInRamImage(kDirCallerGroupBlockBase);
  ASSERT_NE(group2, nullptr);
  ASSERT_NE(speed_dial, nullptr);
  group2[0] = 12;
  group2[1] = 3;
  speed_dial[0] = 9;  // not a group's block
  speed_dial[1] = 9;
  UserMelodyList[1][kUserMelodyTypeByte] = kUserMelodyFile;
  UserMelodyList[2][kUserMelodyTypeByte] = 0;
  const struct {
    uint8_t ring, group, alert;
    DirCallerRing expected;
  } cases[] = {
      {0, 2, 0, {2, 12, 3}},                        // all from the group
      {2, 2, 7, {2, 7, 7}},                         // the contact's own
      {0, 0, 0, {0, 0, 0}},                         // no group
      {0, 6, 0, {6, 0, 0}},                         // no such group
      {0, 2, kMelFirstWap + 1, {2, kMelFirstWap + 1, 3}},  // a user melody in use
      {1, 2, kMelFirstWap + 2, {2, 0, 6}},          // an empty user melody
      {0, 0, 250, {0, 0, 0}},                       // past the user melodies
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.ring} << "/" << int{c.group} << "/" << int{c.alert});
    dir_ClearCallerRing();
    dir_SetCallerRing(c.ring, c.group, c.alert);
    EXPECT_EQ(gv_dir_CallerRing.group, c.expected.group);
    EXPECT_EQ(gv_dir_CallerRing.melody, c.expected.melody);
    EXPECT_EQ(gv_dir_CallerRing.ring_style, c.expected.ring_style);
  }
  dir_ClearCallerRing();
  EXPECT_EQ(gv_dir_CallerRing.group | gv_dir_CallerRing.melody | gv_dir_CallerRing.ring_style, 0);
}

// Every call-log block is zeroed, and the blocks around them are kept.
TEST(MmiModules, EraseCallLogsZeroesEveryLogBlock) {
  std::vector<std::pair<uint16_t, size_t>> logs;
  for (unsigned n = 0; n < kDirCallLogEntries; ++n) {
    logs.emplace_back(kDirCallLogBlock + n, kDirCallLogBlockSize);
    for (uint16_t base : kDirCallLogIdBlocks) logs.emplace_back(base + n, kDirCallLogIdBlockSize);
  }
  for (const auto& [id, size] : logs) {
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
    ASSERT_NE(b, nullptr) << std::hex << id;
    std::memset(b, 0x5A, size);
  }
  uint8_t* before = hfd2_30ReadBlockNameInRamImage(kDirCallLogBlock - 1);
  ASSERT_NE(before, nullptr);
  before[0] = 0x77;
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // saves go to the RAM image alone
  dir2_EraseCallLogs();
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
  for (const auto& [id, size] : logs) {
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
    EXPECT_EQ(std::count(b, b + size, 0), static_cast<long>(size)) << std::hex << id;
  }
  EXPECT_EQ(before[0], 0x77);
}

// An alarm written back reads back; a number past the three alarms is
// refused and changes none of them.
TEST(MmiModules, AlarmsWrittenBackReadBack) {
  const OrgAlarm daily{1, 7, 30, 2, kOrgAlarmEveryDay, 0};
  ASSERT_TRUE(HEE_WriteAlarm(1, &daily));
  OrgAlarm got{};
  ASSERT_TRUE(HEE_ReadAlarm(1, &got));
  EXPECT_EQ(got.hour, 7);
  EXPECT_EQ(got.repeat, 2);
  const OrgAlarm off{};
  EXPECT_TRUE(HEE_WriteAlarm(1, &off));
  EXPECT_FALSE(HEE_WriteAlarm(kOrgAlarmCount, &daily));
  EXPECT_FALSE(HEE_WriteAlarm(0, nullptr));
  for (uint8_t n = 0; n < kOrgAlarmCount; ++n) {
    ASSERT_TRUE(HEE_ReadAlarm(n, &got));
    EXPECT_EQ(got.on, 0) << int{n};
  }
}

// The room a text leaves in a SIM record: one byte a character while
// every character is ASCII, else the UCS-2 form with its coding byte.
TEST(MmiModules, RoomLeftInASimRecord) {
  struct Case {
    std::u16string text;
    int capacity, room;
  };
  const Case cases[] = {
      {u"", 14, 14},
      {u"Anna", 14, 10},
      {u"Anna Maria Rossi", 14, -2},
      {u"J\u00f6rg", 14, 2},   // (14 - 8 - 1) / 2
      {u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 14, 0},   // (14 - 14 - 1) / 2
      {u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 14, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(GetRemainSimLength(reinterpret_cast<const uint16_t*>(c.text.data()), static_cast<int>(2 * c.text.size()),
                                 c.capacity),
              c.room);
  }
  EXPECT_EQ(GetRemainSimLength(nullptr, 0, 14), 14);
}

}  // namespace
