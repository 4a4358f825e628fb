// The audio hardware layer over the simulated DSP on the virtual clock:
// microphone samples reaching the HAL shim's ingress frame by frame and
// the shim's egress reaching the earpiece, gains and modes of the internal
// codec, the delayed power-down, and hi-fi playback at 22,050 Hz. The
// framework's real HAL shim sits below the layer; the test's own
// switchboard takes what it offers and queues what it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/audioclock/halAudioClock.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/hal/audio/halAudio.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/poly_player.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/klock.h"
#include "platform/vr02/vc_host.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using plat::board::Clock;
namespace sim = plat::dsp;

std::mutex g_mu;
std::vector<int16_t> g_ingress;
int g_egressFrames = 0;

// An audio block of value for the shim's audio entry to play, as the
// router hands it over (interrupts off).
void QueueEgress(int16_t value, uint32_t kind) {
  int16_t block[HALSHIM_BLOCK_SAMPLES];
  std::fill_n(block, HALSHIM_BLOCK_SAMPLES, value);
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  ASSERT_NE(msg, nullptr);
  ASSERT_EQ(LDX_AllocSocketMsgExtData(msg, block, sizeof block, 0), 1);
  LDX_SetMsgDataKind(msg, kind);
  halShimEgressQueue(HALSHIM_AUDIO_INDEX, msg);
}

// The switchboard's place: keeps each ingress block of the audio entry and
// answers the k-th with an egress block holding 1000 + k in each sample.
// The shim frees what it offered.
int Switchboard(uint16_t, LDX_SOCKET_MSG* msg) {
  if (!(msg->msgFlags & LDX_MsgFlagIngressData) || msg->msg.ext.bufp == nullptr) return 0;
  const auto* s = static_cast<const int16_t*>(msg->msg.ext.bufp);
  std::lock_guard<std::mutex> lk(g_mu);
  g_ingress.insert(g_ingress.end(), s, s + HALSHIM_BLOCK_SAMPLES);
  QueueEgress(static_cast<int16_t>(1000 + g_egressFrames), LDX_DATA_NB_AUDIO);
  ++g_egressFrames;
  return 0;
}

class HalAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
    sim::MicStop();
    sim::TakeHifiOutput();
    kvd::kvdEchoOps = kvd::KVD_ECHO_OPS{};
    kvd::kvdEchoOps.echoBlockIngress = [](int16_t*, int16_t*, int) {};
    kvd::kvdEchoOps.echoBlockEgress = [](const int16_t*, const int16_t*, int16_t*, int16_t*, int) {};
    kvd::kvdEchoOps.dspEchoInit = [] {};
    kvd::kvdEchoOps.dspEchoCleanup = [] {};
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_ingress.clear();
      g_egressFrames = 0;
    }
    KNL_Init();
    LDX_InitMemory();
    halShimInit(Switchboard);
    kvd::HalAudioExternalParams params{};
    params.config = kvd::kSysCfgVoice;
    ASSERT_EQ(halInit(&params), 0);
  }
  void TearDown() override {
    halExit();
    EXPECT_FALSE(sim::SimRunning());
    sim::EarpieceRecordStop();
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
  }
  // n frames of board time, each handled before the next.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Clock::Advance(sim::kFrameNanos);
      plat::kernel::SyncIrqs();
    }
  }
  // Runs f on a thread of its own while the clock moves on frame by frame.
  template <class F>
  static auto Advancing(F f) {
    auto fut = std::async(std::launch::async, f);
    for (int i = 0; i < 5000 && fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
      Frames(1);
    return fut.get();
  }
  template <class P>
  static bool Eventually(P p) {
    for (int i = 0; i < 2000; ++i) {
      if (p()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return p();
  }
};

TEST_F(HalAudioTest, MicrophoneFramesReachTheShimAndItsEgressTheEarpiece) {
  std::vector<int16_t> mic(800);
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(i * 37 - 9000);
  sim::MicPlay(mic);
  sim::EarpieceRecordStart();
  const uint32_t clock0 = gKnlCountIn8K.load();
  Frames(12);
  EXPECT_EQ(gKnlCountIn8K.load() - clock0, 12U * 80U);
  EXPECT_EQ(sim::SimFrames(), 12U);

  std::vector<int16_t> got;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    got = g_ingress;
  }
  ASSERT_GE(got.size(), mic.size());
  // The 10 frames of the file in order, then silence.
  EXPECT_TRUE(std::equal(mic.begin(), mic.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 800, got.end(), [](int16_t v) { return v == 0; }));

  std::vector<int16_t> ear = sim::EarpieceRecordStop();
  ASSERT_EQ(ear.size(), 12U * 80U);
  // The egress frames come out whole and in order, a frame or two late.
  size_t first = 0;
  while (first < ear.size() && ear[first] == 0) ++first;
  ASSERT_LT(first, ear.size());
  EXPECT_EQ(first % 80, 0U);
  for (size_t i = first; i < ear.size(); ++i) EXPECT_EQ(ear[i], 1000 + static_cast<int>((i - first) / 80)) << i;
}

TEST_F(HalAudioTest, SamplesSitBigEndianInTheHalfsFirstWords) {
  std::vector<int16_t> mic(80, 0x0102);
  sim::MicPlay(mic);
  Frames(1);
  // The DSP filled the half the host now works on.
  const unsigned half = (sim::ShmGet16(gShared, sim::kCtlAudioIsrCount) & 1U) ^ 1U;
  const auto* raw = static_cast<const uint8_t*>(gShared) + sim::HalfOffset(sim::kCtlIngress, half);
  EXPECT_EQ(raw[0], 0x01);
  EXPECT_EQ(raw[1], 0x02);
  EXPECT_EQ(raw[2 * 79 + 1], 0x02);
  EXPECT_EQ(raw[2 * 80], 0);
  EXPECT_EQ(raw[2 * 80 + 1], 0);
}

TEST_F(HalAudioTest, MicrophoneMuteSilencesTheIngressWithoutTouchingTheGains) {
  sim::MicPlay(std::vector<int16_t>(2000, 1234));
  uint16_t amcr, audatt;
  halAudioInternalRegs(&amcr, &audatt);
  EXPECT_EQ(audatt, HAL_AUDATT_INIT);
  EXPECT_EQ(sim::SimDataWord(HAL_REG_AUDATT), HAL_AUDATT_INIT);
  EXPECT_EQ(halAudioFncs->gainSetAnalog(HAL_AUDIO_BLOCK_MIC0, HAL_AUDIO_DB_MUTE), 0);
  EXPECT_EQ(sim::ShmGet16(gShared, sim::kCtlAudioReg) & sim::kAudioRegMicMuted, sim::kAudioRegMicMuted);
  halAudioInternalRegs(&amcr, &audatt);
  EXPECT_EQ(audatt, HAL_AUDATT_INIT);
  Frames(3);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    ASSERT_FALSE(g_ingress.empty());
    EXPECT_TRUE(std::all_of(g_ingress.begin(), g_ingress.end(), [](int16_t v) { return v == 0; }));
    g_ingress.clear();
  }
  // A gain from the map unmutes and sets the field.
  EXPECT_EQ(Advancing([] { return halAudioFncs->gainSetAnalog(HAL_AUDIO_BLOCK_MIC1, 12); }), 0);
  EXPECT_EQ(sim::ShmGet16(gShared, sim::kCtlAudioReg) & sim::kAudioRegMicMuted, 0);
  EXPECT_EQ(sim::SimDataWord(HAL_REG_AUDATT), (HAL_AUDATT_INIT & ~0xFU) | 2U);
  Frames(2);
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_NE(std::count(g_ingress.begin(), g_ingress.end(), 1234), 0);
}

TEST_F(HalAudioTest, GainsModesAndCapabilitiesOfTheInternalCodec) {
  struct Case {
    int block, db, rc;
    uint16_t audatt;  // afterwards
  } cases[] = {
      {HAL_AUDIO_BLOCK_MIC0, 7, -2, HAL_AUDATT_INIT},
      {HAL_AUDIO_BLOCK_EARPIECE, 0, 0, 0x0780},
      {HAL_AUDIO_BLOCK_EARPIECE, -1001, 0, 0x0B80},
      {HAL_AUDIO_BLOCK_AUXSPKR, -15, 0, 0x0B00},
      {HAL_AUDIO_BLOCK_SIDETONE, -24, 0, 0x1B00},
      {HAL_AUDIO_BLOCK_SIDETONE, 3, -2, 0x1B00},
      {5, 0, -1, 0x1B00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Advancing([&] { return halAudioFncs->gainSetAnalog(c.block, c.db); }), c.rc) << c.block << " " << c.db;
    uint16_t amcr, audatt;
    halAudioInternalRegs(&amcr, &audatt);
    EXPECT_EQ(audatt, c.audatt) << c.block << " " << c.db;
  }
  EXPECT_EQ(sim::SimDataWord(HAL_REG_AUDATT), 0x1B00);

  HAL_AUDIO_CAPABILITIES cap{};
  ASSERT_EQ(halAudioFncs->getCapabilities(HAL_AUDIO_BLOCK_SIDETONE, &cap), 0);
  EXPECT_EQ(cap.analogCurrent, -24);
  EXPECT_EQ(cap.analogMin, -24);
  EXPECT_EQ(cap.analogMax, 0);
  EXPECT_EQ(cap.analogStep, 3);
  EXPECT_EQ(halAudioFncs->getCapabilities(5, &cap), -1);

  EXPECT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_HIFI, 44100), -2);
  EXPECT_EQ(halAudioFncs->selectMode(7, 8000), -1);
  // Digital gains count only in mode 2, clamped to -63..0.
  EXPECT_EQ(halAudioFncs->gainSetDigital(HAL_AUDIO_BLOCK_EARPIECE, -10), 0);
  EXPECT_EQ(gHalAudioAlsaDigitalDbEarSpkr, 0);
  EXPECT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_HIFI, 22050), 0);
  EXPECT_EQ(halAudioFncs->getMode(), HAL_AUDIO_MODE_HIFI);
  EXPECT_EQ(halAudioFncs->gainSetDigital(HAL_AUDIO_BLOCK_EARPIECE, 4), -1);
  EXPECT_EQ(gHalAudioAlsaDigitalDbEarSpkr, 0);
  EXPECT_EQ(halAudioFncs->gainSetDigital(HAL_AUDIO_BLOCK_AUXSPKR, -80), -2);
  EXPECT_EQ(gHalAudioAlsaDigitalDbAuxSpkr, -63);
  HAL_AUDIO_FREQUENCIES f{};
  ASSERT_EQ(halAudioFncs->getFrequencies(HAL_AUDIO_MODE_VOICE, &f), 0);
  EXPECT_EQ(f.count, 1);
  EXPECT_EQ(f.freq[0], 8000);
  EXPECT_EQ(q16GainMap[1], 58409);
  EXPECT_EQ(q16GainMap[20], 6554);
  EXPECT_EQ(q16GainMap[63], 46);
  // A new start of the codec plays at 0 dB again.
  halExit();
  kvd::HalAudioExternalParams params{};
  params.config = kvd::kSysCfgVoice;
  ASSERT_EQ(halInit(&params), 0);
  EXPECT_EQ(gHalAudioAlsaDigitalDbAuxSpkr, 0);
  EXPECT_EQ(gHalAudioAlsaDigitalDbEarSpkr, 0);
}

TEST_F(HalAudioTest, PowerOnForFiftyFramesThenTheThreadSwitchesOff) {
  int level = -1, armed = -1;
  // Acknowledged without frames going by, so the count starts at 50.
  EXPECT_EQ(halAudioSelectPower(1), 0);
  ASSERT_EQ(halAudioQueryPower(&level, &armed), 0);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(armed, 1);
  EXPECT_EQ(sim::SimDataWord(HAL_REG_APOWER), HAL_APOWER_LEVEL1);
  EXPECT_EQ(sim::SimDataWord(HAL_REG_AMCR) & HAL_AMCR_CODEC, HAL_AMCR_CODEC);
  Frames(49);
  ASSERT_EQ(halAudioQueryPower(&level, &armed), 0);
  EXPECT_EQ(level, 1);
  Frames(1);
  EXPECT_TRUE(Eventually([&] {
    halAudioQueryPower(&level, &armed);
    return level == 0;
  }));
  // The power-down's DSP writes are acknowledged as frames go by.
  EXPECT_TRUE(Eventually([] {
    Frames(1);
    return sim::SimDataWord(HAL_REG_APOWER) == HAL_APOWER_OFF;
  }));
  EXPECT_EQ(sim::RegRead32(HAL_REG_ANALOG_PD) & (7U << 11), 7U << 11);
}

TEST_F(HalAudioTest, PowerDownIsDisarmedByARequestForLevelTwo) {
  int level = -1, armed = -1;
  EXPECT_EQ(Advancing([] { return halAudioSelectPower(2); }), 0);
  EXPECT_EQ(sim::RegRead32(HAL_REG_POWER_HOLD) & (1U << 17), 1U << 17);
  EXPECT_EQ(halAudioSelectPower(0), 0);
  Frames(40);
  EXPECT_EQ(halAudioSelectPower(2), 0);
  Frames(100);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(halAudioQueryPower(&level, &armed), 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(armed, 0);
  EXPECT_EQ(sim::SimDataWord(HAL_REG_APOWER), HAL_APOWER_LEVEL2);
}

TEST_F(HalAudioTest, HifiWritePlaysScaledSamplesAt22050Hz) {
  ASSERT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_HIFI, 22050), 0);
  // The loudspeaker is not muted (field 5), so its gain counts.
  EXPECT_EQ(Advancing([] { return halAudioFncs->gainSetAnalog(HAL_AUDIO_BLOCK_AUXSPKR, 0); }), 0);
  EXPECT_EQ(halAudioFncs->gainSetDigital(HAL_AUDIO_BLOCK_AUXSPKR, -6), 0);
  // More than the ring holds.
  std::vector<int16_t> pcm(9000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i % 2 ? 20000 : -20000);
  static int doneCount;
  doneCount = -1;
  int rc = Advancing([&] {
    return halAudioFncs->write(static_cast<int>(pcm.size() * 2), 1, pcm.data(),
                               [](int n, void*) { doneCount = n; });
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(doneCount, 9000);
  EXPECT_EQ(sim::ShmGet16(SHAREDMEM_GetSharedMemPtr(0), sim::kHifiRunning), 1);
  // Everything is played at 220.5 samples a frame.
  for (int i = 0; i < 100 && sim::SimHifiPending() > 0; ++i) Frames(1);
  std::vector<int16_t> out = sim::TakeHifiOutput();
  ASSERT_EQ(out.size(), pcm.size());
  const int16_t hi = static_cast<int16_t>((20000 * 32846) >> 16);
  const int16_t lo = static_cast<int16_t>((-20000 * 32846) >> 16);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 2 ? hi : lo) << i;
  unsigned long f0 = sim::SimFrames();
  // 22,050 samples take 100 frames.
  std::vector<int16_t> second(22050, 7);
  EXPECT_EQ(Advancing([&] { return halHifiAudioWrite(second.data(), static_cast<int>(second.size() * 2)); }),
            22050 * 2);
  while (sim::SimHifiPending() > 0) Frames(1);
  EXPECT_NEAR(static_cast<double>(sim::SimFrames() - f0), 100.0, 20.0);
  EXPECT_EQ(sim::TakeHifiOutput().size(), 22050U);
}

TEST_F(HalAudioTest, HifiWriteGivesUpWhenTheDspStopsAsking) {
  std::vector<int16_t> pcm(8000, 1);
  EXPECT_EQ(Advancing([&] { return halHifiAudioWrite(pcm.data(), 2); }), 2);
  sim::SimSetHifiRequests(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Advancing([&] { return halHifiAudioWrite(pcm.data(), 16000); }), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Timed out or interrupted\n"), std::string::npos);
  // Playback was stopped.
  EXPECT_EQ(sim::ShmGet16(SHAREDMEM_GetSharedMemPtr(0), sim::kHifiRunning), 0);
}

}  // namespace

namespace {

// A board with an external codec: its operations record their calls.
std::vector<std::string> g_ops;
void Op(const std::string& s) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_ops.push_back(s);
}
const kvd::HalAudioExtCodecOps kBoardCodec = {
    [] { return Op("init"), 0; },
    [] { return Op("exit"), 0; },
    [](int b, int db) { return Op("analog " + std::to_string(b) + " " + std::to_string(db)), db > 20 ? 5 : 0; },
    [](int b, int db) { return Op("digital " + std::to_string(b) + " " + std::to_string(db)), 0; },
    [](int, void*) { return 0; },
    [](int, void*) { return 0; },
    [](int f) { return Op("mode " + std::to_string(f)), 0; },
    [](int f) { return Op("standby " + std::to_string(f)), 0; },
    [](int l) { return Op("power " + std::to_string(l)), 0; },
};

std::vector<int16_t> g_low, g_high;
// Set: the switchboard sends nothing back (the call path is silent).
std::atomic<bool> g_quietEgress{false};

// The switchboard's place on a wideband board: keeps the low band and the
// wideband blocks, and answers each low-band block with a steady low band
// out (nothing in the high band).
int SplitSwitchboard(uint16_t, LDX_SOCKET_MSG* msg) {
  if (!(msg->msgFlags & LDX_MsgFlagIngressData) || msg->msg.ext.bufp == nullptr) return 0;
  const auto* s = static_cast<const int16_t*>(msg->msg.ext.bufp);
  const bool low = LDX_MsgDataKind(msg) == LDX_DATA_NB_AUDIO;
  std::lock_guard<std::mutex> lk(g_mu);
  std::vector<int16_t>& band = low ? g_low : g_high;
  band.insert(band.end(), s, s + HALSHIM_BLOCK_SAMPLES);
  if (low && !g_quietEgress) QueueEgress(4000, LDX_DATA_NB_AUDIO);
  return 0;
}

class HalExternalTest : public HalAudioTest {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
    sim::MicStop();
    kvd::kvdEchoOps = kvd::KVD_ECHO_OPS{};
    kvd::kvdEchoOps.echoBlockIngress = [](int16_t*, int16_t*, int) {};
    kvd::kvdEchoOps.echoBlockEgress = [](const int16_t*, const int16_t*, int16_t*, int16_t*, int) {};
    kvd::kvdEchoOps.dspEchoInit = [] {};
    kvd::kvdEchoOps.dspEchoCleanup = [] {};
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_ops.clear();
      g_low.clear();
      g_high.clear();
    }
    g_quietEgress = false;
    KNL_Init();
    LDX_InitMemory();
    halShimInit(SplitSwitchboard);
    kvd::HalAudioExternalParams params{};
    params.extOps = &kBoardCodec;
    params.config = kvd::kSysCfgVoice | kvd::kHalParamExtCodec;
    ASSERT_EQ(halInit(&params), 0);
    EXPECT_EQ(HALSHIM_gConfig[HALSHIM_AUDIO_INDEX].samplesPerCall, HALSHIM_MAX_SAMPLES_PER_CALL)
        << "narrowband on a wideband board";
  }
  // Board time in 2 ms steps (the I2S port's interrupts), each handled.
  static void Run(int ms) {
    for (int i = 0; i < ms / 2; ++i) {
      Clock::Advance(2 * plat::board::kMillis);
      plat::kernel::SyncIrqs();
      // The DSP's thread takes the port's frame count at the doorbell.
      for (int k = 0; k < 50 && sim::ShmGet16(gShared, sim::kCtlAudioIsrCount) <
                                    sim::ShmGet16(gShared, sim::kCtlI2sIsrCount);
           ++k)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      plat::kernel::SyncIrqs();
    }
  }
};

TEST_F(HalExternalTest, WidebandVoiceIsSplitIntoBandsAndJoinedBackToTheEarpiece) {
  EXPECT_EQ(halAudioFncs, &halAudioExternalFncs);
  EXPECT_EQ(sim::SimModeControl() & sim::kModeWideband, sim::kModeWideband);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(gShared, sim::kCtlBandSplitRev)), 13206);
  ASSERT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_VOICE, 16000), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(halAudioFncs->enable(1), 0);
  EXPECT_EQ(halAudioFncs->enable(2), 0);  // already on: nothing more
  std::string err = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("AudioExternalEnable 0x1\n"), std::string::npos) << err;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    EXPECT_EQ(g_ops, (std::vector<std::string>{"init", "mode 16000", "standby 0", "power 1"}));
  }
  // A slow tone (250 Hz) in the microphone.
  std::vector<int16_t> mic(8000);
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 250 * i / 8000.0));
  sim::MicPlay(mic);
  sim::EarpieceRecordStart();
  Run(300);
  std::vector<int16_t> ear = sim::EarpieceRecordStop();
  EXPECT_EQ(i2sFifoErrors, 0);
  EXPECT_GT(sim::ShmGet16(gShared, sim::kCtlI2sIsrCount), 25);
  std::vector<int16_t> low, high;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    low = g_low;
    high = g_high;
  }
  ASSERT_GE(low.size(), 20U * sim::kBandSamples);
  auto energy = [](const std::vector<int16_t>& v, size_t from) {
    double e = 0;
    for (size_t i = from; i < v.size(); ++i) e += static_cast<double>(v[i]) * v[i];
    return e / static_cast<double>(v.size() - from);
  };
  // Past the filters' start, the tone is in the low band only.
  const size_t settled = 5 * sim::kBandSamples;
  EXPECT_GT(energy(low, settled), 1e6);
  EXPECT_LT(energy(high, settled), energy(low, settled) / 100);
  // The steady low band comes back out of the port near its level.
  ASSERT_GT(ear.size(), 1000U);
  double mean = 0;
  for (size_t i = ear.size() - 400; i < ear.size(); ++i) mean += ear[i];
  mean /= 400;
  EXPECT_NEAR(mean, 4000, 400);

  ASSERT_EQ(halAudioFncs->enable(0), 0);
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_EQ(g_ops.back(), "standby 1");
}

// The echo path runs once a wideband frame on both bands, the ingress
// before the shim takes the frame and the egress once the shim filled its
// bands, never on one band as if it were a frame of its own.
struct EchoCalls {
  int ingress = 0, egress = 0, oneBand = 0, badCount = 0;
};
EchoCalls g_echo;

TEST_F(HalExternalTest, TheEchoPathRunsOnceAWidebandFrameOnBothBands) {
  kvd::kvdEchoOps.echoBlockIngress = [](int16_t*, int16_t* high, int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_echo.ingress;
    if (high == nullptr) ++g_echo.oneBand;
    if (n != static_cast<int>(sim::kBandSamples)) ++g_echo.badCount;
  };
  kvd::kvdEchoOps.echoBlockEgress = [](const int16_t*, const int16_t* inHigh, int16_t*, int16_t* high, int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_echo.egress;
    if (inHigh == nullptr || high == nullptr) ++g_echo.oneBand;
    if (n != static_cast<int>(sim::kBandSamples)) ++g_echo.badCount;
  };
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_echo = EchoCalls{};
  }
  ASSERT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_VOICE, 16000), 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(halAudioFncs->enable(1), 0);
  testing::internal::GetCapturedStdout();
  Run(200);
  ASSERT_EQ(halAudioFncs->enable(0), 0);
  std::lock_guard<std::mutex> lk(g_mu);
  const int frames = static_cast<int>(g_low.size() / HALSHIM_BLOCK_SAMPLES);
  ASSERT_GT(frames, 10);
  EXPECT_EQ(g_echo.ingress, frames);
  EXPECT_GE(g_echo.egress, frames - 1);
  EXPECT_LE(g_echo.egress, frames + 1);
  EXPECT_EQ(g_echo.oneBand, 0);
  EXPECT_EQ(g_echo.badCount, 0);
}

TEST_F(HalExternalTest, BoardOperationsAndPingPongWrites) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(halAudioFncs->gainSetAnalog(HAL_AUDIO_BLOCK_EARPIECE, 30), 5);
  EXPECT_EQ(halAudioFncs->gainSetDigital(HAL_AUDIO_BLOCK_AUXSPKR, -3), 0);
  EXPECT_EQ(halAudioFncs->micSel(1), 0);
  std::vector<int16_t> pcm(6000, 3);
  EXPECT_EQ(halAudioFncs->write(6000, 3, pcm.data(), nullptr), -1);
  EXPECT_EQ(halAudioFncs->write(6000, 1, pcm.data(), [](int, void*) {}), 0);
  EXPECT_EQ(halWriteVars.count[halWriteVars.playing], 5512U);
  EXPECT_EQ(halAudioFncs->write(100, 1, pcm.data(), nullptr), -1);
  std::string out = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("halAudioExternalGainSet block:0x2 db:30\n"), std::string::npos) << out;
  EXPECT_NE(out.find("retError=0x5\n"), std::string::npos);
  EXPECT_NE(out.find("Limit numSamples: 0x1770 0x1588\n"), std::string::npos);
  EXPECT_NE(out.find("callback active error\n"), std::string::npos);
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_EQ(g_ops[1], "analog 2 30");
  EXPECT_EQ(g_ops[2], "digital 3 -3");
}

TEST_F(HalExternalTest, HifiModePlaysThePingPongBuffersAndAsksForMore) {
  ASSERT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_HIFI, 22050), 0);
  ASSERT_EQ(halAudioFncs->enable(1), 0);
  static std::atomic<int> asked{0};
  asked = 0;
  std::vector<int16_t> pcm(2000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i + 1);
  ASSERT_EQ(halAudioFncs->write(2000, 1, pcm.data(), [](int n, void*) { asked = n; }), 0);
  sim::EarpieceRecordStart();
  Run(200);
  EXPECT_EQ(asked.load(), 2000);
  std::vector<int16_t> ear = sim::EarpieceRecordStop();
  // Every other pair reaches the earpiece: samples 1, 3, 5, ... then silence.
  size_t first = 0;
  while (first < ear.size() && ear[first] == 0) ++first;
  ASSERT_LT(first + 900, ear.size());
  for (size_t i = 0; i < 900; ++i) ASSERT_EQ(ear[first + i], static_cast<int16_t>(2 * i + 1)) << i;
  EXPECT_EQ(halWriteVars.count[0] + halWriteVars.count[1], 0U);
  // The shim's egress bands are in place in this mode too.
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(gShared, sim::kCtlEgressLow)), 4000);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(gShared, sim::kCtlEgressLow + 2 * (sim::kBandSamples - 1))), 4000);
}

}  // namespace

namespace {

TEST_F(HalAudioTest, AFailedFrontEndStartLeavesTheDspStopped) {
  halExit();
  EXPECT_FALSE(sim::SimRunning());
  static const kvd::HalAudioExtCodecOps failing = {
      [] { return -5; },          [] { return 0; },           [](int, int) { return 0; },
      [](int, int) { return 0; }, [](int, void*) { return 0; }, [](int, void*) { return 0; },
      [](int) { return 0; },      [](int) { return 0; },      [](int) { return 0; },
  };
  kvd::HalAudioExternalParams params{};
  params.extOps = &failing;
  params.config = kvd::kSysCfgVoice | kvd::kHalParamExtCodec;
  EXPECT_EQ(halInit(&params), -5);
  EXPECT_FALSE(sim::SimRunning());
  EXPECT_EQ(halAudioFncs, nullptr);
  // The internal front end starts again for the fixture's end.
  params = kvd::HalAudioExternalParams{};
  params.config = kvd::kSysCfgVoice;
  ASSERT_EQ(halInit(&params), 0);
  EXPECT_TRUE(sim::SimRunning());
}

}  // namespace

namespace {

std::atomic<int> gVideoSteps[2];

// The video steps of a frame follow the audio ones when the configuration
// has video, with or without audio.
TEST(HalVideoFrameTest, TheVideoStepsRunOnlyWithTheVideoBit) {
  halSetVideoFrameFns([] { ++gVideoSteps[0]; }, [] { ++gVideoSteps[1]; });
  for (unsigned config : {DSP_CONFIG_BASE, DSP_CONFIG_BASE | DSP_CONFIG_VIDEO, DSP_CONFIG_VIDEO, 0U}) {
    systemConfig = config;
    halAudioFrameIngress();
    halAudioFrameEgress();
  }
  EXPECT_EQ(gVideoSteps[0].load(), 2);
  EXPECT_EQ(gVideoSteps[1].load(), 2);
  halSetVideoFrameFns(nullptr, nullptr);
  systemConfig = DSP_CONFIG_VIDEO;
  halAudioFrameEgress();
  EXPECT_EQ(gVideoSteps[1].load(), 2);
  systemConfig = 0;
}

void* NoAlloc(void*, uint32_t) { return nullptr; }
void NoEnqueue(void*, uint32_t, int) {}
uintptr_t NoDequeue(const void*) { return 0; }
void NoRelease(void*) {}
int gOtherBuffer;
void* OtherAlloc(void*, uint32_t) { return &gOtherBuffer; }

// dspInit hands the video callbacks to the co-processor's driver once, and
// dspCleanup takes them back.
TEST_F(HalAudioTest, WithVideoTheDspStartHandsTheFrameCallbacksOver) {
  const VC_HOST_CALLBACKS mine = {NoAlloc, NoEnqueue, NoDequeue, NoRelease};
  halExit();
  dspSetVideoHostCallbacks(&mine);
  vc_hostg = VC_HOST_RECORD{};
  kvd::HalAudioExternalParams params{};
  params.config = kvd::kSysCfgVoice | kvd::kSysCfgVideo;
  ASSERT_EQ(halInit(&params), 0);
  EXPECT_EQ(vc_hostg.installed, 1U);
  EXPECT_EQ(vc_hostg.callbacks.alloc, NoAlloc);
  EXPECT_EQ(vc_hostg.callbacks.enqueue, NoEnqueue);
  EXPECT_EQ(vc_hostg.callbacks.dequeue, NoDequeue);
  EXPECT_EQ(vc_hostg.callbacks.release, NoRelease);
  halExit();
  EXPECT_EQ(vc_hostg.installed, 0U);
  EXPECT_EQ(vc_hostg.callbacks.alloc, nullptr);

  // A record already filled keeps its callbacks.
  vc_hostg.installed = 1;
  vc_hostg.callbacks.alloc = OtherAlloc;
  ASSERT_EQ(halInit(&params), 0);
  EXPECT_EQ(vc_hostg.callbacks.alloc, OtherAlloc);
  halExit();
  EXPECT_EQ(vc_hostg.installed, 1U);
  // Without video the record is not touched.
  vc_hostg = VC_HOST_RECORD{};
  params.config = kvd::kSysCfgVoice;
  ASSERT_EQ(halInit(&params), 0);
  EXPECT_EQ(vc_hostg.installed, 0U);
  dspSetVideoHostCallbacks(nullptr);
}

}  // namespace

namespace {

// ---- the ringtone's road: rendered by the DSP into the area-5 ring ------
// The records the ringtone driver would queue in area 4 drive the DSP's
// player: a note on a looping sine (441 Hz at a pitch ratio of one), the
// same note a fifth up (661.5 Hz), then the end record. What the board
// plays is measured with sox.

constexpr uint32_t kWaveFrames = 5000;  // 100 periods of 50 samples
constexpr uint16_t kBlock = 242;        // samples a record, at 22,050 Hz
constexpr uint32_t kUnity = 0x10000, kFifth = 0x18000;
constexpr double kNoteHz = 441.0, kFifthHz = 661.5;
// A sine of 12,000 at half gain: 6,000 peak, -17.75 dB RMS.
constexpr double kNoteRmsDb = -17.75;

std::vector<uint8_t> SineRegion() {
  std::vector<uint8_t> r(2 * kWaveFrames);
  for (uint32_t i = 0; i < kWaveFrames; ++i) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * i / 50.0))));
    r[2 * i] = static_cast<uint8_t>(v >> 8);
    r[2 * i + 1] = static_cast<uint8_t>(v);
  }
  return r;
}

uint16_t Lo(uint32_t v) { return static_cast<uint16_t>(v); }
uint16_t Hi(uint32_t v) { return static_cast<uint16_t>(v >> 16); }

// Voice 0: set up on the 16-bit wave, looping all of it, half gain, pitch.
std::vector<uint16_t> NoteOn(uint32_t pitch) {
  const uint32_t b = kWaveFrames | (2U << 20);
  return {0xE000, 0x0000, 0, 0, Lo(b), Hi(b), 0x1000, 0, 0, Lo(kWaveFrames), Hi(kWaveFrames),
          0x2000, 16384, 0, 0x4000, Lo(pitch), Hi(pitch), 0, 0xEFFF};
}
std::vector<uint16_t> Pitch(uint32_t pitch) { return {0xE000, 0x4000, Lo(pitch), Hi(pitch), 0, 0xEFFF}; }
const std::vector<uint16_t> kNothingChanged = {0xEFFF};

char* Area(unsigned n) { return static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(n))); }

// One record at the area-4 ring's write index, the index written last.
void PushRecord(const std::vector<uint16_t>& words) {
  char* q = Area(sim::kPolyArea);
  unsigned w = sim::ShmGet16(q, sim::kPolyWriteIndex);
  sim::ShmPut16(q, sim::PolyRingOffset(w), static_cast<uint16_t>(words.size()));
  w = (w + 1) % sim::kPolyRingWords;
  for (uint16_t x : words) {
    sim::ShmPut16(q, sim::PolyRingOffset(w), x);
    w = (w + 1) % sim::kPolyRingWords;
  }
  sim::ShmPut16(q, sim::kPolyWriteIndex, static_cast<uint16_t>(w));
}

// The melody: records 0 to 39 the note, 40 to 79 the fifth, then the end.
void PushMelody(bool withEnd) {
  PushRecord(NoteOn(kUnity));
  for (int i = 1; i < 40; ++i) PushRecord(kNothingChanged);
  PushRecord(Pitch(kFifth));
  for (int i = 41; i < 80; ++i) PushRecord(kNothingChanged);
  if (withEnd) PushRecord({});
}

std::vector<int> g_polyEvents;
void RecordPolyEvent(const SHAREDMEM_STATUS* entry) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_polyEvents.push_back(entry->status);
}

// sox's reading of a recording: its RMS level and its strongest frequency.
struct Heard {
  double rmsDb = -200;
  double peakHz = 0;
};
Heard Sox(const std::vector<int16_t>& pcm, unsigned rate) {
  Heard h;
  handset_testing::TempDir dir("hal-ring");
  const std::string wav = dir.path() + "/ring.wav";
  {
    std::ofstream f(wav, std::ios::binary);
    const std::string bytes = sim::MakeWav(pcm, rate);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const auto stats = handset_testing::RunProgram({"sox", wav, "-n", "stats"}, dir.path());
  EXPECT_EQ(stats.spawnError, 0) << "sox is not installed (tools/setup-deps.sh installs it)";
  const size_t at = stats.err.find("RMS lev dB");
  if (at != std::string::npos) {
    const std::string v = stats.err.substr(at + 10, stats.err.find('\n', at) - at - 10);
    h.rmsDb = v.find("-inf") != std::string::npos ? -200 : std::stod(v);
  }
  std::istringstream freq(handset_testing::RunProgram({"sox", wav, "-n", "stat", "-freq"}, dir.path()).err);
  double best = -1;
  for (std::string line; std::getline(freq, line);) {
    std::istringstream row(line);
    double hz = 0, amp = 0;
    if (row >> hz >> amp && hz > 50 && amp > best) best = amp, h.peakHz = hz;
  }
  return h;
}

std::vector<int16_t> Slice(const std::vector<int16_t>& v, size_t from, size_t to) {
  to = std::min(to, v.size());
  return from < to ? std::vector<int16_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to))
                   : std::vector<int16_t>{};
}
double MaxAbs(const std::vector<int16_t>& v) {
  int m = 0;
  for (int16_t x : v) m = std::max(m, std::abs(static_cast<int>(x)));
  return m;
}

// The sine region as the wavetable and the ringtone events recorded, for
// one test.
struct RingBench {
  std::vector<uint8_t> region = SineRegion();
  RingBench() {
    sim::SimSetWavetable(region.data(), region.size());
    std::lock_guard<std::mutex> lk(g_mu);
    g_polyEvents.clear();
  }
  ~RingBench() {
    dsp_register_poly_callback(nullptr);
    sim::SimSetWavetable(nullptr, 0);
  }
  // After the hardware layer's start.
  static void Listen() { dsp_register_poly_callback(RecordPolyEvent); }
  static int Count(int event) {
    std::lock_guard<std::mutex> lk(g_mu);
    return static_cast<int>(std::count(g_polyEvents.begin(), g_polyEvents.end(), event));
  }
};

class HalRingTest : public HalAudioTest {
 protected:
  void SetUp() override {
    HalAudioTest::SetUp();
    RingBench::Listen();
  }
  static void Start(uint16_t outmode) {
    Advancing([=] { return sharedDspQueueCmd(sim::kCmdPolyStart, kBlock, outmode), 0; });
  }
  static int Count(int event) { return RingBench::Count(event); }
  RingBench bench_;
};

// On the internal codec the DSP plays the ring itself at 22,050 Hz to the
// loudspeaker, 220.5 samples a frame from the index word on.
TEST_F(HalRingTest, OnTheInternalCodecTheRingPlaysFromAreaFiveOnTheLoudspeaker) {
  PushMelody(true);
  (void)sim::TakeHifiOutput();
  Start(0);
  char* ring = Area(sim::kHifiArea);
  const unsigned from = sim::ShmGet16(ring, sim::kHifiReadIndex);
  Frames(10);
  const unsigned moved = (sim::ShmGet16(ring, sim::kHifiReadIndex) + sim::kHifiRingSamples - from) % sim::kHifiRingSamples;
  EXPECT_NEAR(moved, 2205.5, 1.0);
  EXPECT_EQ(halPolyActive, 1);
  Frames(110);
  const std::vector<int16_t> out = sim::TakeHifiOutput();
  EXPECT_EQ(halPolyActive, 0);
  EXPECT_EQ(Count(sim::kStatusPolyDone), 1);
  EXPECT_EQ(Count(sim::kStatusPolyEmpty), 0);
  // 80 blocks of 242 samples, then the frames' silence.
  ASSERT_GE(out.size(), 80U * kBlock);
  const Heard note = Sox(Slice(out, 2205, 9000), sim::kHifiRate);
  const Heard fifth = Sox(Slice(out, 11000, 19000), sim::kHifiRate);
  EXPECT_NEAR(note.peakHz, kNoteHz, kNoteHz * 0.02);
  EXPECT_NEAR(fifth.peakHz, kFifthHz, kFifthHz * 0.02);
  EXPECT_NEAR(note.rmsDb, kNoteRmsDb, 1.0);
  EXPECT_NEAR(fifth.rmsDb, kNoteRmsDb, 1.0);
  // The ring stops with its last block; the ring is left cleared.
  EXPECT_EQ(MaxAbs(Slice(out, 80U * kBlock + 1, out.size())), 0);
  for (unsigned i = 0; i < sim::kHifiRingSamples; ++i) ASSERT_EQ(sim::ShmGet16(ring, sim::kHifiRing + 2 * i), 0) << i;
}

// The driver falls behind: the ring runs dry, the DSP says so once and the
// loudspeaker is silent until records come again.
TEST_F(HalRingTest, AnUnderrunOnTheInternalCodecIsSilence) {
  PushRecord(NoteOn(kUnity));
  for (int i = 1; i < 20; ++i) PushRecord(kNothingChanged);
  (void)sim::TakeHifiOutput();
  Start(0);
  Frames(40);
  EXPECT_EQ(Count(sim::kStatusPolyEmpty), 1);
  EXPECT_EQ(halPolyActive, 0);
  for (int i = 0; i < 20; ++i) PushRecord(kNothingChanged);
  PushRecord({});
  Frames(40);
  const std::vector<int16_t> out = sim::TakeHifiOutput();
  EXPECT_EQ(Count(sim::kStatusPolyDone), 1);
  // 20 blocks, 40 frames' silence less what they covered, 20 blocks more
  // (give or take the frame the start took).
  const size_t first = 20U * kBlock, gap = 40U * 2205 / 10 - first, slack = 500;
  ASSERT_GE(out.size(), first + gap + 20U * kBlock);
  EXPECT_NEAR(Sox(Slice(out, slack, first - slack), sim::kHifiRate).peakHz, kNoteHz, kNoteHz * 0.02);
  EXPECT_EQ(MaxAbs(Slice(out, first + slack, first + gap - slack)), 0);
  const Heard again = Sox(Slice(out, first + gap + slack, first + gap + 20U * kBlock - slack), sim::kHifiRate);
  EXPECT_NEAR(again.peakHz, kNoteHz, kNoteHz * 0.02);
  EXPECT_NEAR(again.rmsDb, kNoteRmsDb, 1.0);
}

// Hi-fi playback and the ringtone share the ring: a ringtone stops the
// playback, a write while it rings gives up as when the DSP stops asking,
// and playback works again once the ringtone has ended.
TEST_F(HalRingTest, ARingtoneTakesTheRingOverFromHifiPlayback) {
  std::vector<int16_t> pcm(3000, 1000);
  ASSERT_EQ(Advancing([&] { return halHifiAudioWrite(pcm.data(), static_cast<int>(pcm.size() * 2)); }), 6000);
  EXPECT_EQ(sim::ShmGet16(Area(0), sim::kHifiRunning), 1);
  PushMelody(true);
  Start(0);
  EXPECT_EQ(sim::ShmGet16(Area(0), sim::kHifiRunning), 0);
  (void)sim::TakeHifiOutput();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Advancing([&] { return halHifiAudioWrite(pcm.data(), static_cast<int>(pcm.size() * 2)); }), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Timed out or interrupted\n"), std::string::npos);
  // The ringtone played on unmixed.
  const std::vector<int16_t> ringing = sim::TakeHifiOutput();
  ASSERT_GT(ringing.size(), 4000U);
  EXPECT_NEAR(Sox(Slice(ringing, 500, 4000), sim::kHifiRate).peakHz, kNoteHz, kNoteHz * 0.02);
  Frames(100);
  ASSERT_EQ(Count(sim::kStatusPolyDone), 1);
  (void)sim::TakeHifiOutput();
  ASSERT_EQ(Advancing([&] { return halHifiAudioWrite(pcm.data(), static_cast<int>(pcm.size() * 2)); }), 6000);
  while (sim::SimHifiPending() > 0) Frames(1);
  const std::vector<int16_t> after = sim::TakeHifiOutput();
  EXPECT_EQ(after, pcm);
}

}  // namespace

namespace {

// On the external codec the ring is at 16 kHz: each wideband frame the
// audio layer copies 160 samples from the index word into the egress
// half, which the I2S port plays (the earpiece hears every other pair).
// With video the shim has two channels; the ring is still taken once a
// frame.
class HalExtRingTest : public HalExternalTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    HalExternalTest::SetUp();
    RingBench::Listen();
    g_quietEgress = true;
    if (GetParam()) halShimConfigVideo(1);
    ASSERT_EQ(halAudioFncs->selectMode(HAL_AUDIO_MODE_VOICE, 16000), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(halAudioFncs->enable(1), 0);
    testing::internal::GetCapturedStdout();
    Run(40);
  }
  void TearDown() override {
    halShimConfigVideo(0);
    HalExternalTest::TearDown();
  }
  static void Command(uint16_t code, uint16_t op1, uint16_t op2) {
    Advancing([=] { return sharedDspQueueCmd(code, op1, op2), 0; });
  }
  static int Count(int event) { return RingBench::Count(event); }
  RingBench bench_;
};

size_t Onset(const std::vector<int16_t>& v) {
  size_t i = 0;
  while (i < v.size() && v[i] == 0) ++i;
  return i;
}

TEST_P(HalExtRingTest, TheRingReachesThePortThroughAreaFiveAndStopsWithItsEnd) {
  PushMelody(true);
  Command(sim::kCmdPolyStart, kBlock, 1);
  sim::EarpieceRecordStart();
  Run(200);
  char* ring = Area(sim::kHifiArea);
  const unsigned from = sim::ShmGet16(ring, sim::kHifiReadIndex);
  Run(100);
  EXPECT_EQ(halPolyActive, 1);
  const unsigned moved = (sim::ShmGet16(ring, sim::kHifiReadIndex) + sim::kHifiRingSamples - from) % sim::kHifiRingSamples;
  EXPECT_EQ(moved % sim::kWbFrameSamples, 0U);
  EXPECT_NEAR(moved, 10.0 * sim::kWbFrameSamples, 2.0 * sim::kWbFrameSamples);
  Run(900);
  const std::vector<int16_t> ear = sim::EarpieceRecordStop();
  EXPECT_EQ(halPolyActive, 0);
  EXPECT_EQ(Count(sim::kStatusPolyDone), 1);
  EXPECT_EQ(Count(sim::kStatusPolyEmpty), 0);
  // 80 blocks at 22,050 Hz are 0.878 s; at 8 kHz 7,025 samples.
  const size_t at = Onset(ear), length = 80U * kBlock * 8000 / 22050;
  ASSERT_GT(ear.size(), at + length + 800);
  const Heard note = Sox(Slice(ear, at + 400, at + 3400), 8000);
  const Heard fifth = Sox(Slice(ear, at + 3800, at + length - 200), 8000);
  EXPECT_NEAR(note.peakHz, kNoteHz, kNoteHz * 0.02);
  EXPECT_NEAR(fifth.peakHz, kFifthHz, kFifthHz * 0.02);
  EXPECT_NEAR(note.rmsDb, kNoteRmsDb, 1.0);
  EXPECT_NEAR(fifth.rmsDb, kNoteRmsDb, 1.0);
  // Nothing after the end but the silent call path.
  EXPECT_EQ(MaxAbs(Slice(ear, at + length + 400, ear.size())), 0);
}

TEST_P(HalExtRingTest, ACancelStopsTheRingWithinThreeFrames) {
  PushMelody(false);
  Command(sim::kCmdPolyStart, kBlock, 1);
  sim::EarpieceRecordStart();
  Run(300);
  const std::vector<int16_t> before = sim::EarpieceRecordStop();
  EXPECT_NEAR(Sox(Slice(before, Onset(before) + 200, before.size()), 8000).peakHz, kNoteHz, kNoteHz * 0.02);
  Command(sim::kCmdPolyCancel, 0, 0);
  // What the port holds plays out: the half the layer copied last, the
  // one before it and the FIFO.
  Run(30);
  EXPECT_EQ(Count(sim::kStatusPolyCancelled), 1);
  EXPECT_EQ(halPolyActive, 0);
  sim::EarpieceRecordStart();
  Run(300);
  const std::vector<int16_t> after = sim::EarpieceRecordStop();
  ASSERT_GT(after.size(), 2000U);
  EXPECT_EQ(MaxAbs(after), 0);
}

// The driver falls behind: the port plays silence, not the last samples
// again, until records come again.
TEST_P(HalExtRingTest, AnUnderrunIsSilenceUntilRecordsComeAgain) {
  PushRecord(NoteOn(kUnity));
  for (int i = 1; i < 20; ++i) PushRecord(kNothingChanged);
  Command(sim::kCmdPolyStart, kBlock, 1);
  sim::EarpieceRecordStart();
  Run(500);
  EXPECT_EQ(Count(sim::kStatusPolyEmpty), 1);
  EXPECT_EQ(halPolyActive, 0);
  std::vector<int16_t> ear = sim::EarpieceRecordStop();
  // 20 blocks are 1,756 samples at 8 kHz.
  const size_t at = Onset(ear), length = 20U * kBlock * 8000 / 22050;
  ASSERT_GT(ear.size(), at + length + 1000);
  EXPECT_NEAR(Sox(Slice(ear, at + 200, at + length - 200), 8000).peakHz, kNoteHz, kNoteHz * 0.02);
  EXPECT_EQ(MaxAbs(Slice(ear, at + length + 400, ear.size())), 0);
  for (int i = 0; i < 20; ++i) PushRecord(kNothingChanged);
  PushRecord({});
  sim::EarpieceRecordStart();
  Run(500);
  ear = sim::EarpieceRecordStop();
  EXPECT_EQ(Count(sim::kStatusPolyDone), 1);
  const size_t again = Onset(ear);
  ASSERT_GT(ear.size(), again + length);
  const Heard h = Sox(Slice(ear, again + 200, again + length - 200), 8000);
  EXPECT_NEAR(h.peakHz, kNoteHz, kNoteHz * 0.02);
  EXPECT_NEAR(h.rmsDb, kNoteRmsDb, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Channels, HalExtRingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "AudioAndVideo" : "Audio"; });

}  // namespace
