// The call server's QoS parameters (from a registration confirm or a
// switch-information answer) turned into the local QoS values: audio and
// signalling DSCP and port ranges, the best-effort DSCP and RTCP settings
// for the QoS task, and the re-marking of the RAS and signalling sockets,
// deferred while a call's RTP session runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "libmerrow/foundation/msg_types.h"
#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/config/hal_config.h"

// What waits for activation: 0 nothing, 1 audio settings changed, 2 the
// signalling DSCP changed (3 is taken as 2).
extern std::atomic<int> m_qosState;
// An activation waits for the end of the RTP session.
extern std::atomic<bool> m_pendingQosActivation;

// The QoS configuration message to the QoS task (mtQOS / stQOSCONFIG).
inline constexpr uint32_t kQosCfgRtcpControl = 0x001;
inline constexpr uint32_t kQosCfgRtcpParameters = 0x002;
inline constexpr uint32_t kQosCfgRtcpMonitor = 0x004;
inline constexpr uint32_t kQosCfgRtcpFlowrate = 0x008;
inline constexpr uint32_t kQosCfgBestEffortDscp = 0x100;
struct mQOS_ConfigMsg {
  mMSG_MsgHdr hdr;
  uint32_t flags;
  uint8_t rtcpControl;     // 1 or 0
  uint8_t monitorPresent;  // 1 or 0
  uint8_t pad1[2];
  uint32_t monitorIp;  // ip[0] + 256 ip[1] + 65536 ip[2] + 16777216 ip[3]
  uint16_t monitorPort;
  uint8_t pad2[2];
  uint32_t rtcpFlowrate;
  uint8_t zero[12];
  uint32_t bestEffortDscp;  // 0 to 63
};
static_assert(sizeof(mQOS_ConfigMsg) == 60, "the QoS configuration message is 60 bytes");

// The audio task's answer whether a call's RTP session runs (non-zero
// while it does); until one is installed no session is taken to run.
using mHAL_RtpSessionQuery = int (*)(void);
void mHAL_ras_SetRtpSessionQuery(mHAL_RtpSessionQuery query);

// The server's list: a copy of the local QoS values changed by each
// parameter (DSCP and port ranges), the best-effort DSCP and RTCP settings
// sent to the QoS task, then mHAL_ras_processQos. `duringRas`: a RAS
// procedure runs. 0, or the error of mHAL_ras_processQos.
int mHAL_ras_parseQosSeq(const H225eSeqOfQoSParameterValue* list, bool duringRas);
// Compares the new values with those in force; with a change stores them
// and activates them. 0.
int mHAL_ras_processQos(const LOCALQOS* qos, bool duringRas, bool unused);
// Re-marks the RAS socket (and, after a RAS procedure, the signalling
// socket) with a changed signalling DSCP, or, while an RTP session runs,
// asks the audio task to report its end first. 0.
int mHAL_ras_activateQos(bool duringRas);
