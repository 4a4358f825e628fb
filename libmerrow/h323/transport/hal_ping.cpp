/*
 * Runs network probes for the call server on threads of their own and reports through two
 * installed callbacks. A caller fills a heap request and hands it to a new thread, which copies
 * and frees it, turns power save off, waits half a second and then probes. A ping gathers its
 * round trips into a single answer, while a traceroute answers hop by hop through mHAL_hopResult.
 * Pings exclude each other by an atomic flag kept here, traceroutes by the start flag of the
 * traceroute engine.
 */
#include "libmerrow/h323/transport/hal_ping.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/probe/send_ping.h"
#include "libmerrow/probe/traceroute.h"
#include "platform/board/clock.h"

namespace {

constexpr int kPingPriority = 86;
constexpr int kTracePriority = 86;
constexpr int kPowerSaveDelayMs = 500;
constexpr int kAddressSize = 20;
// Start value for the minimum search. If no round trip falls below it, Tens still turns 9999 into
// the cap of 255.
constexpr long kUnreachedLow = 9999;
constexpr int kHopServer = 1;

std::atomic<int> g_pingDisplay{0};
std::atomic<int> g_traceDisplay{0};
// Taken by compare-exchange in mHAL_rPing before the thread exists; released at the end of tPing,
// or by mHAL_rPing when the spawn fails.
std::atomic<bool> g_pingRunning{false};
std::atomic<int (*)(const mHAL_PingAnswer&)> g_pingAnswer{nullptr};
std::atomic<int (*)(const mHAL_HopAnswer&)> g_hopAnswer{nullptr};

struct PingRequest {
  char address[kAddressSize];
  int count;
  int interval;
};

struct TraceRequest {
  char address[kAddressSize];
  int resolve;
};

long NowMs() { return static_cast<long>(plat::board::Clock::Now() / plat::board::kMillis); }

bool Octets(const char* text, uint8_t out[4]) {
  unsigned a, b, c, d;
  char tail;
  if (sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  out[0] = static_cast<uint8_t>(a);
  out[1] = static_cast<uint8_t>(b);
  out[2] = static_cast<uint8_t>(c);
  out[3] = static_cast<uint8_t>(d);
  return true;
}

// Division truncates and the result is held to 1 to 255: 47 ms gives 4, 3 ms gives 1, 3000 ms
// gives 255.
uint8_t Tens(long ms) {
  const long t = ms / 10;
  return static_cast<uint8_t>(t < 1 ? 1 : t > 255 ? 255 : t);
}

void AnswerPing(const mHAL_PingAnswer& a) {
  auto fn = g_pingAnswer.load();
  if (fn == nullptr || fn(a) != 0) mHAL_Log(3, "mHAL_rPing: Failed to build the ping response");
}

void AnswerHop(const mHAL_HopAnswer& a, const char* who) {
  auto fn = g_hopAnswer.load();
  if (fn == nullptr || fn(a) != 0) {
    mHAL_Log(3, "%s: Failed to build the traceroute response", who);
  } else {
    mHAL_Log(8, "%s: build the traceroute response", who);
  }
}

void RunPing(const PingRequest& r) {
  long sum = 0, low = kUnreachedLow, high = 0;
  int answered = 0;
  for (int i = 0; i < r.count; ++i) {
    const long t0 = NowMs();
    if (SendPing(r.address, 1, 0, g_pingDisplay.load()) == 0) {
      const long rtt = NowMs() - t0;
      sum += rtt;
      ++answered;
      if (rtt < low) low = rtt;
      if (rtt > high) high = rtt;
      mHAL_Log(8, "mHAL_rPing: ping() returned ok");
      mHAL_Log(8, "mHAL_rPing: Round Trip Time[%d] = %ld", i, rtt);
    } else {
      mHAL_Log(4, "mHAL_rPing: ping() returned error");
    }
    // The pause follows the last ping too, so three pings at interval 2 delay the answer by at
    // least six seconds.
    mLIB_Delay(r.interval * 1000);
  }
  mHAL_PingAnswer a;
  // Zero answers, which includes a count of 0, must leave here because the average below divides
  // by answered. The answer still has its default failed = true.
  if (answered == 0 || !Octets(r.address, a.address)) {
    AnswerPing(a);
    return;
  }
  if (answered == r.count) {
    mHAL_Log(8, "mHAL_rPing: numberPingsReturned is EQUAL to numberPingsSend");
  }
  a.failed = false;
  a.sent = static_cast<uint8_t>(r.count > 255 ? 255 : r.count);
  a.returned = static_cast<uint8_t>(answered > 255 ? 255 : answered);
  a.low = Tens(low);
  a.high = Tens(high);
  // Averages in milliseconds before scaling: 18 and 25 ms give 43 / 2 = 21, reported as 2.
  a.average = Tens(sum / answered);
  mHAL_Log(8, "mHAL_rPing: The host pinged is %d.%d.%d.%d", a.address[0], a.address[1],
           a.address[2], a.address[3]);
  mHAL_Log(8, "mHAL_rPing: In Tens of Milliseconds");
  mHAL_Log(8, "mHAL_rPing: Low RT Delay = %ld\t High RT delay = %ld Avg. Delay = %ld",
           static_cast<long>(a.low), static_cast<long>(a.high), static_cast<long>(a.average));
  AnswerPing(a);
}

void* tPing(void* arg) {
  pthread_setname_np(pthread_self(), "tPing");
  PingRequest r = *static_cast<PingRequest*>(arg);
  delete static_cast<PingRequest*>(arg);
  mHAL_init_setPM(0);
  mLIB_Delay(kPowerSaveDelayMs);
  RunPing(r);
  // Power save comes back before the flag is released; in the other order a new ping could switch
  // it off and have this thread switch it on again under it.
  mHAL_init_setPM(1);
  g_pingRunning.store(false);
  return nullptr;
}

void* tTraceroute(void* arg) {
  pthread_setname_np(pthread_self(), "tTraceroute");
  TraceRequest r = *static_cast<TraceRequest*>(arg);
  delete static_cast<TraceRequest*>(arg);
  mHAL_init_setPM(0);
  mLIB_Delay(kPowerSaveDelayMs);
  // The test in mHAL_startTraceroute is only an early exit: two requests can both pass it while
  // the first thread is still in its delay. This claim decides which one traces, and the loser
  // ends without an answer.
  if (!claimTrStartFlag(kHopServer)) {
    mHAL_Log(8, "tTraceroute: Traceroute is already exist");
    mHAL_init_setPM(1);
    return nullptr;
  }
  mHAL_Log(8, "tTraceroute: Start Traceroute");
  if (startTraceroute(r.address, nullptr, r.resolve, 0, 0, mHAL_hopResult,
                      g_traceDisplay.load()) == -1) {
    AnswerHop(mHAL_HopAnswer{}, "tTraceroute");
  }
  mHAL_init_setPM(1);
  setTrStartFlag(0);
  return nullptr;
}

// Ownership of request passes to the new thread on success; on failure it is deleted here. Either
// way the caller must not touch it after the call.
template <class R>
int Spawn(void* (*entry)(void*), R* request, int priority) {
  pthread_attr_t attr;
  mTSK_Init(&attr, priority, mTSK_FIFO, 0);
  const int r = mTSK_Spawn(nullptr, &attr, entry, request);
  pthread_attr_destroy(&attr);
  if (r != 0) delete request;
  return r;
}

}  // namespace

extern "C" {

void mHAL_SetProbeOps(const mHAL_ProbeOps* ops) {
  g_pingAnswer.store(ops != nullptr ? ops->pingAnswer : nullptr);
  g_hopAnswer.store(ops != nullptr ? ops->hopAnswer : nullptr);
}

void mHAL_GetProbeOps(mHAL_ProbeOps* ops) {
  if (ops == nullptr) return;
  ops->pingAnswer = g_pingAnswer.load();
  ops->hopAnswer = g_hopAnswer.load();
}

int mHAL_rPing(const char* address, int count, int interval) {
  const char* text = address != nullptr ? address : "";
  mHAL_Log(8, "mHAL_rPing: Remote Address = %s, cnt = %d, interval = %d", text, count, interval);
  // An address of 20 characters or more is refused rather than cut, since the copy below would
  // otherwise truncate it to a different host.
  if (text[0] == '\0' || strlen(text) >= kAddressSize) {
    AnswerPing(mHAL_PingAnswer{});
    return -1;
  }
  bool idle = false;
  if (!g_pingRunning.compare_exchange_strong(idle, true)) {
    mHAL_Log(4, "mHAL_rPing: a ping is already running");
    AnswerPing(mHAL_PingAnswer{});
    return -1;
  }
  auto* r = new PingRequest{};
  snprintf(r->address, sizeof r->address, "%s", text);
  // Negative values become 0. A count of 0 still starts the thread and returns 0; the failure
  // answer then comes from RunPing.
  r->count = count < 0 ? 0 : count;
  r->interval = interval < 0 ? 0 : interval;
  mHAL_Log(8, "mHAL_rPing: Spawning tPing with priority=%d", kPingPriority);
  if (Spawn(tPing, r, kPingPriority) != 0) {
    mHAL_Log(3, "mHAL_rPing: pthread_create(tPing) error");
    // tPing never ran, so nobody else would release the flag and later pings would be refused.
    g_pingRunning.store(false);
    AnswerPing(mHAL_PingAnswer{});
    return -1;
  }
  return 0;
}

int mHAL_PingRunning(void) { return g_pingRunning.load() ? 1 : 0; }

int mHAL_startTraceroute(const char* address, int flag) {
  // Any positive flag value blocks the start, not just kHopServer, whereas mHAL_stopTraceroute
  // cancels only when the flag equals kHopServer.
  if (getTrStartFlag() > 0) {
    mHAL_Log(8, "mHAL_startTraceroute: Traceroute is already exist");
    return 0;
  }
  auto* r = new TraceRequest{};
  snprintf(r->address, sizeof r->address, "%s", address != nullptr ? address : "");
  r->resolve = flag;
  mHAL_Log(8, "mHAL_startTraceroute: Spawning tTraceroute with priority=%d", kTracePriority);
  if (Spawn(tTraceroute, r, kTracePriority) != 0) {
    mHAL_Log(3, "mHAL_startTraceroute: pthread_create(tTraceroute) error");
    return -1;
  }
  return 0;
}

int mHAL_stopTraceroute(void) {
  if (getTrStartFlag() == kHopServer) {
    cancelTraceroute();
    mHAL_Log(8, "mHAL_stopTraceroute: Stop Traceroute");
  } else {
    mHAL_Log(8, "mHAL_stopTraceroute: Traceroute doesn`t exist");
  }
  return 0;
}

void mHAL_hopResult(int final, int hop, unsigned long address, unsigned short t1,
                    unsigned short t2, unsigned short t3, char* text) {
  mHAL_HopAnswer a;
  a.failed = false;
  a.hop = hop;
  a.status = final ? 1 : 2;
  // Takes the highest of the low 32 bits' bytes first: 0xC0A80105 becomes 192, 168, 1, 5.
  for (int i = 0; i < 4; ++i) a.address[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  const unsigned short t[3] = {t1, t2, t3};
  // A hop quicker than one millisecond arrives as 0 and is raised to 1, keeping to the answer's
  // range; 65535 passes unchanged.
  for (int i = 0; i < 3; ++i) a.times[i] = t[i] == 0 ? 1 : t[i];
  if (g_traceDisplay.load() > 3) {
    printf("%s", text != nullptr ? text : "");
    for (unsigned short v : a.times) printf("%4.0d ms ", v);
    printf(" %d.%d.%d.%d\n", a.address[0], a.address[1], a.address[2], a.address[3]);
  }
  AnswerHop(a, "mHAL_hopResult");
}

void mHAL_pgdebug(int on) {
  g_pingDisplay.store(on != 0 ? 1 : 0);
  printf(on != 0 ? " Turned on Ping display Debug.\n" : " Turned off Ping display Debug.\n");
}
void mHAL_Trdebug(int on) {
  g_traceDisplay.store(on != 0 ? 1 : 0);
  printf(on != 0 ? " Turned on traceroute display Debug.\n"
                 : " Turned off traceroute display Debug.\n");
}
int mHAL_pgdebugOn(void) { return g_pingDisplay.load(); }
int mHAL_TrdebugOn(void) { return g_traceDisplay.load(); }

}  // extern "C"
