// Kernel messages between two tasks, beside the host's own queues in the
// same binary: a System V message-queue pair, a POSIX message-queue pair
// and a mutex + deque + condition-variable queue. Each pair plays a rally
// of round trips; every hop carries its send time, so the receiver records
// the one-way latency. Two regimes: both threads of a pair pinned to one
// CPU, and unpinned. The kernel benchmark plays the rallies of the three
// anchors between its own, so its ratios come from the same stretch of
// time (only its own rallies are timed).
//
// Counters: one_way_ns (average), p99_ns, and for the kernel ratio_avg and
// ratio_p99 to the faster of the System V and POSIX pairs, ratio_cv_avg and
// ratio_cv_p99 to the condition-variable queue.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <mqueue.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

constexpr int kRally = 100;   // round trips per iteration
constexpr int kWindow = 200;  // messages in flight, below the queue's 256

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---- Latency histogram --------------------------------------------------

class Histogram {
 public:
  static constexpr int64_t kStepNs = 4;
  static constexpr size_t kBuckets = 250000;  // up to 1 ms, then the last bucket

  Histogram() : counts_(kBuckets, 0) {}
  void Add(int64_t ns) {
    if (ns < 0) ns = 0;
    const size_t b = std::min(static_cast<size_t>(ns / kStepNs), kBuckets - 1);
    ++counts_[b];
    ++n_;
    sum_ += static_cast<double>(ns);
  }
  void Merge(const Histogram& o) {
    for (size_t i = 0; i < kBuckets; ++i) counts_[i] += o.counts_[i];
    n_ += o.n_;
    sum_ += o.sum_;
  }
  void Clear() {
    std::fill(counts_.begin(), counts_.end(), 0);
    n_ = 0;
    sum_ = 0;
  }
  uint64_t count() const { return n_; }
  double Mean() const { return n_ == 0 ? 0 : sum_ / static_cast<double>(n_); }
  double Quantile(double q) const {
    if (n_ == 0) return 0;
    const auto want = static_cast<uint64_t>(q * static_cast<double>(n_));
    uint64_t seen = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
      seen += counts_[i];
      if (seen > want) return static_cast<double>((static_cast<int64_t>(i) + 1) * kStepNs);
    }
    return static_cast<double>(kBuckets * kStepNs);
  }

 private:
  std::vector<uint64_t> counts_;
  uint64_t n_ = 0;
  double sum_ = 0;
};

// ---- Regimes ------------------------------------------------------------

enum Regime { kUnpinned = 0, kPinned = 1 };

// The CPU both threads share when pinned: the last one this process may
// use.
int PinnedCpu() {
  static const int cpu = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) last = c;
    return last;
  }();
  return cpu;
}

// Pins (or unpins) the calling thread, which is one of this benchmark's.
void ApplyRegime(Regime regime) {
  static const cpu_set_t all = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  cpu_set_t set = all;
  if (regime == kPinned) {
    CPU_ZERO(&set);
    CPU_SET(PinnedCpu(), &set);
  }
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// ---- Anchor pairs: two threads, a rally on request -----------------------

// A two-way channel: Send(side, value) to the other side, Receive(side)
// what the other side sent. Value 0 ends the echo thread.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual bool ok() const = 0;
  virtual void Send(int side, int64_t value) = 0;
  virtual int64_t Receive(int side) = 0;
};

// System V queues of the host, one per direction, private to this run
// and removed at the end.
class SysVChannel : public Channel {
 public:
  SysVChannel() {
    for (int& q : q_) q = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  }
  ~SysVChannel() override {
    for (int q : q_)
      if (q >= 0) msgctl(q, IPC_RMID, nullptr);
  }
  bool ok() const override { return q_[0] >= 0 && q_[1] >= 0; }
  void Send(int side, int64_t value) override {
    Msg m{1, value};
    while (msgsnd(q_[1 - side], &m, sizeof m.value, 0) != 0 && errno == EINTR) {
    }
  }
  int64_t Receive(int side) override {
    Msg m{};
    while (msgrcv(q_[side], &m, sizeof m.value, 0, 0) < 0 && errno == EINTR) {
    }
    return m.value;
  }

 private:
  struct Msg {
    long type;
    int64_t value;
  };
  int q_[2] = {-1, -1};
};

// POSIX queues of the host, unlinked as soon as both ends are open.
class PosixChannel : public Channel {
 public:
  PosixChannel() {
    static std::atomic<int> serial{0};
    for (int i = 0; i < 2; ++i) {
      const std::string name =
          "/bench_rtk_" + std::to_string(getpid()) + "_" + std::to_string(serial.fetch_add(1));
      mq_attr attr{};
      attr.mq_maxmsg = 8;
      attr.mq_msgsize = sizeof(int64_t);
      q_[i] = mq_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, &attr);
      if (q_[i] != static_cast<mqd_t>(-1)) mq_unlink(name.c_str());
    }
  }
  ~PosixChannel() override {
    for (mqd_t q : q_)
      if (q != static_cast<mqd_t>(-1)) mq_close(q);
  }
  bool ok() const override {
    return q_[0] != static_cast<mqd_t>(-1) && q_[1] != static_cast<mqd_t>(-1);
  }
  void Send(int side, int64_t value) override {
    while (mq_send(q_[1 - side], reinterpret_cast<const char*>(&value), sizeof value, 0) != 0 &&
           errno == EINTR) {
    }
  }
  int64_t Receive(int side) override {
    int64_t value = 0;
    while (mq_receive(q_[side], reinterpret_cast<char*>(&value), sizeof value, nullptr) < 0 &&
           errno == EINTR) {
    }
    return value;
  }

 private:
  mqd_t q_[2] = {static_cast<mqd_t>(-1), static_cast<mqd_t>(-1)};
};

// A mutex, a deque and a condition variable per direction.
class CondVarChannel : public Channel {
 public:
  bool ok() const override { return true; }
  void Send(int side, int64_t value) override {
    Box& b = box_[1 - side];
    {
      std::lock_guard<std::mutex> lk(b.mu);
      b.items.push_back(value);
    }
    b.cv.notify_one();
  }
  int64_t Receive(int side) override {
    Box& b = box_[side];
    std::unique_lock<std::mutex> lk(b.mu);
    b.cv.wait(lk, [&] { return !b.items.empty(); });
    const int64_t v = b.items.front();
    b.items.pop_front();
    return v;
  }

 private:
  struct Box {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<int64_t> items;
  };
  Box box_[2];
};

// Two threads over a channel: side 0 serves rallies, side 1 echoes.
class ThreadPair {
 public:
  ThreadPair(std::unique_ptr<Channel> channel, Regime regime) : ch_(std::move(channel)) {
    if (!ch_->ok()) return;
    echo_ = std::thread([this, regime] {
      ApplyRegime(regime);
      for (;;) {
        const int64_t sent = ch_->Receive(1);
        if (sent == 0) return;
        hist_[1].Add(NowNs() - sent);
        ch_->Send(1, NowNs());
      }
    });
    server_ = std::thread([this, regime] {
      ApplyRegime(regime);
      for (;;) {
        int n;
        {
          std::unique_lock<std::mutex> lk(mu_);
          cv_.wait(lk, [&] { return request_ != 0; });
          n = request_;
          request_ = 0;
        }
        if (n < 0) break;
        for (int i = 0; i < n; ++i) {
          ch_->Send(0, NowNs());
          const int64_t sent = ch_->Receive(0);
          hist_[0].Add(NowNs() - sent);
        }
        std::lock_guard<std::mutex> lk(mu_);
        done_ = true;
        cv_.notify_all();
      }
      ch_->Send(0, 0);
    });
  }
  ~ThreadPair() {
    if (!server_.joinable()) return;
    {
      std::lock_guard<std::mutex> lk(mu_);
      request_ = -1;
      cv_.notify_all();
    }
    server_.join();
    echo_.join();
  }
  bool ok() const { return server_.joinable(); }

  void Rally(int n) {
    std::unique_lock<std::mutex> lk(mu_);
    done_ = false;
    request_ = n;
    cv_.notify_all();
    cv_.wait(lk, [&] { return done_; });
  }
  // Both sides' hops since the last call (the threads are idle between
  // rallies).
  void Collect(Histogram* into) {
    for (Histogram& h : hist_) {
      into->Merge(h);
      h.Clear();
    }
  }

 private:
  std::unique_ptr<Channel> ch_;
  std::mutex mu_;
  std::condition_variable cv_;
  int request_ = 0;
  bool done_ = false;
  Histogram hist_[2];
  std::thread echo_, server_;
};

// ---- The kernel pair: a process in each of two tasks ---------------------

constexpr uint8_t kPidPing = 0, kPidPong = 1, kPidSink = 2;
constexpr RtkMessageId kIdBall = 0x0010, kIdCount = 0x0020;

std::mutex g_mu;
std::condition_variable g_cv;
std::atomic<int> g_left{0};  // round trips still to play
bool g_rally_done = false;
std::atomic<long> g_sunk{0};
std::atomic<int> g_regime{kUnpinned};
std::atomic<int> g_regime_serial{1};
Histogram* g_task_hist[2];  // by side; each written by its task only

// Applies the requested regime to the calling task thread when it changed.
void FollowRegime() {
  thread_local int applied = 0;
  const int serial = g_regime_serial.load(std::memory_order_acquire);
  if (applied == serial) return;
  applied = serial;
  ApplyRegime(static_cast<Regime>(g_regime.load()));
}

constexpr int64_t kServe = -1;

void Pass(uint8_t from, uint8_t to, RtkMessageId id, bool timed = true) {
  void* block = RtkGetMemory(sizeof(RtkMessage) + sizeof(int64_t));
  const int64_t now = timed ? NowNs() : kServe;
  memcpy(RtkParams(static_cast<RtkMessage*>(block)), &now, sizeof now);
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), id, block);
}

int64_t SentAt(const RtkReceived* r) {
  int64_t sent;
  memcpy(&sent, RtkParams(r->message), sizeof sent);
  return sent;
}

int Ping(RtkReceived* r) {
  g_task_hist[0]->Add(NowNs() - SentAt(r));
  FollowRegime();
  if (g_left.fetch_sub(1, std::memory_order_relaxed) > 1) {
    Pass(kPidPing, kPidPong, kIdBall);
  } else {
    std::lock_guard<std::mutex> lk(g_mu);
    g_rally_done = true;
    g_cv.notify_all();
  }
  return 0;
}

int Pong(RtkReceived* r) {
  // The serve of a rally comes from the benchmark's own thread: not timed.
  if (const int64_t sent = SentAt(r); sent != kServe) g_task_hist[1]->Add(NowNs() - sent);
  FollowRegime();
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
  explicit Kernel(Regime regime) {
    g_index[kPidPing] = {&kDesc1, 0};
    g_index[kPidPong] = {&kDesc2, 0};
    g_index[kPidSink] = {&kDesc2, 1};
    g_task_hist[0] = &hist_[0];
    g_task_hist[1] = &hist_[1];
    g_regime.store(regime);
    g_regime_serial.fetch_add(1, std::memory_order_release);
    RtkInitWithTables(handset_testing::KernelTables(kTasks, g_index));
  }
  ~Kernel() { RtkStop(); }

  void Rally(int n) {
    std::unique_lock<std::mutex> lk(g_mu);
    g_rally_done = false;
    g_left.store(n);
    Pass(kPidPing, kPidPong, kIdBall, false);
    g_cv.wait(lk, [] { return g_rally_done; });
  }
  // Hops since the last call; the tasks settle their regime on the first
  // hop of a rally, which is not timed.
  void Collect(Histogram* into) {
    for (Histogram& h : hist_) {
      into->Merge(h);
      h.Clear();
    }
  }

 private:
  handset_testing::TempRoot root_{"bench_rtk", false};
  Histogram hist_[2];
};

void Report(benchmark::State& state, const Histogram& h) {
  state.counters["one_way_ns"] = h.Mean();
  state.counters["p99_ns"] = h.Quantile(0.99);
  state.counters["hops"] = static_cast<double>(h.count());
}

// ---- Benchmarks -----------------------------------------------------------

template <typename C>
void BM_Anchor(benchmark::State& state) {
  const auto regime = static_cast<Regime>(state.range(0));
  ThreadPair pair(std::make_unique<C>(), regime);
  if (!pair.ok()) {
    state.SkipWithError("queue not available");
    return;
  }
  Histogram warm;
  pair.Rally(kRally);
  pair.Collect(&warm);
  Histogram h;
  for (auto _ : state) pair.Rally(kRally);
  pair.Collect(&h);
  Report(state, h);
  state.SetItemsProcessed(state.iterations() * kRally);
  state.SetLabel(regime == kPinned ? "pinned" : "unpinned");
}

void BM_KernelMessages(benchmark::State& state) {
  const auto regime = static_cast<Regime>(state.range(0));
  Kernel kernel(regime);
  ThreadPair sysv(std::make_unique<SysVChannel>(), regime);
  ThreadPair posix(std::make_unique<PosixChannel>(), regime);
  ThreadPair condvar(std::make_unique<CondVarChannel>(), regime);
  if (!sysv.ok() || !posix.ok() || !condvar.ok()) {
    state.SkipWithError("host queues not available");
    return;
  }
  Histogram warm, ours, hs, hp, hc;
  kernel.Rally(kRally);
  kernel.Collect(&warm);
  for (ThreadPair* p : {&sysv, &posix, &condvar}) {
    p->Rally(kRally);
    p->Collect(&warm);
  }
  for (auto _ : state) {
    const int64_t t0 = NowNs();
    kernel.Rally(kRally);
    state.SetIterationTime(static_cast<double>(NowNs() - t0) * 1e-9);
    sysv.Rally(kRally);
    posix.Rally(kRally);
    condvar.Rally(kRally);
  }
  kernel.Collect(&ours);
  sysv.Collect(&hs);
  posix.Collect(&hp);
  condvar.Collect(&hc);
  Report(state, ours);
  state.counters["sysv_ns"] = hs.Mean();
  state.counters["sysv_p99_ns"] = hs.Quantile(0.99);
  state.counters["posix_ns"] = hp.Mean();
  state.counters["posix_p99_ns"] = hp.Quantile(0.99);
  state.counters["cv_ns"] = hc.Mean();
  state.counters["cv_p99_ns"] = hc.Quantile(0.99);
  const double best_avg = std::min(hs.Mean(), hp.Mean());
  const double best_p99 = std::min(hs.Quantile(0.99), hp.Quantile(0.99));
  if (best_avg > 0) state.counters["ratio_avg"] = ours.Mean() / best_avg;
  if (best_p99 > 0) state.counters["ratio_p99"] = ours.Quantile(0.99) / best_p99;
  if (hc.Mean() > 0) state.counters["ratio_cv_avg"] = ours.Mean() / hc.Mean();
  if (hc.Quantile(0.99) > 0) state.counters["ratio_cv_p99"] = ours.Quantile(0.99) / hc.Quantile(0.99);
  state.counters["lost"] = static_cast<double>(RtkLostMessageCount());
  state.SetItemsProcessed(state.iterations() * kRally);
  state.SetLabel(regime == kPinned ? "pinned" : "unpinned");
}

BENCHMARK_TEMPLATE(BM_Anchor, SysVChannel)->Name("BM_SysVQueuePair")->Arg(kPinned)->Arg(kUnpinned)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Anchor, PosixChannel)->Name("BM_PosixQueuePair")->Arg(kPinned)->Arg(kUnpinned)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Anchor, CondVarChannel)->Name("BM_CondVarQueuePair")->Arg(kPinned)->Arg(kUnpinned)->UseRealTime();
BENCHMARK(BM_KernelMessages)->Arg(kPinned)->Arg(kUnpinned)->UseManualTime();

// One-way throughput from a thread to a task, with a window in flight.
void BM_OneWayThroughput(benchmark::State& state) {
  Kernel kernel(kUnpinned);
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
