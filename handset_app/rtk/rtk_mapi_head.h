// The head of the application servers' messages: the kernel's header and
// four unused bytes, so that their own fields start at byte 12.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

#pragma pack(push, 1)
struct RtkMapiHead {
  RtkMessage head;
  uint8_t unused[4];
};
#pragma pack(pop)
static_assert(sizeof(RtkMapiHead) == 12);
