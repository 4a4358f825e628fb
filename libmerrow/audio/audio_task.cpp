// The audio task: its records, the queue loop and the dispatch of its
// messages, and the state it gives out.
#include "libmerrow/audio/audio_task.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_session.h"
#include "libmerrow/audio/audio_task_internal.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/audio_caps.h"
#include "libmerrow/h323/config/hal_config.h"

namespace audio_task_detail {

AudioStatus g_as;
sAPISessionStats g_stats;
AudioPanel g_ap;
kvd::KVD_SIG_REC g_tone;
std::atomic<bool> g_switchHook{false};

}  // namespace audio_task_detail

using namespace audio_task_detail;

namespace {

constexpr int kPayload = sizeof(mMSG_MsgHdr);
constexpr int kMsgLen = eMSG_BufAAL;
constexpr const char* kDefaultCodecName = "EmAudioCapability_g711Ulaw64k_chosen";

std::atomic<bool> g_stop{false};
std::atomic<int> g_dialing{0};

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
  g_tone = kKeyToneStart;
  initG726AudioCapability();
}

bool AudioReady() {
  if (g_as.sysInitDone) return true;
  mAAL_Log(4, "AudioReady: tAudio Task didn't get SYSINIT yet");
  return false;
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
  // The endpoint's voice packets go to the media sessions.
  dsp_SetIngressPacketCall(ingressPktCb);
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

const sAPISessionStats* mAAL_LastSessionStats() { return &g_stats; }

extern "C" {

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
