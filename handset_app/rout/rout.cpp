// SIPTX's router and SIPRX's forwarder.
#include "handset_app/rout/rout.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_internal.h"

namespace {

constexpr uint8_t kRequester = 0;

// By message id.
constexpr SiptxRoute kRoutes[] = {
    {0x1800, 16, PID_CLK},  // MOBI_CLK_TIME_DATE_SETUP_REQ: the switch's clock
    {0x223b, 20, PID_MMI},  // APPI_SMS_WAITING_IND
    {0x2c01, 20, PID_SPC},  {0x2c02, 24, PID_SPC},  {0x2c03, 20, PID_SPC},  {0x2c0b, 52, PID_SPC},
    {0x2c13, 16, PID_SPC},  {0x2c23, 60, PID_SPC},  {0x2c39, 20, PID_SPC},  {0x2c3a, 24, PID_SPC},
    {0x2c51, 12, PID_SPC},  {0x2c52, 16, PID_SPC},  {0x2c53, 64, PID_SPC},  {0x2c61, 20, PID_SPC},
    {0x2c62, 24, PID_SPC},  {0x2c63, 20, PID_SPC},  {0x2c6b, 16, PID_SPC},  {0x2c73, 12, PID_SPC},
    {0x2c7b, 68, PID_SPC},  {0x2c83, 52, PID_SPC},  {0x2c89, 256, PID_SPC}, {0x2c8a, 308, PID_SPC},
    {0x2c8b, 256, PID_SPC}, {0x2c91, 20, PID_SPC},  {0x2c92, 24, PID_SPC},  {0x2c93, 20, PID_SPC},
    {0x2c9b, 36, PID_SPC},  {0x2ca9, 20, PID_SPC},  {0x2caa, 24, PID_SPC},  {0x2cab, 20, PID_SPC},
    {0x2cbb, 20, PID_SPC},  {0x2cc3, 188, PID_SPC}, {0x2cc9, 20, PID_SPC},  {0x2cd1, 20, PID_SPC},
    {0x2cd2, 24, PID_SPC},  {0x2cd3, 20, PID_SPC},  {0x2cdb, 16, PID_SPC},  {0x2ce3, 16, PID_SPC},
    {0x2ceb, 12, PID_MMI},  // APPI_CALL_COM_START_IND
    {0x2cf3, 16, PID_SPC},  {0x2cfb, 24, PID_SPC},  {0x2d29, 16, PID_SPC},  {0x2d2a, 16, PID_SPC},
    {0x2d41, 8, PID_MMI},   // APPI_CALL_CONF_DETAILS_CNF
    {0x2d43, 16, PID_MMI},  // APPI_CALL_RINGER_UPDATE_IND
    {0x400b, 8, PID_SR},    {0x4013, 8, PID_SR},
    {0x41bb, 12, kRequester},  // MOBI_AMR_RAM_PROGRESS_IND
    {0x55e0, 140, PID_MMS},
    {0x9209, 60, PID_SPN},  {0x9233, 16, PID_SPN},  {0x9279, 60, PID_SPN},
    {0xa801, 516, PID_SPM}, {0xa80b, 512, PID_SPM},
};

std::atomic<uint8_t> g_requester{PID_SR};
std::atomic<bool> g_stop{false};

}  // namespace

const SiptxRoute* siptx_FindRoute(uint16_t id) {
  for (const SiptxRoute& r : kRoutes)
    if (r.id == id) return &r;
  return nullptr;
}

void siptx_SetRecordRequester(uint8_t pid) { g_requester = pid; }

int siptx_Build(const uint8_t* record, int length, uint8_t out[kRoutBufferSize], uint8_t* dest) {
  if (record == nullptr || length < static_cast<int>(sizeof(RtkMessage))) return 0;
  RtkMessage h;
  std::memcpy(&h, record, sizeof h);
  const SiptxRoute* r = siptx_FindRoute(h.op);
  if (r == nullptr) {
    std::printf("INVALID OP TYPE[%x] from %u\n", h.op, h.tx);
    return 0;
  }
  if (length > kRoutBufferSize) length = kRoutBufferSize;
  const int copied = length < r->bytes ? length : r->bytes;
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
  std::memcpy(block + sizeof(RtkMessage), out + sizeof(RtkMessage), n - sizeof(RtkMessage));
  RtkMessage h;
  std::memcpy(&h, out, sizeof h);
  const int rc = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SIPRX), RtkAddress(0, dest), h.op, block);
  if (rc != 10) RtkReleaseMemory(block);
  return rc == 10 ? 10 : 0;
}

void siptxwait() {
  uint8_t buf[kRoutBufferSize];
  for (;;) {
    const int n = CallMgr_Outlet().recv(kCallMgrQueueRouter, buf, sizeof buf);
    if (n < 0) {
      if (g_stop || RtkStopping()) return;
      // Without queue 2 there is nothing to route until the kernel stops.
      if (CallMgr_Outlet().queueId(kCallMgrQueueRouter) < 0) {
        RtkWaitForStop();
        return;
      }
      continue;
    }
    RtkMessage h;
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
  if (m == nullptr || !RtkIsLiveBlock(m, &size)) return;
  uint8_t out[kRoutBufferSize];
  const int n = siprx_Copy(m, size, out);
  if (CallMgr_Outlet().send(kCallMgrQueuePhone, out, n) < 0) std::printf("SIPR> msgQSend Error !!!\n");
}

int siprx_Receive(RtkReceived* received) {
  if (received != nullptr && received->kind == kRtkReceivedMessage) siprx_ForwardMsg(received->message);
  return 0;
}

void siprxinit() { std::printf("siprx init0\n"); }
