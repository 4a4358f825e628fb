// The call-signalling channel during a call, given what it cannot take:
// packets it drops and counts, keeping the call, and a header that cannot
// be delimited, whose close ends the call on the channel.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/h323/gk/hal_recovery.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/main/hal_sig_ext.h"
#include "tests/libmerrow/h323/call/sig_channel_fixture.h"

namespace {

using namespace sig_test;

// What the channel hands upwards, recorded; the transport still closed.
std::vector<std::string> g_reports;
const SignallingOps kRecordingOps = {
    mHAL_RAS_closeSigTransport,
    [](int type, int code) { g_reports.push_back("failed " + std::to_string(type) + " " + std::to_string(code)); },
    [] { g_reports.push_back("closed by server"); },
    [] { g_reports.push_back("set up"); },
    mHAL_h323_ProcessSignallingExtension,
};
const SignallingOps kBindingOps = {mHAL_RAS_closeSigTransport, mHAL_h323_CSChannelFailed,
                                   mHAL_h323_CSChannelClosedByServer, mHAL_h323_CSChannelSetupComplete,
                                   mHAL_h323_ProcessSignallingExtension};

std::vector<uint8_t> Tpkt(std::vector<uint8_t> payload) {
  const size_t n = payload.size() + 4;
  payload.insert(payload.begin(), {3, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  return payload;
}

// Packets the channel cannot take during a call: each is dropped and
// counted, the call and its channel stay, and the next frame of the
// server still reaches the front end. A header that cannot hold itself
// leaves nothing to delimit: the channel closes, and the call on it ends
// (media stopped, the front end told) before the recovery is reported.
TEST_F(SigChannel, MalformedPacketsAreDroppedAndTheCallStays) {
  mHAL_sig_SetOps(&kRecordingOps);
  g_reports.clear();
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  ASSERT_EQ(g_reports, std::vector<std::string>{"set up"});
  uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
  std::vector<uint8_t> frame = {3, 0x10, 1};
  EmNonStandardParameter param{};
  param.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
  param.nonStandardIdentifier.u.object = *mHAL_ras_OidTableEntry(4);
  param.data = {static_cast<uint32_t>(frame.size()), frame.data()};
  EmH323_UserInformation info{};
  info.h323_uu_pdu.h323_message_body.choice = Emempty_chosen;
  info.h323_uu_pdu.nonStandardControl = {1, &param};
  info.h323_uu_pdu.bit_mask = EmnonStandardControl_present;
  EmH323_UserInformation release{};
  release.h323_uu_pdu.h323_message_body.choice = EmreleaseComplete_chosen;
  release.h323_uu_pdu.h323_message_body.u.releaseComplete.protocolIdentifier = {6, protocol};

  std::vector<uint8_t> random(500);
  uint32_t x = 2463534242u;
  for (uint8_t& o : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    o = static_cast<uint8_t>(x);
  }
  std::vector<uint8_t> tooLong = {3, 0, 0x05, 0xDC};
  tooLong.resize(1500, 0xEE);
  std::vector<uint8_t> crv15 = {8, 15};
  crv15.insert(crv15.end(), 15, 0x80);
  crv15.push_back(EM_Q931_INFORMATION);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: the server's message below
    uint8_t type = 0;
    EmH323_UserInformation* ui = nullptr;
    uint16_t crv = 0;
  };
  const std::vector<Case> cases = {
      {"empty packet", {3, 0, 0, 4}},
      {"three octets", Tpkt({8, 2, 0x80})},
      {"header without a message type", {3, 0, 0, 8, 8, 2, 0x80, 1}},
      {"call reference of length 0", Tpkt({8, 0, EM_Q931_INFORMATION, 0x7E, 0, 1, 5})},
      {"call reference of length 15", Tpkt(crv15)},
      {"message type 0xFF", Tpkt({8, 2, 0x80, 1, 0xFF, 0x7E, 0, 1, 5})},
      {"user-user of length 0xFFFF", Tpkt({8, 2, 0x80, 1, EM_Q931_INFORMATION, 0x7E, 0xFF, 0xFF, 5, 0})},
      {"500 random octets", Tpkt(random)},
      {"longer than the buffer", tooLong},
      {"RELEASE COMPLETE of another call", {}, EM_Q931_RELEASE_COMPLETE, &release, 0x8005},
      {"INFORMATION of another call", {}, EM_Q931_INFORMATION, &info, 0x8002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t dropped = H225Q931CallControl::droppedFrames();
    if (c.bytes.empty()) {
      ServerSends(c.type, c.ui, Signing::kSigned, c.crv);
    } else {
      ASSERT_EQ(send(pair_[1], c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    }
    EXPECT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
    EXPECT_EQ(H225Q931CallControl::droppedFrames(), dropped + 1);
    EXPECT_EQ(H225Q931CallControl::state(), U10_ACTIVE);
    EXPECT_TRUE(DvrxQueue().empty());
    ServerSends(EM_Q931_INFORMATION, &info);
    EXPECT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
    const auto got = DvrxQueue();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], mtDVRX);
    EXPECT_EQ(got[0][24], 3);
  }
  EXPECT_EQ(g_reports, std::vector<std::string>{"set up"});
  EXPECT_TRUE(AudioQueue().empty());

  // A length that cannot hold its own header.
  const std::vector<uint8_t> bad = {3, 0, 0, 2, 8, 2};
  ASSERT_EQ(send(pair_[1], bad.data(), bad.size(), 0), static_cast<ssize_t>(bad.size()));
  EXPECT_FALSE(H225Q931CallControl::onReceive(pair_[0]));
  H225Q931CallControl::closeSignalingChannel();
  EXPECT_EQ(H225Q931CallControl::state(), U0_NULL);
  const auto audio = AudioQueue();
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0][0], mtH245);
  EXPECT_EQ(audio[0][4], stCODECEN);
  EXPECT_EQ(audio[0][24], 0);
  const auto front = DvrxQueue();
  ASSERT_EQ(front.size(), 1u);
  EXPECT_EQ(front[0][0], mtCONTROL);
  EXPECT_EQ(front[0][4], stSIGLOST);
  EXPECT_EQ(g_reports, (std::vector<std::string>{"set up", "failed 3 0"}));
  mHAL_sig_SetOps(&kBindingOps);
}

// A signalling port another program listens on is never announced: the
// next port of the range is taken.
TEST(SigPort, APortHeldByAListenerIsPassedOver) {
  // A listener on any address at an ephemeral port p, with p + 1 free.
  int listener = -1;
  uint16_t held = 0;
  for (int attempt = 0; attempt < 20 && held == 0; ++attempt) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const uint16_t p = ntohs(a.sin_port);
    const int next = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b = a;
    b.sin_port = htons(static_cast<uint16_t>(p + 1));
    const bool next_free = p < 65535 && bind(next, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
    close(next);
    if (next_free) {
      held = p;
    } else {
      close(listener);
    }
  }
  ASSERT_NE(held, 0);
  const uint16_t low = mHAL_init_getLowSigPort(), high = mHAL_init_getHighSigPort();
  mHAL_init_setLowSigPort(held);
  mHAL_init_setHighSigPort(static_cast<uint16_t>(held + 1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(H225Q931CallControl::getCallSigPort(), held + 1);
  close(listener);
  EXPECT_EQ(H225Q931CallControl::getCallSigPort(), held);  // the draw itself, once free
  mHAL_init_setLowSigPort(low);
  mHAL_init_setHighSigPort(high);
}

}  // namespace
