// The audio task's media path: the voice stream and the audio session of a
// call started and stopped, the QoS notices and the jitter in packets.
#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_task_internal.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/error.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/kvdclient/kvd_client.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/rtcp/qos_messages.h"

namespace audio_task_detail {

namespace {

// The QoS notice of a call's media: the addresses of the RTP override when
// it is on, else the panel's.
void SendQos(uint32_t sub, bool setup) {
  qosSetupMsg msg{};
  mMSG_LoadMsgHdr(&msg.hdr, mtQOS, sub, 0, 0);
  uint32_t remote = 0;
  uint16_t remotePort = 0, localPort = 0;
  const QosConfig* qos = QosConfig::Instance();
  if (qos != nullptr && qos->IsRTPOvrRideEnabled()) {
    // The override's address is already in network order, while its ports are in host order and
    // need htons.
    remote = qos->GetRTPOvrRideRemoteAddr();
    remotePort = htons(static_cast<uint16_t>(qos->GetRTPOvrRideRemotePort()));
    localPort = htons(static_cast<uint16_t>(qos->GetRTPOvrRideLocalPort()));
  } else {
    in_addr a{};
    // Text that is not an IPv4 address leaves the remote address at 0; the notice is still sent.
    if (inet_pton(AF_INET, g_ap.remoteRtpAddr, &a) == 1) remote = a.s_addr;
    remotePort = htons(static_cast<uint16_t>(g_ap.remoteRtpPort));
    localPort = htons(static_cast<uint16_t>(g_ap.localRtpPort));
  }
  msg.remoteAddr = remote;
  msg.remotePort = remotePort;
  msg.localPort = localPort;
  msg.format = setup ? g_ap.TxParameters.Format : 0;
  msg.sessionId = setup ? g_as.sessionId : 0;
  const char* who = setup ? "subAudioPathOn" : "subAudioPathOff";
  const char* name = setup ? "mtQOS/stCALLSETUP" : "mtQOS/stCALLTEARDOWN";
  // A send counts as good only when the whole message went out. A failure is logged and the call's
  // audio goes on.
  if (mMSG_SendToQOS(&msg, sizeof msg) == static_cast<int>(sizeof msg)) {
    mAAL_Log(8, "%s: msg(%s) sent, length = %d", who, name, static_cast<int>(sizeof msg));
  } else {
    mAAL_Log(3, "%s: Send msg(%s) to tQos failed", who, name);
  }
}

// The call module's mute flag, as the program exports it.
bool CallMuted() { return cal_MuteState() != 0; }

bool Blank(const char* text) { return text[0] == '\0' || strcmp(text, "0.0.0.0") == 0; }

void NotifyRtpOff() {
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtRTPINFO, stNTFYRTPOFF, 0, 0);
  if (mMSG_SendToHCM(&hdr, sizeof hdr) == static_cast<int>(sizeof hdr)) {
    mAAL_Log(8, "NotifyRtpOff: send msg(mtRTPINFO/stNTFYRTPOFF) message to HCM");
  } else {
    mAAL_Log(3, "NotifyRtpOff: Failed to send msg(mtRTPINFO/stNTFYRTPOFF) message to HCM");
  }
}

}  // namespace

// Brings up the voice stream first and the network session second, and undoes the stream if the
// session fails. The direction follows from the ends that are known: no remote end gives
// receive-only, a remote but no local end gives send-only, and both give full duplex.
void SubAudioPathOn() {
  int duplex;
  if (Blank(g_ap.remoteRtpAddr) || g_ap.remoteRtpPort == 0) {
    duplex = kDuplexReceive;
  } else if (Blank(g_ap.localIpAddr) || g_ap.localRtpPort == 0) {
    duplex = kDuplexSend;
  } else {
    duplex = kDuplexFull;
  }
  int mode = duplex == kDuplexReceive ? kvd::KVDCNXMODE_RXONLY
             : duplex == kDuplexSend  ? kvd::KVDCNXMODE_TXONLY
                                      : kvd::KVDCNXMODE_TXRX;
  // Mute changes only the voice stream's mode. The duplex value stays as it was, so the session is
  // still opened in both directions.
  if (mode == kvd::KVDCNXMODE_TXRX && CallMuted()) mode = kvd::KVDCNXMODE_RXONLY;
  if (g_as.audioStarted) {
    mAAL_Log(4, "subAudioPathOn: audio is already on");
    return;
  }
  mAAL_Log(8, "subAudioPathOn: ap.TxParameters.Format is %d", g_ap.TxParameters.Format);
  // Set in the panel's record before that record is copied for the session below.
  g_ap.TxParameters.protocol = kAudioProtocolRtp;
  dsp_power_on(kDspPwrVoice);
  // Must precede the session start: the endpoint's callback discards packets while voice is not
  // active, and the start waits for a first packet.
  mDAL_SetVoiceActive(true);
  // The endpoint's parameters are shared, so they are filled and handed to the stream under one
  // lock.
  dsp_mutex_lock();
  kvd::KVD_STREAM_PARM& p = mDAL_Endpoint().parms;
  p.codec = g_ap.codec;
  p.pktPeriod = g_ap.packetPeriod;
  p.voiceSpare[0] = g_ap.codec;
  p.voiceSpare[1] = g_ap.packetPeriod;
  p.vadMode = g_ap.silSupMode;
  p.cngMode = g_ap.silSupLevel;
  p.plcMode = g_dsp_cng_mode;
  p.jitDefaults = 1;
  p.rtcpInterval = 5000;
  p.ingressMap.count = 1;
  p.ingressMap.entry[0] = {g_ap.mapCodec, g_ap.mapPayloadType};
  // Both directions use the same single pairing of codec and payload type.
  p.egressMap = p.ingressMap;
  p.cnxMode = mode;
  // A failure here is logged only, and the session is still attempted.
  if (kvdModifyStream(mDAL_VoiceStream(), &p) != 0) {
    mAAL_Log(3, "%s: kvdModifyStream( cnxMode ) error(%d)", "subAudioPathOn", errno);
  }
  dsp_mutex_unlock();
  mAAL_Log(8, "subAudioPathOn: audio stream modify(start: %d)", mode);
  mHAL_init_setPM(0);
  // Two copies of the same state, one in the task's record and one global; they are changed
  // together here and on the way down.
  g_as.streamActive = 1;
  g_streamActive = 1;
  sAPIaudioparams params;
  static_assert(sizeof params == sizeof g_ap.TxParameters);
  // The two records are different types of equal size, which the assertion above checks, so the
  // bytes can be copied straight across.
  memcpy(&params, &g_ap.TxParameters, sizeof params);
  unsigned long session = 0;
  const unsigned long rc = StartAudioTransfer(&params, g_ap.remoteRtpAddr, g_ap.remoteRtpPort, g_ap.localRtpPort,
                                              duplex, kAudioHset, kAudioHset, 0, &session);
  memset(&params, 0, sizeof params);  // media keys do not outlive their use
  g_as.lastResult = static_cast<int32_t>(rc);
  if (rc != kAM_Success) {
    // A failed start gives back what it took: the next path-on starts again.
    const char* text = GetErrorMessage(rc);
    mAAL_Log(2, "subAudioPathOn: Could not create audio session, %s", text ? text : "");
    dsp_mutex_lock();
    mDAL_Endpoint().parms.cnxMode = kvd::KVDCNXMODE_INACTIVE;
    if (kvdModifyStream(mDAL_VoiceStream(), &mDAL_Endpoint().parms) != 0) {
      mAAL_Log(3, "%s: kvdModifyStream( KVDCNXMODE_INACTIVE ) error(%d)", "subAudioPathOn", errno);
    }
    dsp_mutex_unlock();
    g_as.streamActive = 0;
    g_streamActive = 0;
    mDAL_SetVoiceActive(false);
    dsp_power_off(kDspPwrVoice);
    mHAL_init_setPM(1);
    return;
  }
  // Stored only after a successful start and before the QoS notice, which reads the session id
  // from here.
  g_as.sessionId = session;
  g_as.audioStarted = 1;
  mAAL_Log(8, "subAudioPathOn: Starting audio stream");
  mAAL_Log(7, "subAudioPathOn: Started audio session %lu", session);
  SendQos(stCALLSETUP, true);
}

// Takes the path down in the order stream, power, session. A call with the audio already off
// changes nothing.
void SubAudioPathOff() {
  if (!g_as.audioStarted) {
    mAAL_Log(8, "subAudioPathOff: can't disable audio path because audio is already off");
    return;
  }
  if (g_as.sessionId == 0) {
    mAAL_Log(3, "subAudioPathOff: Invalid session id %lu", g_as.sessionId);
    return;
  }
  dsp_mutex_lock();
  mDAL_Endpoint().parms.cnxMode = kvd::KVDCNXMODE_INACTIVE;
  if (kvdModifyStream(mDAL_VoiceStream(), &mDAL_Endpoint().parms) != 0) {
    mAAL_Log(3, "%s: kvdModifyStream( KVDCNXMODE_INACTIVE ) error(%d)", "subAudioPathOff", errno);
  }
  dsp_mutex_unlock();
  // Leaves 10 ms between making the stream inactive and cutting its power.
  mLIB_Delay(10);
  dsp_power_off(kDspPwrVoice);
  mAAL_Log(8, "subAudioPathOff: audio stream modify(start: %d)", kvd::KVDCNXMODE_INACTIVE);
  mHAL_init_setPM(1);
  g_as.streamActive = 0;
  g_streamActive = 0;
  sAPISessionStats stats{};
  const unsigned long rc = StopAudioTransfer(g_as.sessionId, &stats);
  g_as.lastResult = static_cast<int32_t>(rc);
  if (rc != kAM_Success) {
    const char* text = GetErrorMessage(rc);
    mAAL_Log(2, "subAudioPathOff: Could not stop audio, reason = %s", text ? text : "");
  } else {
    // The last call's statistics are replaced only when the stop succeeded.
    g_stats = stats;
    mDAL_SetVoiceActive(false);
    // Makes the address blank, so the next path-on is receive-only unless a new remote address has
    // been set by then.
    strcpy(g_ap.remoteRtpAddr, "0.0.0.0");
    g_as.audioStarted = 0;
    g_as.jitterPackets = 0;
    g_jitterPackets = 0;
    g_as.packetPeriod = 20;
    g_packetPeriod = 20;
    // The request serves one call: it is cleared once the notice has been tried.
    if (g_as.rtpOffRequested) {
      NotifyRtpOff();
      g_as.rtpOffRequested = 0;
    }
    mAAL_Log(7, "subAudioPathOff: Stopped audio session %lu", g_as.sessionId);
    // Cleared after the log line above, which still prints the id.
    g_as.sessionId = 0;
  }
  SendQos(stCALLTEARDOWN, false);
}

}  // namespace audio_task_detail

using namespace audio_task_detail;

extern "C" {

// With the audio off this gives the stored count, which a clean path-off sets to 0. With it on,
// the stream is asked again and the stored count renewed.
int getIptJCPC(void) {
  if (!g_as.audioStarted) return g_jitterPackets;
  int32_t jitter = 0;
  dsp_mutex_lock();
  if (kvdQueryStream(mDAL_VoiceStream(), kParmJitter, &jitter) != 0) {
    mAAL_Log(3, "%s: kvdQueryStream( KVDPARM_JITTER ) error(%d)", "getIptJCPC", errno);
  }
  dsp_mutex_unlock();
  const int period = g_packetPeriod;
  // Rounds up to whole packets: 45 ms of jitter with a 20 ms period is (45 + 19) / 20 = 3, while
  // 40 ms gives 2. A period of 0 gives 0 and avoids the division. After a failed query the jitter
  // is 0, and so is the result.
  g_jitterPackets = period > 0 ? (jitter + period - 1) / period : 0;
  return g_jitterPackets;
}

}  // extern "C"
