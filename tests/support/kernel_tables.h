// The tables of a small kernel of a test's or a benchmark's own: its tasks
// and processes, no start task, and nothing of the program's unless asked
// for. The program's own parts are the real ones: the hardware layer's
// mutex states and error report (link hs_hw) and the timer device.
//
//   RtkInitWithTables(KernelTables(tasks, 3, processes, 2).Program());
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"

namespace handset_testing {

class KernelTables {
 public:
  KernelTables(const RtkTaskDefinition* tasks, uint8_t task_count, const RtkProcessIndex* processes,
               uint8_t process_count) {
    t_.tasks = tasks;
    t_.task_count = task_count;
    t_.processes = processes;
    t_.process_count = process_count;
    t_.start_task = kRtkNoTask;
  }
  // Every row of both arrays.
  template <size_t kTasks, size_t kProcesses>
  KernelTables(const RtkTaskDefinition (&tasks)[kTasks], const RtkProcessIndex (&processes)[kProcesses])
      : KernelTables(tasks, static_cast<uint8_t>(kTasks), processes, static_cast<uint8_t>(kProcesses)) {
    static_assert(kTasks <= 255 && kProcesses <= 255);
  }

  // The task started last, once every other task waits.
  KernelTables& StartTask(uint8_t task) {
    t_.start_task = task;
    return *this;
  }
  // The hardware layer's initial mutex states (and the file server's start).
  KernelTables& HwMutexes() {
    t_.init_mutexes = hw_InitKernelMutexes;
    return *this;
  }
  // Kernel errors reported as the hardware layer's defences.
  KernelTables& ErrorReports() {
    t_.report_error = rtk_ReportKernelError;
    return *this;
  }
  // The timer device, opened at the start, and the acknowledgement of its
  // expiries.
  KernelTables& Timers() {
    t_.open_timers = RtkOpenTimerDevice;
    t_.ack_timer = RtkAckTimer;
    return *this;
  }
  // The program's parts, all of them.
  KernelTables& Program() { return HwMutexes().ErrorReports().Timers(); }

  operator const RtkKernelTables&() const { return t_; }

 private:
  RtkKernelTables t_{};
};

// The thread of a task that runs descriptor D's loop and nothing before it.
template <const RtkTaskDescriptor* D>
void* TaskLoop(void*) {
  RtkTaskLoop(D);
  return nullptr;
}

}  // namespace handset_testing
