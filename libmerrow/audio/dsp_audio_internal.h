// What the audio device layer's files share: the DSP and power mutexes, the
// power and tone state, the scoped lock, power vote and trace, the tone
// timer and the stream signal.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>

#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/func_trace.h"

namespace dsp_detail {

// The sleep voter of the DSP.
constexpr uint32_t kSleepVoter = 0x20;
// The timer that ends a busy or error tone.
constexpr int kToneTimer = 1;

extern pthread_mutex_t g_dsp_mutex;
extern pthread_mutex_t g_dsp_power_mutex;
extern uint32_t g_dsp_pwr_state;
extern uint32_t g_dsp_tone_state;  // under g_dsp_power_mutex
extern std::atomic<int> g_tone_state;
extern std::atomic<int> g_tone_start;

// Entry and exit traces above level 8.
struct FuncTrace {
  explicit FuncTrace(const char* name) : name_(name) {
    if (__atomic_load_n(&vDAL_FuncDebug, __ATOMIC_RELAXED) > 8) mDBG_FuncBegin(name_);
  }
  ~FuncTrace() {
    if (__atomic_load_n(&vDAL_FuncDebug, __ATOMIC_RELAXED) > 8) mDBG_FuncEnd(name_);
  }
  const char* name_;
};

struct Locked {
  Locked() { dsp_mutex_lock(); }
  ~Locked() { dsp_mutex_unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// A power vote held for a scope.
struct Vote {
  explicit Vote(uint32_t bits) : bits_(bits) { dsp_power_on(bits_); }
  ~Vote() { dsp_power_off(bits_); }
  Vote(const Vote&) = delete;
  Vote& operator=(const Vote&) = delete;
  uint32_t bits_;
};

// A stream signal; failures logged with `who` and `name`.
void Signal(const char* who, int signal, const kvd::KVD_SIG_REC& rec, const char* name);
// The tone timer's handler: the tone stops once no tone bit is left.
void ToneEvent(int, siginfo_t*, void*);

}  // namespace dsp_detail
