// Storage of the RAS stack's per-transaction message contexts: heap
// records and one list of saved records keyed by sequence number, newest
// first. Only h323Main drives the RAS stack, so there is no lock.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"
#include "libmerrow/h323/records/h323_records.h"


// The five callbacks of the RAS callback table; 0, or -1.
int msg_context_alloc(_EmRASMsgContext** msgContext, void* owner);
int msg_context_free(_EmRASMsgContext* msgContext, void* owner);
int msg_context_find(uint32_t key, _EmRASMsgContext** msgContext, void* owner);
int msg_context_save(uint32_t key, _EmRASMsgContext* msgContext, void* owner);
int msg_context_rel(uint32_t key, _EmRASMsgContext** msgContext, void* owner);

// Deletes every record still saved, with the request message it holds,
// and empties the list; the number deleted.
int mHAL_ras_releaseMsgContextList();
// Number of saved records.
int mHAL_ras_msgContextCount();
