// The scheduling seam: requests recorded, applied only when real-time is
// allowed.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_fixture.h"

namespace {

using os_test::OsTest;

// Gives the VmLck figure of /proc/self/status, or -1 when there is no such line. substr(6) skips
// "VmLck:", and stol passes over the blanks and stops before the unit, so "VmLck:  0 kB" gives 0.
long LockedKilobytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

using SchedTest = OsTest;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnMalloc = false;  // the sanitizer's allocator has no arenas
#else
constexpr bool kOwnMalloc = true;
#endif

// The allocator's arenas ("heaps" in its report).
int MallocArenas() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (f == nullptr) return -1;
  malloc_info(0, f);
  // The stream has to be closed before text is read: closing flushes it and sets the final pointer
  // and size. The buffer then belongs to the caller, hence the free below.
  std::fclose(f);
  int n = 0;
  // The ++p steps off the match just counted, as strstr would otherwise find the same one forever.
  for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p) ++n;
  std::free(text);
  return n;
}

TEST_F(SchedTest, RequestsAreRecordedNotApplied) {
  ASSERT_FALSE(plat::os::RealtimeAllowed());
  std::thread t([] {
    pthread_setname_np(pthread_self(), "audio");
    EXPECT_EQ(plat::os::SetThreadScheduler(pthread_self(), SCHED_FIFO, 60), 0);
    int policy = -1;
    sched_param p{};
    // The request returned 0 as if granted, so the policy is read back from the system to show
    // that it didn't change.
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &p), 0);
    EXPECT_EQ(policy, SCHED_OTHER);
  });
  t.join();
  pthread_setname_np(pthread_self(), "sched-main");
  // Another thread's request carries that thread's name.
  std::mutex mu;
  std::condition_variable cv;
  bool named = false, done = false;
  std::thread pmu([&] {
    pthread_setname_np(pthread_self(), "pmu");
    std::unique_lock<std::mutex> lk(mu);
    named = true;
    cv.notify_all();
    cv.wait(lk, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> lk(mu);
    // Waits until the thread has named itself, as a request made earlier could be recorded under
    // the name it inherited. The thread then stays blocked until done is set, which keeps its
    // native handle valid for the request.
    cv.wait(lk, [&] { return named; });
  }
  EXPECT_EQ(plat::os::SetThreadScheduler(pmu.native_handle(), SCHED_FIFO, 70), 0);
  {
    std::lock_guard<std::mutex> lk(mu);
    done = true;
  }
  cv.notify_all();
  pmu.join();
  EXPECT_EQ(plat::os::SetProcessScheduler(SCHED_RR, 30), 0);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
  EXPECT_EQ(plat::os::LockAllMemory(MCL_CURRENT | MCL_FUTURE), 0);
  EXPECT_EQ(LockedKilobytes(), 0);

  auto all = plat::os::SchedRequests();
  ASSERT_GE(all.size(), 4u);
  // The record can already hold requests made before this test, so the last four entries are
  // compared and not the whole list.
  const plat::os::SchedRequest* r = &all[all.size() - 4];
  struct Want {
    const char* what;
    const char* thread;
    int policy;
    int priority;
  } want[] = {{"thread", "audio", SCHED_FIFO, 60},
              {"thread", "pmu", SCHED_FIFO, 70},
              {"process", "sched-main", SCHED_RR, 30},
              {"mlockall", "sched-main", 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].what, want[i].what) << i;
    EXPECT_EQ(r[i].thread, want[i].thread) << i;
    EXPECT_EQ(r[i].policy, want[i].policy) << i;
    EXPECT_EQ(r[i].priority, want[i].priority) << i;
    EXPECT_FALSE(r[i].applied) << i;
  }
}

TEST_F(SchedTest, BadRequestsFailLikeTheSystemCalls) {
  // Linux takes priorities 1 to 99 for SCHED_FIFO and SCHED_RR and 0 for SCHED_OTHER, so the first
  // three pairs are out of range; the last one names no policy.
  struct Case {
    int policy;
    int priority;
  } cases[] = {{SCHED_FIFO, 0}, {SCHED_RR, 100}, {SCHED_OTHER, 5}, {12345, 0}};
  for (const auto& c : cases) {
    // Cleared before each call, so that an EINVAL left by the one before can't pass for this
    // one's.
    errno = 0;
    EXPECT_EQ(plat::os::SetProcessScheduler(c.policy, c.priority), -1) << c.policy;
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(plat::os::SetThreadScheduler(pthread_self(), c.policy, c.priority), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  for (int flags : {0, 0x100}) {
    errno = 0;
    EXPECT_EQ(plat::os::LockAllMemory(flags), -1);
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST_F(SchedTest, AllowedRequestsAreApplied) {
  plat::os::SetRealtimeAllowed(true);
  // A time-sharing policy: applied for real, with no effect on the host.
  EXPECT_EQ(plat::os::SetThreadScheduler(pthread_self(), SCHED_OTHER, 0), 0);
  auto all = plat::os::SchedRequests();
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(all.back().applied);
}

TEST_F(SchedTest, RecordIsBounded) {
  // The priorities run through 1 to 99 over and over. 1100 requests are 76 more than the 1024
  // kept, and the last one, i = 1099, has priority 1 + 10 = 11; finding it at the end shows that
  // the newest requests stay when the record is full.
  for (int i = 0; i < 1100; ++i) plat::os::SetProcessScheduler(SCHED_FIFO, 1 + i % 99);
  auto all = plat::os::SchedRequests();
  ASSERT_EQ(all.size(), 1024u);
  EXPECT_EQ(all.back().priority, 1 + 1099 % 99);
}

TEST(MallocArenaTest, ThreadsStartedAfterTheCapShareTheArenas) {
  if (!kOwnMalloc) GTEST_SKIP() << "sanitizer allocator";
  EXPECT_EQ(plat::os::LimitMallocArenas(0), -1);
  const int before = MallocArenas();
  ASSERT_GE(before, 1);
  // The cap equals the number of arenas that exist now, so one more arena in the count at the end
  // means that the cap didn't hold.
  ASSERT_EQ(plat::os::LimitMallocArenas(before), 0);
  // Threads that all allocate at once, each of which would otherwise
  // take an arena of its own.
  constexpr int kThreads = 8;
  std::mutex mu;
  std::condition_variable cv;
  // Counts the threads that have allocated and never goes down, so the wait below ends for all of
  // them once it reaches 8. Until then each keeps its block and stays alive; a thread that ended
  // early could leave its arena to the next, and the test would prove nothing.
  int holding = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      void* p = std::malloc(256);
      std::unique_lock<std::mutex> lk(mu);
      ++holding;
      cv.notify_all();
      cv.wait(lk, [&] { return holding == kThreads; });
      lk.unlock();
      std::free(p);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(MallocArenas(), before);
}

}  // namespace
