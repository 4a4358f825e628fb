// h225ext values against aligned-PER octets derived by hand from X.691, one
// or more per alternative of NonStandardDataMessage. Each derivation lists
// the fields in wire order; "|" separates the fields of one octet run,
// "pad" is the padding to the next octet.
//
// The outer CHOICE: extension bit, then a root index of 3 bits (6 roots);
// an addition is extension bit 1, a normally small number 0 + 6-bit index,
// then an open type: an aligned length octet and the complete encoding of
// the value (at least one octet).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "libmerrow/h323/h225ext.h"
#include "platform/asn1/per.h"

namespace {

using Octets = std::vector<uint8_t>;

struct Vector {
  const char* name;
  void (*build)(H225eNonStandardDataMessage& m);
  Octets octets;
};

void SetIp(plat::asn1::InlineOctets<4>& ip, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  ip.length = 4;
  ip.value[0] = a;
  ip.value[1] = b;
  ip.value[2] = c;
  ip.value[3] = d;
}

char16_t g_endpointId[] = u"AB";
char16_t g_gkId[] = u"G";
uint32_t g_arcs123[] = {1, 2, 3};
uint32_t g_arcs2_999_1[] = {2, 999, 1};
uint8_t g_cipher[] = {0xDE, 0xAD};
uint8_t g_iv[] = {0x01, 0x02, 0x03};
uint8_t g_cipher2[] = {0x55};
H225eFeatureInfo g_feature[1];
H225eAlternateGK g_altGk[1];

const Vector kVectors[] = {
    // loginRequest: 0 000 | ext 0, preamble 1 (voicePathDest) | forceLogin 1,
    // audioCapable 0 | callSigProtocol ext 0, index 1 of 2 (1 bit) | length 3
    // in 5 bits (0..24) = 0000 0110 0100 011, pad. The alphabet sorted by code
    // is # * 0-9 m p w ~ (16 characters, 4 bits; aligned, 24 x 4 >= 16):
    // "12#" = 3 4 0, pad.
    {"loginRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eloginRequest_chosen;
       auto& v = m.u.loginRequest;
       v.bit_mask = H225evoicePathDest_present;
       v.forceLogin = true;
       v.callSigProtocol.choice = H225eh323_chosen;
       std::strcpy(v.voicePathDest, "12#");
     },
     {0x06, 0x46, 0x34, 0x00}},
    // loginRequest with additions: 0 000 | ext 1, preamble 0 | forceLogin 0,
    // audioCapable 1 | callSigProtocol h323AnnexL, an addition: ext 1,
    // 0 000000 = 0000 1001 1000 0000; open type 01 00 (NULL: one zero octet).
    // Bit map of the 16 additions: 0 001111 (count - 1), then
    // 0000 1100 0100 0001 (connectionType, emergencyCallHandling,
    // unicodeScript, sendSetType), pad = 1E 18 82. Open types: connectionType
    // lan, index 1 in 2 bits = 01 40; emergencyCallHandling emerExtension, 00
    // = 01 00; unicodeScript 65536 in (0..4294967295): octet count 3 - 1 in 2
    // bits, pad, 01 00 00 = 04 80 01 00 00; sendSetType NULL = 01 00.
    {"loginRequest with additions",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eloginRequest_chosen;
       auto& v = m.u.loginRequest;
       v.bit_mask = H225econnectionType_present | H225eemergencyCallHandling_present |
                    H225eunicodeScript_present | H225esendSetType_present;
       v.audioCapable = true;
       v.callSigProtocol.choice = H225eh323AnnexL_chosen;
       v.connectionType.choice = H225elan_chosen;
       v.emergencyCallHandling.choice = H225eemerExtension_chosen;
       v.unicodeScript = 65536;
     },
     {0x09, 0x80, 0x01, 0x00, 0x1E, 0x18, 0x82, 0x01, 0x40, 0x01, 0x00, 0x04, 0x80, 0x01, 0x00,
      0x00, 0x01, 0x00}},
    // logoutRequest: 0 001 | ext 1 | forceLogout 0 | bit map 0 000001 (2
    // additions), 11, pad = 0001 1000 0000 1110. reason 300 in (0..65535),
    // two aligned octets, as an open type: 02 01 2C. text "ok": length 2 in 6
    // bits (0..40), pad = 08; 6F 6B; as an open type: 03 08 6F 6B.
    {"logoutRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225elogoutRequest_chosen;
       m.u.logoutRequest.bit_mask = H225ereason_present | H225etext_present;
       m.u.logoutRequest.reason = 300;
       std::strcpy(m.u.logoutRequest.text, "ok");
     },
     {0x18, 0x0E, 0x02, 0x01, 0x2C, 0x03, 0x08, 0x6F, 0x6B}},
    // loginAccepted: 0 010 | ext 0, preamble 100 | locationName length 2 in 4
    // bits (0..15) = 0010 0100 0010, pad; "HQ" 8 bits each, aligned.
    {"loginAccepted",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eloginAccepted_chosen;
       m.u.loginAccepted.bit_mask = H225elocationName_present;
       std::strcpy(m.u.loginAccepted.locationName, "HQ");
     },
     {0x24, 0x20, 0x48, 0x51}},
    // loginDenied: 0 011 | ext 1 | loginDeniedReason ext 0, userOnCall index 2
    // in 2 bits | bit map 0 000010 (3 additions), 101, pad
    // = 0011 1010 0000 0101 01 pad. denialDiagnosticCode -1, unconstrained:
    // length 1 and FF, as an open type: 02 01 FF. iptelephoneaddress
    // ip4Address index 0 of 2, pad = 00 | 0A 01 02 03 | port 1720 = 06 B8;
    // as an open type of 7.
    {"loginDenied",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eloginDenied_chosen;
       auto& v = m.u.loginDenied;
       v.bit_mask = H225edenialDiagnosticCode_present | H225eiptelephoneaddress_present;
       v.loginDeniedReason.choice = H225euserOnCall_chosen;
       v.denialDiagnosticCode = -1;
       v.iptelephoneaddress.choice = H225eip4Address_chosen;
       SetIp(v.iptelephoneaddress.u.ip4Address.ip, 10, 1, 2, 3);
       v.iptelephoneaddress.u.ip4Address.port = 1720;
     },
     {0x3A, 0x05, 0x40, 0x02, 0x01, 0xFF, 0x07, 0x00, 0x0A, 0x01, 0x02, 0x03, 0x06, 0xB8}},
    // switchInfoRequest: 0 100 | endpointId length 2 - 1 in 7 bits (1..128)
    // = 0100 0000 001, pad; "AB" 16 bits each: 00 41 00 42 | requestType
    // ext 0, stationInfo index 2 in 2 bits, pad = 0100 0000.
    {"switchInfoRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eswitchInfoRequest_chosen;
       m.u.switchInfoRequest.endpointId = {2, g_endpointId};
       m.u.switchInfoRequest.requestType.choice = H225erequestType_stationInfo_chosen;
     },
     {0x40, 0x20, 0x00, 0x41, 0x00, 0x42, 0x40}},
    // switchInfoResponse stationInfo: 0 101 | requestComplete index 0 in 3
    // bits (5 alternatives) | responseData ext 0, index 2 in 2 bits |
    // StationInfo ext 0, preamble 0 (setName) = 0101 0000 1000, pad; setType 5
    // in (0..255): one aligned octet 05 | featModEquip 1, dispModEquip 0,
    // covgModEquip 1 | mediaComplexExt length 3 in 3 bits (0..6), pad
    // = 1010 1100; alphabet # * 0-9 (4 bits; aligned, 6 x 4 >= 16):
    // "12*" = 3 4 1, pad = 34 10.
    {"switchInfoResponse stationInfo",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eswitchInfoResponse_chosen;
       auto& v = m.u.switchInfoResponse;
       v.requestResult.choice = H225erequestComplete_chosen;
       v.responseData.choice = H225eresponseData_stationInfo_chosen;
       v.responseData.u.stationInfo.setType = 5;
       v.responseData.u.stationInfo.featModEquip = true;
       v.responseData.u.stationInfo.covgModEquip = true;
       std::strcpy(v.responseData.u.stationInfo.mediaComplexExt, "12*");
     },
     {0x50, 0x80, 0x05, 0xAC, 0x34, 0x10}},
    // switchInfoResponse featureAccessCodes: 0 101 | moreData 001 |
    // responseData ext 0, index 1 = 0101 0010 01, pad | count 01, aligned |
    // FeatureInfo preamble 0 (featureName), dialAccessCode length 2 in 3 bits
    // (0..4), pad = 0010 0000; 4 x 4 = 16 bits: aligned; "*7" = 1 9 = 19 |
    // featureId 10 in (0..511): two aligned octets 00 0A.
    {"switchInfoResponse featureAccessCodes",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eswitchInfoResponse_chosen;
       auto& v = m.u.switchInfoResponse;
       v.requestResult.choice = H225emoreData_chosen;
       v.responseData.choice = H225eresponseData_featureAccessCodes_chosen;
       g_feature[0] = {};
       std::strcpy(g_feature[0].dialAccessCode, "*7");
       g_feature[0].featureId = 10;
       v.responseData.u.featureAccessCodes = {1, g_feature};
     },
     {0x52, 0x40, 0x01, 0x20, 0x19, 0x00, 0x0A}},
    // remotePingRequest, addition 0: 1 0 000000 | open type of 3 octets:
    // pingAddress currentGatekeeper index 2 in 2 bits | numberPingsToSend 3
    // in (1..255), 8 bits unaligned: 0000 0010 | pingRate 1: 0000 0000, pad
    // = 1000 0000 1000 0000 00 pad.
    {"remotePingRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eremotePingRequest_chosen;
       m.u.remotePingRequest.pingAddress.choice = H225ecurrentGatekeeper_chosen;
       m.u.remotePingRequest.numberPingsToSend = 3;
       m.u.remotePingRequest.pingRate = 1;
     },
     {0x80, 0x03, 0x80, 0x80, 0x00}},
    // remoteTracerouteRequest, addition 1: 1 0 000001 | open type of 7:
    // ipAddress index 3 = 11, pad | ip (SIZE 4) aligned 0A 00 00 01 | port
    // 1719 two aligned octets 06 B7.
    {"remoteTracerouteRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eremoteTracerouteRequest_chosen;
       m.u.remoteTracerouteRequest.choice = H225eipAddress_chosen;
       SetIp(m.u.remoteTracerouteRequest.u.ipAddress.ip, 10, 0, 0, 1);
       m.u.remoteTracerouteRequest.u.ipAddress.port = 1719;
     },
     {0x81, 0x07, 0xC0, 0x0A, 0x00, 0x00, 0x01, 0x06, 0xB7}},
    // remotePingResponse, addition 2: 1 0 000010 | open type of 1:
    // pingReqFail index 1 of 3 in 2 bits = 01, pad.
    {"remotePingResponse",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eremotePingResponse_chosen;
       m.u.remotePingResponse.requestPingStatus.choice = H225epingReqFail_chosen;
     },
     {0x82, 0x01, 0x40}},
    // remoteTracerouteResponse, addition 3: 1 0 000011 | open type of 2:
    // tracerouteReqResult index 2 = 10 | hopnumber 5 in (1..30), 5 bits
    // = 00100 | nodeResult noResponse index 2 = 10, pad = 1000 1001 0 pad.
    {"remoteTracerouteResponse",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eremoteTracerouteResponse_chosen;
       auto& s = m.u.remoteTracerouteResponse.reqTracerouteStatus;
       s.choice = H225etracerouteReqResult_chosen;
       s.u.tracerouteReqResult.hopnumber = 5;
       s.u.tracerouteReqResult.nodeResult.choice = H225enoResponse_chosen;
     },
     {0x83, 0x02, 0x89, 0x00}},
    // loginInfoUpdate newExtPwd, addition 4: 1 0 000100 | open type of 8:
    // updateType ext 0, newExtPwd index 1 in 1 bit | preamble 1 (userPassword)
    // | userExtension length 4 - 1 in 5 bits (1..20) = 0110 0011; "4711"
    // aligned | userPassword length 1 in 5 bits, pad = 0000 1000; "ab".
    {"loginInfoUpdate newExtPwd",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eloginInfoUpdate_chosen;
       auto& t = m.u.loginInfoUpdate.updateType;
       t.choice = H225enewExtPwd_chosen;
       t.u.newExtPwd.bit_mask = H225euserPassword_present;
       std::strcpy(t.u.newExtPwd.userExtension, "4711");
       std::strcpy(t.u.newExtPwd.userPassword, "ab");
     },
     {0x84, 0x08, 0x63, 0x34, 0x37, 0x31, 0x31, 0x08, 0x61, 0x62}},
    // loginInfoUpdate alternateGatekeeper, addition 4: 1 0 000100 | open type
    // of 14: updateType ext 1, addition index 1: 1 0 000001 = 81 | open type
    // of 12: count 01 | AlternateGK preamble 1 (gatekeeperIdentifier) |
    // rasAddress ip4Address index 0 of 2, pad = 1000 0000 | ip 0A 00 00 02 |
    // port 06 B7 | gatekeeperIdentifier length 1 - 1 in 7 bits, pad = 00;
    // "G" = 00 47 | needToRegister 1 | priority 1 in (0..127), 7 bits
    // = 1000 0001.
    {"loginInfoUpdate alternateGatekeeper",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eloginInfoUpdate_chosen;
       auto& t = m.u.loginInfoUpdate.updateType;
       t.choice = H225ealternateGatekeeper_chosen;
       g_altGk[0] = {};
       g_altGk[0].bit_mask = H225egatekeeperIdentifier_present;
       g_altGk[0].rasAddress.choice = H225eip4Address_chosen;
       SetIp(g_altGk[0].rasAddress.u.ip4Address.ip, 10, 0, 0, 2);
       g_altGk[0].rasAddress.u.ip4Address.port = 1719;
       g_altGk[0].gatekeeperIdentifier = {1, g_gkId};
       g_altGk[0].needToRegister = true;
       g_altGk[0].priority = 1;
       t.u.alternateGatekeeper = {1, g_altGk};
     },
     {0x84, 0x0E, 0x81, 0x0C, 0x01, 0x80, 0x0A, 0x00, 0x00, 0x02, 0x06, 0xB7, 0x00, 0x00, 0x47,
      0x81}},
    // discoveryRequest, addition 5: 1 0 000101 | open type of 1: preamble 1
    // (natTerminal), pad.
    {"discoveryRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225ediscoveryRequest_chosen;
       m.u.discoveryRequest.bit_mask = H225enatTerminal_present;
     },
     {0x85, 0x01, 0x80}},
    // discoveryResponse, addition 6: 1 0 000110 | open type of 7: preamble 1
    // | ip4Address index 0, pad = 1000 0000 | C0 A8 01 0A | port 1720 = 06 B8.
    {"discoveryResponse",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225ediscoveryResponse_chosen;
       auto& v = m.u.discoveryResponse;
       v.bit_mask = H225etransportAddress_present;
       v.transportAddress.choice = H225eip4Address_chosen;
       SetIp(v.transportAddress.u.ip4Address.ip, 192, 168, 1, 10);
       v.transportAddress.u.ip4Address.port = 1720;
     },
     {0x86, 0x07, 0x80, 0xC0, 0xA8, 0x01, 0x0A, 0x06, 0xB8}},
    // lspInfo, addition 7: 1 0 000111 | open type of 14: ext 0, preamble 10
    // (platformType) | lspID serialNumber index 0 in 1 bit, pad = 0100 0000 |
    // 12 fixed octets, aligned | platformType 3 in (0..15), 4 bits, pad = 30.
    {"lspInfo",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225elspInfo_chosen;
       auto& v = m.u.lspInfo;
       v.bit_mask = H225eplatformType_present;
       v.lspID.choice = H225eserialNumber_chosen;
       v.lspID.u.serialNumber.length = 12;
       for (uint8_t i = 0; i < 12; ++i)
         v.lspID.u.serialNumber.value[i] = static_cast<uint8_t>(i + 1);
       v.platformType = 3;
     },
     {0x87, 0x0E, 0x40, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
      0x30}},
    // lspInfoUpdate, addition 8: 1 0 001000 | open type of 5: preamble 11,
    // pad = C0 | region 200 in (0..255): one aligned octet C8 |
    // softwareRelease length 2 - 1 in 4 bits (1..16), pad = 10; "R1".
    {"lspInfoUpdate",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225elspInfoUpdate_chosen;
       auto& v = m.u.lspInfoUpdate;
       v.bit_mask = H225eregion_present | H225eLSPInfoUpdate_softwareRelease_present;
       v.region = 200;
       std::strcpy(v.softwareRelease, "R1");
     },
     {0x88, 0x05, 0xC0, 0xC8, 0x10, 0x52, 0x31}},
    // remoteTracerouteCancelRequest, addition 9: 1 0 001001 | open type of 1:
    // currentDHCPServer index 0 = 00, pad.
    {"remoteTracerouteCancelRequest",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eremoteTracerouteCancelRequest_chosen;
       m.u.remoteTracerouteCancelRequest.choice = H225ecurrentDHCPServer_chosen;
     },
     {0x89, 0x01, 0x00}},
    // maintAdmin, addition 10: 1 0 001010 | open type of 1: a single
    // alternative takes no index bits; syslogSeverity 5 in (0..7) = 101, pad.
    {"maintAdmin",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225emaintAdmin_chosen;
       m.u.maintAdmin.choice = H225esyslogSeverity_chosen;
       m.u.maintAdmin.u.syslogSeverity = 5;
     },
     {0x8A, 0x01, 0xA0}},
    // privateControl, addition 11: 1 0 001011 | open type of 11: preamble 1
    // (initVect), pad = 80 | algorithm {1 2 3}: length 02, 2A (1 x 40 + 2) 03 |
    // message: length 02, DE AD | initVect: length 03, 01 02 03.
    {"privateControl",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eprivateControl_chosen;
       auto& v = m.u.privateControl;
       v.bit_mask = H225einitVect_present;
       v.algorithm = {3, g_arcs123};
       v.message = {2, g_cipher};
       v.initVect = {3, g_iv};
     },
     {0x8B, 0x0B, 0x80, 0x02, 0x2A, 0x03, 0x02, 0xDE, 0xAD, 0x03, 0x01, 0x02, 0x03}},
    // privateNSDM, addition 12: 1 0 001100 | open type of 7: preamble 0, pad
    // = 00 | algorithm {2 999 1}: length 03; 2 x 40 + 999 = 1079 in base 128
    // = 88 37; 01 | message: length 01, 55.
    {"privateNSDM",
     [](H225eNonStandardDataMessage& m) {
       m.choice = H225eprivateNSDM_chosen;
       m.u.privateNSDM.algorithm = {3, g_arcs2_999_1};
       m.u.privateNSDM.message = {1, g_cipher2};
     },
     {0x8C, 0x07, 0x00, 0x03, 0x88, 0x37, 0x01, 0x01, 0x55}},
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.name; }

std::string Hex(const Octets& o) {
  std::string s;
  char b[4];
  for (uint8_t c : o) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  return s;
}

const plat::asn1::Type& Pdu() { return *h225ext.pdus[H225E_NonStandardDataMessage_PDU]; }

class H225extVector : public ::testing::TestWithParam<Vector> {};

TEST_P(H225extVector, EncodesToTheDerivedOctetsAndDecodesBack) {
  const Vector& v = GetParam();
  H225eNonStandardDataMessage value{};
  v.build(value);

  Octets out;
  ASSERT_EQ(plat::asn1::Encode(Pdu(), &value, &out), 0);
  EXPECT_EQ(Hex(out), Hex(v.octets));

  plat::asn1::Arena arena(size_t{1} << 20);
  H225eNonStandardDataMessage decoded{};
  size_t consumed = 0;
  ASSERT_EQ(
      plat::asn1::Decode(Pdu(), v.octets.data(), v.octets.size(), &decoded, &arena, &consumed), 0);
  EXPECT_EQ(consumed, v.octets.size());
  EXPECT_EQ(decoded.choice, value.choice);
  Octets again;
  ASSERT_EQ(plat::asn1::Encode(Pdu(), &decoded, &again), 0);
  EXPECT_EQ(Hex(again), Hex(v.octets));
}

INSTANTIATE_TEST_SUITE_P(AllAlternatives, H225extVector, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<Vector>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           }
                           return n;
                         });

// Decoded fields that the octets above fix, where a re-encoding alone would
// not tell a wrong character table from a right one.
TEST(H225extVectorFields, StringsAndNumbersComeBackAsSent) {
  plat::asn1::Arena arena(size_t{1} << 20);
  size_t consumed = 0;
  {
    const Octets o = {0x06, 0x46, 0x34, 0x00};
    H225eNonStandardDataMessage d{};
    ASSERT_EQ(plat::asn1::Decode(Pdu(), o.data(), o.size(), &d, &arena, &consumed), 0);
    EXPECT_STREQ(d.u.loginRequest.voicePathDest, "12#");
    EXPECT_TRUE(d.u.loginRequest.forceLogin);
    EXPECT_EQ(d.u.loginRequest.callSigProtocol.choice, H225eh323_chosen);
  }
  {
    // The bit map covers every addition, also the absent last one: 0 000010,
    // 100 (denialDiagnosticCode only).
    const Octets o = {0x3A, 0x05, 0x00, 0x02, 0x01, 0xFF};
    H225eNonStandardDataMessage d{};
    ASSERT_EQ(plat::asn1::Decode(Pdu(), o.data(), o.size(), &d, &arena, &consumed), 0);
    EXPECT_EQ(d.u.loginDenied.denialDiagnosticCode, -1);
    EXPECT_EQ(d.u.loginDenied.bit_mask, H225edenialDiagnosticCode_present);
  }
  {
    // logoutRequest with reason 300 and the text bit 0 in a full bit map.
    const Octets o = {0x18, 0x0C, 0x02, 0x01, 0x2C};
    H225eNonStandardDataMessage d{};
    ASSERT_EQ(plat::asn1::Decode(Pdu(), o.data(), o.size(), &d, &arena, &consumed), 0);
    EXPECT_EQ(d.u.logoutRequest.reason, 300);
    EXPECT_EQ(d.u.logoutRequest.bit_mask, H225ereason_present);
  }
  {
    const Octets o = {0x40, 0x20, 0x00, 0x41, 0x00, 0x42, 0x40};
    H225eNonStandardDataMessage d{};
    ASSERT_EQ(plat::asn1::Decode(Pdu(), o.data(), o.size(), &d, &arena, &consumed), 0);
    ASSERT_EQ(d.u.switchInfoRequest.endpointId.length, 2u);
    EXPECT_EQ(d.u.switchInfoRequest.endpointId.value[0], u'A');
    EXPECT_EQ(d.u.switchInfoRequest.endpointId.value[1], u'B');
  }
  {
    const Octets o = {0x50, 0x80, 0x05, 0xAC, 0x34, 0x10};
    H225eNonStandardDataMessage d{};
    ASSERT_EQ(plat::asn1::Decode(Pdu(), o.data(), o.size(), &d, &arena, &consumed), 0);
    EXPECT_STREQ(d.u.switchInfoResponse.responseData.u.stationInfo.mediaComplexExt, "12*");
  }
  {
    const Octets o = {0x8C, 0x07, 0x00, 0x03, 0x88, 0x37, 0x01, 0x01, 0x55};
    H225eNonStandardDataMessage d{};
    ASSERT_EQ(plat::asn1::Decode(Pdu(), o.data(), o.size(), &d, &arena, &consumed), 0);
    ASSERT_EQ(d.u.privateNSDM.algorithm.count, 3u);
    EXPECT_EQ(d.u.privateNSDM.algorithm.value[1], 999u);
  }
}

// Characters outside a permitted alphabet are refused, not sent.
TEST(H225extVectorFields, CharacterOutsideTheAlphabetIsRefused) {
  H225eNonStandardDataMessage m{};
  m.choice = H225eloginRequest_chosen;
  m.u.loginRequest.bit_mask = H225evoicePathDest_present;
  m.u.loginRequest.callSigProtocol.choice = H225edvrx_chosen;
  std::strcpy(m.u.loginRequest.voicePathDest, "12a");
  Octets out;
  EXPECT_EQ(plat::asn1::Encode(Pdu(), &m, &out), plat::asn1::kBadAlphabet);
}

}  // namespace
