// A kernel for the driver interface layer's tests: task 1 hosts HECI
// (process 36), task 2 a recording function process under the pids of ENV,
// CLK and CYC, the senders and receivers of HECI's traffic. The PMU handle
// comes from pmu_IST, which forwards nothing until the test says so.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace heci_testing {

struct Delivery {
  uint8_t pid;
  uint8_t kind;
  RtkMessageId op;       // messages
  RtkTimerId timer;      // timers
  std::vector<uint8_t> params;
};

class HeciFixture : public hw_testing::HwFixture {
 protected:
  static constexpr uint8_t kHeciTask = 1;
  static constexpr uint8_t kPeerTask = 2;
  static constexpr uint8_t kMutex = 5;

  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
    handset_testing::MessageRecorder::Get().Clear();
    gv_hw_HeciTaskNumber = 0;
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 3, kProcesses.data(), PID_HECI + 1).Program());
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pmu_Handle(), 0);
    // An interrupt reaches pmu_IST once its thread has armed the device.
    for (int i = 0; i < 10000 && !PmuArmed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(PmuArmed());
    heci_Start(kMutex, PID_ENV);  // returns once HECI wrote the masks
    for (int i = 0; i < 10000 && !(plat::devices::GpioInterruptsEnabled() >> kGpioLineReco2 & 1u); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    recorder_ = std::make_unique<handset_testing::DefenceRecorder>();
  }
  void TearDown() override {
    for (int n = 0; n < kHeciPmuSources; ++n) {
      if (n == 1 || (n >= 4 && n <= 5) || (n >= 8 && n <= 23)) heci_SetPmuHandler(static_cast<uint8_t>(n), nullptr);
    }
    for (int n = 0; n < kHeciGpioLines; ++n) heci_SetGpioHandler(static_cast<uint8_t>(n), nullptr);
    gpio_StopInterruptThread();
    pmu_StopInterruptThread();
    gv_hw_HeciTaskNumber = 0;
    RtkStop();
    RtkCloseTimerDevice();
    recorder_.reset();
    Self() = nullptr;
    HwFixture::TearDown();
  }

  // True once pmu_IST has armed the device's notification.
  static bool PmuArmed() {
    for (const plat::board::CallRecord& c : plat::board::FindDevice("/dev/pmu")->Calls()) {
      if (c.op == plat::board::Op::kIoctl && c.request == plat::devices::kPmuArmNotify && c.result == 0) return true;
    }
    return false;
  }
  // Returns once HECI handled everything sent to it before: its rows run
  // one at a time, in order.
  void Sync() {
    uint8_t v = 0;
    heci_ReadReq(kMutex, PID_ENV, kPmuRegBacklight, &v, 1);
  }

  // Handlers that record the sources they serve.
  static void Handler(uint8_t source) {
    std::lock_guard<std::mutex> lk(Self()->mu_);
    Self()->calls_.push_back(source);
    Self()->cv_.notify_all();
  }
  std::vector<uint8_t> Calls() {
    std::lock_guard<std::mutex> lk(mu_);
    return calls_;
  }
  // Waits (real time, bounded) for n handler calls.
  std::vector<uint8_t> WaitCalls(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    return calls_;
  }
  std::vector<Delivery> Deliveries() { return Read(handset_testing::MessageRecorder::Get().Now()); }
  std::vector<Delivery> WaitDeliveries(size_t n) { return Read(handset_testing::MessageRecorder::Get().Wait(n)); }
  static std::vector<uint32_t> Defences() { return handset_testing::DefenceRecorder::Codes(); }

  std::unique_ptr<handset_testing::DefenceRecorder> recorder_;

 private:
  static HeciFixture*& Self() {
    static HeciFixture* self = nullptr;
    return self;
  }
  static std::vector<Delivery> Read(const std::vector<handset_testing::RecordedMessage>& got) {
    std::vector<Delivery> out;
    for (const auto& m : got) {
      Delivery d{m.pid, m.kind, 0, 0, {}};
      if (m.kind == kRtkReceivedMessage) {
        d.op = m.op;
        d.params = m.params();
      } else if (m.kind == kRtkReceivedTimer) {
        d.timer = m.timer;
      }
      out.push_back(std::move(d));
    }
    return out;
  }
  static void* HeciTask(void*) {
    uint8_t n;
    Rtk05_3CreateProcessInstance(PID_HECI, &n);
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }

  static inline RtkFsmControl fsm_{};
  static inline const RtkProcessRecord kHeciRecords[] = {
      {&fsm_, nullptr, s_heci_State, kRtkStateMachine, PID_HECI},
  };
  using Peers = handset_testing::SideTask<kPeerTask, handset_testing::RecordedDeliveries<PID_CYC>,
                                          handset_testing::RecordedDeliveries<PID_ENV>,
                                          handset_testing::RecordedDeliveries<PID_CLK>>;
  static inline const RtkTaskDescriptor kDescriptors[] = {{kHeciRecords, kHeciTask, kHeciTask, 1}};
  static constexpr RtkProcessIndex Index(uint8_t pid) {
    switch (pid) {
      case PID_CYC:
      case PID_ENV:
      case PID_CLK: return Peers::Of(pid);
      case PID_HECI: return {&kDescriptors[0], 0};
      default: return {nullptr, 0};
    }
  }
  template <size_t... I>
  static constexpr std::array<RtkProcessIndex, sizeof...(I)> Indexes(std::index_sequence<I...>) {
    return {Index(static_cast<uint8_t>(I))...};
  }
  static inline const std::array<RtkProcessIndex, PID_HECI + 1> kProcesses =
      Indexes(std::make_index_sequence<PID_HECI + 1>());
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"RtkTask1", 77, 65536, HeciTask, 0xFF, 0xFF},
      Peers::Definition("RtkTask2", 75),
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<uint8_t> calls_;
};

}  // namespace heci_testing
