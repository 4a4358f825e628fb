/*
 * Keeps what RTCP needs for one call and ties the sockets, timers, traceroute and stream measure
 * together. TakeConfigSnapshot fills it at set-up, opens the sockets and arms the traceroute
 * timer; the report timer gets its message there but starts with ScheduleRTCPDueTimer. Both timers
 * just post messages to tQos, which comes back into this object to act. The far end's address and
 * port are atomics because the media thread tests them through IsValid before it measures, and
 * Reset clears them to end the call.
 */
#include "libmerrow/qos/rtcp_session.h"

#include <arpa/inet.h>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/rtcp/qos_log.h"
#include "libmerrow/rtcp/qos_messages.h"

// Pre-incremented, so the first call gets 1; QosTraceroute uses 0 for no request.
std::atomic<long> RTCPSession::ourCallId{0};

RTCPSession::RTCPSession(QosTraceroute& traceroute)
    : stack_(traceroute), traceroute_(traceroute) {}

// Reset leaves the report timer alone, so its own destructor stops that thread.
RTCPSession::~RTCPSession() {
  Reset();
  stack_.Reset();
}

// Afterwards the two sessions compare equal, though sockets, timers and settings stay as they
// were.
RTCPSession& RTCPSession::operator=(const RTCPSession& other) {
  remote_addr_.store(other.remote_addr_.load());
  remote_port_.store(other.remote_port_.load());
  return *this;
}

bool RTCPSession::operator==(const RTCPSession& other) const {
  return remote_addr_.load() == other.remote_addr_.load() &&
         remote_port_.load() == other.remote_port_.load();
}

bool RTCPSession::IsValid() const { return remote_addr_.load() != 0 && remote_port_.load() != 0; }

void RTCPSession::TakeConfigSnapshot(unsigned long remoteAddr, unsigned short remoteRtpPort,
                                     unsigned short localRtpPort) {
  const long callId = ourCallId.fetch_add(1) + 1;
  // RTCP uses the port after RTP's: local RTP port 5004 gives 5005. The far end's port is derived
  // in the same way.
  local_port_ = static_cast<unsigned short>(localRtpPort + 1);
  unsigned long local = 0;
  mHAL_ras_getLocalAddress(&local);
  local_addr_ = local;

  const QosConfig* cfg = QosConfig::Instance();
  monitoring_ = cfg->IsRTCPMonitoringEnabled();
  // QosConfig holds host order, while addresses here are in network order.
  monitor_addr_ = htonl(cfg->GetMonitorAddress());
  monitor_port_ = static_cast<unsigned short>(cfg->GetMonitorPort());
  const int interval = cfg->GetRTCPInterval();
  // A negative setting would become a huge unsigned value, so it is taken as 0.
  interval_ = interval < 0 ? 0u : static_cast<unsigned>(interval);
  mHAL_ras_getCurrentGKAddress(&callsvr_addr_, &callsvr_port_);
  bearer_dscp_ = mHAL_init_getDSCPaudio();

  qosTimerMessage report{};
  mMSG_LoadMsgHdr(&report.hdr, mtQOS, stQOSRTCPTIMER, 0, 0);
  report.word1 = static_cast<uint32_t>(remoteAddr);
  report.word2 = static_cast<uint32_t>(remoteRtpPort + 1);
  report_timer_.SetMessage(&report);

  // The far end goes last: the media thread measures once it is valid.
  remote_addr_.store(remoteAddr);
  remote_port_.store(static_cast<unsigned short>(remoteRtpPort + 1));

  qosTimerMessage trace{};
  mMSG_LoadMsgHdr(&trace.hdr, mtQOS, stQOSTRACEROUTETIMER, 0, 0);
  // The id lets startTraceroute tell this call's expiries from an earlier call's.
  trace.word1 = static_cast<uint32_t>(callId);
  trace.word2 = 0;
  traceroute_timer_.SetMessage(&trace);
  traceroute_timer_.PrimeMs(kTracerouteDelayMs);
  mQOS_Log(8, "RTCPSession::TakeConfigSnapshot: Scheduling Traceroute timer for %d milliseconds",
           kTracerouteDelayMs);

  // With monitoring off, the controller is opened with address and port 0, whatever is configured.
  const unsigned long monAddr = monitoring_ ? monitor_addr_ : 0;
  const unsigned short monPort = monitoring_ ? monitor_port_ : 0;
  mQOS_Log(8,
           "RTCPSession::TakeConfigSnapshot:\n\t localIpPort=%d\n\t bearerDSCP=%d\n\t "
           "enableQ8021q=%d\n\t bearer8021p=%d\n\t bearer8021=%d\n\t remoteIpAddr=%lx\n\t "
           "remoteIpPort=%d\n\t monitorAddr=%lx\n\t monitorPort=%d",
           local_port_, bearer_dscp_, enable_q8021q_ ? 1 : 0, bearer_8021p_, bearer_8021_,
           static_cast<unsigned long>(ntohl(static_cast<uint32_t>(remoteAddr))),
           remote_port_.load(), static_cast<unsigned long>(ntohl(static_cast<uint32_t>(monAddr))),
           monPort);
  controller_.Open(local_port_, bearer_dscp_, enable_q8021q_, bearer_8021p_, bearer_8021_,
                   static_cast<long>(remoteAddr), remote_port_.load(), static_cast<long>(monAddr),
                   monPort, static_cast<long>(local_addr_));
}

int RTCPSession::FilterHook(int tos, int ttl, unsigned long arrival,
                            const unsigned char* packet) {
  measure_.FilterHook(tos, ttl, arrival, packet);
  return 0;
}

// Draws a new random period on each call. If the timer is already running, the new period applies
// from its next wait.
void RTCPSession::ScheduleRTCPDueTimer() {
  const unsigned long period = RTCPReportPeriodMs(interval_, RTCPRandomDraw());
  mQOS_Log(8, "RTCPSession::ScheduleRTCPDueTimer: Scheduling RTCP timer for %lu milliseconds",
           period);
  report_timer_.PrimeMs(static_cast<int>(period));
}

void RTCPSession::CancelRTCPDueTimer() { report_timer_.Reset(); }

void RTCPSession::startTraceroute(long callId) {
  // Reset can't recall a message already queued. If call 7's expiry is handled after call 8 is set
  // up, 7 differs from 8 and it is dropped.
  if (callId != ourCallId.load()) return;
  // start wants the first octet most significant, hence the conversion from network order.
  traceroute_.start(ntohl(static_cast<uint32_t>(remote_addr_.load())), callId);
}

int RTCPSession::SendToEndPoint(const char* data, int length) {
  return controller_.SendToEndPoint(reinterpret_cast<const unsigned char*>(data), length);
}

int RTCPSession::SendToMonitor(const char* data, int length) {
  // A disabled monitor is not an error: nothing is sent and the result is 0.
  if (!monitoring_) {
    mQOS_Log(8, "RTCPSession::SendToMonitor: SendRTCP, Monitor Disabled");
    return 0;
  }
  return controller_.SendToMonitor(reinterpret_cast<const unsigned char*>(data), length);
}

void RTCPSession::SetRTCPSocketDSCP(int dscp) { controller_.SetDSCP(dscp); }

// The far end is cleared first, so IsValid turns false and later packets are not measured.
// Resetting the traceroute timer joins its thread, so this can't be called from there. The report
// timer is stopped by CancelRTCPDueTimer instead, and the copied settings stay until the next
// snapshot.
void RTCPSession::Reset() {
  remote_addr_.store(0);
  remote_port_.store(0);
  measure_.Reset();
  controller_.Close();
  traceroute_timer_.Reset();
  traceroute_.cancel();
  priority_8021p_ = 255;
  vlan_id_ = 0xFFFF;
}
