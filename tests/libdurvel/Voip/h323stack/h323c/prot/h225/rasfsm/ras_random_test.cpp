// Random RAS messages through both aligned-PER codecs, ours and Erlang's
// asn1: the same octets from both, and each side's octets decoded by the
// other to the same value. A failure names its seed, which draws the same
// value again.
#include <gtest/gtest.h>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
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

}  // namespace
