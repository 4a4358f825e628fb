// A kernel for the dispatcher tests on the board's virtual clock: task 10 hosts
// the MMI (pid 27) and hands every block it receives to the test thread,
// which runs the dispatcher itself, one event at a time; task 2 records
// what the MMI sends to ENV (3), HSC (11) and EDP (29).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"

namespace looktest {

struct Sent {
  uint8_t receiver;
  uint16_t id;
  std::vector<uint8_t> bytes;  // the whole block, header included
};

class MmiDispatchTest : public hw_testing::HwFixture {
 protected:
  static constexpr uint8_t kMmiTask = 10;
  static constexpr uint8_t kRecorderTask = 2;

  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
    old_sink_ = din3_SetSink(RecordDefence);
    Defences().clear();
    lk_UnloadScriptImages();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
    // On a tick boundary, so that tick counts are exact.
    plat::board::Clock::Advance(plat::devices::kRelTickNanos -
                                plat::board::Clock::Now() % plat::devices::kRelTickNanos);
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    for (RtkReceived& r : inbox_) {
      if (r.kind == kRtkReceivedMessage) RtkReleaseMemory(r.message);
    }
    inbox_.clear();
    lk3_ClearAllEditBuffers();
    lk_UnloadScriptImages();
    din3_SetSink(old_sink_);
    Self() = nullptr;
    HwFixture::TearDown();
  }

  static void Ticks(uint32_t n) { plat::board::Clock::Advance(static_cast<int64_t>(n) * plat::devices::kRelTickNanos); }

  // The next block the MMI task received, waited for (real time, bounded).
  bool Next(RtkReceived* out) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_for(lk, std::chrono::seconds(5), [&] { return !inbox_.empty(); })) return false;
    *out = inbox_.front();
    inbox_.pop_front();
    return true;
  }
  // Nothing more arrives within a short real-time wait.
  bool Quiet() {
    std::unique_lock<std::mutex> lk(mu_);
    return !cv_.wait_for(lk, std::chrono::milliseconds(50), [&] { return !inbox_.empty(); });
  }
  // Receives the next block and dispatches it as the task loop would.
  bool DispatchNext() {
    RtkReceived r{};
    if (!Next(&r)) return false;
    lk1_0dispatch(&r);
    if (r.kind == kRtkReceivedMessage) RtkReleaseMemory(r.message);
    return true;
  }

  // A message to the MMI with the parameter bytes (offset 8 on).
  static void SendToMmi(uint8_t sender, uint16_t id, std::vector<uint8_t> params) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, sender), RtkAddress(0, PID_MMI), id, m);
  }

  // What the MMI sent, waited for until `n` arrived (bounded).
  std::vector<Sent> SentMessages(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(5), [&] { return sent_.size() >= n; });
    return sent_;
  }
  // Whether a message the MMI sent matches, waited for (bounded): the
  // recorder takes each as its task runs.
  bool SentWhere(const std::function<bool(const Sent&)>& pred) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return std::any_of(sent_.begin(), sent_.end(), pred); });
  }
  void ClearSent() {
    std::lock_guard<std::mutex> lk(mu_);
    sent_.clear();
  }

 private:
  static MmiDispatchTest*& Self() {
    static MmiDispatchTest* self = nullptr;
    return self;
  }
  static void* MmiTask(void*) {
    RtkReceived r{};
    while (RtkReceiveOne(kMmiTask, &r) == RtkOk) {
      MmiDispatchTest* self = Self();
      std::lock_guard<std::mutex> lk(self->mu_);
      self->inbox_.push_back(r);
      self->cv_.notify_all();
    }
    return nullptr;
  }
  static int Record(RtkReceived* r) {
    if (r->kind != kRtkReceivedMessage) return 0;
    const RtkMessage* m = r->message;
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    MmiDispatchTest* self = Self();
    std::lock_guard<std::mutex> lk(self->mu_);
    self->sent_.push_back({RtkPidOf(m->rx), m->op, std::vector<uint8_t>(b, b + m->length)});
    self->cv_.notify_all();
    return 0;
  }
  static void* RecorderTask(void*) {
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }

  static inline RtkFsmControl mmi_fsm_{};
  static inline const RtkProcessRecord kRecorderRecords[] = {
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_ENV},
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_HSC},
      {nullptr, Record, nullptr, kRtkFunctionProcess, PID_EDP},
  };
  static inline const RtkProcessRecord kMmiRecords[] = {
      {&mmi_fsm_, nullptr, s_lk_MmiState, kRtkStateMachine, PID_MMI},
  };
  static inline const RtkTaskDescriptor kDescriptors[] = {
      {kRecorderRecords, kRecorderTask, kRecorderTask, 3},
      {kMmiRecords, kMmiTask, kMmiTask, 1},
  };
  static constexpr RtkProcessIndex Recorder(uint8_t i) { return {&kDescriptors[0], i}; }
  static inline const RtkProcessIndex kProcesses[] = {
      {}, {}, {}, Recorder(0), {}, {}, {}, {}, {}, {}, {}, Recorder(1), {}, {}, {},
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {&kDescriptors[1], 0}, {}, Recorder(2),
  };
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},        {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      {"Recorder", 60, 65536, RecorderTask, 0xFF, 0xFF}, {"T3", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T4", 1, 4096, nullptr, 0xFF, 0xFF},           {"T5", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T6", 1, 4096, nullptr, 0xFF, 0xFF},           {"T7", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T8", 1, 4096, nullptr, 0xFF, 0xFF},           {"T9", 1, 4096, nullptr, 0xFF, 0xFF},
      {"MmiTask", 55, 65536, MmiTask, 0xFF, 0xFF},
  };

  Din3Sink old_sink_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<RtkReceived> inbox_;
  std::vector<Sent> sent_;
};

}  // namespace looktest
