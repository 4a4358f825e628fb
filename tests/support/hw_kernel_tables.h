// Kernel tables for tests that run a small kernel of their own over the
// real hardware layer: its mutex states, the timer driver and the kernel's
// defence reports. No task starts last.
#pragma once

#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"

namespace handset_testing {

inline RtkKernelTables HwKernelTables(const RtkTaskDefinition* tasks, uint8_t task_count,
                                      const RtkProcessIndex* processes, uint8_t process_count,
                                      bool report_errors = true) {
  RtkKernelTables t{};
  t.tasks = tasks;
  t.task_count = task_count;
  t.processes = processes;
  t.process_count = process_count;
  t.start_task = 255;
  t.report_error = report_errors ? rtk_ReportKernelError : nullptr;
  t.init_mutexes = hw_InitKernelMutexes;
  t.open_timers = RtkOpenTimerDevice;
  t.ack_timer = RtkAckTimer;
  return t;
}

}  // namespace handset_testing
