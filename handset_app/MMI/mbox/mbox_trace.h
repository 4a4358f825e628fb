// The mailbox's UI traces, formatted only while they are on.
#pragma once

#include <atomic>

#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

#define MBOX_TRACE(...)                                                                         \
  do {                                                                                          \
    if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) tra1_3trace(PID_MMI, __VA_ARGS__); \
  } while (0)
