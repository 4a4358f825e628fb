#include "libtessan/Sms/tsnsmslib/entry/client.h"

// The content types are refused; a message is never taken for a smart
// message.
EngineResult ClientContentMessage(uint32_t type, uint32_t, uintptr_t) {
  return type == kClientIsSmart ? kEngineOk : kEngineRefused;
}
