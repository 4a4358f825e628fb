// The integrity check values of RAS messages under the encrypted key
// exchange: the value written over the placeholder of an outgoing request,
// and the session identifier and value checked on incoming messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/security/eke_crypto_session.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using ras_test::Decoded;
using ras_test::DecodeRas;
using ras_test::EncodeRas;
using Bytes = std::vector<uint8_t>;

using merrow_test::Logged;

// The placeholder is a run of twelve octets that all differ, so a search for the whole run cannot
// match a shifted copy of itself. Rcf puts it into an element, and the same octets tell
// GenerateICV and mHAL_RAS_OutgoingMsg_Validate what to replace.
const unsigned char kMarker[kRasIcvLength] = {0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Refusals for a missing, short or wrong check value and for a foreign token identifier all log
// this one line, so it does not tell them apart; the case name does.
const char kAlert[] =
    "mHAL_RAS_IncomingMsg_Validate: Security Alert - RASIncomingMsg AuthenticateICV failed";
const Bytes kSid = {0x53, 0x49, 0x44, 0x2d, 0x31};
// The call server's signalling address the confirms name.
const uint8_t kServer[4] = {10, 1, 2, 3};

// Rcf signs with the same session that Check usually validates with, so a signed confirm is right
// by construction and a refusal comes from what the case changed.
class RasIntegrity : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    const unsigned char rg[4] = {9, 8, 7, 6};
    // The test plays the server's half of the exchange itself: it makes a second key pair and
    // combines its public part with the handset's local key from g_ras_term_info.
    DHLocalKey server;
    ASSERT_TRUE(server.IsValid());
    unsigned char pub[DHLocalKey::kMaxPublicBytes];
    // Goes in as the capacity of the buffer and comes back as the length of the key, so the remote
    // key can only be built after this call.
    int n = sizeof pub;
    ASSERT_GT(server.PublicKey(pub, n), 0);
    DHRemoteKey remote(pub, n, rg);
    SharedSecret secret(*g_ras_term_info.m_DHLocalKey, remote);
    ASSERT_TRUE(secret.IsValid());
    unsigned char nonces[8];
    // The local key's four octets come first, then the four also given to the remote key; the
    // session takes the eight as one array.
    std::memcpy(nonces, g_ras_term_info.m_DHLocalKey->Re(), 4);
    std::memcpy(nonces + 4, rg, 4);
    session_ = std::make_unique<EKECryptoSession>(CString("4711"), CString("s3cret"), secret,
                                                  nonces, kSid.data(),
                                                  static_cast<int>(kSid.size()));
    ASSERT_TRUE(session_->IsValid());
    // Lines logged while the keys were made must not satisfy a later Logged().
    merrow_test::ClearSyslogLines();
  }

  struct Element {
    uint8_t id;
    Bytes octets;
  };

  // A RegistrationConfirm whose first token has the elements given (an
  // element 6 holds the placeholder), or no token at all; the check value
  // computed over the encoding when `sign` is set.
  Bytes Rcf(const std::vector<Element>& elements, bool withToken = true, bool sign = true,
            int oidEntry = 3) {
    // The message is a tree of locals linked by pointers: address, token, elements and their
    // octets must all stay alive until EncodeRas has run.
    EmRasMessage m{};
    EmASN1PrepareRCF(&m, 7);
    EmRegistrationConfirm& rcf = m.u.registrationConfirm;
    char16_t endpoint[] = u"EP-1";
    rcf.endpointIdentifier.length = 4;
    rcf.endpointIdentifier.value = endpoint;
    EmTransportAddress cs{};
    cs.choice = EmipAddress_chosen;
    cs.u.ipAddress.ip.length = 4;
    std::memcpy(cs.u.ipAddress.ip.value, kServer, 4);
    cs.u.ipAddress.port = 1720;
    rcf.callSignalAddress = {1, &cs};
    std::vector<EmProfileElement> pe(elements.size());
    // Holds writable copies of the case's const octets. The elements point into these copies, so
    // the vector has to outlive the encoding.
    std::vector<Bytes> store;
    store.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      store.push_back(elements[i].octets);
      pe[i].bit_mask = Emelement_present;
      pe[i].elementID = elements[i].id;
      pe[i].element.choice = Emoctets_chosen;
      pe[i].element.u.octets.length = static_cast<uint32_t>(store[i].size());
      pe[i].element.u.octets.value = store[i].data();
    }
    EmClearToken token{};
    // Entry 3 is the identifier the exchange uses. Other entries let a case send a token that is
    // well formed but carries another identifier.
    token.tokenOID = g_ras_term_info.oidTable[oidEntry];
    token.bit_mask = EmprofileInfo_present;
    token.profileInfo.count = static_cast<uint32_t>(pe.size());
    token.profileInfo.value = pe.data();
    // Without the presence bit the token is not encoded, so `elements` has no effect when
    // `withToken` is false.
    if (withToken) {
      rcf.bit_mask |= EmRegistrationConfirm_tokens_present;
      rcf.tokens.count = 1;
      rcf.tokens.value = &token;
    }
    Bytes bytes = EncodeRas(m);
    // Signing expects ICV_OK, so it needs the placeholder exactly once in the encoding. Cases with
    // no placeholder, a short one or two of them must pass `sign` as false. `out` is not read: the
    // value counts because it is written into `bytes`.
    if (sign) {
      unsigned char out[kRasIcvLength];
      EXPECT_EQ(session_->ICVProc()->GenerateICV(bytes.data(), static_cast<int>(bytes.size()),
                                                 kMarker, kRasIcvLength, out),
                ICVProcessor::ICV_OK);
    }
    return bytes;
  }

  static Bytes Marker() { return Bytes(kMarker, kMarker + kRasIcvLength); }

  // A registration held: the endpoint identifier and the call server's
  // signalling address of an earlier confirm.
  void Hold(const char16_t* id, uint16_t port) {
    // Releases the identifier of the previous case before the pointer is overwritten.
    mHAL_ras_FreeEndpointStrings(&g_ras_term_info);
    // The identifier is stored by count and without a terminator. The length is in characters and
    // the copy in octets: "EP-1" has length 4 and takes 8 octets.
    const size_t n = std::char_traits<char16_t>::length(id);
    g_ras_term_info.endpointIdentifier.value = new char16_t[n];
    std::memcpy(g_ras_term_info.endpointIdentifier.value, id, n * sizeof(char16_t));
    g_ras_term_info.endpointIdentifier.length = static_cast<uint32_t>(n);
    g_ras_term_info.csAddressKind = EmipAddress_chosen;
    std::memcpy(&g_ras_term_info.csAddress, kServer, 4);
    g_ras_term_info.csPort = port;
  }

  // Takes the bytes by value, so whatever validation does to the receive buffer stays out of the
  // caller's vector. Validation gets both forms of the message: the decoded value and the octets
  // the check value covers.
  int Check(Bytes bytes, ICryptoSession* session) {
    Decoded d;
    EXPECT_TRUE(DecodeRas(bytes, &d));
    _EmH225RASMsg msg{};
    msg.value = d.value;
    g_ras_term_info.rcvMsg = &msg;
    g_ras_term_info.rcvBuffer = bytes.data();
    g_ras_term_info.rcvLength = static_cast<uint32_t>(bytes.size());
    const int rv = mHAL_RAS_IncomingMsg_Validate(&g_ras_term_info, session);
    // The global would otherwise keep pointers to the locals of this call.
    g_ras_term_info.rcvMsg = nullptr;
    g_ras_term_info.rcvBuffer = nullptr;
    g_ras_term_info.rcvLength = 0;
    return rv;
  }

  std::unique_ptr<EKECryptoSession> session_;
};

// Each refusal spoils one thing in a confirm that would otherwise pass. The unknown identifier
// comes with a right check value, which shows that the identifier is checked in its own right. The
// case without a token passes here, but in CURRENT_STATE_DISC_DONE with no registration held the
// next test expects 3 for the same confirm.
TEST_F(RasIntegrity, IncomingRegistrationConfirms) {
  struct Case {
    const char* name;
    std::vector<Element> elements;
    bool withToken;
    bool sign;
    bool tamper;
    int oidEntry;
    int expected;
    // Null where no log line is expected; the loop then looks only at the result.
    const char* line;
  };
  const Bytes otherSid = {1, 2, 3};
  const Case cases[] = {
      {"signed", {{kRasElementSID, kSid}, {kRasElementICV, Marker()}}, true, true, false, 3, 0,
       nullptr},
      {"entry 2 OID", {{kRasElementSID, kSid}, {kRasElementICV, Marker()}}, true, true, false, 2,
       0, nullptr},
      {"no token", {}, false, false, false, 3, 0, nullptr},
      {"unknown SID with a right ICV", {{kRasElementSID, otherSid}, {kRasElementICV, Marker()}},
       true, true, false, 3, 3, "mHAL_RAS_IncomingMsg_Validate: Unknown SID"},
      {"no ICV element", {{kRasElementSID, kSid}}, true, false, false, 3, 3, kAlert},
      {"tampered", {{kRasElementSID, kSid}, {kRasElementICV, Marker()}}, true, true, true, 3, 3,
       kAlert},
      {"foreign OID", {{kRasElementSID, kSid}, {kRasElementICV, Marker()}}, true, true, false, 6,
       3, kAlert},
      {"short ICV", {{kRasElementSID, kSid}, {kRasElementICV, Bytes{1, 2}}}, true, false, false,
       3, 3, kAlert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    merrow_test::ClearSyslogLines();
    Bytes bytes = Rcf(c.elements, c.withToken, c.sign, c.oidEntry);
    // The request sequence number is the second and third octet; the
    // value changes, the encoding's layout does not.
    if (c.tamper) bytes[2] ^= 0x01;
    EXPECT_EQ(Check(bytes, session_.get()), c.expected);
    if (c.line != nullptr) {
      EXPECT_TRUE(Logged(c.line));
    }
  }
}

// Under the key exchange a message without a token is let in marked as
// unsigned; a confirm of the registration request only when it repeats the
// registration held, else it is dropped and the request stays pending.
TEST_F(RasIntegrity, UnsignedMessagesAreMarkedAndOnlyARepeatedRegistrationIsLetIn) {
  // Both confirms name endpoint "EP-1" and port 1720, so the held values in the cases below either
  // repeat them or differ in one point.
  const Bytes signedRcf = Rcf({{kRasElementSID, kSid}, {kRasElementICV, Marker()}});
  const Bytes unsignedRcf = Rcf({}, false, false);
  PwdSymEncSession password{CString("s3cret")};
  const struct {
    const char* name;
    int state;
    const char16_t* held;  // the endpoint identifier held, or null
    uint16_t heldPort;
    bool sign;
    ICryptoSession* session;
    int expected;
    bool marked;
  } cases[] = {
      {"signed", CURRENT_STATE_DISC_DONE, nullptr, 0, true, session_.get(), 0, false},
      {"keep-alive answer", CURRENT_STATE_REG_DONE, nullptr, 0, false, session_.get(), 0, true},
      {"password profile", CURRENT_STATE_DISC_DONE, nullptr, 0, false, &password, 0, false},
      {"first registration", CURRENT_STATE_DISC_DONE, nullptr, 0, false, session_.get(), 3, false},
      {"repeated registration", CURRENT_STATE_DISC_DONE, u"EP-1", 1720, false, session_.get(), 0,
       true},
      {"other identifier", CURRENT_STATE_DISC_DONE, u"EP-2", 1720, false, session_.get(), 3, false},
      {"other signalling port", CURRENT_STATE_DISC_DONE, u"EP-1", 1721, false, session_.get(), 3,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    merrow_test::ClearSyslogLines();
    g_ras_term_info.currentState = c.state;
    mHAL_ras_FreeEndpointStrings(&g_ras_term_info);
    if (c.held != nullptr) Hold(c.held, c.heldPort);
    // Starts from the opposite of the expected mark, so the check fails if validation leaves the
    // flag untouched.
    g_ras_term_info.rcvUnsigned = !c.marked;
    Decoded d;
    // The message is decoded afresh for each case, so no case sees a value or buffer an earlier
    // validation has worked on.
    ASSERT_TRUE(DecodeRas(c.sign ? signedRcf : unsignedRcf, &d));
    Bytes bytes = d.bytes;
    _EmH225RASMsg msg{};
    msg.value = d.value;
    g_ras_term_info.rcvMsg = &msg;
    g_ras_term_info.rcvBuffer = bytes.data();
    g_ras_term_info.rcvLength = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(mHAL_RAS_IncomingMsg_Validate(&g_ras_term_info, c.session), c.expected);
    EXPECT_EQ(g_ras_term_info.rcvUnsigned, c.marked);
    // A refusal must log both the specific reason and the general alert, and an accepted message
    // neither of them.
    EXPECT_EQ(Logged("mHAL_RAS_IncomingMsg_Validate: unsigned RCF does not repeat the registration"),
              c.expected != 0);
    EXPECT_EQ(Logged(kAlert), c.expected != 0);
    g_ras_term_info.rcvMsg = nullptr;
    g_ras_term_info.rcvBuffer = nullptr;
    g_ras_term_info.rcvLength = 0;
  }
  // g_ras_term_info is global, so the state and the mark are put back for whatever test runs next.
  g_ras_term_info.rcvUnsigned = false;
  g_ras_term_info.currentState = CURRENT_STATE_IDLE;
}

TEST_F(RasIntegrity, IcvFoundTwiceIsAnError) {
  // The check value repeated in an element of its own: found twice.
  Bytes bytes =
      Rcf({{kRasElementSID, kSid}, {kRasElementICV, Marker()}, {9, Marker()}}, true, false);
  // The result is the general 3; the count problem shows only in the logged error=1.
  EXPECT_EQ(Check(bytes, session_.get()), 3);
  EXPECT_TRUE(Logged("mHAL_RAS_IncomingMsg_Validate: RASIncomingMsg AuthenticateICV error=1"));
}

// Three ways around the check value: a message type that is not checked, a session without a
// processor, and no session at all, which is refused rather than let through.
TEST_F(RasIntegrity, GatekeeperAnswersAndPasswordProfilePassUnchecked) {
  EmRasMessage grj{};
  EmASN1PrepareGRJ(&grj, 3);
  grj.u.gatekeeperReject.rejectReason.choice = 5;
  EXPECT_EQ(Check(EncodeRas(grj), session_.get()), 0);

  // Without a processor nothing is looked at, not even a forged token.
  PwdSymEncSession password{CString("s3cret")};
  // Wrong twice over: the identifier is not the session's and the placeholder was never replaced.
  // It still passes under the password session.
  Bytes forged = Rcf({{kRasElementSID, Bytes{1}}, {kRasElementICV, Marker()}}, true, false);
  EXPECT_EQ(Check(forged, &password), 0);

  EXPECT_EQ(Check(forged, nullptr), 3);
  EXPECT_TRUE(Logged("mHAL_RAS_IncomingMsg_Validate: CryptoSession object is NULL"));
}

// A confirm stands in for the outgoing request, so the very octets written here can be fed back to
// Check, which must accept them.
TEST_F(RasIntegrity, OutgoingValueReplacesTheOnePlaceholder) {
  Bytes once = Rcf({{kRasElementSID, kSid}, {kRasElementICV, Marker()}}, true, false);
  g_ras_term_info.reqBuffer = once.data();
  g_ras_term_info.reqLength = static_cast<uint32_t>(once.size());
  EXPECT_EQ(mHAL_RAS_OutgoingMsg_Validate(&g_ras_term_info, session_->ICVProc(), kMarker), 0);
  EXPECT_EQ(Check(once, session_.get()), 0);

  Bytes twice =
      Rcf({{kRasElementSID, kSid}, {kRasElementICV, Marker()}, {9, Marker()}}, true, false);
  // Kept to show that a placeholder found twice returns 1 and leaves the buffer as it was, with
  // neither copy overwritten.
  const Bytes before = twice;
  g_ras_term_info.reqBuffer = twice.data();
  g_ras_term_info.reqLength = static_cast<uint32_t>(twice.size());
  EXPECT_EQ(mHAL_RAS_OutgoingMsg_Validate(&g_ras_term_info, session_->ICVProc(), kMarker), 1);
  EXPECT_EQ(twice, before);
  // A missing processor or a missing placeholder gives 2, distinct from the 1 for a placeholder
  // that is not unique.
  EXPECT_EQ(mHAL_RAS_OutgoingMsg_Validate(&g_ras_term_info, nullptr, kMarker), 2);
  EXPECT_EQ(mHAL_RAS_OutgoingMsg_Validate(&g_ras_term_info, session_->ICVProc(), nullptr), 2);
  // The request buffer pointed into a local vector, so the global must let go of it before the
  // test returns.
  g_ras_term_info.reqBuffer = nullptr;
  g_ras_term_info.reqLength = 0;
}

}  // namespace
