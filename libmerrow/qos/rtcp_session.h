// The RTCP side of the handset's one call: the configuration and addresses
// copied at call set-up, the RTCP sockets, the RTCP stack, the report and
// traceroute timers, and the measure of the received RTP stream.
// Addresses in network order (as the socket layer gives them), ports in
// host order.
#pragma once

#include <atomic>
#include <cstdint>

#include "libmerrow/qos/qos_timer.h"
#include "libmerrow/qos/qos_traceroute.h"
#include "libmerrow/rtcp/rtcp_controller.h"
#include "libmerrow/rtcp/rtcp_stack.h"
#include "libmerrow/rtcp/rtp_measure.h"

class QosSession {
 public:
  virtual bool IsValid() const = 0;
  virtual void Reset() = 0;

 protected:
  ~QosSession() = default;
};

// The first traceroute of a call, and the period of the next ones.
inline constexpr int kTracerouteDelayMs = 10000;

class RTCPSession : public QosSession {
 public:
  explicit RTCPSession(QosTraceroute& traceroute);
  virtual ~RTCPSession();
  RTCPSession(const RTCPSession&) = delete;
  // Copies the far end only.
  RTCPSession& operator=(const RTCPSession& other);
  bool operator==(const RTCPSession& other) const;

  // (far end's address in network order, its RTP port, the local RTP port)
  void TakeConfigSnapshot(unsigned long remoteAddr, unsigned short remoteRtpPort,
                          unsigned short localRtpPort);
  // Per received RTP packet of at least 12 bytes, on the media thread.
  int FilterHook(int tos, int ttl, unsigned long arrival, const unsigned char* packet);

  void ScheduleRTCPDueTimer();
  void CancelRTCPDueTimer();
  void startTraceroute(long callId);

  int SendToEndPoint(const char* data, int length);
  int SendToMonitor(const char* data, int length);
  void SetRTCPSocketDSCP(int dscp);

  bool IsValid() const override;
  void Reset() override;

  unsigned long GetLocalIpAddress() const { return local_addr_; }
  unsigned short GetLocalIpPort() const { return local_port_; }
  unsigned long GetRemoteIpAddress() const { return remote_addr_.load(); }
  unsigned short GetRemoteIpPort() const { return remote_port_.load(); }
  bool IsRTCPMonitoringEnabled() const { return monitoring_; }
  unsigned long GetMonitorAddr() const { return monitor_addr_; }
  unsigned short GetMonitorPort() const { return monitor_port_; }
  unsigned long GetCallSvrAddr() const { return callsvr_addr_; }
  unsigned short GetCallSvrPort() const { return callsvr_port_; }
  unsigned GetRTCPInterval() const { return interval_; }
  int GetBearerDSCP() const { return bearer_dscp_; }
  uint8_t GetTTL() const { return measure_.GetTTL(); }
  uint8_t GetDSCP() const { return measure_.GetDSCP(); }
  uint8_t Get8021Priority() const { return priority_8021p_; }
  uint16_t Get8021VlanId() const { return vlan_id_; }
  uint32_t GetRTPJitter() const { return measure_.GetRTPJitter(); }
  uint32_t GetMaxRTPJitter() const { return measure_.GetMaxRTPJitter(); }
  void ResetMaxRTPJitter() { measure_.ResetMaxRTPJitter(); }
  RTCPStack& GetRTCPStack() { return stack_; }
  RTCPController& Controller() { return controller_; }
  QosTimerEvent& ReportTimer() { return report_timer_; }
  QosTimerEvent& TracerouteTimer() { return traceroute_timer_; }
  unsigned long& AudioSessionId() { return audio_session_id_; }
  static long CallId() { return ourCallId.load(); }

 private:
  RTPStreamMeasure measure_;
  uint8_t priority_8021p_ = 255;
  uint16_t vlan_id_ = 0xFFFF;
  std::atomic<unsigned long> remote_addr_{0};
  std::atomic<unsigned short> remote_port_{0};
  unsigned long local_addr_ = 0;
  unsigned short local_port_ = 0;
  RTCPController controller_;
  RTCPStack stack_;
  QosTimerEvent report_timer_;
  QosTimerEvent traceroute_timer_;
  unsigned long audio_session_id_ = 0;
  bool monitoring_ = false;
  unsigned long callsvr_addr_ = 0;
  unsigned short callsvr_port_ = 0;
  unsigned long monitor_addr_ = 0;
  unsigned short monitor_port_ = 0;
  unsigned interval_ = 0;
  int bearer_dscp_ = 0;
  int bearer_8021p_ = 0;
  bool enable_q8021q_ = false;
  int bearer_8021_ = 0;
  QosTraceroute& traceroute_;

  static std::atomic<long> ourCallId;
};
