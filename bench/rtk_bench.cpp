// Kernel messages between two tasks: a round trip (ping-pong between a
// process of each task) and one-way throughput from a thread to a task.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint8_t kPidPing = 0, kPidPong = 1, kPidSink = 2;
constexpr RtkMessageId kIdBall = 0x0010, kIdCount = 0x0020;
constexpr int kRally = 100;     // round trips per iteration
constexpr int kWindow = 200;    // messages in flight, below the queue's 256

std::mutex g_mu;
std::condition_variable g_cv;
int g_left = 0;                 // round trips still to play
std::atomic<long> g_sunk{0};

void Pass(uint8_t from, uint8_t to, RtkMessageId id) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), id, RtkGetMemory(8));
}

int Ping(RtkReceived*) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (--g_left > 0) {
    Pass(kPidPing, kPidPong, kIdBall);
  } else {
    g_cv.notify_all();
  }
  return 0;
}

int Pong(RtkReceived*) {
  Pass(kPidPong, kPidPing, kIdBall);
  return 0;
}

int Sink(RtkReceived*) {
  if (g_sunk.fetch_add(1) % 32 == 0) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_cv.notify_all();
  }
  return 0;
}

const RtkProcessRecord kTask1[] = {{nullptr, Ping, nullptr, kRtkFunctionProcess, kPidPing}};
const RtkProcessRecord kTask2[] = {{nullptr, Pong, nullptr, kRtkFunctionProcess, kPidPong},
                                   {nullptr, Sink, nullptr, kRtkFunctionProcess, kPidSink}};
const RtkTaskDescriptor kDesc1{kTask1, 1, 1, 1};
const RtkTaskDescriptor kDesc2{kTask2, 2, 2, 2};

void* Body1(void*) {
  RtkTaskLoop(&kDesc1);
  return nullptr;
}
void* Body2(void*) {
  RtkTaskLoop(&kDesc2);
  return nullptr;
}

const RtkTaskDefinition kTasks[] = {
    {nullptr, 1, 0, nullptr, 0xFF, 0xFF},
    {"BenchPing", 70, 8192, Body1, 0xFF, 0xFF},
    {"BenchPong", 60, 8192, Body2, 0xFF, 0xFF},
};
RtkProcessIndex g_index[kRtkLiveProcessCount];

// The kernel for one benchmark, in its own root folder.
class Kernel {
 public:
  Kernel() {
    g_index[kPidPing] = {&kDesc1, 0};
    g_index[kPidPong] = {&kDesc2, 0};
    g_index[kPidSink] = {&kDesc2, 1};
    RtkInitWithTables(handset_testing::KernelTables(kTasks, g_index));
  }
  ~Kernel() { RtkStop(); }

 private:
  handset_testing::TempRoot root_{"bench_rtk", false};
};

void BM_RoundTripBetweenTasks(benchmark::State& state) {
  Kernel kernel;
  for (auto _ : state) {
    std::unique_lock<std::mutex> lk(g_mu);
    g_left = kRally;
    Pass(kPidPing, kPidPong, kIdBall);
    g_cv.wait(lk, [] { return g_left <= 0; });
  }
  state.SetItemsProcessed(state.iterations() * kRally);
  state.SetLabel("items = round trips");
}
BENCHMARK(BM_RoundTripBetweenTasks)->UseRealTime();

void BM_OneWayThroughput(benchmark::State& state) {
  Kernel kernel;
  g_sunk = 0;
  long sent = 0;
  for (auto _ : state) {
    if (sent - g_sunk.load() >= kWindow) {
      std::unique_lock<std::mutex> lk(g_mu);
      g_cv.wait(lk, [&] { return sent - g_sunk.load() < kWindow / 2; });
    }
    Pass(30, kPidSink, kIdCount);
    ++sent;
  }
  while (g_sunk.load() < sent) usleep(100);
  state.SetItemsProcessed(state.iterations());
  state.counters["lost"] = static_cast<double>(RtkLostMessageCount());
}
BENCHMARK(BM_OneWayThroughput)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
