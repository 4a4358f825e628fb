/*
 * Gives the engine its transport and settings calls and obtains the token for a transfer. A token
 * request is noted in gs_SRWaitingMsg, guarded by the transaction timer and sent to PID_SIPRX; the
 * network settings installed here read the token back from that same record. If the timer runs
 * out, the transaction is cancelled and a request still waiting is ended with EWAPNetFail. The
 * count v_NumWapActivate ties this together: it admits one activation at a time, decides whether
 * the timer is used and tells when the HT interface is closed.
 */
#include "libtessan/mmsctr/least/least_token.h"

#include <cstdio>
#include <cstring>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"

// Holds a single request: the next token request overwrites it.
MmsSrWaitingMsg gs_SRWaitingMsg;

namespace {

constexpr uint32_t EWAPBadRequest = 905;
constexpr uint32_t EWAPNetFail = 904;
// The transaction timer: 160 s in 1/128 s ticks.
constexpr uint32_t kTransactionTicks = 20480;
constexpr const char* kStorageContentType = "text/plain";

// The room must be at least 1. Longer text is cut so that a zero always ends it, and the rest is
// cleared so no old bytes remain: with room 4, "abcdef" becomes "abc" and a zero. A null text
// gives all zeros.
void CopyText(char* to, size_t room, const char* from) {
  const size_t n = from == nullptr ? 0 : strnlen(from, room - 1);
  if (n > 0) std::memcpy(to, from, n);
  std::memset(to + n, 0, room - n);
}

int RequestToken(uint32_t kind, uint32_t number, const char* url, const char* contentTypeName, uint32_t pduLength) {
  auto* q = static_cast<MmsCtrStorageReq*>(RtkGetMemory(sizeof(MmsCtrStorageReq)));
  if (q == nullptr) return 1;
  // Written only once the message memory is there, so a request that fails for want of memory
  // leaves the record as it was.
  gs_SRWaitingMsg.number = number;
  gs_SRWaitingMsg.pduLength = pduLength;
  gs_SRWaitingMsg.kind = kind;
  CopyText(gs_SRWaitingMsg.contentType, sizeof gs_SRWaitingMsg.contentType, contentTypeName);
  CopyText(gs_SRWaitingMsg.serverUrl, sizeof gs_SRWaitingMsg.serverUrl, url);
  // Without this, Token would hand out the previous request's token until the new one arrives.
  std::memset(gs_SRWaitingMsg.token, 0, sizeof gs_SRWaitingMsg.token);
  // The request asks with the fixed storage type; the transfer's own content type stays in the
  // waiting record.
  CopyText(q->contentType, sizeof q->contentType, kStorageContentType);
  // The timer runs before the request goes: the answer that stops it can
  // come at once.
  const bool timed = v_NumWapActivate == 1;
  if (timed) {
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMS, "Set MMS_PREVENT_INFINITE_LOOP_TIMER = %d", 160);
    RtkStartTimer(MMS_TRANSACTION_TIMER, Rtk06_3DetermineTaskNumber(PID_MMS), kTransactionTicks, 1);
  }
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_SIPRX), MAPI_MMSCTR_STORAGE_REQ, q) != RtkOk) {
    RtkReleaseMemory(q);
    // Uses the remembered choice rather than the count, so it stops the timer exactly when this
    // call started it.
    if (timed) RtkStopTimer(MMS_TRANSACTION_TIMER);
    return 1;
  }
  return 0;
}

// The MMS server URL of the current MMS profile.
const char* ServerUrl() {
  const uint8_t* current = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_CURRENT_SERVER);
  uint8_t mms = current != nullptr ? current[0] : 0;
  // The MMS profiles are the last of the WAP profiles, from kWapMmsProfileFirst on. A stored index
  // beyond them falls back to the first MMS profile, as does a missing block.
  if (mms >= eep::kWapProfileCount - eep::kWapMmsProfileFirst) mms = 0;
  return wap1_0ReadEeprom(TPW_HOMEPAGE_URL, static_cast<uint8_t>(eep::kWapMmsProfileFirst + mms));
}

const char* Token() { return gs_SRWaitingMsg.token; }

// The server URL as the engine's counted text; 1 when none is set or
// it cannot be copied.
int DefaultServer(MSafeString* server) {
  if (server == nullptr) return 1;
  *server = MSafeString{nullptr, 0, nullptr};
  const char* url = ServerUrl();
  if (url == nullptr || url[0] == '\0') return 1;
  server->text = GetUcs2String(url);
  if (server->text == nullptr) return 1;
  // Measured on the converted text, since the 8-bit URL has a different byte length.
  server->length = MMS_GetStringBytes(server->text);
  return 0;
}

constexpr uint32_t EWAPBusy = 900;
// The receive settings: retrieval mode, reject anonymous, reject adverts.
constexpr int kRetrievalModeAt = 0;
constexpr int kRejectAnonymousAt = 1;
constexpr int kRejectAdvertsAt = 2;
constexpr uint8_t kClassAdvertisement = 129;
constexpr uint8_t kClassInformational = 130;

uint32_t NetworkActivate(uint32_t) {
  // The checks and the interface's start come before the count is raised, so a refused or failed
  // activation leaves it at 0 and can be tried again.
  if (v_NumWapActivate != 0) return EWAPBusy;
  // No transfer while the MMS memory is full (1, out of memory).
  if (mms_MemoryChecks().MemoryFull() == 1) return 1;
  const int r = HT_InterfaceInitialise();
  if (r != 0) return static_cast<uint32_t>(r);
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)));
  // The notice to PID_MMSNET does not decide the outcome: without memory, or when the send fails,
  // the activation still counts.
  if (m != nullptr &&
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMSNET), MNET_ACTIVATION_ASER_IND, m) != RtkOk)
    RtkReleaseMemory(m);
  ++v_NumWapActivate;
  return 0;
}

// A byte of the send settings, 0 without the block.
uint8_t SendSetting(int at) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING);
  return b != nullptr ? b[at] : 0;
}

constexpr int kDeliverReportAt = 3;
constexpr int kReadReplyAt = 4;
constexpr int kHideOriginAt = 2;
constexpr int kPriorityAt = 6;

uint32_t NetworkDeactivate(uint32_t, int) {
  // The count is an unsigned byte; a deactivation too many would wrap it to 255 and leave every
  // later activation busy.
  if (v_NumWapActivate == 0) return 0;
  if (--v_NumWapActivate == 0) HT_InterfaceUninitialise();
  return 0;
}

}  // namespace

uint8_t v_NumWapActivate = 0;

int mmsctr_LeastRetrievalCondition(uint32_t, uint32_t, uint8_t messageClass, const uint16_t* from) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_RECEIVE_SETTING);
  if (b == nullptr) return kMmsRetrieveNow;
  // A missing sender is what makes a message anonymous. Both reject settings come before the
  // retrieval mode: an advertisement (129) with its reject byte at 1 is rejected even when the
  // mode is 0, deferred.
  if (from == nullptr && b[kRejectAnonymousAt] == 1) return kMmsRetrieveReject;
  if ((messageClass == kClassAdvertisement || messageClass == kClassInformational) && b[kRejectAdvertsAt] == 1)
    return kMmsRetrieveReject;
  switch (b[kRetrievalModeAt]) {
    case 0: return kMmsRetrieveDeferred;
    case 2: return kMmsRetrieveReject;
    // Mode 1 and any unlisted value retrieve at once, as a missing settings block does.
    default: return kMmsRetrieveNow;
  }
}

void mmsctr_LeastTransportOps(MmsDeviceOps* ops) {
  ops->DeviceNetworkActivate = NetworkActivate;
  ops->DeviceNetworkDeactivate = NetworkDeactivate;
  ops->DeviceCheckMmsRetrievalCondition = mmsctr_LeastRetrievalCondition;
  ops->DeviceConfigMmsPriority = []() -> uint8_t {
    // The answers are the MMS codes for low (128), normal (129) and high (130). A missing block
    // reads as 0 and so gives low, while an unlisted value gives normal.
    switch (SendSetting(kPriorityAt)) {
      case 0: return 128;
      case 2: return 130;
      default: return 129;
    }
  };
  ops->DeviceConfigMmsDeliverReport = [] { return SendSetting(kDeliverReportAt) == 1 ? 1 : 0; };
  ops->DeviceConfigMmsReadReply = [] { return SendSetting(kReadReplyAt) == 1 ? 1 : 0; };
  // Answers 2 or 1, not 1 or 0 like the two settings above.
  ops->DeviceConfigMmsHideOrigin = [] { return SendSetting(kHideOriginAt) == 1 ? 2 : 1; };
  ops->MMS_DeviceConfigDefaultServer = DefaultServer;
}

namespace {

// Tells the MMI that the MMS store is full.
void StoreFull() {
  auto* m = static_cast<MmsCtrGeneralInformationInd*>(RtkGetMemory(sizeof(MmsCtrGeneralInformationInd)));
  if (m == nullptr) return;
  m->spare0 = 0;
  m->type = kMmsInfoStoreFull;
  m->status = 0;
  m->spare1 = 0;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), MAPI_MMSCTR_GENERAL_INFORMATION_IND, m) !=
      RtkOk)
    RtkReleaseMemory(m);
}

}  // namespace

void mmsctr_LeastInstallTransport() {
  MmsPushChecks checks;
  checks.NumberOfMessages = [] {
    // The lock covers the count alone and is released when the lambda returns.
    MmsEngineLock lock(__LINE__, __FILE__);
    uint32_t count = 0;
    MM_GetNumberOfMessages(&count);
    return count;
  };
  checks.StoreFull = StoreFull;
  mms_InstallPushChecks(checks);
  MmsTokenPath path;
  path.RequestToken = RequestToken;
  mms_InstallTokenPath(path);
  // Starts from the settings in force and replaces two entries, so the others are kept.
  MmsNetSettings settings = mmsnet_Settings();
  settings.ServerUrl = ServerUrl;
  settings.Token = Token;
  mmsnet_InstallSettings(settings);
}

const RtkTransition* mmsctr_LeastTransactionTimeout(RtkReceived* received) {
  if (received->kind != kRtkReceivedTimer) return nullptr;
  DeviceCancelMMSDataTransaction();
  // A request still waiting for its token ends.
  if (gv_StorageRequest == SR_REQEUST) {
    M4_MmsHandleMsgEnd(gs_SRWaitingMsg.number, EWAPNetFail);
    // Set back so that a later timeout does not end the same request again.
    gv_StorageRequest = SR_INITIAL;
  }
  return nullptr;
}
