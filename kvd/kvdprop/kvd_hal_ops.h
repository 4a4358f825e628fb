// The audio hardware layer's tables, which it installs at load: the driver's
// voice filters and hi-fi write, and the HAL shim's audio entries its frame
// path calls.
#pragma once

#include <cstdint>

namespace kvd {

struct KVD_HAL_OPS {
  int (*dspConfigVoiceFilters)(const int16_t* dac, const int16_t* adc);
  int (*halHifiAudioWrite)(const void* userBuffer, int bytes);
};

struct KVD_HALSHIM_AUDIO_OPS {
  int (*halShimChannelActive)(uint16_t halIndex);  // enabled, stream attached
  void (*halShimAudio_Set_Narrowband)(uint16_t halShimIndex);
  void (*halShimIngress)(const int16_t* samples, uint16_t halIndex);
  void (*halShimEgress)(int16_t* out, uint16_t halIndex);
  void (*halShimIngressSplit)(const int16_t* low, const int16_t* high, uint16_t halIndex);
  void (*halShimEgressSplit)(int16_t* lowOut, int16_t* highOut, uint16_t halIndex);
};

extern "C" {
extern KVD_HAL_OPS kvdHalOps;
extern KVD_HALSHIM_AUDIO_OPS kvdHalShimAudioOps;
}

}  // namespace kvd
