// Random RAS messages through both aligned-PER codecs, ours and Erlang's
// asn1: the same octets from both, and each side's octets decoded by the
// other to the same value; and messages that Erlang draws itself, through
// ours and back to Erlang's octets. A failure names its seed, which draws
// the same value again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "platform/asn1/text/text.h"
#include "tests/support/per_random_check.h"

namespace {

// Seeds 1 to 300, one value each.
constexpr uint64_t kFirstSeed = 1;
constexpr unsigned kSeeds = 300;

TEST(RandomRasMessages, EncodeAlikeInBothCodecsAndDecodeInTheOther) {
  handset_testing::CheckRandomValues(*em_h225.pdus[EM_RasMessage_PDU], "H323-MESSAGES",
                                     HANDSET_ERLANG_RAS_DIR, kFirstSeed, kSeeds);
}

// Seeds 2001 to 2020, with strings long enough to go in fragments.
TEST(RandomRasMessages, FragmentedStringsEncodeAlikeAndDecodeInTheOther) {
  handset_testing::CheckRandomValues(*em_h225.pdus[EM_RasMessage_PDU], "H323-MESSAGES",
                                     HANDSET_ERLANG_RAS_DIR, 2001, 20, {{}, 10});
}

// Seed 27, values 1 to 100, drawn by Erlang: generic data and feature sets
// carry GenericIdentifier standard values far outside 0..16383, and nest
// generic data in generic data (past the decoder's bound, now and then).
TEST(ErlangDrawnRasMessages, DecodeAndEncodeAgainToErlangsOctets) {
  handset_testing::CheckErlangDrawnValues(*em_h225.pdus[EM_RasMessage_PDU], "H323-MESSAGES",
                                          HANDSET_ERLANG_RAS_DIR, 27, 100);
}

// GenericIdentifier's standard is INTEGER (0..16383, ...): a value outside
// the root is the extension bit, then an unconstrained whole number.
TEST(ExtensibleIntegers, ValuesOutsideTheRootEncodeAlikeAndDecodeInTheOther) {
  using namespace plat::asn1;
  const Type& ras = *em_h225.pdus[EM_RasMessage_PDU];
  const std::string head =
      "nonStandardMessage : { requestSeqNum 1, nonStandardData { nonStandardIdentifier "
      "object : { 0 0 8 2250 }, data '01'H }, genericData { { id standard : ";
  std::vector<handset_testing::RefereeValue> values;
  for (const char* standard : {"70000", "16739672", "-1", "16383", "0", "16384"}) {
    Arena arena(size_t{1} << 20);
    EmRasMessage m{};
    TextError error;
    ASSERT_EQ(ParseValue(ras, head + standard + " } } }", &m, &arena, &error), kOk)
        << standard << ": " << error.ToString();
    ASSERT_EQ(m.u.nonStandardMessage.genericData.value[0].id.u.standard, std::stoll(standard));
    handset_testing::RefereeValue v{std::string("standard ") + standard, {}, {}, {}};
    ASSERT_EQ(FormatValue(ras, &m, &v.text), kOk);
    ASSERT_EQ(Encode(ras, &m, &v.ours), kOk) << v.text;
    ASSERT_TRUE(asn1_random::ErlangTerm(ras, &m, ras.name, {}, &v.term));
    values.push_back(std::move(v));
  }
  handset_testing::CheckWithErlang(ras, "H323-MESSAGES", HANDSET_ERLANG_RAS_DIR, values);
}

}  // namespace
