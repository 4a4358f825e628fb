// The settings store: block read and save in the RAM image (the save goes
// through a running flash writer), a save's round trip to the writer, and
// a save pass that writes every section file, beside the same files
// written directly (temporary file, sync, rename, one sync of the folder).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/devices/board_devices.h"
#include "platform/fs/root_fs.h"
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

// A root folder with the board on the real clock and the booted store;
// with `kernel`, FMM runs on task 8 with the kernel's timers, as in the
// program. Defences are recorded, never acted on.
class Store {
 public:
  explicit Store(bool kernel) : kernel_(kernel) {
    std::string err;
    plat::board::SetBoardResetHook([](const char*) {});
    board_ = plat::board::StartBoard(&err) && plat::devices::RegisterBoardDevices(&err);
    eep::FmmForget();
    if (kernel_) {
      g_index[eep::kPidFmm] = {&kFmmTask, 0};
      RtkInitWithTables(handset_testing::KernelTables(kTasks, g_index).Timers());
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
    if (kernel_) {
      RtkStop();
      RtkCloseTimerDevice();
    }
    eep::FmmForget();
    if (board_) {
      plat::devices::UnregisterBoardDevices();
      plat::board::StopBoard();
    }
    plat::board::SetBoardResetHook(nullptr);
  }
  bool ok() const { return root_.ok() && board_; }

 private:
  handset_testing::TempRoot root_{"bench_eep"};
  handset_testing::DefenceRecorder defences_;
  bool kernel_;
  bool board_ = false;
};

void BM_ReadBlockInRamImage(benchmark::State& state) {
  Store store(false);
  for (auto _ : state) {
    uint8_t* p = hfd2_30ReadBlockNameInRamImage(0x0F44);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ReadBlockInRamImage);

// The caller's side of a stream of saves, while the writer takes them.
void BM_SaveBlockInRamImage(benchmark::State& state) {
  Store store(true);
  if (!store.ok()) return state.SkipWithError("no board");
  uint8_t value[23] = "goodbye";
  uint32_t n = 0;
  for (auto _ : state) {
    // Keep the writer's queue well below its capacity, untimed.
    if ((++n & 63) == 0) {
      state.PauseTiming();
      while (RtkGetQueueLoad(eep::kFmmTask, 1) != 0) sched_yield();
      state.ResumeTiming();
    }
    value[0] = static_cast<uint8_t>(n);
    benchmark::DoNotOptimize(hfd2_31SaveBlockNameInRamImage(0x0F44, value));
  }
  while (RtkGetQueueLoad(eep::kFmmTask, 1) != 0) sched_yield();
  state.counters["lost"] = static_cast<double>(RtkLostMessageCount());
}
BENCHMARK(BM_SaveBlockInRamImage)->UseRealTime();

void Relax() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// One save from the call until the writer has it in its flash mirror.
void BM_SaveBlockRoundTrip(benchmark::State& state) {
  Store store(true);
  if (!store.ok()) return state.SkipWithError("no board");
  constexpr uint16_t kBlock = 0x0F44, kAt = 924;  // section 15
  uint8_t value[23] = "goodbye";
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    std::memcpy(value, &n, sizeof n);
    hfd2_31SaveBlockNameInRamImage(kBlock, value);
    uint32_t seen = 0;
    for (;;) {
      eep::CopyMirror(15, kAt, sizeof seen, reinterpret_cast<uint8_t*>(&seen));
      if (seen == n) break;
      // A pause between looks, so the writer seldom finds the mirror's
      // lock taken.
      for (int i = 0; i < 64; ++i) Relax();
    }
  }
  state.counters["lost"] = static_cast<double>(RtkLostMessageCount());
}
BENCHMARK(BM_SaveBlockRoundTrip)->UseRealTime();

// Marks every section dirty, as a save of each would.
void DirtyEverySection() {
  std::vector<uint8_t> copy;
  for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
    copy.assign(eep::Mirror(s), eep::Mirror(s) + eep::kSections[s].size);
    eep::FmmApplySave(static_cast<uint16_t>(s << 8), copy.data(), 0);
  }
}

// The direct write pattern: the section files' bytes, each written to a
// temporary file, synced and renamed over its file, then one sync of the
// folder, in a folder of its own beneath the root folder.
class DirectWrites {
 public:
  DirectWrites() {
    if (plat::fs::MakeDir("/data/eep-direct", 0700) != 0 && errno != EEXIST) return;
    dir_ = plat::fs::Open("/data/eep-direct", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
      const uint8_t* f = eep::FileMapping(s);
      bytes_[s].assign(f, f + eep::kSections[s].size);
      tmp_[s] = std::string(".") + eep::kSections[s].file + ".tmp";
    }
  }
  ~DirectWrites() {
    if (dir_ >= 0) close(dir_);
  }
  bool ok() const { return dir_ >= 0; }

  bool Pass() {
    bool good = true;
    for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
      const int fd = openat(dir_, tmp_[s].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      good = write(fd, bytes_[s].data(), bytes_[s].size()) == static_cast<ssize_t>(bytes_[s].size()) && good;
      good = fsync(fd) == 0 && good;
      close(fd);
      good = renameat(dir_, tmp_[s].c_str(), dir_, eep::kSections[s].file) == 0 && good;
    }
    return fsync(dir_) == 0 && good;
  }

 private:
  int dir_ = -1;
  std::vector<uint8_t> bytes_[eep::kSectionCount];
  std::string tmp_[eep::kSectionCount];
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The writer's save pass of all 37 sections, timed alone; each iteration
// also runs the direct write pattern of the same bytes, interleaved;
// `ratio` is the median pass over the median direct pattern.
void BM_SavePassOfTheWholeImage(benchmark::State& state) {
  Store store(false);
  if (!store.ok()) return state.SkipWithError("no board");
  DirectWrites direct;
  if (!direct.ok()) return state.SkipWithError("no folder for the direct writes");
  std::vector<double> ours, theirs, paired;
  bool direct_first = false;
  for (auto _ : state) {
    // Each goes first every other time, so neither pays for the other's
    // write-back.
    direct_first = !direct_first;
    DirtyEverySection();
    auto t0 = std::chrono::steady_clock::now();
    if (direct_first && !direct.Pass()) return state.SkipWithError("direct writes failed");
    auto t1 = std::chrono::steady_clock::now();
    eep::FmmSavePass();
    auto t2 = std::chrono::steady_clock::now();
    if (!direct_first && !direct.Pass()) return state.SkipWithError("direct writes failed");
    auto t3 = std::chrono::steady_clock::now();
    ours.push_back(Seconds(t1, t2));
    theirs.push_back(direct_first ? Seconds(t0, t1) : Seconds(t2, t3));
    paired.push_back(ours.back() / theirs.back());
    state.SetIterationTime(Seconds(t1, t2));
  }
  const double a = Median(ours), b = Median(theirs);
  state.counters["pass_ms"] = a * 1e3;
  state.counters["direct_ms"] = b * 1e3;
  state.counters["ratio"] = b > 0 ? a / b : 0;
  // The median of each iteration's own ratio, which a change of the
  // machine's load between iterations moves less.
  state.counters["paired_ratio"] = Median(paired);
  state.SetItemsProcessed(state.iterations() * eep::kSectionCount);
  state.SetLabel("items = section files");
}
BENCHMARK(BM_SavePassOfTheWholeImage)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
