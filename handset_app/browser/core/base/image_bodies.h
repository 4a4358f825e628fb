// Fetched image bodies kept for their URLs, newest last; the oldest goes
// when every slot is taken.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint32_t kImageBodySlots = 32;

struct ImageBodyEntry {
  uint32_t url;   // handle index of the URL text
  uint32_t body;  // handle index of the body
  uint32_t length;
};

// Keeps `body` (a use added) for `url`, in place of what the URL had;
// false when the body is none, longer than its handle, or no room is left.
bool ImageBodyKeep(HZN32MID body, const char* url, uint32_t length);
// The body kept for `url` (no use added) and its length, or kNoMID.
HZN32MID ImageBodyFind(const char* url, uint32_t* length);
// Releases every body and the table.
void ImageBodiesFree();
