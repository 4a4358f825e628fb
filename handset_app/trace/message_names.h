// Names of kernel message ids and named timer ids, for traces and the
// console.
#pragma once

#include <cstdint>

// The name of a message id or a whole timer id (instance, pid and message
// id), or "INVALID OP TYPE" when the table has no such row.
const char* RtkGetMessageName(uint32_t id);

// The name of a whole timer id, or else of its message id (the low 16
// bits): timers named by their expiry message.
const char* RtkGetTimerName(uint32_t id);

// The id of a name, compared without regard to case. Returns 1 and writes
// *id when the table has the name, else 0 (*id untouched).
int RtkFindMessageId(const char* name, uint32_t* id);
