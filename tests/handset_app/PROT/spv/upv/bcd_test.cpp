// Phone numbers in BCD form, TON/NPI, dialled-number checks and the number
// comparison.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/PROT/spv/upv/upv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks, mostly by tables of cases, how phone numbers travel between text, the UpvPhoneNumber
// record and the packed field of length byte, TON/NPI and digit nibbles. Number builds the record
// many tests start from: it is zeroed and strncpy leaves its last byte alone, so the digits stay
// terminated even when a long text is cut. Field goes one step further and packs such a record for
// the comparison test. The comparison also depends on a network country code that the library
// keeps between calls.
UpvPhoneNumber Number(const char* digits, uint8_t ton_npi = 0xFF, uint8_t flag = 0) {
  UpvPhoneNumber n{};
  n.ton_npi = ton_npi;
  n.flag = flag;
  strncpy(n.digits, digits, sizeof n.digits - 1);
  return n;
}

// size is the room offered and used the returned byte count. buffer is the whole expected content,
// so it also pins down the bytes behind the digits.
struct StrToBcdCase {
  const char* text;
  size_t size;
  size_t used;
  Bytes buffer;
};

TEST(UpvBcd, StrToBcdPacksDigitsLowNibbleFirst) {
  const StrToBcdCase cases[] = {
      {"+4912", 4, 2, {0x94, 0x21, 0xFF, 0xFF}},   // the plus sign is no digit
      {"12345", 3, 3, {0x21, 0x43, 0xF5}},         // odd count: filler in the high nibble
      {"*#P?W", 3, 3, {0xBA, 0xDC, 0xFC}},         // W packs like P
      {"1-2 3", 2, 2, {0x21, 0xF3}},               // other characters are skipped
      {"", 2, 0, {0xFF, 0xFF}},
      {"123456", 2, 0, {0xFF, 0xFF}},              // does not fit: refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 0x00 shows that the packer itself writes the 0xFF filler, also when it refuses
    // the text. "12345" gives 1 low and 2 high as 0x21, then 0x43, then 5 with filler as 0xF5.
    Bytes buffer(c.size, 0x00);
    EXPECT_EQ(upv3_3StrToBcd(c.text, buffer.data(), buffer.size()), c.used);
    EXPECT_EQ(buffer, c.buffer);
  }
}

TEST(UpvBcd, AsciiToBcdTable) {
  // 255 means that the character has no nibble. The letters count in upper case only: P packs as
  // 0xC, p has no code.
  const std::pair<char, uint8_t> table[] = {{'0', 0}, {'9', 9}, {'*', 0xA}, {'#', 0xB},
                                            {'P', 0xC}, {'W', 0xC}, {'?', 0xD}, {'+', 255},
                                            {'p', 255}, {'A', 255}, {'\0', 255}};
  for (const auto& [c, nibble] : table) EXPECT_EQ(upv3_1AsciiToBcdArray(c), nibble) << c;
}

TEST(UpvBcd, BcdToStrSkipsEEndsAtFAndRefusesATooSmallText) {
  const uint8_t bcd[] = {0x1E, 0xC2, 0x3D, 0xF4};  // (E) 1, 2 P, ? 3, 4 F
  char text[16];
  // The nibbles are read low half first: 0x1E gives the skipped E and then 1, 0xC2 gives 2 and P,
  // 0x3D gives ? and 3, and in 0xF4 the 4 is followed by the end mark.
  EXPECT_EQ(upv3_2BcdToStr(bcd, 8, text, sizeof text), 6u);
  EXPECT_STREQ(text, "12P?34");
  // A skipped nibble still uses up the count: the three nibbles are E, 1 and 2, so two characters
  // come out.
  EXPECT_EQ(upv3_2BcdToStr(bcd, 3, text, sizeof text), 2u);  // the digit count bounds the nibbles
  EXPECT_STREQ(text, "12");
  EXPECT_EQ(upv3_4BcdToStrWithDtmf(bcd, 8, text, sizeof text, 0), 2u);  // up to the pause
  EXPECT_STREQ(text, "12");
  EXPECT_EQ(upv3_2BcdToStr(bcd, 8, text, 6), 0u);  // 6 characters need 7 bytes
  EXPECT_STREQ(text, "");
}

TEST(UpvBcd, TonNpiRule) {
  // Plain digits give 0x81 and a leading plus turns that into 0x91. A *, a # or the letter a makes
  // the text a 0x80 string, even behind a plus. Text without digits, with a plus in the middle or
  // with a foreign letter gives 0xFF.
  const std::pair<const char*, uint8_t> table[] = {
      {"+4912", 0x91}, {"4912", 0x81}, {"12P3?", 0x81}, {"*21#", 0x80}, {"+*21#", 0x80},
      {"12a", 0x80},   {"", 0xFF},     {"+", 0xFF},     {"12x", 0xFF},  {"1+2", 0xFF},
  };
  for (const auto& [text, ton] : table) {
    SCOPED_TRACE(text);
    EXPECT_EQ(upv3_11GsmStringType(text), ton);
    // The record starts with TON/NPI 0x00 and flag 0, so the values checked below must have been
    // written by the call.
    UpvPhoneNumber n = Number(text, 0x00, 0);
    upv3_10StdTonNpi(&n);
    EXPECT_EQ(n.ton_npi, ton);
    EXPECT_EQ(n.flag, 0xFF);
  }
}

TEST(UpvBcd, PhoneNumberToBcdField) {
  uint8_t buffer[8];
  UpvPhoneNumber n = Number("+4912", 0x91, 0xFF);
  // The length byte counts the TON/NPI and the digit bytes but not itself: 1 + 2 = 3, while the
  // returned size is 4. The plus lives in 0x91 and takes no nibble.
  ASSERT_EQ(upv3_21PhoneNumToBcd(&n, buffer, sizeof buffer), 4u);
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0x03, 0x91, 0x94, 0x21, 0xFF, 0xFF, 0xFF, 0xFF}));

  // An unsettled TON/NPI is computed; the DTMF part goes only with the
  // DTMF form.
  n = Number("123P45", 0x00, 0);
  ASSERT_EQ(upv3_21PhoneNumToBcd(&n, buffer, sizeof buffer), 4u);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x03, 0x81, 0x21, 0xF3}));
  ASSERT_EQ(upv3_22PhoneNumberAndDtmfToBcd(&n, buffer, sizeof buffer), 5u);
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{0x04, 0x81, 0x21, 0xC3, 0x54}));

  // Seven digits take four bytes, and with length and TON/NPI the field needs 6. A refused number
  // leaves the buffer full of filler, not half written.
  n = Number("1234567", 0x81, 0xFF);  // 4 digit bytes do not fit 5 bytes
  EXPECT_EQ(upv3_21PhoneNumToBcd(&n, buffer, 5), 0u);
  EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(5, 0xFF));
}

// number is the expected text of the plain form and with_dtmf that of the DTMF form. ton_npi is
// checked after the plain form.
struct FieldCase {
  const char* what;
  Bytes field;
  uint8_t result;
  const char* number;
  const char* with_dtmf;
  uint8_t ton_npi;
};

TEST(UpvBcd, BcdFieldToPhoneNumber) {
  // Lengths 0, 1 and 0xFF count as a valid empty number with result 1, but a length that runs past
  // the given bytes is refused with 0. A TON/NPI of 0xFF is replaced by the one computed from the
  // digits, here 0x81 for "12".
  const FieldCase cases[] = {
      {"international", {0x03, 0x91, 0x94, 0x21}, 1, "+4912", "+4912", 0x91},
      {"odd length", {0x04, 0x81, 0x21, 0x43, 0xF5}, 1, "12345", "12345", 0x81},
      {"DTMF part", {0x04, 0x81, 0x21, 0xC3, 0xF4}, 1, "123", "123P4", 0x81},
      {"0xE skipped", {0x03, 0xA1, 0xE1, 0x32}, 1, "123", "123", 0xA1},
      {"unset TON/NPI", {0x02, 0xFF, 0x21}, 1, "12", "12", 0x81},
      {"filler after the digits", {0x06, 0x81, 0x21, 0xF3, 0xFF, 0xFF, 0xFF}, 1, "123", "123", 0x81},
      {"length 0", {0x00, 0x81, 0x21}, 1, "", "", 0xFF},
      {"length 1", {0x01, 0x81, 0x21}, 1, "", "", 0xFF},
      {"length 0xFF", {0xFF, 0xFF, 0xFF}, 1, "", "", 0xFF},
      {"length beyond the field", {0x0B, 0x81, 0x21}, 0, "", "", 0xFF},
      {"empty field", {}, 0, "", "", 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stale content in every member shows that the record is rewritten on each path, also when the
    // field is refused.
    UpvPhoneNumber n = Number("stale", 0x12, 0x34);
    EXPECT_EQ(upv3_20BcdToPhoneNum(c.field.data(), c.field.size(), &n), c.result);
    EXPECT_STREQ(n.digits, c.number);
    EXPECT_EQ(n.ton_npi, c.ton_npi);
    EXPECT_EQ(n.flag, 0xFF);
    EXPECT_EQ(upv3_25BcdToPhoneNumAndDtmf(c.field.data(), c.field.size(), &n), c.result);
    EXPECT_STREQ(n.digits, c.with_dtmf);
  }
}

// In this form 0xC to 0xE are letters, whereas the phone number form reads 0xC as P and skips 0xE.
// "c*1ab" packs c and * as 0xAE, 1 and a as 0xC1, b and filler as 0xFD. The result is unpacked and
// copied again to show that nothing is lost.
TEST(UpvBcd, SupplementaryServiceStrings) {
  const std::pair<const char*, Bytes> cases[] = {
      {"*#21#", {0x04, 0x80, 0xBA, 0x12, 0xFB}},
      {"c*1ab", {0x04, 0x80, 0xAE, 0xC1, 0xFD}},  // a, b and c are 0xC to 0xE
  };
  for (const auto& [text, field] : cases) {
    SCOPED_TRACE(text);
    UpvPhoneNumber ss = Number(text);
    Bytes buffer(8, 0);
    ASSERT_EQ(upv3_24SsStringToBcd(&ss, buffer.data(), buffer.size()), field.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + field.size()), field);
    UpvPhoneNumber back{};
    EXPECT_EQ(upv3_28BcdToSsString(field.data(), field.size(), &back), 1);
    EXPECT_STREQ(back.digits, text);
    EXPECT_EQ(back.ton_npi, 0x80);
    UpvPhoneNumber copy{};
    EXPECT_EQ(upv3_45CopySsString(&back, &copy), 1);
    EXPECT_STREQ(copy.digits, text);
  }
}

TEST(UpvBcd, LongestFieldIsRefusedWhenItsDigitsDoNotFitTheRecord) {
  Bytes field(256, 0x11);  // 254 digit bytes: 508 digits
  // The length 0xFE lies within the 256 bytes, so the refusal comes from the room in the record
  // and not from the length check.
  field[0] = 0xFE;
  field[1] = 0x81;
  UpvPhoneNumber n{};
  EXPECT_EQ(upv3_20BcdToPhoneNum(field.data(), field.size(), &n), 0);
  EXPECT_STREQ(n.digits, "");
}

TEST(UpvBcd, PlusAndDtmfEditing) {
  char text[8] = "4912";
  upv3_12AddInterCharacter(text, sizeof text);
  EXPECT_STREQ(text, "+4912");
  upv3_12AddInterCharacter(text, sizeof text);  // already there
  EXPECT_STREQ(text, "+4912");
  upv3_13RemoveInterCharacter(text);
  EXPECT_STREQ(text, "4912");
  // Four digits and the terminator fill all 5 bytes. A plus would push the terminator out, so the
  // text stays as it was.
  char full[5] = "1234";
  upv3_12AddInterCharacter(full, sizeof full);  // no room
  EXPECT_STREQ(full, "1234");
  // The cut is made at the first pause character of either kind, so the later P goes with the W
  // part.
  char dtmf[] = "12W34P5";
  upv3_23RemoveDtmf(dtmf);
  EXPECT_STREQ(dtmf, "12");
}

TEST(UpvBcd, DialledNumberChecks) {
  // The limit of 40 digits leaves out a leading plus and whatever follows a pause: 40 digits with
  // "P1" pass, 41 digits with "P" do not. A closing # needs an opening * or the like, as "123#"
  // shows.
  const std::pair<std::string, uint8_t> table[] = {
      {"12", 0},
      {"21", 255},
      {"1", 255},
      {"", 255},
      {"0123456789", 0},
      {"12/34", 0},
      {"123#", 255},
      {"*21*123P45#", 0},
      {"12x", 255},
      {std::string(40, '5'), 0},
      {std::string(41, '5'), 255},
      {"+" + std::string(40, '5'), 0},
      {"+" + std::string(41, '5'), 255},
      {std::string(41, '5') + "P", 255},
      {std::string(40, '5') + "P1", 0},
  };
  for (const auto& [text, result] : table) {
    SCOPED_TRACE(text);
    // The check takes a writable text and may shorten it, so it gets a copy and the table stays
    // unchanged.
    std::string copy = text;
    EXPECT_EQ(upv0_61CheckPhoneNumFormat(copy.data()), result);
  }
  std::string long_text(50, '7');  // cut to 40 first
  EXPECT_EQ(upv0_61CheckPhoneNumFormat(long_text.data()), 0);
  // The cut is a terminator written into the buffer. The string's own size() still says 50, hence
  // strlen.
  EXPECT_EQ(strlen(long_text.c_str()), 40u);

  // Pauses, ? and / are refused here, although the check above accepts "12/34" and a P inside a
  // service string.
  const std::pair<std::string, uint8_t> network[] = {
      {"123", 0}, {"12P3", 255}, {"12W3", 255}, {"12?3", 255}, {"12/3", 255}, {"21", 255}};
  for (const auto& [text, result] : network) {
    std::string copy = text;
    EXPECT_EQ(upv0_62CheckPhoneNumToNetwork(copy.data()), result) << text;
  }

  // Checking stops at the pause, so the x behind P does no harm. An empty text passes here but
  // fails in the dialled-number check.
  EXPECT_EQ(upv0_60CheckDigitFormat("123P4x"), 0);
  EXPECT_EQ(upv0_60CheckDigitFormat("12a"), 255);
  EXPECT_EQ(upv0_60CheckDigitFormat("+12"), 255);
  EXPECT_EQ(upv0_60CheckDigitFormat(""), 0);
}

// ton_npi is expected both in the separate output and in the record. dtmf keeps its leading pause
// character.
struct DialledCase {
  std::string text;
  uint8_t result;
  uint8_t ton_npi;
  std::string number;
  const char* dtmf;
};

TEST(UpvBcd, DialledTextSplitsIntoNumberAndDtmfPart) {
  // "#31#+33123P9" loses its prefix, which becomes the presentation result; "+33123" gives 0x91
  // and "P9" is split off. Text in front of the final # keeps a service string whole.
  const DialledCase cases[] = {
      {"0123456", kUpvPresentationNone, 0x81, "0123456", ""},
      {"+4912P34#W5", kUpvPresentationNone, 0x91, "+4912", "P34#W5"},
      {"12W3", kUpvPresentationNone, 0x81, "12", "W3"},
      {"*31#0555777", kUpvPresentationOn, 0x81, "0555777", ""},
      {"#31#+33123P9", kUpvPresentationOff, 0x91, "+33123", "P9"},
      {"*31#", kUpvPresentationOn, 0xFF, "", ""},
      {"*21*123#", kUpvPresentationNone, 0x80, "*21*123#", ""},  // no prefix of its own
      {"", kUpvPresentationNone, 0xFF, "", ""},
      {std::string(81, '5'), kUpvPresentationNone, 0x81, std::string(81, '5'), ""},
      // A number that does not fit the record, a DTMF part that does not
      // fit its text.
      {std::string(82, '5'), kUpvDialledTextRefused, 0xFF, "", ""},
      {"12P" + std::string(9, '1'), kUpvDialledTextRefused, 0xFF, "", ""},
  };
  for (const DialledCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The old number, the zero TON/NPI and the "x" must all be gone afterwards, also for a refused
    // text.
    UpvPhoneNumber n = Number("999");
    uint8_t ton = 0;
    char dtmf[10] = "x";
    EXPECT_EQ(upv0_63PhoneNumAndDtmfStringToDecodedFormat(c.text.c_str(), &ton, &n, dtmf,
                                                          sizeof dtmf),
              c.result);
    EXPECT_EQ(ton, c.ton_npi);
    EXPECT_EQ(n.ton_npi, c.ton_npi);
    EXPECT_EQ(n.flag, 0xFF);
    EXPECT_EQ(n.digits, c.number);
    EXPECT_STREQ(dtmf, c.dtmf);
  }
  // Without a DTMF text the DTMF part is left out.
  UpvPhoneNumber n{};
  EXPECT_EQ(upv0_63PhoneNumAndDtmfStringToDecodedFormat("*31#12P3", nullptr, &n, nullptr, 0),
            kUpvPresentationOn);
  EXPECT_STREQ(n.digits, "12");
}

// Shrinks the field to the size the packer returned, so the comparison does not get the spare
// filler bytes.
Bytes Field(const char* digits) {
  UpvPhoneNumber n = Number(digits);
  Bytes field(24, 0xFF);
  field.resize(upv3_22PhoneNumberAndDtmfToBcd(&n, field.data(), field.size()));
  return field;
}

// result is the number of agreeing digits, or 0 for no match. Mode 0 accepts numbers that agree at
// their end, mode 0xFF wants them equal in full.
struct CompareCase {
  const char* a;
  const char* b;
  uint8_t mode;
  uint16_t country;
  uint8_t result;
};

TEST(UpvBcd, CompareNumbers) {
  // Digits are compared from the last one back: "+33612345678" and "0612345678" share 612345678,
  // then 3 meets 0, which gives 9. "1234" and "991234" both count as length 6, so the full
  // agreement asked of equal lengths fails after 4 digits.
  const CompareCase cases[] = {
      {"0612345678", "0612345678", 0, 0, 10},
      {"0612345678", "0612345679", 0, 0, 0},
      {"+33612345678", "0612345678", 0, 208, 9},   // agree on 9, the minimum
      {"4912345678", "012345678", 0, 208, 0},      // 8 agreeing digits are not enough
      {"4912345678", "012345678", 0, 250, 8},      // they are on network 250
      {"4912345678", "0012345678", 0, 250, 0},     // equal lengths need full agreement
      {"4912345678", "12345678", 0, 208, 8},       // no more than the shorter length
      {"1234", "991234", 0, 208, 0},               // lengths count as at least 6
      {"123456", "99123456", 0, 208, 6},
      {"12?4", "1234", 0, 208, 4},                 // ? matches any digit
      {"1234", "1234", 0xFF, 208, 4},
      {"1234", "12345", 0xFF, 208, 0},
      {"", "", 0, 208, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    // The code is kept by the library and decides how many digits are enough, so it has to be set
    // before each comparison.
    upv3_31SetNetworkCountryCode(c.country);
    const Bytes a = Field(c.a);
    const Bytes b = Field(c.b);
    EXPECT_EQ(upv3_30CmpPhoneNumber(a.data(), a.size(), b.data(), b.size(), c.mode), c.result);
    // Swapping the numbers must not change the result.
    EXPECT_EQ(upv3_30CmpPhoneNumber(b.data(), b.size(), a.data(), a.size(), c.mode), c.result);
  }
  // Puts the code back to 0 so that later tests do not inherit the last case's network.
  upv3_31SetNetworkCountryCode(0);
}

}  // namespace
