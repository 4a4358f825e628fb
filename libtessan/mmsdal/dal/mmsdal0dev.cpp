#include "libtessan/mmsdal/dal/mmsdal0dev.h"

#include <cstring>

#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libmerrow/foundation/program_services.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_post_msg.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "libtessan/mmsdal/config/mmsdal0dev.h"

std::atomic<uint32_t> gv_Handling_MsgId{0};
std::atomic<uint8_t> gv_MmsWapSessionError{0};
std::atomic<uint32_t> v_ErrorMmsDal0Dev_1{0};

namespace {

constexpr uint8_t kMmsTrace = 42;
constexpr int64_t kFree = -1;
// Threads that are no kernel task get identities of their own above every
// task number, so two of them never share the lock.
constexpr int64_t kFirstThreadIdentity = 0x100;

std::atomic<int64_t> g_next_identity{kFirstThreadIdentity};

// The lock's holder (kFree when none) and its nesting. The holder is
// changed only by the thread that has just taken the mutex or is about to
// give it back; every thread reads it.
std::atomic<int64_t> v_TaskGetSem{kFree};
std::atomic<uint32_t> v_NumEntranceSem{0};

int64_t CallerIdentity() {
  const uint8_t task = RtkCurrentTask();
  if (task != 0xFF) return task;
  thread_local const int64_t own = g_next_identity.fetch_add(1);
  return own;
}

uint8_t TaskOf(uint8_t pid) { return Rtk06_3DetermineTaskNumber(pid); }

uint8_t SessionsInUse() {
  return static_cast<uint8_t>(mms3_111GetNumSendWapSessionUse() + mms3_110GetNumRetrieveWapSessionUse());
}

bool Registered() { return v_spn_CurrRegState.load() == kNetRegistrationRegistered; }

// A refused sending's message leaves its sending state.
void ResetCancelledSending(uint32_t messageId) {
  const auto id = static_cast<int32_t>(messageId);
  if (mms3_119GetMmsCancellingId(id) != -1) mms3_112SetSendingMmsStatus(id, 0);
}

// The WAP network process re-reads its connection profile.
void ReloadWapProfile() { upv2_1SpvTrace(kMmsTrace, "wnt1_2SemChgeParamInd"); }

}  // namespace

int DeviceCreateSyncObject(uint32_t* handle) {
  if (handle != nullptr) *handle = MMS_SEM_DEVICE;
  v_NumEntranceSem = 0;
  v_TaskGetSem = kFree;
  RtkInitMutex(MMS_SEM_DEVICE, 1);
  return 0;
}

void TraceDeviceEnterCriticalSection(uint32_t handle, int, const char*) {
  const int64_t me = CallerIdentity();
  if (v_TaskGetSem.load() == me) {
    // Counted even when too deep, so that the leaves still balance.
    if (v_NumEntranceSem.load() > kMmsLockMaxNesting) din3_0GeneralDefense(DIN3_BLOCKING, kMmsLockTooDeep);
    v_NumEntranceSem.fetch_add(1);
    return;
  }
  RtkSemConsume(static_cast<uint8_t>(handle & 0xFF));
  v_TaskGetSem = me;
  v_NumEntranceSem = 1;
}

void TraceDeviceLeaveCriticalSection(uint32_t handle, int, const char*) {
  if (v_TaskGetSem.load() != CallerIdentity()) {
    // Not the holder's leave: reported, and the lock stays with its holder.
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsLockNotHolder);
    return;
  }
  if (v_NumEntranceSem.load() != 1) {
    v_NumEntranceSem.fetch_sub(1);
    return;
  }
  v_NumEntranceSem = 0;
  v_TaskGetSem = kFree;
  RtkSemProduce(static_cast<uint8_t>(handle & 0xFF));
}

bool mmsdal0_LockHeld() { return v_TaskGetSem.load() != kFree; }

uint32_t mmsdal0_LockNesting() { return v_NumEntranceSem.load(); }

uint8_t mmsdal0_PostSender(uint8_t task, uint8_t receiver) {
  const bool toNetwork = receiver == PID_MMSNET;
  if (task == TaskOf(PID_MMI)) return PID_MMI;
  if (task == TaskOf(PID_MMSMEDIA)) return PID_MMSMEDIA;
  if (task == TaskOf(PID_MMSNET)) return toNetwork ? PID_MMS : PID_MMSNET;
  if (task == TaskOf(PID_MMSSM)) return toNetwork ? PID_MMSNET : PID_MMS;
  return PID_MMS;
}

void DevicePostRTOSMessage(int32_t slot) {
  auto* m = static_cast<MmsDalPostRtosMsg*>(RtkGetMemory(sizeof(MmsDalPostRtosMsg)));
  if (m == nullptr) return;
  m->slot = slot;
  m->spare = 0;
  const bool network = DAL_IsMMSEventForNetworkThread(slot) != 0;
  const uint8_t to = network ? PID_MMSNET : PID_MMS;
  upv2_1SpvTrace(kMmsTrace, network ? "MMSDAL_POST_RTOS_MSG(0x%x) to MMSNET" : "MMSDAL_POST_RTOS_MSG(0x%x) to MMS",
                 static_cast<unsigned>(slot));
  const uint8_t from = mmsdal0_PostSender(RtkCurrentTask(), to);
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), MMSDAL_POST_RTOS_MSG, m) != RtkOk)
    RtkReleaseMemory(m);
}

int DeviceIdle() {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsIdleDefence);
  return 0;
}

void DeviceDontTimeOut() { din2_29StartWDTTimer(); }

int DevicePostError(int process, int error) {
  upv2_1SpvTrace(kMmsTrace, "Error %d occured in process %d ", error, process);
  return 0;
}

uint32_t DeviceNetworkActivate(uint32_t messageId) {
  gv_transaction_cancel = 0;
  const uint8_t sessions = SessionsInUse();
  const bool browser = gv_BrowserActivated == 1;
  if (v_LastRetrieveMsgID.exchange(0) != 0) {
    const uint64_t available = MMS_MemMgr_TotalAvailableMemory();
    const uint64_t needed =
        kMmsRetrievalMemory + uint64_t{kMmsRetrievalMemoryPerActivation} * (v_NumWapActivate & 0xFF);
    if (mms3_75IsMemoryFull() != 0) return EOutOfMemory;
    if (!Registered()) return ENetworkFailure;
    if (sessions >= kMmsMaxRetrievalSessions || browser || available < needed) return EWAPBusy;
  } else if (sessions >= kMmsMaxSendingSessions || !Registered() || browser) {
    ResetCancelledSending(messageId);
    if (Registered()) return EWAPBusy;
    mms3_112SetSendingMmsStatus(static_cast<int32_t>(messageId), 0);
    return ENetworkFailure;
  }
  ++gv_MmsNumWapSession;
  ReloadWapProfile();
  if (SessionsInUse() < v_NumWapActivate) {
    // An activation left without its session.
    v_ErrorMmsDal0Dev_1.fetch_add(1);
    din3_0GeneralDefense(DIN3_BLOCKING, kMmsActivationWithoutSession);
    --v_NumWapActivate;
  }
  if (v_NumWapActivate != 0) return EWAPBusy;
  gv_Handling_MsgId = messageId;
  const int started = HT_InterfaceInitialise();
  if (started != 0) return static_cast<uint32_t>(started);
  if (auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)))) {
    if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMSNET), MNET_ACTIVATION_ASER_IND, m) !=
        RtkOk)
      RtkReleaseMemory(m);
  }
  ++v_NumWapActivate;
  wlc_set_PM(0);
  return 0;
}

uint32_t mmsdal0_78WaitForEvents() {
  gv_MmsWapMmsTaskPending = 1;
  const int waited = RtkSemConsumeFor(MMS_SEM_WAP_END, kMmsWapEndWaitMs);
  gv_MmsWapMmsTaskPending = 0;
  uint32_t result = waited == RtkOk ? 0 : EWAPBusy;
  if (waited != RtkOk) upv2_1SpvTrace(kMmsTrace, "mmsdal0_78WaitForEvents: no end of the transaction (%d)", waited);
  if (gv_MmsWapSessionError.exchange(0) != 0) result = EWAPBusy;
  if (gv_MmsMmiSendPending.exchange(0) != 0) RtkSemProduce(MMS_SEM_MMI_WAIT);
  return result;
}

uint32_t DeviceNetworkDeactivate(uint32_t messageId, int) {
  uint32_t result = 0;
  if (v_NumWapActivate == 1) {
    HT_InterfaceUninitialise();
    if (RtkCurrentTask() == TaskOf(PID_MMS)) {
      result = mmsdal0_78WaitForEvents();
    } else {
      din3_0GeneralDefense(DIN3_BLOCKING, kMmsDeactivationOutsideController);
    }
  }
  if (result != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsDeactivationSessionError);
  } else if (v_NumWapActivate == 0) {
    // The count stays 0: any other count reads as a running bearer.
    din3_0GeneralDefense(DIN3_BLOCKING, kMmsDeactivationWithoutActivation);
  } else {
    --v_NumWapActivate;
  }
  ResetCancelledSending(messageId);
  wlc_set_PM(1);
  return result;
}

const RtkTransition* mmsdal1_3PostRTOSMsg(RtkReceived* received) {
  const auto* m = reinterpret_cast<const MmsDalPostRtosMsg*>(received->message);
  if (received->kind != kRtkReceivedMessage || m->header.length < sizeof(MmsDalPostRtosMsg)) return nullptr;
  if (DAL_ProcessRTOSMessage(m->slot) != 0) upv2_1SpvTrace(kMmsTrace, "The Received message is processed.");
  return nullptr;
}

MmsSrWaitingMsg gs_SRWaitingMsg;

namespace {

constexpr uint32_t EWAPNetFail = 904;
// The transaction timer: 160 s in 1/128 s ticks.
constexpr uint32_t kTransactionTicks = 20480;
constexpr const char* kStorageContentType = "text/plain";

void CopyText(char* to, size_t room, const char* from) {
  const size_t n = from == nullptr ? 0 : strnlen(from, room - 1);
  if (n > 0) std::memcpy(to, from, n);
  std::memset(to + n, 0, room - n);
}

const char* Token() { return gs_SRWaitingMsg.token; }

uint32_t NumberOfMessages() {
  MmsEngineLock lock(__LINE__, __FILE__);
  uint32_t count = 0;
  MM_GetNumberOfMessages(&count);
  return count;
}

}  // namespace

int mmsdal0_RequestToken(uint32_t kind, uint32_t number, const char* url, const char* contentTypeName,
                         uint32_t pduLength) {
  auto* q = static_cast<MmsCtrStorageReq*>(RtkGetMemory(sizeof(MmsCtrStorageReq)));
  if (q == nullptr) return 1;
  gs_SRWaitingMsg.number = number;
  gs_SRWaitingMsg.pduLength = pduLength;
  gs_SRWaitingMsg.kind = kind;
  CopyText(gs_SRWaitingMsg.contentType, sizeof gs_SRWaitingMsg.contentType, contentTypeName);
  CopyText(gs_SRWaitingMsg.serverUrl, sizeof gs_SRWaitingMsg.serverUrl, url);
  std::memset(gs_SRWaitingMsg.token, 0, sizeof gs_SRWaitingMsg.token);
  CopyText(q->contentType, sizeof q->contentType, kStorageContentType);
  const bool timed = v_NumWapActivate == 1;
  if (timed) {
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMS, "Set MMS_PREVENT_INFINITE_LOOP_TIMER = %d", 160);
    RtkStartTimer(MMS_TRANSACTION_TIMER, Rtk06_3DetermineTaskNumber(PID_MMS), kTransactionTicks, 1);
  }
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_SIPRX), MAPI_MMSCTR_STORAGE_REQ, q) != RtkOk) {
    RtkReleaseMemory(q);
    if (timed) RtkStopTimer(MMS_TRANSACTION_TIMER);
    return 1;
  }
  return 0;
}

const RtkTransition* mmsdal0_TransactionTimeout(RtkReceived* received) {
  if (received->kind != kRtkReceivedTimer) return nullptr;
  DeviceCancelMMSDataTransaction();
  if (gv_StorageRequest == SR_REQEUST) {
    DeviceHandleMsgEnd(gs_SRWaitingMsg.number, EWAPNetFail);
    gv_StorageRequest = SR_INITIAL;
  }
  return nullptr;
}

void mmsdal0_InstallTransport() {
  MmsPushChecks checks;
  checks.NumberOfMessages = NumberOfMessages;
  checks.StoreFull = mmsdal0_SendStoreFull;
  checks.TaskPending = [] { return static_cast<int>(gv_MmsWapMmsTaskPending.load() != 0); };
  checks.PowerOff = [] { return static_cast<int>(gv_MmsIsPowerOff == 1); };
  mms_InstallPushChecks(checks);
  MmsTokenPath path;
  path.RequestToken = mmsdal0_RequestToken;
  mms_InstallTokenPath(path);
  MmsNetSettings settings = mmsnet_Settings();
  settings.ServerUrl = mmsdal0_ServerUrl;
  settings.Token = Token;
  mmsnet_InstallSettings(settings);
}
