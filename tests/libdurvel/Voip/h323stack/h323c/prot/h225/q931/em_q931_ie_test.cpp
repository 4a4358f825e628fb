// Element codecs: received elements decoded and encoded again (the parsed
// record built straight back), the decoded forms of telling elements, and
// elements refused or repeated.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931/q931_samples.h"

namespace {

using q931_testing::Build;
using q931_testing::Lower;
using q931_testing::NewMsg;
using q931_testing::Octets;
using q931_testing::Parse;

// Parses messages written as hex text and checks the result in two ways: by building the parsed
// record again, and by reading an element's decoded form through Get. Input and output are stated
// separately in the round-trip rows, because the record can differ from what arrived: contents are
// shortened, a zero location is replaced, some octets are dropped. kUU is a User-user element with
// a two-octet length, added to message types in which it is mandatory. It is joined without a
// space, giving a57e for example, so the hex helpers must not depend on spacing.
const std::string kUU = "7e 00 03 05 aa bb";

// Each copy brings its own leading space, so the result can follow an octet directly. An n of 0
// gives an empty string.
std::string Repeat(const std::string& octet, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " " + octet;
  return s;
}

struct RoundTrip {
  const char* name;
  std::string in;   // received message
  std::string out;  // the parsed record built again
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

std::vector<RoundTrip> RoundTrips() {
  // The received call reference 00 01 (from the originator) is stored as
  // 0x8001 and sent back as 80 01.
  const std::string setup = "08 02 00 01 05 ";
  const std::string setupOut = "08 02 80 01 05 ";
  // This is also what remains of 04 05 88 10 00 90 a5 once octets 4a (00) and 4b (90) are left
  // out. Octet 4 then changes from 10 to 90, because its extension bit has to say that no further
  // octet of the group follows.
  const std::string bc = "04 03 88 90 a5 ";
  // The Keeps rows exceed a limit and expect the element length to shrink with the contents. A
  // Cause of 0x16 octets (2 plus 20 diagnostics) returns as 0x14 (2 plus 18), and a Calling number
  // of 0x12 (1 plus 17 digits) as 0x10 (1 plus 15). Where 80 05 comes back as 00 05, the top bit
  // of the call reference flips as in the SETUP rows, seen from the other side.
  return {
      {"BearerCapabilityDefaultForm", setup + "04 03 88 d0 a5" + kUU,
       setupOut + "04 03 88 d0 a5" + kUU},
      {"BearerCapabilityOctets4a4bNotSent", setup + "04 05 88 10 00 90 a5" + kUU,
       setupOut + bc + kUU},
      {"BearerCapabilityMultirate", setup + "04 04 88 18 82 a5" + kUU,
       setupOut + "04 04 88 98 82 a5" + kUU},
      {"BearerCapabilityPacketModeMultirate", setup + "04 03 80 d8 a5" + kUU,
       setupOut + "04 03 80 d8 a5" + kUU},
      {"BearerCapabilityWithoutLayer1", setup + "04 02 88 90" + kUU, setupOut + "04 02 88 90" + kUU},
      {"ElementsInEncoderOrder", setup + kUU + " 70 02 81 39 6c 03 81 31 32 2c 01 23 " + bc + "a1",
       setupOut + "a1 " + bc + "2c 01 23 6c 03 81 31 32 70 02 81 39" + kUU},
      {"CauseLocationZeroIsFifteen", "08 02 80 05 5a 08 02 80 90" + kUU,
       "08 02 00 05 5a 08 02 8f 90" + kUU},
      {"CauseKeepsEighteenDiagnostics",
       "08 02 80 05 5a 08 16 82 90" + Repeat("11", 18) + " 22 33" + kUU,
       "08 02 00 05 5a 08 14 82 90" + Repeat("11", 18) + kUU},
      {"CauseWithOctet3a", "08 02 80 05 5a 08 03 01 80 90" + kUU, "08 02 00 05 5a 08 02 81 90" + kUU},
      {"CallState", "08 02 80 05 7d 08 02 80 9e 14 01 0a", "08 02 00 05 7d 08 02 8f 9e 14 01 0a"},
      {"Facility", "08 02 80 05 62 1c 03 91 a1 02" + kUU, "08 02 00 05 62 1c 03 91 a1 02" + kUU},
      {"OnlyTheFirstFacility", "08 02 80 05 62 1c 01 91 1c 01 92" + kUU,
       "08 02 00 05 62 1c 01 91" + kUU},
      {"ProgressLocationZeroIsFifteen", "08 02 80 05 01 1e 02 80 88" + kUU,
       "08 02 00 05 01 1e 02 8f 88" + kUU},
      {"Notification", "08 02 80 05 6e 27 01 81", "08 02 00 05 6e 27 01 81"},
      {"DisplayKeepsEighty", "08 02 80 05 01 28 64" + Repeat("41", 100) + kUU,
       "08 02 00 05 01 28 50" + Repeat("41", 80) + kUU},
      {"DisplayStopsAtNul", "08 02 80 05 01 28 04 41 42 00 43" + kUU,
       "08 02 00 05 01 28 02 41 42" + kUU},
      {"LaterDisplayReplacesEarlier", "08 02 80 05 01 28 01 41 28 01 42" + kUU,
       "08 02 00 05 01 28 01 42" + kUU},
      {"DateTime", "08 02 80 05 07 29 06 1a 0c 13 0e 1e 00" + kUU,
       "08 02 00 05 07 29 06 1a 0c 13 0e 1e 00" + kUU},
      {"DateTimeOfOtherLengthIgnored", "08 02 80 05 07 29 05 1a 0c 13 0e 1e" + kUU,
       "08 02 00 05 07" + kUU},
      {"KeypadKeepsTwenty", "08 02 80 05 7b 2c 19" + Repeat("31", 25) + kUU,
       "08 02 00 05 7b 2c 14" + Repeat("31", 20) + kUU},
      {"Signal", "08 02 80 05 0d 34 01 05", "08 02 00 05 0d 34 01 05"},
      {"SignalRefusedKeepsEarlier", "08 02 80 05 0d 34 01 05 34 02 06 07", "08 02 00 05 0d 34 01 05"},
      {"CallingWithOctet3a", setup + bc + "6c 04 01 80 31 32" + kUU,
       setupOut + bc + "6c 04 01 80 31 32" + kUU},
      {"CallingKeepsFifteenDigits", setup + bc + "6c 12 81" + Repeat("35", 17) + kUU,
       setupOut + bc + "6c 10 81" + Repeat("35", 15) + kUU},
      {"CalledOctet3ExtensionsNotSent", setup + bc + "70 05 01 02 83 31 32" + kUU,
       setupOut + bc + "70 03 81 31 32" + kUU},
      {"CalledEmpty", setup + bc + "70 00" + kUU, setupOut + bc + "70 00" + kUU},
      {"CalledKeepsThirtyOneDigits", setup + bc + "70 22 81" + Repeat("36", 33) + kUU,
       setupOut + bc + "70 20 81" + Repeat("36", 31) + kUU},
      {"UserUserOnlyDiscriminator", "08 02 80 05 01 7e 00 01 05", "08 02 00 05 01 7e 00 01 05"},
  };
}

class ElementRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// No flag is set between parsing and building, so the parser itself has to mark the elements it
// accepted as present, or Build would leave them out.
TEST_P(ElementRoundTrip, ParsedRecordBuildsTheExpectedOctets) {
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets(GetParam().in)), 0u);
  EXPECT_EQ(Build(msg.get()), Lower(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Elements, ElementRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           return std::string(info.param.name);
                         });

// Form must be the struct that belongs to id, since the cast is unchecked. A failed lookup is
// recorded but does not end the test, because the ASSERT macros need a function returning void.
// The caller then gets whatever pointer the lookup left, which is null if it wrote nothing.
template <typename Form>
Form* Get(EmQ931Msg* msg, uint8_t id) {
  void* form = nullptr;
  EXPECT_EQ(EmQ931GetIE(id, msg, &form), 0u) << "element 0x" << std::hex << int{id};
  return static_cast<Form*>(form);
}

TEST(Q931Elements, BearerCapabilityDecodedForm) {
  auto msg = NewMsg();
  // The seven octets are octet 3 (88), octet 4 (10), 4a (00), 4b (90), layer 1 (25) with its
  // extension (80), and layer 2 (c6). Bit 8 clear means that another octet of the group follows.
  // Bits 7 and 6 of a layer octet name the layer and the low five bits hold the value, so 25 is
  // layer 1 value 5 and c6 is layer 2 value 6.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 00 01 05 04 07 88 10 00 90 25 80 c6" + kUU)), 0u);
  EmQ931BearerCap* bc = Get<EmQ931BearerCap>(msg.get(), EM_Q931_IE_BEARER_CAP);
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(bc->octet3, 0x08);
  EXPECT_EQ(bc->octet4, 0x10);
  EXPECT_EQ(bc->layer1, 0x05);
  EXPECT_EQ(bc->layer2, 0x06);
  EXPECT_EQ(bc->filled, 2);
  EXPECT_EQ(bc->presence, EM_Q931_BC_OCTET_4A | EM_Q931_BC_OCTET_4B | EM_Q931_BC_LAYER1 |
                              EM_Q931_BC_LAYER1_EXT | EM_Q931_BC_LAYER2);
  EXPECT_EQ(bc->rateMultiplier, 1);

  ASSERT_EQ(Parse(msg.get(), Octets("08 02 00 01 05 04 03 88 95 a5" + kUU)), 0u);
  // Octet 4 is 95, which without bit 8 is rate 0x15, or 1536 kbit/s: 24 times 64. The rate 0x10 in
  // the first message is a single 64 kbit/s channel, hence its multiplier of 1.
  EXPECT_EQ(Get<EmQ931BearerCap>(msg.get(), EM_Q931_IE_BEARER_CAP)->rateMultiplier, 24);
}

// Bearer capabilities that the decoder refuses, in a SETUP where the element
// is mandatory.
TEST(Q931Elements, BearerCapabilitiesRefused) {
  // The length octet in each row matches the contents, so the refusal comes from the element's own
  // rules and not from an element running past the message. A mandatory element is needed to see
  // it: a refused optional one can be dropped while Parse still returns 0, as the
  // SignalRefusedKeepsEarlier row shows.
  for (const char* bc : {
           "04 01 88",                                  // too short
           "04 0c 88 90 a5 a5 a5 a5 a5 a5 a5 a5 a5 a5",  // too long
           "04 02 82 90",                               // capability 0x02
           "04 02 88 b0",                               // transfer mode 01
           "04 03 88 10 81",                            // octet 4a establishment 01 without bit 6
           "04 03 88 10 0c",                            // octet 4a configuration
           "04 04 88 10 00 b0",                         // octet 4b symmetry
           "04 03 88 90 85",                            // layer 0
           "04 04 88 90 a5 a5",                         // a layer twice
           "04 03 88 90 25",                            // layer-1 extension missing
           "04 02 88 18",                               // multirate without octet 4.1
           "04 02 08 08",                               // octet 3 extension running past
       }) {
    // A new message for each row, so that no row can depend on what an earlier one left in the
    // record.
    auto msg = NewMsg();
    EXPECT_EQ(Parse(msg.get(), Octets(std::string("08 02 00 01 05 ") + bc + kUU)),
              EM_Q931_E_MALFORMED_MESSAGE)
        << bc;
  }
}

TEST(Q931Elements, CauseDecodedForm) {
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 5a 08 02 80 90" + kUU)), 0u);
  EmQ931Cause* cause = Get<EmQ931Cause>(msg.get(), EM_Q931_IE_CAUSE);
  // The location was received as 0 (octet 80) and is stored as 15. The value is the second octet,
  // 90, without its extension bit: 0x10, or 16.
  EXPECT_EQ(cause->location, 15);
  EXPECT_EQ(cause->codingStandard, 0);
  EXPECT_EQ(cause->value, 16);
  EXPECT_EQ(cause->diagnosticsLength, 0);
  // A second Cause is a duplicate: the first stays.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 5a 08 02 82 90 08 02 83 91" + kUU)), 0u);
  EXPECT_EQ(Get<EmQ931Cause>(msg.get(), EM_Q931_IE_CAUSE)->location, 2);
  // Octet 3a must carry recommendation 0.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 7d 08 03 01 81 90 14 01 00")),
            EM_Q931_E_MALFORMED_MESSAGE);
}

TEST(Q931Elements, NumbersDecodedForms) {
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 00 01 05 04 03 88 90 a5 6c 03 81 31 32 70 00" + kUU)),
            0u);
  EmQ931CallingNumber* calling = Get<EmQ931CallingNumber>(msg.get(), EM_Q931_IE_CALLING_NUMBER);
  // Unlike octet 3 of the bearer capability, where 88 is stored as 08, the number elements keep
  // the extension bit.
  EXPECT_EQ(calling->octet3, 0x81);
  // Octet 3 has bit 8 set, so no octet 3a follows, and the field holds a marker instead of a
  // received value.
  EXPECT_EQ(calling->octet3a, EM_Q931_NO_OCTET_3A);
  EXPECT_STREQ(calling->digits, "12");
  EmQ931CalledNumber* called = Get<EmQ931CalledNumber>(msg.get(), EM_Q931_IE_CALLED_NUMBER);
  // 70 00 counts as present, since the lookup succeeds, and the marker in octet3 records that not
  // even an octet 3 was received.
  EXPECT_EQ(called->octet3, EM_Q931_CALLED_EMPTY);
  EXPECT_EQ(called->count, 0);

  ASSERT_EQ(Parse(msg.get(), Octets("08 02 00 01 05 04 03 88 90 a5 70 03 81 37 38" + kUU)), 0u);
  // The second Parse refills the same message, so the element is looked up again instead of using
  // the earlier pointer.
  called = Get<EmQ931CalledNumber>(msg.get(), EM_Q931_IE_CALLED_NUMBER);
  EXPECT_EQ(called->octet3, 0x81);
  EXPECT_STREQ(called->digits, "78");
  EXPECT_EQ(called->count, 2);
}

TEST(Q931Elements, UserUserOfLengthOneHasNoContents) {
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 01 7e 00 01 05")), 0u);
  EmQ931UserUser* uu = Get<EmQ931UserUser>(msg.get(), EM_Q931_IE_USER_USER);
  // The length on the wire includes the protocol discriminator, the decoded length does not: 00 01
  // leaves 0.
  EXPECT_EQ(uu->length, 0u);
  EXPECT_EQ(uu->protocolDiscriminator, 0x05);
}

TEST(Q931Elements, DisplayDecodedForm) {
  auto msg = NewMsg();
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 01 28 03 41 42 43" + kUU)), 0u);
  EmQ931Display* display = Get<EmQ931Display>(msg.get(), EM_Q931_IE_DISPLAY);
  EXPECT_EQ(display->zero, 0);
  EXPECT_STREQ(display->text, "ABC");
  // An empty Display is accepted and stores nothing.
  ASSERT_EQ(Parse(msg.get(), Octets("08 02 80 05 01 28 00" + kUU)), 0u);
  void* form = nullptr;
  // The same message held ABC a moment ago, so this also shows that a new Parse does not keep
  // elements from the previous one.
  EXPECT_EQ(EmQ931GetIE(EM_Q931_IE_DISPLAY, msg.get(), &form), EM_Q931_E_IE_NOT_PRESENT);
}

}  // namespace
