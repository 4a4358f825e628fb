// The timers that the MCC_TIMER record names by its selector (att1), and
// which of them run an expiry script that the record registers.
#pragma once

#include <cstdint>

struct LkTimerSelection {
  uint32_t timer_id;  // 27 << 16 | message id
  bool has_script;    // the record's link becomes the timer's expiry script
};

// The timer of a selector; a selector outside the table selects
// MMI_NO_ACTION_TIMEOUT.
LkTimerSelection lk_SelectMccTimer(uint8_t selector);
