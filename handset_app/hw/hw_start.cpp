#include "handset_app/hw/hw_start.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/thread_tables.h"
#include "handset_app/files/fss.h"
#include "handset_app/hw/hw_defence.h"
#include "handset_app/hw/wake_pipe.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/os/os.h"

std::atomic<uint16_t> gv_hw_StartRequestId{0};
std::atomic<uint8_t> gv_hw_NormalStart{0};
std::atomic<uint8_t> gv_hw_BacklightOn{0};
std::atomic<uint8_t> gv_hw_HeciTaskNumber{0};
std::atomic<int> gv_hw_BoardRevision{0};

namespace {

using plat::board::Clock;
using plat::board::Nanos;

constexpr unsigned long kPmuArmNotify = 0x508a;
constexpr int kPmuThreadPriority = 93;
constexpr int kPmuThreadSlot = 1;  // in the fatal-signal report
constexpr uint8_t kPmuEventBit = 0;

// Back-off of pmu_IST after a failed poll, in board time.
constexpr Nanos kBackoffFirst = 10 * plat::board::kMillis;
constexpr Nanos kBackoffMax = 1 * plat::board::kSeconds;

constexpr int kRevisionSamples = 5;
constexpr Nanos kRevisionSampleGap = 500 * 1000;  // 500 us
// Upper average of levels 1 to 4; above the last one is level 5.
constexpr unsigned kRevisionBounds[] = {31, 78, 131, 184};

// Kernel mutexes created taken: they serve as two-state semaphores.
constexpr bool CreatedTaken(int n) { return n == 3 || (n >= 5 && n <= 20) || n == 23 || n == 24; }
constexpr int kKernelMutexes = 27;  // 27 to 31 are never created

std::atomic<int> g_pmu{-1};

struct PmuThread {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool running = false;
  pthread_t thread{};
  HwWakePipe wake;  // the stop request wakes the poll through it
};
PmuThread g_ist;

bool StopRequested() {
  std::lock_guard<std::mutex> lk(g_ist.mu);
  return g_ist.stop;
}

// Waits `d` of board time unless a stop is asked for; false on a stop.
bool BackOff(Nanos d) {
  std::unique_lock<std::mutex> lk(g_ist.mu);
  Clock::WaitUntil(g_ist.cv, lk, Clock::Now() + d, [] { return g_ist.stop; });
  return !g_ist.stop;
}

void* pmu_IST(void*) {
  prctl(PR_SET_NAME, "pmu_IST", 0, 0, 0);
  ThreadTableSetNonRtk(kPmuThreadSlot);
  const int fd = g_pmu.load();
  // Each arm takes the notification it follows, so one interrupt is
  // forwarded once.
  if (plat_ioctl(fd, kPmuArmNotify, 0) < 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefPmuArm);
  Nanos backoff = kBackoffFirst;
  while (!StopRequested()) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_ist.wake.ReadEnd(), POLLIN, 0}};
    int r = plat_poll(fds, 2, -1);
    if (StopRequested()) break;
    if (r < 1 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      if (r < 0 && errno == EINTR) continue;
      din3_0GeneralDefense(DIN3_BLOCKING, kHwDefPmuPoll);
      // A handle that is gone or at its end never recovers.
      if ((r < 0 && errno == EBADF) || (r > 0 && (fds[0].revents & (POLLHUP | POLLNVAL)))) break;
      if (!BackOff(backoff)) break;
      backoff = std::min(backoff * 2, kBackoffMax);
      continue;
    }
    backoff = kBackoffFirst;
    if (!(fds[0].revents & POLLIN)) continue;
    if (plat_ioctl(fd, kPmuArmNotify, 0) < 0) {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefPmuArm);
      // Without a new arm the notification stays: do not forward it again
      // at once.
      if (!BackOff(backoff)) break;
    }
    // Before the environment's power-on sequence nobody takes interrupts.
    uint8_t task = gv_hw_HeciTaskNumber.load();
    if (task != 0) RtkSetEvent(task, kPmuEventBit);
  }
  return nullptr;
}

}  // namespace

int pmu_Handle() { return g_pmu.load(); }


extern "C" {

void hw_SetStartFlags(void) {
  gv_hw_StartRequestId.store(HARI_ENV_INIT_ON_REQ);
  gv_hw_NormalStart.store(1);
  gv_hw_BacklightOn.store(1);
}

int pmu_StartInterruptThread(void) {
  std::lock_guard<std::mutex> lk(g_ist.mu);
  if (g_ist.running) return 0;
  if (!g_ist.wake.Open()) {
    din3_0GeneralDefense(DIN3_BLOCKING, kHwDefThread);
    return 0;
  }
  // The handle is open before anyone can ask for a register.
  int fd = plat_open("/dev/pmu", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    g_ist.wake.Close();
    din3_0GeneralDefense(DIN3_BLOCKING, kHwDefPmuOpen);
    return 0;  // no thread: nothing to wait on
  }
  g_pmu.store(fd);
  g_ist.stop = false;
  if (pthread_create(&g_ist.thread, nullptr, pmu_IST, nullptr) != 0) {
    plat_close(g_pmu.exchange(-1));
    g_ist.wake.Close();
    din3_0GeneralDefense(DIN3_BLOCKING, kHwDefThread);
    return 0;
  }
  plat::os::SetThreadScheduler(g_ist.thread, SCHED_FIFO, kPmuThreadPriority);
  g_ist.running = true;
  return 0;
}

void hw_ReadBoardRevision(void) {
  int fd = plat_open("/dev/auxadc5", O_RDONLY | O_CLOEXEC);
  if (fd < 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefAdcOpen);
  uint16_t sum = 0;  // wraps at 65536
  uint16_t sample = 0;
  for (int i = 0; i < kRevisionSamples; ++i) {
    uint8_t b[2];
    if (plat_read(fd, b, sizeof b) == static_cast<ssize_t>(sizeof b)) {
      sample = static_cast<uint16_t>(b[0] << 8 | b[1]);
    } else {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHwDefAdcRead);  // the last sample stands
    }
    sum = static_cast<uint16_t>(sum + sample);
    Clock::SleepFor(kRevisionSampleGap);
  }
  unsigned average = sum / kRevisionSamples;
  int level = 1;
  for (unsigned bound : kRevisionBounds) {
    if (average <= bound) break;
    ++level;
  }
  if (fd >= 0) plat_close(fd);
  gv_hw_BoardRevision.store(level);
  std::printf("HW PCS%02d\n", level);
  std::fflush(stdout);
}

void hw_InitKernelMutexes(void) {
  for (int n = 0; n < kKernelMutexes; ++n) RtkInitMutex(static_cast<uint8_t>(n), CreatedTaken(n) ? 0 : 1);
  static const FssStartRecord record = {25, 1, 26, 4};
  Fs00_00FileSystemInit(&record);
}

void rtk_ReportKernelError(uint8_t severity, uint32_t code) {
  din3_0GeneralDefense(severity, hw_KernelErrorDefence(code));
}

void din2_2EnableInterrupt(uint16_t source, int) {
  printf("Warning: %s called with 0x%x\n", "din2_2EnableInterrupt", source);
}

void hw_NoOp(...) {}

}  // extern "C"

void pmu_StopInterruptThread() {
  pthread_t t;
  {
    std::lock_guard<std::mutex> lk(g_ist.mu);
    if (!g_ist.running) return;
    g_ist.stop = true;
    g_ist.running = false;
    t = g_ist.thread;
    g_ist.wake.Wake();
  }
  g_ist.cv.notify_all();
  pthread_join(t, nullptr);
  g_ist.wake.Close();
  int fd = g_pmu.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
