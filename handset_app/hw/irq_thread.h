// A threaded interrupt handler: a thread that waits on a device beside a
// wake pipe, hands each readiness of the device to its handler, and backs
// off on the board clock, doubling up to a second, while the device keeps
// failing. A handle that is gone (closed, hung up) ends the thread.
#pragma once

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "handset_app/din/thread_tables.h"
#include "handset_app/hw/wake_pipe.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/os/os.h"

class HwIrqThread {
 public:
  using Nanos = plat::board::Nanos;
  static constexpr Nanos kBackoffFirst = 10 * plat::board::kMillis;
  static constexpr Nanos kBackoffMax = 1 * plat::board::kSeconds;

  // What a dispatch did.
  enum class Outcome {
    kHandled,  // the interrupt is taken: the back-off starts again
    kIdle,     // nothing was pending after all
    kFailed,   // the device failed: reported, then backed off
    kGone,     // the device failed for good: reported, the thread ends
    kStop,     // a stop came while the handler waited: the thread ends
  };

  struct Handler {
    Handler() = default;
    Handler(const char* name, int slot, int priority) : name(name), slot(slot), priority(priority) {}

    const char* name = "";
    int slot = 0;      // in the fatal-signal report
    int priority = 0;  // SCHED_FIFO
    size_t stack = 0;  // 0: the host's default
    short events = POLLIN;             // the readiness that dispatches
    short gone = POLLHUP | POLLNVAL;   // poll results that end the thread
    // First in the thread: the handle to wait on; below 0 ends the thread.
    std::function<int()> setup;
    std::function<Outcome(int fd)> dispatch;
    // A failed poll or dispatch, with its errno; `first` for the first
    // failure since the last interrupt handled.
    std::function<void(bool first, int err)> failed;
  };

  enum class Started { kYes, kRunning, kNoPipe, kNotPrepared, kNoThread };

  // Host minimum of a thread's stack, as for the kernel's tasks: the
  // handler's size is the handset's, and a defence raised on the thread
  // runs the host's logging.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr size_t kHostMinStack = 512 * 1024;
#else
  static constexpr size_t kHostMinStack = 128 * 1024;
#endif

  // Starts the thread unless it runs. `prepare` runs under the thread's
  // lock once the wake pipe is open; false from it starts nothing.
  Started Start(Handler h, const std::function<bool()>& prepare = nullptr) {
    std::lock_guard<std::mutex> lk(mu_);
    if (running_) return Started::kRunning;
    if (!wake_.Open()) return Started::kNoPipe;
    if (prepare && !prepare()) {
      wake_.Close();
      return Started::kNotPrepared;
    }
    h_ = std::move(h);
    stop_ = false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (h_.stack != 0) pthread_attr_setstacksize(&attr, std::max<size_t>(h_.stack, kHostMinStack));
    const int e = pthread_create(&thread_, &attr, &HwIrqThread::Entry, this);
    pthread_attr_destroy(&attr);
    if (e != 0) {
      wake_.Close();
      return Started::kNoThread;
    }
    plat::os::SetThreadScheduler(thread_, SCHED_FIFO, h_.priority);
    running_ = true;
    return Started::kYes;
  }

  // Asks the thread to stop and joins it; false when none ran.
  bool Stop() {
    pthread_t t;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (!running_) return false;
      stop_ = true;
      running_ = false;
      t = thread_;
      wake_.Wake();
    }
    cv_.notify_all();
    pthread_join(t, nullptr);
    wake_.Close();
    return true;
  }

  bool StopRequested() {
    std::lock_guard<std::mutex> lk(mu_);
    return stop_;
  }

  // Waits `d` of board time unless a stop is asked for; false on a stop.
  bool BackOff(Nanos d) {
    return WaitFor(d, [] { return false; });
  }

  // Runs `f` under the thread's lock and gives what it returns.
  template <typename F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> lk(mu_);
    return f();
  }
  // Runs `change` under the thread's lock and wakes the waits.
  template <typename F>
  void Change(F change) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      change();
    }
    cv_.notify_all();
  }
  // Waits until `done` (under the lock) or `d` of board time passes;
  // false on a stop.
  template <typename F>
  bool WaitFor(Nanos d, F done) {
    std::unique_lock<std::mutex> lk(mu_);
    plat::board::Clock::WaitUntil(cv_, lk, plat::board::Clock::Now() + d, [&] { return stop_ || done(); });
    return !stop_;
  }
  // Waits until `done` (under the lock), stop or not.
  template <typename F>
  void Wait(F done) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, done);
  }

 private:
  static void* Entry(void* self) {
    static_cast<HwIrqThread*>(self)->Run();
    return nullptr;
  }

  void Run() {
    prctl(PR_SET_NAME, h_.name, 0, 0, 0);
    ThreadTableSetNonRtk(h_.slot);
    const int fd = h_.setup ? h_.setup() : -1;
    if (fd < 0) return;
    Nanos backoff = kBackoffFirst;
    bool failing = false;
    while (!StopRequested()) {
      pollfd fds[2] = {{fd, h_.events, 0}, {wake_.ReadEnd(), POLLIN, 0}};
      const int r = plat_poll(fds, 2, -1);
      if (StopRequested()) break;
      if (r < 0 && errno == EINTR) continue;
      Outcome o;
      int err = errno;
      if (r < 1 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
        const bool gone = (r < 0 && errno == EBADF) || (r > 0 && (fds[0].revents & h_.gone));
        o = gone ? Outcome::kGone : Outcome::kFailed;
      } else if (!(fds[0].revents & h_.events)) {
        continue;
      } else {
        o = h_.dispatch(fd);
        err = errno;
      }
      switch (o) {
        case Outcome::kHandled:
          failing = false;
          backoff = kBackoffFirst;
          break;
        case Outcome::kIdle:
          break;
        case Outcome::kStop:
          return;
        case Outcome::kFailed:
        case Outcome::kGone:
          if (h_.failed) h_.failed(!failing, err);
          failing = true;
          if (o == Outcome::kGone || !BackOff(backoff)) return;
          backoff = std::min(backoff * 2, kBackoffMax);
          break;
      }
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool running_ = false;
  pthread_t thread_{};
  HwWakePipe wake_;
  Handler h_;
};
