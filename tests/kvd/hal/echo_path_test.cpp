// The echo path on the simulated DSP and the board's acoustic path: the
// host's control steering the DSP's canceller to its ERLE, the nonlinear
// processor's residual, speexdsp's canceller on the same signals as the
// anchor figure; the host-side talk states, switched losses and gain
// control as tables; echoIoctl's commands.
#include <gtest/gtest.h>
#include <speex/speex_echo.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/hal/audio/halAudio.h"
#include "kvd/hal/hec/echo.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"

namespace {

using plat::board::Clock;
namespace sim = plat::dsp;
namespace hec = kvd::hec;

std::mutex g_mu;
std::vector<int16_t> g_far;     // what the far end says
size_t g_farAt = 0;
std::vector<int16_t> g_uplink;  // what is sent to it

int Switchboard(uint16_t, LDX_SOCKET_MSG* msg) {
  if (!(msg->msgFlags & LDX_MsgFlagIngressData) || msg->msg.ext.bufp == nullptr) return 0;
  const auto* s = static_cast<const int16_t*>(msg->msg.ext.bufp);
  std::lock_guard<std::mutex> lk(g_mu);
  g_uplink.insert(g_uplink.end(), s, s + HALSHIM_BLOCK_SAMPLES);
  int16_t block[HALSHIM_BLOCK_SAMPLES] = {};
  for (auto& v : block) v = g_farAt < g_far.size() ? g_far[g_farAt++] : 0;
  LDX_SOCKET_MSG* out = LDX_AllocSocketMsg();
  if (out == nullptr) return 0;
  LDX_AllocSocketMsgExtData(out, block, sizeof block, 0);
  LDX_SetMsgDataKind(out, LDX_DATA_NB_AUDIO);
  halShimEgressQueue(HALSHIM_AUDIO_INDEX, out);
  return 0;
}

// sox's pink noise, shaped into talk spurts, as the far end's speech.
std::vector<int16_t> SoxSpeech(double seconds) {
  char cmd[256];
  std::snprintf(cmd, sizeof cmd,
                "sox -R -n -t raw -r 8000 -e signed -b 16 -c 1 - synth %.1f pinknoise tremolo 0.7 40 vol 0.35 2>/dev/null",
                seconds);
  std::vector<int16_t> s;
  FILE* p = popen(cmd, "r");
  if (p == nullptr) return s;
  int16_t buf[512];
  size_t n;
  while ((n = fread(buf, sizeof buf[0], 512, p)) > 0) s.insert(s.end(), buf, buf + n);
  pclose(p);
  return s;
}

double PowerDb(const int16_t* x, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(e / static_cast<double>(std::max<size_t>(n, 1)) + 1e-3);
}

class EchoPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
    sim::MicStop();
    kvd::kvdEchoOps = hec::echoPathOps();
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_far.clear();
      g_farAt = 0;
      g_uplink.clear();
    }
    KNL_Init();
    LDX_InitMemory();
    halShimInit(Switchboard);
    kvd::HalAudioExternalParams params{};
    params.config = kvd::kSysCfgVoice;
    ASSERT_EQ(halInit(&params), 0);
  }
  void TearDown() override {
    sim::AcousticPathSet(sim::AcousticPath{});
    halExit();
    sim::EarpieceRecordStop();
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Clock::Advance(sim::kFrameNanos);
      plat::kernel::SyncIrqs();
    }
  }
  static int16_t Area(size_t off) {
    return static_cast<int16_t>(sim::ShmGet16(SHAREDMEM_GetSharedMemPtr(static_cast<int>(sim::kEchoArea)), off));
  }
};

TEST_F(EchoPathTest, TheHostsControlBringsTheCancellerToItsErleOnTheBoardsPath) {
  sim::AcousticPath path;
  path.on = true;
  path.delay = 24;
  path.gainDb = -28;
  path.fir = {1.0, 0.4, -0.2, 0.05};
  ASSERT_TRUE(sim::AcousticPathSet(path));
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_far = SoxSpeech(14.0);
    ASSERT_GE(g_far.size(), 8000U * 13);
  }
  ASSERT_EQ(hec::echoAecIsEnabled(), 0);
  hec::echoNlpEnable(0);  // the linear canceller alone first
  sim::EarpieceRecordStart();
  constexpr int kConverge = 800, kMeasure = 200;
  double erleSum = 0;
  for (int f = 0; f < kConverge + kMeasure; ++f) {
    Frames(1);
    if (f >= kConverge) erleSum += (Area(sim::kEchoFarIn) - Area(sim::kEchoFarOut)) / 16.0;
  }
  const double erle = erleSum / kMeasure;
  int16_t state[hec::kStateWords];
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoGetState, sizeof state, state), 0);
  // The nonlinear processor on: what is sent is its residual.
  size_t from;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    from = g_uplink.size();
  }
  hec::echoNlpEnable(1);
  Frames(300);
  const std::vector<int16_t> played = sim::EarpieceRecordStop();
  std::vector<int16_t> up;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    up = g_uplink;
  }
  ASSERT_GT(up.size(), from + 8000);
  ASSERT_GT(played.size(), 8000U * 10);
  // The microphone's echo, rebuilt from what the earpiece played.
  const double gain = std::pow(10.0, path.gainDb / 20.0);
  std::vector<int16_t> echo(played.size());
  for (size_t i = 0; i < played.size(); ++i) {
    double y = 0;
    for (size_t k = 0; k < path.fir.size(); ++k) {
      const size_t back = static_cast<size_t>(path.delay) + k;
      if (i >= back) y += path.fir[k] * played[i - back];
    }
    echo[i] = static_cast<int16_t>(std::lround(y * gain));
  }
  const size_t tail = 8000;
  const double echoDb = PowerDb(echo.data() + echo.size() - tail, tail);
  const double residualDb = PowerDb(up.data() + up.size() - tail, tail);
  // speexdsp's canceller on the same recorded signals.
  SpeexEchoState* st = speex_echo_state_init(80, 1024);
  int rate = 8000;
  speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  std::vector<int16_t> sout(echo.size());
  for (size_t f = 0; f + 80 <= echo.size(); f += 80) speex_echo_cancellation(st, echo.data() + f, played.data() + f, sout.data() + f);
  speex_echo_state_destroy(st);
  const size_t end = static_cast<size_t>(kConverge + kMeasure) * 80;
  const double speexErle = PowerDb(echo.data() + end - 16000, 16000) - PowerDb(sout.data() + end - 16000, 16000);
  std::printf("ERLE after %d frames: %.1f dB (host estimate %.1f dB, ERL %.1f dB); speexdsp on the same signals: %.1f dB\n",
              kConverge, erle, state[hec::kStErle] / 16.0, state[hec::kStErl] / 16.0, speexErle);
  std::printf("NLP residual: %.1f dB below the echo (echo %.1f dB, residual %.1f dB)\n", echoDb - residualDb, echoDb,
              residualDb);
  EXPECT_GE(erle, 20.0);
  // What is left is the comfort noise that stands in for the residual.
  EXPECT_LT(residualDb, 12.0);
  EXPECT_GE(echoDb - residualDb, 25.0);
  EXPECT_NE(state[hec::kStTalk] & 2, 0);  // far speech
  EXPECT_EQ(state[hec::kStTalk] & 4, 0);  // no near speech
}

// Far speech alone until the nonlinear processor sends comfort noise, then
// the near end talks over it: its speech is sent again, and the talk
// state shows it.
TEST_F(EchoPathTest, NearSpeechBreaksThroughTheNonlinearProcessor) {
  sim::AcousticPath path;
  path.on = true;
  path.delay = 24;
  path.gainDb = -28;
  path.fir = {1.0, 0.4, -0.2, 0.05};
  ASSERT_TRUE(sim::AcousticPathSet(path));
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_far = SoxSpeech(14.0);
    ASSERT_GE(g_far.size(), 8000U * 13);
  }
  auto uplinkSize = [] {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_uplink.size();
  };
  constexpr int kFarOnly = 600, kTalk = 400;
  int cngFrames = 0;
  for (int f = 0; f < kFarOnly; ++f) {
    Frames(1);
    cngFrames += sim::ShmGet16(SHAREDMEM_GetSharedMemPtr(0), sim::kEchoCngEnable) == 1 ? 1 : 0;
  }
  ASSERT_GT(cngFrames, kFarOnly / 4) << "the nonlinear processor never acted on far speech alone";
  // Near speech of about the far end's level, through to the end.
  std::vector<int16_t> nearTalk(8000 * 5);
  for (size_t i = 0; i < nearTalk.size(); ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(2 * M_PI * 210 * h * t) / h;
    nearTalk[i] = static_cast<int16_t>(5000 * (0.55 + 0.45 * std::sin(2 * M_PI * 2.3 * t)) * v);
  }
  sim::MicPlay(nearTalk);
  const size_t talkFrom = uplinkSize();
  Frames(kTalk);
  int16_t state[hec::kStateWords];
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoGetState, sizeof state, state), 0);
  std::vector<int16_t> up;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    up = g_uplink;
  }
  ASSERT_GE(up.size(), talkFrom + 8000 * 3);
  // The last two seconds: the near speech, not comfort noise.
  const size_t tail = 16000;
  const double nearDb = PowerDb(nearTalk.data() + (up.size() - talkFrom - tail), tail);
  const double sentDb = PowerDb(up.data() + up.size() - tail, tail);
  std::printf("near speech %.1f dB, sent %.1f dB; the processor acted %d of %d far-only frames\n", nearDb, sentDb,
              cngFrames, kFarOnly);
  EXPECT_GT(sentDb, nearDb - 10.0);
  EXPECT_NE(state[hec::kStTalk] & 4, 0);  // near speech
  EXPECT_EQ(sim::ShmGet16(SHAREDMEM_GetSharedMemPtr(0), sim::kEchoCngEnable), 0);
}

TEST_F(EchoPathTest, ModeSwitchesKeepEachConfigurationsCoefficients) {
  char* area = static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(sim::kEchoArea)));
  // Coefficients of the line configuration as the DSP holds them.
  for (int k = 0; k < hec::kCoeffs; ++k) {
    sim::ShmPut16(area, sim::kEchoOfflineCoefs + 2 * static_cast<size_t>(k), static_cast<uint16_t>(k * 3));
    sim::ShmPut16(area, sim::kEchoOnlineCoefs + 2 * static_cast<size_t>(k), static_cast<uint16_t>(-k));
  }
  EXPECT_EQ(hec::echoModeSwitch(1), 1);
  EXPECT_EQ(hec::echoAecIsEnabled(), 1);
  EXPECT_EQ(sim::ShmGet16(area, sim::kEchoOfflineCoefs + 2 * 10), 0);
  EXPECT_EQ(hec::echoModeSwitch(0), 1);
  for (int k : {0, 10, 319}) {
    EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(area, sim::kEchoOfflineCoefs + 2 * static_cast<size_t>(k))), k * 3);
    EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(area, sim::kEchoOnlineCoefs + 2 * static_cast<size_t>(k))), -k);
  }
  // The acoustic configuration's sets, reset while it is not active, are
  // zeroed in its banks; the line's in the area stay.
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoAecOps + hec::kEchoResetCoeffs, 0, nullptr), 0);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(area, sim::kEchoOfflineCoefs + 2 * 10)), 30);
  // Reset of the active one: bit 1 keeps the online set, bit 0 the offline.
  EXPECT_EQ(hec::echoIoctl(hec::kEchoResetCoeffs, 2, nullptr), 0);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(area, sim::kEchoOfflineCoefs + 2 * 10)), 0);
  EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(area, sim::kEchoOnlineCoefs + 2 * 10)), -10);
}

TEST_F(EchoPathTest, EchoIoctlCommands) {
  int16_t w = 0;
  // Registers: one, all, and refused indexes and commands.
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoGetReg, 172, &w), 0);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoAecOps + kvd::kEchoGetReg, 172, &w), 0);
  EXPECT_EQ(w, 320);
  w = 77;
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 3, &w), 0);
  int16_t regs[hec::kRegs] = {};
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoGetRegs, sizeof regs, regs), 0);
  EXPECT_EQ(regs[3], 77);
  EXPECT_EQ(regs[175], 2000);
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoGetReg, 176, &w), -1);
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoSetReg, -1, &w), -1);
  EXPECT_EQ(hec::echoIoctl(16, 0, &w), -1);
  EXPECT_EQ(hec::echoIoctl(-1, 0, &w), -1);
  // A block of more than 352 bytes is cut to the registers.
  std::vector<int16_t> big(400, 5);
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoAecOps + kvd::kEchoSetRegs, 800, big.data()), 0);
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoAecOps + kvd::kEchoGetReg, 175, &w), 0);
  EXPECT_EQ(w, 5);
  // The state clear recomputes the line peak reflector from the area.
  char* area = static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(sim::kEchoArea)));
  sim::ShmPut16(area, sim::kEchoOfflineCoefs + 2 * 30, static_cast<uint16_t>(-32768));
  EXPECT_EQ(hec::echoIoctl(hec::kEchoClearState, 0, nullptr), 0);
  int16_t state[hec::kStateWords];
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoGetState, sizeof state, state), 0);
  EXPECT_EQ(state[hec::kStPeakTap], 319 - 30);
  EXPECT_EQ(state[hec::kStPeakValue], 32767);
  // The service access scales the line registers 4, 14 and 15 by 16.
  int16_t svc[hec::kRegs];
  ecanExtOps.getRegs(svc, sizeof svc);
  EXPECT_EQ(svc[14], 352 * 16);
  EXPECT_EQ(svc[16], 96);
  svc[14] = 400 * 16;
  ecanExtOps.setRegs(svc, sizeof svc);
  EXPECT_EQ(hec::echoIoctl(kvd::kEchoGetReg, 14, &w), 0);
  EXPECT_EQ(w, 400);
  // Coefficients go out last first.
  int16_t c[4];
  sim::ShmPut16(area, sim::kEchoOfflineCoefs + 2 * 319, 1234);
  ecanExtOps.getCoeff(c, sizeof c);
  EXPECT_EQ(c[0], 1234);
}

TEST_F(EchoPathTest, BypassOnlyScalesAndRoundTripIsMeasured) {
  // Bypassed: the ingress frame is only scaled by register 3 (6 dB here).
  int16_t w = static_cast<int16_t>(hec::kR0Bypass);
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 0, &w), 0);
  w = 6 * 256;
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 3, &w), 0);
  int16_t frame[80];
  std::fill_n(frame, 80, int16_t{1000});
  hec::echoBlockIngress(frame, nullptr, 80);
  EXPECT_EQ(frame[0], (1000 * 8173 + 2048) >> 12);
  // The round trip: a burst, and a click 123 samples into the second.
  w = static_cast<int16_t>(hec::kR0Delay);
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 0, &w), 0);
  w = 5120;
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 2, &w), 0);
  hec::echoCalibInit(&hec::gEchoHecCalibrate);
  int16_t eg[80] = {};
  hec::echoBlockEgress(nullptr, nullptr, eg, nullptr, 80);  // the burst
  EXPECT_EQ(hec::gEchoHecCalibrate.delay, -1);
  std::fill_n(eg, 80, int16_t{0});
  eg[43] = 3000;
  hec::echoBlockEgress(nullptr, nullptr, eg, nullptr, 80);
  EXPECT_EQ(hec::gEchoHecCalibrate.delay, 123);
}

TEST_F(EchoPathTest, CalibrationSignals) {
  // The sine against its known values.
  struct {
    uint16_t phase;
    int16_t value;
  } sines[] = {{0, 0}, {0x2000, 23170}, {0x4000, 32767}, {0x6000, 23170}, {0xA000, -23170}};
  for (const auto& c : sines) EXPECT_NEAR(hec::hsfSin(c.phase), c.value, 16) << c.phase;
  // The fixed tone: register 128's default plays 1,000 Hz at 22,767.
  int16_t w = static_cast<int16_t>(hec::kR0Tone);
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 0, &w), 0);
  std::vector<int16_t> tone;
  for (int f = 0; f < 10; ++f) {
    int16_t eg[80];
    std::fill_n(eg, 80, int16_t{5000});  // what the far end said is replaced
    hec::echoBlockEgress(nullptr, nullptr, eg, nullptr, 80);
    tone.insert(tone.end(), eg, eg + 80);
  }
  int crossings = 0, peak = 0;
  for (size_t i = 1; i < tone.size(); ++i) {
    if ((tone[i - 1] < 0) != (tone[i] < 0)) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(tone[i])));
  }
  EXPECT_NEAR(crossings, 200, 2);  // 100 ms of 1 kHz
  EXPECT_NEAR(peak, 22767, 100);
  // Noise: the generator's sequence, scaled by the calibration gain (half).
  w = static_cast<int16_t>(hec::kR0Noise);
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 0, &w), 0);
  w = 512;
  ASSERT_EQ(hec::echoIoctl(kvd::kEchoSetReg, 163, &w), 0);
  hec::echoCalibInit(&hec::gEchoHecCalibrate);
  int16_t eg[80] = {};
  hec::echoBlockEgress(nullptr, nullptr, eg, nullptr, 80);
  uint16_t state = 0;
  for (int i = 0; i < 4; ++i) {
    state = static_cast<uint16_t>(state * 31821U + 13849U);
    const int sample = (static_cast<int32_t>(static_cast<int16_t>(state)) * -32768) >> 17;
    EXPECT_EQ(eg[i], (sample * 512) >> 10) << i;
  }
}

TEST_F(EchoPathTest, TheServicesEnableSwitchesConfigurations) {
  ASSERT_EQ(hec::echoAecIsEnabled(), 0);
  aecExtOps.enable(1);
  EXPECT_EQ(hec::echoAecIsEnabled(), 1);
  // Turning off the one not active changes nothing.
  ecanExtOps.enable(0);
  EXPECT_EQ(hec::echoAecIsEnabled(), 1);
  EXPECT_EQ(hec::gaec.regs[0] & hec::kR0Bypass, 0);
  aecExtOps.enable(0);
  EXPECT_NE(hec::gaec.regs[0] & hec::kR0Bypass, 0);
  ecanExtOps.enable(1);
  EXPECT_EQ(hec::echoAecIsEnabled(), 0);
  // The acoustic service's state scales its levels by 16.
  hec::gaec.state[hec::kStErl] = 10;
  int16_t st[hec::kStateWords];
  aecExtOps.getState(st, sizeof st);
  EXPECT_EQ(st[hec::kStErl], 160);
}

}  // namespace
