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

std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char t[3];
  for (uint8_t x : b) {
    std::snprintf(t, sizeof t, "%02x", x);
    s += t;
  }
  return s;
}

// A GatekeeperRequest whose encoding tshark's H.225.0 dissector reads field
// by field as given here.
constexpr const char* kGrqHex =
    "02a01233060008914a000200c0a8011406b70200400047004b020280456701400400500068006f006e0065"
    "1410400901076086480186f95b0180";

struct Grq {
  uint32_t arcs[6] = {0, 0, 8, 2250, 0, 2};
  uint32_t vendorArcs[5] = {2, 16, 840, 1, 113883};
  char16_t gk[2] = {u'G', u'K'};
  char16_t name[5] = {u'P', u'h', u'o', u'n', u'e'};
  EmAliasAddress alias[2] = {};
  Em_ObjectID oids[1] = {};
  EmRasMessage ras{};

  Grq() {
    alias[0].choice = EmdialledDigits_chosen;
    std::strcpy(alias[0].u.dialledDigits, "1234#*");
    alias[1].choice = Emh323_ID_chosen;
    alias[1].u.h323_ID = {5, name};
    oids[0] = {5, vendorArcs};
    ras.choice = EmgatekeeperRequest_chosen;
    EmGatekeeperRequest& g = ras.u.gatekeeperRequest;
    g.requestSeqNum = 4660;
    g.protocolIdentifier = {6, arcs};
    g.rasAddress.choice = EmipAddress_chosen;
    g.rasAddress.u.ipAddress.ip = {4, {192, 168, 1, 20}};
    g.rasAddress.u.ipAddress.port = 1719;
    g.endpointType.bit_mask = Emterminal_present;
    g.gatekeeperIdentifier = {2, gk};
    g.endpointAlias = {2, alias};
    g.algorithmOIDs = {1, oids};
    g.supportsAssignedGK = true;
    g.bit_mask = EmGatekeeperRequest_gatekeeperIdentifier_present |
                 EmGatekeeperRequest_endpointAlias_present | EmalgorithmOIDs_present |
                 EmGatekeeperRequest_supportsAssignedGK_present;
  }
};

TEST(EmH225, GatekeeperRequestEncodesAsTheDissectorReadsIt) {
  Grq grq;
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

// One fast-start channel pair as the handset offers it: G.711 u-law, the
// reverse one with the handset's RTP and RTCP addresses.
struct FastStart {
  EmOpenLogicalChannel forward{};
  EmOpenLogicalChannel reverse{};

  static void Unicast(EmH245TransportAddress* a, uint16_t port) {
    a->choice = EmunicastAddress_chosen;
    a->u.unicastAddress.choice = EmUnicastAddress_iPAddress_chosen;
    a->u.unicastAddress.u.iPAddress.network = {4, {10, 0, 0, 2}};
    a->u.unicastAddress.u.iPAddress.tsapIdentifier = port;
  }

  FastStart() {
    forward.forwardLogicalChannelNumber = 1;
    auto& f = forward.forwardLogicalChannelParameters;
    f.dataType.choice = EmDataType_audioData_chosen;
    f.dataType.u.audioData.choice = EmAudioCapability_g711Ulaw64k_chosen;
    f.dataType.u.audioData.u.g711Ulaw64k = 20;
    f.multiplexParameters.choice = EmmultiplexParameters_h2250LogicalChannelParameters_chosen;
    f.multiplexParameters.u.h2250LogicalChannelParameters.sessionID = 1;

    reverse.forwardLogicalChannelNumber = 2;
    reverse.forwardLogicalChannelParameters.dataType.choice = EmnullData_chosen;
    reverse.forwardLogicalChannelParameters.multiplexParameters.choice =
        EmmultiplexParameters_none_chosen;
    reverse.bit_mask = EmOpenLogicalChannel_reverseLogicalChannelParameters_present;
    auto& r = reverse.reverseLogicalChannelParameters;
    r.dataType.choice = EmDataType_audioData_chosen;
    r.dataType.u.audioData.choice = EmAudioCapability_g711Ulaw64k_chosen;
    r.dataType.u.audioData.u.g711Ulaw64k = 30;
    r.bit_mask = EmreverseLogicalChannelParameters_multiplexParameters_present;
    r.multiplexParameters.choice =
        EmOpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters_h2250LogicalChannelParameters_chosen;
    auto& p = r.multiplexParameters.u.h2250LogicalChannelParameters;
    p.sessionID = 1;
    Unicast(&p.mediaChannel, 4000);
    Unicast(&p.mediaControlChannel, 4001);
    p.silenceSuppression = true;
    p.bit_mask = EmH2250LogicalChannelParameters_mediaChannel_present |
                 EmH2250LogicalChannelParameters_mediaGuaranteedDelivery_present |
                 EmH2250LogicalChannelParameters_mediaControlChannel_present |
                 EmH2250LogicalChannelParameters_mediaControlGuaranteedDelivery_present |
                 EmsilenceSuppression_present;
  }
};

TEST(EmH245, FastStartChannelsRoundTripThroughTheWorld) {
  FastStart fs;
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

// Every cut of a valid encoding is refused cleanly, for each PDU.
TEST(EmTables, EveryTruncationFailsCleanly) {
  Grq grq;
  FastStart fs;
  EmClearToken token{};
  uint32_t tokenArcs[] = {0, 0, 8, 235, 0, 3, 60};
  token.tokenOID = {7, tokenArcs};
  token.timeStamp = 1700000000;
  token.bit_mask = EmtimeStamp_present;
  EmH323_UserInformation uuie{};
  uint32_t protocol[] = {0, 0, 8, 2250, 0, 2};
  uuie.h323_uu_pdu.h323_message_body.choice = EmreleaseComplete_chosen;
  uuie.h323_uu_pdu.h323_message_body.u.releaseComplete.protocolIdentifier = {6, protocol};

  struct Case {
    const plat::asn1::ControlTable* table;
    int pdu;
    const void* value;
  } cases[] = {{&em_h225, EM_RasMessage_PDU, &grq.ras},
               {&em_h225, EM_ClearToken_PDU, &token},
               {&em_h225, EM_H323_UserInformation_PDU, &uuie},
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
