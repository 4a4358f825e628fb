// The RTCP stack: receiver statistics, the compound report, received
// reports and round-trip times, and the legacy APP subtypes.
#include <gtest/gtest.h>

#include <cstring>

#include "libmerrow/rtcp/rtcp_stack.h"

namespace {

// A traceroute under the test's control. It offers two hops while finished is set. cancel clears
// the flag and counts the call, so a test can tell how many times the stack has consumed a result.
class FakeHops : public RTCPHopSource {
 public:
  bool isFinished() const override { return finished; }
  int hopCount() const override { return finished ? 2 : 0; }
  const unsigned long* ipAddresses() const override { return addrs; }
  const unsigned short* delays() const override { return rtts; }
  void cancel() override {
    finished = false;
    ++cancels;
  }
  bool finished = false;
  int cancels = 0;
  unsigned long addrs[2] = {0x0A000001, 0x0A000002};
  unsigned short rtts[2] = {4, 9};
};

// The time the stack sees through Now. It is a global because the clock is handed over as a plain
// function. SetUp does not reset it, so a value set by one test stays for the next in the same
// process.
NTPTimeStamp gNow(3900000000u, 0);
NTPTimeStamp Now() { return gNow; }

class Stack : public ::testing::Test {
 protected:
  // Fills in the profile that a report needs. The lengths of the three strings matter too: the
  // size check in the teardown test depends on them.
  void SetUp() override {
    stack.setClock(Now);
    stack.ssrc(0x5555);
    stack.bandwidth(64000);
    stack.canonicalName("2000@127.0.0.2");
    stack.phone("2000");
    stack.tool("handset");
    stack.remoteIpAddr(0x7F000003);
    stack.remoteIpPort(5004);
    stack.gatekeeper(0x7F000001);
  }
  // Describes a received stream by the counters the statistics start from. ConstructRTCPPacket
  // writes its results back into the same structure.
  RTPReceiverInfo Rx(uint16_t first, uint32_t high, uint32_t received) {
    RTPReceiverInfo r;
    r.ssrc = 0x7777;
    r.firstSequence = first;
    r.highestSequence = high;
    r.packetsReceived = received;
    return r;
  }
  // Declared before stack because members are constructed in order: hops must exist when it is
  // passed in, and it is destroyed after stack.
  FakeHops hops;
  RTCPStack stack{hops};
  RTCPBuilder builder;
};

TEST_F(Stack, LossSequenceAndFraction) {
  // high and received go in; the other three are what the report must then hold.
  struct Step {
    uint32_t high;
    uint32_t received;
    uint32_t extended;
    int32_t cumulative;
    uint32_t fraction;
  };
  struct Case {
    const char* name;
    uint16_t first;
    Step steps[3];
    int count;
  };
  // First report: 100 to 149 is 50 expected, 45 came, 5 lost, and 5 * 256 / 50 gives 25. Wrap: a
  // fall from 65530 to 20 adds 65536, and 65556 - 65000 + 1 = 557 matches the count received.
  // Small fall: 39990 stays as it is, so 9991 expected less 10001 gives -10. All lost: 10 of 10
  // missing would be 256, which is held at 255 to fit one byte.
  const Case cases[] = {
      {"first report", 100, {{149, 45, 149, 5, 25}}, 1},
      {"wrap counted", 65000, {{65530, 531, 65530, 0, 0}, {20, 557, 65556, 0, 0}}, 2},
      {"small fall is no wrap", 30000, {{40000, 10001, 40000, 0, 0}, {39990, 10001, 39990, -10, 0}}, 2},
      {"duplicates keep a negative loss", 0, {{9, 12, 9, -2, 0}}, 1},
      {"all lost in an interval", 0, {{9, 10, 9, 0, 0}, {19, 10, 19, 10, 255}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second step of a case depends on the interval stored by the first, so cases must not
    // inherit each other's state. SetUp is then called by hand to make sure that the profile is
    // filled in.
    stack.Reset();
    SetUp();
    for (int i = 0; i < c.count; ++i) {
      RTPReceiverInfo r = Rx(c.first, c.steps[i].high, c.steps[i].received);
      ASSERT_EQ(stack.ConstructRTCPPacket(nullptr, &r, builder), 0);
      EXPECT_EQ(r.highestSequence, c.steps[i].extended);
      EXPECT_EQ(r.cumulativeLost, c.steps[i].cumulative);
      EXPECT_EQ(r.fractionLost, c.steps[i].fraction);
      RTCPIterator it;
      ASSERT_EQ(it.Parse(builder.GetPacket(), builder.GetPacketSize(), false), 0);
      unsigned long ssrc = 0;
      RTCPReceiverBlock b;
      ASSERT_EQ(it.GetNextReceiverReport(ssrc, b), 0);
      // On the wire the signed count takes 24 bits, so -10 appears as 0xFFFFF6.
      EXPECT_EQ(b.cumulativeLost, static_cast<uint32_t>(c.steps[i].cumulative) & 0xFFFFFF);
      EXPECT_EQ(b.fractionLost, c.steps[i].fraction);
    }
  }
}

TEST(RtcpStackClamp, CumulativeLostInSigned24Bits) {
  EXPECT_EQ(RTCPClampCumulativeLost(5), 5);
  EXPECT_EQ(RTCPClampCumulativeLost(-3), -3);
  // Values beyond the 24-bit range stop at its ends. Plain masking would turn 0x1000000 into 0.
  EXPECT_EQ(RTCPClampCumulativeLost(0x1000000), 0x7FFFFF);
  EXPECT_EQ(RTCPClampCumulativeLost(-0x1000000), -0x800000);
}

TEST_F(Stack, ProfileMissingBuildsNothing) {
  // An SSRC of 0 counts as not set, and the report is refused before anything reaches the builder.
  stack.ssrc(0);
  RTPReceiverInfo r = Rx(1, 2, 2);
  EXPECT_EQ(stack.ConstructRTCPPacket(nullptr, &r, builder), RTCPStack::kNotInitialised);
  EXPECT_EQ(builder.GetPacketSize(), 0u);
}

// Builds the far end's packet: an SDES first, then an SR carrying a report
// block about our stream.
unsigned long FarEndReport(char* buf, size_t size, uint32_t lsr, uint32_t dlsr) {
  RTCPBuilder b;
  b.Create(buf, size, false);
  RTCPSDESItem item{kSDES_CNAME, 3, "far"};
  b.AddSDESPacket(0x7777, 1, &item);
  RTCPReceiverBlock blk;
  // The SSRC that SetUp gives our stack, which makes this a report about our stream.
  blk.ssrc = 0x5555;
  blk.lsr = lsr;
  blk.dlsr = dlsr;
  b.AddSenderReport(0x7777, 10, 1600, NTPTimeStamp(3899999990u, 0x40000000u), 160, 1, &blk, 0, nullptr);
  return b.GetPacketSize();
}

// The middle 32 bits of NTP time wrap every 65536 s: a report whose SR
// went out before the wrap and came back after it gives the same round
// trip; a block claiming more delay than has passed gives 0.
TEST_F(Stack, RoundTripAcrossTheWrapOfTheMiddleBits) {
  // Round trip is A - LSR - DLSR in units of 1/65536 s. In the first row 0x18000 - 0x8000 =
  // 0x10000, or 1000 ms; in the third 0x30000 - 0x18000 = 0x18000, or 1500 ms. Clearing the low 16
  // bits of the seconds puts the arrival just after the wrap.
  const struct {
    uint32_t arrivalSeconds;
    uint32_t arrivalFraction;
    uint32_t lsrBefore;  // LSR = A - this
    uint32_t dlsr;
    int32_t rtt;
  } cases[] = {
      {3900000000u, 0, 0x18000, 0x8000, 1000},
      {3900000000u & ~0xFFFFu, 0x20000000u, 0x18000, 0x8000, 1000},  // A = 0x2000, LSR past the wrap
      {3900000000u & ~0xFFFFu, 0, 0x30000, 0x18000, 1500},  // A = 0
      {3900000000u, 0, 0x8000, 0x10000, 0},  // DLSR beyond the arrival
  };
  for (const auto& c : cases) {
    // A new stack for each case, so receiver 0 comes from this case's report alone.
    RTCPStack fresh{hops};
    char buf[128];
    NTPTimeStamp arrival(c.arrivalSeconds, c.arrivalFraction);
    const uint32_t a = arrival.Middle();
    // The unsigned subtraction wraps on purpose: 0x2000 - 0x18000 gives 0xFFFEA000, an LSR from
    // before the wrap.
    const unsigned long n = FarEndReport(buf, sizeof buf, a - c.lsrBefore, c.dlsr);
    ASSERT_EQ(fresh.ProcessPacket(buf, n, arrival), 0);
    RTCPStack::ReceiverInfo ri;
    ASSERT_EQ(fresh.GetReceiverInfo(0, ri), 0);
    EXPECT_EQ(ri.roundTripTime, c.rtt) << std::hex << a;
  }
}

TEST_F(Stack, ReceivedReportsGiveRoundTripAndLsr) {
  char buf[128];
  // LSR 1.5 s and DLSR 0.5 s before the arrival: a round trip of 1 s.
  NTPTimeStamp arrival(3900000000u, 0);
  const uint32_t a = arrival.Middle();
  const unsigned long n = FarEndReport(buf, sizeof buf, a - 0x18000, 0x8000);
  ASSERT_EQ(stack.ProcessPacket(buf, n, arrival), 0);
  ASSERT_EQ(stack.GetSenderCount(), 1u);
  ASSERT_EQ(stack.GetReceiverCount(), 1u);
  RTCPStack::ReceiverInfo ri;
  ASSERT_EQ(stack.GetReceiverInfo(0, ri), 0);
  EXPECT_EQ(ri.roundTripTime, 1000);
  // One receiver is known, so index 1 is already past the end.
  EXPECT_EQ(stack.GetReceiverInfo(1, ri), RTCPStack::kNotFound);

  // Our next report: LSR the far end's SR, DLSR the time since it came.
  gNow = NTPTimeStamp(3900000002u, 0);
  RTPReceiverInfo r = Rx(1, 10, 10);
  // Passing sender figures makes the report an SR. With a null pointer, as in the tests below, it
  // is an RR.
  RTPSenderInfo s{50, 8000, 4000};
  ASSERT_EQ(stack.ConstructRTCPPacket(&s, &r, builder), 0);
  // The clock now stands two seconds after the arrival given to ProcessPacket, and 2 << 16 is that
  // time in DLSR units.
  EXPECT_EQ(r.dlsr, 2u << 16);
  RTCPIterator it;
  ASSERT_EQ(it.Parse(builder.GetPacket(), builder.GetPacketSize(), false), 0);
  ASSERT_EQ(it.Type(), kRTCP_SR);
  unsigned long ssrc = 0;
  RTCPReceiverBlock b;
  ASSERT_EQ(it.GetNextReceiverReport(ssrc, b), 0);
  // LSR repeats the far end's own NTP time from its SR, not the time at which we received it.
  EXPECT_EQ(b.lsr, NTPTimeStamp(3899999990u, 0x40000000u).Middle());
  EXPECT_EQ(b.dlsr, 2u << 16);

  // Invalid bytes are refused and nothing is stored.
  buf[2] = 0x7F;
  // The changed byte is the high half of the first length field. It becomes 0x7F03 and claims
  // 130064 bytes, far more than n.
  EXPECT_EQ(stack.ProcessPacket(buf, n, arrival), RTCPStack::kInvalidPacket);
}

TEST_F(Stack, LegacyAppSubtypesAndMetricReports) {
  // One reporting interval: whether a far-end report arrives first, the payload type in use, and
  // the subtype expected in the first APP packet.
  struct Round {
    bool rtt;
    int payload;
    unsigned long subtype;
  };
  // Subtype 3 appears in the first report and again when the payload type becomes 8, where it
  // takes precedence over the round trip. Otherwise the subtype is 1 without a round trip and 2
  // with one.
  const Round rounds[] = {{false, 0, 3}, {false, 0, 1}, {true, 0, 2}, {true, 8, 3}, {true, 8, 2}};
  char far[128];
  NTPTimeStamp arrival(3900000000u, 0);
  hops.finished = true;
  for (const Round& round : rounds) {
    SCOPED_TRACE(static_cast<int>(&round - rounds));
    if (round.rtt) {
      // 0x1000 - 0x800 leaves 0x800 units, about 31 ms, so the stack has a round trip above zero.
      const unsigned long n = FarEndReport(far, sizeof far, arrival.Middle() - 0x1000, 0x800);
      ASSERT_EQ(stack.ProcessPacket(far, n, arrival), 0);
    }
    stack.rtpPayloadType(round.payload);
    RTPReceiverInfo r = Rx(1, 10, 10);
    ASSERT_EQ(stack.ConstructRTCPPacket(nullptr, &r, builder), 0);
    ASSERT_EQ(stack.ConstructAppPacket(nullptr, &r, builder), 0);
    RTCPIterator it;
    ASSERT_EQ(it.Parse(builder.GetPacket(), builder.GetPacketSize(), false), 0);
    int types[8] = {};
    unsigned long subtypes[8] = {};
    int n = 0;
    // Parse already stands on the first packet, so it is handled before NextPacket is called. The
    // bound of 8 keeps n within both arrays.
    do {
      types[n] = it.Type();
      if (types[n] == kRTCP_APP) {
        unsigned long ssrc = 0, len = 0;
        char name[4];
        const unsigned char* data = nullptr;
        ASSERT_EQ(it.GetAppData(ssrc, subtypes[n], name, data, len), 0);
        EXPECT_EQ(std::string(name, 4), "-OX-");
      }
      ++n;
    } while (it.NextPacket() == 0 && n < 8);
    // The pointer difference is the index of the round. Rounds 0 to 2 carry an extra APP packet of
    // subtype 5 after the RR, the SDES and two other APP packets.
    const bool changed = &round - rounds < 3;  // three reports after the change
    ASSERT_EQ(n, changed ? 5 : 4);
    EXPECT_EQ(types[0], kRTCP_RR);
    EXPECT_EQ(types[1], kRTCP_SDES);
    EXPECT_EQ(subtypes[2], round.subtype);
    EXPECT_EQ(subtypes[3], 4u);
    if (changed) {
      EXPECT_EQ(subtypes[4], 5u);
    }
  }
  EXPECT_EQ(hops.cancels, 1) << "a finished traceroute is read once";
  // Five rounds give a count of five, so the APP packets appended to each report do not add to it.
  EXPECT_EQ(stack.GetPacketCount(), 5u);
}

TEST_F(Stack, TeardownReportWithBye) {
  ASSERT_EQ(stack.ConstructRTCPPacket(nullptr, nullptr, builder), 0);
  ASSERT_EQ(stack.AddByePacket(builder, "Teardown"), 0);
  // The RR without blocks is 8 bytes. The SDES has 8 bytes of header and SSRC, items of 16, 6 and
  // 9 bytes, and one zero byte, 40 in all. The BYE with its reason is 20.
  EXPECT_EQ(builder.GetPacketSize(), 8u + 40 + 20);
  RTCPIterator it;
  ASSERT_EQ(it.Parse(builder.GetPacket(), builder.GetPacketSize(), false), 0);
  // The first step reaches the SDES and the second the BYE, which has to come last.
  it.NextPacket();
  ASSERT_EQ(it.NextPacket(), 0);
  EXPECT_EQ(it.Type(), kRTCP_BYE);
}

}  // namespace
