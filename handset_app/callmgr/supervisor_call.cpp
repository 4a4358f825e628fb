// The call supervisor's requests on the switch line (the toolkit's call
// and DTMF string): a call set up is the line off hook and its number
// dialled as key events; the supervisor hears of the call and of a DTMF
// string's end once the dial-string task and tPhone have sent their key
// frames.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

// The records the router hands to the supervisor, as long as its routes.
constexpr uint16_t kDtmfFinishSize = 16;
constexpr uint16_t kSetupCnfSize = 256;
constexpr uint16_t kSetupErrSize = 308;
constexpr uint16_t kConnectSize = 68;
constexpr uint16_t kDisconnectCnfSize = 20;
constexpr size_t kDialledAt = 178;
constexpr size_t kCallIndexAt = 12;
constexpr size_t kDisconnectCallAt = 19;
constexpr size_t kCauseClassAt = 12;
constexpr size_t kFinishClassAt = 13;
// The line carries one call: its index in the supervisor's answers.
constexpr uint8_t kLineCall = 1;
// A refused set-up: the line in use (user busy), a number not dialable
// (invalid number format).
constexpr uint8_t kCauseClass = 1;
constexpr uint8_t kCauseBusy = 17;
constexpr uint8_t kCauseBadNumber = 28;

// Set while the line's call is the supervisor's: from its set-up to the
// line's going on hook.
std::atomic<bool> g_supervisor_call{false};

// A record of `length` bytes to the router: its length, zero sender and
// receiver, its id.
void SendRecord(uint16_t id, uint8_t* m, uint16_t length) {
  std::memcpy(m, &length, sizeof length);
  std::memcpy(m + 6, &id, sizeof id);
  if (CallMgr_Outlet().send(kCallMgrQueueRouter, m, length) < 0) std::printf("SIPR> indication 0x%04x not sent\n", id);
}

void SendSetupErr(uint8_t value) {
  uint8_t m[kSetupErrSize] = {};
  m[kCauseClassAt] = kCauseClass;
  m[kCauseClassAt + 1] = value;
  SendRecord(APPI_CALL_MO_SETUP_ERR, m, sizeof m);
}

bool Dialable(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }

}  // namespace

void CallMgr_SendDtmfFinish(uint8_t cause_class) {
  uint8_t m[kDtmfFinishSize] = {};
  m[kFinishClassAt] = cause_class;
  SendRecord(APPI_CALL_DTMF_SEND_FINISH_IND, m, sizeof m);
}

void CallMgr_SendDialEnd(int kind) {
  if (kind == kCallMgrDialEndDtmf) {
    CallMgr_SendDtmfFinish(0);
  } else if (kind == kCallMgrDialEndCall && g_supervisor_call.load()) {
    uint8_t m[kConnectSize] = {};
    m[kCallIndexAt] = kLineCall;
    SendRecord(APPI_CALL_MO_CONNECT_IND, m, sizeof m);
  }
}

bool CallMgr_MoSetupRequest(const uint8_t* msg, size_t length) {
  if (msg == nullptr || length < sizeof(RtkMessage)) return false;
  RtkMessage h;
  std::memcpy(&h, msg, sizeof h);
  if (h.op != APPI_CALL_MO_SETUP_REQ || h.rx != RtkAddress(0, PID_SIPRX)) return false;
  const size_t end = h.length < length ? h.length : length;
  const char* number = reinterpret_cast<const char*>(msg + kDialledAt);
  const size_t n = end > kDialledAt ? strnlen(number, end - kDialledAt) : 0;
  bool dialable = n > 0;
  for (size_t i = 0; i < n; ++i) dialable = dialable && Dialable(number[i]);
  if (!dialable) {
    std::printf("SIPR> call set-up refused: number not dialable\n");
    SendSetupErr(kCauseBadNumber);
    return true;
  }
  {
    // The line is taken under the front end's lock, as tPhone keeps it.
    std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
    if (CallMgr_HookState() != 0 || g_supervisor_call.exchange(true)) {
      std::printf("SIPR> call set-up refused: the line is in use\n");
      SendSetupErr(kCauseBusy);
      return true;
    }
    CallMgr_SetHookState(1);
  }
  CallMgr_SendHookToAudio(1);
  if (CallMgr_DtmfStringPieces(number, n, CallMgr_QueueDialString) < 0 ||
      CallMgr_QueueDialEnd(kCallMgrDialEndCall) != 0) {
    std::printf("SIPR> call set-up refused: number of %zu digits not queued\n", n);
    SendSetupErr(kCauseBusy);
    g_supervisor_call = false;
    CallMgr_SetHookState(0);
    CallMgr_SendHookToAudio(0);
    return true;
  }
  uint8_t m[kSetupCnfSize] = {};
  m[kCallIndexAt] = kLineCall;
  std::memcpy(m + kDialledAt, number, n < kSetupCnfSize - kDialledAt - 1 ? n : kSetupCnfSize - kDialledAt - 1);
  SendRecord(APPI_CALL_MO_SETUP_CNF, m, sizeof m);
  return true;
}

void CallMgr_SupervisorCallEnded() {
  if (!g_supervisor_call.exchange(false)) return;
  uint8_t m[kDisconnectCnfSize] = {};
  m[kDisconnectCallAt] = kLineCall;
  SendRecord(APPI_CALL_DISCONNECT_CNF, m, sizeof m);
}
