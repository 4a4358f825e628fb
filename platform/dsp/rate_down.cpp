/*
 * Resamples a stream block by block. A table of filter weights, built on first use and then shared
 * by every converter, is applied at a position kept as whole sample plus fraction. Unused input
 * and that position carry over between Run calls, so block boundaries leave no seam.
 */
#include "platform/dsp/rate_down.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace plat::dsp {

namespace {

constexpr unsigned kPhases = 320;  // output step 441 / 320 input samples
constexpr unsigned kStep = 441;
constexpr unsigned kTaps = 64;
constexpr unsigned kBefore = kTaps / 2 - 1;  // taps before the output's place
constexpr double kCutoffHz = 7000;

using Table = std::array<std::array<float, kTaps>, kPhases>;

// Tap k of phase p weighs input sample (place - kBefore + k), at distance
// d = k - kBefore - p / 320 from the output's place.
const Table& Taps() {
  static const Table table = [] {
    Table t{};
    const double fc = kCutoffHz / kRateDownFrom;
    const double half = kTaps / 2.0;
    for (unsigned p = 0; p < kPhases; ++p) {
      double sum = 0;
      std::array<double, kTaps> h{};
      for (unsigned k = 0; k < kTaps; ++k) {
        const double d = static_cast<double>(k) - kBefore - static_cast<double>(p) / kPhases;
        const double x = 2 * fc * d;
        // At phase 0, tap 31 has d = 0, where the quotient would be 0/0; its limit is 1.
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double w = 0.42 + 0.5 * std::cos(M_PI * d / half) + 0.08 * std::cos(2 * M_PI * d / half);
        h[k] = std::fabs(d) >= half ? 0.0 : sinc * w;
        sum += h[k];
      }
      for (unsigned k = 0; k < kTaps; ++k) t[p][k] = static_cast<float>(h[k] / sum);
    }
    return t;
  }();
  return table;
}

}  // namespace

void RateDown::Reset() {
  // Silence stands in for the 31 earlier samples the first output reads.
  in_.assign(kBefore, 0);
  at_ = kBefore;
  phase_ = 0;
}

void RateDown::Run(const int16_t* in, size_t n, std::vector<int16_t>& out) {
  const Table& taps = Taps();
  in_.insert(in_.end(), in, in + n);
  // An output reads up to at_ + 32, so the first after Reset needs 33 input samples.
  while (at_ + (kTaps - kBefore) <= in_.size()) {
    const int16_t* x = in_.data() + at_ - kBefore;
    const auto& h = taps[phase_];
    double acc = 0;
    for (unsigned k = 0; k < kTaps; ++k) acc += h[k] * x[k];
    // Negative side lobes can push a full-scale input past 16 bits.
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(acc), -32768L, 32767L)));
    // From phase 242: 683 moves at_ on by 2 and leaves phase 43.
    phase_ += kStep;
    at_ += phase_ / kPhases;
    phase_ %= kPhases;
  }
  const size_t drop = std::min(at_ - kBefore, in_.size());
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(drop));
  at_ -= drop;
}

}  // namespace plat::dsp
