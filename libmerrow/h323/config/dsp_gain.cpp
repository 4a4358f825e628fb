/*
 * Forwards DSP settings to a callback held in an atomic pointer, loaded once per call.
 */
#include "libmerrow/h323/config/dsp_gain.h"

#include <atomic>

namespace {
std::atomic<DspGainCall> g_call{nullptr};
}  // namespace

void mHAL_cfg_setDspGainCall(DspGainCall call) { g_call.store(call); }

void mHAL_cfg_applyDspGain(const H323DspInfo& settings) {
  if (DspGainCall call = g_call.load()) call(settings);
}
