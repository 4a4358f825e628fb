// The registration messages as they leave the handset: each one decoded
// by our codec and its components checked, its non-standard data decoded
// as the call server's h225ext message, the integrity value checked with
// OpenSSL's HMAC, and every datagram given to Erlang's asn1, which must
// decode it to the same value and encode that value to the same octets.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/icv_processor.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"
#include "tests/support/per_random_check.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

using ras_test::Decoded;
using ras_test::DecodeRas;

const unsigned char kSid[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
// The key is shared by EkeSession, whose processor writes the check value, and ExpectValidIcv,
// which recomputes it with OpenSSL. Changing it in one place only would make every check fail.
const unsigned char kAuthKey[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A session of the exchange profile with a fixed identifier and key.
class EkeSession : public ICryptoSession {
 public:
  // The key is built before the processor that takes it, because members are initialised in the
  // order they are declared: `key_` has to stay above `icv_`.
  EkeSession() : key_(sizeof kAuthKey, kAuthKey), icv_(key_) { std::memcpy(sid_, kSid, sizeof kSid); }
  // A session whose identifier is the placeholder's current value.
  explicit EkeSession(const unsigned char* sid, int length)
      : key_(sizeof kAuthKey, kAuthKey), icv_(key_), sidLength_(length) {
    // The identifier is copied because the placeholder it may come from changes during a rebuild.
    // `sid_` has 16 octets, so `length` must not exceed that; the placeholder's 12 fit.
    std::memcpy(sid_, sid, static_cast<size_t>(length));
  }
  void Renegotiate(const unsigned char*) override {}
  ICVProcessor* ICVProc() override { return &icv_; }
  // This session has no encrypter, so code that runs under it must not count on one.
  AESEncrypter* Encrypter() override { return nullptr; }
  int SessionType() const override { return kEkeSession; }
  bool SIDEqual(const unsigned char* sid, int length) const override {
    // The length is compared first, which keeps memcmp within the identifier and makes a mere
    // prefix unequal.
    return length == sidLength_ && std::memcmp(sid, sid_, static_cast<size_t>(length)) == 0;
  }
  const unsigned char* SID() const override { return sid_; }
  int SIDLength() const override { return sidLength_; }

 private:
  CryptoKey key_;
  ICVProcessor icv_;
  unsigned char sid_[16] = {};
  int sidLength_ = sizeof kSid;
};

// HMAC-SHA1 of the datagram with the 12 check-value octets at `icv`
// zeroed, against those octets.
void ExpectValidIcv(const std::vector<uint8_t>& bytes, const uint8_t* icv) {
  // Works on a copy, so the caller's datagram stays as it was received.
  std::vector<uint8_t> zeroed = bytes;
  auto at = std::search(zeroed.begin(), zeroed.end(), icv, icv + 12);
  ASSERT_NE(at, zeroed.end());
  std::fill(at, at + 12, 0);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  // SHA-1 yields 20 octets, of which the message carries the first 12; the comparison below stops
  // there.
  HMAC(EVP_sha1(), kAuthKey, sizeof kAuthKey, zeroed.data(), zeroed.size(), mac, &macLength);
  EXPECT_EQ(std::memcmp(mac, icv, 12), 0);
}

// Everything a decoded non-standard message needs to stay readable. `value` points into `storage`,
// and parts of variable size come from the 1 MiB arena, so the object must outlive every use of
// `value`.
struct Nsd {
  plat::asn1::Arena arena{size_t{1} << 20};
  std::vector<uint64_t> storage;
  H225eNonStandardDataMessage* value = nullptr;
};

bool DecodeNsd(const EmNonStandardParameter& p, Nsd* out) {
  const plat::asn1::Type& pdu = *h225ext.pdus[H225E_NonStandardDataMessage_PDU];
  // Whole 64-bit words give the structure its alignment. The division rounds down and the 2 makes
  // up for it: a size of 20 octets gives 2 + 2 = 4 words, or 32 octets. The zeroes give optional
  // parts a defined start.
  out->storage.assign(pdu.size / 8 + 2, 0);
  size_t consumed = 0;
  // The octets are decoded only when the identifier is an object identifier and equals
  // H225EXT_OID; under another identifier they need not be this type at all.
  if (p.nonStandardIdentifier.choice != EmNonStandardIdentifier_object_chosen ||
      !(p.nonStandardIdentifier.u.object == H225EXT_OID))
    return false;
  if (plat::asn1::Decode(pdu, p.data.value, p.data.length, out->storage.data(), &out->arena,
                         &consumed) != plat::asn1::kOk)
    return false;
  // Set only after a successful decode, so `value` stays null when a fresh Nsd fails.
  out->value = reinterpret_cast<H225eNonStandardDataMessage*>(out->storage.data());
  return true;
}

std::vector<uint8_t> NsdBytes(const EmNonStandardParameter& p) {
  return std::vector<uint8_t>(p.data.value, p.data.value + p.data.length);
}

// Returns the first element with the number, or null when there is none. The pointer leads into
// the decoded token and lives as long as the Decoded it came from.
const EmProfileElement* Element(const EmClearToken& t, uint8_t id) {
  for (uint32_t i = 0; i < t.profileInfo.count; ++i)
    if (t.profileInfo.value[i].elementID == id) return &t.profileInfo.value[i];
  return nullptr;
}

class RasMessages : public ras_test::RasLoopback {
 protected:
  // The external checks run here and not in the tests, so they also cover what was collected
  // before a failed assertion. They work on the stored octets, text and terms, and therefore can
  // follow the base class's teardown.
  void TearDown() override {
    mHAL_ras_cancelActiveOperations();
    ras_test::RasLoopback::TearDown();
    CheckInErlang();
    CheckInTshark();
  }

  // Every datagram of the test in one capture, from and to port 1719.
  void CheckInTshark() {
    // A test that sends nothing, such as the one with the password that cannot be encrypted, has
    // no capture to make.
    if (sent_.empty()) return;
    handset_testing::TempDir dir("ras-tshark");
    ASSERT_TRUE(dir.ok()) << dir.error();
    {
      // The inner block closes the stream, so the dump is complete on disk before text2pcap reads
      // it.
      std::ofstream hex(dir.path() + "/ras.txt");
      for (const auto& d : sent_) {
        for (size_t i = 0; i < d->bytes.size(); ++i) {
          // text2pcap takes an offset of 0 as the start of a new packet. A datagram of 20 octets
          // gives two lines, at offsets 000000 and 000010, and the next datagram begins at 000000
          // again.
          if (i % 16 == 0) hex << (i ? "\n" : "") << std::hex << std::setw(6) << std::setfill('0') << i;
          // The cast to int makes the stream print a number; a uint8_t would come out as a
          // character. The width applies to one output only and is set again for each octet.
          hex << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{d->bytes[i]};
        }
        hex << "\n";
      }
    }
    const std::string pcap = dir.path() + "/ras.pcap";
    // Port 1719 on both sides is what lets tshark dissect the payload as RAS.
    handset_testing::RunTool(dir.path(), {"text2pcap", "-q", "-4", "127.0.0.1,127.0.0.2", "-u",
                                          "1719,1719", dir.path() + "/ras.txt", pcap});
    const std::string verbose = handset_testing::RunTool(dir.path(), {"tshark", "-n", "-r", pcap, "-V"});
    EXPECT_EQ(verbose.find("Malformed Packet"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("[Expert Info (Error"), std::string::npos) << verbose;
    auto rows = handset_testing::Rows(handset_testing::RunTool(
        dir.path(), {"tshark", "-n", "-r", pcap, "-T", "fields", "-e", "h225.RasMessage"}));
    // One row for each datagram keeps the index below in step with `sent_`; a missing row would
    // compare the wrong frames.
    ASSERT_EQ(rows.size(), sent_.size()) << verbose;
    for (size_t i = 0; i < sent_.size(); ++i) {
      // A datagram our codec could not decode has already failed in Send and has no alternative to
      // compare.
      if (sent_[i]->value == nullptr) continue;
      ASSERT_FALSE(rows[i].empty());
      // tshark counts alternatives from 0.
      EXPECT_EQ(rows[i][0], std::to_string(sent_[i]->value->choice - 1)) << "frame " << i + 1;
    }
  }

  // The request sent, received by the peer and decoded; kept for Erlang.
  const Decoded& Send(int stimulus, const std::string& label) {
    auto d = std::make_unique<Decoded>();
    EXPECT_EQ(mHAL_RAS_Request(&g_ras_context, stimulus, &g_ras_term_info), 0u) << label;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(PeerReceive(&bytes)) << label;
    EXPECT_TRUE(DecodeRas(bytes, d.get())) << label;
    // The value is turned into text and term at once; the Erlang run itself waits for TearDown.
    AddRas(label, *d);
    // The transaction is not answered: the next request starts afresh.
    mHAL_ras_cancelActiveOperations();
    // The vector holds pointers, so the objects stay where they are when it grows. A reference
    // from one Send is still good after the next one.
    sent_.push_back(std::move(d));
    return *sent_.back();
  }

  void AddRas(const std::string& label, const Decoded& d) {
    // Nothing to format; the failed decode was reported by the caller.
    if (d.value == nullptr) return;
    const plat::asn1::Type& pdu = *em_h225.pdus[EM_RasMessage_PDU];
    // The received octets go in beside the text and the term, both derived from our decoded value.
    // Erlang can thus be compared with what was really on the wire.
    handset_testing::RefereeValue v{label, {}, d.bytes, {}};
    ASSERT_EQ(plat::asn1::FormatValue(pdu, d.value, &v.text), plat::asn1::kOk);
    ASSERT_TRUE(asn1_random::ErlangTerm(pdu, d.value, pdu.name, {}, &v.term));
    ras_.push_back(std::move(v));
  }

  // In the RAS message the non-standard data is just a string of octets, so the check of that
  // message says nothing about its contents. This gives the inner message a check of its own,
  // against its own module.
  void AddNsd(const std::string& label, const EmNonStandardParameter& p, const Nsd& n) {
    const plat::asn1::Type& pdu = *h225ext.pdus[H225E_NonStandardDataMessage_PDU];
    handset_testing::RefereeValue v{label, {}, NsdBytes(p), {}};
    ASSERT_EQ(plat::asn1::FormatValue(pdu, n.value, &v.text), plat::asn1::kOk);
    ASSERT_TRUE(asn1_random::ErlangTerm(pdu, n.value, pdu.name, {}, &v.term));
    nsd_.push_back(std::move(v));
  }

  void CheckInErlang() {
    // All values of a module go to Erlang in one call, and a module with no values is not started.
    if (!ras_.empty())
      handset_testing::CheckWithErlang(*em_h225.pdus[EM_RasMessage_PDU], "H323-MESSAGES",
                                       HANDSET_ERLANG_MERROW_RAS_DIR, ras_);
    if (!nsd_.empty())
      handset_testing::CheckWithErlang(*h225ext.pdus[H225E_NonStandardDataMessage_PDU], "H225-EXTENSIONS",
                                       HANDSET_ERLANG_MERROW_RAS_DIR, nsd_);
  }

  void SetEndpointId(const std::u16string& id) {
    // The identifier belongs to g_ras_term_info as a new[] array: the old one is freed here and
    // the new one must come from new[] as well.
    delete[] g_ras_term_info.endpointIdentifier.value;
    g_ras_term_info.endpointIdentifier.value = new char16_t[id.size()];
    // A char16_t takes two octets, while the length below counts characters: "EP-17" copies 10
    // octets and has length 5.
    std::memcpy(g_ras_term_info.endpointIdentifier.value, id.data(), id.size() * 2);
    g_ras_term_info.endpointIdentifier.length = static_cast<uint32_t>(id.size());
  }

  std::vector<std::unique_ptr<Decoded>> sent_;
  std::vector<handset_testing::RefereeValue> ras_;
  std::vector<handset_testing::RefereeValue> nsd_;
};

// With a name to log in as, the request offers both ways to authenticate and already carries the
// handset's half of the key exchange.
TEST_F(RasMessages, NamedGatekeeperRequestOffersTheExchange) {
  const Decoded& d = Send(EM_RAS_STIM_GRQ_REQ, "named GRQ");
  ASSERT_NE(d.value, nullptr);
  ASSERT_EQ(d.value->choice, EmgatekeeperRequest_chosen);
  const EmGatekeeperRequest& grq = d.value->u.gatekeeperRequest;
  EXPECT_TRUE(grq.protocolIdentifier == *H225_V2_OIDPtr);
  EXPECT_EQ(grq.rasAddress.u.ipAddress.port, m_localPort);
  ASSERT_TRUE(grq.bit_mask & EmGatekeeperRequest_endpointAlias_present);
  ASSERT_EQ(grq.endpointAlias.count, 1u);
  EXPECT_STREQ(grq.endpointAlias.value[0].u.dialledDigits, "4711");
  ASSERT_TRUE(grq.bit_mask & EmGatekeeperRequest_authenticationCapability_present);
  ASSERT_EQ(grq.authenticationCapability.count, 2u);
  // The order is part of the expectation: password encryption first, then the key exchange under
  // entry 3.
  EXPECT_EQ(grq.authenticationCapability.value[0].choice, EmpwdSymEnc_chosen);
  EXPECT_EQ(grq.authenticationCapability.value[1].choice, EmkeyExch_chosen);
  EXPECT_TRUE(grq.authenticationCapability.value[1].u.keyExch == *mHAL_ras_OidTableEntry(3));
  ASSERT_EQ(grq.algorithmOIDs.count, 2u);
  EXPECT_TRUE(grq.algorithmOIDs.value[0] == *mHAL_ras_OidTableEntry(0));
  EXPECT_TRUE(grq.algorithmOIDs.value[1] == *mHAL_ras_OidTableEntry(1));
  EXPECT_FALSE(grq.bit_mask & EmGatekeeperRequest_gatekeeperIdentifier_present);

  ASSERT_TRUE(grq.bit_mask & EmGatekeeperRequest_tokens_present);
  ASSERT_EQ(grq.tokens.count, 1u);
  const EmClearToken& t = grq.tokens.value[0];
  EXPECT_TRUE(t.tokenOID == *mHAL_ras_OidTableEntry(3));
  ASSERT_TRUE(t.bit_mask & Emdhkey_present);
  EXPECT_GT(t.dhkey.halfkey.length, 0u);
  // The half key is a bit string, so its length counts bits; a multiple of 8 means that whole
  // octets were sent.
  EXPECT_EQ(t.dhkey.halfkey.length % 8, 0u);
  EXPECT_EQ(t.dhkey.modSize.length, 0u);
  const EmProfileElement* re = Element(t, 2);
  const EmProfileElement* iv = Element(t, 1);
  ASSERT_NE(re, nullptr);
  ASSERT_NE(iv, nullptr);
  EXPECT_EQ(re->element.u.octets.length, 4u);
  // The octets sent must be those of the local key still held, since the same four go into the
  // session once the exchange is completed.
  EXPECT_EQ(std::memcmp(re->element.u.octets.value, g_ras_term_info.m_DHLocalKey->Re(), 4), 0);
  EXPECT_EQ(iv->element.u.octets.length, 12u);

  Nsd n;
  ASSERT_TRUE(DecodeNsd(grq.nonStandardData, &n));
  EXPECT_EQ(n.value->choice, H225ediscoveryRequest_chosen);
  EXPECT_TRUE(n.value->u.discoveryRequest.bit_mask & H225enatTerminal_present);
  AddNsd("discoveryRequest", grq.nonStandardData, n);
}

TEST_F(RasMessages, UnnamedGatekeeperRequestOffersNothing) {
  // Without a name there is nothing to authenticate, so the alias, the capabilities, the
  // algorithms and the token must all be left out together. The non-standard data does not depend
  // on the name and stays.
  FillEndpoint("", "");
  const Decoded& d = Send(EM_RAS_STIM_GRQ_REQ, "unnamed GRQ");
  ASSERT_NE(d.value, nullptr);
  const EmGatekeeperRequest& grq = d.value->u.gatekeeperRequest;
  EXPECT_FALSE(grq.bit_mask & EmGatekeeperRequest_endpointAlias_present);
  EXPECT_FALSE(grq.bit_mask & EmGatekeeperRequest_authenticationCapability_present);
  EXPECT_FALSE(grq.bit_mask & EmalgorithmOIDs_present);
  EXPECT_FALSE(grq.bit_mask & EmGatekeeperRequest_tokens_present);
  EXPECT_TRUE(grq.bit_mask & EmGatekeeperRequest_nonStandardData_present);
}

TEST_F(RasMessages, GatekeeperIdentifierOnlyTowardsTheDiscoveryPort) {
  char16_t id[] = {u'G', u'K', u'1'};
  // The identifier is given by count without a terminator: three characters, six octets.
  g_ras_term_info.gatekeeperIdentifier = {3, new char16_t[3]};
  std::memcpy(g_ras_term_info.gatekeeperIdentifier.value, id, sizeof id);
  // The port recorded for the gatekeeper decides whether the identifier is sent. Changing it does
  // not redirect the datagram here, as Send still receives it at the test's peer.
  g_ras_term_info.gkPort = 1718;
  const Decoded& d = Send(EM_RAS_STIM_GRQ_REQ, "GRQ to 1718");
  ASSERT_NE(d.value, nullptr);
  const EmGatekeeperRequest& grq = d.value->u.gatekeeperRequest;
  ASSERT_TRUE(grq.bit_mask & EmGatekeeperRequest_gatekeeperIdentifier_present);
  EXPECT_EQ(grq.gatekeeperIdentifier.length, 3u);
  EXPECT_EQ(grq.gatekeeperIdentifier.value[2], u'1');
}

TEST_F(RasMessages, FullRegistrationLogsInWithTheEncryptedPassword) {
  m_pCurSession = new PwdSymEncSession(CString("4711"), CString("s3cret"));
  uint8_t challenge[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  // A challenge as a GatekeeperConfirm would have left it: the token's identifier, the presence
  // bit and the octets. The registration has to answer it with the encrypted password.
  g_ras_term_info.gcfClearToken.tokenOID = *mHAL_ras_OidTableEntry(2);
  g_ras_term_info.gcfClearToken.bit_mask = Emchallenge_present;
  g_ras_term_info.gcfClearToken.challenge = {sizeof challenge, challenge};
  g_ras_term_info.forcedLogin = 1;
  // The hook state has to be set before Send, which builds the message, and is put back straight
  // after, as it outlives the test.
  merrow_test::SetOffHook(1);
  const Decoded& d = Send(EM_RAS_STIM_RRQ_REQ, "full RRQ");
  merrow_test::SetOffHook(0);
  // The token points at the local challenge array, so it is cleared before that array goes away.
  g_ras_term_info.gcfClearToken = {};
  ASSERT_NE(d.value, nullptr);
  ASSERT_EQ(d.value->choice, EmregistrationRequest_chosen);
  const EmRegistrationRequest& rrq = d.value->u.registrationRequest;
  EXPECT_TRUE(rrq.discoveryComplete);
  EXPECT_FALSE(rrq.keepAlive);
  ASSERT_EQ(rrq.callSignalAddress.count, 1u);
  // Two different ports are announced: 1720 for call signalling, and the socket's own port for
  // RAS.
  EXPECT_EQ(rrq.callSignalAddress.value[0].u.ipAddress.port, 1720);
  ASSERT_EQ(rrq.rasAddress.count, 1u);
  EXPECT_EQ(rrq.rasAddress.value[0].u.ipAddress.port, m_localPort);
  EXPECT_EQ(rrq.endpointVendor.vendor.t35CountryCode, 181);
  ASSERT_TRUE(rrq.bit_mask & EmRegistrationRequest_terminalAlias_present);
  EXPECT_STREQ(rrq.terminalAlias.value[0].u.dialledDigits, "4711");
  ASSERT_TRUE(rrq.bit_mask & EmRegistrationRequest_cryptoTokens_present);
  ASSERT_EQ(rrq.cryptoTokens.count, 1u);
  const EmCryptoH323Token& token = rrq.cryptoTokens.value[0];
  EXPECT_EQ(token.choice, EmcryptoEPPwdEncr_chosen);
  // The same table entry that the gatekeeper request offers as its second algorithm.
  EXPECT_TRUE(token.u.cryptoEPPwdEncr.algorithmOID == *mHAL_ras_OidTableEntry(1));
  EXPECT_GE(token.u.cryptoEPPwdEncr.encryptedData.length, 8u);
  // The password profile proves itself with a crypto token; the clear token with session
  // identifier and check value belongs to the exchange profile.
  EXPECT_FALSE(rrq.bit_mask & EmRegistrationRequest_tokens_present);

  Nsd n;
  ASSERT_TRUE(DecodeNsd(rrq.nonStandardData, &n));
  ASSERT_EQ(n.value->choice, H225eloginRequest_chosen);
  const H225eLoginRequest& login = n.value->u.loginRequest;
  // Follows from the forcedLogin set above.
  EXPECT_TRUE(login.forceLogin);
  EXPECT_TRUE(login.audioCapable);
  EXPECT_EQ(login.callSigProtocol.choice, H225eh323AnnexL_P_chosen);
  EXPECT_FALSE(login.bit_mask & H225evoicePathDest_present);
  EXPECT_EQ(login.connectionType.choice, H225elan_chosen);
  EXPECT_EQ(login.emergencyCallHandling.choice, H225eemerExtension_chosen);
  EXPECT_EQ(login.signalingChannelRecoveryAlgorithmVersion, 1);
  EXPECT_TRUE(login.bit_mask & H225eLoginRequest_callPresent_present);
  EXPECT_EQ(login.unicodeScript, 67109047u);
  EXPECT_TRUE(login.bit_mask & H225ettiCapable_present);
  AddNsd("loginRequest", rrq.nonStandardData, n);
}

TEST_F(RasMessages, PasswordProfileWithoutChallengeRegistersWithoutPasswordToken) {
  // The GatekeeperConfirm carried no token: nothing to answer.
  m_pCurSession = new PwdSymEncSession(CString("4711"), CString("s3cret"));
  // No token and no presence bit, hence no challenge. The registration must still go out with
  // alias and login data, lacking only the password token, and the log must say why.
  g_ras_term_info.gcfClearToken = {};
  const Decoded& d = Send(EM_RAS_STIM_RRQ_REQ, "full RRQ without challenge");
  ASSERT_NE(d.value, nullptr);
  ASSERT_EQ(d.value->choice, EmregistrationRequest_chosen);
  const EmRegistrationRequest& rrq = d.value->u.registrationRequest;
  ASSERT_TRUE(rrq.bit_mask & EmRegistrationRequest_terminalAlias_present);
  EXPECT_STREQ(rrq.terminalAlias.value[0].u.dialledDigits, "4711");
  EXPECT_FALSE(rrq.bit_mask & EmRegistrationRequest_cryptoTokens_present);
  EXPECT_FALSE(rrq.bit_mask & EmRegistrationRequest_tokens_present);
  EXPECT_TRUE(rrq.bit_mask & EmRegistrationRequest_nonStandardData_present);
  EXPECT_TRUE(merrow_test::Logged(
      "mHAL_ras_init_rrq: no challenge from the gatekeeper, no password token"));
}

TEST_F(RasMessages, PasswordThatCannotBeEncryptedSendsNoRegistration) {
  // A challenge whose token cannot be encoded (an identifier of one arc).
  m_pCurSession = new PwdSymEncSession(CString("4711"), CString("s3cret"));
  // An encoded object identifier packs its first two arcs into one number, so a single arc has no
  // encoding and the password token cannot be made.
  uint32_t arc[] = {1};
  g_ras_term_info.gcfClearToken = {};
  g_ras_term_info.gcfClearToken.tokenOID = {1, arc};
  // Called directly, because Send expects success and a datagram.
  EXPECT_NE(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_RRQ_REQ, &g_ras_term_info), 0u);
  g_ras_term_info.gcfClearToken = {};
  std::vector<uint8_t> none;
  // The failure has to stop the request itself; a registration sent without its password token
  // would be wrong here.
  EXPECT_FALSE(PeerReceive(&none, 100));
}

TEST_F(RasMessages, UnnamedRegistrationHasNoAliasAndKeepAliveNoLogin) {
  FillEndpoint("", "");
  const Decoded& full = Send(EM_RAS_STIM_RRQ_REQ, "unnamed RRQ");
  ASSERT_NE(full.value, nullptr);
  EXPECT_FALSE(full.value->u.registrationRequest.bit_mask & EmRegistrationRequest_terminalAlias_present);
  EXPECT_TRUE(full.value->u.registrationRequest.bit_mask & EmRegistrationRequest_nonStandardData_present);

  // A keep-alive names the registration it refreshes, so it needs an endpoint identifier; the full
  // request before it was sent without setting one.
  SetEndpointId(u"EP-17");
  const Decoded& ka = Send(EM_RAS_STIM_KARRQ_REQ, "KARRQ");
  ASSERT_NE(ka.value, nullptr);
  const EmRegistrationRequest& rrq = ka.value->u.registrationRequest;
  EXPECT_TRUE(rrq.keepAlive);
  ASSERT_TRUE(rrq.bit_mask & EmRegistrationRequest_endpointIdentifier_present);
  EXPECT_EQ(rrq.endpointIdentifier.length, 5u);
  // The login data and the alias belong to the full registration and are not repeated in a
  // keep-alive.
  EXPECT_FALSE(rrq.bit_mask & EmRegistrationRequest_nonStandardData_present);
  EXPECT_FALSE(rrq.bit_mask & EmRegistrationRequest_terminalAlias_present);
}

// One session serves four kinds of request in a row. Each must carry the session identifier in
// element 5 and, in element 6, a check value computed over its own datagram.
TEST_F(RasMessages, ExchangeSessionTokensCarryTheSessionAndAValidCheckValue) {
  SetEndpointId(u"EP-17");
  m_pCurSession = new EkeSession;
  // With this index the non-standard message asks for button information, and the module and
  // number set next must come back in it as the last ones known.
  g_ras_term_info.switchInfoRequestIndex = 3;
  g_ras_term_info.lastButtonModule = H225efeatureModule_chosen;
  g_ras_term_info.lastButtonNumber = 12;
  struct Case {
    int stimulus;
    const char* label;
  };
  for (const Case& c : {Case{EM_RAS_STIM_RRQ_REQ, "EKE RRQ"}, Case{EM_RAS_STIM_KARRQ_REQ, "EKE KARRQ"},
                        Case{EM_RAS_STIM_NSM_REQ, "EKE NSM"}, Case{EM_RAS_STIM_URQ_REQ, "EKE URQ"}}) {
    SCOPED_TRACE(c.label);
    const Decoded& d = Send(c.stimulus, c.label);
    ASSERT_NE(d.value, nullptr);
    const EmSeqOfClearToken* tokens = nullptr;
    // Each message type keeps its tokens in a structure of its own. An unexpected alternative ends
    // the test here, before the null pointer could be used.
    switch (d.value->choice) {
      case EmregistrationRequest_chosen: tokens = &d.value->u.registrationRequest.tokens; break;
      case EmnonStandardMessage_chosen: tokens = &d.value->u.nonStandardMessage.tokens; break;
      case EmunregistrationRequest_chosen: tokens = &d.value->u.unregistrationRequest.tokens; break;
      default: FAIL() << "alternative " << d.value->choice;
    }
    ASSERT_EQ(tokens->count, 1u);
    const EmClearToken& t = tokens->value[0];
    EXPECT_TRUE(t.tokenOID == *mHAL_ras_OidTableEntry(3));
    const EmProfileElement* sid = Element(t, 5);
    const EmProfileElement* icv = Element(t, 6);
    ASSERT_NE(sid, nullptr);
    ASSERT_NE(icv, nullptr);
    ASSERT_EQ(sid->element.u.octets.length, sizeof kSid);
    EXPECT_EQ(std::memcmp(sid->element.u.octets.value, kSid, sizeof kSid), 0);
    ASSERT_EQ(icv->element.u.octets.length, 12u);
    // Were the placeholder still there, the message would have left before the check value was
    // written.
    EXPECT_NE(std::memcmp(icv->element.u.octets.value, m_ras_ICV, 12), 0);

    ExpectValidIcv(d.bytes, icv->element.u.octets.value);

    if (d.value->choice == EmnonStandardMessage_chosen) {
      // The inner message is looked at only for the two types whose contents depend on the state
      // set above or on the logout; the registrations have their own tests.
      Nsd n;
      ASSERT_TRUE(DecodeNsd(d.value->u.nonStandardMessage.nonStandardData, &n));
      ASSERT_EQ(n.value->choice, H225eswitchInfoRequest_chosen);
      const H225eSwitchInfoRequest& r = n.value->u.switchInfoRequest;
      EXPECT_EQ(r.endpointId.length, 5u);
      ASSERT_EQ(r.requestType.choice, H225erequestType_buttonInfo_chosen);
      EXPECT_EQ(r.requestType.u.buttonInfo.lastModule.choice, H225efeatureModule_chosen);
      EXPECT_EQ(r.requestType.u.buttonInfo.lastButtonNumber, 12);
      AddNsd("switchInfoRequest", d.value->u.nonStandardMessage.nonStandardData, n);
    }
    if (d.value->choice == EmunregistrationRequest_chosen) {
      const EmUnregistrationRequest& urq = d.value->u.unregistrationRequest;
      EXPECT_EQ(urq.endpointIdentifier.length, 5u);
      Nsd n;
      ASSERT_TRUE(DecodeNsd(urq.nonStandardData, &n));
      EXPECT_EQ(n.value->choice, H225elogoutRequest_chosen);
      AddNsd("logoutRequest", urq.nonStandardData, n);
    }
  }
}

TEST_F(RasMessages, PlaceholderFoundTwiceIsMovedOnAndTheMessageEncodedAgain) {
  // The session identifier equals the placeholder: the first encoding holds
  // it twice.
  m_pCurSession = new EkeSession(m_ras_ICV, kRasIcvLength);
  // Send changes m_ras_ICV, so the old value is saved for the comparisons below.
  unsigned char before[kRasIcvLength];
  std::memcpy(before, m_ras_ICV, sizeof before);
  const Decoded& d = Send(EM_RAS_STIM_RRQ_REQ, "RRQ rebuilt once");
  ASSERT_NE(d.value, nullptr);
  // Exactly one step: the second encoding held the new placeholder once, and a further rebuild
  // would have added 2. The cast makes the sum wrap like the octet does, from 255 to 0.
  EXPECT_EQ(m_ras_ICV[0], static_cast<unsigned char>(before[0] + 1));
  const EmClearToken& t = d.value->u.registrationRequest.tokens.value[0];
  const EmProfileElement* sid = Element(t, 5);
  const EmProfileElement* icv = Element(t, 6);
  ASSERT_NE(sid, nullptr);
  ASSERT_NE(icv, nullptr);
  // The rebuild moves the placeholder and not the session identifier, which must still be sent
  // with its old octets.
  EXPECT_EQ(std::memcmp(sid->element.u.octets.value, before, kRasIcvLength), 0);
  ExpectValidIcv(d.bytes, icv->element.u.octets.value);
}

TEST_F(RasMessages, UnregistrationConfirmIsOnlyItsNumber) {
  // The confirm answers a request from the other side, so it repeats that request's number instead
  // of taking a new one.
  g_ras_term_info.urqSeqNum = 77;
  const Decoded& d = Send(EM_RAS_STIM_UCF_RSP, "UCF");
  ASSERT_NE(d.value, nullptr);
  EXPECT_EQ(d.value->choice, EmunregistrationConfirm_chosen);
  EXPECT_EQ(d.value->u.unregistrationConfirm.requestSeqNum, 77);
  // No presence bit set means that no optional field was sent, neither token nor non-standard
  // data.
  EXPECT_EQ(d.value->u.unregistrationConfirm.bit_mask, 0);
}

// Login requests and station information with empty, short and full
// strings of a permitted alphabet, with and without StationInfo's
// additions, through both codecs: Erlang encodes each value to our octets
// and decodes ours to the very value. An empty string of a variable size
// still has its field aligned.
TEST(H225extReferee, EmptyStringsAndStationInfoAdditionsAgreeWithErlang) {
  const plat::asn1::Type& pdu = *h225ext.pdus[H225E_NonStandardDataMessage_PDU];
  // Builds a login request in ASN.1 value notation. `voice` and `media` vary the two strings under
  // test, and `name` decides whether the optional setName is present; the other fields stay fixed.
  auto login = [](const std::string& voice, const std::string& media, bool name) {
    return "loginRequest : { forceLogin FALSE, audioCapable TRUE, callSigProtocol h323 : NULL, "
           "voicePathDest \"" + voice + "\", stationInfo { setType 38, featModEquip FALSE, "
           "dispModEquip TRUE, covgModEquip FALSE, mediaComplexExt \"" + media + "\"" +
           (name ? ", setName \"Handset\"" : "") +
           ", canSuppressSilence TRUE, canShuffleMediaStreams TRUE, canAdjustAudioPadding FALSE }, "
           "connectionType lan : NULL, emergencyCallHandling emerExtension : NULL, "
           "macAddress '020000000002'H, unicodeScript 1 }";
  };
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty extension, named", login("5551234", "", true)},
      {"empty extension, unnamed", login("5551234", "", false)},
      {"one digit", login("5551234", "1", true)},
      {"six digits", login("5551234", "#*0129", true)},
      {"empty destination", login("", "", true)},
      {"empty set name", "switchInfoResponse : { requestResult requestComplete : NULL, responseData "
                         "stationInfo : { setType 5, featModEquip TRUE, dispModEquip FALSE, "
                         "covgModEquip TRUE, mediaComplexExt \"\", setName \"\" } }"},
      {"empty text", "logoutRequest : { forceLogout TRUE, text \"\" }"},
  };
  std::vector<handset_testing::RefereeValue> values;
  // Shared by all cases and declared outside the loop, since parsed strings may live in it while a
  // value is encoded and formatted.
  plat::asn1::Arena arena(size_t{1} << 20);
  for (const auto& c : cases) {
    // Rounds up to whole words and adds a spare one: a size of 20 octets gives 3 + 1 = 4 words.
    std::vector<uint64_t> value((pdu.size + 7) / 8 + 1);
    plat::asn1::TextError e;
    ASSERT_EQ(plat::asn1::ParseValue(pdu, c.text, value.data(), &arena, &e), plat::asn1::kOk)
        << c.label << ": " << e.ToString();
    // No datagram exists here, so the octets come from our own encoder. The text is formatted
    // again from the parsed value rather than taken from the case. Octets, text and term are
    // copies, so `value` may go at the end of each round.
    handset_testing::RefereeValue v{c.label, {}, {}, {}};
    ASSERT_EQ(plat::asn1::Encode(pdu, value.data(), &v.ours), plat::asn1::kOk) << c.label;
    ASSERT_EQ(plat::asn1::FormatValue(pdu, value.data(), &v.text), plat::asn1::kOk) << c.label;
    ASSERT_TRUE(asn1_random::ErlangTerm(pdu, value.data(), pdu.name, {}, &v.term)) << c.label;
    values.push_back(std::move(v));
  }
  // One Erlang run for all cases, after the loop; an assertion that fails earlier ends the test
  // without it.
  handset_testing::CheckWithErlang(pdu, "H225-EXTENSIONS", HANDSET_ERLANG_MERROW_RAS_DIR, values);
}

}  // namespace
