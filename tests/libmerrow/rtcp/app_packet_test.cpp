// The vendor APP reports of subtypes 4 and 5: layouts, presence mask and
// the rules that decide which metrics travel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libmerrow/rtcp/app_packet.h"

namespace {

uint32_t Word(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

struct Packed {
  int bytes;
  uint32_t mask;
  std::vector<unsigned char> body;  // the metric area
};

Packed Pack(AppPacket& p) {
  char buf[512] = {};
  Packed out{p.pack(buf, sizeof buf), 0, {}};
  if (out.bytes >= 20) {
    out.mask = Word(buf + 16);
    out.body.assign(buf + 20, buf + out.bytes);
    EXPECT_EQ(static_cast<unsigned char>(buf[1]), 204);
    EXPECT_EQ(((static_cast<unsigned char>(buf[2]) << 8) | static_cast<unsigned char>(buf[3])) + 1,
              out.bytes / 4);
    EXPECT_EQ(std::string(buf + 8, 4), "-OX-");
  }
  return out;
}

void SetAllOnce(RTPStatsAppPacket& p) {
  p.receivedRTPPackets(1);
  p.receivedRTPOctets(2);
  p.roundTripTime(3);
  p.jitterBufferDelay(4);
  p.largestSequenceJump(5);
  p.largestSequenceFall(6);
  p.rsvpReceiverStatus(7);
  p.maximumJitter(8);
  p.jitterBufferUnderruns(9);
  p.jitterBufferOverruns(10);
  p.sequenceJumpInstances(11);
  p.sequenceFallInstances(12);
  p.remoteIpAddr(0x7F000003, 5005);
  p.rtpPayloadType(0);
  p.frameSize(20);
}

TEST(AppPacket, Subtype4ReportsByRule) {
  struct Case {
    const char* name;
    int report;        // 1-based report number to inspect
    bool refresh;      // counters set before every report
    uint32_t mask;
    int bytes;
  };
  // Everything but the echo tail and silence suppression is set before the
  // first report; the counters, address, payload type and frame size again
  // before each report when `refresh`, as the RTCP stack does.
  const Case cases[] = {
      {"first report", 1, true, 0xFFF7F000, 64},
      {"third report still carries changed values", 3, true, 0xFFF7F000, 64},
      {"fourth report: changed values stop", 4, true, 0xFFF00000, 52},
      {"tenth report: periodic values in full", 10, true, 0xFFF70000, 60},
      {"fourth report without refresh", 4, false, 0x00000000, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RTPStatsAppPacket p(3, 10);
    p.ssrc(0x11);
    p.csrc(0x22);
    SetAllOnce(p);
    p.timeToLive(64);
    p.dscp(46);
    p.ethernet8021D(0xA005);
    p.mediaEncryption(1);
    Packed got{};
    for (int n = 1; n <= c.report; ++n) {
      if (n > 1 && c.refresh) SetAllOnce(p);
      got = Pack(p);
    }
    EXPECT_EQ(got.mask, c.mask);
    EXPECT_EQ(got.bytes, c.bytes);
  }
}

TEST(AppPacket, UnalignedValuesAndPadding) {
  RTPStatsAppPacket p(3, 10);
  p.receivedRTPPackets(0x01020304);
  p.roundTripTime(0x0506);
  const Packed got = Pack(p);
  EXPECT_EQ(got.bytes, 28);
  EXPECT_EQ(got.mask, 0xA0000000u);
  EXPECT_EQ(got.body, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 0, 0}));
  // A round-trip time not refreshed is absent although it had a value.
  p.receivedRTPPackets(1);
  EXPECT_EQ(Pack(p).mask, 0x80000000u);
}

TEST(AppPacket, PackDataRoomAndTooSmallBuffers) {
  char b[4] = {9, 9, 9, 9};
  EXPECT_EQ(packData(b, 3, static_cast<unsigned long>(1)), -1);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(packData(b, 2, static_cast<unsigned short>(0x0102)), 2);
  EXPECT_EQ(b[0], 1);
  RTPStatsAppPacket p(3, 10);
  p.receivedRTPPackets(1);
  char small[22];
  EXPECT_EQ(p.pack(small, sizeof small), -1);
}

TEST(AppPacket, Subtype5GatekeeperAndHops) {
  IPMetricsAppPacket p(3, 10);
  EXPECT_EQ(Pack(p).bytes, 0) << "nothing known, nothing sent";
  p.ssrc(1);
  p.gatekeeperIpAddr(0x7F000001);
  const unsigned long addrs[2] = {0x0A000001, 0x0A000002};
  const unsigned short rtts[2] = {3, 7};
  p.tracerouteData(2, addrs, rtts);
  Packed got = Pack(p);
  EXPECT_EQ(got.mask, 0xE0000000u);
  EXPECT_EQ(got.body, (std::vector<unsigned char>{0x7F, 0, 0, 1, 2, 10, 0, 0, 1, 0, 3, 10, 0, 0, 2, 0, 7, 0, 0, 0}));
  Pack(p);
  Pack(p);
  EXPECT_EQ(Pack(p).bytes, 0) << "three packets after a change";
  // The same hop count again is no change; a new gatekeeper goes alone.
  p.tracerouteData(2, addrs, rtts);
  p.gatekeeperIpAddr(0x7F000009);
  got = Pack(p);
  EXPECT_EQ(got.mask, 0x80000000u);
  EXPECT_EQ(got.bytes, 24);
  // More than 30 hops are cut to 30.
  std::vector<unsigned long> many(40, 0x01020304);
  std::vector<unsigned short> delays(40, 5);
  p.tracerouteData(40, many.data(), delays.data());
  got = Pack(p);
  EXPECT_EQ(got.body[4], 30);
  EXPECT_EQ(got.bytes, 20 + 4 + 1 + 30 * 6 + 3);
}

}  // namespace
