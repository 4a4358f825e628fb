// Host name, time of day, scheduling and module seams: emulated effects,
// and the host's own state unchanged.
#include <sched.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os_fixture.h"

namespace {

using os_test::OsTest;

// Exercises the emulated host name, clock, scheduling requests and module commands, and checks
// after the calls that the real host state has not moved. Name and clock persist in files under
// the current root folder, so tests read those files or switch roots to see what was stored.
// Scheduling calls are checked through the list of recorded requests, and module calls through
// loader callbacks that a test installs.
std::string HostName() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

// The 80-byte buffer holds the longest accepted name, 64 bytes, plus its terminator.
std::string EmulatedName() {
  char buf[80] = {};
  EXPECT_EQ(plat::os::GetHostName(buf, sizeof buf), 0);
  return buf;
}

using HostNameTest = OsTest;

TEST_F(HostNameTest, RoundTripLeavesTheHostNameAlone) {
  const std::string host_before = HostName();
  EXPECT_EQ(EmulatedName(), "localhost");  // never set
  ASSERT_EQ(plat::os::SetHostName("ward-3-handset", 14), 0);
  EXPECT_EQ(EmulatedName(), "ward-3-handset");
  // The file holds the name as one line; the newline is not part of what GetHostName returns.
  EXPECT_EQ(Read(Host("/etc/hostname")), "ward-3-handset\n");
  // Only len bytes count, as with sethostname.
  ASSERT_EQ(plat::os::SetHostName("abcdef", 3), 0);
  EXPECT_EQ(EmulatedName(), "abc");
  EXPECT_EQ(HostName(), host_before);
}

TEST_F(HostNameTest, BadArgumentsAreRefused) {
  const std::string longest(64, 'h');
  const std::string too_long(65, 'h');
  // The refused cases are a null name, 65 bytes where 64 is the limit, and a newline, which would
  // split the one-line file.
  struct Case {
    const char* name;
    size_t len;
    int err;
  } cases[] = {
      {nullptr, 4, EFAULT},
      {too_long.c_str(), too_long.size(), ENAMETOOLONG},
      {"two\nlines", 9, EINVAL},
  };
  ASSERT_EQ(plat::os::SetHostName("kept", 4), 0);
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(plat::os::SetHostName(c.name, c.len), -1) << c.len;
    EXPECT_EQ(errno, c.err) << c.len;
  }
  EXPECT_EQ(EmulatedName(), "kept");
  ASSERT_EQ(plat::os::SetHostName(longest.c_str(), longest.size()), 0);
  EXPECT_EQ(EmulatedName(), longest);

  char small[8];
  errno = 0;
  EXPECT_EQ(plat::os::GetHostName(small, sizeof small), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // A short buffer gives an error and still a terminated prefix: seven of the 64 letters in eight
  // bytes.
  EXPECT_EQ(std::string(small), "hhhhhhh");
  errno = 0;
  EXPECT_EQ(plat::os::GetHostName(nullptr, 10), -1);
  EXPECT_EQ(errno, EFAULT);
}

int64_t HostRealtimeSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

// Also checks that the microseconds stay within 0 to 999999, so adding an offset must carry into
// the seconds.
int64_t EmulatedSeconds() {
  timeval tv{};
  EXPECT_EQ(plat::os::GetTimeOfDay(&tv), 0);
  EXPECT_GE(tv.tv_usec, 0);
  EXPECT_LT(tv.tv_usec, 1000000);
  return tv.tv_sec;
}

// A root folder whose /etc, /board or /tmp was replaced by a link to a host
// folder: preparing it, naming the host and setting the clock change
// nothing there.
TEST_F(OsTest, PlantedLinksLeaveHostFoldersAlone) {
  const std::string outside = dir_ + "/outside";
  // /etc holds the name and /board the clock file. /tmp holds neither, so with it linked both
  // setters must succeed while MakeLayout still fails.
  for (const char* dir : {"/etc", "/board", "/tmp"}) {
    std::filesystem::remove_all(outside);
    ASSERT_TRUE(std::filesystem::create_directory(outside));
    ASSERT_EQ(chmod(outside.c_str(), 0755), 0);
    Write(outside + "/hostname", "host\n");
    Write(outside + "/timeofday", "0\n");
    std::filesystem::remove_all(Host(dir));
    // symlink fails on an existing path, so the real folder has to be removed first.
    ASSERT_EQ(symlink(outside.c_str(), Host(dir).c_str()), 0) << dir;
    std::string err;
    EXPECT_FALSE(plat::fs::MakeLayout(&err)) << dir;
    const std::string d = dir;
    EXPECT_EQ(plat::os::SetHostName("handset", 7) != 0, d == "/etc") << dir;
    const timeval when{1000000000, 0};
    EXPECT_EQ(plat::os::SetTimeOfDay(&when) != 0, d == "/board") << dir;
    struct stat st {};
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    // Shows that preparing the layout did not change the mode of the folder behind the link.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
    EXPECT_EQ(Read(outside + "/hostname"), "host\n") << dir;
    EXPECT_EQ(Read(outside + "/timeofday"), "0\n") << dir;
    size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(outside); it != std::filesystem::directory_iterator(); ++it)
      ++entries;
    EXPECT_EQ(entries, 2u) << dir;
    ASSERT_EQ(unlink(Host(dir).c_str()), 0);
    // The layout must be whole again here, or the next round would fail because of the previous
    // link and not its own.
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  }
}

using TimeOfDayTest = OsTest;

TEST_F(TimeOfDayTest, RoundTripLeavesTheHostClockAlone) {
  const int64_t host_before = HostRealtimeSeconds();
  EXPECT_NEAR(EmulatedSeconds(), host_before, 5);  // no offset yet
  const timeval when{1000000000, 500000};           // 2001-09-09
  ASSERT_EQ(plat::os::SetTimeOfDay(&when), 0);
  EXPECT_NEAR(EmulatedSeconds(), 1000000000, 5);
  const int64_t host_after = HostRealtimeSeconds();
  EXPECT_GE(host_after, host_before);
  // Had the host clock been set to 2001, the difference would be hugely negative and the check
  // above would fail; this one catches a jump forward.
  EXPECT_LT(host_after - host_before, 60);
  // One file, no temporary left beside it.
  std::vector<std::string> board;
  for (auto& e : std::filesystem::directory_iterator(Host("/board")))
    board.push_back(e.path().filename());
  EXPECT_EQ(board, std::vector<std::string>{"timeofday"});
}

TEST_F(TimeOfDayTest, OffsetIsKeptPerRootFolder) {
  const timeval when{2000000000, 0};  // 2033
  ASSERT_EQ(plat::os::SetTimeOfDay(&when), 0);
  const std::string first = plat::fs::Root();

  // A second root folder has its own clock, read from its file at first use.
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/other", &err)) << err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  // The file holds a signed offset from the host clock in microseconds: -3600000000 is -3600
  // seconds.
  Write(Host("/board/timeofday"), "-3600000000\n");  // an hour behind the host
  EXPECT_NEAR(EmulatedSeconds(), HostRealtimeSeconds() - 3600, 5);

  // Back to the first: its offset comes from its file again.
  ASSERT_TRUE(plat::fs::SetRoot(first, &err)) << err;
  EXPECT_NEAR(EmulatedSeconds(), 2000000000, 5);
}

TEST_F(TimeOfDayTest, BadArgumentsAreRefused) {
  // One past the largest microsecond value, a negative microsecond value, and a time before the
  // epoch.
  const timeval bad[] = {{0, 1000000}, {0, -1}, {-1, 0}};
  for (const auto& tv : bad) {
    errno = 0;
    EXPECT_EQ(plat::os::SetTimeOfDay(&tv), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  EXPECT_EQ(plat::os::SetTimeOfDay(nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  errno = 0;
  EXPECT_EQ(plat::os::GetTimeOfDay(nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  // Refused calls must not create the offset file.
  EXPECT_FALSE(Exists(Host("/board/timeofday")));
}

// ---- scheduling ----

long LockedKilobytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The number follows the six characters of "VmLck:"; stol skips the blanks before it and stops
  // at the unit.
  while (std::getline(in, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

using SchedTest = OsTest;

TEST_F(SchedTest, RequestsAreRecordedNotApplied) {
  ASSERT_FALSE(plat::os::RealtimeAllowed());
  // This thread has ended before the record is read, so its name must have been taken when the
  // request was made.
  std::thread t([] {
    pthread_setname_np(pthread_self(), "audio");
    EXPECT_EQ(plat::os::SetThreadScheduler(pthread_self(), SCHED_FIFO, 60), 0);
    int policy = -1;
    sched_param p{};
    // Asks the kernel for the policy in force, which must not have become SCHED_FIFO.
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &p), 0);
    EXPECT_EQ(policy, SCHED_OTHER);
  });
  t.join();
  // The process and memory requests below are made from this thread and are expected under this
  // name.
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
    // Keeps the thread alive, so its handle stays valid while the main thread makes a request for
    // it.
    cv.wait(lk, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> lk(mu);
    // A new thread starts with its creator's name on Linux; without this wait the request could be
    // recorded as "sched-main".
    cv.wait(lk, [&] { return named; });
  }
  EXPECT_EQ(plat::os::SetThreadScheduler(pmu.native_handle(), SCHED_FIFO, 70), 0);
  {
    std::lock_guard<std::mutex> lk(mu);
    // Changed under the mutex, so the thread cannot miss the wake between testing done and going
    // to sleep.
    done = true;
  }
  cv.notify_all();
  pmu.join();
  EXPECT_EQ(plat::os::SetProcessScheduler(SCHED_RR, 30), 0);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
  EXPECT_EQ(plat::os::LockAllMemory(MCL_CURRENT | MCL_FUTURE), 0);
  EXPECT_EQ(LockedKilobytes(), 0);

  auto all = plat::os::SchedRequests();
  // Earlier tests in the same process may have left requests, so only the last four are compared,
  // oldest first.
  ASSERT_GE(all.size(), 4u);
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
  // Real-time priorities run from 1 to 99, so 0 and 100 lie just outside. SCHED_OTHER accepts only
  // 0, and the last case is no known policy.
  struct Case {
    int policy;
    int priority;
  } cases[] = {{SCHED_FIFO, 0}, {SCHED_RR, 100}, {SCHED_OTHER, 5}, {12345, 0}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(plat::os::SetProcessScheduler(c.policy, c.priority), -1) << c.policy;
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    // Reports through -1 and errno, unlike pthread_setschedparam, which returns the error number
    // itself.
    EXPECT_EQ(plat::os::SetThreadScheduler(pthread_self(), c.policy, c.priority), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  // No flag at all, then a bit that is no known flag.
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
  // The priority cycles through 1 to 99, so each request is valid and gets recorded.
  for (int i = 0; i < 1100; ++i) plat::os::SetProcessScheduler(SCHED_FIFO, 1 + i % 99);
  auto all = plat::os::SchedRequests();
  ASSERT_EQ(all.size(), 1024u);
  // The newest entry must survive: 1099 % 99 is 10, so priority 11. Dropping new entries once an
  // initially empty record was full would leave 34, from request 1023.
  EXPECT_EQ(all.back().priority, 1 + 1099 % 99);
}

// ---- modules ----

using ModuleTest = OsTest;

TEST_F(ModuleTest, WithoutLoaderModulesAreUnavailable) {
  // Module calls return the negative error number directly, while RunCommand turns a failure into
  // exit status 1 and a message on stderr.
  EXPECT_EQ(plat::os::ModuleLoad("kvd"), -ENOSYS);
  EXPECT_EQ(plat::os::ModuleUnload("kvd"), -ENOSYS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::os::RunCommand("insmod /home/kvd.ko"), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("insmod: can't insert '/home/kvd.ko'"), std::string::npos) << err;
}

TEST_F(ModuleTest, CallsReachTheLoader) {
  std::vector<std::pair<std::string, std::string>> loads;
  std::vector<std::string> unloads;
  plat::os::SetModuleLoader(
      [&](const std::string& name, const std::string& args) {
        // A second load of a name is refused before it is recorded, so loads lists successful
        // loads only.
        for (auto& l : loads)
          if (l.first == name) return -EEXIST;
        loads.emplace_back(name, args);
        return 0;
      },
      [&](const std::string& name) {
        // Recorded before the result is chosen, so failed unloads are listed too.
        unloads.push_back(name);
        return name == "kvd" ? 0 : -ENOENT;
      });
  EXPECT_EQ(plat::os::ModuleLoad("kvd", "debug=1"), 0);
  EXPECT_EQ(plat::os::ModuleLoad("kvd"), -EEXIST);
  // The module name comes from the file name: folder, "lib" prefix and ".so" suffix are dropped,
  // leaving "chimora". The remaining words arrive as one argument string.
  EXPECT_EQ(plat::os::RunCommand("insmod /home/libchimora.so tones=8 voices=4"), 0);
  testing::internal::CaptureStderr();
  // "kvd.ko" also becomes "kvd", which is already loaded; the loader's -EEXIST shows up as "File
  // exists".
  EXPECT_EQ(plat::os::RunCommand("insmod kvd.ko"), 1);
  EXPECT_EQ(plat::os::RunCommand("rmmod kvd"), 0);
  // The callback accepts only "kvd", so this fails although chimora was loaded, which exercises
  // the rmmod message.
  EXPECT_EQ(plat::os::RunCommand("rmmod chimora"), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("File exists"), std::string::npos) << err;
  EXPECT_NE(err.find("rmmod: can't unload module 'chimora'"), std::string::npos) << err;
  EXPECT_EQ(loads, (std::vector<std::pair<std::string, std::string>>{
                       {"kvd", "debug=1"}, {"chimora", "tones=8 voices=4"}}));
  EXPECT_EQ(unloads, (std::vector<std::string>{"kvd", "chimora"}));
}

}  // namespace
