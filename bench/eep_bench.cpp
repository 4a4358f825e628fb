// The settings store: block read and save in the RAM image (the save goes
// through a running flash writer), and a save pass that writes every
// section file.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstring>
#include <vector>

#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

RtkFsmControl g_fsm{};
const RtkProcessRecord kFmmRecords[] = {{&g_fsm, nullptr, s_fmm_InitState, kRtkStateMachine, eep::kPidFmm}};
const RtkTaskDescriptor kFmmTask{kFmmRecords, eep::kFmmTask, eep::kFmmTask, 1};

void* FmmBody(void*) {
  uint8_t n;
  Rtk05_3CreateProcessInstance(eep::kPidFmm, &n);
  RtkTaskLoop(&kFmmTask);
  return nullptr;
}

const RtkTaskDefinition kTasks[] = {
    {nullptr, 1, 0, nullptr, 0xFF, 0xFF}, {nullptr, 1, 0, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 0, nullptr, 0xFF, 0xFF}, {nullptr, 1, 0, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 0, nullptr, 0xFF, 0xFF}, {nullptr, 1, 0, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 0, nullptr, 0xFF, 0xFF}, {nullptr, 1, 0, nullptr, 0xFF, 0xFF},
    {"BenchFmm", 63, 65536, FmmBody, 0xFF, 0xFF},
};
RtkProcessIndex g_index[kRtkLiveProcessCount];

// A root folder with the booted store; with `kernel`, FMM runs on task 8.
// Defences are recorded, never acted on.
class Store {
 public:
  explicit Store(bool kernel) : kernel_(kernel) {
    eep::FmmForget();
    if (kernel_) {
      g_index[eep::kPidFmm] = {&kFmmTask, 0};
      RtkInitWithTables(handset_testing::KernelTables(kTasks, g_index));
      void* m = RtkGetMemory(12);
      std::memset(RtkParams(static_cast<RtkMessage*>(m)), 0, 4);
      Rtk05_2SendMsgToProcess(RtkAddress(0, eep::kPidFmm), RtkAddress(0, eep::kPidFmm),
                              MOBI_FMM_INIT_START_MODE_IND, m);
      while (eep::CurrentWriterPhase() != eep::WriterPhase::kTakesSaves) sched_yield();
    } else {
      eep::FmmOpenFiles();
    }
    eep::FmmInitParams((1ull << eep::kSectionCount) - 1);
  }
  ~Store() {
    if (kernel_) RtkStop();
    eep::FmmForget();
  }

 private:
  handset_testing::TempRoot root_{"bench_eep"};
  handset_testing::DefenceRecorder defences_;
  bool kernel_;
};

void BM_ReadBlockInRamImage(benchmark::State& state) {
  Store store(false);
  for (auto _ : state) {
    uint8_t* p = hfd2_30ReadBlockNameInRamImage(0x0F44);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ReadBlockInRamImage);

void BM_SaveBlockInRamImage(benchmark::State& state) {
  Store store(true);
  uint8_t value[23] = "goodbye";
  for (auto _ : state) {
    // Keep the writer's queue well below its capacity.
    if (RtkGetQueueLoad(eep::kFmmTask, 1) != 0 && (state.iterations() & 63) == 0)
      while (RtkGetQueueLoad(eep::kFmmTask, 1) != 0) sched_yield();
    value[0] = static_cast<uint8_t>(state.iterations());
    benchmark::DoNotOptimize(hfd2_31SaveBlockNameInRamImage(0x0F44, value));
  }
  while (RtkGetQueueLoad(eep::kFmmTask, 1) != 0) sched_yield();
  state.counters["lost"] = static_cast<double>(RtkLostMessageCount());
}
BENCHMARK(BM_SaveBlockInRamImage)->UseRealTime();

void BM_SavePassOfTheWholeImage(benchmark::State& state) {
  Store store(false);
  std::vector<uint8_t> copy;
  for (auto _ : state) {
    for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
      copy.assign(eep::Mirror(s), eep::Mirror(s) + eep::kSections[s].size);
      eep::FmmApplySave(static_cast<uint16_t>(s << 8), copy.data(), 0);
    }
    eep::FmmSavePass();
  }
  state.SetItemsProcessed(state.iterations() * eep::kSectionCount);
  state.SetLabel("items = section files");
}
BENCHMARK(BM_SavePassOfTheWholeImage)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
