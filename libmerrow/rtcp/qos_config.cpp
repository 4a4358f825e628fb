/*
 * Holds the process-wide QoS settings, sets their defaults and derives the RSVP timing from one
 * interval.
 */
#include "libmerrow/rtcp/qos_config.h"

#include "platform/os/os.h"

QosConfig* QosConfig::Instance() {
  static QosConfig config;
  return &config;
}

// Frees nothing: pointers from Instance() stay valid.
void QosConfig::Destroy() { Instance()->Defaults(); }

void QosConfig::Defaults() {
  bbe_dscp_.store(kQosDefaultBBEDSCP);
  rtcp_enabled_.store(false);
  monitoring_.store(false);
  monitor_addr_.store(0);
  monitor_port_.store(0);
  rtcp_interval_.store(kQosDefaultRTCPIntervalSec);
  rsvp_enabled_.store(false);
  rsvp_guaranteed_.store(false);
  rsvp_retry_.store(false);
  SetDefaultRSVPInterval(kQosDefaultRSVPIntervalSec);
  ovr_enabled_.store(false);
  ovr_local_port_.store(0);
  ovr_remote_addr_.store(0);
  ovr_remote_port_.store(0);
}

// For r = 30: minimum 15, maximum 45, time-out 630 / 4 = 157.
void QosConfig::SetDefaultRSVPInterval(int r) {
  rsvp_default_.store(r);
  rsvp_min_.store(r / 2);
  rsvp_max_.store(r * 3 / 2);
  rsvp_timeout_.store(CalculateTimeoutInterval(r));
}

int QosConfig::GetRSVPInterval() const {
  const int lo = rsvp_min_.load();
  // The + 1 includes the maximum: 15 to 45 spans 31 values. Without random bytes the minimum is
  // used.
  const int span = rsvp_max_.load() - lo + 1;
  if (span <= 1) return lo;
  uint32_t v = 0;
  if (!plat::os::RandomBytes(&v, sizeof v)) return lo;
  return lo + static_cast<int>(v % static_cast<uint32_t>(span));
}
