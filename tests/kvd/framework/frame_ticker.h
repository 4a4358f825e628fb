// The audio interrupt's frame entry, run 10 ms of board time apart on a
// thread of the test's own.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "platform/board/clock.h"
#include "platform/kernel/ktasklet.h"

namespace kvd_test {

class Ticker {
 public:
  void Start() {
    stop_ = false;
    thread_ = std::thread([this] {
      while (!stop_) {
        plat::board::Clock::Advance(10 * plat::board::kMillis);
        lhapiProcessEntrySync();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    tasklet_kill(&KNL_gTasklet);
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kvd_test
