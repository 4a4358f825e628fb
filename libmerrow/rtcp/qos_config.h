// The QoS settings: RTCP and its monitor from the call server's
// registration, the RSVP values, the best-effort DSCP, and the RTP
// override the audio task reads. Written by tQos only, read by tQos and the
// audio task: every setting is atomic. One instance for the run; Destroy
// returns it to its defaults.
#pragma once

#include <atomic>
#include <cstdint>

class QosConfig {
 public:
  static QosConfig* Instance();
  static void Destroy();

  void SetBBEDSCP(int v) { bbe_dscp_.store(v); }
  int GetBBEDSCP() const { return bbe_dscp_.load(); }
  void SetRTCPEnabled(bool v) { rtcp_enabled_.store(v); }
  bool IsRTCPEnabled() const { return rtcp_enabled_.load(); }
  void SetRTCPMonitoringEnabled(bool v) { monitoring_.store(v); }
  bool IsRTCPMonitoringEnabled() const { return monitoring_.load(); }
  // First octet most significant.
  void SetMonitorAddress(uint32_t v) { monitor_addr_.store(v); }
  uint32_t GetMonitorAddress() const { return monitor_addr_.load(); }
  void SetMonitorPort(int v) { monitor_port_.store(v); }
  int GetMonitorPort() const { return monitor_port_.load(); }
  // Seconds.
  void SetRTCPInterval(int v) { rtcp_interval_.store(v); }
  int GetRTCPInterval() const { return rtcp_interval_.load(); }
  void SetRSVPEnabled(bool v) { rsvp_enabled_.store(v); }
  bool IsRSVPEnabled() const { return rsvp_enabled_.load(); }
  void SetRSVPGuaranteed(bool v) { rsvp_guaranteed_.store(v); }
  bool IsRSVPGuaranteed() const { return rsvp_guaranteed_.load(); }
  void SetRetryRSVPOnFailure(bool v) { rsvp_retry_.store(v); }
  bool IsRetryRSVPOnFailure() const { return rsvp_retry_.load(); }
  // The refresh interval R: minimum R/2, maximum 3R/2, time-out 21R/4.
  void SetDefaultRSVPInterval(int r);
  int GetDefaultRSVPInterval() const { return rsvp_default_.load(); }
  // A draw between the minimum and the maximum.
  int GetRSVPInterval() const;
  int GetRSVPTimeout() const { return rsvp_timeout_.load(); }
  static int CalculateTimeoutInterval(int r) { return 21 * r / 4; }

  bool IsRTPOvrRideEnabled() const { return ovr_enabled_.load(); }
  int GetRTPOvrRideLocalPort() const { return ovr_local_port_.load(); }
  uint32_t GetRTPOvrRideRemoteAddr() const { return ovr_remote_addr_.load(); }  // network order
  int GetRTPOvrRideRemotePort() const { return ovr_remote_port_.load(); }

 private:
  QosConfig() { Defaults(); }
  void Defaults();

  std::atomic<int> bbe_dscp_{0};
  std::atomic<bool> rtcp_enabled_{false};
  std::atomic<bool> monitoring_{false};
  std::atomic<uint32_t> monitor_addr_{0};
  std::atomic<int> monitor_port_{0};
  std::atomic<int> rtcp_interval_{0};
  std::atomic<bool> rsvp_enabled_{false};
  std::atomic<bool> rsvp_guaranteed_{false};
  std::atomic<bool> rsvp_retry_{false};
  std::atomic<int> rsvp_default_{0};
  std::atomic<int> rsvp_min_{0};
  std::atomic<int> rsvp_max_{0};
  std::atomic<int> rsvp_timeout_{0};
  std::atomic<bool> ovr_enabled_{false};
  std::atomic<int> ovr_local_port_{0};
  std::atomic<uint32_t> ovr_remote_addr_{0};
  std::atomic<int> ovr_remote_port_{0};
};

// Defaults.
inline constexpr int kQosDefaultBBEDSCP = 40;
inline constexpr int kQosDefaultRTCPIntervalSec = 5;
inline constexpr int kQosDefaultRSVPIntervalSec = 30;
