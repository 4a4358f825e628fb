/*
 * Tests the text, memory and number helpers of tsn_util with known inputs and results. Some of
 * them return blocks from the MemMgr_ heap, so the fixture sets up a fresh area before each test,
 * and TearDown fails the test if a block is still held. A test must therefore free each text it
 * was given before it ends.
 */
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

alignas(8) uint8_t gArea[8192];

// Null and an empty text both come out as an empty string, so a test that must tell them apart
// compares the pointer itself.
std::u16string Text(const uint16_t* text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

// The pointer is valid only while the string lives. For a temporary such as Ucs(u"ab") that is
// until the end of the statement, so the result can be passed to a call but not kept.
const uint16_t* Ucs(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }

class TsnUtil : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MemMgr_Initialise(gArea, sizeof gArea), 1); }
  void TearDown() override {
    EXPECT_EQ(MemMgr_BlockCount(), 0) << "a text was not freed";
    EXPECT_EQ(MemMgr_Check(), 1);
  }
};

TEST_F(TsnUtil, MemoryCopiesAndCompares) {
  uint8_t pattern[12] = {'a', 'b', 'c'};
  // A forward copy onto itself three bytes up repeats the pattern.
  EXPECT_EQ(MEM_CPY(pattern + 3, pattern, 9), 9u);
  EXPECT_EQ(std::memcmp(pattern, "abcabcabcabc", 12), 0);
  uint8_t moved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and destination overlap in both directions here: moving up must not read bytes already
  // overwritten, as the forward copy above does.
  MEM_MOV(moved + 2, moved, 6);
  const uint8_t up[8] = {1, 2, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(moved, up, 8), 0);
  MEM_MOV(moved, moved + 2, 6);
  const uint8_t down[8] = {1, 2, 3, 4, 5, 6, 5, 6};
  EXPECT_EQ(std::memcmp(moved, down, 8), 0);
  // The result is the number of equal leading bytes, not a sign: 2 for abc and abd, the full
  // length when all match.
  EXPECT_EQ(MEM_CMP("abc", "abd", 3), 2u);
  EXPECT_EQ(MEM_CMP("abc", "abc", 3), 3u);
  uint8_t filled[4];
  EXPECT_EQ(MEM_SET(filled, 0x1A5, 4), 4u);
  EXPECT_EQ(filled[3], 0xA5);
}

TEST_F(TsnUtil, TextsAndCopies) {
  EXPECT_EQ(GetStringChars(nullptr), 0);
  EXPECT_EQ(GetByteStringLength(reinterpret_cast<const uint8_t*>("hello")), 5);
  EXPECT_EQ(DetermineStringLength(Ucs(u"abcdef"), 3), 3);
  const uint16_t short_text[4] = {'a', 'b', 0, 0};
  EXPECT_EQ(DetermineStringLength(short_text, 4), 2);

  EXPECT_EQ(CreateCopyString(nullptr), nullptr);
  EXPECT_EQ(AppendString(nullptr, nullptr), nullptr);
  uint16_t* copy = AppendString(Ucs(u"ab"), nullptr);
  EXPECT_EQ(Text(copy), u"ab");
  // AppendString leaves its first argument allocated, so copy and joined are two blocks and both
  // are freed at the end.
  uint16_t* joined = AppendString(copy, Ucs(u"cd"));
  EXPECT_EQ(Text(joined), u"abcd");
  EXPECT_EQ(StringCompare(joined, Ucs(u"abcd")), 1);
  EXPECT_EQ(StringCompare(joined, Ucs(u"abc")), 0);
  EXPECT_EQ(StringCompare(nullptr, Ucs(u"")), 1);
  EXPECT_EQ(FindChar(joined, 'c'), 2);
  EXPECT_EQ(FindChar(joined, 'z'), -1);
  uint16_t* bracketed = AppendNumberInBrackets(Ucs(u"Inbox"), 255);
  EXPECT_EQ(Text(bracketed), u"Inbox(255)");
  uint16_t* alone = AppendNumberInBrackets(nullptr, 0);
  EXPECT_EQ(Text(alone), u"(0)");
  uint16_t* first = nullptr;
  EXPECT_EQ(CreateNullTerminatedString(&first, Ucs(u"abcdef"), 4), 0);
  EXPECT_EQ(Text(first), u"abcd");
  for (uint16_t* text : {copy, joined, bracketed, alone, first}) MemMgr_Deallocate(text);
}

TEST_F(TsnUtil, WideningAndNarrowing) {
  const uint8_t latin[] = {'A', 0xE9, 'z'};
  uint16_t* wide = nullptr;
  EXPECT_EQ(ConvertStringTo16Bit(latin, 3, &wide), 6u);
  EXPECT_EQ(Text(wide), u"A\u00E9z");
  uint8_t narrow[4];
  EXPECT_EQ(ConvertUcs2To8BitString(wide, 3, narrow), narrow);
  EXPECT_EQ(std::memcmp(narrow, "A\xE9z", 4), 0);
  uint16_t* again = Convert8BitStringToUcs2(latin, 2, nullptr);
  EXPECT_EQ(Text(again), u"A\u00E9");
  MemMgr_Deallocate(wide);
  MemMgr_Deallocate(again);
}

TEST_F(TsnUtil, SemiOctets) {
  uint8_t octets[10];
  uint16_t count = 0;
  // The first digit of a pair goes in the low half: 9 and 7 give 0x79. An odd last digit gets F in
  // the high half, so 5 gives 0xF5.
  Convert8BitPhoneStrToSemiOctet(reinterpret_cast<const uint8_t*>("975"), octets, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(octets[0], 0x79);
  EXPECT_EQ(octets[1], 0xF5);
  // A given destination takes at most a telephone number buffer's digits.
  uint8_t bounded[11] = {};
  bounded[10] = 0xEE;
  // Of 25 digits 20 are taken, two to an octet. Digits 19 and 20 are 9 and 0, hence 0x09, and the
  // 0xEE after them must survive.
  Convert8BitPhoneStrToSemiOctet(reinterpret_cast<const uint8_t*>("1234567890123456789012345"), bounded, &count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(bounded[9], 0x09);
  EXPECT_EQ(bounded[10], 0xEE);
  uint8_t* allocated = Convert8BitPhoneStrToSemiOctet(reinterpret_cast<const uint8_t*>("0123"), nullptr, &count);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(allocated[0], 0x10);
  EXPECT_EQ(allocated[1], 0x32);
  MemMgr_Deallocate(allocated);
}

TEST_F(TsnUtil, NumberTexts) {
  // Must hold 12 units: INT32_MIN has 11 characters, and the terminator follows.
  uint16_t buffer[kSignedWordChars];
  for (const auto& [value, text] : std::initializer_list<std::pair<int32_t, std::u16string>>{
           {-305, u"-305"}, {0, u"0"}, {7, u"7"}, {INT32_MIN, u"-2147483648"}, {INT32_MAX, u"2147483647"}}) {
    EXPECT_EQ(SignedWordToString(value, buffer), 1);
    EXPECT_EQ(Text(buffer), text);
  }
  EXPECT_EQ(DetermineHexCharacter(9), '9');
  EXPECT_EQ(DetermineHexCharacter(10), 'A');
  EXPECT_EQ(DetermineHexCharacter(14), 'E');
  EXPECT_EQ(DetermineHexCharacter(200), 'F');
  const uint8_t big_endian[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(BinaryToUnsignedInteger(big_endian, 2), 0x1234);
  EXPECT_EQ(BinaryToUnsignedInteger(big_endian, 3), 0x3456);
  EXPECT_EQ(BinaryToUnsignedDword(big_endian, 4), 0x12345678u);
}

struct ParseCase {
  std::u16string text;
  int ok;
  double value;
};

TEST_F(TsnUtil, Parsers) {
  // A point needs a digit on both sides, and a sign needs one after it.
  const ParseCase floats[] = {{u"-12.5", 1, -12.5}, {u"12.", 0, 0}, {u"+7", 1, 7}, {u"3.25", 1, 3.25},
                              {u".5", 0, 0},        {u"1a", 0, 0},  {u"-", 0, 0},  {u"0.05", 1, 0.05}};
  for (const ParseCase& c : floats) {
    double value = 0;
    EXPECT_EQ(StringToFloatingPoint(Ucs(c.text), static_cast<uint16_t>(c.text.size()), &value), c.ok);
    if (c.ok == 1) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
  // A refused text leaves the 99 in place, and an empty one succeeds with 0.
  const ParseCase signed_words[] = {{u"-42", 1, -42}, {u"+8", 1, 8}, {u"12x", 0, 99}, {u"", 1, 0}};
  for (const ParseCase& c : signed_words) {
    int32_t value = 99;
    EXPECT_EQ(StringToSignedWord(Ucs(c.text), static_cast<uint16_t>(c.text.size()), &value), c.ok);
    EXPECT_EQ(value, static_cast<int32_t>(c.value));
  }
  int32_t early = 0;
  EXPECT_EQ(StringToSignedWord(Ucs(u"31"), 5, &early), 1);
  EXPECT_EQ(early, 31);
  uint16_t unsigned_value = 5;
  // 65537 wraps modulo 65536 to 1 and still counts as success.
  EXPECT_EQ(StringToUnsignedInteger(Ucs(u"65537"), 5, &unsigned_value), 1);
  EXPECT_EQ(unsigned_value, 1);
  EXPECT_EQ(StringToUnsignedInteger(Ucs(u"-1"), 2, &unsigned_value), 0);
  // Unlike the signed parser, a refusal here overwrites the output with 0.
  EXPECT_EQ(unsigned_value, 0);
  EXPECT_EQ(StringToUnsignedInteger(Ucs(u""), 0, &unsigned_value), 1);
  EXPECT_DOUBLE_EQ(PowerOfTen(0), 1);
  EXPECT_DOUBLE_EQ(PowerOfTen(3), 1000);
}

TEST_F(TsnUtil, FormattedOutputsStayWithinTheirSize) {
  uint16_t output[kFormatOutputChars + 4];
  // A guard just past the limit: the 100-character template must be cut to kFormatOutputChars - 1
  // characters and a terminator, without touching it.
  output[kFormatOutputChars] = 0xBEEF;
  FormatOutputString1(output, Ucs(u"% new messages"), 12);
  EXPECT_EQ(Text(output), u"12 new messages");
  FormatOutputString2(output, Ucs(u"Part % of %"), 2, 3);
  EXPECT_EQ(Text(output), u"Part 2 of 3");
  const std::u16string long_template(100, u'x');
  FormatOutputString1(output, Ucs(long_template), 1);
  EXPECT_EQ(GetStringChars(output), kFormatOutputChars - 1);
  EXPECT_EQ(output[kFormatOutputChars], 0xBEEF);
}

}  // namespace
