// The echo canceller's filters, double-talk detector and levels.
#include "platform/dsp/echo_canceller.h"

#include <algorithm>
#include <cmath>

namespace plat::dsp {

namespace {
constexpr float kEps = 1.0f;
}

int16_t EchoLevel16(const int16_t* x, int n) {
  double e = 0;
  for (int i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
  const double db = 10.0 * std::log10(e / std::max(n, 1) + 1.0);
  return static_cast<int16_t>(std::lround(db * 16.0));
}

EchoCanceller::EchoCanceller() { Reset(); }

void EchoCanceller::Reset() {
  adapt_.fill(0);
  sent_.fill(0);
  adaptQ15_.fill(0);
  sentQ15_.fill(0);
  hist_.assign(kEcMaxTaps, 0.0f);
  refPower_ = 0;
  hang_ = 0;
  refPeak_ = 0;
}

void EchoCanceller::SetParams(const EchoParams& p) {
  p_ = p;
  p_.taps = std::clamp(p.taps, 1, kEcMaxTaps);
  // Taps beyond the length take no part.
  for (int i = p_.taps; i < kEcMaxTaps; ++i) adapt_[i] = sent_[i] = 0;
}

void EchoCanceller::Transfer() {
  sent_ = adapt_;
  sentQ15_ = adaptQ15_;
}

void EchoCanceller::LoadQ15(const std::array<int16_t, kEcMaxTaps>& adapting,
                            const std::array<int16_t, kEcMaxTaps>& sent) {
  adaptQ15_ = adapting;
  sentQ15_ = sent;
  for (int k = 0; k < kEcMaxTaps; ++k) {
    adapt_[k] = static_cast<float>(adapting[k]) / 32768.0f;
    sent_[k] = static_cast<float>(sent[k]) / 32768.0f;
  }
}

EchoLevels EchoCanceller::Process(const int16_t* mic, const int16_t* ref, int16_t* out, int n) {
  EchoLevels lv{};
  lv.farIn = EchoLevel16(mic, n);
  lv.nearIn = EchoLevel16(ref, n);
  const int taps = p_.taps;
  const float mu = static_cast<float>(p_.uStep) / 4096.0f;
  const float dtdRatio = static_cast<float>(std::pow(10.0, -p_.dtdThresh / 16.0 / 20.0));
  std::vector<int16_t> online(static_cast<size_t>(n));
  std::vector<int16_t> sentOut(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Shift the reference in: hist_[taps-1] is the newest sample.
    const float x0 = ref[i];
    const float old = hist_[static_cast<size_t>(kEcMaxTaps - taps)];
    refPower_ += static_cast<double>(x0) * x0 - static_cast<double>(old) * old;
    if (refPower_ < 0) refPower_ = 0;
    std::move(hist_.begin() + 1, hist_.end(), hist_.begin());
    hist_.back() = x0;
    refPeak_ = std::max(refPeak_ * 0.999f, std::fabs(x0));
    const float* x = hist_.data() + (kEcMaxTaps - 1);  // x[-k] is the sample k back
    float ya = 0, ys = 0;
    for (int k = 0; k < taps; ++k) {
      ya += adapt_[k] * x[-k];
      ys += sent_[k] * x[-k];
    }
    const float d = mic[i];
    const float ea = d - ya;
    const float es = d - ys;
    // Geigel detector: a microphone louder than the echo could be is near speech.
    if (std::fabs(d) > dtdRatio * refPeak_ && refPeak_ > 0) hang_ = p_.dtdHang;
    if (hang_ > 0) {
      --hang_;
    } else {
      const float g = mu * ea / (static_cast<float>(refPower_) + kEps * taps);
      for (int k = 0; k < taps; ++k) adapt_[k] += g * x[-k];
    }
    online[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(ea, -32768.0f, 32767.0f));
    float sent = p_.bypass ? d : es;
    if (p_.nlpOn) sent = sent * static_cast<float>(p_.nlpGain) / 64.0f;
    if (p_.nlpOn && p_.comfortNoise && !p_.bypass) {
      noise_ = noise_ * 1664525U + 1013904223U;
      sent = static_cast<float>(static_cast<int32_t>(noise_ >> 29) - 4);
    }
    sentOut[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(sent, -32768.0f, 32767.0f));
  }
  for (int k = 0; k < taps; ++k) {
    adaptQ15_[k] = static_cast<int16_t>(std::clamp(adapt_[k] * 32768.0f, -32768.0f, 32767.0f));
  }
  std::copy(sentOut.begin(), sentOut.end(), out);
  lv.farOut = EchoLevel16(out, n);
  lv.onlineOut = EchoLevel16(online.data(), n);
  return lv;
}

}  // namespace plat::dsp
