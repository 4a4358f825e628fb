#include "chimora/parser/chimora_parser.h"

#include <atomic>
#include <cstring>

#include "kvd/dspcmds/dspcmds.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

namespace chimora {

namespace sim = plat::dsp;

namespace {

uint8_t g_TempStack[kTempBytes];
uint16_t SynthRate = 0;
uint16_t block_size = 0;
std::atomic<uint16_t> maxWords{0};
// The engine is not part of this build: no file opens.
void* microQ = nullptr;

char* Events() { return static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(sim::kPolyArea))); }

bool StartsWith(const uint8_t* file, uint32_t size, const char* tag) {
  return size >= 4 && std::memcmp(file, tag, 4) == 0;
}

}  // namespace

void Chimora_Parser_Init(const uint8_t* file, uint32_t size, uint16_t rate, uint16_t blockSamples) {
  mQ_InitTemp(g_TempStack, kTempBytes);
  SynthRate = rate;
  block_size = blockSamples;
  char* ev = Events();
  for (unsigned i = 0; i < sim::kPolyFinishedWords; ++i) sim::ShmPut16(ev, sim::kPolyFinished + 2 * i, 0);
  const bool midi = file != nullptr && (StartsWith(file, size, "MThd") || StartsWith(file, size, "RIFF"));
  const bool smaf = file != nullptr && StartsWith(file, size, "MMMD");
  if ((!midi && !smaf) || microQ == nullptr) {
    printk("Chimora_Parser_Init: failed to open source\n");
    microQ = nullptr;
  }
}

uint16_t Chimora_Parser_Run(uint16_t writeIndex) {
  (void)writeIndex;
  if (microQ == nullptr) return 0;
  return 0;
}

void Chimora_Parser_Close() { microQ = nullptr; }

int Chimora_Parser_Active() { return microQ != nullptr ? 1 : 0; }

void Chimora_QueueRecord(const uint16_t* words, uint16_t n) {
  char* ev = Events();
  unsigned w = sim::ShmGet16(ev, sim::kPolyWriteIndex) % sim::kPolyRingWords;
  sim::ShmPut16(ev, sim::PolyRingOffset(w), n);
  w = (w + 1) % sim::kPolyRingWords;
  for (uint16_t i = 0; i < n; ++i) {
    sim::ShmPut16(ev, sim::PolyRingOffset(w), words[i]);
    w = (w + 1) % sim::kPolyRingWords;
  }
  if (n > maxWords.load(std::memory_order_relaxed)) maxWords.store(n, std::memory_order_relaxed);
  sim::ShmPut16(ev, sim::kPolyWriteIndex, static_cast<uint16_t>(w));
}

unsigned Chimora_QueueFree() {
  const char* ev = Events();
  const int r = sim::ShmGet16(ev, sim::kPolyReadIndex) % sim::kPolyRingWords;
  const int w = sim::ShmGet16(ev, sim::kPolyWriteIndex) % sim::kPolyRingWords;
  int free = r - w - 1;
  if (free < 0) free += static_cast<int>(sim::kPolyRingWords);
  return static_cast<unsigned>(free);
}

void Chimora_QueueReset() {
  char* ev = Events();
  sim::ShmPut16(ev, sim::kPolyWriteIndex, 0);
  sim::ShmPut16(ev, sim::kPolyReadIndex, 0);
}

}  // namespace chimora
