// The call indications the call-control front end writes for the MMI:
// 16-byte records in the kernel-message layout, offsets from the block
// start.
#pragma once

#include <cstddef>
#include <cstdint>

// APPI_CALL_RINGER_UPDATE_IND: the ring rate (the ringer state) and the
// caller's personal-ring value.
constexpr uint16_t kCallRingerUpdateSize = 16;
constexpr size_t kCallRingerStateAt = 12;
constexpr size_t kCallRingerValueAt = 13;
