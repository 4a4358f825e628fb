// The audio device layer: the board's audio path driver /dev/halaudio
// (paths, analog gains, power level) and the endpoint's one voice stream
// (stream, receive and transmit gains, echo canceller registers, connection
// mode, tones and DTMF), every operation under the recursive DSP mutex and a
// power vote that keeps the DSP powered while some user needs it.
#pragma once

#include <cstdint>

#include "kvd/hdsp/kvd_stream_parm.h"
#include "kvd/uapi/kvd.h"
#include "libmerrow/kvdclient/kvd_client.h"

// Power-vote bits.
enum : uint32_t {
  kDspPwrVoice = 1,
  kDspPwrRingtone = 2,
  kDspPwrTone = 4,
  kDspPwrPath = 16,
  kDspPwrGain = 64,
};
// Tone bookkeeping bits.
enum : uint32_t {
  kDspToneBusy = 1,
  kDspToneError = 2,
  kDspToneRingback = 8,
};
// Call-progress tone ids of PlayTone.
enum : int {
  kToneDial = 1,
  kToneBusy = 2,
  kToneRingback = 3,
  kToneError = 6,
  kToneMute = 8,
  kToneWait = 9,
  kToneRingPing = 10,
};
// The endpoint's tone signals the layer sends.
enum : int {
  kSigNoTone = 0,
  kSigDtmf0 = 2,
  kSigDtmfStar = 12,
  kSigDtmfHash = 13,
  kSigDtmfA = 14,
  kSigBusy = 34,
  kSigDial = 36,
  kSigRingback = 40,
  kSigCongest = 45,
  kSigCallWait = 47,
  kSigCustomRing1 = 59,
};
// The endpoint's device parameters the layer sets.
enum : int {
  kParmRxGain = 1,
  kParmTxGain = 2,
  kParmAecEnable = 9,
  kParmAecReg1 = 13,
  kParmEcanReg1 = 27,
  kParmNoiseSupEnable = 34,
  kParmJitter = 47,
};

// The endpoint record: gains of the three paths, the echo canceller and
// noise suppressor, the voice stream and its parameters.
struct DspEndpoint {
  int32_t line;
  int32_t nHeadSetVolume;
  int32_t nSpeakerVolume;
  int32_t nSpeakerPhoneVolume;
  int32_t nMicVolume;
  int32_t nSpkMicVolume;
  int32_t gainWord;
  int32_t micGain;
  int32_t headsetOutGain;
  int32_t spkMicGain;
  int32_t handsetOutGain;
  int32_t spkOutGain;
  int32_t nAecStatus;
  int32_t nNoisesuprressor;
  int32_t sideToneLevel;
  int32_t voiceActive;  // 1 while the audio task has a stream running
  int32_t stream;       // the voice stream, -1 before it exists
  int32_t spare[3];
  kvd::KVD_STREAM_PARM parms;
};

// A step of a tone sequence: up to three components (frequency 0: none),
// each with a level of 0 to 100, sounding for ms milliseconds.
struct DspToneStep {
  uint16_t hz[3];
  uint8_t level[3];
  uint16_t ms;
};

// The halaudio gain record, three big-endian words.
struct HalGainRecord {
  uint32_t path, analog, digital;
};
static_assert(sizeof(HalGainRecord) == 12);

extern "C" {

extern int vDAL_FuncDebug;
extern int g_defspkvolume;
extern int spk_vol, spk_gain;
// DSP settings of the configuration.
extern int g_svdsp_volsel, g_svdsp_volspkgain, g_svdsp_volspkdefvol, g_svdsp_volmicgain, g_svdsp_volmicvol;
extern int g_dsp_gain_mode, g_dsp_cng_mode, g_dsp_silSup_Level, g_SideToneVal;

// Where the endpoint's packets go (the media sessions' receiver, which the
// audio task installs at its start); before or after dsp_Initialize.
void dsp_SetIngressPacketCall(KvdPacketCb call);
int dsp_Initialize(void);
void dsp_Terminate(void);
void dsp_mutex_init(void);
void dsp_mutex_lock(void);
void dsp_mutex_unlock(void);
void dsp_power_init(void);
void dsp_power_on(uint32_t bits);
void dsp_power_off(uint32_t bits);
void dsp_power_off_answer(uint32_t bits);
uint32_t dsp_power_state(void);
void dsp_power_level(int level);
void dsp_tone_on(uint32_t bits);
void dsp_tone_off(uint32_t bits);
uint32_t dsp_tone_state(void);
void dsp_OpenHalAudio(void);
void dsp_CloseHalAudio(void);
void dsp_handset_on(void);
void dsp_headset_on(void);
void dsp_spkset_on(void);
void dsp_setAudioSourceHandset(void);
void dsp_setAudioSourceHeadset(void);
void dsp_setAudioSourceSpkset(void);
// Steps outside 0 to 4 are clamped to the nearest.
void dsp_handset_setVolume(int step);
void dsp_headset_setVolume(int step);
void dsp_speakerphone_setVolume(int step);
void dsp_SetGain(void);
void dsp_gainCtrl(void);
void chimora_handset_setGain(int gain);
void chimora_headset_setGain(int gain);
void chimora_handset_getGain(HalGainRecord* rec);
void chimora_headset_getGain(HalGainRecord* rec);
void chimora_handset_on(void);
void chimora_headset_on(void);
uint32_t chimora_current_audio_id(void);
void chimora_mute(void);
void dsp_svCallHold(void);
void dsp_svCallResume(void);
void dsp_muteOn(void);
void dsp_muteOff(void);
void PlayTone(int id);
void PlayDTMF(int character);
void StopTone(void);
void StopTone_answer(void);
void ringback_start(void);
void ringback_stop(void);
void ringback_stop_answer(void);
void busytone_start(void);
void errortone_start(void);
void mutetone_start(void);
void waittone_start(void);
void ringping_start(void);
void dtmftone_start(int unused, int character);
// Plays a tone sequence towards the local user on the path in force, as
// one programmed tone (the first custom tone signal) in a tone slot of its
// own; a sequence replaces the one before. Steps are taken while their
// components fit the tone's four; a step that would need a fifth ends it.
void dsp_PlayToneSteps(const DspToneStep* steps, int count);
// Stops the sequence, if one plays.
void dsp_StopToneSteps(void);
void stop_all_tone(void);
void dsp_SetToneStartTick(void);
void dsp_SetToneState(int id);
void dsp_ClearToneState(void);
void dsp_CheckToneStartTick(void);
int dsp_GetToneState(void);
int rsbs_safe_write(int unused, const void* data, int length);
void dsp_mute1(void);
void dsp_mute0(void);
int dsp_power_save_on(int v);
int dsp_power_save_off(int v);
int dspDec_putBuf(int v);
int dspEnc_getBuf(int v);
int dsp_reset(int v);
int dsp_soft_reset(int v);
int dsp_coderId(int v);
int dsp_Open(int v);
int dsp_Open2(int v);
int dsp_Close(int v);
int muteOn(int v);
int muteOff(int v);
int PlayTone2(int v);
int PlayMelodyTone(int v);

}  // extern "C"

// The endpoint record, for the audio task and the media sessions; written
// under the DSP mutex.
DspEndpoint& mDAL_Endpoint();
// The voice stream's handle, -1 while it has none.
int mDAL_VoiceStream();
// The voice-active flag of the endpoint record, read by the media
// sessions' packet callback.
bool mDAL_VoiceActive();
void mDAL_SetVoiceActive(bool on);
// The layer's log: "Voip" to the system log, and "<DAL> DEBUG[%d] - " or
// "<AUDIO> ERROR[%d] - " on standard output while vDAL_FuncDebug asks.
void mDAL_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
