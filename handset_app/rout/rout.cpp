// SIPTX's router and SIPRX's forwarder.
#include "handset_app/rout/rout.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_internal.h"

namespace {

// A marker in the route table and not a destination: siptx_Build replaces it with the pid held in
// g_requester.
constexpr uint8_t kRequester = 0;

// By message id.
constexpr SiptxRoute kRoutes[] = {
    {MOBI_CLK_TIME_DATE_SETUP_REQ, 16, PID_CLK},  // the switch's clock
    {APPI_SMS_WAITING_IND, 20, PID_MMI},
    {APPI_CALL_ANSWER_CNF, 20, PID_SPC},
    {APPI_CALL_ANSWER_ERR, 24, PID_SPC},
    {APPI_CALL_ANSWER_IND, 20, PID_SPC},
    {APPI_CALL_BC_ACCEPT_IND, 52, PID_SPC},
    {APPI_CALL_BC_REJECT_IND, 16, PID_SPC},
    {APPI_CALL_COMPLETION_IND, 60, PID_SPC},
    {APPI_CALL_DISCONNECT_CNF, 20, PID_SPC},
    {APPI_CALL_DISCONNECT_ERR, 24, PID_SPC},
    {APPI_CALL_ECT_CNF, 12, PID_SPC},
    {APPI_CALL_ECT_ERR, 16, PID_SPC},
    {APPI_CALL_ECT_IND, 64, PID_SPC},
    {APPI_CALL_HOLD_CNF, 20, PID_SPC},
    {APPI_CALL_HOLD_ERR, 24, PID_SPC},
    {APPI_CALL_HOLD_IND, 20, PID_SPC},
    {APPI_CALL_MO_ALERT_IND, 16, PID_SPC},
    {APPI_CALL_MO_PROGRESS_IND, 12, PID_SPC},
    {APPI_CALL_MO_CONNECT_IND, 68, PID_SPC},
    {APPI_CALL_MO_PROCEED_IND, 52, PID_SPC},
    {APPI_CALL_MO_SETUP_CNF, 256, PID_SPC},
    {APPI_CALL_MO_SETUP_ERR, 308, PID_SPC},
    {APPI_CALL_MO_SETUP_IND, 256, PID_SPC},
    {APPI_CALL_MPTY_CNF, 20, PID_SPC},
    {APPI_CALL_MPTY_ERR, 24, PID_SPC},
    {APPI_CALL_MPTY_IND, 20, PID_SPC},
    {APPI_CALL_NOTIFICATION_IND, 36, PID_SPC},
    {APPI_CALL_RETRIEVE_CNF, 20, PID_SPC},
    {APPI_CALL_RETRIEVE_ERR, 24, PID_SPC},
    {APPI_CALL_RETRIEVE_IND, 20, PID_SPC},
    {APPI_CALL_SERVICES_IND, 20, PID_SPC},
    {APPI_CALL_SETUP_IND, 188, PID_SPC},
    {APPI_CALL_STATUS_CNF, 20, PID_SPC},
    {APPI_CALL_SWAP_CNF, 20, PID_SPC},
    {APPI_CALL_SWAP_ERR, 24, PID_SPC},
    {APPI_CALL_SWAP_IND, 20, PID_SPC},
    {APPI_CALL_TEXT_INFO_IND, 16, PID_SPC},
    {APPI_CALL_USER_ALERT_IND, 16, PID_SPC},
    {APPI_CALL_COM_START_IND, 12, PID_MMI},
    {APPI_CALL_COM_END_IND, 16, PID_SPC},
    {APPI_CALL_ASYNC_DISCONNECT_IND, 24, PID_SPC},
    {APPI_CALL_DTMF_SEND_FINISH_IND, 16, PID_SPC},
    {APPI_CALL_OP37_CNF, 16, PID_SPC},
    {APPI_CALL_OP37_ERR, 16, PID_SPC},
    {APPI_CALL_CONF_DETAILS_CNF, 8, PID_MMI},
    {APPI_CALL_RINGER_UPDATE_IND, 16, PID_MMI},
    {MOBI_SR_AUDIO_BLOCK_IND, 20, PID_SR},
    {MOBI_SR_AUDIO_RECORD_END_IND, 8, PID_SR},
    {MOBI_SR_AUDIO_PLAYBACK_END_IND, 8, PID_SR},
    {MOBI_AMR_RAM_PROGRESS_IND, 12, kRequester},
    {MAPI_MMSCTR_SIP_RECV_REQ, 140, PID_MMS},
    {SPN_SIP_RADIO_DEREGISTRATION_CNF, 60, PID_SPN},
    {SPN_SIP_REGISTRATION_STATE_IND, 16, PID_SPN},
    {SPN_SIP_REGISTRATION_CNF, 60, PID_SPN},
    {CAPI_SMS_TRANSMIT_CNF, 516, PID_SPM},
    {CAPI_SMS_RECEIVE_IND, 512, PID_SPM},
    {CAPI_SMS_MEMORY_AVAIL_CNF, 12, PID_SPM},
};

// Atomic because it may be set while the router's task reads it. Until siptx_SetRecordRequester is
// called, the progress indication goes to PID_SR.
std::atomic<uint8_t> g_requester{PID_SR};
std::atomic<bool> g_stop{false};

}  // namespace

// The result points into the constant table, so it stays valid; null means the id has no route.
const SiptxRoute* siptx_FindRoute(uint16_t id) {
  for (const SiptxRoute& r : kRoutes)
    if (r.id == id) return &r;
  return nullptr;
}

void siptx_SetRecordRequester(uint8_t pid) { g_requester = pid; }

// The route and not the record fixes the size of the result. A record of 200 bytes for
// APPI_CALL_MO_SETUP_CNF (256) is followed by 56 zero bytes; one of 300 is cut to 256. On 0, `out`
// and `dest` are left unwritten.
int siptx_Build(const uint8_t* record, int length, uint8_t out[kRoutBufferSize], uint8_t* dest) {
  if (record == nullptr || length < static_cast<int>(sizeof(RtkMessage))) return 0;
  RtkMessage h;
  // Copied out because the byte buffer need not be aligned for an RtkMessage.
  std::memcpy(&h, record, sizeof h);
  const SiptxRoute* r = siptx_FindRoute(h.op);
  if (r == nullptr) {
    std::printf("INVALID OP TYPE[%x] from %u\n", h.op, h.tx);
    return 0;
  }
  if (length > kRoutBufferSize) length = kRoutBufferSize;
  const int copied = length < r->bytes ? length : r->bytes;
  // `out` must hold the largest route, 516 bytes for CAPI_SMS_TRANSMIT_CNF.
  std::memset(out, 0, r->bytes);
  std::memcpy(out, record, copied);
  *dest = r->dest == kRequester ? g_requester.load() : r->dest;
  return r->bytes;
}

int siptx_RouteRecord(const uint8_t* record, int length) {
  uint8_t out[kRoutBufferSize];
  uint8_t dest = 0;
  const int n = siptx_Build(record, length, out, &dest);
  if (n == 0) return 0;
  auto* block = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(n)));
  if (block == nullptr) return 0;
  // The record's header is not copied into the block. Its op is passed to the send call instead,
  // and the sender given there is PID_SIPRX, whatever tx the record had.
  std::memcpy(block + sizeof(RtkMessage), out + sizeof(RtkMessage), n - sizeof(RtkMessage));
  RtkMessage h;
  std::memcpy(&h, out, sizeof h);
  const int rc = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SIPRX), RtkAddress(0, dest), h.op, block);
  // A refused block is still owned here and has to be released; after 10 it belongs to the
  // receiver.
  if (rc != 10) RtkReleaseMemory(block);
  return rc == 10 ? 10 : 0;
}

void siptxwait() {
  uint8_t buf[kRoutBufferSize];
  for (;;) {
    const int n = CallMgr_Outlet().recv(kCallMgrQueueRouter, buf, sizeof buf);
    if (n < 0) {
      // The stop flag is looked at only after a receive without a record, so siptx_Stop does not
      // itself end a receive that is waiting.
      if (g_stop || RtkStopping()) return;
      // Without queue 2 there is nothing to route until the kernel stops.
      if (CallMgr_Outlet().queueId(kCallMgrQueueRouter) < 0) {
        RtkWaitForStop();
        return;
      }
      continue;
    }
    RtkMessage h;
    // A record shorter than a header is not traced; siptx_Build then drops it.
    if (n >= static_cast<int>(sizeof h)) {
      std::memcpy(&h, buf, sizeof h);
      std::printf("Rcvd MSG: TX[0x%04x] RX[0x%04x] OP[0x%04x]\n", h.tx, h.rx, h.op);
    }
    siptx_RouteRecord(buf, n);
  }
}

void* siptxinit(void*) {
  std::printf(" siptx init0 \n");
  siptxwait();
  return nullptr;
}

void siptx_Task() {
  // The router's receive is this task's wait for work.
  RtkTaskWaiting(RtkCurrentTask());
  siptxinit(nullptr);
}

void siptx_Stop() { g_stop = true; }

// Returns the length from the message header, cut to the buffer, while reading no more than
// blockSize bytes. With length 40 in a block of 32, 32 bytes are copied, 8 are zero and the result
// is 40.
int siprx_Copy(const RtkMessage* m, size_t blockSize, uint8_t out[kRoutBufferSize]) {
  if (m == nullptr) return 0;
  int n = m->length;
  if (n > kRoutBufferSize) n = kRoutBufferSize;
  const int have = static_cast<int>(blockSize < static_cast<size_t>(n) ? blockSize : static_cast<size_t>(n));
  std::memset(out, 0, n);
  std::memcpy(out, m, have);
  return n;
}

void siprx_ForwardMsg(RtkMessage* m) {
  size_t size = 0;
  // The kernel's block size is fetched here because the length in the header may be larger.
  if (m == nullptr || !RtkIsLiveBlock(m, &size)) return;
  uint8_t out[kRoutBufferSize];
  const int n = siprx_Copy(m, size, out);
  // The toolkit's DTMF string is longer than tPhone's buffer: dialled here.
  if (CallMgr_DtmfSendRequest(out, static_cast<size_t>(n))) return;
  // The toolkit's call: the line's own set-up, answered here.
  if (CallMgr_MoSetupRequest(out, static_cast<size_t>(n))) return;
  // Reached when neither call above took the message, so a request answered here does not also go
  // to the phone queue.
  if (CallMgr_Outlet().send(kCallMgrQueuePhone, out, n) < 0) std::printf("SIPR> msgQSend Error !!!\n");
}

int siprx_Receive(RtkReceived* received) {
  // Other kinds of received items are ignored, and the result is 0 either way.
  if (received != nullptr && received->kind == kRtkReceivedMessage) siprx_ForwardMsg(received->message);
  return 0;
}

void siprxinit() { std::printf("siprx init0\n"); }
