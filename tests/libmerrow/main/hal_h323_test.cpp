// Opening and closing the H.323 side from the settings: the endpoint record
// it fills, the failures of its steps, and a log-in's new endpoint.
#include <fcntl.h>

#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/main/hal_h323.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::Logged;

// Each test gets fresh message queues, cleared settings and a UDP socket on loopback in the
// gatekeeper's place, so that whatever the open sends can be seen. The tests call mHAL_Init and
// mHAL_H323Open themselves, after changing the settings they care about.
class HalH323Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    merrow_test::ResetH323Items();
    merrow_test::ClearSyslogLines();
    // Item 10 is the local RAS port. A free one is looked up for each test instead of a fixed
    // number that another socket might hold, and it is kept to compare with the record.
    rasPort_ = static_cast<uint16_t>(merrow_test::FreePort(SOCK_DGRAM));
    merrow_test::SetH323Value(10, rasPort_);
    peer_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ras_test::kLoopback;
    // The port in the address is still zero here, so the system picks one; getsockname reads it
    // back for item 8.
    ASSERT_EQ(bind(peer_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(getsockname(peer_, reinterpret_cast<sockaddr*>(&a), &n), 0);
    merrow_test::SetH323ServerList({ras_test::kLoopback});
    merrow_test::SetH323Value(8, ntohs(a.sin_port));
    merrow_test::SetH323Value(4, ras_test::kLoopback);
    merrow_test::SetH323Text(0, "SW_1.0");
    merrow_test::SetH323Text(6, "4711");
  }
  void TearDown() override {
    mHAL_H323Close();
    delete m_pCurSession;
    // m_pCurSession has just been deleted, so both call controls are given a null session before
    // the next test.
    H225Q931CallControl::setCryptoSession(nullptr);
    H245CallControl::setCryptoSession(nullptr);
    m_pCurSession = nullptr;
    mHAL_ras_FreeEndpointStrings(&g_ras_term_info);
    close(peer_);
    mMSG_DeleteQue();
    merrow_test::ResetH323Items();
  }
  bool PeerGotSomething(int ms) {
    // Only waits for readability and reads nothing, so a datagram stays queued. A timeout (0) and
    // a poll error (-1) both give false.
    pollfd p{peer_, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }

  merrow_test::TempRoot root_;
  int peer_ = -1;
  uint16_t rasPort_ = 0;
};

TEST_F(HalH323Test, TheOpenFillsTheEndpointRecordFromTheSettings) {
  mHAL_Init();
  ASSERT_EQ(mHAL_H323Open(), 0);
  EXPECT_TRUE(PeerGotSomething(3000));
  const _RASEndpointInfo& info = g_ras_term_info;
  EXPECT_EQ(info.localAddress, ras_test::kLoopback);
  // The three addresses must all be the handset's own, compared as four raw octets in network
  // order.
  for (const EmTransportAddress* t : {&info.callSignalAddress, &info.rasAddress, &info.rasAddressSaved}) {
    EXPECT_EQ(t->choice, EmipAddress_chosen);
    EXPECT_EQ(t->u.ipAddress.ip.length, 4);
    EXPECT_EQ(memcmp(t->u.ipAddress.ip.value, &ras_test::kLoopback, 4), 0);
  }
  // The fixture sets no signalling port, so only the range is checked, both ends included.
  EXPECT_GE(info.callSignalAddress.u.ipAddress.port, 1500);
  EXPECT_LE(info.callSignalAddress.u.ipAddress.port, 6500);
  EXPECT_EQ(info.rasAddress.u.ipAddress.port, rasPort_);
  EXPECT_EQ(m_localPort, rasPort_);
  EXPECT_TRUE(mHAL_ras_OIDIsEqual(info.protocolIdentifier, *H225_V2_OIDPtr));
  EXPECT_EQ(info.terminalType.bit_mask, Emterminal_present);
  EXPECT_EQ(info.vendor.vendor.t35CountryCode, 181);
  EXPECT_EQ(info.vendor.vendor.t35Extension, 0);
  EXPECT_EQ(info.vendor.vendor.manufacturerCode, mHAL_cfg_getManufacturerCode());
  // Eight letters and the terminator make 9 octets.
  ASSERT_EQ(info.vendor.productId.length, 9u);
  EXPECT_EQ(memcmp(info.vendor.productId.value, "IP_Phone", 9), 0);
  // The length is 128 although the text needs 7 octets with its terminator, so the text is
  // compared only up to its first zero.
  EXPECT_EQ(info.vendor.versionId.length, 128u);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.vendor.versionId.value), "SW_1.0");
  EXPECT_STREQ(info.extension, "4711");
  EXPECT_EQ(info.terminalAlias.choice, EmdialledDigits_chosen);
  EXPECT_STREQ(info.terminalAlias.u.dialledDigits, "4711");
  EXPECT_EQ(info.authMechanism[0].choice, EmpwdSymEnc_chosen);
  ASSERT_NE(info.m_DHLocalKey, nullptr);
  EXPECT_TRUE(info.m_DHLocalKey->IsValid());
  // TearDown closes once more, so the close has to bear a second call on a record that is already
  // closed.
  mHAL_H323Close();
  EXPECT_EQ(g_ras_term_info.m_DHLocalKey, nullptr);
  EXPECT_EQ(g_ras_term_info.rasSocket, -1);
  EXPECT_EQ(g_ras_term_info.sigSocket, -1);
}

TEST_F(HalH323Test, AnAllOnesEndpointAddressFailsTheOpenBeforeDiscovery) {
  // The server list from SetUp is still good, so the open passes that step and fails at the
  // transport set-up.
  merrow_test::SetH323Value(4, 0xffffffffu);
  mHAL_Init();
  EXPECT_EQ(mHAL_H323Open(), -1);
  EXPECT_TRUE(Logged("mHAL_setup_EndpTransport: Could not locate 255.255.255.255"));
  EXPECT_TRUE(Logged("mHAL_H323Open: Setup Endpoint Transport error (rv = -1)"));
  EXPECT_FALSE(PeerGotSomething(100));
}

TEST_F(HalH323Test, AnEmptyServerListStopsTheOpenAtTheGatekeeperList) {
  merrow_test::SetH323ServerList({});
  mHAL_Init();
  EXPECT_EQ(mHAL_H323Open(), -1);
  EXPECT_TRUE(Logged("mHAL_H323Open: GK list initialize error (rv = -1)"));
  // The list is checked before the transport: no line of the later step may appear.
  for (const std::string& l : merrow_test::SyslogLines()) {
    EXPECT_EQ(l.find("mHAL_setup_EndpTransport"), std::string::npos) << l;
  }
  EXPECT_FALSE(PeerGotSomething(100));
}

TEST_F(HalH323Test, ALogInsNewEndpointClosesTheSocketsItHeld) {
  mHAL_Init();
  ASSERT_EQ(mHAL_H323Open(), 0);
  // The number is saved first, because the record holds -1 afterwards and could not show whether
  // the descriptor itself was closed.
  const int ras = g_ras_term_info.rasSocket;
  ASSERT_GE(ras, 0);
  mHAL_InitializeEndpoint(&g_ras_term_info);
  EXPECT_EQ(g_ras_term_info.rasSocket, -1);
  // F_GETFD fails with -1 on a descriptor that is no longer open.
  EXPECT_EQ(fcntl(ras, F_GETFD), -1);
  ASSERT_NE(g_ras_term_info.m_DHLocalKey, nullptr);
  EXPECT_TRUE(g_ras_term_info.m_DHLocalKey->IsValid());
}

}  // namespace
