// The browser's start-up and shutdown: the modules in their order.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/navbase/events.h"

inline constexpr int16_t kRevisionFile = 168;
inline constexpr uint16_t kRevisionLine = 1713;

// The kit's own porting-interface revision text.
extern const char kKitRevisions[];

// Starts the browser in the heap area; returns the last result of the
// event loop (1 when idle).
int BrowserStart(void* area, uint32_t length, const char* revisions);
void BrowserStop();
