// A small kernel for the tests: task 1 hosts the state machine of pid 0
// with instances 0 to 3, task 2 the function process pid 1. Both record
// what they are delivered. The timer service, the hardware layer's mutexes
// and its error report are the real ones.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"

namespace hw_testing {

struct Delivery {
  uint8_t pid;
  uint8_t instance;
  uint8_t kind;
  // For an event the event bits sit in the upper half: bit 0 reads 0x0001 after a shift by 16.
  uintptr_t word;
};

class KernelFixture : public HwFixture {
 protected:
  static constexpr uint8_t kMachinePid = 0;
  static constexpr uint8_t kMachineTask = 1;
  static constexpr uint8_t kFunctionPid = 1;
  static constexpr uint8_t kFunctionTask = 2;

  void SetUp() override {
    HwFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked before a
    // kernel is started.
    if (HasFatalFailure()) return;
    // Set before the kernel starts, because Note uses the pointer unchecked from the kernel's
    // tasks.
    Self() = this;
    RtkInitWithTables(Tables());
  }
  void TearDown() override {
    // The interrupt thread posts to the kernel, so it ends first; Self() is cleared after RtkStop
    // because deliveries until then still go through it.
    pmu_StopInterruptThread();
    RtkStop();
    RtkCloseTimerDevice();
    Self() = nullptr;
    HwFixture::TearDown();
  }

  // The tables of the start.
  static RtkKernelTables Tables() { return handset_testing::KernelTables(kTasks, kProcesses).Program(); }

  // Waits (real time, bounded) until `n` deliveries arrived.
  std::vector<Delivery> WaitDeliveries(size_t n) {
    std::unique_lock<std::mutex> lk(dmu_);
    // After a timeout the copy holds fewer than `n` entries, so callers check its size; `n` = 0
    // returns what has arrived without waiting.
    dcv_.wait_for(lk, std::chrono::seconds(10), [&] { return deliveries_.size() >= n; });
    return deliveries_;
  }

 private:
  static KernelFixture*& Self() {
    static KernelFixture* self = nullptr;
    return self;
  }
  static void Note(uint8_t pid, const RtkReceived* r) {
    uint8_t instance = 0;
    // Only the state machine's instance is looked up; deliveries to the function process keep 0.
    if (pid == kMachinePid) RtkGetCurrentInstance(pid, &instance);
    KernelFixture* self = Self();
    std::lock_guard<std::mutex> lk(self->dmu_);
    self->deliveries_.push_back({pid, instance, r->kind, r->word});
    self->dcv_.notify_all();
  }
  static const RtkTransition* OnAny(RtkReceived* r) {
    Note(kMachinePid, r);
    return nullptr;
  }
  static int OnFunction(RtkReceived* r) {
    Note(kFunctionPid, r);
    return 0;
  }
  static void* MachineTask(void*) {
    // Created in the task before its loop, so the instances exist when the first delivery is
    // handled.
    for (int i = 0; i < 4; ++i) {
      uint8_t n;
      Rtk05_3CreateProcessInstance(kMachinePid, &n);
    }
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }
  static void* FunctionTask(void*) {
    RtkTaskLoop(&kDescriptors[1]);
    return nullptr;
  }

  static inline RtkFsmControl fsm_{};
  static inline const RtkTransition kState[] = {RtkDefaultRow(OnAny, nullptr)};
  static inline const RtkProcessRecord kRecords[] = {
      {&fsm_, nullptr, kState, kRtkStateMachine, kMachinePid},
      {nullptr, OnFunction, nullptr, kRtkFunctionProcess, kFunctionPid},
  };
  static inline const RtkTaskDescriptor kDescriptors[] = {
      {&kRecords[0], kMachineTask, kMachineTask, 1},
      {&kRecords[1], kFunctionTask, kFunctionTask, 1},
  };
  // The row number is the pid; the second value is the process's place among its task's records, 0
  // twice because each task hosts one process.
  static inline const RtkProcessIndex kProcesses[] = {{&kDescriptors[0], 0}, {&kDescriptors[1], 0}};
  // The row number is the task number, so RtkTask1 must stay in row 1 to match kMachineTask.
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"RtkTask1", 76, 65536, MachineTask, 0xFF, 0xFF},
      {"RtkTask2", 75, 65536, FunctionTask, 0xFF, 0xFF},
  };

  std::mutex dmu_;
  std::condition_variable dcv_;
  std::vector<Delivery> deliveries_;
};

}  // namespace hw_testing
