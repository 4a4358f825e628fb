// ACC's state list and transition rows, its module state, the start-up
// cause, card in and out, the PIN status, network operations and errors.
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"
#include "handset_app/rtk/rtk_timer.h"

std::atomic<uint8_t> s_acc_IntValues[3] = {{kAccAnyConfig}, {0}, {0}};
std::atomic<uint32_t> v_acc_SpvFlags{0};
std::atomic<uint8_t> gv_acc_DialCodeSelection{1};
std::atomic<uint32_t> gv_RemainLockLevel{0};
std::atomic<uint8_t> v_acc_MeFreezeState{0};

namespace acc {

namespace {
State g_state;
}  // namespace

State& S() { return g_state; }

void ResetState() {
  if (g_state.held_pin_status != nullptr) RtkReleaseMemory(g_state.held_pin_status);
  g_state = State{};
  s_acc_IntValues[0] = kAccAnyConfig;
  s_acc_IntValues[1] = 0;
  s_acc_IntValues[2] = 0;
  v_acc_SpvFlags = 0;
  gv_RemainLockLevel = 0;
  v_acc_MeFreezeState = 0;
}

uint8_t Flags(int byte) { return s_acc_IntValues[byte].load(std::memory_order_relaxed); }
void SetFlags(int byte, uint8_t bits) { s_acc_IntValues[byte].fetch_or(bits, std::memory_order_relaxed); }
void ClearFlags(int byte, uint8_t bits) {
  s_acc_IntValues[byte].fetch_and(static_cast<uint8_t>(~bits), std::memory_order_relaxed);
}
uint8_t SimState() { return Flags(0) >> kAccSimStateShift; }
void SetSimState(uint8_t state) {
  const uint8_t old = Flags(0);
  s_acc_IntValues[0] = static_cast<uint8_t>((old & 0x3F) | (state & 3) << kAccSimStateShift);
}

bool TestBit(const uint8_t* list, unsigned n) { return (list[n / 8] >> (n % 8) & 1) != 0; }
void SetBit(uint8_t* list, unsigned n) { list[n / 8] = static_cast<uint8_t>(list[n / 8] | 1u << (n % 8)); }
void ClearBit(uint8_t* list, unsigned n) {
  list[n / 8] = static_cast<uint8_t>(list[n / 8] & ~(1u << (n % 8)));
}

void SendSpv(uint8_t pid, RtkMessageId id, RtkMessage* message, uint8_t instance) {
  if (message == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kAccPid), RtkAddress(instance, pid), id, message);
}

namespace {
RtkMessage* Build(size_t head, std::initializer_list<uint8_t> bytes) {
  const size_t size = sizeof(RtkMessage) + head + bytes.size();
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (m == nullptr) return nullptr;
  uint8_t* p = RtkParams(m);
  memset(p, 0, head);
  size_t i = head;
  for (uint8_t b : bytes) p[i++] = b;
  return m;
}
}  // namespace

void SendSpvBytes(uint8_t pid, RtkMessageId id, std::initializer_list<uint8_t> bytes) {
  SendSpv(pid, id, Build(4, bytes));
}
void SendFsmBytes(uint8_t pid, RtkMessageId id, std::initializer_list<uint8_t> bytes) {
  SendSpv(pid, id, Build(0, bytes));
}
void SendToMmi(RtkMessageId id, RtkMessage* message) {
  if (message == nullptr) return;
  rap1_1SendAppiMessage(kAccPid, 0, RAP_APP_MMI, 0, id, message);
}
void SendToMmiBytes(RtkMessageId id, std::initializer_list<uint8_t> bytes) { SendToMmi(id, Build(4, bytes)); }

void Forward(RtkMessage* block, uint8_t pid, uint8_t instance, RtkMessageId id) {
  if (block == nullptr) return;
  RtkHoldMemory(block);
  SendSpv(pid, id, block, instance);
}

uint8_t Byte(const RtkMessage* m, size_t n) {
  if (m == nullptr || n >= m->length) return 0;
  return reinterpret_cast<const uint8_t*>(m)[n];
}
uint8_t Byte(const RtkReceived* r, size_t n) {
  return r != nullptr && r->kind == kRtkReceivedMessage ? Byte(r->message, n) : 0;
}

// ---- Lists and SIM state -----------------------------------------------------

void acc4_201RestartProcess() {
  ClearFlags(0, kAccFdnMode);
  ClearFlags(1, kFlag1RefreshInProgress);
  State& s = S();
  memset(s.task_complete, 0, sizeof s.task_complete);
  memset(s.task_to_do, 0, sizeof s.task_to_do);
  memset(s.entry_done, 0, sizeof s.entry_done);
  memset(s.services_sent, 0, sizeof s.services_sent);
  SetTaskComplete(0);
  // The cell-broadcast process is not present: its tasks never run.
  SetTaskComplete(21);
  SetTaskComplete(22);
}

void acc4_200ReinitProcess(uint8_t sim_state) {
  ClearFlags(0, kAccChv1Verified | kAccChv2Verified);
  SetSimState(sim_state);
  acc4_120SvcSendingReq({1, 2});
}

// ---- PIN status held for the MMI -----------------------------------------------

void HoldPinStatus(RtkMessage* block) {
  State& s = S();
  if (s.held_pin_status != nullptr) RtkReleaseMemory(s.held_pin_status);
  s.held_pin_status = nullptr;
  if (block == nullptr) return;
  RtkHoldMemory(block);
  s.held_pin_status = block;
}

// Forwards the held block; the MMI gives the reference back.
void ForwardPinStatus() {
  State& s = S();
  if (s.held_pin_status == nullptr) return;
  RtkMessage* block = s.held_pin_status;
  s.held_pin_status = nullptr;
  SendToMmi(APPI_ACC_PIN_STATUS_IND, block);
}

// ---- Card in and out ------------------------------------------------------------

void acc1_110InitAppiInd(RtkMessageId id) {
  const uint8_t cause = S().startup_cause;
  SendToMmiBytes(id, {static_cast<uint8_t>(cause & ~0x20), static_cast<uint8_t>(Flags(0) >> 2 & 1),
                      acc_RealCardInUse()});
  acc1_112StartInitSpv(2, 0);
  acc1_112StartInitSpv(3, 0);
}

void acc1_108EccFileRequest() {
  SetSimState(kAccSimPresent);
  acc1_117FillSvcList(0, 1);
}

const RtkTransition* acc1_2SimCardOutFor(const RtkReceived* r) {
  State& s = S();
  s.sim_config = kAccConfigNoSim;
  s.sim_phase = 0xFF;
  // The codes verified on the card that went out do not hold for the next.
  acc4_200ReinitProcess(kAccSimOut);
  acc1_112StartInitSpv(1, 0);
  acc1_110InitAppiInd(APPI_ACC_SIM_CARD_OUT_IND);
  SendSpvBytes(PID_SPE, SPV_SEC_SIM_CONFIG_IND, {kAccConfigNoSim});
  if (r != nullptr && r->kind == kRtkReceivedMessage && r->message->op == MOBI_SAP_SIM_CARD_UNPLUG_IND) {
    acc2_3DeregistrationFlow();
    return nullptr;
  }
  return acc2_5NetworkErrorsFlow();
}

// ---- Network operations and errors ------------------------------------------------

}  // namespace acc

uint8_t acc1_111NetworkOperations(uint8_t mode) {
  using namespace acc;
  State& s = S();
  if ((s.startup_cause & 0x40) != 0 || s.sim_config == 0xFD || s.sim_config == 0xFB ||
      s.registration == mode) {
    return 0;
  }
  const RtkMessageId id = s.registration >= mode ? SPV_NET_DEREGISTRATION_REQ : SPV_NET_REGISTRATION_REQ;
  SendSpvBytes(PID_SPN, id, {mode, s.sim_config, s.sim_phase, s.startup_cause});
  s.registration = mode;
  return 1;
}

namespace acc {

void acc2_3DeregistrationFlow() { acc1_111NetworkOperations(1); }

const RtkTransition* acc2_5NetworkErrorsFlow() {
  if (S().registration > 1) {
    SendSpvBytes(PID_SPC, SPV_CALL_DISCONNECT_IND, {0xFF});
    SendSpvBytes(PID_SPG, SPV_GCALL_DISCONNECT_IND, {0xFF});
  } else {
    acc2_3DeregistrationFlow();
  }
  return s_acc_NoService;
}

const RtkTransition* acc2_102SendErrorToMmi(uint8_t origin, uint8_t kind, uint8_t cause, uint8_t sw1,
                                            uint8_t sw2) {
  if (origin == 0xFF) SendToMmiBytes(APPI_ACC_ERROR_IND, {kind, cause, sw1, sw2});
  if ((cause & 0x80) != 0) {
    acc2_5NetworkErrorsFlow();
    return s_acc_NoService;
  }
  return nullptr;
}

const RtkTransition* acc1_107SendBlockingSpvError(uint8_t cause) {
  acc2_102SendErrorToMmi(0xFF, 0x18, static_cast<uint8_t>(cause | 0x80), 0xFF, 0xFF);
  return s_acc_NoService;
}

// ---- CHV1 ------------------------------------------------------------------------

const RtkTransition* acc1_17Chv1VerifiedFlow() {
  if ((Flags(0) & kAccChv1Verified) == 0) {
    SetFlags(0, kAccChv1Verified);
    acc4_120SvcSendingReq({1});
  }
  if (acc3_3FdnRestrictedMode() != 0) {
    SetFlags(0, kAccFdnMode);
  } else {
    ClearFlags(0, kAccFdnMode);
  }
  return acc1_101Automa();
}

namespace {

// ---- Handlers ----------------------------------------------------------------------

constexpr uint8_t kCauseAutoTest = 3;
constexpr uint8_t kCauseCardOut = 0x41;
constexpr uint8_t kCauseNoSim = 0x42;

const RtkTransition* acc1_1StartupCause(RtkReceived* r) {
  State& s = S();
  s.startup_cause = Byte(r, 8);
  SetTaskComplete(21);
  SetTaskComplete(22);
  SetEntryDone(16);
  s.startup_cause = static_cast<uint8_t>(s.startup_cause & ~0x20);
  acc1_112StartInitSpv(0, 0);
  v_acc_MeFreezeState = acc_CheckMeFreeze();
  gv_RemainLockLevel = (s.startup_cause & 0x80) != 0 ? 0 : sec1_GetLockFlags();
  switch (s.startup_cause & 0x7F) {
    case kCauseAutoTest:
      SetFlags(0, kAccAutoHangOn);
      return s_acc_AutoTestWaitCard;
    case kCauseCardOut:
      SendToMmiBytes(APPI_ACC_SIM_CARD_OUT_IND, {s.startup_cause, static_cast<uint8_t>(Flags(0) >> 2 & 1)});
      return s_acc_WaitStart;
    case kCauseNoSim:
      acc4_201RestartProcess();
      acc1_2SimCardOutFor(r);
      return s_acc_NoService;
    default:
      return s_acc_WaitStart;
  }
}

const RtkTransition* acc1_4SimCardIn(RtkReceived*) {
  State& s = S();
  s.sim_phase = 0xFF;
  s.sim_config = kAccConfigUnknown;
  ClearTaskComplete(24);
  SendSpvBytes(PID_SPE, SPV_SEC_SIM_CONFIG_IND, {0});
  // The card settles for 100 ms before its files are asked; a kernel timer
  // keeps the task serving its other processes meanwhile.
  RtkStartTimer(ACC_CARD_IN_DELAY_TIMER, Rtk06_3DetermineTaskNumber(kAccPid), RtkMsToTicks(100), 0);
  return nullptr;
}

const RtkTransition* acc1_108EccFileRequestRow(RtkReceived*) {
  acc1_108EccFileRequest();
  return nullptr;
}

const RtkTransition* acc1_2SimCardOut(RtkReceived* r) { return acc1_2SimCardOutFor(r); }

// A card inserted while ACC rests without service after a card out: the
// start runs again from the card-in step for it.
const RtkTransition* acc1_5SimCardInAgain(RtkReceived* r) {
  if (SimState() != kAccSimOut) return nullptr;
  acc4_201RestartProcess();
  acc1_4SimCardIn(r);
  return s_acc_WaitEccStatus;
}

const RtkTransition* acc1_6EccFileStatus(RtkReceived* r) {
  acc1_110InitAppiInd(APPI_ACC_SIM_CARD_IN_IND);
  acc1_122SimFilesStatus(r->message, 0, 1);
  acc1_112StartInitSpv(1, 0);
  SendSpvBytes(PID_SPE, SPV_SEC_PIN_STATUS_REQ, {3, 1, 0x11, 3});
  return nullptr;
}

const RtkTransition* acc1_3ModeAutoTest(RtkReceived* r) {
  State& s = S();
  if ((Flags(0) & kAccAutoHangOn) != 0) {
    SendFsmBytes(PID_ENV, MOBI_ENV_START_AUTO_HANG_ON_RSP, {Byte(r, 12), Byte(r, 13)});
    ClearFlags(0, kAccAutoHangOn);
  }
  const uint8_t b12 = Byte(r, 12);
  const uint8_t b13 = Byte(r, 13);
  if (s.last_error_kind == 2 && ((b12 == 0x41 && b13 == 0x29) || b13 == 0x2A) && s.refresh_active != 0) {
    s.last_error_kind = b12;
    s.last_error_cause = b13;
    acc5_100EndRefreshCommand(b12, b13);
    return s_acc_Ready;
  }
  return nullptr;
}

// The PIN status record layout: count at 12, 8-byte records from 16.
constexpr size_t kPinCount = 12;
constexpr size_t kPinRecords = 16;
constexpr size_t kPinRecordSize = 8;

uint8_t PinRecordStatus(const RtkMessage* m, uint8_t record) {
  return Byte(m, kPinRecords + record * kPinRecordSize + 1);
}

// A copy of the status block with one more record {0x46, 2}.
RtkMessage* WithForcedCode(const RtkMessage* m) {
  const uint8_t count = Byte(m, kPinCount);
  const size_t size = kPinRecords + (count + 1u) * kPinRecordSize;
  if (size > 0xFFFF) return nullptr;
  auto* copy = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (copy == nullptr) return nullptr;
  memset(reinterpret_cast<uint8_t*>(copy) + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  memcpy(reinterpret_cast<uint8_t*>(copy) + sizeof(RtkMessage),
         reinterpret_cast<const uint8_t*>(m) + sizeof(RtkMessage),
         std::min<size_t>(m->length, size) - sizeof(RtkMessage));
  copy->length = static_cast<uint16_t>(size);
  auto* p = reinterpret_cast<uint8_t*>(copy);
  p[kPinCount] = static_cast<uint8_t>(count + 1);
  p[kPinRecords + count * kPinRecordSize] = 0x46;
  p[kPinRecords + count * kPinRecordSize + 1] = 2;
  return copy;
}

const RtkTransition* acc1_12Chv1Status(RtkReceived* r) {
  RtkMessage* m = r->message;
  bool forced = false;
  {
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    const uint8_t* voicemail = hfd2_30ReadBlockNameInRamImage(kBlockVoicemail);
    forced = voicemail != nullptr && voicemail[kAccWepEnableAt] == 1;
  }
  if (forced) {
    RtkMessage* copy = WithForcedCode(m);
    if (copy != nullptr) {
      HoldPinStatus(copy);
      RtkReleaseMemory(copy);
    }
    ForwardPinStatus();
    return s_acc_WaitChv1Verification;
  }
  HoldPinStatus(m);
  const uint8_t chv1 = PinRecordStatus(m, 0);
  if (PinRecordStatus(m, 2) == 2) {
    ForwardPinStatus();
    return s_acc_WaitChv1Verification;
  }
  if (chv1 == 1 || chv1 == 3 || (Flags(0) & kAccChv1Verified) != 0) {
    ForwardPinStatus();
    return acc1_17Chv1VerifiedFlow();
  }
  if (chv1 == 2 && (S().startup_cause & 0x80) != 0) {
    SendSpvBytes(PID_SPE, SPV_SEC_RECONFIGURATION_REQ, {});
    return s_acc_WaitReconfiguration;
  }
  ForwardPinStatus();
  if (PinRecordStatus(m, 1) == 5) return s_acc_NoService;
  return s_acc_WaitChv1Verification;
}

const RtkTransition* acc1_15NoChv1Verification(RtkReceived*) {
  RtkMessage* held = S().held_pin_status;
  if (held != nullptr && held->length >= kPinRecords + 2 * kPinRecordSize) {
    auto* p = reinterpret_cast<uint8_t*>(held);
    const uint8_t status = static_cast<uint8_t>(p[kPinRecords + kPinRecordSize + 1] | 0x80);
    p[kPinRecords + 1] = status;
    p[kPinRecords + kPinRecordSize + 1] = status;
  }
  ForwardPinStatus();
  return acc1_17Chv1VerifiedFlow();
}

const RtkTransition* acc1_16Chv1Notification(RtkReceived*) {
  ForwardPinStatus();
  return nullptr;
}

const RtkTransition* acc1_17Chv1Verified(RtkReceived*) { return acc1_17Chv1VerifiedFlow(); }

const RtkTransition* acc2_1SimErrorManagement(RtkReceived* r) {
  const uint8_t cause = upv0_90DecodeSimErrorCause(r->message, nullptr);
  return acc2_102SendErrorToMmi(0xFF, Byte(r, 9), cause, Byte(r, 10), Byte(r, 11));
}

const RtkTransition* acc1_31SimErrorMajor(RtkReceived* r) {
  const uint8_t cause = static_cast<uint8_t>(upv0_90DecodeSimErrorCause(r->message, nullptr) | 0x80);
  acc2_102SendErrorToMmi(0xFF, Byte(r, 9), cause, Byte(r, 10), Byte(r, 11));
  return s_acc_NoService;
}

const RtkTransition* acc2_2SpvErrorManagement(RtkReceived* r) {
  tra1_3trace(kAccPid, "ACC: supervisor %d reports SIM error kind 0x%02X cause 0x%02X",
              RtkPidOf(r->message->tx), Byte(r, 12), Byte(r, 13));
  return nullptr;
}

const RtkTransition* acc2_5NetworkErrors(RtkReceived*) { return acc2_5NetworkErrorsFlow(); }

const RtkTransition* acc2_3Deregistration(RtkReceived*) {
  acc2_3DeregistrationFlow();
  return nullptr;
}

const RtkTransition* acc1_0DefaultCase(RtkReceived* r) {
  upv0_70UnexpectedEvent(kAccModule, kAccPid, a_acc_StateList, r);
  return nullptr;
}

}  // namespace

// Handlers of the other sources, for the rows below.
const RtkTransition* acc1_18SimPhaseReading(RtkReceived* r);
const RtkTransition* acc1_19SimPhaseReadingError(RtkReceived* r);
const RtkTransition* acc1_50TerminalProfileCorrect(RtkReceived* r);
const RtkTransition* acc1_51TerminalProfileError(RtkReceived* r);
const RtkTransition* acc1_21AdDataReading(RtkReceived* r);
const RtkTransition* acc1_22SstFileUpdated(RtkReceived* r);
const RtkTransition* acc1_25SstFilesNotFound(RtkReceived* r);
const RtkTransition* acc1_27ImsiLociStatus(RtkReceived* r);
const RtkTransition* acc1_29ImsiRequest(RtkReceived* r);
const RtkTransition* acc1_30ImsiReading(RtkReceived* r);
const RtkTransition* acc1_32InitSpvSecurity(RtkReceived* r);
const RtkTransition* acc1_33PckStatusReq(RtkReceived* r);
const RtkTransition* acc1_34SimMeLckStatus(RtkReceived* r);
const RtkTransition* acc1_42SimMeCodeVerified(RtkReceived* r);
const RtkTransition* acc1_44RegistrationStart(RtkReceived* r);
const RtkTransition* acc1_46InitServices(RtkReceived* r);
const RtkTransition* acc1_48InitSpvCorrect(RtkReceived* r);
const RtkTransition* acc1_49InitSpvIncorrect(RtkReceived* r);
const RtkTransition* acc4_CheckRestrictionReq(RtkReceived* r);
const RtkTransition* acc4_12PhoneNumRestrResult(RtkReceived* r);
const RtkTransition* acc4_13PhoneNumRestrError(RtkReceived* r);
const RtkTransition* acc4_15CallControlRsp(RtkReceived* r);
const RtkTransition* acc4_50Reenabling(RtkReceived* r);
const RtkTransition* acc4_51PinBlocked(RtkReceived* r);
const RtkTransition* acc4_56SwitchOff(RtkReceived* r);
const RtkTransition* acc4_58IncreaseAcm(RtkReceived* r);
const RtkTransition* acc4_60DeactivateSim(RtkReceived* r);
const RtkTransition* acc4_61SwitchOffCnf(RtkReceived* r);
const RtkTransition* acc4_62AccessConditions(RtkReceived* r);
const RtkTransition* acc4_65FormardMessage(RtkReceived* r);
const RtkTransition* acc4_66DeactivateCard(RtkReceived* r);
const RtkTransition* acc5_1RefreshReset(RtkReceived* r);
const RtkTransition* acc5_2RefreshFiles(RtkReceived* r);
const RtkTransition* acc5_3SmsStored(RtkReceived* r);
const RtkTransition* acc5_4RefreshError(RtkReceived* r);
const RtkTransition* acc5_8Deregistration(RtkReceived* r);
const RtkTransition* acc5_10ActivateSimCard(RtkReceived* r);
const RtkTransition* acc5_20SimCardActivated(RtkReceived* r);
const RtkTransition* acc5_21ActivateCardErr(RtkReceived* r);

}  // namespace acc

using namespace acc;

namespace {

constexpr uint16_t kEnd = 0xFFFF;
constexpr uint16_t kSaveErrors[] = {MOBI_SAP_ERROR_IND, SPV_SIM_ERROR_IND, SPV_NET_ERROR_IND, kEnd};
constexpr uint16_t kSaveChv1[] = {SPV_SEC_PIN1_VERIFY_IND, kEnd};
constexpr uint16_t kSaveStk[] = {APPI_ACC_RESET_REQ, APPI_ACC_REFRESH_REQ, SPV_SMS_STORED_IND, kEnd};
constexpr uint16_t kSaveStart[] = {MOBI_ENV_START_IND, kEnd};

constexpr const RtkTransition* kStay = nullptr;
const RtkTransition* const kResult = kRtkFromHandler;

}  // namespace

const RtkTransition s_acc_WaitStart[] = {
    RtkRow(MOBI_ENV_START_IND, acc1_1StartupCause, kResult),
    RtkRow(MOBI_SAP_SIM_CARD_IN_IND, acc1_4SimCardIn, s_acc_WaitEccStatus),
    RtkSaveRow(kSaveErrors),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_AutoTestWaitCard[] = {
    RtkRow(MOBI_SAP_SIM_CARD_OUT_IND, nullptr, s_acc_AutoTestCardOut),
    RtkRow(MOBI_SAP_SIM_CARD_IN_IND, nullptr, s_acc_AutoTestCardIn),
    RtkSaveRow(kSaveErrors),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_AutoTestCardOut[] = {
    RtkRow(MOBI_ENV_START_AUTO_HANG_ON_IND, acc1_2SimCardOut, s_acc_NoService),
    RtkSaveRow(kSaveErrors),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_AutoTestCardIn[] = {
    RtkRow(MOBI_ENV_START_AUTO_HANG_ON_IND, acc1_4SimCardIn, s_acc_WaitEccStatus),
    RtkSaveRow(kSaveErrors),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_WaitEccStatus[] = {
    RtkRow(RtkTimerMessage(ACC_CARD_IN_DELAY_TIMER), acc1_108EccFileRequestRow, kStay),
    RtkRow(MOBI_SAP_FILES_STATUS_CNF, acc1_6EccFileStatus, s_acc_WaitChv1Status),
    RtkSaveRow(kSaveErrors),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_WaitChv1Status[] = {
    RtkRow(SPV_SEC_PIN_STATUS_CNF, acc1_12Chv1Status, kResult),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_WaitReconfiguration[] = {
    RtkRow(SPV_SEC_RECONFIGURATION_CNF, acc1_15NoChv1Verification, kResult),
    RtkRow(SPV_SEC_RECONFIGURATION_ERR, acc1_16Chv1Notification, s_acc_WaitChv1Verification),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_WaitCallClearing[] = {
    RtkRow(SPV_CALL_DISCONNECT_RSP, acc2_3Deregistration, s_acc_WaitChv1Verification),
    RtkRow(SPV_GCALL_DISCONNECT_RSP, nullptr, kStay),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_WaitChv1Verification[] = {
    RtkRow(SPV_NET_DEREGISTRATION_CNF, nullptr, kStay),
    RtkRow(SPV_SEC_PIN1_VERIFY_IND, acc1_17Chv1Verified, kResult),
    RtkRow(SPV_SEC_PIN1_BLOCKED_IND, nullptr, kStay),
    RtkContinueRow(s_acc_SharedChv),
};
const RtkTransition s_acc_WaitPhase[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, acc1_18SimPhaseReading, kResult),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, acc1_19SimPhaseReadingError, kResult),
    RtkRow(MOBI_SAP_TERMINAL_PROFILE_CNF, acc1_50TerminalProfileCorrect, kResult),
    RtkRow(MOBI_SAP_TERMINAL_PROFILE_ERR, acc1_51TerminalProfileError, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_WaitAdData[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, acc1_21AdDataReading, kResult),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, acc2_1SimErrorManagement, s_acc_NoService),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_WaitSstFill[] = {
    RtkRow(MOBI_SAP_FILL_SST_CNF, acc1_22SstFileUpdated, kResult),
    RtkRow(MOBI_SAP_FILL_SST_ERR, acc1_25SstFilesNotFound, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_InitFirstFiles[] = {
    RtkRow(MOBI_SAP_FILES_STATUS_CNF, acc1_27ImsiLociStatus, kResult),
    RtkRow(APPI_ACC_START_INIT_PROFILE_CNF, acc1_48InitSpvCorrect, kResult),
    RtkRow(APPI_ACC_START_INIT_PROFILE_ERR, acc1_49InitSpvIncorrect, kResult),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_CNF, nullptr, s_acc_WaitRehabilitation),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_ERR, acc1_31SimErrorMajor, s_acc_NoService),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_WaitRehabilitation[] = {
    RtkRow(MOBI_SAP_FILE_REHABILITATE_CNF, acc1_29ImsiRequest, s_acc_ReadImsi),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_ERR, acc1_31SimErrorMajor, s_acc_NoService),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_ReadImsi[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, acc1_30ImsiReading, kResult),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, acc1_31SimErrorMajor, s_acc_NoService),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_InitSecurity[] = {
    RtkRow(MOBI_SAP_FILES_STATUS_CNF, acc1_32InitSpvSecurity, kResult),
    RtkRow(APPI_ACC_START_INIT_PROFILE_CNF, acc1_33PckStatusReq, kResult),
    RtkRow(APPI_ACC_START_INIT_PROFILE_ERR, acc1_33PckStatusReq, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_WaitLockStatus[] = {
    RtkRow(SPV_SEC_PIN_STATUS_CNF, acc1_34SimMeLckStatus, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_WaitLockCode[] = {
    RtkRow(SPV_SEC_PIN_VERIFY_IND, acc1_42SimMeCodeVerified, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_InitServices[] = {
    RtkRow(SPV_NET_REGISTRATION_START_IND, acc1_44RegistrationStart, kResult),
    RtkRow(MOBI_SAP_FILES_STATUS_CNF, acc1_46InitServices, kResult),
    RtkRow(APPI_ACC_START_INIT_PROFILE_CNF, acc1_48InitSpvCorrect, kResult),
    RtkRow(APPI_ACC_START_INIT_PROFILE_ERR, acc1_49InitSpvIncorrect, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_Ready[] = {
    RtkRow(APPI_ACC_RESET_REQ, acc5_1RefreshReset, s_acc_Resetting),
    RtkRow(APPI_ACC_REFRESH_REQ, acc5_2RefreshFiles, kResult),
    RtkRow(SPV_SMS_STORED_IND, acc5_3SmsStored, kResult),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_NoService[] = {
    RtkRow(MOBI_ENV_START_IND, acc1_1StartupCause, kResult),
    RtkRow(MOBI_SAP_SIM_CARD_IN_IND, acc1_5SimCardInAgain, kResult),
    RtkRow(SPV_CALL_DISCONNECT_RSP, acc2_3Deregistration, kStay),
    RtkRow(SPV_GCALL_DISCONNECT_RSP, nullptr, kStay),
    RtkRow(SPV_NET_DEREGISTRATION_CNF, nullptr, kStay),
    RtkRow(SPV_SEC_PIN1_BLOCKED_IND, nullptr, kStay),
    RtkRow(MOBI_SAP_FILES_STATUS_CNF, nullptr, kStay),
    RtkRow(APPI_ACC_RESET_REQ, acc5_1RefreshReset, s_acc_Resetting),
    RtkRow(APPI_ACC_REFRESH_REQ, acc5_4RefreshError, kStay),
    RtkRow(SPV_SMS_STORED_IND, nullptr, kStay),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_SwitchingOff[] = {
    RtkRow(MOBI_ENV_START_IND, acc1_1StartupCause, kResult),
    RtkRow(SPV_CALL_DISCONNECT_RSP, acc4_58IncreaseAcm, kStay),
    RtkRow(SPV_GCALL_DISCONNECT_RSP, nullptr, kStay),
    RtkRow(SPV_NET_DEREGISTRATION_CNF, acc4_60DeactivateSim, kStay),
    RtkRow(APPI_ACC_DEACTIVATE_CARD_RSP, acc4_66DeactivateCard, kStay),
    RtkRow(MOBI_SAP_DEACTIVATE_CARD_CNF, acc4_61SwitchOffCnf, kStay),
    RtkDefaultRow(nullptr, kStay),
};
const RtkTransition s_acc_Resetting[] = {
    RtkRow(SPV_CALL_DISCONNECT_RSP, acc5_8Deregistration, kStay),
    RtkRow(SPV_GCALL_DISCONNECT_RSP, nullptr, kStay),
    RtkRow(SPV_NET_DEREGISTRATION_CNF, acc5_10ActivateSimCard, kStay),
    RtkRow(MOBI_SAP_ACTIVATE_CARD_CNF, acc5_20SimCardActivated, s_acc_WaitEccStatus),
    RtkRow(MOBI_SAP_ACTIVATE_CARD_ERR, acc5_21ActivateCardErr, s_acc_WaitStart),
    RtkSaveRow(kSaveStk),
    RtkDefaultRow(nullptr, kStay),
};
const RtkTransition s_acc_WaitRestrictionCheck[] = {
    RtkRow(SPV_DIR_CHECK_PHONE_NUMBER_CNF, acc4_12PhoneNumRestrResult, kResult),
    RtkRow(SPV_DIR_CHECK_PHONE_NUMBER_ERR, acc4_13PhoneNumRestrError, kResult),
    RtkRow(APPI_ACC_CTRL_BY_SIM_RSP, acc4_15CallControlRsp, kResult),
    RtkRow(APPI_ACC_CTRL_BY_SIM_RJT, acc4_13PhoneNumRestrError, kResult),
    RtkDefaultRow(nullptr, kStay),
};
const RtkTransition s_acc_SharedChv[] = {
    RtkRow(SPV_SEC_PIN1_BLOCKED_IND, nullptr, kStay),
    RtkRow(MOBI_SAP_FILE_ENQUIRE_CNF, nullptr, kStay),
    RtkSaveRow(kSaveChv1),
    RtkContinueRow(s_acc_Shared),
};
const RtkTransition s_acc_Shared[] = {
    RtkRow(SPV_SEC_PIN_BLOCKED_IND, acc4_51PinBlocked, kStay),
    RtkRow(SPV_SEC_PIN1_BLOCKED_IND, acc4_50Reenabling, s_acc_WaitCallClearing),
    RtkRow(SPV_SEC_PIN_VERIFY_IND, acc4_62AccessConditions, kStay),
    RtkRow(SPV_SEC_PIN1_VERIFY_IND, nullptr, kStay),
    RtkRow(SPV_CHECK_RESTRICTION_REQ, acc4_CheckRestrictionReq, kResult),
    RtkRow(SPV_SMS_DEPERSONNALISATION_REQ, acc4_65FormardMessage, kStay),
    RtkRow(SPV_SEC_DEPERSONNALISATION_CNF, acc4_65FormardMessage, kStay),
    RtkRow(SPV_NET_REGISTRATION_CNF, acc1_3ModeAutoTest, kResult),
    RtkRow(SPV_NET_LISTEN_FILTER_REQ, acc4_65FormardMessage, kStay),
    RtkRow(SPV_CB_SMSCB_DATA_IND, acc4_65FormardMessage, kStay),
    RtkRow(APPI_NET_WIFI_DHCP_START_IND, acc4_65FormardMessage, kStay),
    RtkRow(APPI_ACC_SWITCH_OFF_REQ, acc4_56SwitchOff, s_acc_SwitchingOff),
    RtkRow(MOBI_SAP_SIM_CARD_OUT_IND, acc1_2SimCardOut, s_acc_NoService),
    RtkRow(MOBI_SAP_ERROR_IND, acc2_1SimErrorManagement, kResult),
    RtkRow(SPV_SIM_ERROR_IND, acc2_2SpvErrorManagement, kResult),
    RtkRow(SPV_NET_ERROR_IND, acc2_5NetworkErrors, s_acc_NoService),
    RtkRow(APPI_ACC_START_INIT_PROFILE_CNF, nullptr, kStay),
    RtkRow(APPI_ACC_START_INIT_PROFILE_ERR, nullptr, kStay),
    RtkRow(SPV_SEC_RECONFIGURATION_CNF, nullptr, kStay),
    RtkRow(SPV_SEC_RECONFIGURATION_ERR, nullptr, kStay),
    RtkRow(MOBI_SAP_FILL_SST_CNF, nullptr, kStay),
    RtkRow(MOBI_SAP_FILL_SST_ERR, nullptr, kStay),
    RtkRow(MOBI_SAP_FILES_STATUS_CNF, nullptr, kStay),
    RtkRow(SPV_SEC_PIN_STATUS_CNF, nullptr, kStay),
    RtkRow(MOBI_SAP_FILE_ENQUIRE_CNF, nullptr, kStay),
    RtkRow(MOBI_SAP_BINARY_READ_CNF, nullptr, kStay),
    RtkSaveRow(kSaveStk),
    RtkSaveRow(kSaveStart),
    RtkDefaultRow(acc1_0DefaultCase, kStay),
};

const RtkTransition* const a_acc_StateList[] = {
    s_acc_WaitStart, s_acc_AutoTestWaitCard, s_acc_AutoTestCardOut, s_acc_AutoTestCardIn,
    s_acc_WaitEccStatus, s_acc_WaitChv1Status, s_acc_WaitReconfiguration, s_acc_WaitCallClearing,
    s_acc_WaitChv1Verification, s_acc_WaitPhase, s_acc_WaitAdData, s_acc_WaitSstFill,
    s_acc_InitFirstFiles, s_acc_WaitRehabilitation, s_acc_ReadImsi, s_acc_InitSecurity,
    s_acc_WaitLockStatus, s_acc_WaitLockCode, s_acc_InitServices, s_acc_Ready, s_acc_NoService,
    s_acc_SwitchingOff, s_acc_Resetting, s_acc_WaitRestrictionCheck, s_acc_SharedChv, s_acc_Shared,
    nullptr,
};

extern "C" void acc1_100InitInstance(void) {
  upv0_4CreateInstance(kAccPid);
  acc4_201RestartProcess();
  ClearTaskComplete(0);
}
