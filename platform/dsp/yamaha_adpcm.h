// Yamaha 4-bit ADPCM, as SMAF waves carry it: each byte holds two samples,
// the low nibble first. The DSP decodes the stream voices' ADPCM with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::dsp {

struct YamahaAdpcm {
  int32_t predictor = 0;
  int32_t step = 0;  // 0 before the first nibble
};

int16_t YamahaAdpcmNibble(YamahaAdpcm& s, unsigned nibble);
// Decodes bytes into 2 x bytes samples; returns the samples written.
size_t YamahaAdpcmDecode(YamahaAdpcm& s, const uint8_t* in, size_t bytes, int16_t* out);

}  // namespace plat::dsp
