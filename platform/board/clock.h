// The board's one clock source: real monotonic time, or a virtual clock
// that tests step. Kernel timers, jiffies, the call manager's timers, the
// DSP's frames and every sleep that waits on a timer read it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace plat::board {

using Nanos = int64_t;  // board time: nanoseconds since the board started

constexpr Nanos kMillis = 1000000;
constexpr Nanos kSeconds = 1000000000;

class Clock {
 public:
  static Nanos Now();

  // Switches to virtual time, frozen at the current board time until
  // Advance steps it; false switches back to real time (continuing from
  // the virtual time reached).
  static void SetVirtual(bool on);
  static bool IsVirtual();

  // Virtual mode only: moves time forward by d. Timers that fall due fire
  // in time order, each seeing Now() equal to its deadline, and Advance
  // returns once their callbacks have run. Sleepers whose deadline passed
  // are woken.
  // Advance and SetVirtual wake WaitUntil callers under their own mutexes:
  // do not call them holding a mutex that a WaitUntil caller waits with.
  static void Advance(Nanos d);

  static void SleepFor(Nanos d);
  static void SleepUntil(Nanos deadline);

  // Waits on cv (lock held) until pred() or the board deadline. Returns
  // pred()'s value at the end, like condition_variable::wait_until.
  static bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                        Nanos deadline, const std::function<bool()>& pred);

  // The number of threads now inside a timed wait (WaitUntil, SleepFor,
  // SleepUntil) whose deadline is still ahead: a test knows from it that a
  // thread has blocked and waits for board time to pass (a thread whose
  // deadline came, still on its way out, is not counted).
  static size_t Waiters();
};

// One-shot callbacks at a board time, run on the board's timer thread
// (never in the caller's stack).
using TimerHandle = uint64_t;
TimerHandle ScheduleAt(Nanos when, std::function<void()> fn);
TimerHandle ScheduleAfter(Nanos delay, std::function<void()> fn);
// True when the timer was still pending. A callback that is already
// running is waited for unless Cancel is called from that callback.
bool Cancel(TimerHandle h);

}  // namespace plat::board
