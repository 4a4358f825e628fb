// The generated H.225.0/H.235/H.245 tables: RAS messages whose encodings
// were checked once with tshark's H.225.0 dissector, field by field,
// fast-start channels, a recursive H.245 type, and truncated input for
// every PDU.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"
#include "platform/asn1/oss.h"
#include "tests/support/em_samples.h"
#include "tests/support/hex.h"

namespace {

using plat::asn1::Arena;
using plat::asn1::Decode;
using plat::asn1::Encode;
using plat::asn1::kOk;
using plat::asn1::Type;

// Encodes sample messages through the generated type tables, decodes the octets and compares
// fields and presence masks with what went in. The RAS and key tests call the codec directly with
// a Type that Pdu picks from a control table, by index and without a range check. The fast-start
// test instead goes through an Asn1World and passes PDU numbers to the oss functions. Direct
// decodes take an Arena, which has to outlive the checks on the decoded struct. The last test
// reuses the samples and decodes every shorter piece of each encoding.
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
  // A decoder that stopped early could still return kOk with plausible fields, so the number of
  // octets consumed is checked as well.
  EXPECT_EQ(used, out.size());
  // The union member may be read only once choice is known to name it, so a wrong choice has to
  // stop the test here.
  ASSERT_EQ(back.choice, EmgatekeeperRequest_chosen);
  const EmGatekeeperRequest& g = back.u.gatekeeperRequest;
  EXPECT_EQ(g.requestSeqNum, 4660);
  EXPECT_EQ(g.rasAddress.u.ipAddress.port, 1719);
  // A fatal check, because the next line indexes value[3] and a shorter identifier would be read
  // past its end.
  ASSERT_EQ(g.protocolIdentifier.count, 6u);
  EXPECT_EQ(g.protocolIdentifier.value[3], 2250u);
  ASSERT_EQ(g.rasAddress.choice, EmipAddress_chosen);
  EXPECT_EQ(g.rasAddress.u.ipAddress.port, 1719);
  EXPECT_EQ(g.rasAddress.u.ipAddress.ip.length, 4u);
  EXPECT_EQ(g.rasAddress.u.ipAddress.ip.value[3], 20);
  EXPECT_EQ(g.endpointType.bit_mask, Emterminal_present);
  ASSERT_EQ(g.gatekeeperIdentifier.length, 2u);
  EXPECT_EQ(g.gatekeeperIdentifier.value[1], u'K');
  ASSERT_EQ(g.endpointAlias.count, 2u);
  EXPECT_EQ(g.endpointAlias.value[0].choice, EmdialledDigits_chosen);
  EXPECT_STREQ(g.endpointAlias.value[0].u.dialledDigits, "1234#*");
  ASSERT_EQ(g.endpointAlias.value[1].choice, Emh323_ID_chosen);
  ASSERT_EQ(g.endpointAlias.value[1].u.h323_ID.length, 5u);
  EXPECT_EQ(g.endpointAlias.value[1].u.h323_ID.value[4], u'e');
  ASSERT_EQ(g.algorithmOIDs.count, 1u);
  ASSERT_EQ(g.algorithmOIDs.value[0].count, 5u);
  // This arc does not fit 16 bits and takes three base-128 groups: 6 * 16384 + 121 * 128 + 91 =
  // 113883.
  EXPECT_EQ(g.algorithmOIDs.value[0].value[4], 113883u);
  EXPECT_TRUE(g.supportsAssignedGK);
  // The mask records which optional fields are present, so equality shows that decoding neither
  // lost one nor invented one.
  EXPECT_EQ(g.bit_mask, grq.ras.u.gatekeeperRequest.bit_mask);
}

// A BandwidthRequest: a bandwidth above 64K and below it (a constrained
// whole number of 1 to 4 octets), fixed 16-octet identifiers, a CHOICE of
// NULLs and a mandatory addition.
struct Brq {
  // Backing store for endpointIdentifier, which keeps a pointer to this array. It has to live as
  // long as ras is in use.
  char16_t endpoint[3] = {u'E', u'P', u'1'};
  EmRasMessage ras{};

  explicit Brq(uint32_t bandwidth) {
    ras.choice = EmbandwidthRequest_chosen;
    EmBandwidthRequest& b = ras.u.bandwidthRequest;
    b.requestSeqNum = 7;
    // The length counts 16-bit characters, not octets: 3 for E, P and 1.
    b.endpointIdentifier = {3, endpoint};
    b.conferenceID.length = 16;
    b.callIdentifier.guid.length = 16;
    // The two identifiers get different patterns, 01 to 10 and a0 to af in hex, so a swap or a
    // shift between them shows up in the expected encoding.
    for (int i = 0; i < 16; ++i) {
      b.conferenceID.value[i] = static_cast<uint8_t>(i + 1);
      b.callIdentifier.guid.value[i] = static_cast<uint8_t>(0xA0 + i);
    }
    b.callReferenceValue = 0x1234;
    b.callType.choice = EmnToN_chosen;
    b.bandWidth = bandwidth;
    b.answeredCall = false;
    // Optional fields are sent on the strength of these flags, not of their values. That is why
    // answeredCall appears although it is false: the encoding ends in 01 00, an addition of one
    // octet that holds false.
    b.bit_mask = EmcallType_present | EmBandwidthRequest_callIdentifier_present |
                 EmBandwidthRequest_answeredCall_present;
  }
  // A copied ras would still point at the endpoint array of the source object and dangle once that
  // object is gone.
  Brq(const Brq&) = delete;
  Brq& operator=(const Brq&) = delete;
};

struct BrqCase {
  uint32_t bandwidth;
  const char* hex;  // as the dissector reads it
};
// GoogleTest finds this function by argument-dependent lookup. Without it a failing case would be
// shown as the raw bytes of the struct, pointer included.
void PrintTo(const BrqCase& c, std::ostream* os) { *os << "bandwidth " << c.bandwidth; }

class BandwidthRequest : public ::testing::TestWithParam<BrqCase> {};

TEST_P(BandwidthRequest, EncodesAsTheDissectorReadsItAndDecodesBack) {
  Brq brq(GetParam().bandwidth);
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(Pdu(em_h225, EM_RasMessage_PDU), &brq.ras, &out), kOk);
  EXPECT_EQ(Hex(out), GetParam().hex);

  Arena arena(1 << 20);
  EmRasMessage back;
  size_t used = 0;
  ASSERT_EQ(Decode(Pdu(em_h225, EM_RasMessage_PDU), out.data(), out.size(), &back, &arena, &used),
            kOk);
  EXPECT_EQ(used, out.size());
  ASSERT_EQ(back.choice, EmbandwidthRequest_chosen);
  const EmBandwidthRequest& b = back.u.bandwidthRequest;
  EXPECT_EQ(b.bit_mask, brq.ras.u.bandwidthRequest.bit_mask);
  EXPECT_EQ(b.bandWidth, GetParam().bandwidth);
  EXPECT_EQ(b.callReferenceValue, 0x1234);
  EXPECT_EQ(b.callType.choice, EmnToN_chosen);
  ASSERT_EQ(b.endpointIdentifier.length, 3u);
  EXPECT_EQ(b.endpointIdentifier.value[2], u'1');
  EXPECT_EQ(b.conferenceID.value[0], 0x01);
  EXPECT_EQ(b.callIdentifier.guid.value[15], 0xAF);
  EXPECT_FALSE(b.answeredCall);
}

// 70000 is 0x011170 and needs three octets, 1280 is 0x0500 and needs two. The octet count shares
// an octet with the call type, so the octet after 12 34 is 70 in the first encoding and 68 in the
// second, which is one octet shorter overall.
INSTANTIATE_TEST_SUITE_P(
    Dissected, BandwidthRequest,
    ::testing::Values(
        BrqCase{70000,
                "33000006040045005000310102030405060708090a0b0c0d0e0f101234700111701708001100a0"
                "a1a2a3a4a5a6a7a8a9aaabacadaeaf0100"},
        BrqCase{1280,
                "33000006040045005000310102030405060708090a0b0c0d0e0f1012346805001708001100a0a1"
                "a2a3a4a5a6a7a8a9aaabacadaeaf0100"}),
    [](const ::testing::TestParamInfo<BrqCase>& info) {
      // The bandwidth alone makes the test name, and names must be unique within a suite, so a
      // further case needs a bandwidth of its own.
      return "Bandwidth" + std::to_string(info.param.bandwidth);
    });

TEST(EmH245, FastStartChannelsRoundTripThroughTheWorld) {
  samples::FastStart fs;
  Asn1World world{};
  ASSERT_EQ(ossinit(&world, &em_h245), 0);
  for (const EmOpenLogicalChannel* olc : {&fs.forward, &fs.reverse}) {
    Asn1Buffer enc{0, nullptr};
    ASSERT_EQ(ossEncode(&world, EM_OpenLogicalChannel_PDU, olc, &enc), 0);
    // ossDecode takes the buffer by address, so it gets a copy. enc must keep its own pointer and
    // length for the comparison and for ossFreeBuf below.
    Asn1Buffer in = enc;
    void* value = nullptr;
    ASSERT_EQ(ossDecode(&world, EM_OpenLogicalChannel_PDU, &in, &value), 0);
    auto* back = static_cast<EmOpenLogicalChannel*>(value);
    EXPECT_EQ(back->forwardLogicalChannelNumber, olc->forwardLogicalChannelNumber);
    EXPECT_EQ(back->bit_mask, olc->bit_mask);
    // The reverse parameters mean something only under this flag; a channel without them skips the
    // block and relies on the re-encoding check.
    if (olc->bit_mask & EmOpenLogicalChannel_reverseLogicalChannelParameters_present) {
      const auto& p =
          back->reverseLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters;
      EXPECT_EQ(p.mediaChannel.u.unicastAddress.u.iPAddress.tsapIdentifier, 4000);
      EXPECT_EQ(p.mediaControlChannel.u.unicastAddress.u.iPAddress.network.value[3], 2);
      EXPECT_TRUE(p.silenceSuppression);
    }
    // Encoding the decoded value again must give identical octets, which covers the fields that
    // are not compared one by one.
    Asn1Buffer again{0, nullptr};
    ASSERT_EQ(ossEncode(&world, EM_OpenLogicalChannel_PDU, back, &again), 0);
    EXPECT_EQ(std::vector<uint8_t>(again.value, again.value + again.length),
              std::vector<uint8_t>(enc.value, enc.value + enc.length));
    // Both encoded buffers and the decoded value are handed back to the world that produced them,
    // and this must happen before ossterm ends it. The octets were copied into vectors for the
    // comparison, so nothing reads the buffers afterwards.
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
  // top only borrows secondary, so secondary has to stay alive until the last Encode of top.
  red.secondaryEncoding = &secondary;
  red.bit_mask = EmRedundancyEncoding_secondaryEncoding_present;

  // DataType is reached by position: field 1 of OpenLogicalChannel, then field 1 of that field's
  // type. The name check that follows stops the test if regenerated tables move those fields,
  // before a wrong type is used with an EmDataType.
  const Type& dataType = *em_h245.pdus[EM_OpenLogicalChannel_PDU]->fields[1].type->fields[1].type;
  ASSERT_STREQ(dataType.name, "DataType");
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(dataType, &top, &out), kOk);
  Arena arena(1 << 20);
  EmDataType back;
  size_t used = 0;
  ASSERT_EQ(Decode(dataType, out.data(), out.size(), &back, &arena, &used), kOk);
  // Must be fatal, since the next line follows the pointer.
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
  // Compared with the sample's own mask rather than a fixed list, so the check follows the sample
  // when its optional fields change.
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
  // The length of this BIT STRING counts bits, so 128 corresponds to the 16 octets compared on the
  // next line.
  EXPECT_EQ(material.keyMaterial.length, 128u);
  EXPECT_EQ(std::memcmp(material.keyMaterial.value, sync.bits, 16), 0);
  EXPECT_EQ(material.generalID.length, 4u);

  // Only the length is raised, to one past the limit, so the refusal has to come from the size
  // constraint and not from the contents.
  sync.material.keyMaterial.length = 2049;  // over SIZE (1..2048)
  out.clear();
  EXPECT_EQ(Encode(Pdu(em_h225, EM_KeySyncMaterial_PDU), &sync.material, &out),
            plat::asn1::kConstraint);
}

// Every cut of a valid encoding is refused cleanly, for each PDU.
TEST(EmTables, EveryTruncationFailsCleanly) {
  samples::Grq grq;
  Brq brq(70000);
  samples::FastStart fs;
  samples::Token token;
  samples::ReleaseComplete release;
  samples::MediaKey key;
  samples::KeySync sync;

  // value is untyped, so each row must pair a PDU with a sample of that PDU's own C struct; the
  // compiler cannot catch a mismatch.
  struct Case {
    const plat::asn1::ControlTable* table;
    int pdu;
    const void* value;
  } cases[] = {{&em_h225, EM_RasMessage_PDU, &grq.ras},
               {&em_h225, EM_RasMessage_PDU, &brq.ras},
               {&em_h225, EM_ClearToken_PDU, &token.token},
               {&em_h225, EM_H323_UserInformation_PDU, &release.uuie},
               {&em_h225, EM_H235Key_PDU, &key.h235Key},
               {&em_h225, EM_KeySyncMaterial_PDU, &sync.material},
               {&em_h245, EM_OpenLogicalChannel_PDU, &fs.reverse}};
  for (const Case& c : cases) {
    const Type& t = Pdu(*c.table, c.pdu);
    std::vector<uint8_t> out;
    ASSERT_EQ(Encode(t, c.value, &out), kOk) << t.name;
    // n stops one short of the full size, because the whole encoding does decode. An encoding of
    // 10 octets is tried with 0 to 9 of them.
    for (size_t n = 0; n < out.size(); ++n) {
      // The cut is copied into a vector of its own, so a memory checker can notice a read past
      // octet n. Inside out, the same read would land on valid octets and go unseen.
      std::vector<uint8_t> cut(out.begin(), out.begin() + static_cast<long>(n));
      Arena arena(1 << 20);
      // The C struct differs from row to row and is known here only through its Type, so the
      // decoder gets raw storage of t.size octets to fill.
      std::vector<uint8_t> area(t.size);
      size_t used = 0;
      EXPECT_NE(Decode(t, cut.data(), cut.size(), area.data(), &arena, &used), kOk)
          << t.name << " cut at " << n;
    }
  }
}

}  // namespace
