// tPhone's short-message requests: the SMS supervisor's transmit, receive
// answer and memory requests that SIPRX forwards to queue 0 go to h323Main
// as HCM messages of their own, the kernel message from octet 24.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

bool CallMgr_SmsRequest(const uint8_t* msg, int length) {
  if (msg == nullptr || length < static_cast<int>(sizeof(RtkMessage))) return false;
  RtkMessage h;
  std::memcpy(&h, msg, sizeof h);
  if (RtkPidOf(h.tx) != PID_SPM || h.rx != RtkAddress(0, PID_SIPRX) || h.length != length) return false;
  if (h.op != CAPI_SMS_TRANSMIT_REQ && h.op != CAPI_SMS_RECEIVE_RSP && h.op != CAPI_SMS_MEMORY_AVAIL_REQ)
    return false;
  uint8_t m[eMSG_BufHCM] = {};
  constexpr int kAt = sizeof(mMSG_MsgHdr);
  if (length > static_cast<int>(sizeof m) - kAt) {
    std::printf("tPhone: short message 0x%04x of %d bytes refused\n", h.op, length);
    return true;
  }
  mMSG_MsgHdr hdr{};
  hdr.type = mtSMS;
  hdr.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueHcm));
  std::memcpy(m, &hdr, sizeof hdr);
  std::memcpy(m + kAt, msg, static_cast<size_t>(length));
  if (CallMgr_Outlet().send(kCallMgrQueueHcm, m, kAt + length) < 0)
    std::printf("tPhone: short message 0x%04x not sent to HCM\n", h.op);
  return true;
}
