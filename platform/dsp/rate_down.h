// The ringtone's rate conversion from the synthesis rate (22,050 Hz) to
// the wideband voice path's 16,000 Hz: a 64-tap Blackman-windowed sinc,
// cut off at 7 kHz, in 320 phases (16,000 / 22,050 = 320 / 441). Each
// phase's taps sum to one, so a steady level passes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::dsp {

inline constexpr unsigned kRateDownFrom = 22050;
inline constexpr unsigned kRateDownTo = 16000;

class RateDown {
 public:
  RateDown() { Reset(); }
  // Forgets what it held: the next input starts after silence.
  void Reset();
  // Takes n input samples and appends the outputs they complete.
  void Run(const int16_t* in, size_t n, std::vector<int16_t>& out);

 private:
  std::vector<int16_t> in_;  // from the oldest sample the next output reads
  size_t at_ = 0;            // the next output's input sample, in in_
  unsigned phase_ = 0;       // and its fraction, in 1/320 samples
};

}  // namespace plat::dsp
