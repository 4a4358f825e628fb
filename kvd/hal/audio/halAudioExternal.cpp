// The external codec front end: the board's codec operations under one
// mutex, wideband voice through the I2S port and the DSP's band split, and
// hi-fi playback from a ping-pong buffer straight to the port.
#include "kvd/hal/audio/halAudioExternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/audioclock/halAudioClock.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/hal/audio/halAudioPower.h"
#include "kvd/halaudio/halaudio_board.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

using namespace plat::dsp;

const HAL_AUDIO_FNCS halAudioExternalFncs = {
    halAudioExternalIsr,
    halAudioExternalInit,
    halAudioExternalExit,
    halAudioExternalEnable,
    halAudioExternalGainSetAnalogHardware,
    halAudioExternalGainSetDigitalHardware,
    halAudioExternalMicSel,
    halAudioExternalWrite,
    halAudioExternalRead,
    halAudioGetMode,
    halAudioExternalSelectMode,
    halAudioExternalGetCapabilities,
    halAudioExternalGetFrequencies,
    halAudioSelectPower,
    halAudioQueryPower,
};

HAL_WRITE_VARS halWriteVars;
uint16_t extIsr = 0;
uint16_t i2sFifoErrors = 0;
unsigned gDoubleIndex = 0;
unsigned gSingleIndex = 0;
unsigned gAlsaSchedHausCount = 0;

namespace {

constexpr int kHalShimChannels = 2;
constexpr unsigned kDoubleWords = 2 * kHalfWords;
constexpr unsigned kPairsPerDspFrame = kHalfWords;
constexpr unsigned kPairsPerTick = 500;
constexpr unsigned kFifoErrorAbove = 120;
constexpr unsigned kCallbackBelow = 1024;
constexpr int kEnablePolls = 11;

const kvd::HalAudioExtCodecOps* halAudioCustomExternalFncp = nullptr;
BOS_MUTEX halExternalMutex = nullptr;
int halAudioEnabled = 0;
void (*gAlsaIsrCallback)() = nullptr;
int gI2sToken;
bool gI2sIrq = false;
proc_dir_entry* gProc = nullptr;

uint16_t Reg16(uint32_t a) { return RegRead16(a); }
void SetBits16(uint32_t a, uint16_t bits) { RegWrite16(a, static_cast<uint16_t>(RegRead16(a) | bits)); }

// Calls a board operation under the mutex: its result, or -1.
template <class F>
int Board(F f) {
  if (halExternalMutex == nullptr || bosMutexAcquire(&halExternalMutex) != BOS_STATUS_OK) return -1;
  int rc = f(*halAudioCustomExternalFncp);
  bosMutexRelease(&halExternalMutex);
  return rc;
}

bool PollEnable(bool on) {
  for (int sleeps = 0;; ++sleeps) {
    bool set = (Reg16(kRegI2sEnable) & kI2sEnableBits) == kI2sEnableBits;
    bool clear = (Reg16(kRegI2sEnable) & kI2sEnableBits) == 0;
    if (on ? set : clear) return true;
    if (sleeps == kEnablePolls) return false;
    msleep(1);
  }
}

// One hi-fi pair from the ping-pong buffers (mode 2).
void PlayPair() {
  HAL_WRITE_VARS& w = halWriteVars;
  Reg16(kRegI2sFifo);
  int16_t* buf = w.buffer[w.playing];
  const unsigned count = w.count[w.playing];
  if (count == 0) {
    RegWrite16(kRegI2sFifo, 0);
    Reg16(kRegI2sFifo);
    RegWrite16(kRegI2sFifo, 0);
    return;
  }
  const bool stereo = w.channels == 2;
  const unsigned pos = w.position;
  RegWrite16(kRegI2sFifo, static_cast<uint16_t>(buf[stereo && pos + 1 < count ? pos + 1 : pos]));
  Reg16(kRegI2sFifo);
  RegWrite16(kRegI2sFifo, static_cast<uint16_t>(buf[pos]));
  w.position += stereo ? 2 : 1;
  const unsigned other = w.playing ^ 1U;
  if (w.callback != nullptr && w.count[other] == 0 && count - std::min(count, w.position) < kCallbackBelow) {
    HAL_AUDIO_DONE_CB cb = w.callback;
    w.callback = nullptr;
    cb(static_cast<int>(w.samples & 0xFFFF), w.data);
  }
  if (w.position >= count) {
    std::memset(buf, 0, count * sizeof(int16_t));
    w.count[w.playing] = 0;
    w.position = 0;
    w.playing = other;
  }
}

void AddLine(char* page, int count, int* n, const char* fmt, unsigned v) {
  if (*n >= count) return;
  int w = std::snprintf(page + *n, static_cast<size_t>(count - *n), fmt, v);
  *n = w < 0 ? *n : std::min(count, *n + w);
}

int PrintWords(char* page, int count, int n, size_t off, size_t words) {
  for (size_t i = 0; i < words && n < count; ++i) {
    int w = std::snprintf(page + n, static_cast<size_t>(count - n), " %hd",
                          static_cast<short>(ShmGet16(gShared, off + 2 * i)));
    n = w < 0 ? n : std::min(count, n + w);
    if (i % 16 == 15) AddLine(page, count, &n, "\n", 0);
  }
  return n;
}

int ReadProc(char* page, char** start, off_t off, int count, int* eof, void* data) {
  (void)start;
  (void)off;
  (void)data;
  *eof = 1;
  if (gShared == nullptr || count <= 0) return 0;
  int n = 0;
  AddLine(page, count, &n, "audioIsrCount = %hd\n", ShmGet16(gShared, kCtlAudioIsrCount));
  AddLine(page, count, &n, "i2sIsrCount = %hd\n", ShmGet16(gShared, kCtlI2sIsrCount));
  AddLine(page, count, &n, "i2sFifoErrors = %hd\n", i2sFifoErrors);
  AddLine(page, count, &n, "extIsr = %hd\n", extIsr);
  const struct {
    const char* title;
    size_t off, words;
  } bufs[] = {{"ingress double buffer:\n", kCtlIngress, kDoubleWords},
              {"ingress lowband:\n", kCtlIngressLow, kBandSamples},
              {"ingress highband:\n", kCtlIngressHigh, kBandSamples},
              {"egress double buffer:\n", kCtlEgress, kDoubleWords},
              {"egress lowband:\n", kCtlEgressLow, kBandSamples},
              {"egress highband:\n", kCtlEgressHigh, kBandSamples}};
  for (const auto& b : bufs) {
    AddLine(page, count, &n, b.title, 0);
    n = PrintWords(page, count, n, b.off, b.words);
  }
  return std::min(n, count);
}

}  // namespace

// ---- I2S port -------------------------------------------------------------------

irqreturn_t audio_isr(int irq, void* dev_id, struct pt_regs* regs) {
  (void)irq;
  (void)dev_id;
  (void)regs;
  SetBits16(kRegI2sCtlB, 0x40);
  SetBits16(kRegI2sCtlA, 0x40);
  RegWrite32(kRegIrqClear, kIrqClearI2s);
  const unsigned waiting = Reg16(kRegI2sStatus) >> 8;
  const unsigned pairs = (waiting & ~1U) / 2;
  if (gShared == nullptr) return IRQ_HANDLED;
  if (halAudioGetMode() != HAL_AUDIO_MODE_HIFI) {
    for (unsigned p = 0; p < pairs; ++p) {
      ShmPut16(gShared, kCtlIngress + 2 * gDoubleIndex, Reg16(kRegI2sFifo));
      const uint16_t out = ShmGet16(gShared, kCtlEgress + 2 * gDoubleIndex);
      RegWrite16(kRegI2sFifo, out);
      Reg16(kRegI2sFifo);
      RegWrite16(kRegI2sFifo, out);
      gDoubleIndex = (gDoubleIndex + 1) % kDoubleWords;
      if (gDoubleIndex % kPairsPerDspFrame == 0) {
        ShmPut16(gShared, kCtlI2sIsrCount, static_cast<uint16_t>(ShmGet16(gShared, kCtlI2sIsrCount) + 1));
        SHAREDMEM_RingDoorbell();
      }
    }
  } else {
    for (unsigned p = 0; p < pairs; ++p) {
      PlayPair();
      if (++gAlsaSchedHausCount == kPairsPerTick) {
        gAlsaSchedHausCount = 0;
        if (gAlsaIsrCallback != nullptr) gAlsaIsrCallback();
      }
    }
  }
  if (waiting > kFifoErrorAbove) ++i2sFifoErrors;
  return IRQ_HANDLED;
}

int i2s_init(void (*tick)()) {
  RegWrite32(0xF8880004U, RegRead32(0xF8880004U) | (1U << 20));
  RegWrite32(0xF8140018U, 1);
  RegWrite32(0xF8140014U, 0);
  RegWrite32(0xF814001CU, 1);
  RegWrite32(0xF8140010U, 0);
  int rc = request_irq(IRQ_SV1160_I2S, audio_isr, SA_INTERRUPT, "audio", &gI2sToken);
  if (rc != 0) {
    printk("Error: i2s_drv - Failed to register audio ISR\n");
    return rc;
  }
  gI2sIrq = true;
  gDoubleIndex = 0;
  gAlsaSchedHausCount = 0;
  gAlsaIsrCallback = tick;
  return 0;
}

void i2s_exit() {
  if (gI2sIrq) free_irq(IRQ_SV1160_I2S, &gI2sToken);
  gI2sIrq = false;
}

int i2s_enable() {
  for (uint16_t v : {8, 8, 8, 0, 0, 0}) RegWrite16(kRegI2sCtlA, v);
  RegWrite16(kRegI2s16, 0);
  RegWrite16(kRegI2sCtlA, 0x60C3);
  RegWrite16(kRegI2sCtlB, 0x50C3);
  RegWrite16(kRegI2sEnable, 1);
  RegWrite16(kRegI2s12, 0);
  SetBits16(kRegI2sCtlB, 0x02);
  SetBits16(kRegI2sCtlA, 0x40);
  SetBits16(kRegI2sCtlB, 0x40);
  RegWrite32(kRegIrqClear, kIrqClearI2s);
  for (int i = 0; i < 192; ++i) RegWrite16(kRegI2sFifo, 0);
  SetBits16(kRegI2sEnable, kI2sEnableBits);
  if (!PollEnable(true)) {
    printk("Error: i2s_drv REG_I2S_DAI2S enable timeout!\n");
    return -1;
  }
  return 0;
}

int i2s_disable() {
  RegWrite16(kRegI2sEnable, static_cast<uint16_t>(Reg16(kRegI2sEnable) & ~kI2sEnableBits));
  int rc = 0;
  if (!PollEnable(false)) {
    printk("Error: i2s_drv REG_I2S_DAI2S disable timeout! 0x%x\n", Reg16(kRegI2sEnable));
    rc = -1;
  }
  RegWrite16(kRegI2s16, 0);
  return rc;
}

// ---- the table's operations ------------------------------------------------------

void halAudioExternalIsr() {
  halAudioClockTick();
  ++extIsr;
  if (!(KNL_gGlobals.flags & KNL_FLAG_STARTED)) return;
  lhapiProcessEntrySync();
}

int halAudioExternalInit(const void* param) {
  halWriteVars = HAL_WRITE_VARS{};
  halWriteVars.channels = 1;
  extIsr = 0;
  i2sFifoErrors = 0;
  int rc = i2s_init(halAudioExternalIsr);
  if (rc != 0) return rc;
  halAudioCustomExternalFncp = static_cast<const kvd::HalAudioExtCodecOps*>(param);
  if (halAudioCustomExternalFncp == nullptr) {
    printk("<3>halAudio: no external codec operations\n");
    i2s_exit();
    return -1;
  }
  if (bosMutexCreate("halAudioExternalMutex", &halExternalMutex) != BOS_STATUS_OK) {
    i2s_exit();
    return -1;
  }
  rc = Board([](const kvd::HalAudioExtCodecOps& o) { return o.init(); });
  gProc = create_proc_read_entry("audioExternal", 0, nullptr, ReadProc, nullptr);
  return rc;
}

int halAudioExternalExit() {
  halAudioExternalEnable(0);
  if (halAudioCustomExternalFncp != nullptr) Board([](const kvd::HalAudioExtCodecOps& o) { return o.exit(); });
  if (halExternalMutex != nullptr) bosMutexDestroy(&halExternalMutex);
  halExternalMutex = nullptr;
  if (gProc != nullptr) remove_proc_entry("audioExternal", nullptr);
  gProc = nullptr;
  i2s_exit();
  halAudioCustomExternalFncp = nullptr;
  return 0;
}

int halAudioExternalEnable(int level) {
  if (halExternalMutex == nullptr || bosMutexAcquire(&halExternalMutex) != BOS_STATUS_OK) return -1;
  const bool on = level != 0;
  if (on != (halAudioEnabled != 0)) {
    const kvd::HalAudioExtCodecOps& o = *halAudioCustomExternalFncp;
    unsigned long flags;
    if (on) {
      printk("AudioExternalEnable 0x%x\n", halAudioGetMode());
      o.standby(0);
      o.power(level);
      i2s_enable();
      local_irq_save(flags);
      halAudioEnabled = 1;
      local_irq_restore(flags);
    } else {
      printk("AudioExternalDisable\n");
      local_irq_save(flags);
      halAudioEnabled = 0;
      local_irq_restore(flags);
      o.power(0);
      i2s_disable();
      o.standby(1);
    }
  }
  bosMutexRelease(&halExternalMutex);
  return 0;
}

int halAudioExternalGainSetAnalogHardware(int block, int db) {
  int rc = Board([=](const kvd::HalAudioExtCodecOps& o) { return o.setAnalogGain(block, db); });
  if (rc != 0) {
    printk("halAudioExternalGainSet block:0x%x db:%i\n", block, db);
    printk("retError=0x%x\n", rc);
  }
  return rc;
}

int halAudioExternalGainSetDigitalHardware(int block, int db) {
  int rc = Board([=](const kvd::HalAudioExtCodecOps& o) { return o.setDigitalGain(block, db); });
  if (rc != 0) {
    printk("halAudioExternalGainSetDigitalHardware block=%i gain=%i db\n", block, db);
    printk("retError=0x%x\n", rc);
  }
  return rc;
}

int halAudioExternalMicSel(int n) {
  (void)n;
  return 0;
}

int halAudioExternalWrite(int samples, int channels, void* buffer, HAL_AUDIO_DONE_CB cb) {
  if (channels > 2 || channels < 1 || samples < 0 || buffer == nullptr) return -1;
  HAL_WRITE_VARS& w = halWriteVars;
  if (samples > static_cast<int>(HAL_WRITE_BUFFER_SAMPLES)) {
    printk("Limit numSamples: 0x%x 0x%x\n", samples, HAL_WRITE_BUFFER_SAMPLES);
    samples = HAL_WRITE_BUFFER_SAMPLES;
  }
  unsigned long flags;
  local_irq_save(flags);
  const bool pending = w.callback != nullptr;
  const unsigned target = w.count[w.playing] == 0 ? w.playing : w.playing ^ 1U;
  const bool room = w.count[target] == 0;
  local_irq_restore(flags);
  if (pending) {
    printk("callback active error\n");
    return -1;
  }
  if (!room) return -1;
  std::memcpy(w.buffer[target], buffer, static_cast<size_t>(samples) * sizeof(int16_t));
  local_irq_save(flags);
  w.samples = static_cast<unsigned>(samples);
  w.count[target] = static_cast<unsigned>(samples);
  w.channels = static_cast<unsigned>(channels);
  w.callback = cb;
  w.data = buffer;
  local_irq_restore(flags);
  return 0;
}

int halAudioExternalRead(int count, int channels, void* buffer, HAL_AUDIO_DONE_CB cb) {
  (void)channels;
  printk("halAudioExternalRead not quite supported\n");
  if (cb != nullptr) cb(count, buffer);
  return 0;
}

int halAudioExternalSelectMode(int mode, int frequency) {
  printk("halAudioExternalSelectMode: mode=0x%x freq=%i\n", mode, frequency);
  if (mode != HAL_AUDIO_MODE_HIFI) {
    unsigned long flags;
    local_irq_save(flags);
    halWriteVars.channels = 1;
    local_irq_restore(flags);
  }
  int rc = Board([=](const kvd::HalAudioExtCodecOps& o) { return o.selectMode(frequency); });
  if (rc == 0) halAudioSetMode(mode);
  return rc;
}

int halAudioExternalGetCapabilities(int block, HAL_AUDIO_CAPABILITIES* rec) {
  return Board([=](const kvd::HalAudioExtCodecOps& o) { return o.getCapabilities(block, rec); });
}

int halAudioExternalGetFrequencies(int mode, HAL_AUDIO_FREQUENCIES* rec) {
  return Board([=](const kvd::HalAudioExtCodecOps& o) { return o.getFrequencies(mode, rec); });
}

// ---- frames ------------------------------------------------------------------------

void halExtAudioProcessIngress() {
  if (gShared == nullptr) return;
  for (uint16_t ch = 0; ch < kHalShimChannels; ++ch) {
    if (!halShimChannelActive(ch)) continue;
    // The shim takes a wideband frame's worth behind the high band: the
    // band, then silence.
    int16_t low[kBandSamples], high[kWbFrameSamples] = {};
    ShmGetSamples(gShared, kCtlIngressLow, low, kBandSamples);
    ShmGetSamples(gShared, kCtlIngressHigh, high, kBandSamples);
    kvd::kvdEchoOps.echoBlockIngress(low, high, static_cast<int>(kBandSamples));
    halShimIngressSplit(low, high, ch);
  }
}

void halExtAudioProcessEgress() {
  if (gShared == nullptr) return;
  const unsigned half = (ShmGet16(gShared, kCtlAudioIsrCount) & 1U) ^ 1U;
  for (uint16_t ch = 0; ch < kHalShimChannels; ++ch) {
    if (!halShimChannelActive(ch)) continue;
    int16_t low[kBandSamples], high[kWbFrameSamples];
    halShimEgressSplit(low, high, ch);
    ShmPutSamples(gShared, kCtlEgressLow, low, kBandSamples);
    ShmPutSamples(gShared, kCtlEgressHigh, high, kBandSamples);
    if (halPolyActive) continue;
    if (halAudioGetMode() == HAL_AUDIO_MODE_VOICE) {
      int16_t inLow[kBandSamples], inHigh[kWbFrameSamples] = {};
      ShmGetSamples(gShared, kCtlIngressLow, inLow, kBandSamples);
      ShmGetSamples(gShared, kCtlIngressHigh, inHigh, kBandSamples);
      kvd::kvdEchoOps.echoBlockEgress(inLow, inHigh, low, high, static_cast<int>(kBandSamples));
      ShmPutSamples(gShared, kCtlEgressLow, low, kBandSamples);
      ShmPutSamples(gShared, kCtlEgressHigh, high, kBandSamples);
      ShmPut16(gShared, kCtlWbEgressCount, static_cast<uint16_t>(ShmGet16(gShared, kCtlWbEgressCount) + 1));
      SHAREDMEM_RingDoorbell();
    } else {
      const int16_t silence[kHalfWords] = {};
      ShmPutSamples(gShared, HalfOffset(kCtlEgress, half), silence, kHalfWords);
    }
  }
  if (halPolyActive) {
    // Ringtone samples from the area-5 ring, once a frame whatever the
    // channels: the DSP moves its index word on by a frame each frame.
    char* area = static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(kHifiArea)));
    unsigned r = ShmGet16(area, kHifiReadIndex) % kHifiRingSamples;
    for (size_t i = 0; i < kWbFrameSamples; ++i) {
      const size_t at = kHifiRing + 2 * static_cast<size_t>(r);
      ShmPut16(gShared, HalfOffset(kCtlEgress, half) + 2 * i, ShmGet16(area, at));
      ShmPut16(area, at, 0);
      r = (r + 1) % kHifiRingSamples;
    }
  }
}
