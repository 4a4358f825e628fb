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
  if (e == 0) return 0;  // silence: log10(1) is 0
  const double db = 10.0 * std::log10(e / std::max(n, 1) + 1.0);
  return static_cast<int16_t>(std::lround(db * 16.0));
}

EchoCanceller::EchoCanceller() {
  Reset();
  SetParams(p_);
}

void EchoCanceller::Reset() {
  adapt_.fill(0);
  sent_.fill(0);
  adaptQ15_.fill(0);
  sentQ15_.fill(0);
  hist_.fill(0.0f);
  pos_ = 0;
  zeroRun_ = kEcMaxTaps + 1;
  refPower_ = 0;
  hang_ = 0;
  refPeak_ = 0;
  adaptDirty_ = true;
  ++q15Gen_;
}

void EchoCanceller::SetParams(const EchoParams& p) {
  p_ = p;
  p_.taps = std::clamp(p.taps, 1, kEcMaxTaps);
  // The host writes its parameters every frame; the threshold seldom changes.
  if (!dtdRatioSet_ || dtdRatioOf_ != p_.dtdThresh) {
    dtdRatio_ = static_cast<float>(std::pow(10.0, -p_.dtdThresh / 16.0 / 20.0));
    dtdRatioOf_ = p_.dtdThresh;
    dtdRatioSet_ = true;
  }
  // Taps beyond the length take no part.
  for (int i = p_.taps; i < kEcMaxTaps; ++i) {
    if (adapt_[i] != 0) adaptDirty_ = true;
    adapt_[i] = sent_[i] = 0;
  }
}

void EchoCanceller::Transfer() {
  sent_ = adapt_;
  sentQ15_ = adaptQ15_;
  ++q15Gen_;
}

void EchoCanceller::LoadQ15(const std::array<int16_t, kEcMaxTaps>& adapting,
                            const std::array<int16_t, kEcMaxTaps>& sent) {
  adaptQ15_ = adapting;
  sentQ15_ = sent;
  for (int k = 0; k < kEcMaxTaps; ++k) {
    adapt_[k] = static_cast<float>(adapting[k]) / 32768.0f;
    sent_[k] = static_cast<float>(sent[k]) / 32768.0f;
  }
  adaptDirty_ = true;
  ++q15Gen_;
}

EchoLevels EchoCanceller::Process(const int16_t* mic, const int16_t* ref, int16_t* out, int n) {
  EchoLevels lv{};
  lv.farIn = EchoLevel16(mic, n);
  lv.nearIn = EchoLevel16(ref, n);
  const int taps = p_.taps;
  const float mu = static_cast<float>(p_.uStep) / 4096.0f;
  online_.resize(static_cast<size_t>(n));
  residual_.resize(static_cast<size_t>(n));
  sentOut_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float x0 = ref[i];
    const float d = mic[i];
    zeroRun_ = x0 == 0.0f ? std::min(zeroRun_ + 1, kEcMaxTaps + 1) : 0;
    float ea = d;
    float es = d;
    if (zeroRun_ > kEcMaxTaps && d == 0.0f) {
      // Silence on both sides, and the whole history (with the sample that
      // leaves the power sum) silent: both filters give 0, the error is 0,
      // so the adapting set and the power sum stay as they are.
      hist_[static_cast<size_t>(pos_)] = hist_[static_cast<size_t>(pos_ + kEcMaxTaps)] = 0.0f;
      refPeak_ = std::max(refPeak_ * 0.999f, 0.0f);
      if (hang_ > 0) --hang_;
    } else {
      // Shift the reference in: the sample taps back leaves the power sum.
      const float old = hist_[static_cast<size_t>(pos_ + kEcMaxTaps - taps)];
      refPower_ += static_cast<double>(x0) * x0 - static_cast<double>(old) * old;
      if (refPower_ < 0) refPower_ = 0;
      hist_[static_cast<size_t>(pos_)] = hist_[static_cast<size_t>(pos_ + kEcMaxTaps)] = x0;
      refPeak_ = std::max(refPeak_ * 0.999f, std::fabs(x0));
      const float* x = hist_.data() + pos_ + kEcMaxTaps;  // x[-k] is the sample k back
      float ya = 0, ys = 0;
      for (int k = 0; k < taps; ++k) {
        ya += adapt_[k] * x[-k];
        ys += sent_[k] * x[-k];
      }
      ea = d - ya;
      es = d - ys;
      // Geigel detector: a microphone louder than the echo could be is near speech.
      if (std::fabs(d) > dtdRatio_ * refPeak_ && refPeak_ > 0) hang_ = p_.dtdHang;
      if (hang_ > 0) {
        --hang_;
      } else {
        const float g = mu * ea / (static_cast<float>(refPower_) + kEps * taps);
        for (int k = 0; k < taps; ++k) adapt_[k] += g * x[-k];
        adaptDirty_ = true;
      }
    }
    pos_ = pos_ + 1 == kEcMaxTaps ? 0 : pos_ + 1;
    online_[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(ea, -32768.0f, 32767.0f));
    float sent = p_.bypass ? d : es;
    residual_[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(sent, -32768.0f, 32767.0f));
    if (p_.nlpOn) sent = sent * static_cast<float>(p_.nlpGain) / 64.0f;
    if (p_.nlpOn && p_.comfortNoise && !p_.bypass) {
      noise_ = noise_ * 1664525U + 1013904223U;
      sent = static_cast<float>(static_cast<int32_t>(noise_ >> 29) - 4);
    }
    sentOut_[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(sent, -32768.0f, 32767.0f));
  }
  // Silence adapts nothing: the set stays as it was last converted.
  if (adaptDirty_ || convertedTaps_ != taps) {
    for (int k = 0; k < taps; ++k) {
      adaptQ15_[k] = static_cast<int16_t>(std::clamp(adapt_[k] * 32768.0f, -32768.0f, 32767.0f));
    }
    convertedTaps_ = taps;
    adaptDirty_ = false;
    ++q15Gen_;
  }
  std::copy(sentOut_.begin(), sentOut_.end(), out);
  // The sent residual as the filter leaves it: the host judges near speech
  // and ERLE by it, so the nonlinear processor's gain and comfort noise
  // stay out of it.
  lv.farOut = EchoLevel16(residual_.data(), n);
  lv.onlineOut = EchoLevel16(online_.data(), n);
  return lv;
}

}  // namespace plat::dsp
