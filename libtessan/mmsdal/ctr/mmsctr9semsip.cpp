// The token answer: MAPI_MMSCTR_SIP_RECV_REQ completes the HTTP request
// that waits for its token.
#include <cstring>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "libtessan/mmsdal/ctr/mmsctr.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"

namespace {

constexpr uint8_t kMmsTrace = 42;
// Statuses above this are HTTP errors.
constexpr uint32_t kLastSuccess = 399;

}  // namespace

const RtkTransition* mmsctr9_0SipRecvMessage(RtkReceived* received) {
  if (received->kind != kRtkReceivedMessage) return nullptr;
  const RtkMessage* h = received->message;
  // Only the router's answer counts.
  if (RtkPidOf(h->tx) != PID_SIPRX) return nullptr;
  MmsCtrSipRecvReq m{};
  std::memcpy(&m, h, h->length < sizeof m ? h->length : sizeof m);
  const size_t tokenLength = strnlen(m.token, sizeof m.token - 1);
  upv2_1SpvTrace(kMmsTrace, "mmsctr9_0SipRecvMessage(status=%d, token of %u characters, state=%u)",
                 static_cast<int>(m.status), static_cast<unsigned>(tokenLength), static_cast<unsigned>(gv_StorageRequest));
  if (gv_transaction_cancel.exchange(0) != 0) return nullptr;
  RtkStopTimer(MMS_TRANSACTION_TIMER);
  if (static_cast<uint32_t>(m.status) > kLastSuccess) {
    MmsHandleMsgEnd(gs_SRWaitingMsg.number, m.status);
    gv_StorageRequest = SR_INITIAL;
    return nullptr;
  }
  if (gv_StorageRequest == SR_REQEUST && tokenLength > 0) {
    std::memcpy(gs_SRWaitingMsg.token, m.token, tokenLength);
    std::memset(gs_SRWaitingMsg.token + tokenLength, 0, sizeof gs_SRWaitingMsg.token - tokenLength);
    gv_StorageRequest = SR_INITIAL;
    const uint32_t handle = gs_SRWaitingMsg.number;
    uint32_t r = 0;
    if (gs_SRWaitingMsg.kind == kSrWaitingPost) {
      r = HTTP_PostRequest(&handle, gs_SRWaitingMsg.serverUrl, gs_SRWaitingMsg.contentType, gs_SRWaitingMsg.pduLength);
    } else {
      r = HTTP_GetRequest(&handle, gs_SRWaitingMsg.serverUrl);
    }
    // A request the client refuses ends with its status.
    if (r != 0) M4_MmsHandleMsgEnd(handle, r);
    return nullptr;
  }
  M4_MmsHandleMsgEnd(gs_SRWaitingMsg.number, EWAPBadRequest);
  gv_StorageRequest = SR_INITIAL;
  return nullptr;
}
