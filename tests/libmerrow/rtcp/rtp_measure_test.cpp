// The measure of the received RTP stream and the report period.
#include <gtest/gtest.h>

#include <set>

#include "libmerrow/rtcp/rtp_measure.h"

namespace {

void Rtp(unsigned char* p, uint32_t ts, uint32_t ssrc) {
  p[0] = 0x80;
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<unsigned char>(ts >> (24 - 8 * i));
    p[8 + i] = static_cast<unsigned char>(ssrc >> (24 - 8 * i));
  }
}

TEST(RtpMeasure, JitterPaceDelayAndSsrcChange) {
  RTPStreamMeasure m;
  unsigned char p[12] = {};
  // At the clock's pace (160 units every 20 ms): no jitter.
  for (uint32_t n = 0; n < 50; ++n) {
    Rtp(p, 1000 + 160 * n, 7);
    m.FilterHook(0xB8, 63, 5000 + 160 * n, p);
  }
  EXPECT_EQ(m.GetRTPJitter(), 0u);
  EXPECT_EQ(m.GetTTL(), 63);
  EXPECT_EQ(m.GetDSCP(), 0xB8);
  // One packet 10 ms late (80 units): the scaled jitter rises by 80.
  Rtp(p, 1000 + 160 * 50, 7);
  m.FilterHook(0, 64, 5000 + 160 * 50 + 80, p);
  EXPECT_EQ(m.GetRTPJitter(), 80u >> 4);
  EXPECT_EQ(m.GetMaxRTPJitter(), 80u >> 4);
  // A new SSRC restarts from 0; its first packet only sets the transit.
  Rtp(p, 999999, 8);
  m.FilterHook(0, 64, 7, p);
  EXPECT_EQ(m.GetRTPJitter(), 0u);
  EXPECT_EQ(m.GetMaxRTPJitter(), 0u);
  EXPECT_EQ(m.SSRC(), 8u);
  Rtp(p, 999999 + 160, 8);
  m.FilterHook(0, 64, 7 + 160 + 320, p);
  EXPECT_EQ(m.GetRTPJitter(), 320u >> 4);
  m.ResetMaxRTPJitter();
  EXPECT_EQ(m.GetMaxRTPJitter(), 0u);
}

TEST(RtpMeasure, ReportPeriodOverManyDraws) {
  std::set<unsigned long> seen;
  for (int i = 0; i < 5000; ++i) {
    const unsigned long ms = RTCPReportPeriodMs(5, RTCPRandomDraw());
    ASSERT_GE(ms, 2500u);
    ASSERT_LE(ms, 7500u);
    ASSERT_EQ(ms % 10, 0u);
    seen.insert(ms);
  }
  EXPECT_GT(seen.size(), 300u) << "the draws spread over the range";
  EXPECT_EQ(RTCPReportPeriodMs(5, 0.0), 2500u);
  EXPECT_EQ(RTCPReportPeriodMs(5, 1.0), 7500u);
  EXPECT_EQ(RTCPReportPeriodMs(500, 1.0), 300000u) << "intervals above 200 s act as 200";
  EXPECT_EQ(RTCPReportPeriodMs(0, 0.7), 1000u) << "never faster than one report a second";
  EXPECT_EQ(RTCPReportPeriodMs(1, 0.0), 1000u);
}

}  // namespace
