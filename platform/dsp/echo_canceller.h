// The DSP firmware's echo canceller: two FIR filters over the loudspeaker
// reference, one adapting continuously (normalised LMS, frozen during
// double talk) and one whose residual is sent on. The host's transfer
// request copies the adapting set into the sent one (the adapting filter
// is the "online" set of the echo area, at byte offset 0x288; the sent
// filter the "offline" set, at byte offset 8). A nonlinear processor
// scales the sent residual by its gain. Every frame it reports four levels
// in 1/16 dB: microphone in, sent residual (before the nonlinear
// processor), reference, adapting residual.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::dsp {

inline constexpr int kEcMaxTaps = 320;
inline constexpr int kEcFrame = 80;

// What the host's parameter block sets.
struct EchoParams {
  int taps = 128;            // shared_echo_no_coefs
  int uStep = 2000;          // shared_echo_u_step: step size, 4,096 = 1.0
  int dtdHang = 80;          // shared_echo_DTD_hang: samples adaptation stays frozen
  int dtdThresh = 80;        // shared_echo_DTD_thresh: 1/16 dB the microphone may stay below the reference peak
  int nlpGain = 64;          // shared_echo_NLP_gain: 64 = unity
  bool nlpOn = true;         // shared_echo_NLP_ctrl_parms_pending bit 0 clear
  bool bypass = false;       // the microphone passes unchanged
  bool comfortNoise = false; // shared_unused13: the residual is replaced by comfort noise
};

struct EchoLevels {
  int16_t farIn, farOut, nearIn, onlineOut;  // 1/16 dB of the frame's mean power
};

class EchoCanceller {
 public:
  EchoCanceller();
  void Reset();
  void SetParams(const EchoParams& p);
  // One frame: mic in, the reference played in the same frame, the sent
  // residual out (may alias mic).
  EchoLevels Process(const int16_t* mic, const int16_t* ref, int16_t* out, int n = kEcFrame);
  // The transfer flag: the adapting set becomes the sent one.
  void Transfer();
  // Sets written by the host (a restored bank, a reset) replace the filters.
  void LoadQ15(const std::array<int16_t, kEcMaxTaps>& adapting, const std::array<int16_t, kEcMaxTaps>& sent);
  const std::array<int16_t, kEcMaxTaps>& AdaptingQ15() const { return adaptQ15_; }
  const std::array<int16_t, kEcMaxTaps>& SentQ15() const { return sentQ15_; }
  // Moves on whenever either Q15 set may have changed.
  uint32_t Q15Generation() const { return q15Gen_; }

 private:
  EchoParams p_;
  std::array<float, kEcMaxTaps> adapt_{};
  std::array<float, kEcMaxTaps> sent_{};
  std::array<int16_t, kEcMaxTaps> adaptQ15_{};
  std::array<int16_t, kEcMaxTaps> sentQ15_{};
  // Reference history as a mirrored ring: each sample is written at pos_
  // and pos_ + kEcMaxTaps, so the last kEcMaxTaps samples always lie in
  // one run ending at pos_ + kEcMaxTaps (the newest).
  std::array<float, 2 * kEcMaxTaps> hist_{};
  int pos_ = 0;
  int zeroRun_ = kEcMaxTaps + 1;  // reference samples since the last nonzero one, capped
  double refPower_ = 0;       // running sum of squares over the taps
  float dtdRatio_ = 0;        // the detector's threshold as a ratio
  int dtdRatioOf_ = 0;        // the threshold dtdRatio_ was computed for
  bool dtdRatioSet_ = false;
  std::vector<int16_t> online_, residual_, sentOut_;
  int hang_ = 0;
  float refPeak_ = 0;
  uint32_t noise_ = 1;
  // adaptQ15_'s first convertedTaps_ taps are adapt_'s, unless adaptDirty_.
  int convertedTaps_ = -1;
  bool adaptDirty_ = true;
  uint32_t q15Gen_ = 0;
};

// 1/16 dB of a block's mean power (full scale sine about 87 dB).
int16_t EchoLevel16(const int16_t* x, int n);

}  // namespace plat::dsp
