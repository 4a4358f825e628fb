// GPIO line functions on the /dev/gpioint handle and the GPIO interrupt
// thread GPIOInt_IST.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/thread_tables.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/wake_pipe.h"
#include "handset_app/rtk/rtk.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/os/os.h"

namespace {

using plat::board::Clock;
using plat::board::Nanos;

using plat::devices::kGpioReadLevel;
// Drive A, drive B, enable, disable.
constexpr unsigned long kGpioControls[4] = {plat::devices::kGpioDriveLow, plat::devices::kGpioDriveHigh,
                                            plat::devices::kGpioEnableInterrupt,
                                            plat::devices::kGpioDisableInterrupt};

constexpr int kGpioThreadPriority = 91;
constexpr int kGpioThreadSlot = 11;  // in the fatal-signal report

// Back-off after a failed poll, in board time.
constexpr Nanos kBackoffFirst = 10 * plat::board::kMillis;
constexpr Nanos kBackoffMax = 1 * plat::board::kSeconds;
// How long the thread waits for HECI to take the pending lines before it
// looks at the device again.
constexpr Nanos kTakeWait = 1 * plat::board::kSeconds;

std::atomic<int> g_gpio{-1};

struct GpioThread {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool running = false;
  uint64_t reads = 0;  // pending-line words read so far
  pthread_t thread{};
  HwWakePipe wake;
};
GpioThread g_ist;

bool LineOk(uint32_t line) { return line < static_cast<uint32_t>(kHeciGpioLines); }

void Control(int which, uint32_t line) {
  if (!LineOk(line)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefControlLine[which]);
    return;
  }
  if (plat_ioctl(g_gpio.load(), kGpioControls[which], static_cast<unsigned long>(line)) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefControlFailed[which]);
  }
}

// Waits `d` of board time unless a stop is asked for; false on a stop.
bool BackOff(Nanos d) {
  std::unique_lock<std::mutex> lk(g_ist.mu);
  Clock::WaitUntil(g_ist.cv, lk, Clock::Now() + d, [] { return g_ist.stop; });
  return !g_ist.stop;
}

uint64_t Reads() {
  std::lock_guard<std::mutex> lk(g_ist.mu);
  return g_ist.reads;
}

// Waits until HECI read the pending lines after `seen` reads, or at most
// kTakeWait; false on a stop.
bool WaitTaken(uint64_t seen) {
  std::unique_lock<std::mutex> lk(g_ist.mu);
  Clock::WaitUntil(g_ist.cv, lk, Clock::Now() + kTakeWait,
                   [seen] { return g_ist.stop || g_ist.reads != seen; });
  return !g_ist.stop;
}

bool StopRequested() {
  std::lock_guard<std::mutex> lk(g_ist.mu);
  return g_ist.stop;
}

void* GPIOInt_IST(void*) {
  prctl(PR_SET_NAME, "GPIOInt_IST", 0, 0, 0);
  gpio_EnableInterrupt(kGpioLineReco2);
  ThreadTableSetNonRtk(kGpioThreadSlot);
  const int fd = g_gpio.load();
  Nanos backoff = kBackoffFirst;
  while (!StopRequested()) {
    pollfd fds[2] = {{fd, POLLIN | POLLPRI, 0}, {g_ist.wake.ReadEnd(), POLLIN, 0}};
    int r = plat_poll(fds, 2, -1);
    if (StopRequested()) break;
    if (r < 1 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      if (r < 0 && errno == EINTR) continue;
      din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefPoll);
      // A handle that is gone or at its end never recovers.
      if ((r < 0 && errno == EBADF) || (r > 0 && (fds[0].revents & (POLLHUP | POLLNVAL)))) break;
      if (!BackOff(backoff)) break;
      backoff = std::min(backoff * 2, kBackoffMax);
      continue;
    }
    backoff = kBackoffFirst;
    if (!(fds[0].revents & (POLLIN | POLLPRI))) continue;
    uint64_t seen = Reads();
    RtkSetEvent(Rtk06_3DetermineTaskNumber(PID_HECI), kHeciEventGpio);
    // The lines stay pending until HECI reads them: one post each time.
    if (!WaitTaken(seen)) break;
  }
  return nullptr;
}

}  // namespace

int gpio_Handle() { return g_gpio.load(); }

extern "C" {

uint8_t gpio_ReadLine(uint32_t line) {
  if (!LineOk(line)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefReadLine);
    return 0;
  }
  int r = plat_ioctl(g_gpio.load(), kGpioReadLevel, static_cast<unsigned long>(line));
  return r < 0 ? 0 : static_cast<uint8_t>(r);
}

void gpio_DriveLineA(uint32_t line) { Control(0, line); }
void gpio_DriveLineB(uint32_t line) { Control(1, line); }
void gpio_EnableInterrupt(uint32_t line) { Control(2, line); }
void gpio_DisableInterrupt(uint32_t line) { Control(3, line); }

uint32_t gpio_ReadInterruptStatus(void) {
  uint8_t b[plat::devices::kGpioPendingSize] = {};
  ssize_t n = plat_read(g_gpio.load(), b, sizeof b);
  {
    std::lock_guard<std::mutex> lk(g_ist.mu);
    ++g_ist.reads;
  }
  g_ist.cv.notify_all();
  if (n != static_cast<ssize_t>(sizeof b)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kGpioDefStatusRead);
    return 0;
  }
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

int gpio_IsLine30High(void) { return gpio_ReadLine(kGpioLineReco2) != 0 ? 1 : 0; }

int gpio_StartInterruptThread(void) {
  std::lock_guard<std::mutex> lk(g_ist.mu);
  if (g_ist.running) return 0;
  int fd = plat_open("/dev/gpioint", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefOpen);
    return 0;
  }
  if (!g_ist.wake.Open()) {
    plat_close(fd);
    din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefThread);
    return 0;
  }
  g_gpio.store(fd);
  g_ist.stop = false;
  // The host's default stack: the board's 4096 bytes are below its least.
  int rc = pthread_create(&g_ist.thread, nullptr, GPIOInt_IST, nullptr);
  if (rc != 0) {
    g_ist.wake.Close();
    din3_0GeneralDefense(DIN3_BLOCKING, kGpioDefThread);
    return 0;  // the handle stays for the line functions
  }
  plat::os::SetThreadScheduler(g_ist.thread, SCHED_FIFO, kGpioThreadPriority);
  g_ist.running = true;
  return 0;
}

}  // extern "C"

void gpio_StopInterruptThread() {
  pthread_t t{};
  bool join = false;
  {
    std::lock_guard<std::mutex> lk(g_ist.mu);
    if (g_ist.running) {
      g_ist.stop = true;
      g_ist.running = false;
      t = g_ist.thread;
      join = true;
      g_ist.wake.Wake();
    }
  }
  if (join) {
    g_ist.cv.notify_all();
    pthread_join(t, nullptr);
    g_ist.wake.Close();
  }
  int fd = g_gpio.exchange(-1);
  if (fd >= 0) plat_close(fd);
}
