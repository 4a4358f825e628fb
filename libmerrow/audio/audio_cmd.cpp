#include "libmerrow/audio/audio_cmd.h"

#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/shell/cmd_shell.h"

extern "C" {

int vAUDIO_RTPDebug = 0;

int mAAL_FuncTraceOn(int level) {
  __atomic_store_n(&vAUDIO_FuncDebug, level, __ATOMIC_RELAXED);
  return 0;
}
int mAAL_FuncTraceOff(void) {
  __atomic_store_n(&vAUDIO_FuncDebug, -1, __ATOMIC_RELAXED);
  return 0;
}
int mAAL_RTPTraceOn(int level) {
  __atomic_store_n(&vAUDIO_RTPDebug, level, __ATOMIC_RELAXED);
  return 0;
}
int mAAL_RTPTraceOff(void) {
  __atomic_store_n(&vAUDIO_RTPDebug, 0, __ATOMIC_RELAXED);
  return 0;
}

int mAAL_CmdAdd(void) {
  struct Command {
    const char* name;
    void* target;
    int args;
  };
  const Command commands[] = {
      {"aal_trace_on", reinterpret_cast<void*>(mAAL_FuncTraceOn), 1},
      {"atn", reinterpret_cast<void*>(mAAL_FuncTraceOn), 1},
      {"aal_trace_off", reinterpret_cast<void*>(mAAL_FuncTraceOff), 0},
      {"atf", reinterpret_cast<void*>(mAAL_FuncTraceOff), 0},
      {"rtp_trace_on", reinterpret_cast<void*>(mAAL_RTPTraceOn), 1},
      {"rtn", reinterpret_cast<void*>(mAAL_RTPTraceOn), 1},
      {"rtp_trace_off", reinterpret_cast<void*>(mAAL_RTPTraceOff), 0},
      {"rtf", reinterpret_cast<void*>(mAAL_RTPTraceOff), 0},
  };
  for (const Command& c : commands) mCMD_Add(c.name, c.target, eCMD_Function, c.args);
  return 0;
}

int mDAL_FuncTraceOn(int level) {
  __atomic_store_n(&vDAL_FuncDebug, level, __ATOMIC_RELAXED);
  return 0;
}
int mDAL_FuncTraceOff(void) {
  __atomic_store_n(&vDAL_FuncDebug, -1, __ATOMIC_RELAXED);
  return 0;
}
int mDAL_CmdPlayRingPing(int) {
  ringping_start();
  return 0;
}
int mDAL_CmdSetSpeaker(void) {
  dsp_setAudioSourceSpkset();
  return 0;
}
int mDAL_CmdSetHandset(void) {
  dsp_setAudioSourceHandset();
  return 0;
}
int mDAL_CmdSetHeadset(void) {
  dsp_setAudioSourceHeadset();
  return 0;
}
int mDAL_CmdSetSpeakerVol(int step) {
  dsp_speakerphone_setVolume(step);
  return 0;
}
int mDAL_CmdSetHandsetVol(int step) {
  dsp_handset_setVolume(step);
  return 0;
}
int mDAL_CmdSetHeadsetVol(int step) {
  dsp_headset_setVolume(step);
  return 0;
}
int mDAL_CmdSetSpeakerLevel(int volume, int gain) {
  dsp_mutex_lock();
  spk_vol = volume;
  spk_gain = gain;
  dsp_mutex_unlock();
  dsp_speakerphone_setVolume(255);
  return 0;
}
int mDAL_CmdStartTone(int id) {
  PlayTone(id);
  return 0;
}
int mDAL_CmdStopTone(void) {
  stop_all_tone();
  return 0;
}
int mDAL_CmdPlayDTMF(const char* text) {
  if (text != nullptr && text[0] != '\0') dtmftone_start(0, static_cast<unsigned char>(text[0]));
  return 0;
}

int mDAL_CmdAdd(void) {
  struct Command {
    const char* name;
    void* target;
    int args;
  };
  const Command commands[] = {
      {"dal_trace_on", reinterpret_cast<void*>(mDAL_FuncTraceOn), 1},
      {"dtn", reinterpret_cast<void*>(mDAL_FuncTraceOn), 1},
      {"dal_trace_off", reinterpret_cast<void*>(mDAL_FuncTraceOff), 0},
      {"dtf", reinterpret_cast<void*>(mDAL_FuncTraceOff), 0},
      {"dal_ringping", reinterpret_cast<void*>(mDAL_CmdPlayRingPing), 1},
      {"dal_setspk", reinterpret_cast<void*>(mDAL_CmdSetSpeaker), 0},
      {"dal_sethand", reinterpret_cast<void*>(mDAL_CmdSetHandset), 0},
      {"dal_sethead", reinterpret_cast<void*>(mDAL_CmdSetHeadset), 0},
      {"dal_spkvol", reinterpret_cast<void*>(mDAL_CmdSetSpeakerVol), 1},
      {"dal_handvol", reinterpret_cast<void*>(mDAL_CmdSetHandsetVol), 1},
      {"dal_headvol", reinterpret_cast<void*>(mDAL_CmdSetHeadsetVol), 1},
      {"dal_spklevel", reinterpret_cast<void*>(mDAL_CmdSetSpeakerLevel), 2},
      {"dal_starttone", reinterpret_cast<void*>(mDAL_CmdStartTone), 1},
      {"dal_stoptone", reinterpret_cast<void*>(mDAL_CmdStopTone), 0},
  };
  for (const Command& c : commands) mCMD_Add(c.name, c.target, eCMD_Function, c.args);
  return 0;
}

}  // extern "C"
