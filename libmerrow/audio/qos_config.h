// The QoS monitor's configuration as the media sessions read it: its RTP
// override (fixed ports and far-end address). Until the QoS monitor keeps
// a configuration, there is none (Instance is null) and the override is off.
#pragma once

#include <cstdint>

class QosConfig {
 public:
  static const QosConfig* Instance() { return nullptr; }
  bool IsRTPOvrRideEnabled() const { return false; }
  int GetRTPOvrRideLocalPort() const { return 0; }
  uint32_t GetRTPOvrRideRemoteAddr() const { return 0; }  // network order
  int GetRTPOvrRideRemotePort() const { return 0; }
};
