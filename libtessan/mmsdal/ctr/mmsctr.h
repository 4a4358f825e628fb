// The MMS controller, process 42: it owns the MMS engine for the MMI. Each
// MAPI_MMSCTR_ request of the MMI's MMS module is one engine call made in
// the controller's task; synchronous calls are confirmed at once (request
// id + 1, the engine status), asynchronous ones by the completion routine
// the controller writes into the request's record.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/mmsctr/srce/timer/mmsdal_timer.h"

extern const RtkTransition a_mmsctr_Init[];
extern const RtkTransition a_mmsctr_Idle[];

// Set once the object manager was started for a create or open document.
extern std::atomic<uint8_t> Is_OmInitialize;

// Process 42's creation (the private timers cleared, instance 0).
void mmsctr0_0Init();
// The completion routine of every asynchronous request.
int mmsctr8_50MMIEventHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);

// The header-field requests' engine calls by field type (0 to 24; 800 for
// 23 and any other; a set of 18 answers 0 without a call). `text` and
// `argument` are the request's string and value slots, `folder` and
// `messageClass` the folder's and the class's.
uint32_t mmsctr_GetHeaderField(uint32_t type, int32_t id, uint64_t folder, uint64_t messageClass, uint64_t text,
                               uint64_t argument);
uint32_t mmsctr_SetHeaderField(uint32_t type, int32_t id, uint64_t folder, uint64_t messageClass, uint64_t text,
                               uint64_t argument);

const RtkTransition* mmsctr_SemWarningError(RtkReceived* received);
// The token answer (MAPI_MMSCTR_SIP_RECV_REQ, from SIPRX only): dropped
// while the transaction is cancelled; an HTTP error (above 399) ends the
// waiting request with its translated status; a token sends the waiting
// POST or GET with it; else the request ends with 905.
const RtkTransition* mmsctr9_0SipRecvMessage(RtkReceived* received);

// MMSCTR_DEBUG_STORE_REQ: the number of inbox notifications to add.
struct MmsCtrDebugStoreReq {
  RtkMessage header;
  uint32_t count;
};
static_assert(sizeof(MmsCtrDebugStoreReq) == 12);
inline constexpr unsigned long kMmsDebugStoreMost = 1000;
// The console's debug command "mmsstore add N" (1 to 1000), added at the
// process's start: it sends MMSCTR_DEBUG_STORE_REQ to 42, whose row creates
// N MMS notifications in the inbox one after the other through the message
// manager and prints "mmsstore: entry ID written (K)" once the index holds
// each; a request while a chain runs is ignored, one before the engine
// started is said so.
void mmsctr_AddDebugCommands();
const RtkTransition* mmsctr_DebugStore(RtkReceived* received);
