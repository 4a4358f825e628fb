// The vCard reader: names, the preferred number, cut fields and malformed
// texts.
#include "libtessan/Sms/tsnsmslib/entry/vcard_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Read {
  EngineResult result;
  std::string name;
  std::string number;
};

Read ReadCard(const std::string& text) {
  VCardData record{};
  std::memset(record.name, 'x', sizeof record.name);
  std::memset(record.number, 'x', sizeof record.number);
  // The reader gets exactly the text's bytes: nothing after them to lean on.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  record.data = bytes.empty() ? nullptr : bytes.data();
  record.length = static_cast<uint32_t>(bytes.size());
  const EngineResult r = GetVCardData(&record);
  return {r, std::string(record.name, strnlen(record.name, sizeof record.name)),
          std::string(record.number, strnlen(record.number, sizeof record.number))};
}

struct Case {
  const char* what;
  std::string text;
  std::string name;
  std::string number;
};

const std::string kBegin = "BEGIN:VCARD\r\nVERSION:2.1";
const std::string kEnd = "\r\nEND:VCARD\r\n";

TEST(VCardData, ReadsNameAndPreferredNumber) {
  const std::string fifty(50, 'a');
  const std::vector<Case> cases = {
      {"given and family", kBegin + "\r\nN:Smith;John\r\nTEL;CELL:+44 7700 900123" + kEnd, "John Smith", "+447700900123"},
      {"family only", kBegin + "\r\nN:Smith\r\nTEL;HOME:123" + kEnd, "Smith", "123"},
      {"given only", kBegin + "\r\nN:;John;;;" + kEnd, "John", ""},
      {"no N", kBegin + "\r\nFN:John\r\nTEL;HOME:5" + kEnd, "", "5"},
      {"first TEL without PREF", kBegin + "\r\nN:A;B\r\nTEL;HOME:111\r\nTEL;WORK:222" + kEnd, "B A", "111"},
      {"PREF replaces the first and ends",
       kBegin + "\r\nN:A;B\r\nTEL;HOME:111\r\nTEL;PREF;CELL:222\r\nTEL;PREF:333" + kEnd, "B A", "222"},
      {"TYPE list with pref", kBegin + "\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=CELL,PREF:2" + kEnd, "", "2"},
      {"one leading plus only", kBegin + "\r\nTEL;CELL:(+1) 555-12+34" + kEnd, "", "+15551234"},
      {"number cut at 32", kBegin + "\r\nTEL;CELL:" + std::string(40, '7') + kEnd, "", std::string(32, '7')},
      {"names cut at 50", kBegin + "\r\nN:" + fifty + "zz;" + fifty + "yy" + kEnd, fifty + " " + fifty, ""},
      {"TEL without colon is skipped", kBegin + "\r\nTEL;CELL 999\r\nTEL;HOME:42" + kEnd, "", "42"},
      {"TEL line without value at the end", kBegin + "\r\nTEL;PREF", "", ""},
      {"N at the end of the text", kBegin + "\r\nN:Smi", "Smi", ""},
      {"N: without the line break before it is not a name", "N:Smith;John" + kEnd, "", ""},
      {"TEL without parameters is not read", kBegin + "\r\nTEL:123" + kEnd, "", ""},
      {"a name stops at the line end", kBegin + "\r\nN:Smith\r\nX-Y:a;b" + kEnd, "Smith", ""},
      {"a NUL ends a field", kBegin + "\r\nN:Sm" + std::string(1, '\0') + "ith;J" + kEnd, "Sm", ""},
      {"key at the very end", kBegin + "\r\nTEL;", "", ""},
  };
  for (const Case& c : cases) {
    const Read r = ReadCard(c.text);
    EXPECT_EQ(r.result, kEngineOk) << c.what;
    EXPECT_EQ(r.name, c.name) << c.what;
    EXPECT_EQ(r.number, c.number) << c.what;
  }
}

TEST(VCardData, RefusesNullRecordAndNullData) {
  EXPECT_EQ(GetVCardData(nullptr), kEngineNoRecord);
  VCardData record{};
  record.name[0] = 'x';
  record.length = 10;
  EXPECT_EQ(GetVCardData(&record), kEngineBadContent);
  EXPECT_EQ(record.name[0], 0);
  record.length = 0;
  EXPECT_EQ(GetVCardData(&record), kEngineOk);
}

}  // namespace
