/*
 * Measures jitter, TTL and TOS of a received RTP stream and computes the randomised time between
 * RTCP reports. FilterHook takes the packets one by one, restarts the figures when the SSRC
 * changes and feeds CalculateRTPJitter. RTCPRandomDraw supplies the draw that RTCPReportPeriodMs
 * spreads the interval with.
 */
#include "libmerrow/rtcp/rtp_measure.h"

#include "libmerrow/rtcp/qos_log.h"
#include "platform/os/os.h"

void RTPStreamMeasure::FilterHook(int tos, int ttl, unsigned long arrival,
                                  const unsigned char* packet) {
  const uint32_t ssrc = (uint32_t{packet[8]} << 24) | (uint32_t{packet[9]} << 16) |
                        (uint32_t{packet[10]} << 8) | packet[11];
  if (!ssrc_known_.load() || ssrc != ssrc_.load()) {
    // The SSRC is stored before the flag, so a reader that sees the flag set for the first time
    // also finds the SSRC. transit_ needs no reset, because the first packet only replaces it.
    ssrc_.store(ssrc);
    ssrc_known_.store(true);
    count_.store(0);
    jitter_.store(0);
    max_jitter_.store(0);
  }
  const uint32_t ts = (uint32_t{packet[4]} << 24) | (uint32_t{packet[5]} << 16) |
                      (uint32_t{packet[6]} << 8) | packet[7];
  CalculateRTPJitter(arrival, ts);
  ttl_.store(static_cast<uint8_t>(ttl));
  tos_.store(static_cast<uint8_t>(tos));
}

void RTPStreamMeasure::CalculateRTPJitter(unsigned long arrival, unsigned long timestamp) {
  const uint32_t count = count_.load() + 1;
  count_.store(count);
  // The clocks have an unknown offset, which cancels out when two transit times are subtracted.
  const int32_t transit = static_cast<int32_t>(static_cast<uint32_t>(arrival) -
                                               static_cast<uint32_t>(timestamp));
  uint32_t jitter = jitter_.load();
  if (count > 1) {
    const int64_t diff = static_cast<int64_t>(transit) - transit_.load();
    const uint32_t d = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    // Jitter is kept times 16, with 8 added for rounding. From 0, a difference of 160 gives 160,
    // read as 10; a following difference of 0 gives 160 - 10 = 150, read as 9.
    jitter = jitter + d - ((jitter + 8) >> 4);
    jitter_.store(jitter);
  }
  transit_.store(transit);
  if (jitter > max_jitter_.load()) max_jitter_.store(jitter);
  if (count % 100 == 0) {
    mQOS_Log(8, "RTCPSession::CalculateRTPJitter: arr=%lu pkt=%lu. rtpJitter=%lu", arrival,
             timestamp, static_cast<unsigned long>(jitter));
  }
}

void RTPStreamMeasure::Reset() {
  ssrc_.store(0);
  ssrc_known_.store(false);
  count_.store(0);
  transit_.store(0);
  jitter_.store(0);
  max_jitter_.store(0);
  ttl_.store(0);
  tos_.store(0);
}

unsigned long RTCPReportPeriodMs(unsigned intervalSec, double draw) {
  const unsigned i = intervalSec >= kRTCPMaxIntervalSec ? kRTCPMaxIntervalSec : intervalSec;
  if (draw < 0) draw = 0;
  if (draw > 1) draw = 1;
  // Interval 5 and draw 0.25 give 100 * 5 * 0.75 = 375, so 3750 ms. Interval 0 ends at the
  // minimum.
  const auto period = static_cast<unsigned long>(
      10 * static_cast<unsigned long>(100.0 * i * (0.5 + draw)));
  return period < kRTCPMinPeriodMs ? kRTCPMinPeriodMs : period;
}

double RTCPRandomDraw() {
  uint32_t v = 0;
  // Without random bytes, 0.5 yields the plain interval.
  if (!plat::os::RandomBytes(&v, sizeof v)) return 0.5;
  return v / 4294967295.0;
}
