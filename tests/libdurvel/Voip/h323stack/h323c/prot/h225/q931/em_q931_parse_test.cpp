// Parsing Q.931 messages: a good message of each type, header and message
// type errors, the element walk's order, shift, unknown-element and
// truncation rules, missing or refused mandatory elements, and every cut of
// a message read from a buffer of exactly its size.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931/q931_samples.h"

namespace {

using q931_testing::NewMsg;
using q931_testing::Octets;
using q931_testing::Parse;

// Turns hex text into octets, parses them into a message record and checks the result code, the
// message type and which elements can be fetched afterwards. A table covers single messages; the
// tests after it cover what a row cannot: a failure after a success in one record, every shorter
// length of a message, and the limit of the element storage. kUU and kBC are whole elements that
// rows append to meet the mandatory checks, so that another fault in the row decides the result.
// In kUU the length 00 03 counts the discriminator and two contents octets.
const std::string kUU = "7e 00 03 05 aa bb";  // user-user, protocol discriminator 5
const std::string kBC = "04 03 88 90 a5";     // unrestricted digital, 64 kbit/s, H.221

// One row of the table. The type and both element lists are compared only when rc is kOk, so rows
// that expect a failure leave them 0 and empty.
struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold no spaces
  // or punctuation.
  const char* name;
  // Octets drops the spaces before it pairs the digits, so fragments join without one: "05" + kBC
  // reads as 05 04 03 88 90 a5.
  std::string hex;
  uint32_t rc;
  uint32_t type;                 // after a successful parse
  std::vector<uint8_t> present;  // elements present after a successful parse
  std::vector<uint8_t> absent;
};
// GoogleTest finds this overload through the type's namespace and shows the row's name when it
// prints the parameter; without it the row would appear as a dump of bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const uint32_t kOk = 0;
// The failure codes tell the stages apart: kHeader for leading octets that are too few or of the
// wrong form, kType for a message type that is not handled, kMalformed for a fault in the
// elements.
const uint32_t kHeader = EM_Q931_E_BAD_HEADER;
const uint32_t kType = EM_Q931_E_MESSAGE_NOT_SUPPORTED;
const uint32_t kMalformed = EM_Q931_E_MALFORMED_MESSAGE;

// A well-formed row is the discriminator, the reference length 02, two reference octets, the
// message type and then the elements. In Setup, 08 02 00 01 05 is followed by elements 04, 6c, 70
// and 7e, the four ids listed as present.
std::vector<ParseCase> Cases() {
  return {
      // One good message of each type.
      {"Setup", "08 02 00 01 05" + kBC + "6c 04 01 80 31 32 70 03 81 33 34" + kUU, kOk, 0x05,
       {0x04, 0x6C, 0x70, 0x7E}, {0x28, 0xA1}},
      {"Alerting", "08 02 80 05 01" + kUU + "1e 02 80 88", kOk, 0x01, {0x7E, 0x1E}, {0x04}},
      {"CallProceeding", "08 02 80 05 02" + kUU, kOk, 0x02, {0x7E}, {0x1C}},
      {"Progress", "08 02 80 05 03 1e 02 82 88" + kUU, kOk, 0x03, {0x1E, 0x7E}, {0x08}},
      {"Connect", "08 02 80 05 07 29 06 1a 0c 13 0e 1e 00" + kUU, kOk, 0x07, {0x29, 0x7E}, {}},
      {"SetupAcknowledge", "08 02 80 05 0d 34 01 02", kOk, 0x0D, {0x34}, {0x1E}},
      {"ReleaseComplete", "08 02 80 05 5a 08 02 80 90" + kUU, kOk, 0x5A, {0x08, 0x7E}, {}},
      {"Facility", "08 02 80 05 62 1c 02 91 a1" + kUU, kOk, 0x62, {0x1C, 0x7E}, {}},
      {"Notify", "08 02 80 05 6e 27 01 81", kOk, 0x6E, {0x27}, {}},
      {"StatusEnquiry", "08 02 80 05 75", kOk, 0x75, {}, {0x28}},
      {"Information", "08 02 80 05 7b 2c 02 31 32" + kUU, kOk, 0x7B, {0x2C, 0x7E}, {}},
      {"Status", "08 02 80 05 7d 08 02 80 9e 14 01 0a", kOk, 0x7D, {0x08, 0x14}, {}},

      // Header.
      {"ThreeOctets", "08 02 00", kHeader, 0, {}, {}},
      {"FourOctetsWithTwoOctetReference", "08 02 00 01", kHeader, 0, {}, {}},
      {"OneOctetReference", "08 01 01 05" + kBC + kUU, kHeader, 0, {}, {}},
      {"NoReference", "08 00 05" + kBC + kUU, kHeader, 0, {}, {}},
      {"ReferenceLengthThree", "08 03 00 00 01 05" + kUU, kHeader, 0, {}, {}},
      {"OtherDiscriminator", "09 02 00 01 05" + kBC + kUU, kHeader, 0, {}, {}},
      {"EscapeWithoutType", "08 02 00 01 00", kHeader, 0, {}, {}},

      // Message types the library does not support.
      {"ConnectAcknowledge", "08 02 80 05 0f", kType, 0, {}, {}},
      {"Release", "08 02 80 05 4d" + kUU, kType, 0, {}, {}},
      {"EscapedSetup", "08 02 80 05 00 05" + kBC + kUU, kType, 0, {}, {}},
      {"MaintenanceDiscriminator", "03 02 80 05 05" + kBC + kUU, kType, 0, {}, {}},
      {"MaintenanceService", "43 02 80 05 0f", kType, 0, {}, {}},

      // The element walk.
      {"ElementsInAnyOrder", "08 02 00 01 05" + kUU + "70 02 81 39" + kBC, kOk, 0x05,
       {0x04, 0x70, 0x7E}, {}},
      {"UnknownComprehensionRequired", "08 02 80 05 01 05 01 00" + kUU, kMalformed, 0, {}, {}},
      {"UnknownOtherSteppedOver", "08 02 80 05 01 5f 02 01 02" + kUU, kOk, 0x01, {0x7E}, {}},
      {"KnownButSkipped", "08 02 80 05 01 18 01 89" + kUU, kOk, 0x01, {0x7E}, {}},
      {"TruncatedOptionalEndsWalk", "08 02 80 05 01" + kUU + "28 05 41 42", kOk, 0x01, {0x7E},
       {0x28}},
      {"TruncatedLengthOctetEndsWalk", "08 02 80 05 01" + kUU + "28", kOk, 0x01, {0x7E}, {0x28}},
      {"TruncatedUserUser", "08 02 80 05 01 7e 00 05 05 aa", kMalformed, 0, {}, {}},
      {"UserUserLengthOctetMissing", "08 02 80 05 01 28 01 41 7e 00", kMalformed, 0, {}, {}},
      {"DisplaySkippedInInformation", "08 02 80 05 7b 28 02 41 42" + kUU, kOk, 0x7B, {0x7E},
       {0x28}},
      {"FacilitySkippedInReleaseComplete", "08 02 80 05 5a 1c 02 91 a1" + kUU, kOk, 0x5A, {0x7E},
       {0x1C}},
      {"ShiftToCodeset0SteppedOver", "08 02 80 05 01 90 28 01 41 98" + kUU, kOk, 0x01,
       {0x28, 0x7E}, {}},
      {"ShiftToOtherCodesetEndsWalk", "08 02 80 05 01" + kUU + "96 28 02 41 42", kOk, 0x01,
       {0x7E}, {0x28}},
      {"SendingComplete", "08 02 00 01 05" + kBC + "a1" + kUU, kOk, 0x05, {0xA1, 0x04, 0x7E}, {}},
      {"OtherSingleOctetSteppedOver", "08 02 00 01 05 b1" + kBC + kUU, kOk, 0x05, {0x04, 0x7E},
       {0xA1}},
      {"RefusedOptionalIsAbsent", "08 02 00 01 05" + kBC + "6c 02 00 e0" + kUU, kOk, 0x05,
       {0x04, 0x7E}, {0x6C}},

      // Mandatory elements: missing or refused is a malformed message, but a
      // RELEASE COMPLETE always clears the call.
      {"AlertingWithoutUserUser", "08 02 80 05 01 1e 02 80 88", kMalformed, 0, {}, {}},
      {"SetupWithoutBearerCapability", "08 02 00 01 05" + kUU, kMalformed, 0, {}, {}},
      {"StatusWithoutCallState", "08 02 80 05 7d 08 02 80 9e", kMalformed, 0, {}, {}},
      {"FacilityWithoutFacility", "08 02 80 05 62" + kUU, kMalformed, 0, {}, {}},
      {"ReleaseCompleteWithoutUserUser", "08 02 80 05 5a 08 02 80 90", kOk, 0x5A, {0x08}, {0x7E}},
      {"BearerCapabilityUnsupportedRate", "08 02 00 01 05 04 02 88 94" + kUU, kMalformed, 0, {}, {}},
      {"BearerCapabilityDuplicateLayer", "08 02 00 01 05 04 04 88 90 a5 a5" + kUU, kMalformed, 0,
       {}, {}},
      {"CallStateNotAState", "08 02 80 05 7d 08 02 80 9e 14 01 05", kMalformed, 0, {}, {}},
      {"CallStateOtherCodingStandard", "08 02 80 05 7d 08 02 80 9e 14 01 4a", kMalformed, 0, {},
       {}},
      {"NotifyWithReservedDescription", "08 02 80 05 6e 27 01 c0", kMalformed, 0, {}, {}},
      {"EmptyUserUser", "08 02 80 05 01 7e 00 00", kMalformed, 0, {}, {}},
  };
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ResultTypeAndElements) {
  const ParseCase& c = GetParam();
  // A new record for each row, so an element left by another row cannot pass for one of this
  // message.
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets(c.hex)), c.rc);
  if (c.rc != kOk) return;
  EXPECT_EQ(msg->msgType, c.type);
  // The rows with a reference length of 0, 1 or 3 expect kHeader, so 2 is the only length a
  // successful row can show.
  EXPECT_EQ(msg->q931rec.crvLength, 2);
  for (uint8_t id : c.present) {
    void* form = nullptr;
    // int{id} makes the stream print a number; a uint8_t would be written as a character.
    EXPECT_EQ(EmQ931GetIE(id, msg.get(), &form), 0u) << "element 0x" << std::hex << int{id};
  }
  for (uint8_t id : c.absent) {
    void* form = nullptr;
    // The exact code matters here. It must come back both for an element that was not sent and for
    // one that was sent but dropped, such as 6c in RefusedOptionalIsAbsent.
    EXPECT_EQ(EmQ931GetIE(id, msg.get(), &form), EM_Q931_E_IE_NOT_PRESENT)
        << "element 0x" << std::hex << int{id};
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, ParseTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           // Gives names such as Messages/ParseTable.ResultTypeAndElements/Setup,
                           // so one row can be run with a test filter.
                           return std::string(info.param.name);
                         });

TEST(Q931Parse, CallReferenceFlagIsInverted) {
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 00 01 05" + kBC + kUU)), 0u);
  // The flag is the top bit of the two-octet reference: the octets 00 01 are stored as 0x8001, and
  // 80 05 below as 0x0005.
  EXPECT_EQ(msg->q931rec.crv, 0x8001);
  EXPECT_EQ(msg->q931rec.header, 0x0805);
  // The same record is parsed into again, so the reference of the first message must be replaced
  // and not merged.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 01" + kUU)), 0u);
  EXPECT_EQ(msg->q931rec.crv, 0x0005);
}

TEST(Q931Parse, ArgumentsAreChecked) {
  auto msg = NewMsg();
  // A complete STATUS ENQUIRY, which has no mandatory element, so each refusal below comes from
  // the one bad argument.
  const uint8_t octets[] = {0x08, 0x02, 0x00, 0x01, 0x75};
  EXPECT_EQ(EmQ931ParseMessage(nullptr, octets, 5), EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(EmQ931ParseMessage(msg.get(), nullptr, 5), EM_Q931_E_INVALID_PARAM);
  // No octets at all is an argument error, while a message of three octets is a header error in
  // the table.
  EXPECT_EQ(EmQ931ParseMessage(msg.get(), octets, 0), EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(EmQ931ParseMessage(msg.get(), octets, -1), EM_Q931_E_INVALID_PARAM);
}

// A failed parse leaves no message type, so the record is not taken for a
// message.
TEST(Q931Parse, FailureLeavesNoMessageType) {
  auto msg = NewMsg();
  // The first parse has to succeed so that msgType is not zero; otherwise the check at the end
  // would hold without the failed parse clearing anything.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 01" + kUU)), 0u);
  // The User-user announces 5 octets and only 2 follow.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 01 7e 00 05 05 aa")), kMalformed);
  EXPECT_EQ(msg->msgType, 0u);
}

// Every cut of a message whose last element is the mandatory User-user
// fails, and reads nothing past the octets given.
TEST(Q931Parse, EveryCutOfAMessageEndingInUserUserFails) {
  const std::string messages[] = {"08 02 00 01 05" + kBC + "6c 04 01 80 31 32 28 03 41 42 43" + kUU,
                                  "08 02 80 05 5a 08 02 80 90 7e 00 04 05 01 02 03",
                                  "08 02 80 05 7b a1 2c 02 31 32 34 01 05" + kUU};
  for (const std::string& hex : messages) {
    const std::vector<uint8_t> whole = Octets(hex);
    auto msg = NewMsg();
    // The whole message must parse, so that a failure below can only come from the cut.
    ASSERT_EQ(Parse(msg.get(), whole), 0u) << hex;
    for (size_t n = 1; n < whole.size(); ++n) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
      // The parse runs even for the lengths skipped next, so reads past the end of the exact-size
      // buffer are still exercised there.
      const uint32_t rc = Parse(msg.get(), cut);
      // A RELEASE COMPLETE cut before its User-user is still a release.
      if (whole[4] == EM_Q931_RELEASE_COMPLETE && n <= 9 && n >= 5) continue;
      // For the RELEASE COMPLETE this starts at n = 10: its header takes 5 octets and its Cause 4,
      // so from there on a User-user has begun but is not whole, which fails even this type.
      EXPECT_NE(rc, 0u) << hex << " cut at " << n;
    }
  }
}

// A User-user element whose contents the 2048-octet storage cannot hold
// fails the parse; nothing is copied past the storage.
TEST(Q931Parse, UserUserLargerThanTheStorageFails) {
  // 2039 is the largest size that fits and 2040 the first that does not; 65000 comes close to what
  // the two-octet length can express.
  for (size_t contents : {size_t{2000}, size_t{2039}, size_t{2040}, size_t{2100}, size_t{65000}}) {
    std::vector<uint8_t> octets = Octets("08 02 80 05 01 7e");
    // The length on the wire also counts the discriminator: 2000 octets of contents give 2001,
    // written as 07 d1.
    const size_t length = contents + 1;
    octets.push_back(static_cast<uint8_t>(length >> 8));
    octets.push_back(static_cast<uint8_t>(length));
    octets.push_back(0x05);
    for (size_t i = 0; i < contents; ++i) octets.push_back(static_cast<uint8_t>(i));
    auto msg = NewMsg();
    const uint32_t rc = Parse(msg.get(), octets);
    if (contents <= 2039) {  // 8 + 2036 + 4 octets fill the storage
      ASSERT_EQ(rc, 0u) << contents;
      void* form = nullptr;
      ASSERT_EQ(EmQ931GetIE(EM_Q931_IE_USER_USER, msg.get(), &form), 0u);
      EmQ931UserUser* uu = static_cast<EmQ931UserUser*>(form);
      EXPECT_EQ(uu->length, contents);
      // The contents count upwards modulo 256, so the last octet shows that the copy is complete
      // and not shifted: for 2039 it is 2038 mod 256 = 246.
      EXPECT_EQ(EmQ931UserUserContents(uu)[contents - 1], static_cast<uint8_t>(contents - 1));
    } else {
      EXPECT_EQ(rc, kMalformed) << contents;
    }
    // Holds for both outcomes: a refused element must not push the count past the storage either.
    EXPECT_LE(msg->q931rec.used, EM_Q931_STORAGE_SIZE);
  }
}

// Many elements that each take storage exhaust it without harm: those that
// no longer fit are dropped, and a mandatory one that no longer fits fails
// the message.
TEST(Q931Parse, ExhaustedStorageDropsOptionalsAndFailsMandatory) {
  std::string display = "28 03 41 42 43";
  std::string many;
  for (int i = 0; i < 30; ++i) many += display;  // 30 x 84 octets > 2048
  // Length 0x29 is 41: the discriminator and the 40 octets added below.
  std::string uu40 = "7e 00 29 05";
  for (int i = 0; i < 40; ++i) uu40 += " 5a";
  auto msg = NewMsg();
  // The User-user comes first and gets its storage, so running out later costs only Display
  // elements and the parse still succeeds.
  EXPECT_EQ(Parse(msg.get(), Octets("08 02 80 05 01" + uu40 + many)), 0u);
  void* form = nullptr;
  // Dropping the later Displays must not take away one that was stored.
  EXPECT_EQ(EmQ931GetIE(EM_Q931_IE_DISPLAY, msg.get(), &form), 0u);
  // Now the Displays come first. At 84 octets each, 24 of them take 2016 and leave 32, too few for
  // the 40 contents octets of the User-user.
  EXPECT_EQ(Parse(msg.get(), Octets("08 02 80 05 01" + many + uu40)), kMalformed);
  EXPECT_LE(msg->q931rec.used, EM_Q931_STORAGE_SIZE);
}

}  // namespace
