// The numbers found in a message and its sender, and the recipient
// entry's softkeys.
#include "handset_app/MMI/sms/tsn/tsn_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Extract(const std::u16string& text, const char* sender) {
  char out[kTsnMaxNumbers][kTsnNumberSize];
  std::memset(out, 'x', sizeof out);
  const uint8_t n = tsn_ExtractNumbers(reinterpret_cast<const uint16_t*>(text.data()), text.size(), sender, out);
  std::vector<std::string> got;
  for (uint8_t i = 0; i < n; ++i) got.emplace_back(out[i]);
  for (uint8_t i = n; i < kTsnMaxNumbers; ++i) EXPECT_EQ(out[i][0], '\0') << int(i);
  return got;
}

using Numbers = std::vector<std::string>;

TEST(TsnNumbers, NumbersFoundInTheTextAfterTheSender) {
  struct Case {
    std::u16string text;
    const char* sender;
    Numbers want;
  };
  const Case cases[] = {
      // Ten digits in three groups, then '+' with two digits (dropped).
      {u"Call 012 345 6789 or +44 now", "+1234567", {"+1234567", "0123456789"}},
      {u"no numbers here", "", {}},
      {u"12 and 123 and *#1", nullptr, {"123", "*#1"}},
      {u"+12 or +123 or 12", "", {"+123"}},
      {u"555-12-34 then 55  66", "", {"5551234"}},           // two blanks end a number
      {u"1 - 2 - 3", "", {"123"}},                           // a dash between single blanks
      {u"tel:0800123", "Alice", {"0800123"}},                // a sender of letters is no number
      {u"12345678901234567890123456", "", {"1234567890123456789012"}},  // cut at 22
      {u"987+6543", "", {"987", "+6543"}},                   // '+' ends one number and starts the next
      {u"ends with 4711", "", {"4711"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(Extract(c.text, c.sender), c.want);
  }
}

TEST(TsnNumbers, TheTableHoldsTwenty) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"100" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u" x ";
  const Numbers got = Extract(text, "+4915112345");
  ASSERT_EQ(got.size(), kTsnMaxNumbers);
  EXPECT_EQ(got[0], "+4915112345");
  EXPECT_EQ(got[1], "1000");
  EXPECT_EQ(got[19], "1008");
  EXPECT_TRUE(Extract(u"", nullptr).empty());
}

}  // namespace
