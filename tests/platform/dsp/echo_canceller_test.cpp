// The DSP's echo canceller on an echo path of our choice (delay,
// attenuation, FIR) with far-end speech that sox makes: ERLE after
// convergence, the nonlinear processor's residual, frozen adaptation in
// double talk, with speexdsp's canceller run on the same signals as the
// anchor figure in the log.
#include <gtest/gtest.h>
#include <speex/speex_echo.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dsp/echo_canceller.h"

namespace {

using plat::dsp::EchoCanceller;
using plat::dsp::EchoParams;
using plat::dsp::kEcFrame;

// Speech-like far-end signal: pink noise with a syllable-rate envelope.
std::vector<int16_t> Sox(const std::string& effects, double seconds) {
  char path[] = "/tmp/echo_ref_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  // -R: the same noise on every run.
  const std::string cmd = "sox -q -R -n -r 8000 -c 1 -b 16 -e signed -t raw " + std::string(path) + " synth " +
                          std::to_string(seconds) + " " + effects + " 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<int16_t> out;
  if (FILE* f = std::fopen(path, "rb")) {
    int16_t buf[4096];
    size_t got;
    while ((got = std::fread(buf, 2, 4096, f)) > 0) out.insert(out.end(), buf, buf + got);
    std::fclose(f);
  }
  unlink(path);
  return out;
}

struct EchoPath {
  int delay;
  double gainDb;
  std::vector<double> fir;
  std::vector<int16_t> Apply(const std::vector<int16_t>& x) const {
    std::vector<int16_t> y(x.size());
    const double g = std::pow(10.0, gainDb / 20);
    for (size_t n = 0; n < x.size(); ++n) {
      double acc = 0;
      for (size_t k = 0; k < fir.size(); ++k) {
        const long i = static_cast<long>(n) - delay - static_cast<long>(k);
        if (i >= 0) acc += fir[k] * x[static_cast<size_t>(i)];
      }
      y[n] = static_cast<int16_t>(std::lround(std::clamp(acc * g, -32768.0, 32767.0)));
    }
    return y;
  }
};

double Power(const std::vector<int16_t>& x, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
  return e / static_cast<double>(to - from) + 1e-9;
}

// Runs the canceller, transferring the adapting set each 20 frames as the
// host does once the adapting residual is the lower one.
std::vector<int16_t> Cancel(EchoCanceller& ec, const std::vector<int16_t>& mic, const std::vector<int16_t>& ref) {
  std::vector<int16_t> out(mic.size());
  for (size_t f = 0; f + kEcFrame <= mic.size(); f += kEcFrame) {
    const auto lv = ec.Process(mic.data() + f, ref.data() + f, out.data() + f);
    if ((f / kEcFrame) % 20 == 19 && lv.onlineOut < lv.farOut) ec.Transfer();
  }
  return out;
}

double SpeexErle(const std::vector<int16_t>& mic, const std::vector<int16_t>& ref, size_t from) {
  SpeexEchoState* st = speex_echo_state_init(kEcFrame, 1024);
  int rate = 8000;
  speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  std::vector<int16_t> out(mic.size());
  for (size_t f = 0; f + kEcFrame <= mic.size(); f += kEcFrame) {
    speex_echo_cancellation(st, mic.data() + f, ref.data() + f, out.data() + f);
  }
  speex_echo_state_destroy(st);
  return 10 * std::log10(Power(mic, from, mic.size()) / Power(out, from, out.size()));
}

class EchoCancellerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    far = Sox("pinknoise vol 0.3 tremolo 4 90", 12);
    ASSERT_GE(far.size(), 12U * 8000);
    far.resize(12 * 8000);
    echo = path.Apply(far);
    // A low noise floor at the microphone (about -70 dB).
    noise = Sox("whitenoise vol 0.0003", 12);
    noise.resize(far.size());
    mic.resize(far.size());
    for (size_t i = 0; i < far.size(); ++i) mic[i] = static_cast<int16_t>(echo[i] + noise[i]);
  }
  EchoPath path{37, -6.0, {1.0, 0.45, -0.2, 0.1}};
  std::vector<int16_t> far, echo, noise, mic;
};

TEST_F(EchoCancellerTest, ConvergesOnTheBoardsEchoPath) {
  EchoCanceller ec;
  EchoParams p;
  p.taps = 128;
  p.uStep = 2000;
  p.nlpGain = 64;
  ec.SetParams(p);
  const auto out = Cancel(ec, mic, far);
  const size_t from = 8 * 8000;
  const double erle = 10 * std::log10(Power(mic, from, mic.size()) / Power(out, from, out.size()));
  const double anchor = SpeexErle(mic, far, from);
  std::printf("ERLE after convergence: %.1f dB (speexdsp on the same signals: %.1f dB)\n", erle, anchor);
  EXPECT_GE(erle, 25.0);
  // The adapting set found the path: its peak is at the delay.
  const auto& w = ec.AdaptingQ15();
  EXPECT_EQ(std::max_element(w.begin(), w.begin() + 128) - w.begin(), path.delay);
}

TEST_F(EchoCancellerTest, TheNonlinearProcessorScalesTheResidual) {
  EchoCanceller ec;
  EchoParams p;
  ec.SetParams(p);
  Cancel(ec, mic, far);
  const std::vector<int16_t> tailMic(mic.end() - 8000, mic.end());
  const std::vector<int16_t> tailFar(far.end() - 8000, far.end());
  EchoCanceller open = ec;
  const auto plain = Cancel(open, tailMic, tailFar);
  p.nlpGain = 8;  // -18 dB
  ec.SetParams(p);
  const auto nlp = Cancel(ec, tailMic, tailFar);
  const double drop = 10 * std::log10(Power(plain, 0, plain.size()) / Power(nlp, 0, nlp.size()));
  std::printf("NLP residual %.1f dB below the linear residual\n", drop);
  EXPECT_NEAR(drop, 18.0, 1.0);
}

TEST_F(EchoCancellerTest, DoubleTalkFreezesAdaptation) {
  // Loud near-end speech over the echo for two seconds.
  auto nearTalk = Sox("brownnoise vol 0.5 tremolo 3 80", 2);
  nearTalk.resize(2 * 8000);
  std::vector<int16_t> dtMic(nearTalk.size()), dtFar(far.begin(), far.begin() + 16000);
  const auto dtEcho = path.Apply(dtFar);
  for (size_t i = 0; i < dtMic.size(); ++i) {
    dtMic[i] = static_cast<int16_t>(std::clamp(static_cast<int>(dtEcho[i]) + nearTalk[i], -32768, 32767));
  }
  // How far the converged filter is pushed, with and without the detector.
  auto drift = [&](int dtdThresh) {
    EchoCanceller ec;
    EchoParams p;
    p.dtdThresh = dtdThresh;
    ec.SetParams(p);
    Cancel(ec, mic, far);
    const auto before = ec.AdaptingQ15();
    Cancel(ec, dtMic, dtFar);
    double moved = 0;
    for (int k = 0; k < 128; ++k) moved += std::pow(ec.AdaptingQ15()[k] - before[k], 2);
    return moved + 1;
  };
  const double frozen = drift(EchoParams{}.dtdThresh);
  const double free = drift(-16 * 200);  // a detector that never fires
  std::printf("coefficient drift in double talk: %.1f dB less with the detector\n", 10 * std::log10(free / frozen));
  EXPECT_LT(frozen, free / 10);
}

TEST(EchoCancellerLevels, SentSetChangesOnlyOnTransfer) {
  EchoCanceller ec;
  ec.SetParams(EchoParams{});
  std::vector<int16_t> ref(kEcFrame * 50), mic(kEcFrame * 50), out(kEcFrame);
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = static_cast<int16_t>(8000 * std::sin(0.3 * i) + 3000 * std::sin(1.7 * i));
  for (size_t i = 5; i < ref.size(); ++i) mic[i] = static_cast<int16_t>(ref[i - 5] / 2);
  plat::dsp::EchoLevels lv{};
  for (size_t f = 0; f < ref.size(); f += kEcFrame) lv = ec.Process(mic.data() + f, ref.data() + f, out.data());
  for (int16_t c : ec.SentQ15()) EXPECT_EQ(c, 0);
  EXPECT_EQ(lv.farOut, lv.farIn);  // nothing cancelled yet
  EXPECT_LT(lv.onlineOut, lv.farIn - 16 * 20);
  EXPECT_GT(lv.nearIn, lv.farIn);
  ec.Transfer();
  EXPECT_EQ(ec.SentQ15(), ec.AdaptingQ15());
}

// The sent level is the filter's residual: neither the processor's gain
// nor its comfort noise changes it, only what is sent.
TEST(EchoCancellerLevels, SentLevelIsTheResidualBeforeTheNonlinearProcessor) {
  std::vector<int16_t> ref(kEcFrame * 50), mic(kEcFrame * 50);
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = static_cast<int16_t>(8000 * std::sin(0.3 * i) + 3000 * std::sin(1.7 * i));
  for (size_t i = 5; i < ref.size(); ++i) mic[i] = static_cast<int16_t>(ref[i - 5] / 2 + 4000 * std::sin(0.05 * i));
  const struct {
    const char* name;
    int nlpGain;
    bool comfortNoise;
  } cases[] = {{"unity gain", 64, false}, {"-18 dB", 8, false}, {"comfort noise", 64, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoCanceller ec, open;
    EchoParams p;
    p.nlpGain = c.nlpGain;
    p.comfortNoise = c.comfortNoise;
    ec.SetParams(p);
    open.SetParams(EchoParams{});
    std::vector<int16_t> out(kEcFrame), openOut(kEcFrame);
    for (size_t f = 0; f < ref.size(); f += kEcFrame) {
      const auto lv = ec.Process(mic.data() + f, ref.data() + f, out.data());
      const auto lo = open.Process(mic.data() + f, ref.data() + f, openOut.data());
      ASSERT_EQ(lv.farOut, lo.farOut) << "frame " << f / kEcFrame;
      ASSERT_EQ(lv.farOut, plat::dsp::EchoLevel16(openOut.data(), kEcFrame));
    }
    if (c.comfortNoise) {
      EXPECT_LT(plat::dsp::EchoLevel16(out.data(), kEcFrame), 16 * 10);
    }
  }
}

}  // namespace

// Silent frames adapt nothing, so the reported sets stand as they were;
// a set loaded with taps beyond the length, then a shorter and a longer
// length again, reports the cut taps as zero, as a converted set does.
TEST(EchoCancellerLevels, SilenceKeepsTheSetsAndLengthChangesShowInThem) {
  EchoCanceller ec;
  EchoParams p;
  p.taps = 64;
  ec.SetParams(p);
  std::array<int16_t, plat::dsp::kEcMaxTaps> adapting{}, sent{};
  for (int k = 0; k < plat::dsp::kEcMaxTaps; ++k) {
    adapting[k] = static_cast<int16_t>(100 + k);
    sent[k] = static_cast<int16_t>(-50 - k);
  }
  ec.LoadQ15(adapting, sent);
  std::vector<int16_t> silence(kEcFrame, 0), out(kEcFrame);
  const uint32_t loaded = ec.Q15Generation();
  ec.Process(silence.data(), silence.data(), out.data());
  for (int k = 0; k < 64; ++k) EXPECT_EQ(ec.AdaptingQ15()[k], adapting[k]) << k;
  const uint32_t settled = ec.Q15Generation();
  EXPECT_GE(settled, loaded);
  for (int f = 0; f < 20; ++f) ec.Process(silence.data(), silence.data(), out.data());
  EXPECT_EQ(ec.Q15Generation(), settled);  // nothing to write back
  for (int k = 0; k < 64; ++k) EXPECT_EQ(ec.AdaptingQ15()[k], adapting[k]) << k;

  p.taps = 32;  // taps 32 on are cut
  ec.SetParams(p);
  ec.Process(silence.data(), silence.data(), out.data());
  p.taps = 96;
  ec.SetParams(p);
  ec.Process(silence.data(), silence.data(), out.data());
  EXPECT_NE(ec.Q15Generation(), settled);
  const auto& q = ec.AdaptingQ15();
  for (int k = 0; k < 32; ++k) EXPECT_EQ(q[k], adapting[k]) << k;
  for (int k = 32; k < 96; ++k) EXPECT_EQ(q[k], 0) << k;

  // Speech adapts the set again, and the change is reported.
  const uint32_t before = ec.Q15Generation();
  std::vector<int16_t> ref(kEcFrame), mic(kEcFrame);
  for (int i = 0; i < kEcFrame; ++i) {
    ref[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * std::sin(0.3 * i));
    mic[static_cast<size_t>(i)] = static_cast<int16_t>(ref[static_cast<size_t>(i)] / 2);
  }
  ec.Process(mic.data(), ref.data(), out.data());
  EXPECT_NE(ec.Q15Generation(), before);
  const uint32_t adapted = ec.Q15Generation();
  ec.Transfer();
  EXPECT_NE(ec.Q15Generation(), adapted);
  EXPECT_EQ(ec.SentQ15(), ec.AdaptingQ15());
}
