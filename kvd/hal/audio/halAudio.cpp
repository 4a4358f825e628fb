// Start of the audio hardware layer and the DSP, the audio power state
// with its delayed power-down thread, the frame tick and the per-frame
// processing.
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
#include "kvd/kvdprop/kvd_hal_ops.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

using namespace plat::dsp;

const HAL_AUDIO_FNCS* halAudioFncs = nullptr;

namespace {

struct HAL_AUDIO_PARAMS {
  int mode;
  int powerDownCount;
  int powerDownArmed;
  int powerLevel;
  BOS_MUTEX powerMutex;
  BOS_SEM powerSem;
  BOS_TASK_ID powerTask;
};

HAL_AUDIO_PARAMS halAudioParams;
std::atomic<bool> gPowerTaskRunning{false};
std::atomic<HAL_VIDEO_FRAME_FN> gVideoIngress{nullptr};
std::atomic<HAL_VIDEO_FRAME_FN> gVideoEgress{nullptr};
int gIrqToken;
bool gIrqInstalled = false;

// The audio HAL channel of the shim.
constexpr uint16_t kAudioChannel = 0;
constexpr int kHalShimChannels = 2;

void PowerDownTask(BOS_TASK_ARG) {
  gPowerTaskRunning.store(true);
  daemonize("halpower");
  allow_signal(SIGKILL);
  for (;;) {
    if (bosSemTake(&halAudioParams.powerSem) != BOS_STATUS_OK) {
      printk("halAudioPowerDownTask is interrupted by signal\n");
      break;
    }
    if (bosMutexAcquire(&halAudioParams.powerMutex) != BOS_STATUS_OK) continue;
    unsigned long flags;
    local_irq_save(flags);
    const int count = halAudioParams.powerDownCount;
    local_irq_restore(flags);
    if (halAudioParams.powerDownArmed && count == 0) {
      if (halAudioFncs->enable(0) != 0) printk("ERROR in halAudioExternalEnable(FALSE) in powerdowntask\n");
      halAudioParams.powerLevel = 0;
      halAudioParams.powerDownArmed = 0;
    }
    bosMutexRelease(&halAudioParams.powerMutex);
  }
  gPowerTaskRunning.store(false);
}

// Status 0 from the DSP: the power-down countdown, then the table's tick.
void AudioFrameFromDsp() {
  if (halAudioParams.powerDownCount != 0 && --halAudioParams.powerDownCount == 0 &&
      halAudioParams.powerSem != nullptr)
    bosSemGive(&halAudioParams.powerSem);
  if (halAudioFncs != nullptr) halAudioFncs->isr();
}

void DestroyPowerState() {
  if (halAudioParams.powerTask != 0) {
    bosTaskDestroy(&halAudioParams.powerTask);
    // The thread ends at its next wait; give it a moment to leave it.
    for (int i = 0; i < 200 && gPowerTaskRunning.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (halAudioParams.powerSem != nullptr) bosSemDestroy(&halAudioParams.powerSem);
  if (halAudioParams.powerMutex != nullptr) bosMutexDestroy(&halAudioParams.powerMutex);
}

// The DSP's interrupt reads the table with interrupts off: it changes with
// them off too.
void SetAudioFncs(const HAL_AUDIO_FNCS* fncs) {
  unsigned long flags;
  local_irq_save(flags);
  halAudioFncs = fncs;
  local_irq_restore(flags);
}

}  // namespace

int halInit(const kvd::HalAudioExternalParams* params) {
  halAudioParams = HAL_AUDIO_PARAMS{};
  SetAudioFncs(nullptr);
  BOS_STATUS s = bosMutexCreate("halAudioPowerMutex", &halAudioParams.powerMutex);
  if (s != BOS_STATUS_OK) {
    printk("<3>halAudio: Failed to create mutex\n");
    return static_cast<int>(s);
  }
  s = bosSemCreate("halAudioPowerSem", 0, 2, &halAudioParams.powerSem);
  if (s != BOS_STATUS_OK) {
    printk("<3>halAudio: Failed to create semaphore\n");
    DestroyPowerState();
    return static_cast<int>(s);
  }
  s = bosTaskCreate("halAudioPowerTask", 1024, BOS_TASK_CLASS_LOWEST, PowerDownTask, nullptr,
                    &halAudioParams.powerTask);
  if (s != BOS_STATUS_OK) {
    printk("<3>halAudio: Failed to create halAudioPowerDownTask\n");
    DestroyPowerState();
    return static_cast<int>(s);
  }

  const uint32_t config = params->config;
  const bool external = (config & kvd::kHalParamExtCodec) != 0;
  halAudioParams.mode = HAL_AUDIO_MODE_NONE;
  dspSetWavetableRegion(kvd::dls_physptr());
  int rc = dspInit(config);
  if (rc != 0) {
    DestroyPowerState();
    return rc;
  }
  if (!external) kvd::kvdHalShimAudioOps.halShimAudio_Set_Narrowband(kAudioChannel);

  dspSetAudioFrameHandler(AudioFrameFromDsp);
  dspSetHifiSyncHandler(halHifiSync);
  rc = request_irq(IRQ_SV1160_DSP, halIsr, SA_INTERRUPT, "dspisr", &gIrqToken);
  if (rc != 0) {
    printk("<3>kernel: Cannot request IRQ resources\n");
    dspCleanup();
    DestroyPowerState();
    return rc;
  }
  gIrqInstalled = true;
  LDX_SetAudioFrameFns(halAudioFrameIngress, halAudioFrameEgress);
  if ((rc = dspPatchCode()) != 0) printk("<3>halAudio: DSP patches not acknowledged (%i)\n", rc);

  if (external) {
    if ((rc = dspWidebandInit()) != 0) printk("<3>halAudio: wideband start not acknowledged (%i)\n", rc);
    SetAudioFncs(&halAudioExternalFncs);
  } else {
    SetAudioFncs(&halAudioInternalFncs);
  }
  rc = halAudioFncs->init(params->extOps);
  kvd::kvdEchoOps.dspEchoInit();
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
  SetAudioFncs(nullptr);
  kvd::kvdEchoOps.dspEchoCleanup();
  dspCleanup();
  DestroyPowerState();
  halAudioParams = HAL_AUDIO_PARAMS{};
}

void halInstallOps() {
  kvd::kvdHalOps =
      kvd::KVD_HAL_OPS{.dspConfigVoiceFilters = dspConfigVoiceFilters, .halHifiAudioWrite = halHifiAudioWrite};
  kvd::kvdHalShimAudioOps = kvd::KVD_HALSHIM_AUDIO_OPS{
      // The HAL shim below: its audio entry takes frames while enabled.
      .halShimChannelActive =
          [](uint16_t ch) { return ch < HALSHIM_NUM_CONFIGS && HALSHIM_gConfig[ch].enabled != 0 ? 1 : 0; },
      // Only an audio entry can be narrowband; before the framework's start
      // the shim has none.
      .halShimAudio_Set_Narrowband =
          [](uint16_t i) {
            if (i < HALSHIM_NUM_CONFIGS && HALSHIM_gConfig[i].halShimConfig == HAL_SHIM_CONFIG_AUDIO)
              halShimAudio_Set_Narrowband(i);
            else
              printk("<3>halAudio: HAL shim entry %u is not audio; narrowband not set\n", static_cast<unsigned>(i));
          },
      .halShimIngress = halShimIngress,
      .halShimEgress = halShimEgress,
      .halShimIngressSplit = halShimIngressSplit,
      .halShimEgressSplit = halShimEgressSplit,
  };
}

int halAudioSelectPower(int level) {
  if (bosMutexAcquire(&halAudioParams.powerMutex) != BOS_STATUS_OK) return -1;
  int rc = 0;
  unsigned long flags;
  switch (level) {
    case 0:
      if (halAudioParams.powerLevel != 0) {
        local_irq_save(flags);
        halAudioParams.powerDownCount = HAL_POWER_DOWN_FRAMES;
        local_irq_restore(flags);
        halAudioParams.powerDownArmed = 1;
      }
      break;
    case 1:
      local_irq_save(flags);
      halAudioParams.powerDownCount = HAL_POWER_ON_FRAMES;
      local_irq_restore(flags);
      if (halAudioParams.powerLevel == 2) break;
      halAudioParams.powerDownArmed = 1;
      if (halAudioParams.powerLevel == 0) {
        rc = halAudioFncs->enable(1);
        halAudioParams.powerLevel = 1;
      }
      break;
    default:
      local_irq_save(flags);
      halAudioParams.powerDownCount = 0;
      local_irq_restore(flags);
      halAudioParams.powerDownArmed = 0;
      if (halAudioParams.powerLevel != 2) {
        rc = halAudioFncs->enable(2);
        halAudioParams.powerLevel = 2;
      }
      break;
  }
  bosMutexRelease(&halAudioParams.powerMutex);
  return rc;
}

int halAudioQueryPower(int* level, int* armed) {
  if (bosMutexAcquire(&halAudioParams.powerMutex) != BOS_STATUS_OK) return -1;
  *level = halAudioParams.powerLevel;
  *armed = halAudioParams.powerDownArmed;
  bosMutexRelease(&halAudioParams.powerMutex);
  return 0;
}

int halAudioGetMode() { return halAudioParams.mode; }

int halAudioSetMode(int mode) {
  halAudioParams.mode = mode;
  return 0;
}

void halAudioInternalIsr() {
  halAudioClockTick();
  // The DSP runs frames from its start; the framework takes them once it
  // has started.
  if (!(KNL_gGlobals.flags & KNL_FLAG_STARTED)) return;
  lhapiProcessEntrySync();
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
    if (!kvd::kvdHalShimAudioOps.halShimChannelActive(ch)) continue;
    int16_t frame[kNbFrameSamples];
    ShmGetSamples(gShared, NbSampleOffset(kCtlIngress, half, 0), frame, kNbFrameSamples);
    kvd::kvdEchoOps.echoBlockIngress(frame, static_cast<int>(kNbFrameSamples));
    kvd::kvdHalShimAudioOps.halShimIngress(frame, ch);
  }
}

void halAudioProcessEgress() {
  if (gShared == nullptr) return;
  const unsigned half = (ShmGet16(gShared, kCtlAudioIsrCount) & 1U) ^ 1U;
  bool played = false;
  for (uint16_t ch = 0; ch < kHalShimChannels; ++ch) {
    if (!kvd::kvdHalShimAudioOps.halShimChannelActive(ch)) continue;
    played = true;
    int16_t in[kNbFrameSamples], out[kNbFrameSamples];
    kvd::kvdHalShimAudioOps.halShimEgress(out, ch);
    ShmGetSamples(gShared, NbSampleOffset(kCtlIngress, half, 0), in, kNbFrameSamples);
    kvd::kvdEchoOps.echoBlockEgress(in, out, static_cast<int>(kNbFrameSamples));
    ShmPutSamples(gShared, NbSampleOffset(kCtlEgress, half, 0), out, kNbFrameSamples);
  }
  // Nothing attached: silence, not the last frame again.
  if (!played) {
    const int16_t silence[kNbFrameSamples] = {};
    ShmPutSamples(gShared, NbSampleOffset(kCtlEgress, half, 0), silence, kNbFrameSamples);
  }
}
