/*
 * Carries MMS requests from the toolkit interface to the HTTP client and brings the client's
 * reports and the network process's pushes back. A post or get draws a request number and asks for
 * a token; gv_StorageRequest decides whether a post does so or goes straight to HTTP_PostRequest.
 * A push passes the checks of MmsHandlePushMsg or, while a task is pending, is kept as one copy
 * that mms_PushLingerExpired delivers or drops. The installers have to run before any traffic,
 * since the default calls take nothing and the default token path refuses.
 */
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"

#include <cstring>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"

// One state serves posts and gets alike. It starts at SR_INITIAL, so the first post takes the
// token path.
uint32_t gv_StorageRequest = SR_INITIAL;
uint8_t gv_NumPushPending = 0;
uint8_t gv_NumRestarts = 0;
uint8_t* gp_BufPush = nullptr;
uint32_t gv_PushBufSize = 0;

// The arguments are evaluated only while the print flag is set, so a call inside a trace must not
// be one the code depends on.
#define OW_TRACE(...)                                                        \
  do {                                                                       \
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMS, __VA_ARGS__); \
  } while (0)

namespace {

MmsToolkitCalls g_toolkit;
MmsTokenPath g_token;

constexpr uint32_t EWAPBadParameter = 901;
constexpr uint32_t EWAPBadConfig = 903;
constexpr uint32_t EWAPNetFail = 904;
constexpr uint32_t EWAPServerConnectFail = 906;
constexpr uint32_t EWAPBadServerResponse = 907;

bool NoBreak(uint16_t c) { return c == 0x00A0 || c == 0x2011 || c == 0xFEFF; }
bool Break(uint16_t c) { return c == 0x0009 || c == 0x000A || c == 0x000D || c == 0x0020; }

uint32_t NextNumber() { return static_cast<uint32_t>(++HTTPObject.requestCounter); }

void OnPush(const uint8_t* pdu, uint16_t length) { MmsHandlePushMsg(pdu, length); }

MmsPushChecks g_push_checks;
MmsMemoryChecks g_memory_checks;

// The held push is changed by the network process's task (a push) and by
// WNET's (the linger timer's expiry).
std::mutex g_held_mu;

// The held copy goes and the counts are cleared.
void ReleaseHeldPush() {
  // The caller holds g_held_mu. When the copy has already been taken out, the pointer is null and
  // only the size and counts are cleared.
  if (gp_BufPush != nullptr) RtkReleaseMemory(gp_BufPush);
  gp_BufPush = nullptr;
  gv_PushBufSize = 0;
  gv_NumRestarts = 0;
  gv_NumPushPending = 0;
}

// Keeps one push at most. The first is copied and the timer started; a second one arriving
// meanwhile ends the holding, as the kept copy is released and the new push is not stored either.
void HoldPush(const uint8_t* pdu, uint32_t length) {
  std::lock_guard<std::mutex> lock(g_held_mu);
  if (gv_NumPushPending != 0) {
    OW_TRACE("gv_NumPushPending=%d, v_HandlingSession=%d", gv_NumPushPending, 1);
    ReleaseHeldPush();
    // Nothing is left for the linger timer.
    RtkStopTimer(MMS_PUSH_LINGER_TIMER);
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsPushHeldDefence);
    return;
  }
  if (gp_BufPush == nullptr) {
    // A kernel block's length is 16 bits: a longer push cannot be held.
    if (pdu == nullptr || length == 0 || length > 0xFFFFU) return;
    // The network process passes a buffer on its stack, so the bytes have to be copied to outlive
    // this call.
    auto* copy = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(length)));
    if (copy == nullptr) return;
    std::memcpy(copy, pdu, length);
    gp_BufPush = copy;
    gv_PushBufSize = length;
  }
  gv_NumPushPending = 1;
  // Counting starts at 1, so the limit of 3 allows two restarts: a task that stays pending gets 90
  // + 64 + 64 = 218 ticks before the push is dropped.
  gv_NumRestarts = 1;
  OW_TRACE("start MMS_PUSH_LINGER_TIMER_IND, gv_NumPushPending=%d, v_HandlingSession=%d", gv_NumPushPending, 1);
  RtkStartTimer(MMS_PUSH_LINGER_TIMER, Rtk06_3DetermineTaskNumber(PID_WNET), kMmsPushLingerTicks, 1);
}

}  // namespace

void mms_InstallToolkitCalls(const MmsToolkitCalls& calls) {
  g_toolkit = calls;
  HttpReports reports;
  reports.MsgStart = [](uint32_t h, uint32_t s) { DeviceHandleMsgStart(h, s); };
  reports.MsgData = [](uint32_t h, const uint8_t* b, uint32_t n) { DeviceHandleMsgData(h, b, n); };
  reports.MsgEnd = [](uint32_t h, uint32_t s) { DeviceHandleMsgEnd(h, s); };
  reports.RequestPostData = [](uint32_t h, uint8_t* b, uint32_t n, int) { return DeviceRequestPostData(h, b, n, 0); };
  HTTP_InstallReports(reports);
  mmsnet_InstallPushHandler(OnPush);
}

void mms_InstallTokenPath(const MmsTokenPath& path) { g_token = path; }

uint32_t DevicePostRequest(uint32_t* handle, const char* serverUrl, const char* contentTypeName, uint32_t pduLength) {
  OW_TRACE("DevicePostRequest() apServerURL:%s", serverUrl == nullptr ? "" : serverUrl);
  if (handle == nullptr || serverUrl == nullptr) return EBadArgument;
  // Only SR_INITIAL asks for a token. In SR_REQEUST a request is already waiting, so a further
  // post falls to the default and gets EBadArgument.
  switch (gv_StorageRequest) {
    case SR_INITIAL: {
      OW_TRACE("DevicePostRequest() -> SR_INITIAL");
      *handle = NextNumber();
      // Waiting before the request goes: its answer comes to another process.
      OW_TRACE("SR_INITIAL -> SR_REQEUST");
      gv_StorageRequest = SR_REQEUST;
      if (g_token.RequestToken(kSrWaitingPost, *handle, serverUrl, contentTypeName, pduLength) != 0) {
        OW_TRACE("DevicePostRequest() OutOfMemory");
        // No token will come, so the state goes back; left at SR_REQEUST it would make later posts
        // fail.
        gv_StorageRequest = SR_INITIAL;
        return EOutOfMemory;
      }
      return 0;
    }
    case SR_NONE:
      OW_TRACE("DevicePostRequest() -> SR_NONE");
      return 0;
    case SR_HTTPPOSTED:
      OW_TRACE("DevicePostRequest() -> SR_HTTPPOSTED");
      *handle = NextNumber();
      gv_StorageRequest = SR_INITIAL;
      return HTTP_PostRequest(handle, serverUrl, contentTypeName, pduLength);
    default:
      return EBadArgument;
  }
}

uint32_t DeviceGetRequest(uint32_t* handle, const char* serverUrl) {
  if (handle == nullptr || serverUrl == nullptr) return EBadArgument;
  *handle = NextNumber();
  OW_TRACE("DeviceGetRequest : SR_INITIAL -> SR_REQEUST");
  gv_StorageRequest = SR_REQEUST;
  if (g_token.RequestToken(kSrWaitingGet, *handle, serverUrl, "", 0) != 0) {
    gv_StorageRequest = SR_INITIAL;
    return EOutOfMemory;
  }
  return 0;
}

void DeviceCancelRequest(uint32_t handle) {
  // A transfer already handed to the client stops too.
  HTTP_CancelRequest(handle);
  // The next post can then ask for a token even if the cancelled request was still waiting for its
  // own.
  gv_StorageRequest = SR_INITIAL;
}

uint8_t DeviceHandleMsgStart(uint32_t handle, uint32_t status) {
  OW_TRACE("MmsHandleMsgStart - msgHandle=0x%x, httpStatus=%u", handle, status);
  return static_cast<uint8_t>(g_toolkit.HandleMsgStart(handle, status));
}

uint8_t DeviceHandleMsgData(uint32_t handle, const uint8_t* data, uint32_t length) {
  return static_cast<uint8_t>(g_toolkit.HandleMsgData(handle, data, length));
}

int DeviceHandleMsgEnd(uint32_t handle, uint32_t status) { return g_toolkit.HandleMsgEnd(handle, status); }

uint32_t DeviceRequestPostData(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t offset) {
  const uint32_t n = g_toolkit.RequestPostData(handle, buffer, size, offset);
  OW_TRACE("MM size =%u", n);
  return n;
}

uint8_t MmsHandleMsgStart(uint32_t handle, uint32_t httpStatus) {
  return DeviceHandleMsgStart(handle, TranslateHTTPErrorCode(static_cast<uint16_t>(httpStatus)));
}

int MmsHandleMsgEnd(uint32_t handle, int32_t httpStatus) {
  return DeviceHandleMsgEnd(handle, TranslateHTTPErrorCode(static_cast<int16_t>(httpStatus)));
}

int MmsHandlePushMsg(const uint8_t* pdu, uint32_t length) {
  const MmsPushChecks checks = g_push_checks;
  // Only the low 16 bits count: 150 stored messages refuse the push, while 65546 compares as 10
  // and passes.
  if ((checks.NumberOfMessages() & 0xFFFFU) >= kMmsStoreMessageLimit) {
    OW_TRACE("MmsHandlePushMsg - the store holds %u messages", static_cast<unsigned>(checks.NumberOfMessages()));
    checks.StoreFull();
    return 0;
  }
  if (g_memory_checks.MemoryRecovered() != 0) return 0;
  // Asked before PowerOff, so a push is held even while the handset switches off; the timer's
  // expiry asks PowerOff itself before delivering.
  if (checks.TaskPending() != 0) {
    HoldPush(pdu, length);
    return 0;
  }
  if (checks.PowerOff() != 0) return 0;
  return g_toolkit.HandlePushMsg(pdu, length);
}

// Decides under g_held_mu but delivers after letting it go. A copy taken out belongs to this call,
// which releases it once the engine returns.
void mms_PushLingerExpired() {
  const MmsPushChecks checks = g_push_checks;
  uint8_t* deliver = nullptr;
  uint32_t size = 0;
  {
    std::lock_guard<std::mutex> lock(g_held_mu);
    if (gv_NumPushPending == 0) {
      ReleaseHeldPush();
      RtkStopTimer(MMS_PUSH_LINGER_TIMER);
      return;
    }
    if (checks.TaskPending() != 0) {
      if (gv_NumRestarts < kMmsPushLingerRestarts) {
        ++gv_NumRestarts;
        RtkStartTimer(MMS_PUSH_LINGER_TIMER, Rtk06_3DetermineTaskNumber(PID_WNET), kMmsPushLingerRestartTicks, 1);
        return;
      }
      OW_TRACE("MMS_PUSH_LINGER_TIMER - the held push is dropped");
    } else if (gp_BufPush != nullptr && checks.PowerOff() == 0) {
      // Taken out, so that the engine runs without the lock.
      deliver = gp_BufPush;
      size = gv_PushBufSize;
      // Cleared so that ReleaseHeldPush below does not free the block that is about to be
      // delivered.
      gp_BufPush = nullptr;
    }
    ReleaseHeldPush();
    RtkStopTimer(MMS_PUSH_LINGER_TIMER);
  }
  if (deliver != nullptr) {
    g_toolkit.HandlePushMsg(deliver, size);
    RtkReleaseMemory(deliver);
  }
}

void mms_InstallPushChecks(const MmsPushChecks& checks) { g_push_checks = checks; }
void mms_InstallMemoryChecks(const MmsMemoryChecks& checks) { g_memory_checks = checks; }
const MmsMemoryChecks& mms_MemoryChecks() { return g_memory_checks; }

// The tests run upward, so each needs only its upper bound. 405 to 417 and 501 to 505 map by
// offset and rely on consecutive engine codes: 413 gives EHTTPMethodNotAllowed + 8, 503 gives
// EHTTPNotImplemented + 2.
uint32_t TranslateHTTPErrorCode(int32_t s) {
  // Values below 200 are looked up in the other table and not read as HTTP statuses: 100 becomes
  // EWAPBadConfig and 0 becomes ENoError.
  if (s < 200) return TranslateDazaDedeErrorCode(static_cast<int16_t>(s));
  if (s <= 204) return ENoError;
  if (s <= 299) return EUnknownError;
  if (s <= 399) return EWAPMessageNotFound;
  if (s == 400) return EWAPBadRequest;
  if (s <= 403) return EWAPSecurityError;
  if (s == 404) return EWAPMessageNotFound;
  if (s <= 417) return EHTTPMethodNotAllowed + static_cast<uint32_t>(s - 405);
  if (s <= 499) return EUnknownError;
  if (s == 500) return EWAPServerError;
  if (s <= 505) return EHTTPNotImplemented + static_cast<uint32_t>(s - 501);
  if (s == 506) return ETransactionCancelled;
  return EUnknownError;
}

uint32_t TranslateDazaDedeErrorCode(int16_t c) {
  switch (c) {
    case 0: return ENoError;
    case 100: return EWAPBadConfig;
    case 101: return EOutOfMemory;
    case 102: return EWAPNetFail;
    case 103: return EWAPBadRequest;
    case 104: return EWAPServerConnectFail;
    case 105: return EWAPBadServerResponse;
    case 106: return EWAPSecurityError;
    case -500: return EOutOfMemory;
    case -501: return EWAPBadParameter;
    case -503:
    case -504: return EWAPNetFail;
    default: return EUnknownError;
  }
}

void DeviceCancelMMSDataTransaction() { OW_TRACE("DeviceCancelMMSDataTransaction()"); }
uint32_t MMS_DeviceWapPostStart(const void* request) {
  OW_TRACE("MMS_DeviceWapPostStart(%p)", request);
  return 0;
}
void MMS_DeviceWapPostCancel(const void* request) { OW_TRACE("MMS_DeviceWapPostCancel(%p)", request); }
uint32_t MMS_DeviceWapGet(const void* request) {
  OW_TRACE("MMS_DeviceWapGet(%p)", request);
  return 0;
}
int SubmitMmsNotify() { return 1; }
void DeviceEventLog(const void*) {}

uint32_t FS_GetFreeFileSpace(uint32_t* size) {
  uint32_t free = 0;
  const int status = mmscommon0_8TFSGetFreeSize(&free);
  // A failed query shows only as 0 free bytes, because the return value is 0 either way.
  if (size != nullptr) *size = status == 0 ? free : 0;
  return 0;
}

// Finds the next index after the position where the text may be split, or -1. A no-break character
// is skipped together with its successor: in a, U+00A0, b, c from position 0, the index goes from
// 1 to 3 and 3 is returned.
int16_t DeviceFindNextCharacterBreak(const uint16_t* text, int16_t length, int16_t position) {
  if (text == nullptr || position >= length) return -1;
  for (int32_t i = position + 1; i < length; ++i) {
    if (NoBreak(text[i])) {
      ++i;  // with the character after it
      continue;
    }
    return static_cast<int16_t>(i);
  }
  return -1;
}

int16_t DeviceFindPrevCharacterBreak(const uint16_t*, int16_t, int16_t) { return -1; }

// Skips no-break pairs in the same way but stops only at a tab, line feed, carriage return or
// space. The position itself is not examined: in "ab cd", 0 gives 2 and 2 gives -1.
int16_t DeviceFindNextWordBreak(const uint16_t* text, int16_t length, int16_t position) {
  if (text == nullptr || position >= length) return -1;
  for (int32_t i = position + 1; i < length; ++i) {
    if (NoBreak(text[i])) {
      ++i;
      continue;
    }
    if (Break(text[i])) return static_cast<int16_t>(i);
  }
  return -1;
}

// Searches backwards from the position itself, which can be the answer; index 0 is never returned.
// In "ab cd", 4 gives 2.
int16_t DeviceFindPrevWordBreak(const uint16_t* text, int16_t length, int16_t position) {
  if (text == nullptr || length <= 0 || position >= length || position < 0) return -1;
  for (int32_t i = position; i >= 1; --i) {
    if (Break(text[i]) && !NoBreak(text[i])) return static_cast<int16_t>(i);
  }
  return -1;
}
