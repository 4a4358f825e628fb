// The board audio driver's four entry points that kvd calls, and the
// records it passes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvd {

// The board's external-codec operations, in slot order 1 to 9.
struct HalAudioExtCodecOps {
  int (*init)();
  int (*exit)();
  int (*setAnalogGain)(int block, int db);
  int (*setDigitalGain)(int block, int db);
  int (*getCapabilities)(int block, void* rec);
  int (*getFrequencies)(int mode, void* rec);
  int (*selectMode)(int frequency);
  int (*standby)(int flag);
  int (*power)(int level);
};

// The parameter record: 8 bytes on the board (a pointer and a word); the
// pointer is 64 bits wide here.
struct HalAudioExternalParams {
  const HalAudioExtCodecOps* extOps;
  uint32_t config;  // system configuration bits, and kHalParamExtCodec
  uint32_t pad;
};
static_assert(offsetof(HalAudioExternalParams, config) == 8 && sizeof(HalAudioExternalParams) == 16);

// System configuration bits.
constexpr uint32_t kSysCfgVoice = 1;
constexpr uint32_t kSysCfgVideo = 2;
// Set in config when an external codec is fitted.
constexpr uint32_t kHalParamExtCodec = 4;

extern "C" {
// Non-zero when an external codec is fitted (params then names its operations).
int halAudioExternalGetParams(HalAudioExternalParams* params);
// Registers kvd's audio function table; the board calls it back from then on.
int halAudio_registerAudio(const void* table);
int halAudio_enableAudio(int a, int b);
// Physical address of the ringtone wavetable region.
unsigned long dls_physptr();
// Non-zero when the audio path is wideband.
int halAudio_widebandCheck();
// The wavetable region as the kernel sees it, and its size in bytes.
const void* dls_virtptr();
unsigned long dls_size();
}

}  // namespace kvd
