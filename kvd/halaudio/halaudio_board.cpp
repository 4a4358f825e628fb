// This board has no external audio codec: the internal front end alone is
// used. The wavetable region is the one the DSP reads.
#include "kvd/halaudio/halaudio_board.h"

#include <atomic>

#include "platform/dsp/poly_player.h"

namespace kvd {
namespace {
std::atomic<const void*> gAudioTable{nullptr};
}

extern "C" {

int halAudioExternalGetParams(HalAudioExternalParams* params) { return 0; }

int halAudio_registerAudio(const void* table) {
  gAudioTable.store(table);
  return 0;
}

int halAudio_enableAudio(int a, int b) { return 0; }

unsigned long dls_physptr() { return 0; }

int halAudio_widebandCheck() { return 0; }

const void* dls_virtptr() { return plat::dsp::SimWavetable(nullptr); }

unsigned long dls_size() {
  size_t size = 0;
  plat::dsp::SimWavetable(&size);
  return size;
}
}

}  // namespace kvd
