// A small kernel that records what the look engine sends to the handler
// processes HAU (0), CYC (2), ENV (3) and HSC (11), over the screen
// fixture; the test thread plays the MMI and calls the look functions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/kernel_tables.h"

namespace look_testing {

struct SentMessage {
  uint8_t receiver;
  uint16_t id;
  std::vector<uint8_t> params;  // the bytes after the 8-byte header
};

class SentRecorderFixture : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    Self() = nullptr;
    ScreenFixture::TearDown();
  }

  // What was sent, once `n` messages arrived (bounded real-time wait).
  std::vector<SentMessage> Sent(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(5), [&] { return sent_.size() >= n; });
    return sent_;
  }
  // Nothing more than `n` arrives within a short wait.
  bool SentOnly(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::milliseconds(50), [&] { return sent_.size() > n; });
    return sent_.size() == n;
  }
  void ClearSent() {
    std::lock_guard<std::mutex> lk(mu_);
    sent_.clear();
  }

 private:
  static SentRecorderFixture*& Self() {
    static SentRecorderFixture* self = nullptr;
    return self;
  }
  static int Record(RtkReceived* r) {
    if (r->kind != kRtkReceivedMessage) return 0;
    const RtkMessage* m = r->message;
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    SentRecorderFixture* self = Self();
    if (self == nullptr) return 0;
    std::lock_guard<std::mutex> lk(self->mu_);
    self->sent_.push_back(
        {RtkPidOf(m->rx), m->op, std::vector<uint8_t>(b + sizeof(RtkMessage), b + m->length)});
    self->cv_.notify_all();
    return 0;
  }
  static void* RecorderTask(void*) {
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }

  static inline const RtkProcessRecord kRecords[] = {
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_HAU},
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_CYC},
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_ENV},
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_HSC},
  };
  static inline const RtkTaskDescriptor kDescriptors[] = {{kRecords, 2, 2, 4}};
  static constexpr RtkProcessIndex R(uint8_t i) { return {&kDescriptors[0], i}; }
  static inline const RtkProcessIndex kProcesses[] = {R(0), {}, R(1), R(2), {}, {}, {}, {}, {}, {}, {}, R(3)};
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      {"Recorder", 60, 65536, RecorderTask, 0xFF, 0xFF},
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<SentMessage> sent_;
};

}  // namespace look_testing
