/*
 * Creates, starts, stops and frees audio sessions for C callers, who know a session by a number
 * that is really its address. The C functions at the end look up the one started manager and pass
 * the call on: a transfer start is a create followed by a start, and a transfer stop is a stop, a
 * statistics read and a destroy. Operations that use a session take the manager through Held, then
 * check the handle against the session list before they touch what it points to. Stored defaults
 * stand in when a caller gives no parameters.
 */
#include "libmerrow/audio/audio_manager.h"

#include <atomic>

#include "libmerrow/audio/audio_formats.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/cstring.h"
#include "libmerrow/foundation/error.h"
#include "libmerrow/foundation/merrow_os.h"

// The constructor registers this array with a separate count of 11, so a new text needs the size
// changed here, in the header's declaration and in that call. A text inserted in the middle moves
// the later ones to other positions.
const char* gAMErrorMsgs[11] = {
    "Audio Manager Error.",
    "Audio Manager Error: Invalid audio source.",
    "Audio Manager Error: Invalid audio destination.",
    "Audio Manager Error: Invalid audio format.",
    "Audio Manager Error: Invalid audio protocol.",
    "Audio Manager Error: Invalid duplex mode.",
    "Audio Manager Error: Invalid address.",
    "Audio Manager Error: Invalid Port.",
    "Audio Manager Error: Invalid Session.",
    "Audio Manager Error: Session is already active.",
    "Audio Manager Error: Socket error.",
};

namespace {

constexpr unsigned kFacility = 4;
// Null before the first CreateMgrInstance and again after DestroyMgrInstance. It is atomic because
// threads may race to create the manager.
std::atomic<CAudioManager*> gInstanceCAudioManager{nullptr};

// Expects lo <= hi. With the jitter range 0 to 24, 30 becomes 24 and -3 becomes 0, so an
// out-of-range setting is adjusted and not refused.
int ClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
bool ValidDuplex(int d) { return d == kDuplexSend || d == kDuplexReceive || d == kDuplexFull; }
bool ValidProtocol(int p) { return p == kProtocolRtp || p == kProtocolRaw; }

// The held manager for one operation.
class Held {
 public:
  // The constructor waits for the manager and keeps the result; a caller must test rc() before it
  // touches the list or the defaults.
  explicit Held(CAudioManager* m, int tail = 1) : m_(m), rc_(m->WaitUntilReady(tail)) {}
  ~Held() {
    // ProcessingComplete answers a successful wait only. Doing it in the destructor covers the
    // early returns as well.
    if (rc_ == kGM_Success) m_->ProcessingComplete();
  }
  // A copy would call ProcessingComplete a second time for a single wait.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  unsigned long rc() const { return rc_; }

 private:
  CAudioManager* m_;
  unsigned long rc_;
};

// Gives null both when no manager exists and when one exists but is not started, so the C
// functions need a single test.
CAudioManager* Started() {
  CAudioManager* m = CAudioManager::GetMgrInstance();
  return m != nullptr && m->IsStarted() ? m : nullptr;
}

}  // namespace

CAudioManager::CAudioManager() { RegisterErrors("Audio Manager", kFacility, 0, gAMErrorMsgs, 11); }

unsigned long CAudioManager::Init() {
  mAAL_Log(8, "CAudioManager::Init");
  return kAM_Success;
}
unsigned long CAudioManager::Shutdown() {
  mAAL_Log(8, "CAudioManager::Shutdown");
  return kAM_Success;
}

// Delete(0) takes the first session out of the list and hands it back untyped. The cast makes
// delete run the session's destructor, which stops a session that is still running.
CAudioManager::~CAudioManager() {
  while (mSessions.GetListLength() > 0) delete static_cast<CAudioSession*>(mSessions.Delete(0));
}

CAudioManager* CAudioManager::GetMgrInstance() { return gInstanceCAudioManager; }

CAudioManager* CAudioManager::CreateMgrInstance() {
  CAudioManager* m = gInstanceCAudioManager;
  if (m == nullptr) {
    m = new CAudioManager;
    CAudioManager* expected = nullptr;
    // Two threads can both see null and both build a manager. The exchange lets one of them in;
    // the loser deletes its own and takes the winner's, which the failed exchange has written into
    // expected.
    if (!gInstanceCAudioManager.compare_exchange_strong(expected, m)) {
      delete m;
      m = expected;
    }
  }
  return m;
}

// The pointer is cleared before the delete runs, so a later GetMgrInstance gives null. With no
// manager this deletes null, which does nothing.
void CAudioManager::DestroyMgrInstance() { delete gInstanceCAudioManager.exchange(nullptr); }

int CAudioManager::GetFormatIndex(int formatId) { return mAAL_GetFormatIndex(formatId); }

// Turns a handle back into a session. The number is looked up in the list before it is
// dereferenced, so a handle that is not listed gives null and its memory is not read.
CAudioSession* CAudioManager::Find(unsigned long handle) {
  if (handle == 0 || mSessions.GetPosition(reinterpret_cast<void*>(handle)) < 0) return nullptr;
  auto* s = reinterpret_cast<CAudioSession*>(handle);
  // CAudioSession's constructor sets its type to 1, and other types are refused here.
  return s->GetType() == 1 ? s : nullptr;
}

bool CAudioManager::IsValidAudioSession(unsigned long handle) { return Find(handle) != nullptr; }

// Shared body of both CreateAudioSession forms. With ciphers true the settings come from params
// and the arguments; with it false they come from the defaults, and params may be null because it
// is then not read.
unsigned long CAudioManager::Create(const sAPIaudioparams* params, bool ciphers, const char* remoteAddr,
                                    int remotePort, int localPort, int duplex, int input, int output, int scale,
                                    unsigned long* handle) {
  const int format = ciphers ? params->Format : mDefFormat;
  const int index = GetFormatIndex(format);
  // Checked before the two flags below are derived, since they treat a mode that is not
  // receive-only as sending and one that is not send-only as receiving.
  if (!ValidDuplex(duplex)) return kAM_InvalidDuplex;
  const bool sends = duplex != kDuplexReceive;
  const bool receives = duplex != kDuplexSend;
  // A remote address and port are needed just for sending, and a local port just for receiving. A
  // receive-only session may therefore have a blank remote address.
  if (sends && IsBlank(remoteAddr)) return kAM_InvalidAddress;
  if (sends && remotePort < 1) return kAM_InvalidPort;
  if (receives && localPort < 1) return kAM_InvalidPort;
  if (ciphers) {
    // The input matters only to a session that sends, the output only to one that receives; the
    // unused one is stored unchecked.
    if (duplex != kDuplexReceive && input != kAudioHset && input != kAudioSpkrPhone) return kAM_InvalidSource;
    if (duplex != kDuplexSend && output != kAudioHset && output != kAudioSpkrPhone &&
        output != kAudioHsetAndSpkrPhone) {
      return kAM_InvalidDestination;
    }
    if (index == -1) return kAM_InvalidFormat;
    if (!ValidProtocol(params->Protocol)) return kAM_InvalidProtocol;
  }
  // Taken after the argument checks, so a refused call returns without waiting for the manager.
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  auto* s = new CAudioSession;
  s->mDuplexMode = duplex;
  s->mInputSource = ciphers ? input : mDefInput;
  s->mOutputDest = ciphers ? output : mDefOutput;
  s->mFormatIndex = index;
  // Both clamped values are adjusted silently: a jitter buffer of 40 is stored as 24, and a scale
  // of -15 as -10.
  s->mJitterBuffer = ClampInt(ciphers ? params->JitterBuffer : mDefJitter, 0, 24);
  s->mProtocol = ciphers ? params->Protocol : mDefProtocol;
  s->mLocalPort = localPort;
  s->mRemoteAddr = remoteAddr != nullptr ? remoteAddr : "";
  s->mRemotePort = remotePort;
  s->mOutputScale = ClampInt(ciphers ? scale : mDefScale, -10, 10);
  const MediaEncryptParams none{};
  // A refused key ends the creation before the session is listed, so it is deleted here and no
  // handle is given out.
  if (!s->SetEncryption(ciphers ? params->TxEncrypt : none, ciphers ? params->RxEncrypt : none)) {
    delete s;
    return kAM_Error;
  }
  // From here the list owns the session. The handle is its address, which needs an unsigned long
  // as wide as a pointer.
  mSessions.Insert(s, -1);
  *handle = reinterpret_cast<unsigned long>(s);
  return kAM_Success;
}

unsigned long CAudioManager::CreateAudioSession(const sAPIaudioparams* params, const char* remoteAddr,
                                                int remotePort, int localPort, int duplex, int input, int output,
                                                int scale, unsigned long* handle) {
  mAAL_Log(8, "CAudioManager::CreateAudioSession");
  // The handle is written only on success, so after an error the caller's variable still holds its
  // old value.
  if (params == nullptr || handle == nullptr) return kAM_Error;
  return Create(params, true, remoteAddr, remotePort, localPort, duplex, input, output, scale, handle);
}

unsigned long CAudioManager::CreateAudioSession(const char* remoteAddr, int remotePort, int localPort, int duplex,
                                                unsigned long* handle) {
  mAAL_Log(8, "CAudioManager::CreateAudioSession");
  if (handle == nullptr) return kAM_Error;
  return Create(nullptr, false, remoteAddr, remotePort, localPort, duplex, 0, 0, 0, handle);
}

// All checks come before the first write, so a refused call leaves the whole set of defaults as it
// was. Sessions copy the defaults when they are created, and a change here does not reach existing
// ones.
unsigned long CAudioManager::SetAudioDefaults(const sAPIaudioparams* params, int input, int output, int scale) {
  mAAL_Log(8, "CAudioManager::SetAudioDefaults");
  if (params == nullptr) return kAM_Error;
  if (input != kAudioHset && input != kAudioSpkrPhone) return kAM_InvalidSource;
  if (output != kAudioHset && output != kAudioSpkrPhone && output != kAudioHsetAndSpkrPhone) {
    return kAM_InvalidDestination;
  }
  if (GetFormatIndex(params->Format) == -1) return kAM_InvalidFormat;
  if (!ValidProtocol(params->Protocol)) return kAM_InvalidProtocol;
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  mDefInput = input;
  mDefOutput = output;
  mDefFormat = params->Format;
  mDefJitter = ClampInt(params->JitterBuffer, 0, 24);
  mDefProtocol = params->Protocol;
  mDefScale = ClampInt(scale, -10, 10);
  return kAM_Success;
}

unsigned long CAudioManager::DestroyAudioSession(unsigned long handle) {
  mAAL_Log(8, "CAudioManager::DestroyAudioSession");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  CAudioSession* s = Find(handle);
  if (s == nullptr) return kAM_InvalidSession;
  // Unlisted before it is freed, so Find cannot return it afterwards. The delete also stops a
  // session that is still running.
  mSessions.Delete(static_cast<void*>(s));
  delete s;
  return kAM_Success;
}

// A session that sends may wait up to two seconds for its first packet inside Start, and the
// manager stays held for that time.
unsigned long CAudioManager::StartAudio(unsigned long handle) {
  mAAL_Log(8, "CAudioManager::StartAudio");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  CAudioSession* s = Find(handle);
  return s == nullptr ? kAM_InvalidSession : s->Start();
}

// Stop waits for the session's threads while the manager is held. Those threads must not call a
// held operation themselves, or both sides would wait for each other.
unsigned long CAudioManager::StopAudio(unsigned long handle) {
  mAAL_Log(8, "CAudioManager::StopAudio");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  CAudioSession* s = Find(handle);
  return s == nullptr ? kAM_InvalidSession : s->Stop();
}

unsigned long CAudioManager::ChangeDSCP(unsigned long handle, int dscp) {
  mAAL_Log(8, "CAudioManager::ChangeDSCP");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  CAudioSession* s = Find(handle);
  return s == nullptr ? kAM_InvalidSession : s->ChangeDSCP(dscp);
}

unsigned long CAudioManager::ModifySession(unsigned long handle, const sAPIaudioparams*, const char*, int, int, int,
                                           int, int, int) {
  mAAL_Log(8, "CAudioManager::ModifySession");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  return Find(handle) == nullptr ? kAM_InvalidSession : kAM_Success;
}

unsigned long CAudioManager::GetSessionStatistics(unsigned long handle, sAPISessionStats* stats) {
  mAAL_Log(8, "CAudioManager::GetSessionStatistics");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  CAudioSession* s = Find(handle);
  if (s == nullptr) return kAM_InvalidSession;
  // A null stats is accepted and just tests the handle. A real read also restarts some of the
  // session's values, as FillStatistics shows.
  if (stats != nullptr) s->FillStatistics(stats);
  return kAM_Success;
}

void CAudioManager::ShowAudioSession(unsigned long handle) {
  mAAL_Log(8, "CAudioManager::ShowAudioSession");
  Held held(this, 0);
  if (held.rc() != kGM_Success) return;
  if (CAudioSession* s = Find(handle)) s->Show();
}

void CAudioManager::ShowSessions() {
  mAAL_Log(8, "CAudioManager::ShowSessions");
  Held held(this, 0);
}

void CAudioManager::ShowDefaults() {
  mAAL_Log(8, "CAudioManager::ShowDefaults");
  Held held(this, 0);
}

unsigned long CAudioManager::Interfere(int ms) {
  mAAL_Log(8, "CAudioManager::Interfere");
  Held held(this);
  if (held.rc() != kGM_Success) return held.rc();
  // The delay runs with the manager held, so other held operations wait until it ends.
  mLIB_Delay(ms);
  return kAM_Success;
}

extern "C" {

unsigned long StartAudioTransfer(const sAPIaudioparams* params, const char* remoteAddr, int remotePort,
                                 int localPort, int duplex, int input, int output, int scale,
                                 unsigned long* handle) {
  CAudioManager* m = Started();
  if (m == nullptr) return kAM_NoManager;
  // A local handle is used so that the caller's variable is set only once the session is running.
  unsigned long h = 0;
  unsigned long rc = m->CreateAudioSession(params, remoteAddr, remotePort, localPort, duplex, input, output, scale, &h);
  if (rc != kAM_Success) return rc;
  rc = m->StartAudio(h);
  if (rc != kAM_Success) {
    // A session that did not start is of no use to the caller, who has no handle to free it with,
    // so it is destroyed here. The start's error is returned, not the result of the destroy.
    m->DestroyAudioSession(h);
    return rc;
  }
  if (handle != nullptr) *handle = h;
  return rc;
}

unsigned long StartAudioTransferD(const char* remoteAddr, int remotePort, int localPort, int duplex,
                                  unsigned long* handle) {
  CAudioManager* m = Started();
  if (m == nullptr) return kAM_NoManager;
  unsigned long h = 0;
  unsigned long rc = m->CreateAudioSession(remoteAddr, remotePort, localPort, duplex, &h);
  if (rc != kAM_Success) return rc;
  rc = m->StartAudio(h);
  if (rc != kAM_Success) {
    m->DestroyAudioSession(h);
    return rc;
  }
  if (handle != nullptr) *handle = h;
  return rc;
}

unsigned long StopAudioTransfer(unsigned long handle, sAPISessionStats* stats) {
  CAudioManager* m = Started();
  if (m == nullptr) return kAM_NoManager;
  const unsigned long rc = m->StopAudio(handle);
  // Read after the stop, when the session's loops have ended and the counters no longer move, and
  // before the destroy, which frees them.
  if (rc == kAM_Success && stats != nullptr) m->GetSessionStatistics(handle, stats);
  m->DestroyAudioSession(handle);
  return rc;
}

// Stops the loops and closes the socket but keeps the session listed, so the same handle can be
// resumed. StopAudioTransfer is what frees it.
unsigned long PauseAudioTransfer(unsigned long handle) {
  CAudioManager* m = Started();
  return m == nullptr ? kAM_NoManager : m->StopAudio(handle);
}

unsigned long ResumeAudioTransfer(unsigned long handle) {
  CAudioManager* m = Started();
  return m == nullptr ? kAM_NoManager : m->StartAudio(handle);
}

unsigned long UpdateBearerQos(unsigned long handle, int dscp) {
  CAudioManager* m = Started();
  return m == nullptr ? 0 : m->ChangeDSCP(handle, dscp);
}

unsigned long ModifySessionAttributes(unsigned long handle, const sAPIaudioparams* params, const char* remoteAddr,
                                      int remotePort, int localPort, int duplex, int input, int output, int scale) {
  CAudioManager* m = Started();
  return m == nullptr ? kAM_NoManager
                      : m->ModifySession(handle, params, remoteAddr, remotePort, localPort, duplex, input, output, scale);
}

unsigned long SetAudioDefaults(const sAPIaudioparams* params, int input, int output, int scale) {
  CAudioManager* m = Started();
  return m == nullptr ? kAM_NoManager : m->SetAudioDefaults(params, input, output, scale);
}

unsigned long GenerateSessionTone(unsigned long, int, int) { return kAM_Success; }
unsigned long PlayAudioBuffer(const sAPIaudioparams*, void*, int, int) { return kAM_Success; }
unsigned long RecordAudioBuffer(const sAPIaudioparams*, void*, int, int) { return kAM_Success; }
unsigned long StartContinuousTone(int, const void*, int, int, unsigned long*) { return kAM_Success; }
unsigned long StopContinuousTone(unsigned long) { return kAM_Success; }
unsigned long PlayShortTone(int, int) { return kAM_Success; }
unsigned long SetOutputVolume(int, int) { return kAM_Success; }
unsigned long SetInputGain(int, int) { return kAM_Success; }

}  // extern "C"
