// The call server's ping and traceroute requests on loopback: each runs on
// its own thread holding the power save off, a second ping while one runs
// is answered with the failure form at once, a traceroute to this machine
// ends with its final hop, and the answers' h225ext values.
#include "libmerrow/h323/transport/hal_ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/main/hal_probe_answer.h"
#include "libmerrow/probe/traceroute.h"
#include "platform/asn1/per.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/support/own_address.h"

namespace {

// Swaps the probe answer callbacks for two recorders, so that what a ping or traceroute reports
// lands in vectors the tests can read. Answers can come from a probe's own thread, so g_mu guards
// the vectors; a test that expects a later answer polls with WaitFor first, then locks and looks.
// The fixture puts the earlier callbacks back after waiting for running probes. The last test
// starts no probe: it fills messages from hand-made answers and sends them through the PER codec.
std::mutex g_mu;
std::vector<mHAL_PingAnswer> g_pings;
std::vector<mHAL_HopAnswer> g_hops;
// Pushed under the same lock as g_pings, so entry i is the power save count at the moment ping
// answer i arrived.
std::vector<int> g_pmAtAnswer;

int RecordPing(const mHAL_PingAnswer& a) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_pings.push_back(a);
  g_pmAtAnswer.push_back(mHAL_init_getPMCount());
  return 0;
}

int RecordHop(const mHAL_HopAnswer& a) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_hops.push_back(a);
  return 0;
}

// The recorders write to globals, so SetUp empties them and TearDown waits, to keep a late answer
// out of the next test's vectors.
class ServerProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lk(g_mu);
    g_pings.clear();
    g_hops.clear();
    g_pmAtAnswer.clear();
    mHAL_GetProbeOps(&installed_);
    const mHAL_ProbeOps ops{RecordPing, RecordHop};
    mHAL_SetProbeOps(&ops);
    merrow_test::ClearSyslogLines();
  }
  void TearDown() override {
    WaitFor([] { return mHAL_PingRunning() == 0 && getTrStartFlag() == 0; });
    mHAL_SetProbeOps(&installed_);
  }
  // Polls every 2 ms and gives up after 20 seconds. The caller must not hold g_mu: the predicates
  // lock it through Pings and Hops, and std::mutex is not recursive.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  static size_t Pings() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_pings.size();
  }
  static size_t Hops() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_hops.size();
  }

  mHAL_ProbeOps installed_{};
};

TEST_F(ServerProbeTest, ASecondPingWhileOneRunsGetsTheFailureAnswerAtOnce) {
  const int pm = mHAL_init_getPMCount();
  ASSERT_EQ(mHAL_rPing("127.0.0.1", 2, 0), 0);
  EXPECT_EQ(mHAL_PingRunning(), 1);
  EXPECT_EQ(mHAL_rPing("127.0.0.1", 1, 0), -1);
  {
    // The refusal is recorded before mHAL_rPing returns, so it sits at index 0, ahead of the real
    // answer. The block frees the lock before WaitFor needs it.
    std::lock_guard<std::mutex> lk(g_mu);
    ASSERT_EQ(g_pings.size(), 1u);
    EXPECT_TRUE(g_pings[0].failed);
  }
  // Both conditions matter: the answer is recorded while the ping still holds the power save off,
  // and the last check needs that hold released.
  ASSERT_TRUE(WaitFor([] { return Pings() == 2 && mHAL_PingRunning() == 0; }));
  std::lock_guard<std::mutex> lk(g_mu);
  const mHAL_PingAnswer& a = g_pings[1];
  EXPECT_FALSE(a.failed);
  EXPECT_EQ(a.address[0], 127);
  EXPECT_EQ(a.address[3], 1);
  EXPECT_EQ(a.sent, 2);
  EXPECT_EQ(a.returned, 2);
  // Loopback answers within 10 ms: the least figure of tens of ms.
  EXPECT_EQ(a.low, 1);
  EXPECT_EQ(a.average, 1);
  // The power save stayed off while the ping ran, and is given back.
  EXPECT_EQ(g_pmAtAnswer[1], pm + 1);
  EXPECT_EQ(mHAL_init_getPMCount(), pm);
}

TEST_F(ServerProbeTest, AnEmptyAddressIsAnsweredWithTheFailureForm) {
  // Unlike a bad traceroute address, this fails within the call, so g_pings can be read without
  // waiting.
  EXPECT_EQ(mHAL_rPing("", 3, 1), -1);
  std::lock_guard<std::mutex> lk(g_mu);
  ASSERT_EQ(g_pings.size(), 1u);
  EXPECT_TRUE(g_pings[0].failed);
  EXPECT_EQ(mHAL_PingRunning(), 0);
}

TEST_F(ServerProbeTest, ATracerouteToThisMachineEndsWithItsFinalHop) {
  // Stopping with nothing running counts as success and only leaves a log line.
  EXPECT_EQ(mHAL_stopTraceroute(), 0);
  EXPECT_TRUE(merrow_test::Logged("mHAL_stopTraceroute: Traceroute doesn`t exist"));
  // An address of this test's own: the kernel limits its port-unreachable
  // answers per destination, and other tests probe the shared ones.
  const std::string own = handset_testing::OwnAddress();
  in_addr target{};
  ASSERT_EQ(inet_pton(AF_INET, own.c_str(), &target), 1);
  ASSERT_EQ(mHAL_startTraceroute(own.c_str(), 0), 0);
  // With >= 1 an extra hop still ends the wait and then fails the size check, instead of running
  // into the time-out.
  ASSERT_TRUE(WaitFor([] { return Hops() >= 1 && getTrStartFlag() == 0; }));
  std::lock_guard<std::mutex> lk(g_mu);
  ASSERT_EQ(g_hops.size(), 1u);
  const mHAL_HopAnswer& h = g_hops[0];
  EXPECT_FALSE(h.failed);
  EXPECT_EQ(h.hop, 1);
  EXPECT_EQ(h.status, 1);
  const auto* want = reinterpret_cast<const uint8_t*>(&target.s_addr);
  EXPECT_EQ(h.address[0], want[0]);
  EXPECT_EQ(h.address[3], want[3]);
  for (uint16_t t : h.times) {
    EXPECT_GE(t, 1);
    EXPECT_NE(t, 65535);
  }
}

TEST_F(ServerProbeTest, ABadAddressIsAnsweredWithTheTracerouteFailure) {
  // The start call returns 0 even for this text; the failure arrives later through RecordHop.
  ASSERT_EQ(mHAL_startTraceroute("not-an-address", 0), 0);
  ASSERT_TRUE(WaitFor([] { return Hops() == 1; }));
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_TRUE(g_hops[0].failed);
}

// The answers as h225ext values, through the codec and back.
H225eNonStandardDataMessage RoundTrip(const H225eNonStandardDataMessage& m,
                                      plat::asn1::Arena& arena) {
  std::vector<uint8_t> wire;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(plat::asn1::Encode(*h225ext.pdus[H225E_NonStandardDataMessage_PDU], &m, &wire), 0);
  H225eNonStandardDataMessage out{};
  size_t used = 0;
  EXPECT_EQ(plat::asn1::Decode(*h225ext.pdus[H225E_NonStandardDataMessage_PDU], wire.data(),
                               wire.size(), &out, &arena, &used),
            0);
  return out;
}

TEST(ProbeAnswerTest, PingAndHopAnswersAsTheServerReadsThem) {
  plat::asn1::Arena arena(1 << 16);
  struct PingCase {
    bool failed;
    uint16_t choice;
  };
  // The two cases differ only in the failed flag, so that flag alone must pick the form of the
  // answer.
  for (const PingCase& c : {PingCase{true, H225epingReqFail_chosen},
                            PingCase{false, H225epingReqResult_chosen}}) {
    mHAL_PingAnswer a;
    a.failed = c.failed;
    a.address[0] = 10;
    a.address[3] = 7;
    a.sent = 3;
    a.returned = 2;
    a.low = 1;
    a.high = 255;
    a.average = 128;
    H225eNonStandardDataMessage m{};
    mHAL_FillPingAnswer(m, a);
    const H225eNonStandardDataMessage got = RoundTrip(m, arena);
    ASSERT_EQ(got.choice, H225eremotePingResponse_chosen);
    const auto& s = got.u.remotePingResponse.requestPingStatus;
    ASSERT_EQ(s.choice, c.choice);
    // The failure form carries no pingReqResult, so there are no figures to compare.
    if (c.failed) continue;
    EXPECT_EQ(s.u.pingReqResult.ipAddress.ip.value[0], 10);
    EXPECT_EQ(s.u.pingReqResult.ipAddress.ip.value[3], 7);
    EXPECT_EQ(s.u.pingReqResult.ipAddress.port, 0);
    EXPECT_EQ(s.u.pingReqResult.numberPingsReturned, 2);
    EXPECT_EQ(s.u.pingReqResult.highRoundTripTime, 255);
    EXPECT_EQ(s.u.pingReqResult.avgRoundTripTime, 128);
  }
  struct HopCase {
    int status;
    uint16_t choice;
  };
  // Status 1 must come out as the final node and 2 as one on the way.
  for (const HopCase& c : {HopCase{1, H225eipAddressFinal_chosen},
                           HopCase{2, H225eipAddressInter_chosen}}) {
    mHAL_HopAnswer a;
    a.failed = false;
    a.hop = 4;
    a.status = c.status;
    a.address[0] = 192;
    a.times[0] = 1;
    // The top of uint16_t: a narrower field on the wire would lose it.
    a.times[1] = 65535;
    a.times[2] = 30;
    H225eNonStandardDataMessage m{};
    mHAL_FillHopAnswer(m, a);
    const H225eNonStandardDataMessage got = RoundTrip(m, arena);
    ASSERT_EQ(got.choice, H225eremoteTracerouteResponse_chosen);
    const auto& r = got.u.remoteTracerouteResponse.reqTracerouteStatus;
    ASSERT_EQ(r.choice, H225etracerouteReqResult_chosen);
    EXPECT_EQ(r.u.tracerouteReqResult.hopnumber, 4);
    ASSERT_EQ(r.u.tracerouteReqResult.nodeResult.choice, c.choice);
    // Both alternatives hold the same type, but the member read has to follow the choice asserted
    // above.
    const H225eHopData& h = c.status == 1 ? r.u.tracerouteReqResult.nodeResult.u.ipAddressFinal
                                          : r.u.tracerouteReqResult.nodeResult.u.ipAddressInter;
    EXPECT_EQ(h.ipAddress.ip.value[0], 192);
    EXPECT_EQ(h.hopTime2, 65535);
    EXPECT_EQ(h.hopTime3, 30);
  }
}

}  // namespace
