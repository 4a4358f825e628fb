// The key-wait opcodes (MCC_GETKEY and its variants).
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"

// The in-call key wait that last saw an event (state byte and record).
struct LkInCallKeyWait {
  uint8_t state;
  const MccRecord* record;
};
extern LkInCallKeyWait gs_lk_InCallKeyWait;
