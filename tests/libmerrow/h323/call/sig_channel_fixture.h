// The call-signalling channel on a socket pair, the peer's side played by
// a stack of its own: the handset's messages read and parsed, the server's
// messages built, under the key exchange signed as the call server signs
// them; every message the handset sent is dissected by tshark and checked
// by Erlang's aligned-PER codec at the end of a test.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/call/q931_msg.h"
#include "libmerrow/h323/config/audio_caps.h"
#include "libmerrow/main/hal_api.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/transport/hal_ping.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_key.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/icv_processor.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/support/asn1_random.h"
#include "tests/support/per_random_check.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace sig_test {


using merrow_test::Logged;
using plat::board::Clock;
using plat::board::kMillis;

// Both ends of the integrity check use this one key: TestEkeSession hands it to its ICVProcessor,
// and ServerSends and the uplink test feed it to OpenSSL's HMAC. It must stay 20 octets, as sizeof
// gives its length in each place.
const uint8_t kAuthKey[20] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                              0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B};
// Sixteen octets, because the tests pass it to OpenSSL as an AES-128 key with no length beside it.
// A shorter array would be read past its end.
const uint8_t kEncKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                             0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

// A key-exchange session with known keys: the integrity key and the
// message cipher's key as the exchange would leave them.
class TestEkeSession : public ICryptoSession {
 public:
  // The session owns its identifier: the vector is taken by value and moved in, so the caller's
  // copy can go or change. AnIcvRebuildMakesTheTokenAgain passes a copy of the placeholder this
  // way.
  explicit TestEkeSession(std::vector<uint8_t> sid)
      : icv_(CryptoKey(sizeof kAuthKey, kAuthKey)),
        aes_(CryptoKey(sizeof kEncKey, kEncKey)),
        sid_(std::move(sid)) {}
  // Does nothing on purpose: the keys must stay those above, or the HMAC and AES results the tests
  // work out with OpenSSL would no longer match the handset's.
  void Renegotiate(const unsigned char*) override {}
  ICVProcessor* ICVProc() override { return &icv_; }
  AESEncrypter* Encrypter() override { return &aes_; }
  // This value is what makes ServerSends add the signed clear token; under a PwdSymEncSession it
  // sends the message without one.
  int SessionType() const override { return kEkeSession; }
  bool SIDEqual(const unsigned char* sid, int length) const override {
    // The length is compared first, so memcmp runs only over equally long identifiers. For a
    // four-octet sid_, a three-octet prefix of it is unequal and its missing fourth octet is not
    // read.
    return length == static_cast<int>(sid_.size()) && memcmp(sid, sid_.data(), sid_.size()) == 0;
  }
  // Points into sid_, so it is valid only while the session lives. ServerSends puts this pointer
  // into the token without copying the octets.
  const unsigned char* SID() const override { return sid_.data(); }
  int SIDLength() const override { return static_cast<int>(sid_.size()); }

 private:
  ICVProcessor icv_;
  AESEncrypter aes_;
  std::vector<uint8_t> sid_;
};

// A received message of the peer's side: the Q.931 octets, the H.225.0
// user information's octets and its decoded value.
struct Received {
  // Without the four TPKT octets, which Read strips and CheckInTshark puts back. It must stay as
  // received, since the dissection and the message type comparison at the end of the test use it.
  std::vector<uint8_t> q931;
  // Kept beside the decoded value because Erlang is given both, the octets and the term, and has
  // to find that they agree.
  std::vector<uint8_t> uuie;
  // The decoded tree below h323UserInfoPtr is allocated through the fixture's asn1_ context. The
  // unique_ptr does not release it; TearDown frees it with that same context.
  std::unique_ptr<_EmH225Q931Msg> msg = std::make_unique<_EmH225Q931Msg>();
};

// The user-user element's contents after its protocol discriminator.
inline std::vector<uint8_t> UserUser(const std::vector<uint8_t>& q) {
  // Skips the protocol discriminator, the length octet of the call reference, the reference and
  // the message type. With a two-octet reference q[1] is 2 and the first information element is at
  // 5.
  size_t i = 2 + q[1] + 1;
  while (i < q.size()) {
    const uint8_t id = q[i];
    // An identifier with its top bit set is a whole element in one octet. Reading a length after
    // it would take the next element's identifier for one and lose the place.
    if (id & 0x80) {
      ++i;
      continue;
    }
    if (id == 0x7E) {
      // This element has a two-octet length, and that length counts the protocol discriminator,
      // which is left out of the result. With i = 5 and n = 10 the result is octets 9 to 17, nine
      // of them.
      const size_t n = (q[i + 1] << 8) | q[i + 2];
      return std::vector<uint8_t>(q.begin() + static_cast<long>(i) + 4,
                                  q.begin() + static_cast<long>(i + 3 + n));
    }
    // Other elements have a one-octet length. The bearer capability 04 03 80 90 A2 moves i on by 2
    // + 3 = 5.
    i += 2 + q[i + 1];
  }
  return {};
}

// How the server signs a message under the key exchange.
enum class Signing { kSigned, kUnsigned, kWrongValue, kOtherSession };

// pair_[0] is the handset's end and pair_[1] the server's. A test normally runs Open, then Read
// for the SETUP, then Connect, and passes its own session, which must outlive the channel's use of
// it. Messages have to be taken off pair_[1] with Read in the order they were sent, because the
// closing checks work on what Read has stored.
class SigChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    merrow_test::ClearSyslogLines();
    // Setting SIGDBG in the environment raises the debug level for a run by hand; without it the
    // level is left alone.
    if (getenv("SIGDBG")) vHAL_FuncDebug = 8;
    ASSERT_EQ(NsdMessage::initialize(), 0);
    ASSERT_TRUE(H225Q931CallControl::initialize());
    ASSERT_TRUE(H245CallControl::initialize());
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    // The channel finds its transport through this global, not through an argument, so it must be
    // set before Open. TearDown closes the handset's end through it too.
    g_ras_term_info.sigSocket = pair_[0];
    mHAL_init_setBackupRTPPort(0);
    // The range the offer's ports must fall in; SetupCarriesTheCallAndTheWholeOffer checks its RTP
    // ports against the same 4000 and 10000.
    mHAL_init_setLowRTPPort(4000);
    mHAL_init_setHighRTPPort(10000);
    // The peer's Q.931 stack has a context of its own, so reading and building on the server's
    // side does not go through the handset's state. asn1_ serves both directions: it decodes in
    // Read and encodes in ServerSends.
    EmH225Q931InitContext(&peer_);
    ASSERT_EQ(EmASN1InitContext(&asn1_, EM_ASN1_PDUTYPE_H225_Q931), 0u);
  }

  void TearDown() override {
    // The checks come first because they need what the rest tears down: the decoded messages, and
    // H245CallControl's OLC context, with which CheckInErlang frees the channels. A failed ASSERT
    // inside a check only leaves that check, so the clean-up below still runs.
    CheckInTshark();
    CheckInErlang();
    // The session was a local of the test body and is already destroyed here. Both classes drop
    // their pointer to it before they are terminated.
    H225Q931CallControl::setCryptoSession(nullptr);
    H245CallControl::setCryptoSession(nullptr);
    H225Q931CallControl::terminate();
    H245CallControl::Terminate();
    NsdMessage::terminate();
    for (auto& r : received_) {
      // Has to come before asn1_ is uninitialised, since the tree was allocated through it. The
      // pointer is null for a message that had no user information.
      if (r->msg->h323UserInfoPtr != nullptr) EmASN1FreePDU(&asn1_, r->msg->h323UserInfoPtr);
    }
    EmASN1UnInitContext(&asn1_);
    // Goes by the global and not by pair_[0]: the channel's close may have taken the socket
    // already, and KeepAliveOptionsOnTheLiveSocket puts a TCP socket here. Closing pair_[0] could
    // hit a descriptor number that is no longer this test's.
    if (g_ras_term_info.sigSocket >= 0) close(g_ras_term_info.sigSocket);
    g_ras_term_info.sigSocket = -1;
    if (pair_[1] >= 0) close(pair_[1]);
    mMSG_DeleteQue();
  }

  // A new connection after a close took the transport, the peer's stack
  // started again.
  void NewTransport() {
    // Only the server's end is closed, as the handset's end went with the channel's close. Call
    // this only after such a close; otherwise the old handset descriptor is overwritten below and
    // lost.
    close(pair_[1]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    g_ras_term_info.sigSocket = pair_[0];
    EmH225Q931InitContext(&peer_);
  }

  // Keeps a plain pointer to the session, here and in both call-control classes. On return the
  // SETUP is waiting on pair_[1] and the state is U1_CALL_INIT, so Read has to come before any
  // other message is expected.
  void Open(ICryptoSession* session) {
    session_ = session;
    H225Q931CallControl::setCryptoSession(session);
    H245CallControl::setCryptoSession(session);
    // In little-endian memory 0x0200007f is the octets 127, 0, 0, 2, the same four that end the
    // call identifier expected in the SETUP.
    ASSERT_TRUE(H225Q931CallControl::establishSignalingChannel(0x0200007f));
    ASSERT_EQ(H225Q931CallControl::state(), U1_CALL_INIT);
  }

  // One TPKT packet from the handset, parsed by a stack of the peer's own.
  Received& Read() {
    auto r = std::make_unique<Received>();
    uint8_t h[4];
    // MSG_WAITALL blocks until all four octets are there, so Read hangs if the handset sent
    // nothing. A test that is not sure of a message has to peek first, as
    // UplinkFramesAreCheckedBeforeTheyAreSent does.
    EXPECT_EQ(recv(pair_[1], h, 4, MSG_WAITALL), 4);
    EXPECT_EQ(h[0], 3);
    EXPECT_EQ(h[1], 0);
    // The TPKT length counts its own header: 03 00 00 07 announces three octets of Q.931.
    const int n = ((h[2] << 8) | h[3]) - 4;
    r->q931.resize(static_cast<size_t>(n));
    EXPECT_EQ(recv(pair_[1], r->q931.data(), static_cast<size_t>(n), MSG_WAITALL), n);
    EXPECT_EQ(EmH225Q931ParseMessage(&peer_, r->msg.get(), &asn1_, r->q931.data(), n), 0u);
    r->uuie = UserUser(r->q931);
    received_.push_back(std::move(r));
    // The reference stays good when later messages are stored: the vector holds pointers, so its
    // growth moves those and not the Received objects.
    return *received_.back();
  }

  // A message of the server to the handset: the Q.931 message of the type
  // with the user information, in TPKT, for the call reference. Under the key exchange it carries
  // the session's clear token (sequence number, check value, session) in
  // its generic data, signed as the call server signs it unless asked
  // otherwise.
  void ServerSends(uint8_t type, EmH323_UserInformation* ui, Signing signing = Signing::kSigned,
                   uint16_t crv = 0x8001) {
    _EmH225Q931Msg m{};
    // The default 0x8001 is call reference 1 with the flag bit set, which marks a message going to
    // the side that originated the call. Another value, such as 0x8002, makes it a message of
    // another call.
    ASSERT_EQ(EmQ931InitMessage(type, &m.q931Msg, crv, 10), 0u);
    m.q931Msg.q931rec.crvLength = 2;
    m.h323UserInfoPtr = ui;
    EmQ931SetIEFlag(&m.q931Msg, EM_Q931_IE_USER_USER);
    const bool eke = session_ != nullptr && session_->SessionType() == ICryptoSession::kEkeSession;
    // A recognisable stand-by value that is encoded where the check value belongs, so its place
    // can be found in the finished octets. It must not occur elsewhere in the message, since the
    // search below takes the first match.
    uint8_t marker[kQ931IcvLength] = {0xD1, 0xE2, 0xF3, 0x04, 0x15, 0x26,
                                      0x37, 0x48, 0x59, 0x6A, 0x7B, 0x8C};
    // Stays zero, so each server message under the key exchange carries sequence number 0.
    uint8_t seq[4] = {};
    uint8_t other[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EmProfileElement elements[3] = {};
    // The element only points at the bytes it is given, so they must live until the token has been
    // encoded.
    const auto element = [](EmProfileElement& e, uint8_t id, uint8_t* bytes, uint32_t n) {
      e.bit_mask = Emelement_present;
      e.elementID = id;
      e.element.choice = Emoctets_chosen;
      e.element.u.octets = {n, bytes};
    };
    element(elements[0], kQ931ElementSeqNum, seq, sizeof seq);
    element(elements[1], kQ931ElementICV, marker, sizeof marker);
    // Only the session identifier is foreign here. The check value is still made with the right
    // key, so a refusal can come from the identifier alone.
    if (signing == Signing::kOtherSession) {
      element(elements[2], kQ931ElementSID, other, sizeof other);
    } else if (eke) {
      element(elements[2], kQ931ElementSID, const_cast<uint8_t*>(session_->SID()),
              static_cast<uint32_t>(session_->SIDLength()));
    }
    _EmASN1Context tokens{};
    uint8_t* encoded = nullptr;
    long encodedLength = 0;
    EmEnumeratedParameter parameter{};
    EmGenericData data{};
    const bool carries = eke && signing != Signing::kUnsigned;
    if (carries) {
      // The token is encoded by itself first, because it travels as raw octets inside a generic
      // parameter. Its buffer is borrowed by that parameter and may be freed only after the whole
      // message has been built.
      EmClearToken token{};
      token.tokenOID = *mHAL_ras_OidTableEntry(3);
      token.bit_mask = EmprofileInfo_present;
      token.profileInfo = {3, elements};
      ASSERT_EQ(EmASN1InitContext(&tokens, EM_ASN1_PDUTYPE_H225_CLEARTOKEN), 0u);
      ASSERT_EQ(EmASN1EncodePDU(&tokens, &token, &encoded, &encodedLength), 0u);
      parameter.bit_mask = Emcontent_present;
      parameter.id.choice = EmGenericIdentifier_standard_chosen;
      parameter.id.u.standard = 1;
      parameter.content.choice = Emraw_chosen;
      parameter.content.u.raw = {static_cast<uint32_t>(encodedLength), encoded};
      data.bit_mask = Emparameters_present;
      data.id.choice = EmGenericIdentifier_oid_chosen;
      data.id.u.oid = *mHAL_ras_OidTableEntry(3);
      data.parameters = {1, &parameter};
      ui->h323_uu_pdu.genericData = {1, &data};
      ui->h323_uu_pdu.bit_mask |= EmH323_UU_PDU_genericData_present;
    }
    std::vector<uint8_t> out(4096);
    // Goes in as the room in the buffer and comes back as the length of the message built.
    int length = static_cast<int>(out.size());
    ASSERT_EQ(EmH225Q931BuildMessage(&peer_, &m, &asn1_, out.data(), &length), 0u);
    if (carries) {
      // The generic data points at locals of this call. Taking it out again, with its presence
      // bit, lets the caller send the same user information once more, as
      // ReleaseWaitsForTheHangUpOrTheShutdown does.
      ui->h323_uu_pdu.genericData = {};
      ui->h323_uu_pdu.bit_mask =
          static_cast<uint16_t>(ui->h323_uu_pdu.bit_mask & ~EmH323_UU_PDU_genericData_present);
      EmASN1FreeBuf(&tokens, encoded);
      EmASN1UnInitContext(&tokens);
      // The check value over the message with its place zero.
      auto at = std::search(out.begin(), out.begin() + length, marker, marker + sizeof marker);
      ASSERT_NE(at, out.begin() + length);
      std::fill(at, at + kQ931IcvLength, 0);
      uint8_t mac[20];
      unsigned macLength = 0;
      // Runs over the whole Q.931 message without the TPKT header, which is added afterwards.
      // SHA-1 gives 20 octets, and only the first kQ931IcvLength go into the message.
      HMAC(EVP_sha1(), kAuthKey, sizeof kAuthKey, out.data(), static_cast<size_t>(length), mac,
           &macLength);
      // Only the last octet carried is changed, so a comparison that stopped short of the full
      // length would let the message through.
      if (signing == Signing::kWrongValue) mac[kQ931IcvLength - 1] ^= 0xFF;
      std::copy(mac, mac + kQ931IcvLength, at);
    }
    // The length includes the four header octets, high octet first: a message of 300 gives 304,
    // that is 01 30.
    std::vector<uint8_t> tpkt = {3, 0, static_cast<uint8_t>((length + 4) >> 8),
                                 static_cast<uint8_t>(length + 4)};
    tpkt.insert(tpkt.end(), out.begin(), out.begin() + length);
    ASSERT_EQ(send(pair_[1], tpkt.data(), tpkt.size(), 0), static_cast<ssize_t>(tpkt.size()));
  }

  // The server's CALL PROCEEDING: the channel's set-up goes on.
  void Proceed() {
    uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
    EmH323_UserInformation ui{};
    auto& b = ui.h323_uu_pdu.h323_message_body;
    b.choice = EmcallProceeding_chosen;
    b.u.callProceeding.protocolIdentifier = {6, protocol};
    b.u.callProceeding.destinationInfo.bit_mask = Emterminal_present;
    ServerSends(EM_Q931_CALL_PROCEEDING, &ui);
    // Received on the test's own thread, right after the send, so no waiting is needed. The state
    // asserted next shows that the message was taken and not just read.
    ASSERT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
    ASSERT_EQ(H225Q931CallControl::state(), U3_OUT_CP);
  }

  // The server's CONNECT (without fast start), signed as asked, received.
  void SendConnect(Signing signing = Signing::kSigned) {
    uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
    EmH323_UserInformation ui{};
    auto& b = ui.h323_uu_pdu.h323_message_body;
    b.choice = Emh323_message_body_connect_chosen;
    b.u.connect.protocolIdentifier = {6, protocol};
    b.u.connect.destinationInfo.bit_mask = Emterminal_present;
    b.u.connect.conferenceID.length = 16;
    ServerSends(EM_Q931_CONNECT, &ui, signing);
    // True says that the channel stays open, not that the message was accepted, as a dropped
    // packet gives true as well. The state is left to the caller, because with another Signing the
    // call need not become active.
    ASSERT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
  }

  // The server's INFORMATION with a log-in update, filled by `fill`, as an
  // h225ext message under entry 8, signed as asked, received.
  template <typename Fill>
  void SendLoginUpdate(Fill fill, Signing signing = Signing::kSigned) {
    unsigned char* buffer = nullptr;
    int length = 0;
    NsdMessage m(&buffer, &length);
    m.choice = H225eloginInfoUpdate_chosen;
    fill(m.u.loginInfoUpdate.updateType);
    // Encode stores the buffer and its length through the two pointers given to the constructor;
    // before this call they are null and 0.
    ASSERT_EQ(m.Encode(), 0);
    SendH225ext(buffer, length, signing);
  }

  // The server's INFORMATION carrying an encoded h225ext message under
  // entry 8, signed as asked, received.
  void SendH225ext(unsigned char* buffer, int length, Signing signing = Signing::kSigned) {
    EmNonStandardParameter p{};
    p.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
    p.nonStandardIdentifier.u.object = *mHAL_ras_OidTableEntry(8);
    p.data = {static_cast<uint32_t>(length), buffer};
    EmH323_UserInformation ui{};
    // An INFORMATION has no body of its own here, so the choice is empty and the content is the
    // one non-standard entry.
    ui.h323_uu_pdu.h323_message_body.choice = Emempty_chosen;
    ui.h323_uu_pdu.nonStandardControl = {1, &p};
    ui.h323_uu_pdu.bit_mask = EmnonStandardControl_present;
    ServerSends(EM_Q931_INFORMATION, &ui, signing);
    ASSERT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
  }

  // The server's CALL PROCEEDING and CONNECT: the channel is active.
  void Connect() {
    Proceed();
    SendConnect();
    ASSERT_EQ(H225Q931CallControl::state(), U10_ACTIVE);
    // Throws away what the set-up posted, such as the local RTP port, so that a later AudioQueue
    // shows only what the test itself caused.
    AudioQueue();
  }

  // Empties the queue without blocking, so a second call gives only what was posted in between. In
  // a message the type is at octet 0, the subtype at 4 and the data starts at 24, which is where
  // the tests look.
  std::vector<std::vector<uint8_t>> DvrxQueue() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t buf[eMSG_BufDVRX];
    int n;
    while ((n = mMSG_QueRecvNoWait(eMSG_QueDVRX, buf, sizeof buf)) > 0) out.emplace_back(buf, buf + n);
    return out;
  }

  std::vector<std::vector<uint8_t>> AudioQueue() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t buf[eMSG_BufAAL];
    int n;
    while ((n = mMSG_QueRecvNoWait(eMSG_QueAAL, buf, sizeof buf)) > 0) out.emplace_back(buf, buf + n);
    return out;
  }

  // Each message the handset sent, through tshark's H.225.0 dissector.
  void CheckInTshark() {
    // Without a stored message there is nothing to dissect, and the external tools are not run.
    if (received_.empty()) return;
    handset_testing::TempDir dir("sig-tshark");
    ASSERT_TRUE(dir.ok()) << dir.error();
    {
      // The inner block closes the file, and so flushes it, before text2pcap reads it.
      std::ofstream hex(dir.path() + "/sig.txt");
      for (const auto& r : received_) {
        std::vector<uint8_t> bytes = {3, 0, static_cast<uint8_t>((r->q931.size() + 4) >> 8),
                                      static_cast<uint8_t>(r->q931.size() + 4)};
        bytes.insert(bytes.end(), r->q931.begin(), r->q931.end());
        for (size_t i = 0; i < bytes.size(); ++i) {
          // text2pcap wants a hexadecimal offset in front of each row of 16 octets and starts a
          // new packet when the offset returns to 0. Each message therefore begins at 000000 and
          // becomes a frame of its own.
          if (i % 16 == 0) hex << (i ? "\n" : "") << std::hex << std::setw(6) << std::setfill('0') << i;
          hex << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{bytes[i]};
        }
        hex << "\n";
      }
    }
    const std::string pcap = dir.path() + "/sig.pcap";
    // The octets are wrapped in made-up IP and TCP headers. Port 1720 is the well-known H.323
    // call-signalling port, by which tshark picks the dissector.
    handset_testing::RunTool(dir.path(), {"text2pcap", "-q", "-4", "127.0.0.2,127.0.0.3", "-T",
                                          "3000,1720", dir.path() + "/sig.txt", pcap});
    const std::string verbose = handset_testing::RunTool(
        dir.path(), {"tshark", "-n", "-r", pcap, "-V"});
    EXPECT_EQ(verbose.find("Malformed Packet"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("[Expert Info (Error"), std::string::npos) << verbose;
    for (const auto& text : tshark_expect_) EXPECT_NE(verbose.find(text), std::string::npos) << text << "\n" << verbose;
    auto rows = handset_testing::Rows(handset_testing::RunTool(
        dir.path(), {"tshark", "-n", "-r", pcap, "-T", "fields", "-e", "q931.message_type"}));
    // One row for each message: a missing or extra row means that a message was split, joined or
    // not recognised, and the comparison by index below would be off.
    ASSERT_EQ(rows.size(), received_.size()) << verbose;
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_FALSE(rows[i].empty()) << verbose;
      // The message type follows the discriminator, the length octet and the call reference, at
      // index 4 for a two-octet reference. Base 0 lets stoi take tshark's number with or without a
      // 0x prefix.
      EXPECT_EQ(std::stoi(rows[i][0], nullptr, 0), received_[i]->q931[2 + received_[i]->q931[1]])
          << "frame " << i + 1;
    }
  }

  void CheckInErlang() {
    std::vector<handset_testing::RefereeValue> uuies, olcs;
    const plat::asn1::Type& ui = *em_h225.pdus[EM_H323_UserInformation_PDU];
    const plat::asn1::Type& olc = *em_h245.pdus[EM_OpenLogicalChannel_PDU];
    for (const auto& r : received_) {
      const EmH323_UserInformation* v = r->msg->h323UserInfoPtr;
      // A message may come without user information, and then Erlang has no value to judge.
      if (v == nullptr) continue;
      handset_testing::RefereeValue rv{"uuie", {}, r->uuie, {}};
      ASSERT_EQ(plat::asn1::FormatValue(ui, v, &rv.text), plat::asn1::kOk);
      ASSERT_TRUE(asn1_random::ErlangTerm(ui, v, ui.name, {}, &rv.term));
      uuies.push_back(std::move(rv));
    }
    for (const auto& o : olcs_) {
      handset_testing::RefereeValue rv{"olc", {}, o.first, {}};
      ASSERT_EQ(plat::asn1::FormatValue(olc, o.second, &rv.text), plat::asn1::kOk);
      ASSERT_TRUE(asn1_random::ErlangTerm(olc, o.second, olc.name, {}, &rv.term));
      olcs.push_back(std::move(rv));
    }
    if (!uuies.empty())
      handset_testing::CheckWithErlang(ui, "H323-MESSAGES", HANDSET_ERLANG_MERROW_RAS_DIR, uuies);
    if (!olcs.empty())
      handset_testing::CheckWithErlang(olc, "MULTIMEDIA-SYSTEM-CONTROL", HANDSET_ERLANG_MERROW_RAS_DIR,
                                       olcs);
    // These values were decoded with the OLC context of H245CallControl and must go back to it
    // before TearDown terminates that class.
    for (auto& o : olcs_) EmASN1FreePDU(H245CallControl::olcContext(), o.second);
    olcs_.clear();
  }

  // The channel decoded with the handset's OLC context; kept for Erlang.
  const EmOpenLogicalChannel& Olc(const plat::asn1::Octets& o) {
    // The decoder is given the addresses of these copies, so o keeps its start and length for the
    // octets stored below.
    uint8_t* src = o.value;
    uint32_t n = o.length;
    void* value = nullptr;
    EXPECT_EQ(EmASN1DecodePDU(H245CallControl::olcContext(), &value, 0, &src, &n), 0u);
    olcs_.emplace_back(std::vector<uint8_t>(o.value, o.value + o.length), value);
    // The value belongs to olcs_ and lives until CheckInErlang at the end of the test, so
    // references to several channels may be held at once.
    return *static_cast<EmOpenLogicalChannel*>(value);
  }

  int pair_[2] = {-1, -1};
  // Not owned: the test's local session, read by ServerSends to decide whether to sign and for
  // which session.
  ICryptoSession* session_ = nullptr;
  _EmH225Q931Context peer_{};
  _EmASN1Context asn1_{};
  std::vector<std::unique_ptr<Received>> received_;
  // Texts tshark's dissection of the handset's messages must show.
  std::vector<std::string> tshark_expect_;
  // Each pair is the encoded channel and the value decoded from it; the value is freed in
  // CheckInErlang.
  std::vector<std::pair<std::vector<uint8_t>, void*>> olcs_;
  merrow_test::TempRoot root_;
};

}  // namespace sig_test
