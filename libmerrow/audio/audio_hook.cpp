// The audio task's hook state machine (handset, headset, loudspeaker) with
// its off-hook and on-hook reports, the DTMF key tone and the audio buttons.
#include <cstring>

#include "libmerrow/audio/audio_task_internal.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/kvdclient/kvd_client.h"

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

namespace audio_task_detail {

namespace {

const char* const kStateNames[] = {"OnHkIdle", "Handset", "Headset", "HeadsetHandOffHk", "BIS",
                                   "BISHandOffHk"};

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
  g_tone.op = kvd::kSigOpStart;
  g_tone.a = -1;
  g_tone.b = g_tone.level = kKeyToneLevel;
}
void StopDtmfRecord() {
  g_tone.op = kvd::kSigOpStop;
  g_tone.a = 0;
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
  // The call manager ends a call its signalling recovery still holds.
  if (subType == stSETONHOOK) {
    if (mMSG_SendToHCM(&hdr, sizeof hdr) == static_cast<int>(sizeof hdr)) {
      mAAL_Log(8, "HookInform: send msg(mtSWHOOK/ %d) message to HCM", static_cast<int>(subType));
    } else {
      mAAL_Log(3, "HookInform: Failed to send msg(mtSWHOOK/ %d) message to HCM", static_cast<int>(subType));
    }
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

}  // namespace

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
      g_tone = kKeyToneStart;
      Signal("submtAUDIOTONE", w[0], false);
    } else {
      g_as.dtmfOn = 0;
      g_as.current_dtmf_tone = 0;
      g_tone = kKeyToneStart;
      StopDtmfRecord();
      Signal("submtAUDIOTONE", 0, true);
    }
  } else if (st == 18) {
    g_as.cpTone = w[0];
    g_as.cpToneAux = w[1];
    mAAL_Log(8, "submtAUDIOTONE: Playing Call Progress tone %d", w[0]);
  }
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

}  // namespace audio_task_detail
