#include "libmerrow/audio/audio_task.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/audio_caps.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/foundation/error.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/kvdclient/kvd_client.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/rtcp/qos_messages.h"


constexpr uint8_t T = kHookInvalid;
constexpr uint8_t N = kHookNoChange;
const uint8_t HalcorAudioState[kHookStates][kHookInputs] = {
    {1, T, 4, 4, N, 2, N, 2, N},  // OnHkIdle
    {T, 0, 5, N, N, 3, N, 3, N},  // Handset
    {3, T, 4, N, N, N, 0, 0, N},  // Headset
    {T, 2, 5, N, N, N, 1, 1, N},  // HeadsetHandOffHk
    {1, T, 0, N, 0, 2, N, 2, N},  // BIS
    {T, 4, 1, N, N, 3, N, 3, N},  // BISHandOffHk
    {T, T, T, T, T, T, T, T, T}, {T, T, T, T, T, T, T, T, T}, {T, T, T, T, T, T, T, T, T},
    {T, T, T, T, T, T, T, T, T}, {T, T, T, T, T, T, T, T, T}, {T, T, T, T, T, T, T, T, T},
    {T, T, T, T, T, T, T, T, T}, {T, T, T, T, T, T, T, T, T},
};
const uint16_t HalcorAudioOutput[kHookStates] = {
    0x0000, 0x4000, 0x2000, 0x2000, 0x8000, 0x8000, 0x8000,
    0x8000, 0xC000, 0xA000, 0xA000, 0xC000, 0xA000, 0xA000,
};

int HookColumn(uint32_t subType) {
  switch (subType) {
    case stHANDOFFHK: return 0;
    case stHANDONHK: return 1;
    case stSPKRBTN: return 2;
    case stSPEAKERON: case stSPEAKERON2: return 3;
    case stSPEAKEROFF: case stSPEAKEROFF2: return 4;
    case stHEADSETON: case stHEADBTNOFF: return 5;
    case stHEADSETOFF: case stHEADBTNON: return 6;
    case stHEDBTN: return 7;
    case stTimeout: return 8;
    default: return -1;
  }
}

namespace {

constexpr int kPayload = sizeof(mMSG_MsgHdr);
constexpr int kMsgLen = eMSG_BufAAL;
constexpr const char* kDefaultCodecName = "EmAudioCapability_g711Ulaw64k_chosen";

// The endpoint's tone record.
struct SigToneParm {
  int32_t operation;  // 0 start, 1 stop
  int32_t duration;   // -1 while held
  int16_t level1, level2;
  int16_t selector1, selector2;
  uint8_t flag;
};

AudioStatus g_as;
sAPISessionStats g_stats;
AudioPanel g_ap;
SigToneParm g_tone;
std::atomic<bool> g_switchHook{false};
std::atomic<bool> g_stop{false};
std::atomic<int> g_dialing{0};
// Shared with the media sessions' receive loop.
std::atomic<int> g_streamActive{0};
std::atomic<int> g_packetPeriod{20};
std::atomic<int> g_jitterPackets{0};

const char* const kStateNames[] = {"OnHkIdle", "Handset", "Headset", "HeadsetHandOffHk", "BIS",
                                   "BISHandOffHk"};

void InitRecords() {
  g_as = {};
  g_streamActive = 0;
  g_packetPeriod = 20;
  g_jitterPackets = 0;
  g_switchHook = false;
  g_as.packetPeriod = 20;
  g_ap = {};
  g_ap.handsetVolStep = 3;
  g_ap.headsetVolStep = 3;
  g_ap.speakerVolStep = 4;
  g_ap.ringerVolStep = 4;
  strcpy(g_ap.remoteRtpAddr, "0.0.0.0");
  strcpy(g_ap.localIpAddr, "0.0.0.0");
  g_ap.packetPeriod = 20;
  strcpy(g_ap.codecName, kDefaultCodecName);
  strcpy(g_ap.codecName2, kDefaultCodecName);
  g_tone = {0, -1, -20, -20, 0, 2, 0};
  initG726AudioCapability();
}

bool AudioReady() {
  if (g_as.sysInitDone) return true;
  mAAL_Log(4, "AudioReady: tAudio Task didn't get SYSINIT yet");
  return false;
}

void Signal(const char* who, int signal, bool noTone) {
  dsp_mutex_lock();
  const int stream = mDAL_VoiceStream();
  const int r = kvdSignalStream(stream, signal, &g_tone);
  dsp_mutex_unlock();
  if (r != 0) {
    if (noTone) {
      mAAL_Log(3, "%s: kvdSignalStream( KVDSIG_NOTONE ) error(%d)", who, r);
    } else {
      mAAL_Log(3, "%s: kvdSignalStream( (KVDSIG)as.current_dtmf_tone ) error(%d)", who, r);
    }
  }
}

void StartDtmfRecord() {
  g_tone.operation = 0;
  g_tone.duration = -1;
  g_tone.level1 = g_tone.level2 = -20;
}
void StopDtmfRecord() {
  g_tone.operation = 1;
  g_tone.duration = 0;
}

void HookInform(uint32_t subType) {
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtSWHOOK, subType, 0, 0);
  if (mMSG_SendToDVRX(&hdr, sizeof hdr) == static_cast<int>(sizeof hdr)) {
    mAAL_Log(8, "HookInform: send msg(mtSWHOOK/ %d) message to DVRX", static_cast<int>(subType));
  } else {
    mAAL_Log(3, "HookInform: Failed to send msg(mtSWHOOK/ %d) message to DVRX",
             static_cast<int>(subType));
  }
}

void SetStateFlags(uint16_t state) {
  const bool hand = state == 1;
  const bool head = state == 2 || state == 3;
  const bool spk = state == 4 || state == 5;
  g_as.handsetOffHook = hand;
  g_as.headsetOffHook = head;
  g_as.speakerOffHook = spk;
  if (!head && !spk) g_as.muteOn = 0;
  if (state < 6) {
    mAAL_Log(8, "updateAudioState: in %s state", kStateNames[state]);
  } else {
    mAAL_Log(8, "updateAudioState: in default state");
  }
}

void UpdateAudioOutputs() {
  g_as.prevOutputs = g_as.currentOutputs;
  g_as.currentOutputs = HalcorAudioOutput[g_as.currentAudioState];
  if (g_as.handsetOffHook || g_as.headsetOffHook || g_as.speakerOffHook) {
    g_switchHook = true;
    if (!g_as.offHook) {
      g_as.offHook = 1;
      HookInform(stSETOFFHOOK);
      mAAL_Log(7, "updateAudioOutputs: sent stSETOFFHOOK msg via HookInform()");
    }
  } else {
    g_switchHook = false;
    if (g_as.offHook) {
      g_as.offHook = 0;
      StartDtmfRecord();
      Signal("updateAudioOutputs", g_as.current_dtmf_tone, false);
      if (g_as.dtmfOn) {
        StopDtmfRecord();
        Signal("updateAudioOutputs", 0, true);
        mAAL_Log(8, "updateAudioOutputs: Terminate tone generation to device");
        g_as.dtmfOn = 0;
      }
      HookInform(stSETONHOOK);
      mAAL_Log(7, "updateAudioOutputs: sent stSETONHOOK msg via HookInform()");
    }
  }
  if (g_as.dtmfOn) {
    StartDtmfRecord();
    Signal("updateAudioOutputs", g_as.current_dtmf_tone, false);
  } else {
    mAAL_Log(8, "updateAudioOutputs: Turn off tone to device");
    StopDtmfRecord();
    Signal("updateAudioOutputs", g_as.current_dtmf_tone, false);
  }
}

const char* HookName(uint32_t st) {
  switch (st) {
    case stHANDOFFHK: return "stHANDOFFHK";
    case stHANDONHK: return "stHANDONHK";
    case stSPKRBTN: return "stSPKRBTN";
    case stSPEAKERON: case stSPEAKERON2: return "stSPEAKERON";
    case stSPEAKEROFF: case stSPEAKEROFF2: return "stSPEAKEROFF";
    case stHEADSETON: return "stHEADSETON";
    case stHEADSETOFF: return "stHEADSETOFF";
    case stHEDBTN: return "stHEDBTN";
    case stHEADBTNON: return "stHEADBTNON";
    case stHEADBTNOFF: return "stHEADBTNOFF";
    case stTimeout: return "stTimeout";
    default: return nullptr;
  }
}

void SubSwHook(uint32_t st) {
  int column = HookColumn(st);
  const char* name = HookName(st);
  if (column < 0) {
    mAAL_Log(4, "submtSWHOOK:audio message invalid");
    column = HookColumn(stHANDONHK);
  } else {
    mAAL_Log(8, "submtSWHOOK: Handling '%s' msg", name);
  }
  g_as.nextAudioState = HalcorAudioState[g_as.currentAudioState][column];
  if (g_as.nextAudioState == kHookInvalid || g_as.nextAudioState == kHookNoChange) {
    mAAL_Log(8, "updateAudioState: no need to make state transition");
    return;
  }
  mAAL_Log(8, "updateAudioState: as.nextAudioState is %d", g_as.nextAudioState);
  g_as.prevAudioState = g_as.currentAudioState;
  g_as.currentAudioState = g_as.nextAudioState;
  SetStateFlags(g_as.currentAudioState);
  mAAL_Log(8, "updateAudioState: current state is %d", g_as.currentAudioState);
  UpdateAudioOutputs();
}

void SubAudioTone(uint32_t st, const uint8_t* payload) {
  uint16_t w[2];
  memcpy(w, payload, sizeof w);
  if (st == 17) {
    g_as.current_dtmf_tone = w[0];
    g_as.dtmfAux = w[1];
    mAAL_Log(8, "submtAUDIOTONE: playing DTMF tone %d", w[0]);
    if (w[0] != 0) {
      g_as.dtmfOn = 1;
      g_tone = {0, -1, -20, -20, 0, 2, 0};
      Signal("submtAUDIOTONE", w[0], false);
    } else {
      g_as.dtmfOn = 0;
      g_as.current_dtmf_tone = 0;
      g_tone = {1, 0, -20, -20, 0, 0, 0};
      Signal("submtAUDIOTONE", 0, true);
    }
  } else if (st == 18) {
    g_as.cpTone = w[0];
    g_as.cpToneAux = w[1];
    mAAL_Log(8, "submtAUDIOTONE: Playing Call Progress tone %d", w[0]);
  }
}

// The format of a capability and its packet period; -1 when unsupported.
struct CoderChoice {
  int codec, payloadType, format, period;
};

int Frames(const EmAudioCapability& c) {
  const EmGenericCapability& g = c.u.genericAudioCapability;
  if (g.collapsing.count < 1 || g.collapsing.value == nullptr) return 0;
  return g.collapsing.value[0].parameterValue.u.unsignedMin / kG726SamplesPerFrame;
}

bool ChooseCoder(const EmAudioCapability& c, CoderChoice* out) {
  const char* name = nullptr;
  int first = 0;
  const char* family = nullptr;
  int frames = 0;
  switch (c.choice) {
    case EmAudioCapability_g711Ulaw64k_chosen:
    case EmAudioCapability_g711Alaw64k_chosen: {
      const bool mu = c.choice == EmAudioCapability_g711Ulaw64k_chosen;
      name = mu ? "EmAudioCapability_g711Ulaw64k_chosen" : "EmAudioCapability_g711Alaw64k_chosen";
      *out = {mu ? 0 : 1, mu ? 0 : 8, -1, 0};
      family = mu ? "G711ULAW" : "G711ALAW";
      first = mu ? 1000 : 1001;
      const int ms = c.u.g711Ulaw64k;
      if (ms % 10 == 0) frames = ms / 10;
      break;
    }
    case EmAudioCapability_g729_chosen:
    case EmAudioCapability_g729AnnexA_chosen:
    case EmAudioCapability_g729wAnnexB_chosen:
    case EmAudioCapability_g729AnnexAwAnnexB_chosen:
      name = c.choice == EmAudioCapability_g729_chosen        ? "EmAudioCapability_g729_chosen"
             : c.choice == EmAudioCapability_g729AnnexA_chosen ? "EmAudioCapability_g729AnnexA_chosen"
             : c.choice == EmAudioCapability_g729wAnnexB_chosen
                 ? "EmAudioCapability_g729wAnnexB_chosen"
                 : "EmAudioCapability_g729AnnexAwAnnexB_chosen";
      *out = {7, 18, -1, 0};
      family = "G729AB";
      first = 1013;
      frames = c.u.g729;
      break;
    case EmgenericAudioCapability_chosen:
      mAAL_Log(8, "getCodecFormatForSetCoder: EmgenericAudioCapability_chosen");
      name = "EmgenericAudioCapability_chosen:g726A_32kpbs";
      *out = {4, 2, -1, 0};
      family = "G726A";
      first = 1027;
      frames = Frames(c);
      break;
    default:
      mAAL_Log(3, "getCodecFormatForSetCoder: codec choice not supported");
      snprintf(g_ap.codecName, sizeof g_ap.codecName, "codec choice not supported");
      return false;
  }
  if (c.choice != EmgenericAudioCapability_chosen) {
    mAAL_Log(8, "getCodecFormatForSetCoder: %s", name);
  }
  snprintf(g_ap.codecName, sizeof g_ap.codecName, "%s", name);
  mAAL_Log(8, "getCodecFormatForTxParameters: codec choice is %d", c.choice);
  mAAL_Log(8, "getCodecFormatForTxParameters: frame size is %d",
           c.choice == EmgenericAudioCapability_chosen ? frames : c.u.g711Ulaw64k);
  if (frames < 1 || frames > 6) {
    mAAL_Log(2, "getCodecFormatForTxParameters: %s frame size not supported", family);
    return false;
  }
  if (first <= 1001) {
    // G.711: µ-law and A-law pairs, 1006 left out between 3 and 4 frames.
    out->format = first + 2 * (frames - 1) + (frames > 3 ? 1 : 0);
  } else {
    out->format = first + frames - 1;
  }
  out->period = frames * 10;
  return true;
}

void SubRxCodec(const uint8_t* payload) {
  int32_t index;
  memcpy(&index, payload, sizeof index);
  const int size = iptTxCapTblSize();
  mAAL_Log(8, "submtH245: index into audio cap table is %d", index);
  mAAL_Log(8, "submtH245: size of the audio cap table is %d", size);
  if (index < 0 || index >= size) {
    mAAL_Log(4, "submtH245: invalid coder specified and ignored");
    return;
  }
  const EmAudioCapability& cap = iptTxCap()[index];
  CoderChoice choice{};
  if (!ChooseCoder(cap, &choice)) {
    g_ap.codec = -1;
    return;
  }
  g_ap.codec = choice.codec;
  g_ap.TxParameters.Format = choice.format;
  g_ap.packetPeriod = choice.period;
  mAAL_Log(8, "submtH245: EmAudioCapability index = %d", index);
  g_ap.silSupMode = payload[4] != 0 ? 1 : cap.choice == EmAudioCapability_g729AnnexAwAnnexB_chosen ? 2 : 0;
  g_ap.silSupLevel = mHAL_cfg_getDspValues().silSupLevel;
  mAAL_Log(8, "submtH245: Silence suppression = %d(0=Off, 1=Generic, 2=Built-in) level = %d",
           g_ap.silSupMode, g_ap.silSupLevel);
  g_ap.mapCount = 1;
  g_ap.mapCodec = choice.codec;
  g_ap.mapPayloadType = choice.payloadType;
}

void SubRtpDest(const uint8_t* payload) {
  char text[kAudioTextSize] = {};
  memcpy(text, payload, kAudioTextSize - 1);
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) {
    mAAL_Log(3, "submtH245: remote RTP ipaddr not an IPv4 address");
    a.s_addr = 0;
  }
  inet_ntop(AF_INET, &a, g_ap.remoteRtpAddr, sizeof g_ap.remoteRtpAddr);
  int32_t port;
  memcpy(&port, payload + 16, sizeof port);
  g_ap.remoteRtpPort = port;
  mAAL_Log(7, "submtH245: remote RTP ipaddr, %s, and port #, %d", g_ap.remoteRtpAddr, port);
}

// The QoS notice of a call's media: the addresses of the RTP override when
// it is on, else the panel's.
void SendQos(uint32_t sub, bool setup) {
  qosSetupMsg msg{};
  mMSG_LoadMsgHdr(&msg.hdr, mtQOS, sub, 0, 0);
  uint32_t remote = 0;
  uint16_t remotePort = 0, localPort = 0;
  const QosConfig* qos = QosConfig::Instance();
  if (qos != nullptr && qos->IsRTPOvrRideEnabled()) {
    remote = qos->GetRTPOvrRideRemoteAddr();
    remotePort = htons(static_cast<uint16_t>(qos->GetRTPOvrRideRemotePort()));
    localPort = htons(static_cast<uint16_t>(qos->GetRTPOvrRideLocalPort()));
  } else {
    in_addr a{};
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
  if (mMSG_SendToQOS(&msg, sizeof msg) == static_cast<int>(sizeof msg)) {
    mAAL_Log(8, "%s: msg(%s) sent, length = %d", who, name, static_cast<int>(sizeof msg));
  } else {
    mAAL_Log(3, "%s: Send msg(%s) to tQos failed", who, name);
  }
}

// The call module's mute flag (gv_Mute): not muted until the call module
// sets it.
bool CallMuted() { return false; }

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
  if (mode == kvd::KVDCNXMODE_TXRX && CallMuted()) mode = kvd::KVDCNXMODE_RXONLY;
  if (g_as.audioStarted) {
    mAAL_Log(4, "subAudioPathOn: audio is already on");
    return;
  }
  mAAL_Log(8, "subAudioPathOn: ap.TxParameters.Format is %d", g_ap.TxParameters.Format);
  g_ap.TxParameters.protocol = kAudioProtocolRtp;
  dsp_power_on(kDspPwrVoice);
  mDAL_SetVoiceActive(true);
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
  p.egressMap = p.ingressMap;
  p.cnxMode = mode;
  if (kvdModifyStream(mDAL_VoiceStream(), &p) != 0) {
    mAAL_Log(3, "%s: kvdModifyStream( cnxMode ) error(%d)", "subAudioPathOn", errno);
  }
  dsp_mutex_unlock();
  mAAL_Log(8, "subAudioPathOn: audio stream modify(start: %d)", mode);
  mHAL_init_setPM(0);
  g_as.streamActive = 1;
  g_streamActive = 1;
  sAPIaudioparams params;
  static_assert(sizeof params == sizeof g_ap.TxParameters);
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
  g_as.sessionId = session;
  g_as.audioStarted = 1;
  mAAL_Log(8, "subAudioPathOn: Starting audio stream");
  mAAL_Log(7, "subAudioPathOn: Started audio session %lu", session);
  SendQos(stCALLSETUP, true);
}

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
    g_stats = stats;
    mDAL_SetVoiceActive(false);
    strcpy(g_ap.remoteRtpAddr, "0.0.0.0");
    g_as.audioStarted = 0;
    g_as.jitterPackets = 0;
    g_jitterPackets = 0;
    g_as.packetPeriod = 20;
    g_packetPeriod = 20;
    if (g_as.rtpOffRequested) {
      NotifyRtpOff();
      g_as.rtpOffRequested = 0;
    }
    mAAL_Log(7, "subAudioPathOff: Stopped audio session %lu", g_as.sessionId);
    g_as.sessionId = 0;
  }
  SendQos(stCALLTEARDOWN, false);
}

void SubH245(uint32_t st, const uint8_t* payload) {
  switch (st) {
    case stRTPDEST:
      SubRtpDest(payload);
      break;
    case stRTPSRC: {
      int32_t port;
      memcpy(&port, payload + 16, sizeof port);
      g_ap.localRtpPort = port;
      mAAL_Log(8, "submtH245: local RTP port # %d", port);
      break;
    }
    case stRCAPS:
      mAAL_Log(8, "submtH245: stRCAPS not supported");
      break;
    case stCODECEN:
      if (strcmp(g_ap.remoteRtpAddr, "0.0.0.0") == 0) {
        mAAL_Log(7, "submtH245: far-end IP Address is 0");
      }
      if (payload[0] != 0) {
        SubAudioPathOn();
      } else {
        SubAudioPathOff();
      }
      break;
    case stRXCODEC:
      SubRxCodec(payload);
      break;
    case stMEDIAENCRYPT:
      mAAL_Log(8, "submtH245: Handling 'stMEDIAENCRYPT' msg");
      memcpy(g_ap.TxParameters.txEncrypt, payload, kMediaEncryptBytes);
      break;
    case stMEDIADECRYPT:
      mAAL_Log(8, "submtH245: Handling 'stMEDIADECRYPT' msg");
      memcpy(g_ap.TxParameters.rxEncrypt, payload, kMediaEncryptBytes);
      break;
    default:
      mAAL_Log(4, "submtH245: message not recognized, default case");
      break;
  }
}

// The local address is the handset's own endpoint address.
void SubSysInit() {
  H323_EPInfo_tag ep{};
  in_addr a{};
  if (mHAL_cfg_getEndpInfo(&ep) == 0 && inet_pton(AF_INET, ep.ipAddr, &a) == 1 && a.s_addr != 0) {
    inet_ntop(AF_INET, &a, g_ap.localIpAddr, sizeof g_ap.localIpAddr);
    mAAL_Log(8, "iptRTPInfo: %s", g_ap.localIpAddr);
  } else {
    mAAL_Log(3, "iptRTPInfo: no endpoint address");
  }
  g_as.sysInitDone = 1;
  mAAL_Log(8, "submtSYSINIT: AudioReady = true");
}

void SubAudBtn(uint32_t st) {
  const uint16_t s = g_as.currentAudioState;
  if (st == stAUDVOLUP || st == stAUDVOLDN) {
    const bool up = st == stAUDVOLUP;
    const char* text = nullptr;
    switch (s) {
      case 0: text = up ? "ringer volume increased" : "Ringer volume decreased"; break;
      case 1: text = "case Handset"; break;
      case 2: text = "case Headset"; break;
      case 3: text = up ? "case HeadsetHandOffHK" : "case HeadsetHandOffHk"; break;
      case 4: case 5: text = "case BIS and its variants"; break;
      default: text = up ? " case default" : "case default"; break;
    }
    mAAL_Log(8, "%s: %s", up ? "substAUDVOLUP" : "substAUDVOLDN", text);
  } else if (st == stAUDMUTE) {
    if (OffHook()) {
      g_as.muteOn = !g_as.muteOn;
      mAAL_Log(8, "substAUDMUTE: audio mute %s", g_as.muteOn ? "on" : "off");
    }
  } else {
    mAAL_Log(4, "submtAUDBTN: invalid subtype");
  }
}

void SubRtpInfo(uint32_t st) {
  if (st != stRQNTRTPOFF) {
    mAAL_Log(4, "submtRTPINFO: invalid subtype");
  } else if (g_as.audioStarted) {
    g_as.rtpOffRequested = 1;
    mAAL_Log(8, "substRQNTRTPOFF: Set RTP off notification request flag");
  } else {
    mAAL_Log(4, "substRQNTRTPOFF: Can't turn off RTP, because it's not on");
  }
}

void Handle(const uint8_t* msg) {
  mMSG_MsgHdr hdr;
  memcpy(&hdr, msg, sizeof hdr);
  const uint8_t* payload = msg + kPayload;
  switch (hdr.type) {
    case mtSYSINIT:
      mAAL_Log(8, "tAudio: Handling 'mtSYSINIT' msg");
      SubSysInit();
      break;
    case mtSHUTDOWN:
      mAAL_Log(8, "tAudio: Handling 'mtSHUTDOWN' msg");
      SubAudioPathOff();
      g_as.sysInitDone = 0;
      break;
    case mtH245:
      mAAL_Log(8, "tAudio: Handling 'mtH245' msg");
      if (AudioReady()) SubH245(hdr.subType, payload);
      break;
    case mtCONTROL:
      mAAL_Log(8, "tAudio: Handling 'mtCONTROL' msg");
      AudioReady();
      break;
    case mtSWHOOK:
      mAAL_Log(8, "tAudio: Handling 'mtSWHOOK' msg");
      if (AudioReady()) SubSwHook(hdr.subType);
      break;
    case mtVSTATE:
      mAAL_Log(8, "tAudio: Handling 'mtVSTATE' msg");
      AudioReady();
      break;
    case mtAUDIOTONE:
      mAAL_Log(8, "tAudio: Handling 'mtAUDIOTONE' msg");
      if (AudioReady() && OffHook()) SubAudioTone(hdr.subType, payload);
      break;
    case mtAUDBTN:
      mAAL_Log(8, "tAudio: Handling 'mtAUDBTN' msg");
      if (AudioReady()) SubAudBtn(hdr.subType);
      break;
    case mtLOG:
      mAAL_Log(8, "tAudio: handling 'mtLOG' msg");
      AudioReady();
      break;
    case mtRTPINFO:
      mAAL_Log(8, "tAudio: handling 'mtRTPINFO' msg");
      if (AudioReady()) SubRtpInfo(hdr.subType);
      break;
    case 21:
      break;
    case mtBEARERQOS:
      mAAL_Log(8, "tAudio: handling 'mtBEARERQOS' msg");
      if (AudioReady()) {
        uint16_t dscp;
        memcpy(&dscp, payload, sizeof dscp);
        UpdateBearerQos(g_as.sessionId, dscp);
      }
      break;
    case mtAUDIOEVENT:
      mAAL_Log(8, "tAudio: 'mtAUDIOEVENT' is not used");
      break;
    default:
      mAAL_Log(4, "tAudio: unhandled message from the queue");
      break;
  }
}

}  // namespace

extern "C" {

void* tAudio(void*) {
  pthread_setname_np(pthread_self(), "taudio");
  InitRecords();
  mAAL_Log(8, "tAudio: Starting tAudio Main Loop ...");
  for (;;) {
    mAAL_Log(8, "tAudio: Waiting for Message.");
    uint8_t msg[kMsgLen] = {};
    errno = 0;
    const int n = mMSG_RecvAAL(msg, sizeof msg);
    if (g_stop) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      mAAL_Log(1, "tAudio: msgQrcv error(%d)", n);
      break;
    }
    Handle(msg);
    memset(msg, 0, sizeof msg);  // media keys do not outlive their message
  }
  g_stop = false;
  return nullptr;
}

void mAAL_AudioTaskStop(void) { g_stop = true; }

int iptDTMF_ON(void) { return g_as.dtmfOn; }
int isHeadSetOffHook(void) { return g_as.headsetOffHook; }
int isHandSetOffHook(void) { return g_as.handsetOffHook; }
int isSpeakerOffHook(void) { return g_as.speakerOffHook; }
int isOffHook(void) { return g_as.offHook; }
int isAudioStarted(void) { return g_as.audioStarted; }
int isMuteOn(void) { return g_as.muteOn; }
int getTranBufferFillLevel(void) { return 20; }
void setDialingFlag(int flag) {
  mAAL_Log(8, "setDialingFlag: set Dialing flag (%d)", flag);
  g_dialing = flag;
}

}  // extern "C"

const AudioStatus* GetAudioStates() { return &g_as; }
const AudioPanel* GetAudioPanel() { return &g_ap; }
bool mAAL_SwitchHook() { return g_switchHook; }

int mAAL_StreamActive() { return g_streamActive; }
void mAAL_SetPacketPeriod(int ms) { g_packetPeriod = ms; }
void mAAL_SetJitterPackets(int packets) { g_jitterPackets = packets; }
const sAPISessionStats* mAAL_LastSessionStats() { return &g_stats; }

extern "C" {

int getIptJCPC(void) {
  if (!g_as.audioStarted) return g_jitterPackets;
  int32_t jitter = 0;
  dsp_mutex_lock();
  if (kvdQueryStream(mDAL_VoiceStream(), kParmJitter, &jitter) != 0) {
    mAAL_Log(3, "%s: kvdQueryStream( KVDPARM_JITTER ) error(%d)", "getIptJCPC", errno);
  }
  dsp_mutex_unlock();
  const int period = g_packetPeriod;
  g_jitterPackets = period > 0 ? (jitter + period - 1) / period : 0;
  return g_jitterPackets;
}

int IPTkvdInit(void) {
  mLIB_Delay(10);
  CAudioManager* m = CAudioManager::CreateMgrInstance();
  if (m == nullptr) {
    mAAL_Log(2, "IPTkvdInit: Cannot create Audio Manager");
    return -1;
  }
  mAAL_Log(8, "IPTkvdInit: Created Audio Manager");
  if (m->Init() != kAM_Success) {
    mAAL_Log(2, "IPTkvdInit: Cannot initialize Audio Manager");
    return -1;
  }
  mAAL_Log(8, "IPTkvdInit: StartTaskProcessing()");
  m->StartTaskProcessing();
  mAAL_Log(8, "IPTkvdInit: Started Audio Manager");
  return 0;
}

}  // extern "C"
