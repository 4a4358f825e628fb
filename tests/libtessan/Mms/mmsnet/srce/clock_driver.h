// Runs the board clock virtually and steps it while a thread of the test
// sleeps on it, so that waits of seconds pass in milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/board/clock.h"

namespace mmsnet_testing {

class ClockDriver {
 public:
  explicit ClockDriver(plat::board::Nanos step = 50 * plat::board::kMillis) : step_(step) {
    plat::board::Clock::SetVirtual(true);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (plat::board::Clock::Waiters() > 0) plat::board::Clock::Advance(step_);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~ClockDriver() {
    stop_.store(true);
    thread_.join();
    plat::board::Clock::SetVirtual(false);
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

 private:
  plat::board::Nanos step_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace mmsnet_testing
