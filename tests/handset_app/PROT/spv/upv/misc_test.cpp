// Data coding schemes, record ids, decimal and BCD digits, PLMNs,
// subaddresses, bearer capabilities and the call traces.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/trace/trace.h"

namespace {

// Checks the small converters and record helpers by giving each a value and comparing the result
// with one worked out by hand. Where a conversion has an inverse, the test usually goes both ways.
// Output variables are often filled beforehand with a value that is not expected, so that a call
// which writes nothing fails. Most tests stand alone, but the record id counters and the trace
// switches are global: the id test depends on its order of calls, and the trace test switches
// tracing off again.
struct DcsCase {
  uint8_t scheme;
  uint8_t alphabet;
  uint8_t msg_class;
  uint8_t language;
};

TEST(UpvDcs, DecodeTable) {
  // Class 4 stands for no class and language 0xFF for none. In 0x55 bits 2 and 3 give alphabet 1
  // and the low two bits class 1. In 0x6B the same bits give alphabet 2, but bit 4 is clear, so
  // the low bits are no class.
  const DcsCase cases[] = {
      {0x00, 0, 4, 0x00}, {0x0E, 0, 4, 0x0E}, {0x0F, 0, 4, 0xFF}, {0x20, 0, 4, 0x20},
      {0x21, 0, 4, 0xFF}, {0x3F, 0, 4, 0xFF}, {0x10, 0, 4, 0x30}, {0x11, 2, 4, 0x30},
      {0x1F, 0, 4, 0xFF}, {0x44, 1, 4, 0xFF}, {0x48, 2, 4, 0xFF}, {0x55, 1, 1, 0xFF},
      {0x7E, 0, 2, 0xFF}, {0x6B, 2, 4, 0xFF}, {0xF0, 0, 4, 0xFF}, {0xF5, 1, 1, 0xFF},
      {0xF3, 0, 3, 0xFF}, {0x90, 0, 4, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.scheme));
    // 9 is no expected value, so a member the decoder leaves alone is noticed.
    UpvDataCoding out{9, 9, 9};
    EXPECT_EQ(upv_DecodeDataCodingScheme(c.scheme, &out), c.scheme);
    EXPECT_EQ(out.alphabet, c.alphabet);
    EXPECT_EQ(out.msg_class, c.msg_class);
    EXPECT_EQ(out.language, c.language);
  }
}

TEST(UpvRecordIds, CountersWrapAndRefuseOtherKinds) {
  // General ids go up by 2. From 0xFFFA the next is 0xFFFC, and then the counter wraps to 2, so
  // neither 0xFFFE nor 0 is handed out.
  smp_SetRecordIdCounter(0, 0xFFFA);
  EXPECT_EQ(smp_NextRecordId(0, 7), 0xFFFC);
  EXPECT_EQ(smp_NextRecordId(0, 7), 2);
  EXPECT_EQ(smp_NextRecordId(0, 0), 4);
  smp_SetRecordIdCounter(1, 100);  // another flag changes nothing
  EXPECT_EQ(smp_NextRecordId(0, 0), 6);

  // 0xFFFF is the refusal, here for the second argument 5 and for the first argument 2. Refused
  // calls use up no id, since the next class id is still 1. That 1 also needs a class counter not
  // yet used in this process.
  EXPECT_EQ(smp_NextRecordId(1, 5), 0xFFFF);
  EXPECT_EQ(smp_NextRecordId(2, 4), 0xFFFF);
  EXPECT_EQ(smp_NextRecordId(1, 8), 1);  // class ids are odd
  EXPECT_EQ(smp_NextRecordId(1, 32), 3);
  EXPECT_EQ(smp_NextRecordId(0, 0), 8);  // the general counter is apart
}

TEST(UpvDigits, DecimalAndSwappedBcd) {
  // Within each byte the earlier digit sits in the low nibble: 1234 becomes 0x21 and 0x43. With
  // three digits the filler takes the first place, so 123 becomes 0x1F and 0x32.
  EXPECT_EQ(upv0_42ConvDecimalToBcd(4, 1234), 0x2143);
  EXPECT_EQ(upv0_42ConvDecimalToBcd(3, 123), 0x1F32);  // odd count: filler first
  // The count pads with zeros on the left: 7 is written as 07, whose 0 goes low and 7 high.
  EXPECT_EQ(upv0_42ConvDecimalToBcd(2, 7), 0x0070);
  EXPECT_EQ(upv0_42ConvDecimalToBcd(1, 5), 0x005F);
  EXPECT_EQ(upv0_42ConvDecimalToBcd(2, 1234), 0x0043);  // the low digits
  EXPECT_EQ(upv0_40BcdToDecimal(0x2143), 1234);
  EXPECT_EQ(upv0_40BcdToDecimal(0x1F32), 123);
  EXPECT_EQ(upv0_40BcdToDecimal(0x0070), 7);
  // Filler nibbles are passed over, so a value of filler alone is 0.
  EXPECT_EQ(upv0_40BcdToDecimal(0xFFFF), 0);
  EXPECT_EQ(upv0_65GetBsCode(), 255);
}

TEST(UpvPlmn, BytesAndValues) {
  struct Case {
    uint8_t plmn[3];
    uint16_t mcc;
    uint16_t mnc;
  };
  // The values hold the digits in reading order behind an F. For 310 410 the third MNC digit 0
  // comes from the high nibble of the second byte; for 234 15 that nibble is F, which gives
  // 0xFF15.
  const Case cases[] = {
      {{0x32, 0xF4, 0x51}, 0xF234, 0xFF15},  // 234 15
      {{0x13, 0x00, 0x14}, 0xF310, 0xF410},  // 310 410
      {{0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    uint16_t mcc = 0;
    uint16_t mnc = 0;
    upv3_50GetPlmnElements(c.plmn, &mcc, &mnc);
    EXPECT_EQ(mcc, c.mcc);
    EXPECT_EQ(mnc, c.mnc);
    uint8_t plmn[3] = {0, 0, 0};
    // Saving the same values must give back the original three bytes, the filler nibble included.
    upv3_51SavePlmnElements(c.mcc, c.mnc, plmn);
    EXPECT_EQ(memcmp(plmn, c.plmn, 3), 0) << std::hex << int(plmn[0]) << int(plmn[1]) << int(plmn[2]);
  }
}

TEST(UpvSubAddress, Ia5TextBothWays) {
  UpvSubAddress sub{};
  ASSERT_EQ(upv3_27StrToSubAdr("AB 1", &sub), 1);
  EXPECT_EQ(sub.length, 6);
  // Two leading bytes and one byte per character make the length 6. Each character is stored less
  // 0x20: A, 0x41, becomes 0x21 and the space becomes 0x00.
  const uint8_t expected[] = {0x80, 0x50, 0x21, 0x22, 0x00, 0x11};
  EXPECT_EQ(memcmp(sub.data, expected, sizeof expected), 0);
  char text[8];
  EXPECT_EQ(upv3_26SubAdrToStr(&sub, text, sizeof text), 4u);
  EXPECT_STREQ(text, "AB 1");
  EXPECT_EQ(upv3_26SubAdrToStr(&sub, text, 4), 0u);  // no room for the zero
  EXPECT_STREQ(text, "");

  sub.data[1] = 0x51;  // no IA5 format
  EXPECT_EQ(upv3_26SubAdrToStr(&sub, text, sizeof text), 0u);
  sub.data[1] = 0x50;
  sub.length = 21;  // longer than the record
  EXPECT_EQ(upv3_26SubAdrToStr(&sub, text, sizeof text), 0u);
  UpvSubAddress copy{};
  // A copy that is refused leaves the target with length 0, not with part of the data.
  EXPECT_EQ(upv3_41CopySubAddress(&sub, &copy), 0);
  EXPECT_EQ(copy.length, 0);

  // 19 characters and the two leading bytes make 21, one more than the record holds.
  EXPECT_EQ(upv3_27StrToSubAdr("0123456789012345678", &sub), 0);  // 19 characters
  EXPECT_EQ(sub.length, 0);
  // 0x1F lies below 0x20, so it has no stored form and the text is refused.
  EXPECT_EQ(upv3_27StrToSubAdr("\x1F", &sub), 0);
}

TEST(UpvBearer, TransferInformationAndUserRate) {
  const UpvBearerCapability speech{1, {0xA0}};
  const UpvBearerCapability data{1, {0xA2}};
  const UpvBearerCapability fax{1, {0xA3}};
  const UpvBearerCapability unset{0xFF, {}};
  const UpvBearerCapability empty{0, {}};
  // The value is the low five bits of the first byte: 0xA2 gives 2. Lengths 0 and 0xFF both mean
  // that there is no byte to read.
  EXPECT_EQ(upv3_60GetTransInfoElement(&data), 2);
  EXPECT_EQ(upv3_60GetTransInfoElement(&unset), 0);
  EXPECT_EQ(upv3_60GetTransInfoElement(&empty), 0);

  const UpvBcList one_data{1, {data, empty}};
  const UpvBcList data_and_fax{2, {data, fax}};
  const UpvBcList one_speech{1, {speech, empty}};
  // The count decides, not the array: the data entry is in place but must not be seen.
  const UpvBcList none{0, {data, empty}};
  EXPECT_EQ(upv3_62GetBcListType(&one_data), 129);
  // The fax entry is found although it comes second in the list.
  EXPECT_EQ(upv3_62GetBcListType(&data_and_fax), 131);
  EXPECT_EQ(upv3_62GetBcListType(&one_speech), 255);
  EXPECT_EQ(upv3_62GetBcListType(&none), 255);

  // The rate follows the third byte that has its top bit set. Those are 0xA2, 0x81 and 0x90, so
  // 0x13 is read and its low four bits give 3. Without a byte behind them the answer is 255.
  const UpvBearerCapability rated{4, {0xA2, 0x81, 0x90, 0x13}};  // third extension bit at 2
  EXPECT_EQ(upv3_63GetUserRate(&rated), 3);
  const UpvBearerCapability short_bc{3, {0xA2, 0x81, 0x90}};
  EXPECT_EQ(upv3_63GetUserRate(&short_bc), 255);

  UpvBearerCapability to{};
  EXPECT_EQ(upv3_42BearerCapability(&rated, &to), 1);
  EXPECT_EQ(to.length, 4);
  EXPECT_EQ(upv3_42BearerCapability(&unset, &to), 0);  // length 0xFF does not fit 13
  EXPECT_EQ(to.length, 0);
  UpvBcList list{};
  const UpvBcList three{3, {data, fax}};
  EXPECT_EQ(upv3_43CopyBcList(&three, &list), 0);
  EXPECT_EQ(list.count, 0);
}

TEST(UpvBearer, TheHandsetsCapabilitiesByType) {
  // Types outside the three named ones give an empty capability of length 0, which a list then
  // reports as 255.
  struct {
    uint8_t type;
    uint8_t length;
    uint8_t list_type;  // of a list holding it alone
  } const cases[] = {
      {kUpvBcData, 7, 129}, {kUpvBcFax, 7, 131}, {kUpvBcAuxSpeech, 1, 255},
      {0, 0, 255},          {1, 0, 255},         {4, 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    UpvBearerCapability bc;
    // The pattern shows that the bytes behind the length are cleared by the call and not left
    // over.
    memset(&bc, 0x5A, sizeof bc);
    upv3_61SetBearerCapability(c.type, &bc);
    EXPECT_EQ(bc.length, c.length);
    EXPECT_EQ(upv3_60GetTransInfoElement(&bc), c.length == 0 ? 0 : c.type);
    for (size_t i = bc.length; i < kUpvBearerCapabilitySize; ++i) EXPECT_EQ(bc.data[i], 0) << i;
    const UpvBcList alone{1, {bc, UpvBearerCapability{}}};
    EXPECT_EQ(upv3_62GetBcListType(&alone), c.list_type);
  }
  // The auxiliary line's capability is the one the call supervisor looks
  // for: octet 3 alone, information transfer capability 6.
  UpvBearerCapability aux{};
  upv3_61SetBearerCapability(kUpvBcAuxSpeech, &aux);
  EXPECT_EQ(aux.data[0], 0xA6);
}

// Puts the first letter in the high byte: "de" becomes 0x6465.
uint16_t Letters(const char* two) { return static_cast<uint16_t>(two[0] << 8 | two[1]); }

TEST(UpvStkCode, LanguageLettersAndHandsetCodes) {
  const std::pair<const char*, uint8_t> known[] = {
      {"de", 0}, {"en", 1}, {"it", 2}, {"fr", 3}, {"es", 4}, {"cs", 15}, {"zh", 34}};
  for (const auto& [letters, code] : known) {
    SCOPED_TRACE(letters);
    uint16_t value = Letters(letters);
    uint8_t out = 0;
    // The last argument sets the direction, and with it which of the two pointers is read and
    // which is written.
    upv_TranslateStkCode(&value, &out, kUpvStkLettersToCode);
    EXPECT_EQ(out, code);
    uint16_t back = 0;
    upv_TranslateStkCode(&back, &out, kUpvStkCodeToLetters);
    EXPECT_EQ(back, value);
  }
  // Both Chinese codes give "zh"; "zh" gives the first.
  uint8_t code = 35;
  uint16_t value = 0;
  upv_TranslateStkCode(&value, &code, kUpvStkCodeToLetters);
  EXPECT_EQ(value, Letters("zh"));

  // Letters must match exactly: upper case and a single letter with a space are not found and give
  // 0xFF.
  for (const char* absent : {"xx", "EN", "e "}) {
    value = Letters(absent);
    code = 7;
    upv_TranslateStkCode(&value, &code, kUpvStkLettersToCode);
    EXPECT_EQ(code, 0xFF) << absent;
  }
  // 36 is the first code past the table, which ends with the second Chinese code 35.
  for (uint8_t absent : {36, 200, 255}) {
    code = absent;
    value = 0;
    upv_TranslateStkCode(&value, &code, kUpvStkCodeToLetters);
    EXPECT_EQ(value, 0xFFFF) << int(absent);
  }
  // Every code of the handset's languages has letters that lead back to it
  // (but the second Chinese code).
  for (uint8_t c = 0; c < 35; ++c) {
    uint8_t again = 0xEE;
    code = c;
    upv_TranslateStkCode(&value, &code, kUpvStkCodeToLetters);
    ASSERT_NE(value, 0xFFFF) << int(c);
    upv_TranslateStkCode(&value, &again, kUpvStkLettersToCode);
    EXPECT_EQ(again, c);
  }
  value = Letters("en");
  code = 9;
  upv_TranslateStkCode(&value, &code, 2);  // no such direction
  EXPECT_EQ(value, Letters("en"));
  EXPECT_EQ(code, 9);
}

// The first four members are the bytes 8 to 11 of the answer, right behind the 8-byte header.
struct SimErrorCase {
  uint8_t file;
  uint8_t kind;
  uint8_t sw1;
  uint8_t sw2;
  uint8_t cause;
};

TEST(UpvSimError, CauseOfTheAnswer) {
  // Kind 0x47 is judged by the status words, and for 0x67, 0x6B, 0x6D, 0x6E and 0x6F the first
  // word alone decides. The file then adds bit 7: file 53 with 0x98 0x04 gives 10 + 0x80 = 0x8A,
  // and file 56 gives 0x80 even without an error.
  const SimErrorCase cases[] = {
      {0x10, 0x12, 0x05, 0x00, 0x85},  // not a card error: byte 10 with bit 7
      {0x10, 0x47, 0x92, 0x40, 1},    {0x10, 0x47, 0x94, 0x04, 2},
      {0x10, 0x47, 0x98, 0x02, 3},    {0x10, 0x47, 0x98, 0x08, 4},
      {0x10, 0x47, 0x98, 0x10, 5},    {0x10, 0x47, 0x98, 0x50, 6},
      {0x10, 0x47, 0x98, 0x04, 10},   {0x10, 0x47, 0x98, 0x40, 10},
      {0x10, 0x47, 0x93, 0x00, 13},   {0x10, 0x47, 0x67, 0x00, 0x87},
      {0x10, 0x47, 0x6B, 0x12, 0x87}, {0x10, 0x47, 0x6D, 0x00, 0x87},
      {0x10, 0x47, 0x6E, 0x00, 0x87}, {0x10, 0x47, 0x6F, 0xFF, 0x87},
      {0x10, 0x47, 0x90, 0x00, 0},    {0x10, 0x47, 0x94, 0x08, 0},
      {0x10, 0x47, 0x68, 0x00, 0},
      // Bit 7 for the files 48, 53 and 56.
      {48, 0x47, 0x94, 0x04, 0x82},   {53, 0x47, 0x98, 0x04, 0x8A},
      {56, 0x47, 0x90, 0x00, 0x80},   {49, 0x47, 0x94, 0x04, 2},
  };
  for (const SimErrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.file) << " " << int(c.kind) << " " << int(c.sw1)
                                    << " " << int(c.sw2));
    // The block is read as an RtkMessage, hence the alignment. Its first byte carries the length
    // 12, which just covers the second status word.
    alignas(RtkMessage) uint8_t block[12] = {12, 0, 0, 0, 0, 0, 0, 0, c.file, c.kind, c.sw1, c.sw2};
    uint8_t value = 0xEE;
    EXPECT_EQ(upv0_90DecodeSimErrorCause(reinterpret_cast<RtkMessage*>(block), &value), c.cause);
    EXPECT_EQ(value, c.cause);
  }
  // An answer without the status words gives 0.
  alignas(RtkMessage) uint8_t short_block[12] = {11, 0, 0, 0, 0, 0, 0, 0, 48, 0x12, 0x05, 0};
  EXPECT_EQ(upv0_90DecodeSimErrorCause(reinterpret_cast<RtkMessage*>(short_block), nullptr), 0);
  uint8_t value = 0xEE;
  EXPECT_EQ(upv0_90DecodeSimErrorCause(nullptr, &value), 0);
  EXPECT_EQ(value, 0);
}

TEST(UpvTrace, EachCallIsTracedWhenSpvTracesAreOn) {
  // With both switches at 0 the call must print nothing, which shows that the later text comes
  // from setting them.
  testing::internal::CaptureStdout();
  upv0_65GetBsCode();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  gv_spv_print_flag = 1;
  gv_trace_print_mask = ~0ull;
  testing::internal::CaptureStdout();
  upv0_65GetBsCode();
  const std::string out = testing::internal::GetCapturedStdout();
  // Both switches are global, so they are reset before the checks and later tests print no traces.
  gv_spv_print_flag = 0;
  gv_trace_print_mask = 0;
  EXPECT_NE(out.find("SPV>PROT/spv/upv/srce/upv0fct #"), std::string::npos) << out;
  EXPECT_NE(out.find("\tFunction UPV called : upv0_65GetBsCode\n"), std::string::npos) << out;
}

}  // namespace
