// The generated H.225.0/H.235/H.245 tables: a RAS message checked once with
// tshark's dissector, fast-start channels, a recursive H.245 type, and
// truncated input for every PDU.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libdurvel/asn1/em_h225.h"
#include "libdurvel/asn1/em_h245.h"
#include "platform/asn1/oss.h"
#include "tests/support/em_samples.h"
#include "tests/support/hex.h"

namespace {

using plat::asn1::Arena;
using plat::asn1::Decode;
using plat::asn1::Encode;
using plat::asn1::kOk;
using plat::asn1::Type;

// Names other code relies on.
static_assert(EmDataType_audioData_chosen == 4);
static_assert(EmnullData_chosen == 2);
static_assert(Emh235Media_chosen == 8);
static_assert(EmAudioCapability_g711Ulaw64k_chosen == 4);
static_assert(EmgenericAudioCapability_chosen == 21);
static_assert(EmgatekeeperRequest_chosen == 1);
static_assert(sizeof(EmSeqOfOctetString::value[0]) == sizeof(plat::asn1::Octets));

const Type& Pdu(const plat::asn1::ControlTable& t, int pdu) { return *t.pdus[pdu]; }

using test_support::Hex;

using samples::kGrqHex;

TEST(EmH225, GatekeeperRequestEncodesAsTheDissectorReadsIt) {
  samples::Grq grq;
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(Pdu(em_h225, EM_RasMessage_PDU), &grq.ras, &out), kOk);
  EXPECT_EQ(Hex(out), kGrqHex);

  Arena arena(1 << 20);
  EmRasMessage back;
  size_t used = 0;
  ASSERT_EQ(Decode(Pdu(em_h225, EM_RasMessage_PDU), out.data(), out.size(), &back, &arena, &used),
            kOk);
  EXPECT_EQ(used, out.size());
  ASSERT_EQ(back.choice, EmgatekeeperRequest_chosen);
  const EmGatekeeperRequest& g = back.u.gatekeeperRequest;
  EXPECT_EQ(g.requestSeqNum, 4660);
  EXPECT_EQ(g.rasAddress.u.ipAddress.port, 1719);
  ASSERT_EQ(g.endpointAlias.count, 2u);
  EXPECT_STREQ(g.endpointAlias.value[0].u.dialledDigits, "1234#*");
  EXPECT_EQ(g.endpointAlias.value[1].u.h323_ID.length, 5u);
  EXPECT_TRUE(g.supportsAssignedGK);
  EXPECT_EQ(g.bit_mask, grq.ras.u.gatekeeperRequest.bit_mask);
}

TEST(EmH245, FastStartChannelsRoundTripThroughTheWorld) {
  samples::FastStart fs;
  Asn1World world{};
  ASSERT_EQ(ossinit(&world, &em_h245), 0);
  for (const EmOpenLogicalChannel* olc : {&fs.forward, &fs.reverse}) {
    Asn1Buffer enc{0, nullptr};
    ASSERT_EQ(ossEncode(&world, EM_OpenLogicalChannel_PDU, olc, &enc), 0);
    Asn1Buffer in = enc;
    void* value = nullptr;
    ASSERT_EQ(ossDecode(&world, EM_OpenLogicalChannel_PDU, &in, &value), 0);
    auto* back = static_cast<EmOpenLogicalChannel*>(value);
    EXPECT_EQ(back->forwardLogicalChannelNumber, olc->forwardLogicalChannelNumber);
    EXPECT_EQ(back->bit_mask, olc->bit_mask);
    if (olc->bit_mask & EmOpenLogicalChannel_reverseLogicalChannelParameters_present) {
      const auto& p =
          back->reverseLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters;
      EXPECT_EQ(p.mediaChannel.u.unicastAddress.u.iPAddress.tsapIdentifier, 4000);
      EXPECT_EQ(p.mediaControlChannel.u.unicastAddress.u.iPAddress.network.value[3], 2);
      EXPECT_TRUE(p.silenceSuppression);
    }
    Asn1Buffer again{0, nullptr};
    ASSERT_EQ(ossEncode(&world, EM_OpenLogicalChannel_PDU, back, &again), 0);
    EXPECT_EQ(std::vector<uint8_t>(again.value, again.value + again.length),
              std::vector<uint8_t>(enc.value, enc.value + enc.length));
    EXPECT_EQ(ossFreeBuf(&world, again.value), 0);
    EXPECT_EQ(ossFreePDU(&world, EM_OpenLogicalChannel_PDU, value), 0);
    EXPECT_EQ(ossFreeBuf(&world, enc.value), 0);
  }
  EXPECT_EQ(ossterm(&world), 0);
}

// DataType contains itself through RedundancyEncoding: that component is a
// pointer, allocated when decoding.
TEST(EmH245, RecursiveDataTypeGoesThroughAPointer) {
  EmDataType secondary{};
  secondary.choice = EmDataType_audioData_chosen;
  secondary.u.audioData.choice = EmAudioCapability_g711Ulaw64k_chosen;
  secondary.u.audioData.u.g711Ulaw64k = 20;

  EmDataType top{};
  top.choice = EmDataType_redundancyEncoding_chosen;
  EmRedundancyEncoding& red = top.u.redundancyEncoding;
  red.redundancyEncodingMethod.choice = EmrtpAudioRedundancyEncoding_chosen;
  red.secondaryEncoding = &secondary;
  red.bit_mask = EmRedundancyEncoding_secondaryEncoding_present;

  const Type& dataType = *em_h245.pdus[EM_OpenLogicalChannel_PDU]->fields[1].type->fields[1].type;
  ASSERT_STREQ(dataType.name, "DataType");
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(dataType, &top, &out), kOk);
  Arena arena(1 << 20);
  EmDataType back;
  size_t used = 0;
  ASSERT_EQ(Decode(dataType, out.data(), out.size(), &back, &arena, &used), kOk);
  ASSERT_NE(back.u.redundancyEncoding.secondaryEncoding, nullptr);
  EXPECT_EQ(back.u.redundancyEncoding.secondaryEncoding->u.audioData.u.g711Ulaw64k, 20);

  red.secondaryEncoding = nullptr;  // present but missing: refused, not followed
  out.clear();
  EXPECT_EQ(Encode(dataType, &top, &out), plat::asn1::kBadArgument);
}

// The key structures of a fast-start answer, as the H.235 context decodes
// them.
TEST(EmH235, MediaKeyAndKeySyncMaterialRoundTrip) {
  samples::MediaKey key;
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(Pdu(em_h225, EM_H235Key_PDU), &key.h235Key, &out), kOk);
  Arena arena(1 << 20);
  EmH235Key back;
  size_t used = 0;
  ASSERT_EQ(Decode(Pdu(em_h225, EM_H235Key_PDU), out.data(), out.size(), &back, &arena, &used), kOk);
  ASSERT_EQ(back.choice, EmsecureSharedSecret_chosen);
  const EmV3KeySyncMaterial& m = back.u.secureSharedSecret;
  EXPECT_EQ(m.bit_mask, key.h235Key.u.secureSharedSecret.bit_mask);
  ASSERT_EQ(m.algorithmOID.count, 7u);
  EXPECT_EQ(m.algorithmOID.value[6], 60u);
  ASSERT_EQ(m.paramS.iv.length, 16u);
  EXPECT_EQ(m.paramS.iv.value[15], 16);
  ASSERT_EQ(m.encryptedSessionKey.length, 16u);
  EXPECT_EQ(std::memcmp(m.encryptedSessionKey.value, key.key, 16), 0);

  samples::KeySync sync;
  out.clear();
  ASSERT_EQ(Encode(Pdu(em_h225, EM_KeySyncMaterial_PDU), &sync.material, &out), kOk);
  EmKeySyncMaterial material;
  ASSERT_EQ(Decode(Pdu(em_h225, EM_KeySyncMaterial_PDU), out.data(), out.size(), &material, &arena,
                   &used),
            kOk);
  EXPECT_EQ(material.keyMaterial.length, 128u);
  EXPECT_EQ(std::memcmp(material.keyMaterial.value, sync.bits, 16), 0);
  EXPECT_EQ(material.generalID.length, 4u);

  sync.material.keyMaterial.length = 2049;  // over SIZE (1..2048)
  out.clear();
  EXPECT_EQ(Encode(Pdu(em_h225, EM_KeySyncMaterial_PDU), &sync.material, &out),
            plat::asn1::kConstraint);
}

// Every cut of a valid encoding is refused cleanly, for each PDU.
TEST(EmTables, EveryTruncationFailsCleanly) {
  samples::Grq grq;
  samples::FastStart fs;
  samples::Token token;
  samples::ReleaseComplete release;
  samples::MediaKey key;
  samples::KeySync sync;

  struct Case {
    const plat::asn1::ControlTable* table;
    int pdu;
    const void* value;
  } cases[] = {{&em_h225, EM_RasMessage_PDU, &grq.ras},
               {&em_h225, EM_ClearToken_PDU, &token.token},
               {&em_h225, EM_H323_UserInformation_PDU, &release.uuie},
               {&em_h225, EM_H235Key_PDU, &key.h235Key},
               {&em_h225, EM_KeySyncMaterial_PDU, &sync.material},
               {&em_h245, EM_OpenLogicalChannel_PDU, &fs.reverse}};
  for (const Case& c : cases) {
    const Type& t = Pdu(*c.table, c.pdu);
    std::vector<uint8_t> out;
    ASSERT_EQ(Encode(t, c.value, &out), kOk) << t.name;
    for (size_t n = 0; n < out.size(); ++n) {
      std::vector<uint8_t> cut(out.begin(), out.begin() + static_cast<long>(n));
      Arena arena(1 << 20);
      std::vector<uint8_t> area(t.size);
      size_t used = 0;
      EXPECT_NE(Decode(t, cut.data(), cut.size(), area.data(), &arena, &used), kOk)
          << t.name << " cut at " << n;
    }
  }
}

}  // namespace
