// The MMS engine's device layer: the recursive engine lock over kernel
// mutex 21, the wake-up of the process that runs a queued engine event,
// the idle and watchdog hooks, and the MMS bearer's activation (with its
// admission rules) and deactivation, and the token path of a post or get
// (its request to SIPRX and the 160 s guard of the transaction).
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/mmsdal/config/mmsdal0dev.h"

// Kernel mutexes besides the engine lock's (MMS_SEM_DEVICE): the end of
// the MMS network transaction (given by the network side), and the MMI's
// wait for a deactivation.
inline constexpr uint8_t MMS_SEM_WAP_END = 23;
inline constexpr uint8_t MMS_SEM_MMI_WAIT = 24;
// The deepest nesting of the engine lock before it is reported.
inline constexpr uint32_t kMmsLockMaxNesting = 249;
// The longest wait for the end of the network transaction: the guard of
// the transaction itself, 160 s.
inline constexpr uint32_t kMmsWapEndWaitMs = 160000;
// A retrieval needs this much free engine memory, and this much more for
// each activation already running.
inline constexpr uint32_t kMmsRetrievalMemory = 122880;
inline constexpr uint32_t kMmsRetrievalMemoryPerActivation = 102400;
// Sessions at or above which a retrieval or a sending is refused.
inline constexpr uint8_t kMmsMaxRetrievalSessions = 3;
inline constexpr uint8_t kMmsMaxSendingSessions = 2;

inline constexpr uint32_t kMmsLockTooDeep = 0xE8000102;
inline constexpr uint32_t kMmsLockNotHolder = 0xE8000100;
inline constexpr uint32_t kMmsIdleDefence = 0xE8000400;
inline constexpr uint32_t kMmsActivationWithoutSession = 0xE8003D01;
inline constexpr uint32_t kMmsDeactivationOutsideController = 0xE8003E00;
inline constexpr uint32_t kMmsDeactivationSessionError = 0xE8003E01;
inline constexpr uint32_t kMmsDeactivationWithoutActivation = 0xE8003E02;

// The id of the last notification examined for retrieval: while it is not
// 0 the next activation is a retrieval (the activation clears it).
// The message id of the transaction that activated the bearer.
extern std::atomic<uint32_t> gv_Handling_MsgId;
// Set by the network side when the MMS network transaction failed.
extern std::atomic<uint8_t> gv_MmsWapSessionError;
// Illegal activation states met.
extern std::atomic<uint32_t> v_ErrorMmsDal0Dev_1;

// ---- Porting functions (the engine's device table) ----
int DeviceCreateSyncObject(uint32_t* handle);
void TraceDeviceEnterCriticalSection(uint32_t handle, int line, const char* file);
void TraceDeviceLeaveCriticalSection(uint32_t handle, int line, const char* file);
void DevicePostRTOSMessage(int32_t slot);
int DeviceIdle();
void DeviceDontTimeOut();
int DevicePostError(int process, int error);
uint32_t DeviceNetworkActivate(uint32_t messageId);
uint32_t DeviceNetworkDeactivate(uint32_t messageId, int state);

// True while a thread holds the engine lock.
bool mmsdal0_LockHeld();
// The lock's nesting now (0 when free).
uint32_t mmsdal0_LockNesting();
// The sender of an engine event's wake-up posted from `task` to `receiver`
// (42 or 45).
uint8_t mmsdal0_PostSender(uint8_t task, uint8_t receiver);
// Waits (bounded) for the end of the network transaction; 0, or 900 when
// it failed or did not end in time. Gives mutex 24 back to a waiting MMI.
uint32_t mmsdal0_78WaitForEvents();

// The controller's row for MMSDAL_POST_RTOS_MSG: runs the event of the
// slot it names.
const RtkTransition* mmsdal1_3PostRTOSMsg(RtkReceived* received);

// ---- The token path ----
inline constexpr int kSrContentTypeBytes = 128;
inline constexpr int kSrServerUrlBytes = 1032;
#pragma pack(push, 1)
// The one request waiting for its token.
struct MmsSrWaitingMsg {
  uint32_t number;
  uint32_t pduLength;
  char contentType[kSrContentTypeBytes];
  char serverUrl[kSrServerUrlBytes];
  char token[kSrTokenBytes];
  uint32_t kind;
};
#pragma pack(pop)
static_assert(sizeof(MmsSrWaitingMsg) == 1300);
extern MmsSrWaitingMsg gs_SRWaitingMsg;
// A post or get of the transport adapter waits in gs_SRWaitingMsg while
// MAPI_MMSCTR_STORAGE_REQ ("text/plain" at byte 8) goes from 42 to SIPRX;
// with one activation held the transaction timer (160 s) runs from before
// the request goes, since its answer may come at once. 0 when asked.
int mmsdal0_RequestToken(uint32_t kind, uint32_t number, const char* url, const char* contentTypeName,
                         uint32_t pduLength);
// The transaction timer's row: the transfer cancelled, a request still
// waiting for its token ends with 904.
const RtkTransition* mmsdal0_TransactionTimeout(RtkReceived* received);
// Installs the token path, the push checks (the stored messages, the full
// store's notice) and the transport's settings (the current MMS profile's
// server URL, the waiting request's token).
void mmsdal0_InstallTransport();
