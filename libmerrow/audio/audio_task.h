// The audio task tAudio: reads queue 4, keeps the hook state machine of the
// handset (handset, headset, loudspeaker), reports off-hook and on-hook to
// the front end on queue 1, keeps the DTMF tone and the H.245 media
// parameters of a call (transports, codec, media ciphers).
#pragma once

#include <cstdint>

// Next-state values of the hook state machine that leave the state.
inline constexpr uint8_t kHookInvalid = 14;
inline constexpr uint8_t kHookNoChange = 15;
inline constexpr int kHookStates = 14;
inline constexpr int kHookInputs = 9;

// Output words of the states.
enum : uint16_t {
  kAudioOutSpeaker = 0x8000,
  kAudioOutHandset = 0x4000,
  kAudioOutHeadset = 0x2000,
};

// Row: current state; column: input (see HookColumn).
extern const uint8_t HalcorAudioState[kHookStates][kHookInputs];
extern const uint16_t HalcorAudioOutput[kHookStates];

// The column of an mtSWHOOK sub type; -1 for a sub type of none (which the
// task logs and handles as stHANDONHK).
int HookColumn(uint32_t subType);

struct AudioStatus {
  uint16_t prevAudioState, nextAudioState, currentAudioState;
  uint8_t sysInitDone;
  uint8_t offHook;
  uint16_t currentOutputs, prevOutputs;
  unsigned long sessionId;  // the session handle, pointer-wide
  int32_t lastResult;
  uint8_t handsetOffHook, speakerOffHook, headsetOffHook, muteOn, audioStarted, rtpOffRequested,
      dtmfOn;
  uint16_t current_dtmf_tone, dtmfAux;
  uint16_t cpTone, cpToneAux;
  uint8_t streamActive;
  int32_t packetPeriod;
  int32_t jitterPackets;
};

inline constexpr int kAudioTextSize = 16;
inline constexpr int kAudioNameSize = 100;
inline constexpr int kMediaEncryptBytes = 28;
// The transport protocol of a media session: RTP.
inline constexpr int kAudioProtocolRtp = 501;

struct AudioTxParameters {
  int32_t Format;  // the audio manager's format id
  int32_t spare;
  int32_t protocol;
  uint8_t txEncrypt[kMediaEncryptBytes];
  uint8_t rxEncrypt[kMediaEncryptBytes];
};

struct AudioPanel {
  int32_t handsetVolStep, headsetVolStep, speakerVolStep, ringerVolStep;
  char remoteRtpAddr[kAudioTextSize];
  char localIpAddr[kAudioTextSize];
  int32_t remoteRtpPort, localRtpPort;
  int32_t packetPeriod;
  int32_t codec;  // endpoint codec number, -1 when unsupported
  int32_t silSupMode, silSupLevel;
  int32_t mapCount, mapCodec, mapPayloadType;
  char codecName[kAudioNameSize];
  char codecName2[kAudioNameSize];
  AudioTxParameters TxParameters;
};

extern "C" {

// The thread: runs until the queue fails or the stop below.
void* tAudio(void* arg);
// Ends the thread at its next message (a stop asked while it is not
// running ends the next one at its first).
void mAAL_AudioTaskStop(void);

int iptDTMF_ON(void);
int isHeadSetOffHook(void);
int isHandSetOffHook(void);
int isSpeakerOffHook(void);
int isOffHook(void);
int isAudioStarted(void);
int isMuteOn(void);
int getTranBufferFillLevel(void);
void setDialingFlag(int flag);
// Jitter in packets: the voice stream's jitter over the packet period,
// rounded up; the last value while no audio runs.
int getIptJCPC(void);
// Creates and starts the audio manager; 0, or -1.
int IPTkvdInit(void);

}  // extern "C"

// The records the task writes; for reading.
const AudioStatus* GetAudioStates();
const AudioPanel* GetAudioPanel();
// The call manager's own hook flag, set on every output update.
bool mAAL_SwitchHook();
struct sAPISessionStats;
// The statistics of the last stopped session.
const sAPISessionStats* mAAL_LastSessionStats();
