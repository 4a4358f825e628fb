// The audio manager: the library's one owner of media sessions, which it
// creates, starts, stops and destroys on its callers' threads one at a time
// (its base serialises them); and the media control interface in front of
// it, through which the audio task opens and closes a call's speech path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libmerrow/audio/audio_session.h"
#include "libmerrow/foundation/clist.h"
#include "libmerrow/foundation/generic_manager.h"
#include "libmerrow/security/encrypter.h"

// A session's audio parameters.
struct sAPIaudioparams {
  int32_t Format;  // format id
  // Clamped to 0 to 24 when a session is created or the defaults are set.
  int32_t JitterBuffer;
  int32_t Protocol;  // 500 raw, 501 RTP
  MediaEncryptParams TxEncrypt;
  MediaEncryptParams RxEncrypt;
};
// Three 4-byte fields put TxEncrypt at offset 12, and two 28-byte cipher records make 12 + 56 =
// 68. The audio path copies this record byte for byte from the panel's own one, so the layout must
// not shift.
static_assert(offsetof(sAPIaudioparams, TxEncrypt) == 12 && sizeof(sAPIaudioparams) == 68);

// The manager's error texts by code.
extern const char* gAMErrorMsgs[11];

// Owns its sessions through raw pointers, which is why it cannot be copied: two managers would
// free the same sessions.
class CAudioManager : public CGenericManager {
 public:
  CAudioManager();
  unsigned long Init() override;
  unsigned long Shutdown() override;
  ~CAudioManager() override;
  CAudioManager(const CAudioManager&) = delete;
  CAudioManager& operator=(const CAudioManager&) = delete;

  // Null until CreateMgrInstance has run; this call does not create the manager.
  static CAudioManager* GetMgrInstance();
  static CAudioManager* CreateMgrInstance();
  static void DestroyMgrInstance();

  // Checks the parameters, builds an idle session and returns its handle. StartAudio must follow
  // before any audio flows.
  unsigned long CreateAudioSession(const sAPIaudioparams* params, const char* remoteAddr, int remotePort,
                                   int localPort, int duplex, int input, int output, int scale,
                                   unsigned long* handle);
  // Takes format, devices, jitter, protocol and scale from the defaults, and no cipher settings
  // from the caller.
  unsigned long CreateAudioSession(const char* remoteAddr, int remotePort, int localPort, int duplex,
                                   unsigned long* handle);
  unsigned long SetAudioDefaults(const sAPIaudioparams* params, int input, int output, int scale);
  // The handle is invalid afterwards, whether or not the session was running.
  unsigned long DestroyAudioSession(unsigned long handle);
  unsigned long StartAudio(unsigned long handle);
  unsigned long StopAudio(unsigned long handle);
  unsigned long ChangeDSCP(unsigned long handle, int dscp);
  unsigned long ModifySession(unsigned long handle, const sAPIaudioparams* params, const char* remoteAddr,
                              int remotePort, int localPort, int duplex, int input, int output, int scale);
  unsigned long GetSessionStatistics(unsigned long handle, sAPISessionStats* stats);
  bool IsValidAudioSession(unsigned long handle);
  void ShowAudioSession(unsigned long handle);
  void ShowSessions();
  void ShowDefaults();
  unsigned long Interfere(int ms);
  int GetFormatIndex(int formatId);

  // The defaults.
  int mDefInput = kAudioHset;
  int mDefOutput = kAudioHset;
  // A format id, not a table position. Create looks the position up for each session.
  int mDefFormat = 1004;
  // Kept within 0 to 24 by SetAudioDefaults.
  int mDefJitter = 2;
  int mDefProtocol = kProtocolRtp;
  // Kept within -10 to 10 by SetAudioDefaults.
  int mDefScale = 0;

 private:
  // The ciphers flag also selects where all the other settings come from; params must be non-null
  // when it is true.
  unsigned long Create(const sAPIaudioparams* params, bool ciphers, const char* remoteAddr, int remotePort,
                       int localPort, int duplex, int input, int output, int scale, unsigned long* handle);
  CAudioSession* Find(unsigned long handle);

  // Holds CAudioSession pointers as untyped ones, so what is taken out must be cast back before it
  // is deleted.
  CList mSessions;
};

extern "C" {
// Creates and starts in one step. On an error nothing is left to stop and the handle is not
// written.
unsigned long StartAudioTransfer(const sAPIaudioparams* params, const char* remoteAddr, int remotePort,
                                 int localPort, int duplex, int input, int output, int scale,
                                 unsigned long* handle);
unsigned long StartAudioTransferD(const char* remoteAddr, int remotePort, int localPort, int duplex,
                                  unsigned long* handle);
// Ends the session for good. The statistics are filled only when the stop succeeds, and a null
// stats skips them.
unsigned long StopAudioTransfer(unsigned long handle, sAPISessionStats* stats);
// Unlike StopAudioTransfer this keeps the session, so the handle stays valid for
// ResumeAudioTransfer.
unsigned long PauseAudioTransfer(unsigned long handle);
unsigned long ResumeAudioTransfer(unsigned long handle);
unsigned long UpdateBearerQos(unsigned long handle, int dscp);
unsigned long ModifySessionAttributes(unsigned long handle, const sAPIaudioparams* params, const char* remoteAddr,
                                      int remotePort, int localPort, int duplex, int input, int output, int scale);
unsigned long SetAudioDefaults(const sAPIaudioparams* params, int input, int output, int scale);
unsigned long GenerateSessionTone(unsigned long handle, int a, int b);
unsigned long PlayAudioBuffer(const sAPIaudioparams* params, void* buffer, int a, int b);
unsigned long RecordAudioBuffer(const sAPIaudioparams* params, void* buffer, int a, int b);
unsigned long StartContinuousTone(int a, const void* tone, int b, int c, unsigned long* handle);
unsigned long StopContinuousTone(unsigned long handle);
unsigned long PlayShortTone(int a, int b);
unsigned long SetOutputVolume(int a, int b);
unsigned long SetInputGain(int a, int b);
}
