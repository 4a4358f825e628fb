// The kit's state that exists before its heap: the heap descriptor, the
// debug print buffer and the error-recovery state of the entry guards.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint32_t kBrowserPrintBufferBytes = 1024;

struct BrowserEarlyGlobals {
  HZN32Heap heap;
  char printBuffer[kBrowserPrintBufferBytes];
  int16_t pendingErrorCode;
  int16_t pendingErrorFile;
  uint16_t pendingErrorLine;
  int32_t apiDepth;
  int32_t calloutDepth;
  // The frame of the innermost outermost or nested entry: where a fatal
  // error unwinds to.
  const void* jumpPoint;
};

extern BrowserEarlyGlobals browser_early_globals;

// Clears the record and the browser globals pointer.
void BrowserEarlyGlobalsClear();
