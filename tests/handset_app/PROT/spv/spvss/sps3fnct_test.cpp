// The control strings of TS 22.030 as a table: dialled string -> result,
// operation and the record's fields.
#include "handset_app/PROT/spv/spvss/sps3fnct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/PROT/spv/acc/acc.h"

namespace {

// The check may rewrite its string in place, so the text is kept next to the result and the
// record.
struct Checked {
  uint8_t result;
  uint8_t record[kSsRecordSize];
  std::string text;  // the string after the check
};

// Works on a writable copy, cut to the size of the USSD field, and on a zeroed record, so nothing
// of an earlier check shows through in the next.
Checked Check(const std::string& s) {
  Checked c{};
  char text[kSsUssdSize] = {};
  std::snprintf(text, sizeof text, "%s", s.c_str());
  c.result = sps3_1CheckGsmString(text, c.record);
  c.text = text;
  return c;
}

// Reads up to the first zero byte, so it suits only the text fields of a record.
std::string At(const uint8_t* record, size_t at) { return reinterpret_cast<const char*>(record + at); }

TEST(ControlStrings, ResultsAndOperations) {
  // Result 2 marks an accepted control string. A string that fails a check keeps its own result
  // code but becomes a USSD operation. `ss` is compared only for the supplementary service
  // operations; in the other rows its 0 is a filler.
  struct Case {
    const char* text;
    uint8_t result, operation, ss;
  } cases[] = {
      {"*21*0555777#", 2, kSsOpRegistration, 0x21},
      {"**21#", 145, kSsOpUssd, 0},
      {"##21*0123#", 146, kSsOpUssd, 0},
      {"##21#", 2, kSsOpErasure, 0x21},
      {"*#43#", 2, kSsOpInterrogation, 0x41},
      {"**61*0123*11*35#", 162, kSsOpUssd, 0},
      {"**61*0123*11*25#", 2, kSsOpRegistration, 0x2A},
      {"*33*12a4#", 13, kSsOpUssd, 0},
      {"*33*123#", 147, kSsOpUssd, 0},
      {"*33*1234#", 2, kSsOpActivation, 0x92},
      {"#33*1234*11#", 2, kSsOpDeactivation, 0x92},
      {"**03**1234*5678*5678#", 2, kSsOpPasswordRegistration, 255},
      {"**03*330*1234*5678*5678#", 2, kSsOpPasswordRegistration, 0x90},
      {"*99#", 159, kSsOpUssd, 0},
      {"*#0049#", 2, kSsOpDialCode, 0},
      {"*#21*0123#", 146, kSsOpUssd, 0},
      {"*43*11*1#", 142, kSsOpUssd, 0},
      {"*#43*17#", 156, kSsOpUssd, 0},
      {"*#43*10#", 2, kSsOpInterrogation, 0x41},
      {"*#43*20#", 2, kSsOpInterrogation, 0x41},
      {"*#30#", 2, kSsOpInterrogation, 0x11},
      {"0555777", 141, kSsOpPhoneNumber, 0},
      {"*31#0555777", 141, kSsOpPhoneNumber, 0},
      {"*100#", 159, kSsOpUssd, 0},
      {"hello", 140, kSsOpUssd, 0},
  };
  for (const Case& c : cases) {
    const Checked r = Check(c.text);
    EXPECT_EQ(r.result, c.result) << c.text;
    EXPECT_EQ(r.record[kSsOperation], c.operation) << c.text;
    // A range test, so it relies on the values of these operations lying next to each other.
    // Without a service in the string, as in "**03**1234*5678*5678#", the code is 255.
    if (c.operation >= kSsOpRegistration && c.operation <= kSsOpPasswordRegistration) {
      EXPECT_EQ(r.record[kSsCode], c.ss) << c.text;
    }
    // The whole string is kept, even for "hello", so that it can still be sent as it was dialled.
    if (c.operation == kSsOpUssd) {
      EXPECT_EQ(At(r.record, kSsUssd), c.text);
    }
  }
}

TEST(ControlStrings, RecordFields) {
  Checked r = Check("*21*0555777#");
  // The number field starts with its type, and the digits follow from the third byte. The type is
  // 0x81 for a plain number and 0x91 for one with a plus.
  EXPECT_EQ(At(r.record, kSsNumber + 2), "0555777");
  EXPECT_EQ(r.record[kSsNumber], 0x81);
  // 255 stands for an element that was not dialled.
  EXPECT_EQ(r.record[kSsBasic], 255);

  r = Check("*#43#");
  EXPECT_EQ(r.record[kSsBasic], 255);
  EXPECT_EQ(r.record[kSsParam15], 255);

  r = Check("**61*0123*11*25#");
  EXPECT_EQ(r.record[kSsBasic], 11);
  EXPECT_EQ(r.record[kSsParam15], 25);

  r = Check("**03**1234*5678*5678#");
  // The place at kSsBasic changes its meaning with the operation: a service number above, here the
  // old password as text, and further down the dialled number.
  EXPECT_EQ(At(r.record, kSsBasic), "1234");
  EXPECT_EQ(At(r.record, kSsNewPassword), "5678");
  EXPECT_EQ(At(r.record, kSsNewAgain), "5678");

  // A plus in front of the control string belongs to the number, so the check moves it there:
  // "+**21*0123#" becomes "**21*+0123#".
  r = Check("+**21*0123#");
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.text, "**21*+0123#");
  EXPECT_EQ(At(r.record, kSsNumber + 2), "+0123");
  EXPECT_EQ(r.record[kSsNumber], 0x91);

  r = Check("*31#0555777");
  EXPECT_EQ(r.record[kSsPrefix], 161);
  EXPECT_EQ(At(r.record, kSsBasic), "0555777");
  r = Check("#31#0555777");
  EXPECT_EQ(r.record[kSsPrefix], 162);
  r = Check("+#31#0555777");
  EXPECT_EQ(r.text, "#31#+0555777");
  EXPECT_EQ(At(r.record, kSsBasic), "+0555777");
}

TEST(ControlStrings, RegistrationNumberFitsItsRecord) {
  // The limit from both sides: 21 digits are still accepted, while 22 give 144 and the string
  // falls back to USSD.
  const std::string fits(21, '5'), too_long(22, '5');
  EXPECT_EQ(Check("**21*" + fits + "#").result, 2);
  const Checked r = Check("**21*" + too_long + "#");
  EXPECT_EQ(r.result, 144);
  EXPECT_EQ(r.record[kSsOperation], kSsOpUssd);
}

TEST(ControlStrings, DialCodeSelectionOnlyWithTheSimFlag) {
  gv_acc_DialCodeSelection = 1;
  Checked r = Check("*#0049#");
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.record[kSsOperation], kSsOpDialCode);
  uint16_t code = 0;
  // Copied bytewise because the record is a plain byte array with no promise of alignment for a
  // 16-bit value.
  std::memcpy(&code, r.record + kSsBasic, 2);
  EXPECT_EQ(code, 49);
  EXPECT_EQ(r.record[kSsTonNpi], 0);
  r = Check("*#0000#");
  EXPECT_EQ(r.record[kSsTonNpi], 1);
  EXPECT_EQ(Check("*#0999#").result, 159);  // not in the table
  gv_acc_DialCodeSelection = 0;
  EXPECT_EQ(Check("*#0049#").result, 159);
  // The flag is global, and the table of operations above expects "*#0049#" to be accepted, so it
  // must be left at 1.
  gv_acc_DialCodeSelection = 1;
}

TEST(ControlStrings, ElementsAndCharacters) {
  char out[16];
  // The return value points past the separator, so it can be handed straight to the next call:
  // "21" first, then "0123", then an empty rest.
  const char* rest = sps3_102GetNextElement("21*0123#", out, sizeof out);
  EXPECT_STREQ(out, "21");
  rest = sps3_102GetNextElement(rest, out, sizeof out);
  EXPECT_STREQ(out, "0123");
  EXPECT_STREQ(rest, "");
  EXPECT_EQ(sps3_8SeachAlphanumChar("*21*+0123#"), 0);
  EXPECT_EQ(sps3_8SeachAlphanumChar("*21*a#"), 255);
}

TEST(ControlStrings, StringTypeOfTheNumberUtilities) {
  // Byte 0 is the type known so far, 255 for unknown, and the text starts at byte 2.
  uint8_t buffer[64] = {255, 0};
  std::strcpy(reinterpret_cast<char*>(buffer + 2), "+0555777");
  EXPECT_EQ(sps3_2GsmStringType(buffer), 0x91);
  buffer[0] = 255;
  std::strcpy(reinterpret_cast<char*>(buffer + 2), "*21*0123#");
  EXPECT_EQ(sps3_2GsmStringType(buffer), 0x81);
  buffer[0] = 0x91;  // both known: the caller's value
  EXPECT_EQ(sps3_2GsmStringType(buffer), 0x91);
  buffer[0] = 0x81;
  // With no number in the string the result is 255, although the caller came with a known type.
  std::strcpy(reinterpret_cast<char*>(buffer + 2), "*#43#");
  EXPECT_EQ(sps3_2GsmStringType(buffer), 255);
}

TEST(ControlStrings, ComparerOfDialledStrings) {
  auto Buffer = [](const char* s) {
    // Two leading bytes and then the text, the layout the comparer reads. The zeros inside the
    // string are why the caller passes data() and not a C string.
    std::string b(2, '\0');
    b += s;
    b.push_back('\0');
    return b;
  };
  // Mode 255 is used for the plain numbers, where a "?" matches a digit, and 0 for control
  // strings. Those are compared by meaning: "*21*0123#" and "**21*0123#" both register the same
  // number.
  struct Case {
    const char* a;
    const char* b;
    uint8_t mode;
    uint8_t same;
  } cases[] = {
      {"098765432?", "0987654321", 255, 1},
      {"0987654321", "09876543", 255, 1},  // string 1 cut to string 2
      {"0987654321", "0987654322", 255, 0},
      {"*21*0123#", "**21*0123#", 0, 1},
      {"**21*0123*11#", "**21*0123*10#", 0, 1},  // 10 is the group of 11
      {"**21*0123*11#", "**21*0123*12#", 0, 0},
      {"*#43*10#", "*#43*89#", 0, 1},
      {"*#43*100#", "*#43*10#", 0, 0},          // 100 is not a basic-service MMI code of two digits
      {"*#43#", "*#21#", 0, 0},
      {"*33*1234#", "*33*1234#", 0, 1},
      {"*33*1234#", "*33*4321#", 0, 0},
      {"*100#", "*100#", 0, 1},
      {"*100#", "*101#", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string a = Buffer(c.a), b = Buffer(c.b);
    EXPECT_EQ(sps3_50CmpGsmString(reinterpret_cast<const uint8_t*>(a.data()),
                                  reinterpret_cast<const uint8_t*>(b.data()), c.mode),
              c.same)
        << c.a << " / " << c.b;
  }
}

TEST(ControlStrings, BuiltStringsCheckAsTheirRecords) {
  // Each text has to come back character for character, so only spellings the builder itself
  // produces can stand here.
  const char* const texts[] = {"**21*0123#", "**61*0123*11*25#", "##21#", "*#43#", "*33*1234*11#",
                               "#33*1234#", "**03**1234*5678*5678#", "*#30#", "*31#0555777", "0555777",
                               "*100#"};
  for (const char* t : texts) {
    const Checked c = Check(t);
    uint8_t out[2 + kSsUssdSize];
    const uint8_t r = sps3_40ConvertSsStruct(c.record, out);
    EXPECT_EQ(r, c.result) << t;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 2)), t);
    EXPECT_EQ(out[1], 255);
  }
  const Checked reg = Check("**21*0123#");
  uint8_t out[2 + kSsUssdSize];
  sps3_40ConvertSsStruct(reg.record, out);
  EXPECT_EQ(out[0], 0x81);
  // The operation still says registration and only the service code is changed, so the refusal
  // with 159 comes from that pair.
  uint8_t bad[kSsRecordSize];
  std::memcpy(bad, reg.record, sizeof bad);
  bad[kSsCode] = 0x41;  // not a registration code
  EXPECT_EQ(sps3_40ConvertSsStruct(bad, out), 159);
}

}  // namespace
