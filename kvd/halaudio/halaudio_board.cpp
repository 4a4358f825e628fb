// This board has no external audio codec and no wavetable region: the
// internal front end alone is used.
#include "kvd/halaudio/halaudio_board.h"

#include <atomic>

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

const void* dls_virtptr() { return nullptr; }

unsigned long dls_size() { return 0; }
}

}  // namespace kvd
