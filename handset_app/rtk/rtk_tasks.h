// The handset's kernel tables: 22 tasks, 49 processes, their task bodies.
#pragma once

#include "handset_app/rtk/rtk_internal.h"

constexpr uint8_t kRtkStartTask = 0;
constexpr uint8_t kRtkTaskRouter = 4;
constexpr uint8_t kRtkTaskNoThread = 12;
constexpr uint8_t kRtkTaskFileServer = 16;

// The tables RtkInit starts the kernel with (also for tests, which may
// replace the callbacks).
RtkKernelTables RtkHandsetTables();
// Task descriptors by task number (null for task 0).
const RtkTaskDescriptor* RtkHandsetDescriptor(uint8_t task);
