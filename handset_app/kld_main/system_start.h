// The start sequence of the program, as one ordered table of steps.
#pragma once

#include "handset_app/rtk/rtk_internal.h"

// The levels of the start, in order.
enum class KldLevel { kSystem, kHardware, kLibraries, kConsole };

struct KldInitStep {
  KldLevel level;
  const char* name;
  void (*run)();
};

// The steps in the order the start runs them.
extern const KldInitStep kKldInitTable[];
extern const unsigned kKldInitStepCount;

// Runs every step of the table in order.
void SystemStart();
// Runs the steps of one level in order.
void KldRunLevel(KldLevel level);

// The kernel's tables with the program's callbacks: the hardware layer's
// mutex states and error report, the timer service, the message trace.
RtkKernelTables KldKernelTables();
