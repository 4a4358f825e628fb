/*
 * Moves a running predictor by a fraction of an adaptive step for each 4-bit code; both live in
 * the caller's state, so a stream can be decoded in consecutive pieces.
 */
#include "platform/dsp/yamaha_adpcm.h"

#include <algorithm>

namespace plat::dsp {

namespace {
constexpr int32_t kDiff[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
constexpr int32_t kScale[16] = {230, 230, 230, 230, 307, 409, 512, 614, 230, 230, 230, 230, 307, 409, 512, 614};
constexpr int32_t kStepMin = 127;
constexpr int32_t kStepMax = 24576;
}  // namespace

int16_t YamahaAdpcmNibble(YamahaAdpcm& s, unsigned nibble) {
  nibble &= 15;
  if (s.step == 0) {
    s.predictor = 0;
    s.step = kStepMin;
  }
  // From a fresh state, nibble 7 adds 127 * 15 / 8 = 238, and the step then grows to (127 * 614)
  // >> 8 = 304.
  s.predictor = std::clamp<int32_t>(s.predictor + s.step * kDiff[nibble] / 8, -32768, 32767);
  s.step = std::clamp<int32_t>((s.step * kScale[nibble]) >> 8, kStepMin, kStepMax);
  return static_cast<int16_t>(s.predictor);
}

size_t YamahaAdpcmDecode(YamahaAdpcm& s, const uint8_t* in, size_t bytes, int16_t* out) {
  for (size_t i = 0; i < bytes; ++i) {
    out[2 * i] = YamahaAdpcmNibble(s, in[i] & 15U);
    out[2 * i + 1] = YamahaAdpcmNibble(s, in[i] >> 4);
  }
  return 2 * bytes;
}

}  // namespace plat::dsp
