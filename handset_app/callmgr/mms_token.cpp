// tPhone's answer to the MMS controller's token request: the storage
// request SIPRX forwards to queue 0 is answered at once on queue 2 with
// the token answer (status 200, the token being the current profile's
// extension), which the router hands to the MMS controller.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr uint16_t kAnswerBytes = 140;
constexpr int kTokenAt = 8;
constexpr int kTokenBytes = 128;
constexpr int kStatusAt = 136;
constexpr int32_t kStatusOk = 200;

}  // namespace

bool CallMgr_MmsTokenRequest(const uint8_t* msg, int length) {
  if (msg == nullptr || length < static_cast<int>(sizeof(RtkMessage))) return false;
  RtkMessage h;
  std::memcpy(&h, msg, sizeof h);
  if (h.op != MAPI_MMSCTR_STORAGE_REQ || RtkPidOf(h.tx) != PID_MMS || h.rx != RtkAddress(0, PID_SIPRX) ||
      h.length != length)
    return false;
  uint8_t m[kAnswerBytes] = {};
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(
      static_cast<BlockName>(h323set::kProfileBlock + h323set::CurrentProfileIndex()));
  if (p != nullptr) {
    const char* e = reinterpret_cast<const char*>(p + h323set::kExtensionAt);
    const size_t n = strnlen(e, h323set::kExtensionSize < kTokenBytes ? h323set::kExtensionSize : kTokenBytes - 1);
    std::memcpy(m + kTokenAt, e, n);
  }
  const uint16_t bytes = kAnswerBytes;
  const uint16_t id = MAPI_MMSCTR_SIP_RECV_REQ;
  std::memcpy(m, &bytes, sizeof bytes);
  std::memcpy(m + 6, &id, sizeof id);
  std::memcpy(m + kStatusAt, &kStatusOk, sizeof kStatusOk);
  if (CallMgr_Outlet().send(kCallMgrQueueRouter, m, sizeof m) < 0) std::printf("tPhone: token answer not sent\n");
  return true;
}
