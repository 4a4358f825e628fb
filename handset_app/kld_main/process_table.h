// The handset's kernel tables, generated from data/kernel: process records,
// task descriptors, the task bodies and the task table.
#pragma once

#include "handset_app/rtk/rtk_internal.h"

// The tasks and processes; the callbacks are left for the start to fill.
RtkKernelTables KldProcessTables();
// Task descriptors by task number (null for task 0 and out of range).
const RtkTaskDescriptor* KldTaskDescriptor(uint8_t task);
