// MMSDAL_POST_RTOS_MSG, the kernel message that wakes the process that
// dispatches an engine event: the header and the slot index, in 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

#pragma pack(push, 1)
struct MmsDalPostRtosMsg {
  RtkMessage header;
  int32_t slot;
  uint32_t spare;  // 0
};
#pragma pack(pop)
static_assert(sizeof(MmsDalPostRtosMsg) == 16);
static_assert(offsetof(MmsDalPostRtosMsg, slot) == 8);
static_assert(offsetof(MmsDalPostRtosMsg, spare) == 12);
