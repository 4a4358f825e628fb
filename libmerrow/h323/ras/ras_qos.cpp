/*
 * Turns the server's QoS list into local settings in three steps: parsing edits a copy of the
 * current values, processing compares that copy with the stored one, and activation acts on what
 * changed. m_qosState carries the kind of change from the compare step to the activation step, and
 * m_pendingQosActivation holds back repeated requests while an RTP session runs. Values meant for
 * the QoS task skip the comparison and are sent during parsing.
 */
#include "libmerrow/h323/ras/ras_qos.h"

#include <cstring>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/records/h323_records.h"

std::atomic<int> m_qosState{0};
std::atomic<bool> m_pendingQosActivation{false};

namespace {

constexpr int kQosAudio = 1;
constexpr int kQosSignal = 2;
constexpr int kQosSignalToo = 3;
constexpr uint16_t kDscpMask = 63;

std::atomic<mHAL_RtpSessionQuery> g_rtpQuery{nullptr};

bool RtpSessionRunning() {
  // The pointer is loaded once, so the null test and the call use the same function even if
  // another one is installed in between.
  const mHAL_RtpSessionQuery q = g_rtpQuery.load();
  return q != nullptr && q() != 0;
}

bool SignalPending(int state) { return state == kQosSignal || state == kQosSignalToo; }

// Marks the audio settings changed unless a signalling change waits.
void MarkAudio() {
  int s = m_qosState.load();
  // A failed exchange reloads s, so the test runs again on the fresh value. State 2 or 3 is never
  // lowered to 1, because activation would then skip the re-marking of the sockets.
  while (!SignalPending(s) && !m_qosState.compare_exchange_weak(s, kQosAudio)) {
  }
}

void MarkSignal() {
  int s = m_qosState.load();
  // Replaces 0 or 1 by 2, since a signalling change needs more work than an audio change; 3 stays,
  // as it is handled like 2.
  while (s != kQosSignalToo && !m_qosState.compare_exchange_weak(s, kQosSignal)) {
  }
}

void SendConfig(mQOS_ConfigMsg& msg) {
  mMSG_LoadMsgHdr(&msg.hdr, mtQOS, stQOSCONFIG, 0, 0);
  if (mMSG_SendToQOS(&msg, sizeof msg) < 0) {
    mHAL_Log(3, "mHAL_ras_parseQosSeq: Send msg(mtQOS/stQOSCONFIG) to tQos failed");
  }
}

void SendRtcp(const H225eRtcpParameters& rtcp) {
  // Zeroed first, so a field whose parameter is absent goes out as 0 and its missing flag tells
  // the receiver to tell that from a real 0.
  mQOS_ConfigMsg msg{};
  msg.flags = kQosCfgRtcpParameters;
  if (rtcp.bit_mask & H225ertcpControl_present) {
    msg.flags |= kQosCfgRtcpControl;
    msg.rtcpControl = rtcp.rtcpControl ? 1 : 0;
  }
  if (rtcp.bit_mask & H225ertcpFlowrate_present) {
    msg.flags |= kQosCfgRtcpFlowrate;
    msg.rtcpFlowrate = rtcp.rtcpFlowrate;
  }
  if (rtcp.bit_mask & H225ertcpMonitor_present) {
    msg.flags |= kQosCfgRtcpMonitor;
    msg.monitorPresent = 1;
    const uint8_t* ip = rtcp.rtcpMonitor.ip.value;
    msg.monitorIp = static_cast<uint32_t>(ip[0]) | static_cast<uint32_t>(ip[1]) << 8 |
                    static_cast<uint32_t>(ip[2]) << 16 | static_cast<uint32_t>(ip[3]) << 24;
    msg.monitorPort = rtcp.rtcpMonitor.port;
  }
  mHAL_Log(8, "mHAL_ras_parseQosSeq: RTCP parameters found, flags=0x%x", msg.flags);
  SendConfig(msg);
}

}  // namespace

void mHAL_ras_SetRtpSessionQuery(mHAL_RtpSessionQuery query) { g_rtpQuery.store(query); }

int mHAL_ras_parseQosSeq(const H225eSeqOfQoSParameterValue* list, bool duringRas) {
  LOCALQOS qos;
  // Starting from the values in force means that whatever the list does not mention stays as it
  // is. A null or empty list therefore ends in "no update", and of two entries for the same
  // service the later one wins.
  mHAL_init_getLocalQos(&qos);
  const uint32_t count = list != nullptr && list->value != nullptr ? list->count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const H225eQoSParameterValue& p = list->value[i];
    const uint16_t service = p.service.choice;
    if (p.bit_mask & H225elayer2param_present) {
      mHAL_Log(8, "mHAL_ras_parseQosSeq: Layer2 (802.1 tagging) param found 0x%x", p.layer2param);
    }
    if (p.bit_mask & H225elayer3param_present) {
      // Keeps the low six bits and does not reject larger values: 238 (0xEE) gives 46.
      const uint8_t dscp = static_cast<uint8_t>(p.layer3param & kDscpMask);
      if (service == H225econtrol_chosen) {
        qos.dscpSignal = dscp;
      } else if (service == H225eaudio_chosen) {
        qos.dscpAudio = dscp;
      } else if (service == H225ebbe_chosen) {
        // The best-effort DSCP has no place in the comparison below, so it is sent each time it
        // appears, even when unchanged.
        mQOS_ConfigMsg msg{};
        msg.flags = kQosCfgBestEffortDscp;
        msg.bestEffortDscp = dscp;
        SendConfig(msg);
      } else {
        mHAL_Log(4, "mHAL_ras_parseQosSeq: Layer3 invalid service type, service.choice=%d", service);
      }
    }
    if (p.bit_mask & H225elayer4param_present) {
      const uint16_t low = p.layer4param.lowL4PortValue;
      const uint16_t high = p.layer4param.highL4PortValue;
      if (service == H225econtrol_chosen) {
        qos.lowSigPort = low;
        qos.highSigPort = high;
      } else if (service == H225eaudio_chosen) {
        qos.lowRTPPort = low;
        qos.highRTPPort = high;
      } else {
        mHAL_Log(4, "mHAL_ras_parseQosSeq: Layer4 invalid service type, service.choice=%d", service);
      }
    }
    if (p.bit_mask & H225ertcpParameters_present) SendRtcp(p.rtcpParameters);
    if (p.bit_mask & H225ersvpParameters_present) {
      mHAL_Log(8, "mHAL_ras_parseQosSeq: RSVP parameters found, not used");
    }
  }
  return mHAL_ras_processQos(&qos, duringRas, false);
}

int mHAL_ras_processQos(const LOCALQOS* qos, bool duringRas, bool) {
  LOCALQOS old;
  mHAL_init_getLocalQos(&old);
  bool changed = false;
  if (qos->dscpAudio != old.dscpAudio) {
    mHAL_Log(8, "mHAL_ras_processQos: Old L3 audio value: dscp=%d", old.dscpAudio);
    mHAL_Log(8, "mHAL_ras_processQos: New L3 audio value: dscp=%d", qos->dscpAudio);
    MarkAudio();
    changed = true;
  }
  if (qos->lowRTPPort != old.lowRTPPort || qos->highRTPPort != old.highRTPPort) {
    mHAL_Log(8, "mHAL_ras_processQos: Old L4 audio value: low port=%d, high port=%d",
             old.lowRTPPort, old.highRTPPort);
    mHAL_Log(8, "mHAL_ras_processQos: New L4 audio value: low port=%d, high port=%d",
             qos->lowRTPPort, qos->highRTPPort);
    MarkAudio();
    changed = true;
  }
  if (qos->lowSigPort != old.lowSigPort || qos->highSigPort != old.highSigPort) {
    mHAL_Log(8, "mHAL_ras_processQos: Old L4 signaling value: low port=%d, high port=%d",
             old.lowSigPort, old.highSigPort);
    mHAL_Log(8, "mHAL_ras_processQos: New L4 signaling value: low port=%d, high port=%d",
             qos->lowSigPort, qos->highSigPort);
    MarkAudio();
    changed = true;
  }
  if (qos->dscpSignal != old.dscpSignal) {
    mHAL_Log(8, "mHAL_ras_processQos: Old L3 signaling value: dscp=%d", old.dscpSignal);
    mHAL_Log(8, "mHAL_ras_processQos: New L3 signaling value: dscp=%d", qos->dscpSignal);
    // When audio and signalling DSCP both changed, the state moves from 1 to 2 here, so one
    // activation covers both.
    MarkSignal();
    changed = true;
  }
  if (!changed) {
    mHAL_Log(8, "mHAL_ras_processQos: exits with no update");
    return 0;
  }
  // Stored before activation, so the next list is compared with these values even if activation
  // has to wait for a call to end.
  mHAL_init_setLocalQos(qos);
  mHAL_Log(8, "mHAL_ras_processQos: %s RAS procedure - activate QOS", duringRas ? "during" : "after");
  mHAL_ras_activateQos(duringRas);
  return 0;
}

int mHAL_ras_activateQos(bool duringRas) {
  if (!RtpSessionRunning()) {
    m_pendingQosActivation.store(false);
    const int state = m_qosState.load();
    if (SignalPending(state)) {
      mHAL_Log(8, "mHAL_ras_activateQos: ACTIVATE_QOS");
      const _RASEndpointInfo& info = g_ras_term_info;
      // During a RAS procedure the signalling socket is left alone and just the RAS socket is
      // re-marked. A negative descriptor means there is no socket to mark.
      if (!duringRas && info.sigSocket >= 0) mHAL_Trans_SetTOS(info.sigSocket);
      if (info.rasSocket >= 0) mHAL_Trans_SetTOS(info.rasSocket);
      m_qosState.store(0);
    } else if (state == kQosAudio) {
      mHAL_Log(8, "mHAL_ras_activateQos: AUTOMATIC_ACTIVATION");
      m_qosState.store(0);
    }
    return 0;
  }
  // One request to the audio task is enough: further changes during the same call only update
  // m_qosState and the stored values, and the flag is cleared by an activation that finds no
  // session running.
  if (m_pendingQosActivation.load()) return 0;
  mHAL_Log(8, "mHAL_ras_activateQos: active call --> will wait for tAudio notification");
  // With just an audio change nothing is requested; state 1 stays until an activation runs without
  // a session.
  if (SignalPending(m_qosState.load())) {
    m_pendingQosActivation.store(true);
    mMSG_MsgHdr hdr{};
    mMSG_LoadMsgHdr(&hdr, mtRTPINFO, stRQNTRTPOFF, 0, 0);
    if (mMSG_SendToAAL(&hdr, sizeof hdr) < 0) {
      mHAL_Log(3, "mHAL_ras_activateQos: Send msg(mtRTPINFO/stRQNTRTPOFF) to AAL failed");
    }
  }
  return 0;
}
