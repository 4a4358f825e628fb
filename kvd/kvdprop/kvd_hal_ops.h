// The audio hardware layer's table, which it installs at load: the driver's
// voice filters and hi-fi write.
#pragma once

#include <cstdint>

namespace kvd {

struct KVD_HAL_OPS {
  int (*dspConfigVoiceFilters)(const int16_t* dac, const int16_t* adc);
  int (*halHifiAudioWrite)(const void* userBuffer, int bytes);
};

extern "C" {
extern KVD_HAL_OPS kvdHalOps;
}

}  // namespace kvd
