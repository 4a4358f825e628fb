// A kernel for the dispatcher tests on the board's virtual clock: task 10 hosts
// the MMI (pid 27) and hands every block it receives to the test thread,
// which runs the dispatcher itself, one event at a time; task 2 records
// what the MMI sends to ENV (3), HSC (11), EDP (29) and WCTR (47).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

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
    handset_testing::MessageRecorder::Get().Clear();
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
    return Read(handset_testing::MessageRecorder::Get().WaitUntil([n](const auto& got) { return got.size() >= n; },
                                                                  std::chrono::seconds(5)));
  }
  // Whether a message the MMI sent matches, waited for (bounded): the
  // recorder takes each as its task runs.
  bool SentWhere(const std::function<bool(const Sent&)>& pred) {
    auto matches = [&](const std::vector<handset_testing::RecordedMessage>& got) {
      const std::vector<Sent> sent = Read(got);
      return std::any_of(sent.begin(), sent.end(), pred);
    };
    return matches(handset_testing::MessageRecorder::Get().WaitUntil(matches, std::chrono::seconds(5)));
  }
  void ClearSent() { handset_testing::MessageRecorder::Get().Clear(); }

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
  static std::vector<Sent> Read(const std::vector<handset_testing::RecordedMessage>& got) {
    std::vector<Sent> sent;
    for (const auto& m : got) sent.push_back({m.pid, m.op, m.bytes});
    return sent;
  }

  static inline RtkFsmControl mmi_fsm_{};
  using Side = handset_testing::RecordingTask<kRecorderTask, PID_MEL, PID_ENV, PID_HSC, PID_EDP, PID_STK, PID_WCTR>;
  static inline const RtkProcessRecord kMmiRecords[] = {
      {&mmi_fsm_, nullptr, s_lk_MmiState, kRtkStateMachine, PID_MMI},
  };
  static inline const RtkTaskDescriptor kMmiDescriptor{kMmiRecords, kMmiTask, kMmiTask, 1};
  static inline const RtkProcessIndex kProcesses[] = {
      {}, Side::Of(PID_MEL), {}, Side::Of(PID_ENV), {}, {}, {}, {}, {}, {}, {}, Side::Of(PID_HSC), {}, {}, {},
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {&kMmiDescriptor, 0}, Side::Of(PID_STK), Side::Of(PID_EDP),
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Side::Of(PID_WCTR),
  };
  static_assert(std::size(kProcesses) == PID_WCTR + 1);
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},        {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Side::Definition("Recorder", 60),               {"T3", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T4", 1, 4096, nullptr, 0xFF, 0xFF},           {"T5", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T6", 1, 4096, nullptr, 0xFF, 0xFF},           {"T7", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T8", 1, 4096, nullptr, 0xFF, 0xFF},           {"T9", 1, 4096, nullptr, 0xFF, 0xFF},
      {"MmiTask", 55, 65536, MmiTask, 0xFF, 0xFF},
  };

  Din3Sink old_sink_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<RtkReceived> inbox_;
};

}  // namespace looktest
