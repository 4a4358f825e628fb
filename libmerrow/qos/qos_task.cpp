/*
 * Runs the loop that takes QoS messages off the queue one at a time. Settings messages are written
 * into the shared QosConfig, and whatever the builder recognises becomes an event that is handled
 * and deleted before the next receive, so events never overlap. A call copies the settings at
 * set-up through RTCPSession::TakeConfigSnapshot, so a later change does not alter that copy. The
 * media path enters separately through QosFilterHook, on its own thread, and shares the session
 * with the loop. The debug commands just store trace levels that other threads read.
 */
#include "libmerrow/qos/qos_task.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/qos/qos_events.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/rtcp/qos_log.h"
#include "libmerrow/shell/cmd_shell.h"

namespace {

// RTP's fixed header.
constexpr int kRtpHeaderSize = 12;
// Bits of the flags word in mQOS_ConfigMsg. Each one guards a read at a fixed byte offset at the
// end of ApplyConfig.
constexpr uint32_t kBitRSVPEnable = 0x010;
constexpr uint32_t kBitRSVPGuaranteed = 0x020;
constexpr uint32_t kBitRSVPInterval = 0x040;
constexpr uint32_t kBitRSVPRetry = 0x080;

// Carries the loop's result, since tQos itself returns null. It is also 0 before the task has
// ended, so 0 alone does not prove a shutdown.
std::atomic<int> g_result{0};

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

// Changes just the settings whose flag bit is set and leaves the rest as they were. The caller
// must have checked that a whole mQOS_ConfigMsg arrived.
void ApplyConfig(const unsigned char* buf) {
  mQOS_ConfigMsg m;
  memcpy(&m, buf, sizeof m);
  QosConfig* cfg = QosConfig::Instance();
  const uint32_t mask = m.flags;
  if (mask & kQosCfgRtcpControl) {
    // Exactly 1 enables; 0, 2 or another value disables.
    cfg->SetRTCPEnabled(m.rtcpControl == 1);
    mQOS_Log(8, "tQos: RTCP enable: %s", TrueFalse(cfg->IsRTCPEnabled()));
  }
  // With a zero monitor address the enable setting keeps its old value, even if the flag is set.
  if ((mask & kQosCfgRtcpParameters) && m.monitorIp != 0) {
    cfg->SetRTCPMonitoringEnabled(m.monitorPresent == 1);
    mQOS_Log(8, "tQos: RTCP Monitor enable: %s", TrueFalse(cfg->IsRTCPMonitoringEnabled()));
  }
  if (mask & kQosCfgRtcpMonitor) {
    // A zero address keeps the previous one, but the port below is still replaced.
    if (m.monitorIp != 0) {
      cfg->SetMonitorAddress(static_cast<uint32_t>(bcomReverseInt(static_cast<int>(m.monitorIp))));
      in_addr a{};
      a.s_addr = htonl(cfg->GetMonitorAddress());
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &a, text, sizeof text);
      mQOS_Log(8, "tQos: RTCP Monitor Address : %s", text);
    }
    cfg->SetMonitorPort(m.monitorPort);
    mQOS_Log(8, "tQos: RTCP Monitor Port : %d", m.monitorPort);
  }
  if (mask & kQosCfgRtcpFlowrate) {
    // A value above INT_MAX turns negative here, and TakeConfigSnapshot then treats it as 0.
    cfg->SetRTCPInterval(static_cast<int>(m.rtcpFlowrate));
    mQOS_Log(8, "tQos: RTCP Interval : %d", static_cast<int>(m.rtcpFlowrate));
  }
  // The words the RAS layer leaves zero.
  const unsigned char* b = buf;
  if (mask & kBitRSVPEnable) cfg->SetRSVPEnabled(b[44] != 0);
  if (mask & kBitRSVPGuaranteed) cfg->SetRSVPGuaranteed(b[45] != 0);
  if (mask & kBitRSVPInterval) {
    uint32_t r;
    memcpy(&r, b + 48, sizeof r);
    cfg->SetDefaultRSVPInterval(static_cast<int>(r));
  }
  if (mask & kBitRSVPRetry) cfg->SetRetryRSVPOnFailure(b[52] != 0);
  if (mask & kQosCfgBestEffortDscp) cfg->SetBBEDSCP(static_cast<int>(m.bestEffortDscp));
}

}  // namespace

extern "C" {

// Swaps whatever the host's byte order, unlike ntohl: 0x01020304 gives 0x04030201, and a second
// call restores it.
int bcomReverseInt(int value) {
  return static_cast<int>(__builtin_bswap32(static_cast<uint32_t>(value)));
}

int QosFilterHook(int tos, int ttl, uint32_t arrival, const unsigned char* data, int length) {
  // The measure gets no length, so short datagrams must stop here: 11 bytes are ignored, 12 are
  // measured.
  if (data == nullptr || length < kRtpHeaderSize) return 0;
  RTCPSession& s = QosMessageEventSource::Instance().GetRTCPSession();
  if (s.IsValid()) s.FilterHook(tos, ttl, arrival, data);
  return 0;
}

int mQOS_TaskResult(void) { return g_result.load(); }

void* tQos(void*) {
  RTCPMessageBuilder builder;
  mQOS_Log(8, "tQos: Construct Message Source");
  QosMessageEventSource& source = QosMessageEventSource::Instance();
  mQOS_Log(8, "tQos: Starting tQos Main Loop ...");
  pthread_setname_np(pthread_self(), "tqos");
  int result = 0;
  for (;;) {
    mQOS_Log(8, "tQos: Waiting for Message");
    // Cleared on each pass, so after a short message the remaining bytes read as zero and not as
    // the message before.
    alignas(8) unsigned char buf[kQosMsgBufSize] = {};
    const int n = mMSG_RecvQOS(buf, sizeof buf);
    if (n < 0) {
      // A signal just restarts the wait; another error ends the task with -1.
      if (errno == EINTR) continue;
      mQOS_Log(2, "tQos: msgQrcv error(%d)", errno);
      result = -1;
      break;
    }
    mMSG_MsgHdr hdr{};
    memcpy(&hdr, buf, sizeof hdr);
    if (hdr.type == kQosMsgGreeting) {
      mQOS_Log(8, "tQos: mtGreeting Message Received");
      continue;
    }
    if (hdr.type == mtSHUTDOWN) {
      mQOS_Log(8, "tQos: mtShutdown Message Received");
      break;
    }
    if (hdr.type == mtQOS && hdr.subType == stQOSCONFIG) {
      mQOS_Log(8, "tQos: mtQOS Message Received");
      // A truncated settings message is not applied. Either way the message goes on to the builder
      // below, as there is no continue here.
      if (n >= static_cast<int>(sizeof(mQOS_ConfigMsg))) ApplyConfig(buf);
    }
    RTCPMessage* event = builder.NewMessage(buf, n, &source);
    if (event != nullptr) {
      source.HandleMessage(event);
      // The event dies here, so a handler must not keep a pointer to it.
      delete event;
    }
  }
  // Shutdown and receive error both end here, and the result is published after the clean-up.
  source.ResetRTCPSession();
  QosConfig::Destroy();
  g_result.store(result);
  return nullptr;
}

int mQOS_FuncTraceOn(int level) {
  __atomic_store_n(&vQOS_FuncDebug, level, __ATOMIC_RELAXED);
  return 0;
}

int mQOS_FuncTraceOff(void) {
  __atomic_store_n(&vQOS_FuncDebug, -1, __ATOMIC_RELAXED);
  return 0;
}

int mQOS_TracerouteDebug(int level) {
  __atomic_store_n(&vQOS_TrDebug, level, __ATOMIC_RELAXED);
  return 0;
}

// The last argument has to match the function's parameter count, 1 for a level and 0 for none; the
// cast to void* hides a mismatch from the compiler.
int mQOS_CmdAdd(void) {
  mCMD_Add("qos_trace_on", reinterpret_cast<void*>(mQOS_FuncTraceOn), eCMD_Function, 1);
  mCMD_Add("qtn", reinterpret_cast<void*>(mQOS_FuncTraceOn), eCMD_Function, 1);
  mCMD_Add("qos_trace_off", reinterpret_cast<void*>(mQOS_FuncTraceOff), eCMD_Function, 0);
  mCMD_Add("qtf", reinterpret_cast<void*>(mQOS_FuncTraceOff), eCMD_Function, 0);
  mCMD_Add("qos_tr_debug", reinterpret_cast<void*>(mQOS_TracerouteDebug), eCMD_Function, 1);
  return 0;
}

}  // extern "C"
