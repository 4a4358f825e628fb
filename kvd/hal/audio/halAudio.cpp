// Start of the audio hardware layer and the DSP, the DSP's frame status
// and the per-frame processing.
#include "kvd/hal/audio/halAudio.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/audioclock/halAudioClock.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

using namespace plat::dsp;

namespace {

std::atomic<HAL_VIDEO_FRAME_FN> gVideoIngress{nullptr};
std::atomic<HAL_VIDEO_FRAME_FN> gVideoEgress{nullptr};
int gIrqToken;
bool gIrqInstalled = false;

// The audio HAL channel of the shim.
constexpr uint16_t kAudioChannel = 0;
constexpr int kHalShimChannels = 2;

// Only an audio entry can be narrowband; before the framework's start the
// shim has none.
void SetNarrowband(uint16_t index) {
  if (index < HALSHIM_NUM_CONFIGS && HALSHIM_gConfig[index].halShimConfig == HAL_SHIM_CONFIG_AUDIO)
    halShimAudio_Set_Narrowband(index);
  else
    printk("<3>halAudio: HAL shim entry %u is not audio; narrowband not set\n", static_cast<unsigned>(index));
}

// Status 0 from the DSP: the power-down countdown, then the table's tick.
void AudioFrameFromDsp() {
  halAudioPowerFrame();
  if (halAudioFncs != nullptr) halAudioFncs->isr();
}

}  // namespace

int halInit(const kvd::HalAudioExternalParams* params) {
  halAudioSetFncs(nullptr);
  int rc = halAudioPowerInit();
  if (rc != 0) return rc;

  const uint32_t config = params->config;
  const bool external = (config & kvd::kHalParamExtCodec) != 0;
  dspSetWavetableRegion(kvd::dls_physptr());
  rc = dspInit(config);
  if (rc != 0) {
    halAudioPowerExit();
    return rc;
  }
  if (!external) SetNarrowband(kAudioChannel);

  dspSetAudioFrameHandler(AudioFrameFromDsp);
  dspSetHifiSyncHandler(halHifiSync);
  rc = request_irq(IRQ_SV1160_DSP, halIsr, SA_INTERRUPT, "dspisr", &gIrqToken);
  if (rc != 0) {
    printk("<3>kernel: Cannot request IRQ resources\n");
    dspCleanup();
    halAudioPowerExit();
    return rc;
  }
  gIrqInstalled = true;
  if ((rc = dspPatchCode()) != 0) printk("<3>halAudio: DSP patches not acknowledged (%i)\n", rc);

  if (external) {
    if ((rc = dspWidebandInit()) != 0) printk("<3>halAudio: wideband start not acknowledged (%i)\n", rc);
    halAudioSetFncs(&halAudioExternalFncs);
  } else {
    halAudioSetFncs(&halAudioInternalFncs);
  }
  rc = halAudioFncs->init(params->extOps);
  kvd::kvdEchoOps.dspEchoInit();
  // Frames are processed once the paths and the echo canceller they use
  // are set up.
  LDX_SetAudioFrameFns(halAudioFrameIngress, halAudioFrameEgress);
  if (rc == 0) rc = kvd::halAudio_registerAudio(halAudioFncs);
  // A failed start leaves neither the DSP running nor a handler behind.
  if (rc != 0) halExit();
  return rc;
}

void halExit() {
  if (halAudioFncs != nullptr) halAudioFncs->exit();
  if (gIrqInstalled) free_irq(IRQ_SV1160_DSP, &gIrqToken);
  gIrqInstalled = false;
  LDX_SetAudioFrameFns(nullptr, nullptr);
  dspSetAudioFrameHandler(nullptr);
  dspSetHifiSyncHandler(nullptr);
  halAudioSetFncs(nullptr);
  kvd::kvdEchoOps.dspEchoCleanup();
  dspCleanup();
  halAudioPowerExit();
}

void halAudioFrameIngress() {
  if (systemConfig & DSP_CONFIG_BASE) {
    if (systemConfig & DSP_CONFIG_WIDEBAND)
      halExtAudioProcessIngress();
    else
      halAudioProcessIngress();
  }
  if (systemConfig & DSP_CONFIG_VIDEO) {
    const HAL_VIDEO_FRAME_FN video = gVideoIngress.load(std::memory_order_acquire);
    if (video != nullptr) video();
  }
}

void halAudioFrameEgress() {
  if (systemConfig & DSP_CONFIG_BASE) {
    if (systemConfig & DSP_CONFIG_WIDEBAND)
      halExtAudioProcessEgress();
    else
      halAudioProcessEgress();
  }
  if (systemConfig & DSP_CONFIG_VIDEO) {
    const HAL_VIDEO_FRAME_FN video = gVideoEgress.load(std::memory_order_acquire);
    if (video != nullptr) video();
  }
}

void halSetVideoFrameFns(HAL_VIDEO_FRAME_FN ingress, HAL_VIDEO_FRAME_FN egress) {
  gVideoIngress.store(ingress, std::memory_order_release);
  gVideoEgress.store(egress, std::memory_order_release);
}

void halAudioProcessIngress() {
  if (gShared == nullptr) return;
  const unsigned half = (ShmGet16(gShared, kCtlAudioIsrCount) & 1U) ^ 1U;
  for (uint16_t ch = 0; ch < kHalShimChannels; ++ch) {
    if (!halShimChannelActive(ch)) continue;
    int16_t frame[kNbFrameSamples];
    ShmGetSamples(gShared, NbSampleOffset(kCtlIngress, half, 0), frame, kNbFrameSamples);
    kvd::kvdEchoOps.echoBlockIngress(frame, nullptr, static_cast<int>(kNbFrameSamples));
    halShimIngress(frame, ch);
  }
}

void halAudioProcessEgress() {
  if (gShared == nullptr) return;
  const unsigned half = (ShmGet16(gShared, kCtlAudioIsrCount) & 1U) ^ 1U;
  bool played = false;
  for (uint16_t ch = 0; ch < kHalShimChannels; ++ch) {
    if (!halShimChannelActive(ch)) continue;
    played = true;
    int16_t in[kNbFrameSamples], out[kNbFrameSamples];
    halShimEgress(out, ch);
    ShmGetSamples(gShared, NbSampleOffset(kCtlIngress, half, 0), in, kNbFrameSamples);
    kvd::kvdEchoOps.echoBlockEgress(in, nullptr, out, nullptr, static_cast<int>(kNbFrameSamples));
    ShmPutSamples(gShared, NbSampleOffset(kCtlEgress, half, 0), out, kNbFrameSamples);
  }
  // Nothing attached: silence, not the last frame again.
  if (!played) {
    const int16_t silence[kNbFrameSamples] = {};
    ShmPutSamples(gShared, NbSampleOffset(kCtlEgress, half, 0), silence, kNbFrameSamples);
  }
}
