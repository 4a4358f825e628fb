// The 64-symbol file-name encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/charset/cnv.h"
#include "handset_app/rtk/rtk.h"

namespace {

// Builds the layout the encoder reads: a 16-bit count of UTF-16 units, then the units, with the
// high byte first throughout. u"a" becomes 00 01 00 61.
std::vector<uint8_t> Counted(const std::u16string& s) {
  std::vector<uint8_t> out{static_cast<uint8_t>(s.size() >> 8), static_cast<uint8_t>(s.size())};
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

std::u16string Uncount(const uint8_t* counted) {
  const size_t n = static_cast<size_t>(counted[0] << 8 | counted[1]);
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(counted[2 + 2 * i] << 8 | counted[3 + 2 * i]);
  return s;
}

std::string Encode(const std::u16string& s) {
  char* out = nullptr;
  // The temporary vector lives until the end of this full expression, so the pointer from data()
  // stays valid during the call.
  if (ffsEncodeFileName(Counted(s).data(), &out) != 1) return "<refused>";
  std::string text = out;
  RtkReleaseMemory(out);
  return text;
}

std::u16string Decode(const char* text, int* result) {
  uint8_t* out = nullptr;
  *result = ffsDecodeFileName(text, &out);
  if (*result != 1) return u"";
  std::u16string s = Uncount(out);
  RtkReleaseMemory(out);
  return s;
}

struct NameCase {
  std::u16string name;
  const char* encoded;
};

TEST(FileNameCode, KnownNamesBothWays) {
  const NameCase cases[] = {
      {u"", ""}, {u"a", "-50"}, {u"ab", "-53-N1"}, {u"abc", "-53-NV0Y"}, {u"abcd", "-53-NV0Y-53"}};
  for (const NameCase& c : cases) {
    EXPECT_EQ(Encode(c.name), c.encoded);
    int r = 0;
    EXPECT_EQ(Decode(c.encoded, &r), c.name) << c.encoded;
    EXPECT_EQ(r, 1);
  }
}

TEST(FileNameCode, RoundTripsEveryBitPattern) {
  const std::u16string name = u"\xFFFF\x0001\x8000\x7FFE\x4E00z";
  for (size_t n = 1; n <= name.size(); ++n) {
    const std::string text = Encode(name.substr(0, n));
    for (char c : text) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    int r = 0;
    EXPECT_EQ(Decode(text.c_str(), &r), name.substr(0, n));
  }
}

TEST(FileNameCode, RefusesBadInput) {
  // Each symbol carries 6 bits and each unit 16, rounded up to whole symbols: 95 units are 1520
  // bits and give 254 symbols, while 96 units would need 256 and are refused.
  EXPECT_EQ(Encode(std::u16string(95, u'x')).size(), 254u);
  EXPECT_EQ(Encode(std::u16string(96, u'x')), "<refused>");
  // Four and seven symbols match no whole number of units (one unit takes 3, two take 6, three
  // take 8). The last two have a valid length but a character outside the alphabet.
  for (const char* bad : {"-53-", "-53-NV0", "-5.", "-5 "}) {
    // Starts at 1 so that the 0 expected below has to come from the decoder.
    int r = 1;
    Decode(bad, &r);
    EXPECT_EQ(r, 0) << bad;
  }
}

}  // namespace
