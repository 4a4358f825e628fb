// The parser's edge cases: number filtering and types, preferred entry,
// the sixth number, usability, record ids, long lines, groups, case,
// UTC times, rules, and the null arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/SMP/vcp/vcp.h"
#include "tests/support/defence_recorder.h"

namespace {

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint16_t L(const std::string& s) { return static_cast<uint16_t>(s.size()); }
std::string Ascii(const uint16_t* chars, uint16_t count) {
  std::string out;
  for (uint16_t i = 0; i < count; ++i) out += static_cast<char>(chars[i]);
  return out;
}

VCardRecord Card(const std::string& text, const uint8_t** end = nullptr) {
  VCardRecord r;
  vcp_ClearVCardRecord(&r);
  const uint8_t* e = vcp_ParseVCard(U(text), L(text), &r);
  if (end != nullptr) *end = e;
  return r;
}

TEST(VcpCard, NumbersTypesAndTheRestOfTheBuffer) {
  const std::string text =
      "BEGIN:VCARD\r\nN:Doe;John\r\nTEL;TYPE=CELL:+49 (30) 123-4\r\nEND:VCARD\r\nBEGIN:VCARD\r\n";
  const uint8_t* end = nullptr;
  const VCardRecord r = Card(text, &end);
  EXPECT_EQ(r.header.status, kVcpComplete);
  EXPECT_EQ(Ascii(r.family.chars, r.family.count), "Doe");
  EXPECT_EQ(Ascii(r.given.chars, r.given.count), "John");
  EXPECT_STREQ(r.numbers[0].text, "+49301234");
  EXPECT_EQ(r.numbers[0].type1, kVcpCell);
  EXPECT_EQ(r.preferred, 0);
  EXPECT_EQ(end, U(text) + text.find("BEGIN:VCARD", 5));
}

TEST(VcpCard, TypesPreferredAndASixthNumber) {
  std::string text = "BEGIN:VCARD\r\nTEL;HOME;VOICE:1\r\nTEL;PREF:2\r\n";
  for (int i = 3; i <= 6; ++i) text += "TEL:" + std::to_string(i) + "\r\n";
  text += "END:VCARD\r\n";
  const VCardRecord r = Card(text);
  EXPECT_EQ(r.numbers[0].type1, kVcpHome);
  EXPECT_EQ(r.numbers[0].type2, kVcpVoice);
  EXPECT_EQ(r.preferred, 1);
  EXPECT_STREQ(r.numbers[4].text, "5");
  EXPECT_EQ(r.header.status, kVcpComplete);
}

TEST(VcpCard, UsabilityRecordIdsGroupsCaseAndLongLines) {
  struct Case {
    const char* what;
    std::string body;
    uint8_t status;
    uint16_t id;
  };
  const Case cases[] = {
      {"only a note", "NOTE:hello\r\n", kVcpUnusable, kVcpNoId},
      {"only a number", "TEL:123\r\n", kVcpComplete, kVcpNoId},
      {"six-digit id", "TEL:1\r\nX-IRMC-LUID:123456\r\n", kVcpComplete, kVcpNoId},
      {"two-digit id", "TEL:1\r\nX-IRMC-LUID:42\r\n", kVcpComplete, 42},
      {"grouped and lower case", "a.tel:77\r\nx-irmc-luid:7\r\n", kVcpComplete, 7},
  };
  for (const Case& c : cases) {
    const VCardRecord r = Card("BEGIN:VCARD\r\n" + c.body + "END:VCARD\r\n");
    EXPECT_EQ(r.header.status, c.status) << c.what;
    EXPECT_EQ(r.record_id, c.id) << c.what;
  }
  // A line of 300 characters is cut after 250: the rest is a line of its own.
  const std::string long_line = "NOTE:" + std::string(245, 'x') + "TEL:999\r\n";
  const VCardRecord r = Card("BEGIN:VCARD\r\nFN:A\r\n" + long_line + "END:VCARD\r\n");
  EXPECT_STREQ(r.numbers[0].text, "999");
  EXPECT_EQ(r.note.count, kVcpTextChars);
}

TEST(VcpCard, LongTokensMatchNothing) {
  const std::string name(60, 'N');
  const VCardRecord r = Card("BEGIN:VCARD\r\nTEL;" + name + ":1\r\n" + name + ":2\r\nEND:VCARD\r\n");
  EXPECT_STREQ(r.numbers[0].text, "1");
  EXPECT_EQ(r.numbers[0].type1, 0);
  EXPECT_EQ(r.numbers[1].text[0], 0);
}

TEST(VcpCalendar, UtcStartWithAZoneAndTheRules) {
  VCalendarRecord r;
  vcp_ClearVCalendarRecord(&r);
  const std::string text =
      "BEGIN:VCALENDAR\r\nTZ:+01\r\nBEGIN:VEVENT\r\nDTSTART:20050102T030400Z\r\nRRULE:W1 TU\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n";
  vcp_ParseVCalendar(U(text), L(text), &r);
  EXPECT_EQ(r.header.status, kVcpComplete);
  EXPECT_EQ(r.start, clk_Make(2005, 1, 2, 4, 4));
  EXPECT_EQ(r.recurrence, 2);
  // A zone of 20 minutes is cut to a quarter hour and marks the UTC time.
  vcp_ClearVCalendarRecord(&r);
  const std::string cut =
      "BEGIN:VCALENDAR\r\nTZ:+00:20\r\nBEGIN:VEVENT\r\nDTSTART:20050102T030400Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  vcp_ParseVCalendar(U(cut), L(cut), &r);
  EXPECT_EQ(r.header.status, kVcpAdjusted);
  EXPECT_EQ(r.start, clk_Make(2005, 1, 2, 3, 19));
}

TEST(VcpCalendar, AnIncompleteEntryKeepsWhatItRead) {
  VCalendarRecord r;
  vcp_ClearVCalendarRecord(&r);
  const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Buy milk";
  vcp_ParseVCalendar(U(text), L(text), &r);
  EXPECT_EQ(r.header.status, kVcpIncomplete);
  EXPECT_EQ(r.entry_type, 1);
  EXPECT_EQ(Ascii(r.summary.chars, r.summary.count), "Buy milk");
}

TEST(VcpArguments, NullsAreReportedWithoutARestart) {
  handset_testing::DefenceRecorder defences;
  VCardRecord card;
  vcp_ClearVCardRecord(&card);
  EXPECT_EQ(vcp_ParseVCard(nullptr, 4, &card), nullptr);
  EXPECT_EQ(vcp_ParseVCalendar(U("x"), 0, nullptr), nullptr);
  vcp_ClearVCardRecord(nullptr);
  vcp_ClearVCalendarRecord(nullptr);
  ASSERT_EQ(defences.All().size(), 4u);
  for (const auto& d : defences.All()) EXPECT_NE(d.first, 1);
  EXPECT_EQ(defences.All()[0].second, kVcpDefParseCard);
}

}  // namespace
