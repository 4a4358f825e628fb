// The call-progress tones and DTMF of the endpoint's voice stream, with the
// tone bits of the power vote and the tone state the audio task polls.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libmerrow/audio/dsp_audio_internal.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/foundation/timers.h"

namespace dsp_detail {

std::atomic<int> g_tone_state{0};
std::atomic<int> g_tone_start{0};

void ToneEvent(int, siginfo_t*, void*) {
  uint32_t tones;
  pthread_mutex_lock(&g_dsp_power_mutex);
  tones = g_dsp_tone_state;
  pthread_mutex_unlock(&g_dsp_power_mutex);
  if (tones == 0) StopTone();
  mDAL_Log(8, "dsp_tone_event: g_dsp_tone_state : %d", static_cast<int>(tones));
}

}  // namespace dsp_detail

using namespace dsp_detail;

namespace {

constexpr int kToneTimerSeconds = 4;

constexpr int kStepSignal = kvd::kSigFirstCustomTone;
constexpr int32_t kStepSlot = 1;
constexpr int32_t kStepLevel = -10;
constexpr int kStepAmpPerLevel = 100;  // level 100: amplitude 10000 a component
constexpr size_t kProfileNameBytes = kvd::kToneProfileBytes - sizeof(kvd::TONE_GEN);
bool g_steps_playing = false;  // under the DSP mutex

// The step sequence as a tone's data; false when nothing in it sounds.
bool StepsTone(const DspToneStep* steps, int count, kvd::TONE_GEN* g) {
  *g = kvd::TONE_GEN{};
  int comps = 0, segs = 0;
  for (int i = 0; i < count && segs < kvd::kMaxToneSegs; ++i) {
    if (steps[i].ms == 0) break;
    uint16_t mask = 0;
    bool fits = true;
    for (int k = 0; k < 3 && fits; ++k) {
      if (steps[i].hz[k] == 0 || steps[i].level[k] == 0) continue;
      const uint16_t amp = static_cast<uint16_t>((steps[i].level[k] > 100 ? 100 : steps[i].level[k]) * kStepAmpPerLevel);
      int c = 0;
      while (c < comps && !(g->freq[c] == steps[i].hz[k] && g->amp[c] == amp)) ++c;
      if (c == comps) {
        if (comps == kvd::kMaxToneComps) {
          fits = false;
          break;
        }
        g->freq[c] = steps[i].hz[k];
        g->amp[c] = amp;
        ++comps;
      }
      mask = static_cast<uint16_t>(mask | 1u << c);
    }
    if (!fits) break;
    kvd::TONE_SEG& s = g->seg[segs];
    s.ctrl = mask != 0 ? kvd::kSegToneOn : 0;
    s.mask = mask;
    s.durMs = steps[i].ms;
    s.next = static_cast<uint16_t>(segs + 1);
    ++segs;
  }
  if (comps == 0) return false;
  g->seg[segs - 1].ctrl = static_cast<uint16_t>(g->seg[segs - 1].ctrl | kvd::kSegLast);
  g->waveform = static_cast<uint16_t>(comps);
  g->numSegs = static_cast<uint16_t>(segs);
  return true;
}

void StopSteps() {
  if (!g_steps_playing) return;
  g_steps_playing = false;
  kvd::KVD_SIG_REC rec{kvd::kSigOpStop, -1, kStepLevel, kStepLevel, kvd::kSigDirEgress, kStepSlot, 0, {}};
  Signal("dsp_StopToneSteps", kSigNoTone, rec, "KVDSIG_NOTONE");
  dsp_power_off(kDspPwrTone);
}

void StartTone(const char* who, int signal, int duration, int level, const char* name) {
  kvd::KVD_SIG_REC rec{kvd::kSigOpStart, duration, level, level, kvd::kSigDirEgress, 0, 0, {}};
  Signal(who, signal, rec, name);
}

void StopToneWith(void (*release)(uint32_t)) {
  Locked lk;
  dsp_power_on(kDspPwrTone);
  kvd::KVD_SIG_REC rec{kvd::kSigOpStop, -1, -10, -10, kvd::kSigDirEgress, 0, 0, {}};
  Signal("StopTone", kSigNoTone, rec, "KVDSIG_NOTONE");
  release(kDspPwrTone);
}

}  // namespace

extern "C" {

void dsp_tone_on(uint32_t bits) {
  Locked lk;
  pthread_mutex_lock(&g_dsp_power_mutex);
  if (g_dsp_tone_state == 0) {
    dsp_power_level(2);
    dpw0_1SleepModeForbiden(kSleepVoter);
  }
  g_dsp_tone_state |= bits;
  pthread_mutex_unlock(&g_dsp_power_mutex);
}

void dsp_tone_off(uint32_t bits) {
  pthread_mutex_lock(&g_dsp_power_mutex);
  g_dsp_tone_state &= ~bits;
  pthread_mutex_unlock(&g_dsp_power_mutex);
}

uint32_t dsp_tone_state(void) {
  pthread_mutex_lock(&g_dsp_power_mutex);
  const uint32_t s = g_dsp_tone_state;
  pthread_mutex_unlock(&g_dsp_power_mutex);
  return s;
}

void PlayTone(int id) {
  FuncTrace t("PlayTone");
  Locked lk;
  dsp_power_on(kDspPwrTone);
  switch (id) {
    case kToneDial:
      StartTone("PlayTone", kSigDial, -1, -10, "KVDSIG_DIAL");
      break;
    case kToneBusy:
      StartTone("PlayTone", kSigBusy, 9000, -15, "KVDSIG_BUSY");
      dsp_tone_off(kDspToneRingback);
      dsp_tone_on(kDspToneBusy);
      mTMR_Start1SecTimer(kToneTimer, kToneTimerSeconds, 0);
      dsp_tone_off(kDspToneBusy);
      break;
    case kToneRingback:
      StartTone("PlayTone", kSigRingback, -1, -10, "KVDSIG_RINGBACK");
      dsp_tone_on(kDspToneRingback);
      break;
    case kToneError:
      StartTone("PlayTone", kSigCongest, 3000, -35, "KVDSIG_CONGEST");
      dsp_tone_off(kDspToneRingback);
      dsp_tone_on(kDspToneError);
      mTMR_Start1SecTimer(kToneTimer, kToneTimerSeconds, 0);
      dsp_tone_off(kDspToneError);
      break;
    case kToneMute:
      StartTone("PlayTone", kSigCallWait, -1, -10, "KVDSIG_CALLWAIT");
      break;
    case kToneWait:
      StartTone("PlayTone", kSigCallWait, -1, 0, "KVDSIG_CALLWAIT");
      break;
    case kToneRingPing:
      StartTone("PlayTone", kSigCustomRing1, 500, -10, "KVDSIG_CUSTOM_RING1");
      break;
    default:
      break;
  }
  dsp_SetToneState(id);
}

void PlayDTMF(int character) {
  Locked lk;
  Vote v(kDspPwrTone);
  int signal = -1;
  if (character >= '0' && character <= '9') {
    signal = kSigDtmf0 + (character - '0');
  } else if (character == '*') {
    signal = kSigDtmfStar;
  } else if (character == '#') {
    signal = kSigDtmfHash;
  } else if (character >= 'A' && character <= 'D') {
    signal = kSigDtmfA + (character - 'A');
  } else if (character >= 'a' && character <= 'd') {
    signal = kSigDtmfA + (character - 'a');
  }
  if (signal < 0) return;
  mDAL_Log(8, "PlayDTMF: tone = %d", signal);
  kvd::KVD_SIG_REC rec{kvd::kSigOpStart, 100, -20, -20, kvd::kSigDirBoth, 0, 0, {}};
  Signal("PlayDTMF", signal, rec, "KVDSIG_DTMF");
}

void StopTone(void) { StopToneWith(dsp_power_off); }
void StopTone_answer(void) { StopToneWith(dsp_power_off_answer); }
void ringback_start(void) { PlayTone(kToneRingback); }
void ringback_stop(void) { StopTone(); }
void ringback_stop_answer(void) { StopTone_answer(); }
void busytone_start(void) {
  Locked lk;
  StopTone();
  PlayTone(kToneBusy);
}
void errortone_start(void) {
  Locked lk;
  StopTone();
  PlayTone(kToneError);
}
void mutetone_start(void) { PlayTone(kToneMute); }
void waittone_start(void) { PlayTone(kToneWait); }
void ringping_start(void) { PlayTone(kToneRingPing); }
void dtmftone_start(int, int character) { PlayDTMF(character); }
void stop_all_tone(void) { StopTone(); }

void dsp_PlayToneSteps(const DspToneStep* steps, int count) {
  Locked lk;
  StopSteps();
  kvd::TONE_GEN g;
  if (steps == nullptr || count <= 0 || !StepsTone(steps, count, &g)) return;
  uint8_t profile[kvd::kToneProfileBytes] = {};
  std::memcpy(profile + kProfileNameBytes, &g, sizeof g);
  dsp_power_on(kDspPwrTone);
  if (kvdProgramToneProfile(kStepSignal, profile) != 0) {
    mDAL_Log(3, "dsp_PlayToneSteps: kvdProgramToneProfile error(%d)", errno);
    dsp_power_off(kDspPwrTone);
    return;
  }
  g_steps_playing = true;
  kvd::KVD_SIG_REC rec{kvd::kSigOpStart, -1, kStepLevel, kStepLevel, kvd::kSigDirEgress, kStepSlot, 0, {}};
  Signal("dsp_PlayToneSteps", kStepSignal, rec, "KVDSIG_CUSTOM_TONE1");
}

void dsp_StopToneSteps(void) {
  Locked lk;
  StopSteps();
}

void dsp_SetToneStartTick(void) { g_tone_start = mTMR_GetOneMinuteTick(); }
void dsp_SetToneState(int id) { g_tone_state = id; }
void dsp_ClearToneState(void) { g_tone_state = 0; }
int dsp_GetToneState(void) { return g_tone_state; }
void dsp_CheckToneStartTick(void) {
  const int state = g_tone_state;
  if (state <= 0 || state == kToneRingback) return;
  if (abs(mTMR_GetOneMinuteTick() - g_tone_start) >= 2) {
    g_tone_start = 0;
    g_tone_state = 0;
    dsp_power_off(kDspPwrTone);
  }
}

}  // extern "C"
