// The settings store: block read and save in the RAM image (the save goes
// through a running flash writer), and a save pass that writes every
// section file.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/fs/root_fs.h"

namespace {

// Defences are counted, never acted on.
std::atomic<long> g_defences{0};
void CountDefence(uint8_t, uint32_t) { ++g_defences; }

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
class Store {
 public:
  explicit Store(bool kernel) : kernel_(kernel) {
    char tmpl[] = "/tmp/bench_eep.XXXXXX";
    if (mkdtemp(tmpl) != nullptr) root_ = tmpl;
    std::string err;
    plat::fs::SetRoot(root_, &err);
    plat::fs::MakeLayout(&err);
    din3_SetSink(CountDefence);
    eep::FmmForget();
    if (kernel_) {
      g_index[eep::kPidFmm] = {&kFmmTask, 0};
      RtkKernelTables t{};
      t.tasks = kTasks;
      t.task_count = 9;
      t.processes = g_index;
      t.process_count = kRtkLiveProcessCount;
      t.start_task = 255;
      RtkInitWithTables(t);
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
    din3_SetSink(nullptr);
    std::filesystem::remove_all(root_);
  }

 private:
  bool kernel_;
  std::string root_;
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
