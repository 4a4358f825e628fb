// GSM default alphabet and PCC, alpha-field codings, UCS2 fields and APPI
// texts. The UCS2 vectors were made with Python's codecs ("utf-16-be"); the
// packed 7-bit vectors by hand (GSM 03.38 packing).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_defence.h"
#include "handset_app/PROT/spv/upv/upv_tables.h"
#include "handset_app/din/din3_defense.h"
#include "tests/support/defence_recorder.h"

namespace {

// Defences are recorded, never acted on.
const handset_testing::DefenceRecorder kDefences;


using Bytes = std::vector<uint8_t>;

Bytes Pcc(const char* text) {
  return Bytes(reinterpret_cast<const uint8_t*>(text),
               reinterpret_cast<const uint8_t*>(text) + strlen(text) + 1);
}

class UpvText : public ::testing::Test {
 protected:
  void SetUp() override { handset_testing::DefenceRecorder::Clear(); }
};

struct PackCase {
  const char* pcc;
  size_t septets;
  Bytes packed;
};

TEST_F(UpvText, SevenBitPackingBothWays) {
  const PackCase cases[] = {
      {"hello", 5, {0xE8, 0x32, 0x9B, 0xFD, 0x06}},
      {"abcdefg", 7, {0x61, 0xF1, 0x98, 0x5C, 0x36, 0x9F, 0x01}},
      {"abcdefgh", 8, {0x61, 0xF1, 0x98, 0x5C, 0x36, 0x9F, 0xD1}},  // 8 septets in 7 bytes
      {"abcdefghi", 9, {0x61, 0xF1, 0x98, 0x5C, 0x36, 0x9F, 0xD1, 0x69}},
      {"\xE5x", 3, {0x9B, 0x32, 0x1E}},  // euro sign: escape 0x1B 0x65, then x
      {"\x80", 1, {0x00}},               // commercial at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcc);
    Bytes packed(c.packed.size() + 2, 0xAA);
    const Bytes pcc = Pcc(c.pcc);
    EXPECT_EQ(upv_PccToGsm7Bit(pcc.data(), packed.data(), c.packed.size()), c.septets);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + c.packed.size()), c.packed);
    EXPECT_EQ(packed[c.packed.size()], 0xAA);  // nothing written past the size

    uint8_t text[16];
    EXPECT_EQ(upv_Gsm7BitToPcc(c.packed.data(), c.septets, text, sizeof text), strlen(c.pcc));
    EXPECT_STREQ(reinterpret_cast<char*>(text), c.pcc);
  }
}

TEST_F(UpvText, EightBitAlphabetAndExtensionTable) {
  struct Case {
    Bytes gsm;
    Bytes pcc;  // zero-ended
  };
  const Case cases[] = {
      {{0x00, 0x41}, {0x80, 0x41, 0x00}},
      {{0x1B, 0x65}, {0xE5, 0x00}},
      {{0x1B, 0x14, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x2F},  {0x94, 0xA8, 0xA9, 0xAF, 0x00}},
      {{0x1B, 0x3C, 0x1B, 0x3D, 0x1B, 0x3E, 0x1B, 0x40}, {0xBC, 0xBD, 0xBE, 0xC0, 0x00}},
  };
  for (const auto& c : cases) {
    uint8_t pcc[16];
    EXPECT_EQ(upv_Gsm8BitToPcc(c.gsm.data(), c.gsm.size(), pcc, sizeof pcc), c.pcc.size() - 1);
    EXPECT_EQ(Bytes(pcc, pcc + c.pcc.size()), c.pcc);
    uint8_t gsm[16];
    EXPECT_EQ(upv_PccToGsm8Bit(c.pcc.data(), gsm, sizeof gsm), c.gsm.size());
    EXPECT_EQ(Bytes(gsm, gsm + c.gsm.size()), c.gsm);
  }
}

TEST_F(UpvText, EscapesWithoutRowsAndCharactersWithoutPlace) {
  uint8_t pcc[8];
  const uint8_t form_feed[] = {0x1B, 0x0A, 0x1B, 0x41, 0x42, 0x1B};
  EXPECT_EQ(upv_Gsm8BitToPcc(form_feed, sizeof form_feed, pcc, sizeof pcc), 3u);
  EXPECT_EQ(Bytes(pcc, pcc + 4), (Bytes{0x20, 0x41, 0x42, 0x00}));  // lone escape dropped

  const uint8_t filled[] = {0x41, 0x42, 0xFF, 0x43};  // SIM filler ends the text
  EXPECT_EQ(upv_Gsm8BitToPcc(filled, sizeof filled, pcc, sizeof pcc), 2u);
  EXPECT_STREQ(reinterpret_cast<char*>(pcc), "AB");

  const uint8_t long_text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(upv_Gsm8BitToPcc(long_text, sizeof long_text, pcc, 4), 3u);  // cut to the size
  EXPECT_STREQ(reinterpret_cast<char*>(pcc), "abc");

  uint8_t gsm[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  const Bytes last = Pcc("A\xE5");  // only one place left for the euro sign
  EXPECT_EQ(upv_PccToGsm8Bit(last.data(), gsm, 2), 2u);
  EXPECT_EQ(Bytes(gsm, gsm + 3), (Bytes{0x41, 0x20, 0xAA}));
  const Bytes no_row = Pcc("\x81\x20");  // PCC from 0x80 up without a row
  EXPECT_EQ(upv_PccToGsm8Bit(no_row.data(), gsm, sizeof gsm), 2u);
  EXPECT_EQ(Bytes(gsm, gsm + 2), (Bytes{0x20, 0x20}));
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

TEST_F(UpvText, OtherCodingsAreBlockingDefences) {
  uint8_t out[4] = {'x', 'x', 'x', 'x'};
  const uint8_t gsm[] = {0x41};
  EXPECT_EQ(upv6_1AllGsmFormatsToPCCFormat(2, gsm, 1, out, sizeof out), 0u);
  EXPECT_EQ(out[0], 0);
  const Bytes pcc = Pcc("A");
  EXPECT_EQ(upv6_2PCCFormattoAllGsmFormats(1, pcc.data(), out, sizeof out), 0u);
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {{1, 0x66006400}, {1, 0x66006500}};
  EXPECT_EQ(handset_testing::DefenceRecorder::All(), expected);
}

TEST_F(UpvText, AlphaFieldCoding) {
  const std::pair<uint8_t, uint8_t> table[] = {{0x80, 2}, {0x81, 2}, {0x82, 2}, {0x83, 255},
                                               {0xFE, 255}, {0xFF, 4}, {0x41, 4}, {0x00, 4}};
  for (const auto& [first, coding] : table) {
    EXPECT_EQ(upv0_7DecodGsmCoding(&first), coding) << int(first);
  }
  EXPECT_EQ(upv0_7DecodGsmCoding(nullptr), 4);

  uint8_t text[8];
  const uint8_t gsm_field[] = {0x48, 0x00, 0x1B, 0x65, 0xFF, 0xFF};
  EXPECT_EQ(upv0_8DecodGsmFormat(gsm_field, sizeof gsm_field, text, sizeof text), 4);
  EXPECT_EQ(Bytes(text, text + 4), (Bytes{0x48, 0x80, 0xE5, 0x00}));

  const uint8_t ucs2_field[] = {0x80, 0x00, 0x41};
  EXPECT_EQ(upv0_8DecodGsmFormat(ucs2_field, sizeof ucs2_field, text, 5), 2);
  EXPECT_EQ(Bytes(text, text + 5), (Bytes{0x80, 0x00, 0x41, 0xFF, 0xFF}));
  EXPECT_EQ(upv0_8DecodGsmFormat(ucs2_field, sizeof ucs2_field, text, 2), 2);  // refused
  EXPECT_EQ(Bytes(text, text + 2), (Bytes{0xFF, 0xFF}));

  const uint8_t no_coding[] = {0x90, 0x41};
  text[0] = 'x';
  EXPECT_EQ(upv0_8DecodGsmFormat(no_coding, sizeof no_coding, text, sizeof text), 255);
  EXPECT_EQ(text[0], 0);
}

struct Ucs2Case {
  const char* what;
  Bytes field;
  Bytes type80;  // 0x80 and the UCS2-BE characters (Python codecs)
};

TEST_F(UpvText, Ucs2SchemesToType80) {
  const Ucs2Case cases[] = {
      // "S\u0915\u0916@": base 0x12 << 7 = 0x0900, GSM S and @
      {"0x81", {0x81, 0x04, 0x12, 0x53, 0x95, 0x96, 0x00, 0xFF},
       {0x80, 0x00, 0x53, 0x09, 0x15, 0x09, 0x16, 0x00, 0x40}},
      // "\u041f\u0440\u0438\u0432\u0435\u0442!": base 0x0410
      {"0x82", {0x82, 0x07, 0x04, 0x10, 0x8F, 0xB0, 0xA8, 0xA2, 0xA5, 0xB2, 0x21},
       {0x80, 0x04, 0x1F, 0x04, 0x40, 0x04, 0x38, 0x04, 0x32, 0x04, 0x35, 0x04, 0x42, 0x00, 0x21}},
      {"0x80", {0x80, 0x00, 0xC4, 0x03, 0x94, 0xFF, 0xFF}, {0x80, 0x00, 0xC4, 0x03, 0x94}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(c.type80.size() + 3, 0x00);
    EXPECT_EQ(upv5_2AllUcs2StrToType80(c.field.data(), c.field.size(), out.data(), out.size()),
              c.type80.size());
    Bytes expected = c.type80;
    expected.insert(expected.end(), 3, 0xFF);
    EXPECT_EQ(out, expected);
  }
  Bytes out(9, 0);
  const Bytes f81 = cases[0].field;
  EXPECT_EQ(upv5_0Type81ToType80(f81.data(), f81.size(), out.data(), out.size()), 9u);
  EXPECT_EQ(upv5_1Type82ToType80(f81.data(), f81.size(), out.data(), out.size()), 0u);
  out.assign(6, 0);  // room for two characters only
  EXPECT_EQ(upv5_0Type81ToType80(f81.data(), f81.size(), out.data(), out.size()), 5u);
  EXPECT_EQ(out, (Bytes{0x80, 0x00, 0x53, 0x09, 0x15, 0xFF}));
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

TEST_F(UpvText, Ucs2CountsFromTheSimAreCheckedAgainstTheField) {
  Bytes out(16, 0);
  const uint8_t bad81[] = {0x81, 0x09, 0x12, 0x53};
  EXPECT_EQ(upv5_0Type81ToType80(bad81, sizeof bad81, out.data(), out.size()), 0u);
  EXPECT_EQ(out, Bytes(16, 0xFF));
  const uint8_t bad82[] = {0x82, 0x02, 0x04, 0x10, 0x8F};
  EXPECT_EQ(upv5_1Type82ToType80(bad82, sizeof bad82, out.data(), out.size()), 0u);
  const uint8_t short82[] = {0x82, 0x00, 0x04};
  EXPECT_EQ(upv5_2AllUcs2StrToType80(short82, sizeof short82, out.data(), out.size()), 0u);

  EXPECT_EQ(upv5_5GetLengthUcs2Char(bad81, sizeof bad81), 0u);
  const uint8_t good81[] = {0x81, 0x02, 0x12, 0x95, 0x96};
  EXPECT_EQ(upv5_5GetLengthUcs2Char(good81, sizeof good81), 2u);
  const uint8_t plain[] = {0x80, 0x00, 0x41, 0x00, 0x42, 0xFF, 0xFF};
  EXPECT_EQ(upv5_5GetLengthUcs2Char(plain, sizeof plain), 2u);
  const uint8_t zero_ended[] = {0x80, 0x00, 0x41, 0x00, 0x00, 0x00, 0x43};
  EXPECT_EQ(upv5_5GetLengthUcs2Char(zero_ended, sizeof zero_ended), 1u);
  const uint8_t odd[] = {0x80, 0x00, 0x41, 0x00};  // a lone last byte is no character
  EXPECT_EQ(upv5_5GetLengthUcs2Char(odd, sizeof odd), 1u);
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

TEST_F(UpvText, OtherFirstBytesAreNonBlockingDefences) {
  const uint8_t gsm[] = {0x41, 0x42};
  Bytes out(8, 0);
  EXPECT_EQ(upv5_2AllUcs2StrToType80(gsm, sizeof gsm, out.data(), out.size()), 0u);
  EXPECT_EQ(upv5_5GetLengthUcs2Char(gsm, sizeof gsm), 0u);
  EXPECT_EQ(upv5_3Ucs2StrToAppi(out.data(), out.size(), gsm, sizeof gsm, 0x41), 0u);
  EXPECT_EQ(upv5_4AppiToUcs2WithoutTypeByte(gsm, sizeof gsm, out.data(), out.size()), 0u);
  EXPECT_EQ(upv5_6AppiToUcs2Type80WithLength(gsm, sizeof gsm, out.data(), out.size()), 0u);
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {
      {DIN3_NO_BLOCKING, kUpvDefAllToType80},     {DIN3_NO_BLOCKING, kUpvDefLength},
      {DIN3_NO_BLOCKING, kUpvDefToAppi},          {DIN3_NO_BLOCKING, kUpvDefAppiWithoutType},
      {DIN3_NO_BLOCKING, kUpvDefAppiWithLength}};
  EXPECT_EQ(handset_testing::DefenceRecorder::All(), expected);
}

TEST_F(UpvText, AsciiToUcs2) {
  Bytes field(12, 0);
  EXPECT_EQ(upv5_9AsciiToUcs2("Hi 7", field.data(), field.size()), 4u);
  EXPECT_EQ(field, (Bytes{0x80, 0x00, 0x48, 0x00, 0x69, 0x00, 0x20, 0x00, 0x37, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(upv5_9AsciiToUcs2("ab\xC3\xA9z", field.data(), field.size()), 2u);  // stops at 0xC3
  EXPECT_EQ(Bytes(field.begin(), field.begin() + 6), (Bytes{0x80, 0x00, 0x61, 0x00, 0x62, 0xFF}));
  field.assign(4, 0);
  EXPECT_EQ(upv5_9AsciiToUcs2("Hi", field.data(), field.size()), 1u);  // full after one
  EXPECT_EQ(field, (Bytes{0x80, 0x00, 0x48, 0xFF}));
}

TEST_F(UpvText, GsmCharactersToUcs2) {
  // Python: "\u00c4\u00a3\u0394\u00df@\u00e0A\n" encoded as utf-16-be
  const uint8_t gsm[] = {0x5B, 0x01, 0x10, 0x1E, 0x00, 0x7F, 0x41, 0x0A};
  const Bytes expected = {0x00, 0xC4, 0x00, 0xA3, 0x03, 0x94, 0x00, 0xDF,
                          0x00, 0x40, 0x00, 0xE0, 0x00, 0x41, 0x00, 0x0A};
  Bytes out;
  for (uint8_t c : gsm) {
    uint8_t ucs2[2];
    upv5_10GsmToUcs2(c, ucs2);
    out.insert(out.end(), ucs2, ucs2 + 2);
  }
  EXPECT_EQ(out, expected);
}

TEST_F(UpvText, AppiTextsBothWays) {
  const uint8_t plain[] = {0x80, 0x00, 0x41, 0x04, 0x1F, 0xFF, 0xFF};
  Bytes appi(8, 0xAA);
  ASSERT_EQ(upv5_3Ucs2StrToAppi(appi.data(), appi.size(), plain, sizeof plain, 0x80), 6u);
  EXPECT_EQ(Bytes(appi.begin(), appi.begin() + 6), (Bytes{0x80, 0x02, 0x00, 0x41, 0x04, 0x1F}));

  Bytes out(8, 0);
  EXPECT_EQ(upv5_4AppiToUcs2WithoutTypeByte(appi.data(), 6, out.data(), out.size()), 4u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0x00, 0x41, 0x04, 0x1F, 0xFF}));
  EXPECT_EQ(upv5_6AppiToUcs2Type80WithLength(appi.data(), 6, out.data(), out.size()), 6u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x80, 0x02, 0x00, 0x41, 0x04, 0x1F}));
  EXPECT_EQ(upv5_7AppiToUcs2Type80ForGUI(appi.data(), 6, out.data(), out.size()), 5u);
  EXPECT_EQ(out, (Bytes{0x80, 0x00, 0x41, 0x04, 0x1F, 0xFF, 0xFF, 0xFF}));

  // Scheme 0x82 keeps its count, base and offsets; the plain form expands them.
  const uint8_t f82[] = {0x82, 0x02, 0x04, 0x10, 0x8F, 0x21, 0xFF};
  ASSERT_EQ(upv5_3Ucs2StrToAppi(appi.data(), appi.size(), f82, sizeof f82, 0x82), 6u);
  EXPECT_EQ(Bytes(appi.begin(), appi.begin() + 6), (Bytes{0x82, 0x02, 0x04, 0x10, 0x8F, 0x21}));
  EXPECT_EQ(upv5_4AppiToUcs2WithoutTypeByte(appi.data(), 6, out.data(), out.size()), 4u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x04, 0x1F, 0x00, 0x21}));

  // An APPI count beyond its text is refused.
  const uint8_t bad[] = {0x80, 0x05, 0x00, 0x41};
  EXPECT_EQ(upv5_6AppiToUcs2Type80WithLength(bad, sizeof bad, out.data(), out.size()), 0u);
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

TEST_F(UpvText, ScriptRangesGiveTheirValues) {
  const std::pair<uint16_t, uint16_t> cases[] = {
      {0x0041, 0xFFFF}, {0x0DFF, 0xFFFF}, {0x0E00, 0x0100}, {0x0E7F, 0x0100},
      {0x0E80, 0xFFFF}, {0x2FFF, 0xFFFF}, {0x3000, 0x0010}, {0x303F, 0x0010},
      {0x3040, 0xFFFF}, {0x4DFF, 0xFFFF}, {0x4E00, 0x0000}, {0x9FFF, 0x0000},
      {0xA000, 0xFFFF}, {0xFFFF, 0xFFFF},
  };
  for (const auto& [c, value] : cases) EXPECT_EQ(upv5_12IsUCS2CharInRange(c), value) << c;
}

uint16_t Weight(uint16_t c) { return upv5_13GetPCCAlphabeticalWeight(c); }
uint16_t Rank(uint16_t c) { return Weight(c) & 0x0FFF; }

TEST_F(UpvText, AlphabeticalWeightsHoldTheKeypadDigitAndTheRank) {
  upv5_11InitAlphabeticalIndex();
  // Outside the table's characters, and characters without a row.
  for (uint16_t c : {0x0000, 0x0009, 0x000B, 0x0450, 0x0E01, 0x4E00, 0xFFFF, 0x0378, 0x0401}) {
    EXPECT_EQ(Weight(c), 0xFFFF) << c;
  }
  const std::pair<uint16_t, uint16_t> keys[] = {
      {'A', 2},    {'c', 2},    {'D', 3},    {'S', 7},    {'t', 8},    {'W', 9},
      {'z', 9},    {'1', 1},    {' ', 1},    {'0', 0},    {'7', 7},    {'!', 1},
      {0x00E9, 3},  // e with acute
      {0x00DF, 7},  // sharp s
      {0x0141, 5},  // L with stroke
      {0x03A9, 9},  // Greek capital omega
      {0x03B1, 2},  // Greek small alpha
      {0x0416, 3},  // Cyrillic capital zhe
      {0x044F, 9},  // Cyrillic small ya, the last character
      {0x000A, 1},  // line feed, the first
  };
  for (const auto& [c, key] : keys) EXPECT_EQ(Weight(c) >> 12, key) << c;

  // Capital and small letters weigh the same; accents weigh as their
  // letter.
  const std::pair<uint16_t, uint16_t> same[] = {
      {'A', 'a'},        {'Z', 'z'},        {0x00C9, 0x00E9}, {'e', 0x00E9},
      {0x0152, 0x0153},  {0x0391, 0x03B1},  {0x03A3, 0x03C2}, {0x03C3, 0x03C2},
      {0x0410, 0x0430},  {0x042F, 0x044F},  {'2', 0x00B2},    {0x00A0, ' '},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(Weight(a), Weight(b)) << a << " " << b;

  // The ranks sort blanks, signs, digits, Latin, Greek, then Cyrillic letters.
  const uint16_t order[] = {' ', '!', '~', '0', '9', 'a', 'b', 'n', 0x014B, 'o', 'z',
                            0x03B1, 0x03C9, 0x0430, 0x044F};
  for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
    EXPECT_LT(Rank(order[i - 1]), Rank(order[i])) << order[i - 1] << " " << order[i];
  }
}

TEST_F(UpvText, WeightLookupFindsEveryRowThroughItsSegment) {
  size_t row = 0;
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    uint16_t expected = 0xFFFF;
    if (row < kUpvPccWeightCount && kUpvPccWeights[row].character == c) {
      expected = kUpvPccWeights[row++].weight;
    }
    ASSERT_EQ(Weight(static_cast<uint16_t>(c)), expected) << c;
  }
  EXPECT_EQ(row, kUpvPccWeightCount);
}

TEST_F(UpvText, CapitalAndSmallLettersOfTheTableWeighTheSame) {
  // {first capital, last capital, distance to the small letter, step}
  const struct {
    uint16_t first, last, distance, step;
  } pairs[] = {
      {'A', 'Z', 0x20, 1},       {0x00C0, 0x00D6, 0x20, 1}, {0x00D8, 0x00DE, 0x20, 1},
      {0x0100, 0x0136, 1, 2},    {0x0139, 0x0147, 1, 2},    {0x014A, 0x0176, 1, 2},
      {0x0179, 0x017D, 1, 2},    {0x0391, 0x03A1, 0x20, 1}, {0x03A3, 0x03AB, 0x20, 1},
      {0x0410, 0x042F, 0x20, 1},
  };
  for (const auto& p : pairs) {
    for (uint16_t c = p.first; c <= p.last; c = static_cast<uint16_t>(c + p.step)) {
      ASSERT_NE(Weight(c), 0xFFFF) << c;
      EXPECT_EQ(Weight(c), Weight(static_cast<uint16_t>(c + p.distance))) << c;
    }
  }
}

}  // namespace
