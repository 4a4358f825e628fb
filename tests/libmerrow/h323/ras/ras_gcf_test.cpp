// The answers to a GatekeeperRequest on loopback: a confirm choosing a
// profile, checked and followed by the RegistrationRequest (or refused and
// followed by nothing), and a reject's reason mapped to its error code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_gcf.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/security/eke_crypto_session.h"
#include "libmerrow/security/icv_processor.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using ras_test::Decoded;
using ras_test::DecodeRas;
using ras_test::EncodeRas;
using Bytes = std::vector<uint8_t>;

using merrow_test::Logged;

// Stands in the confirm's integrity element while the message is encoded. GenerateICV is given the
// same octets to find the place where the computed value goes, so they must not turn up anywhere
// else in the message.
const unsigned char kMarker[kRasIcvLength] = {0x5A, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF};
const Bytes kSid = {'G', 'K', '-', 'S', 'I', 'D'};
// The server's half of the nonces. It travels in the confirm's nonce element and also enters
// ServerSession, and the two must be equal or the handset derives another key.
const unsigned char kRg[4] = {0xC1, 0xC2, 0xC3, 0xC4};

// Plays the call server. SendGrq makes the handset ask and yields the number to answer, Gcf builds
// the confirm under that number, PeerSend and HandsetReceive deliver it, and Next shows what the
// handset sent in return. The server's key pair lives as long as the case, so ServerSession can be
// built again at any time and gives the same session as long as the handset's own key stays.
class RasGcf : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    ASSERT_TRUE(server_.IsValid());
  }

  // The GatekeeperRequest sent and its sequence number.
  uint32_t SendGrq() {
    // The request really goes out and is read back from the peer's socket, so the number returned
    // is the one on the wire and the socket is empty again for the answer that follows.
    EXPECT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_GRQ_REQ, &g_ras_term_info), 0u);
    Bytes bytes;
    EXPECT_TRUE(PeerReceive(&bytes));
    Decoded d;
    EXPECT_TRUE(DecodeRas(bytes, &d));
    uint32_t type = 0, seq = 0;
    EmASN1GetRASMsgTypeAndSQN(d.value, &type, &seq);
    // The key exchange offered as a handset with signalling encryption off
    // offers it.
    g_ras_term_info.authMechanism[1].choice = EmkeyExch_chosen;
    // Changed only after the request has left: it alters what the handset will accept in the
    // confirm, not what it sent. The entry is the same one Gcf puts into the key exchange mode and
    // token.
    g_ras_term_info.authMechanism[1].u.keyExch = g_ras_term_info.oidTable[3];
    // From here on Logged sees only what the handling of the confirm writes, not lines from the
    // request or an earlier round.
    merrow_test::ClearSyslogLines();
    return seq;
  }

  // The defaults give a plain confirm: algorithm entry 6, no mode, no token. A case changes only
  // what it is about.
  struct Options {
    int algorithm = 6;   // table entry, -1 none
    int authMode = -1;   // choice, -1 none
    bool ekeToken = false;
    bool challenge = false;  // a password challenge token
    // A discovery response: 1 IPv4 at the handset's own RAS port, 2 IPv6.
    int discovery = 0;
    // In network byte order, since Gcf copies the four octets as they lie in memory. Read only
    // when discovery is 1.
    uint32_t seenAddress = 0;
    // Has an effect only together with ekeToken, because only that confirm is signed.
    bool tamper = false;
  };

  // The server's EKE session for the exchange with this handset.
  std::unique_ptr<EKECryptoSession> ServerSession() {
    unsigned char pub[DHLocalKey::kMaxPublicBytes];
    // Goes in as the room in the buffer and comes back as the length of the key, which the next
    // line relies on.
    int n = sizeof pub;
    EXPECT_GT(g_ras_term_info.m_DHLocalKey->PublicKey(pub, n), 0);
    DHRemoteKey handset(pub, n, g_ras_term_info.m_DHLocalKey->Re());
    SharedSecret secret(server_, handset);
    // The handset's four octets come first and the server's four second. The order is part of the
    // key derivation, so swapping them would make the two sides disagree.
    unsigned char nonces[8];
    std::memcpy(nonces, g_ras_term_info.m_DHLocalKey->Re(), 4);
    std::memcpy(nonces + 4, kRg, 4);
    // Extension and password repeat what the fixture's FillEndpoint stored in the record; with any
    // other text the integrity values would not match.
    return std::make_unique<EKECryptoSession>(CString("4711"), CString("s3cret"), secret, nonces,
                                              kSid.data(), static_cast<int>(kSid.size()));
  }

  // The message value points into local buffers (key, elements, token, challenge), so they are
  // declared at function level and stay alive until EncodeRas has turned everything into octets.
  // Both token options fill the same single token, so a case sets at most one of them.
  Bytes Gcf(uint32_t seq, const Options& o) {
    EmRasMessage m{};
    EmASN1PrepareGCF(&m, seq);
    EmGatekeeperConfirm& gcf = m.u.gatekeeperConfirm;
    gcf.rasAddress.choice = EmipAddress_chosen;
    gcf.rasAddress.u.ipAddress.ip.length = 4;
    std::memcpy(gcf.rasAddress.u.ipAddress.ip.value, &ras_test::kLoopback, 4);
    gcf.rasAddress.u.ipAddress.port = peerPort_;
    if (o.algorithm >= 0) {
      gcf.bit_mask |= EmGatekeeperConfirm_algorithmOID_present;
      gcf.algorithmOID = g_ras_term_info.oidTable[o.algorithm];
    }
    if (o.authMode >= 0) {
      gcf.bit_mask |= EmauthenticationMode_present;
      gcf.authenticationMode.choice = static_cast<uint16_t>(o.authMode);
      if (o.authMode == EmkeyExch_chosen)
        gcf.authenticationMode.u.keyExch = g_ras_term_info.oidTable[3];
    }
    unsigned char pub[DHLocalKey::kMaxPublicBytes];
    int n = sizeof pub;
    // Nonce, session identifier and integrity value: three elements, the number a key exchange
    // token needs to get past mHAL_ras_ValidateGCF.
    EmProfileElement e[3]{};
    Bytes rg(kRg, kRg + 4), icv(kMarker, kMarker + kRasIcvLength), sid = kSid;
    EmClearToken token{};
    if (o.ekeToken) {
      EXPECT_GT(server_.PublicKey(pub, n), 0);
      const std::pair<uint8_t, Bytes*> parts[] = {
          {kRasElementNonce, &rg}, {kRasElementSID, &sid}, {kRasElementICV, &icv}};
      for (int i = 0; i < 3; ++i) {
        e[i].bit_mask = Emelement_present;
        e[i].elementID = parts[i].first;
        e[i].element.choice = Emoctets_chosen;
        e[i].element.u.octets.length = static_cast<uint32_t>(parts[i].second->size());
        e[i].element.u.octets.value = parts[i].second->data();
      }
      token.tokenOID = g_ras_term_info.oidTable[3];
      token.bit_mask = EmprofileInfo_present | Emdhkey_present;
      // The half key is a bit string, so its length counts bits: a key of 64 octets gives 512.
      token.dhkey.halfkey.length = static_cast<uint32_t>(n) * 8;
      token.dhkey.halfkey.value = pub;
      token.profileInfo.count = 3;
      token.profileInfo.value = e;
      gcf.bit_mask |= EmGatekeeperConfirm_tokens_present;
      gcf.tokens.count = 1;
      gcf.tokens.value = &token;
    }
    uint8_t challenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (o.challenge) {
      token.tokenOID = g_ras_term_info.oidTable[1];
      token.bit_mask = Emchallenge_present | EmtimeStamp_present | EmClearToken_generalID_present;
      token.timeStamp = 1000;
      token.challenge = {8, challenge};
      static char16_t gk[] = u"CallServer";
      // Ten characters, without the terminating zero.
      token.generalID = {10, gk};
      gcf.bit_mask |= EmGatekeeperConfirm_tokens_present;
      gcf.tokens.count = 1;
      gcf.tokens.value = &token;
    }
    // Held outside the block below so that it is still there when the whole confirm is encoded.
    std::unique_ptr<NsdMessage> nsd;
    if (o.discovery != 0) {
      nsd = std::make_unique<NsdMessage>(gcf.nonStandardData);
      nsd->choice = H225ediscoveryResponse_chosen;
      H225eDiscoveryResponse& r = nsd->u.discoveryResponse;
      r.bit_mask = H225etransportAddress_present;
      if (o.discovery == 1) {
        r.transportAddress.choice = H225eip4Address_chosen;
        r.transportAddress.u.ip4Address.ip.length = 4;
        std::memcpy(r.transportAddress.u.ip4Address.ip.value, &o.seenAddress, 4);
        // The port is the handset's own, so the address is the only thing that looks translated.
        r.transportAddress.u.ip4Address.port = g_ras_term_info.rasAddress.u.ipAddress.port;
      } else {
        r.transportAddress.choice = H225eip6Address_chosen;
        r.transportAddress.u.ip6Address.ip.length = 16;
      }
      // Has to run before EncodeRas, since it fills the confirm's nonstandard data, which is then
      // encoded with the rest.
      EXPECT_EQ(nsd->Encode(), 0);
      gcf.bit_mask |= EmGatekeeperConfirm_nonStandardData_present;
    }
    Bytes bytes = EncodeRas(m);
    if (o.ekeToken) {
      unsigned char out[kRasIcvLength];
      // The value covers the encoded octets of the whole message, so signing is possible only now
      // and nothing may change afterwards, except on purpose below.
      EXPECT_EQ(ServerSession()->ICVProc()->GenerateICV(
                    bytes.data(), static_cast<int>(bytes.size()), kMarker, kRasIcvLength, out),
                ICVProcessor::ICV_OK);
      // The RAS port of the confirm changed: same server, another message.
      if (o.tamper) {
        // Finds the first place holding the port, high octet first, and flips its lowest bit: port
        // 50000 is C3 50 and becomes C3 51, 50001. Length and structure stay the same, so the
        // confirm still decodes and only the integrity check can object.
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
          if (bytes[i] == (peerPort_ >> 8) && bytes[i + 1] == (peerPort_ & 0xFF)) {
            bytes[i + 1] ^= 0x01;
            break;
          }
        }
      }
    }
    return bytes;
  }

  // The next request the peer receives, decoded; null when none came.
  std::unique_ptr<Decoded> Next(int ms = 300) {
    // The short default wait suits cases that expect silence; those that expect a request pass
    // 2000 ms.
    Bytes bytes;
    if (!PeerReceive(&bytes, ms)) return nullptr;
    auto d = std::make_unique<Decoded>();
    EXPECT_TRUE(DecodeRas(bytes, d.get()));
    return d;
  }

  DHLocalKey server_;
};

TEST_F(RasGcf, ConfirmWithoutTokensAsksForTheRegistrationRequest) {
  for (int entry : {6, 7}) {
    SCOPED_TRACE(entry);
    const uint32_t seq = SendGrq();
    Options o;
    o.algorithm = entry;
    PeerSend(Gcf(seq, o));
    EXPECT_EQ(HandsetReceive(), 0u);
    EXPECT_TRUE(Logged("mHAL_RAS_processGCF: GCF token not preset"));
    EXPECT_TRUE(Logged("mHAL_api_SendRRQ: ras_request(EM_RAS_STIM_RRQ_REQ)"));
    EXPECT_EQ(gcfNatAddress, 0u);
    auto rrq = Next(2000);
    ASSERT_NE(rrq, nullptr);
    EXPECT_EQ(rrq->value->choice, EmregistrationRequest_chosen);
    // Withdraws the RegistrationRequest so that the next round starts with none pending.
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  }
}

TEST_F(RasGcf, PasswordChallengeIsAnsweredInTheRegistrationRequest) {
  const uint32_t seq = SendGrq();
  Options o;
  // The same table entry that Gcf writes as the OID of the challenge token, so algorithm and token
  // agree.
  o.algorithm = 1;
  o.authMode = EmpwdSymEnc_chosen;
  o.challenge = true;
  PeerSend(Gcf(seq, o));
  EXPECT_EQ(HandsetReceive(), 0u);
  EXPECT_TRUE(Logged("mHAL_RAS_processGCF: DES 56 (Type New) will be used for encryption"));
  auto rrq = Next(2000);
  ASSERT_NE(rrq, nullptr);
  ASSERT_EQ(rrq->value->choice, EmregistrationRequest_chosen);
  EXPECT_NE(rrq->value->u.registrationRequest.bit_mask & EmRegistrationRequest_cryptoTokens_present,
            0u);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
}

TEST_F(RasGcf, ConfirmWithoutChallengeForgetsTheEarlierServersChallenge) {
  Options o;
  o.algorithm = 1;
  o.authMode = EmpwdSymEnc_chosen;
  o.challenge = true;
  PeerSend(Gcf(SendGrq(), o));
  EXPECT_EQ(HandsetReceive(), 0u);
  // Takes the first RegistrationRequest off the socket. Left there, it would be read in place of
  // the second one below, and it does carry the crypto token.
  ASSERT_NE(Next(2000), nullptr);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);

  // Algorithm and mode stay as they were, so a crypto token in the next request could only come
  // from the remembered challenge.
  o.challenge = false;
  PeerSend(Gcf(SendGrq(), o));
  EXPECT_EQ(HandsetReceive(), 0u);
  auto rrq = Next(2000);
  ASSERT_NE(rrq, nullptr);
  ASSERT_EQ(rrq->value->choice, EmregistrationRequest_chosen);
  EXPECT_EQ(rrq->value->u.registrationRequest.bit_mask & EmRegistrationRequest_cryptoTokens_present,
            0u);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
}

TEST_F(RasGcf, DiscoveryResponseAtTheSamePortGivesTheTranslatedAddress) {
  const uint32_t seen = htonl(0x0A000001);  // 10.0.0.1
  // IPv6 goes first: the IPv4 round overwrites both addresses in the record, after which the
  // loopback check would no longer start from an untouched record.
  for (int kind : {2, 1}) {
    SCOPED_TRACE(kind);
    const uint32_t seq = SendGrq();
    Options o;
    o.discovery = kind;
    o.seenAddress = seen;
    PeerSend(Gcf(seq, o));
    EXPECT_EQ(HandsetReceive(), 0u);
    uint32_t ras = 0, sig = 0;
    std::memcpy(&ras, g_ras_term_info.rasAddress.u.ipAddress.ip.value, 4);
    std::memcpy(&sig, g_ras_term_info.callSignalAddress.u.ipAddress.ip.value, 4);
    if (kind == 2) {
      // An IPv6 answer is of no use for the translation, yet it does not stop the registration:
      // the addresses stay and the request still goes out.
      EXPECT_TRUE(Logged("mHAL_RAS_processGCF: Proceeding with registration anyway..."));
      EXPECT_EQ(gcfNatAddress, 0u);
      EXPECT_EQ(ras, ras_test::kLoopback);
    } else {
      EXPECT_EQ(gcfNatAddress, seen);
      EXPECT_EQ(ras, seen);
      EXPECT_EQ(sig, seen);
    }
    EXPECT_TRUE(Logged("mHAL_api_SendRRQ: ras_request(EM_RAS_STIM_RRQ_REQ)"));
    auto rrq = Next(2000);
    ASSERT_NE(rrq, nullptr);
    EXPECT_EQ(rrq->value->choice, EmregistrationRequest_chosen);
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  }
}

TEST_F(RasGcf, RefusedConfirmsSendNothing) {
  struct Case {
    const char* name;
    Options o;
    // The log line that tells which check the confirm got to, so that a refusal for another reason
    // does not pass.
    const char* line;
  };
  Options dhWithPassword;
  dhWithPassword.algorithm = 3;
  dhWithPassword.authMode = EmpwdSymEnc_chosen;
  Options unknownMode;
  // The algorithm stays at entry 6, which is accepted without a mode in the first case above, so
  // the mode alone causes the refusal.
  unknownMode.authMode = 3;
  Options tokensWithoutMode;
  tokensWithoutMode.ekeToken = true;
  tokensWithoutMode.algorithm = -1;
  const Case cases[] = {
      {"DH entry with password mode", dhWithPassword,
       "mHAL_RAS_processGCF: DH EKE (Type 3) will be used for encryption"},
      {"mode not offered", unknownMode, "mHAL_RAS_processGCF: bad authentication mode, 0"},
      {"tokens and no mode accepted", tokensWithoutMode,
       "mHAL_RAS_processGCF: Unsupported authentication mode 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t seq = SendGrq();
    // Forgets the mode accepted earlier, so that it cannot stand in for one the confirm lacks. The
    // 0 at the end of the expected lines comes from this.
    g_ras_term_info.authMode = EmAuthenticationMechanism{};
    const int state = g_ras_term_info.currentState;
    PeerSend(Gcf(seq, c.o));
    HandsetReceive();
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(Next(), nullptr);
    // A refused confirm must leave the state as it was after the request, besides sending nothing.
    EXPECT_EQ(g_ras_term_info.currentState, state);
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  }
}

TEST_F(RasGcf, KeyExchangeMakesTheSessionThatSignsTheRegistration) {
  const uint32_t seq = SendGrq();
  Options o;
  o.algorithm = 3;
  o.authMode = EmkeyExch_chosen;
  o.ekeToken = true;
  PeerSend(Gcf(seq, o));
  EXPECT_EQ(HandsetReceive(), 0u);
  ASSERT_NE(m_pCurSession, nullptr);
  EXPECT_EQ(m_pCurSession->SessionType(), ICryptoSession::kEkeSession);
  EXPECT_TRUE(m_pCurSession->SIDEqual(kSid.data(), static_cast<int>(kSid.size())));

  // The RegistrationRequest carries an integrity value the server's own
  // session agrees with.
  Bytes bytes;
  // The raw octets are kept, not just the decoded message as Next returns it, because the
  // integrity value is computed over exactly what was sent.
  ASSERT_TRUE(PeerReceive(&bytes));
  Decoded rrq;
  ASSERT_TRUE(DecodeRas(bytes, &rrq));
  ASSERT_EQ(rrq.value->choice, EmregistrationRequest_chosen);
  const EmRegistrationRequest& r = rrq.value->u.registrationRequest;
  ASSERT_NE(r.bit_mask & EmRegistrationRequest_tokens_present, 0u);
  const EmClearToken& t = r.tokens.value[0];
  const unsigned char* icv = nullptr;
  // The element is looked up by its identifier, so the test does not depend on the order in which
  // the handset writes them.
  for (uint32_t i = 0; i < t.profileInfo.count; ++i)
    if (t.profileInfo.value[i].elementID == kRasElementICV)
      icv = t.profileInfo.value[i].element.u.octets.value;
  ASSERT_NE(icv, nullptr);
  // A copy of its own keeps the received value fixed while AuthenticateICV works on the raw
  // octets.
  unsigned char copy[kRasIcvLength];
  std::memcpy(copy, icv, kRasIcvLength);
  EXPECT_EQ(ServerSession()->ICVProc()->AuthenticateICV(bytes.data(),
                                                        static_cast<int>(bytes.size()), copy,
                                                        kRasIcvLength),
            ICVProcessor::ICV_OK);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
}

TEST_F(RasGcf, TamperedKeyExchangeConfirmAsksForThePassword) {
  // Events 44 and 45 are looked for below, so those from the set-up must not count.
  merrow_test::ClearNeighbourCalls();
  const uint32_t seq = SendGrq();
  Options o;
  o.algorithm = 3;
  o.authMode = EmkeyExch_chosen;
  o.ekeToken = true;
  o.tamper = true;
  PeerSend(Gcf(seq, o));
  HandsetReceive();
  EXPECT_TRUE(Logged(
      "mHAL_ras_ValidateCryptoSession: Security Alert - RASIncomingMsg AuthenticateICV GCF failed"));
  EXPECT_TRUE(Logged("mHAL_RAS_processGCF: Unable to authenticate GCF. Retry registration"));
  EXPECT_EQ(m_pCurSession, nullptr);
  bool prompted = false;
  for (const auto& [event, text] : merrow_test::UpdateInds()) prompted |= event == 44;
  EXPECT_TRUE(prompted);
  // The new extension and password are waited for.
  EXPECT_TRUE(mHAL_ras_WaitingMMI());
  // Event 45 belongs to the end of the wait: it must be absent while the handset still waits and
  // appear only once the wait has been stopped and RunWaitMMI has carried on from there.
  EXPECT_FALSE(merrow_test::HasEvent(45));
  mHAL_ras_StopWaitMMI();
  EXPECT_TRUE(mHAL_ras_RunWaitMMI());
  EXPECT_TRUE(merrow_test::HasEvent(45));
  auto next = Next();
  // Silence or some other request is fine; what must not follow a confirm that failed its check is
  // a registration.
  EXPECT_TRUE(next == nullptr || next->value->choice != EmregistrationRequest_chosen);
}

TEST_F(RasGcf, TokenShapesRefusedBeforeTheSessionIsTouched) {
  // Only the pointer is compared at the end: none of the refusals may replace or drop the session.
  ICryptoSession* before = m_pCurSession;
  EmProfileElement two[2]{};
  EmClearToken token{};
  token.tokenOID = g_ras_term_info.oidTable[3];
  token.bit_mask = EmprofileInfo_present;
  // One element short of the three a key exchange token carries.
  token.profileInfo = {2, two};
  EXPECT_EQ(mHAL_ras_ValidateGCF(&g_ras_term_info, &token, 1), -1);
  EXPECT_TRUE(Logged("mHAL_ras_ValidateGCF: Incorrect number of ProfileInfo elements"));
  // The token still has too few elements, but now the wrong OID is what gets reported.
  token.tokenOID = g_ras_term_info.oidTable[6];
  EXPECT_EQ(mHAL_ras_ValidateGCF(&g_ras_term_info, &token, 1), -1);
  EXPECT_TRUE(Logged("mHAL_ras_ValidateGCF: Incorrect token OID"));
  // Only one token exists behind the pointer, so the count of 2 has to be refused before a second
  // one is read.
  EXPECT_EQ(mHAL_ras_ValidateGCF(&g_ras_term_info, &token, 2), -1);
  EXPECT_TRUE(Logged("mHAL_ras_ValidateGCF: Incorrect number of cleartokens found"));
  EXPECT_EQ(m_pCurSession, before);
}

TEST_F(RasGcf, RejectReasonsToCodes) {
  struct Case {
    int reason;
    int code;
  };
  // Reasons 4, 6 and 9 share code 23, while 1, 2, 3 and 5 each map to a code of their own.
  for (const Case& c : {Case{1, 18}, Case{2, 6}, Case{3, 15}, Case{4, 23}, Case{5, 5},
                        Case{6, 23}, Case{9, 23}}) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(mHAL_ras_GrjReasonCode(c.reason), c.code);
  }
}

TEST_F(RasGcf, OnlyARejectInSequenceDropsTheSession) {
  SendGrq();
  ASSERT_NE(m_pCurSession, nullptr);
  ICryptoSession* const session = m_pCurSession;
  // Calls the handler directly with a value built in place, so the sequence number can be chosen
  // freely without a datagram. Reason 5 is the one logged as a security denial.
  const auto Reject = [](uint32_t seq) {
    EmRasMessage m{};
    EmASN1PrepareGRJ(&m, seq);
    m.u.gatekeeperReject.rejectReason.choice = 5;
    _EmH225RASMsg msg{};
    msg.value = &m;
    return mHAL_RAS_processGRJ(&g_ras_term_info, &msg);
  };
  const int state = g_ras_term_info.currentState;
  // Makes the request just sent look old: if it had number 100, the counter is now 105 and a
  // reject for 100 comes too late.
  g_ras_term_info.seqNum += 5;
  EXPECT_EQ(Reject(g_ras_term_info.seqNum - 5), -1);
  EXPECT_TRUE(Logged("mHAL_RAS_processGRJ: bad seq number[" +
                     std::to_string(g_ras_term_info.seqNum - 5) + "]"));
  EXPECT_EQ(m_pCurSession, session);
  EXPECT_EQ(g_ras_term_info.currentState, state);
  // One from before the sequence wrapped is as old.
  const uint32_t counter = g_ras_term_info.seqNum;
  // With the counter at 2 just after a wrap, 40000 is the larger number but lies some 25,500 steps
  // behind in a 16-bit sequence, so it must be refused like the late one above.
  g_ras_term_info.seqNum = 2;
  EXPECT_EQ(Reject(40000), -1);
  EXPECT_EQ(m_pCurSession, session);
  g_ras_term_info.seqNum = counter;

  // The number now equals the counter, so this reject counts and the session goes.
  Reject(counter);
  EXPECT_EQ(m_pCurSession, nullptr);
  EXPECT_TRUE(Logged("mHAL_RAS_processGRJ: security denial"));
  // Puts back the number the request was sent under before it is cancelled.
  g_ras_term_info.seqNum = counter - 5;
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
}

}  // namespace
