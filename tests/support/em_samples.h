// Sample H.225.0 and H.245 values shared by the table tests and the fuzz
// seeds: each holds its own storage.
#pragma once

#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"

namespace samples {

// A GatekeeperRequest whose encoding tshark's H.225.0 dissector reads field
// by field as given here.
inline constexpr const char* kGrqHex =
    "02a01233060008914a000200c0a8011406b70200400047004b020280456701400400500068006f006e0065"
    "1610400901076086480186f95b0180";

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
  Grq(const Grq&) = delete;
  Grq& operator=(const Grq&) = delete;
};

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

// A gatekeeper's ClearToken with a time stamp.
struct Token {
  uint32_t arcs[7] = {0, 0, 8, 235, 0, 3, 60};
  EmClearToken token{};
  Token() {
    token.tokenOID = {7, arcs};
    token.timeStamp = 1700000000;
    token.bit_mask = EmtimeStamp_present;
  }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
};

// The user information of a RELEASE COMPLETE.
struct ReleaseComplete {
  uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
  EmH323_UserInformation uuie{};
  ReleaseComplete() {
    uuie.h323_uu_pdu.h323_message_body.choice = EmreleaseComplete_chosen;
    uuie.h323_uu_pdu.h323_message_body.u.releaseComplete.protocolIdentifier = {6, protocol};
  }
  ReleaseComplete(const ReleaseComplete&) = delete;
  ReleaseComplete& operator=(const ReleaseComplete&) = delete;
};

// The media key of a fast-start answer, protected by the signalling
// session: an H235Key of choice secureSharedSecret.
struct MediaKey {
  uint32_t arcs[7] = {0, 0, 8, 235, 0, 3, 60};
  uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t key[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                     0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
  EmH235Key h235Key{};
  MediaKey() {
    h235Key.choice = EmsecureSharedSecret_chosen;
    EmV3KeySyncMaterial& m = h235Key.u.secureSharedSecret;
    m.algorithmOID = {7, arcs};
    m.paramS.iv = {sizeof iv, iv};
    m.paramS.bit_mask = EmParams_iv_present;
    m.encryptedSessionKey = {sizeof key, key};
    m.bit_mask = EmV3KeySyncMaterial_algorithmOID_present | EmencryptedSessionKey_present;
  }
  MediaKey(const MediaKey&) = delete;
  MediaKey& operator=(const MediaKey&) = delete;
};

// Key material under a shared secret: 128 bits.
struct KeySync {
  char16_t id[4] = {u'G', u'K', u'0', u'1'};
  uint8_t bits[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EmKeySyncMaterial material{};
  KeySync() {
    material.generalID = {4, id};
    material.keyMaterial = {128, bits};
  }
  KeySync(const KeySync&) = delete;
  KeySync& operator=(const KeySync&) = delete;
};

}  // namespace samples
