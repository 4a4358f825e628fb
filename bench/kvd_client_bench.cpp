// One endpoint command round trip from the call manager's client through
// /dev/kvd0 and back: a device query (into the device commands) and the
// voice-activity query (answered by the driver itself); and one event from
// the driver to the client's callback on its message thread.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kvd/kvdmsg/kvdmsg.h"
#include "libmerrow/kvdclient/kvd_client.h"
#include "platform/kernel/loader.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace {

std::atomic<int> gEvents{0};

int EventCb(void*) {
  gEvents.fetch_add(1, std::memory_order_release);
  return 0;
}

int PacketCb(int, kvd::KVD_PKT_HDR*, int) { return 0; }

// The driver loaded in a root folder of the bench's own, the client started.
struct Endpoint {
  Endpoint() {
    if (!root.ok() || plat::os::ModuleLoad("kvd", "") != 0 || plat::kernel::MakeNode("/dev/kvd0", 241, 0) != 0) {
      fprintf(stderr, "kvd_client_bench: cannot load the driver\n");
      std::exit(1);
    }
    int mode = 0;
    if (kvdStartup(EventCb, PacketCb, &mode) != 0) {
      fprintf(stderr, "kvd_client_bench: start-up failed\n");
      std::exit(1);
    }
    eventQueue = reinterpret_cast<int (*)(const kvd::KVD_EVENT*)>(dlsym(RTLD_DEFAULT, "kvdEventQueue"));
  }
  handset_testing::TempRoot root{"kvd-bench", false};
  int (*eventQueue)(const kvd::KVD_EVENT*) = nullptr;
};

Endpoint& Ep() {
  static Endpoint ep;
  return ep;
}

void BM_QueryDevice(benchmark::State& state) {
  Ep();
  int32_t gain = 0;
  for (auto _ : state) {
    if (kvdQueryDevice(0, kvd::KVDPARM_RXGAIN, &gain) != 0) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(gain);
  }
}
BENCHMARK(BM_QueryDevice);

void BM_QueryGvad(benchmark::State& state) {
  Ep();
  int16_t rec[kvd::kGvadRecBytes / 2] = {};
  for (auto _ : state) {
    if (kvdQueryGVAD(rec) != 0) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(rec);
  }
}
BENCHMARK(BM_QueryGvad);

void BM_EventToCallback(benchmark::State& state) {
  Endpoint& ep = Ep();
  if (ep.eventQueue == nullptr) {
    state.SkipWithError("no event producer");
    return;
  }
  kvd::KVD_EVENT e{0x8001, 0, 0, 0, 0, nullptr};
  for (auto _ : state) {
    int before = gEvents.load(std::memory_order_acquire);
    if (ep.eventQueue(&e) != 0) {
      state.SkipWithError("event not queued");
      break;
    }
    while (gEvents.load(std::memory_order_acquire) == before) std::this_thread::yield();
  }
}
BENCHMARK(BM_EventToCallback);

}  // namespace

BENCHMARK_MAIN();
