// The transport adapter: the toolkit interface's post, get and cancel
// requests go to the HTTP client, directly or after the token path; the
// client's reports and the network process's pushes go back to the toolkit
// interface. Also the engine's porting callbacks of text breaks and the
// status translations.
#pragma once

#include <cstdint>

// Storage request states.
inline constexpr uint32_t SR_NONE = 0;
inline constexpr uint32_t SR_INITIAL = 1;
inline constexpr uint32_t SR_REQEUST = 2;
inline constexpr uint32_t SR_HTTPPOSTED = 6;
extern uint32_t gv_StorageRequest;

// The kinds of a request waiting for its token.
inline constexpr uint32_t kSrWaitingPost = 2;
inline constexpr uint32_t kSrWaitingGet = 3;

// The toolkit interface's transport side, installed at its start; the
// defaults take nothing.
struct MmsToolkitCalls {
  int (*HandlePushMsg)(const uint8_t* bytes, uint32_t length) = [](const uint8_t*, uint32_t) { return 0; };
  int (*HandleMsgStart)(uint32_t handle, uint32_t status) = [](uint32_t, uint32_t) { return 0; };
  int (*HandleMsgData)(uint32_t handle, const uint8_t* bytes, uint32_t length) =
      [](uint32_t, const uint8_t*, uint32_t) { return 0; };
  int (*HandleMsgEnd)(uint32_t handle, uint32_t status) = [](uint32_t, uint32_t) { return 0; };
  uint32_t (*RequestPostData)(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t offset) =
      [](uint32_t, uint8_t*, uint32_t, uint32_t) -> uint32_t { return 0; };
};
// The token path of the MMS controller: asks for the token of a request
// (kind, request number, URL, content-type name, PDU length); 0 when asked,
// 1 when the request cannot be made. The default cannot.
struct MmsTokenPath {
  int (*RequestToken)(uint32_t kind, uint32_t number, const char* url, const char* contentTypeName,
                      uint32_t pduLength) = [](uint32_t, uint32_t, const char*, const char*, uint32_t) { return 1; };
};
// Installs the toolkit's calls and takes the HTTP client's reports and the
// network process's pushes.
void mms_InstallToolkitCalls(const MmsToolkitCalls& calls);
void mms_InstallTokenPath(const MmsTokenPath& path);

// The most messages the MMS store holds before pushes are refused.
inline constexpr uint32_t kMmsStoreMessageLimit = 150;
// What a push is checked against before the engine takes it: the stored
// messages (low 16 bits compared), the MMS module's memory recovery
// (mms_MemoryChecks) and the handset switching off (each drops the push);
// the notice to the user that the store is full. The defaults: nothing stored, nothing running, no notice.
struct MmsPushChecks {
  uint32_t (*NumberOfMessages)() = []() -> uint32_t { return 0; };
  int (*PowerOff)() = [] { return 0; };
  void (*StoreFull)() = [] {};
  // A WAP or MMS task pending (the push is held then).
  int (*TaskPending)() = [] { return 0; };
};
void mms_InstallPushChecks(const MmsPushChecks& checks);

// The push held while a WAP or MMS task is pending: its pending and
// restart counts and its copy (a kernel block, so at most 65535 bytes).
// WNET's MMS_PUSH_LINGER_TIMER delivers or drops it.
extern uint8_t gv_NumPushPending;
extern uint8_t gv_NumRestarts;
extern uint8_t* gp_BufPush;
extern uint32_t gv_PushBufSize;
inline constexpr uint32_t kMmsPushLingerTicks = 90;
inline constexpr uint32_t kMmsPushLingerRestartTicks = 64;
inline constexpr uint8_t kMmsPushLingerRestarts = 3;
// Reported (no blocking) when a second push finds one held.
inline constexpr uint32_t kMmsPushHeldDefence = 0xEC030000;
// The linger timer's expiry, in WNET's task: while a task is still pending
// the timer restarts (64 ticks) up to the restart limit, then the copy is
// dropped; with no task pending the copy goes to the engine unless the
// handset switches off. Either end releases the copy and clears the counts.
void mms_PushLingerExpired();
// The MMS module's memory state, installed by the module when it starts:
// its memory full (1; a network activation is refused then) and its memory
// recovery running (a push is dropped then). The defaults: neither.
struct MmsMemoryChecks {
  int (*MemoryFull)() = [] { return 0; };
  int (*MemoryRecovered)() = [] { return 0; };
};
void mms_InstallMemoryChecks(const MmsMemoryChecks& checks);
const MmsMemoryChecks& mms_MemoryChecks();

uint32_t DevicePostRequest(uint32_t* handle, const char* serverUrl, const char* contentTypeName, uint32_t pduLength);
uint32_t DeviceGetRequest(uint32_t* handle, const char* serverUrl);
void DeviceCancelRequest(uint32_t handle);

// The HTTP client's reports carry engine statuses and pass unchanged.
uint8_t DeviceHandleMsgStart(uint32_t handle, uint32_t status);
uint8_t DeviceHandleMsgData(uint32_t handle, const uint8_t* data, uint32_t length);
int DeviceHandleMsgEnd(uint32_t handle, uint32_t status);
uint32_t DeviceRequestPostData(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t offset);
// The token path's reports carry HTTP statuses and are translated.
uint8_t MmsHandleMsgStart(uint32_t handle, uint32_t httpStatus);
int MmsHandleMsgEnd(uint32_t handle, int32_t httpStatus);
int MmsHandlePushMsg(const uint8_t* pdu, uint32_t length);

uint32_t TranslateHTTPErrorCode(int32_t httpStatus);
uint32_t TranslateDazaDedeErrorCode(int16_t code);

void DeviceCancelMMSDataTransaction();
uint32_t MMS_DeviceWapPostStart(const void* request);
void MMS_DeviceWapPostCancel(const void* request);
uint32_t MMS_DeviceWapGet(const void* request);
int SubmitMmsNotify();
void DeviceEventLog(const void* event);
// The free flash space for MMS, in bytes.
uint32_t FS_GetFreeFileSpace(uint32_t* size);

int16_t DeviceFindNextCharacterBreak(const uint16_t* text, int16_t length, int16_t position);
int16_t DeviceFindPrevCharacterBreak(const uint16_t* text, int16_t length, int16_t position);
int16_t DeviceFindNextWordBreak(const uint16_t* text, int16_t length, int16_t position);
int16_t DeviceFindPrevWordBreak(const uint16_t* text, int16_t length, int16_t position);
