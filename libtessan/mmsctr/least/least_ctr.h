// The MMS engine's heap and the device calls the engine's start and
// message store need that the adaptation does not yet give: the message
// change notice, the time, the timers, melodies, display and transport
// forms, and the debug store command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_post_msg.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

// The engine lock's kernel mutex.
inline constexpr uint8_t MMS_SEM_DEVICE = 21;
// MAPI_MMSDAL_NOTIFY_MSG_CHANGE_IND: the header and the message id.
struct MmsDalNotifyMsgChange {
  RtkMessage header;
  uint32_t messageId;
};
static_assert(sizeof(MmsDalNotifyMsgChange) == 12);

// MMSCTR_DEBUG_STORE_REQ: the number of inbox notifications to add.
struct MmsCtrDebugStoreReq {
  RtkMessage header;
  uint32_t count;
};
static_assert(sizeof(MmsCtrDebugStoreReq) == 12);

extern uint8_t ga_MmsClientHeap[kMmsClientHeapSize + 4];

// Process 42's start-up: the console's "mmsstore" command.
void mmsctr_LeastInit();
// The result of the last engine start, and its record by the controller
// that starts the engine.
int mmsctr_EngineStartResult();
void mmsctr_LeastEngineStarted(int result);
struct MmsDeviceOps;
// The device calls the engine's start and message store need, as the
// least forms give them, and the binding of the engine's layers.
void mmsctr_LeastFillDeviceOps(MmsDeviceOps* ops);
void mmsctr_LeastBindEngineLayers();
// The debug store command's request (the console's "mmsstore").
const RtkTransition* mmsctr_LeastDebugStore(RtkReceived* received);
// Compares 8-bit texts without regard to case: 0 when equal, the
// difference of the first unequal pair (lower-cased) otherwise, 2 when
// either is none.
int mms3_201StriCmp(const char* a, const char* b);
// True while a task holds the engine lock.
bool mmsctr_LeastLockHeld();
// The handset clock's date and time as an absolute engine date-time.
void mmsctr_LeastGetTime(EngineDateTime* time);
// The readers of a pushed message's headers (user-data header, WSP push
// headers) that the phone's message layer gives, taken into the engine's
// device table at its start; until installed the table finds none.
using MmsWdpHeaderReader = int (*)(const uint8_t* header, uint8_t* headerLength, uint16_t* reference,
                                   uint8_t* total, uint8_t* segment);
using MmsWspHeaderReader = int (*)(const uint8_t* pdu, uint8_t* pduType, uint8_t field, uint8_t* value);
void mmsctr_LeastInstallPushReaders(MmsWdpHeaderReader wdp, MmsWspHeaderReader wsp);
