// What the RTCP session measures of the received RTP stream packet by
// packet (the RFC 3550 interarrival jitter, kept scaled by 16, and the TTL
// and TOS of the last packet), and the randomised report period. The
// measurement runs on the media receive thread and is read by tQos, so
// every field is atomic.
#pragma once

#include <atomic>
#include <cstdint>

class RTPStreamMeasure {
 public:
  // (TOS byte, TTL, arrival in 1/8 ms, the RTP packet of at least 12 bytes)
  void FilterHook(int tos, int ttl, unsigned long arrival, const unsigned char* packet);
  void CalculateRTPJitter(unsigned long arrival, unsigned long timestamp);
  void Reset();

  // In RTP timestamp units.
  uint32_t GetRTPJitter() const { return jitter_.load() >> 4; }
  uint32_t GetMaxRTPJitter() const { return max_jitter_.load() >> 4; }
  void ResetMaxRTPJitter() { max_jitter_.store(0); }
  uint8_t GetTTL() const { return ttl_.load(); }
  uint8_t GetDSCP() const { return tos_.load(); }
  uint32_t SSRC() const { return ssrc_.load(); }
  bool SSRCKnown() const { return ssrc_known_.load(); }

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<uint32_t> jitter_{0};
  std::atomic<uint32_t> max_jitter_{0};
  std::atomic<int32_t> transit_{0};
  std::atomic<uint8_t> ttl_{0};
  std::atomic<uint8_t> tos_{0};
  std::atomic<uint32_t> ssrc_{0};
  std::atomic<bool> ssrc_known_{false};
};

// Intervals above this many seconds act as it.
inline constexpr unsigned kRTCPMaxIntervalSec = 200;
// No report period is shorter.
inline constexpr unsigned kRTCPMinPeriodMs = 1000;

// The period to the next report for an interval in seconds and a draw in
// [0, 1]: 0.5 to 1.5 times the interval in steps of 10 ms, at least 1 s.
unsigned long RTCPReportPeriodMs(unsigned intervalSec, double draw);
// A draw in [0, 1] from the kernel's random generator.
double RTCPRandomDraw();
