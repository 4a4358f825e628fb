#include "chimora/parser/chimora_parser.h"

#include <atomic>
#include <cstring>

#include "chimora/engine/microq.h"
#include "kvd/dspcmds/dspcmds.h"
#include "kvd/halaudio/halaudio_board.h"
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
MicroQ* microQ = nullptr;

char* Events() { return static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(sim::kPolyArea))); }

bool StartsWith(const uint8_t* file, uint32_t size, const char* tag) {
  return size >= 4 && std::memcmp(file, tag, 4) == 0;
}

void FreeEngine() {
  vfree(microQ);
  microQ = nullptr;
}

}  // namespace

void Chimora_Parser_Init(const uint8_t* file, uint32_t size, uint16_t rate, uint16_t blockSamples) {
  mQ_InitTemp(g_TempStack, kTempBytes);
  SynthRate = rate;
  block_size = blockSamples;
  char* ev = Events();
  for (unsigned i = 0; i < sim::kPolyFinishedWords; ++i) sim::ShmPut16(ev, sim::kPolyFinished + 2 * i, 0);
  if (microQ == nullptr) {
    microQ = static_cast<MicroQ*>(vmalloc(static_cast<unsigned long>(MQ_GetSize())));
    if (microQ == nullptr) {
      printk("Chimora_Parser_Init: failed to allocate bytes= %zx\n", MQ_GetSize());
      return;
    }
  }
  if (!MQ_Init(microQ, MQ_GetSize(), SynthRate)) {
    printk("Chimora_Parser_Init: failed to MQ_INit\n");
    FreeEngine();
    return;
  }
  const auto* region = static_cast<const uint8_t*>(kvd::dls_virtptr());
  const auto regionSize = static_cast<uint32_t>(kvd::dls_size());
  SetPageBase(kPageWavetable, region, regionSize);
  if (region == nullptr || !MQ_OpenDlsMemory(microQ, SetupBytePtr(kPageWavetable, region), regionSize)) {
    printk("Chimora_Parser_Init: failed to open wave table\n");
    FreeEngine();
    return;
  }
  MQ_CreateMidiSynth(microQ);
  MQ_SetMidiVelocityMapping(microQ, 1);
  MQ_CreateSmafSynth(microQ);
  MQ_SetNoteLimiting(microQ, kNoteLimit, kNoteSpill);
  SetPageBase(kPageFile, file, size);
  const BytePtr start = SetupBytePtr(kPageFile, file);
  CSynthSource* source = nullptr;
  if (file != nullptr && (StartsWith(file, size, "MThd") || StartsWith(file, size, "RIFF")))
    source = MQ_OpenMidiMemory(microQ, start, size);
  else if (file != nullptr && StartsWith(file, size, "MMMD"))
    source = MQ_OpenSmafMemory(microQ, start, size);
  if (source == nullptr) {
    printk("Chimora_Parser_Init: failed to open source\n");
    FreeEngine();
    return;
  }
  CSynthSource_SetLooping(source, 0);
  CSynthSource_Play(source, 1);
}

uint16_t Chimora_Parser_Run(uint16_t writeIndex) {
  (void)writeIndex;
  if (microQ == nullptr) return 0;
  const char* ev = Events();
  uint16_t finished[sim::kPolyFinishedWords];
  for (unsigned i = 0; i < sim::kPolyFinishedWords; ++i) finished[i] = sim::ShmGet16(ev, sim::kPolyFinished + 2 * i);
  MQ_UpdateVoices(microQ, finished);
  auto* work = static_cast<uint16_t*>(vmalloc(kWorkBytes));
  if (work == nullptr) return 0;
  uint32_t bytes = 0;
  MQ_Parse(microQ, block_size, work, kWorkBytes, &bytes);
  const auto n = static_cast<uint16_t>(bytes / 2);
  Chimora_QueueRecord(work, n);
  vfree(work);
  return n;
}

void Chimora_Parser_Close() { FreeEngine(); }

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
