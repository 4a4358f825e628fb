// SPC's state tables, its process instance, its links and the helpers its
// handlers share.
#include <cstdarg>
#include <cstdio>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_sim.h"
#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/console/console.h"
#include "handset_app/rapgen/rapgen.h"

namespace spc {

Data& D() {
  static Data data;
  return data;
}

namespace {

uint8_t AocService() {
  // The service table's entry of ACM: its two top bits 1 and 0.
  return (acc_FileState(static_cast<uint8_t>(kSpcFileAcm)) >> kAccPresenceShift) == kAccFieldYes ? 1 : 0;
}
uint8_t BinaryRead(uint8_t pid, uint8_t code) { return acc3_11SimBinaryReadReq(pid, code); }
uint8_t RecordRead(uint8_t pid, uint8_t code, uint8_t record) { return acc3_13SimRecordReadReq(pid, code, record); }
uint8_t BinaryUpdate(uint8_t pid, uint8_t code, uint16_t offset, const uint8_t* data, uint16_t length) {
  return acc3_12SimBinaryUpdReq(pid, code, offset, data, length);
}
uint8_t RecordUpdate(uint8_t pid, uint8_t code, uint8_t record, uint8_t mode, const uint8_t* data, uint8_t length) {
  return acc3_14SimRecordUpdReq(pid, code, record, mode, data, length);
}
// The empty network side of this system.
const uint8_t* NoParam(const RtkMessage*, uint8_t, size_t* length) {
  if (length != nullptr) *length = 0;
  return nullptr;
}
void NoRequest(uint8_t, uint8_t, uint8_t, uint8_t) {}
uint16_t NoMcc() { return 0; }

const SpcLinks kDefaultLinks = {acc3_6TestAllAccessFiles, acc3_2AcmFileIncrease, acc3_20GetSimConfig, AocService,
                                BinaryRead, RecordRead, BinaryUpdate, RecordUpdate, NoParam, NoRequest, NoMcc};
SpcLinks g_links = kDefaultLinks;

}  // namespace

const SpcLinks& L() { return g_links; }

In InOf(const RtkReceived* r) {
  In in;
  size_t size = 0;
  if (r == nullptr || r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return in;
  in.p = reinterpret_cast<const uint8_t*>(r->message);
  in.n = r->message->length < size ? r->message->length : size;
  in.id = r->message->op;
  in.sender = RtkPidOf(r->message->tx);
  in.sender_instance = RtkInstanceOf(r->message->tx);
  return in;
}

uint8_t* NewBlock(uint16_t size) {
  if (size < sizeof(RtkMessage)) size = sizeof(RtkMessage);
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return m;
}

void SendTo(uint8_t pid, uint8_t instance, RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, kSpcPid), RtkAddress(instance, pid), id, block) != RtkOk) {
    RtkReleaseMemory(block);
  }
}

void SendToOrigin(const UpvOrigin& origin, RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  rap1_1SendAppiMessage(kSpcPid, 0, origin.sender_pid, static_cast<uint8_t>(origin.sender_instance >> 4), id, block);
}

uint8_t SendToMmi(RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return 0;
  return rap1_1SendAppiMessage(kSpcPid, 0, RAP_APP_MMI, 0, id, block);
}

void SendEmpty(uint8_t pid, RtkMessageId id, uint16_t size) { SendTo(pid, 0, id, NewBlock(size)); }

void Trace(const char* format, ...) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) == 0) return;
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  upv2_0SpvTraceAt(kSpcPid, "PROT/spv/spvcom/srce/spc", 0, "%s", text);
}

void SetCallState(uint8_t index, uint8_t state) {
  Trace("\n - SPC - call instance [%d]: CALL state = ( %d )", index, state);
  if (SpcCallInstance* c = spc3_Call(index)) c->state = state;
}
void SetHoldState(uint8_t index, uint8_t state) {
  Trace("\n - SPC - call instance [%d]: HOLD state = ( %d )", index, state);
  if (SpcCallInstance* c = spc3_Call(index)) c->hold = state;
}
void SetMptyState(uint8_t index, uint8_t state) {
  Trace("\n - SPC - call instance [%d]: MPTY state = ( %d )", index, state);
  if (SpcCallInstance* c = spc3_Call(index)) c->mpty = state;
}

const RtkTransition* Unexpected(RtkReceived* r) {
  Trace("\n - SPC - WARNING ... unexpected message received");
  upv0_70UnexpectedEvent(kSpcModule, kSpcPid, a_spc_StateTable, r);
  return nullptr;
}

}  // namespace spc

using namespace spc;

void spc_InstallLinks(const SpcLinks* links) { g_links = links != nullptr ? *links : kDefaultLinks; }

namespace {
const RtkTransition* const kStay = nullptr;
void CmdDispCall(const std::vector<std::string>&) { spc2_ShowCallHistory(); }
}  // namespace

const RtkTransition s_spc_Common[] = {
    RtkRow(APPI_CALL_CHECK_EMERGENCY_REQ, spc2_CheckEmergency, kStay),
    RtkRow(APPI_CALL_EMERGENCY_NUMBERS_REQ, spc2_EmergencyNumbers, kStay),
    RtkRow(APPI_CALL_STATUS_REQ, spc2_StatusReq, kStay),
    RtkRow(APPI_CALL_SERVICES_REQ, spc2_ServicesReq, kStay),
    RtkRow(APPI_CALL_READ_REQ, spc2_ReadReq, kStay),
    RtkRow(APPI_CALL_SAVE_REQ, spc2_SaveReq, kRtkFromHandler),
    RtkRow(SPV_CALL_DISCONNECT_IND, spc1_ReleaseAll, kStay),
    RtkRow(SPV_CALL_START_INIT_ECC_REQ, spc1_EccStartup, kRtkFromHandler),
    RtkRow(SPV_CALL_START_INIT_AOC_REQ, spc1_AocStartup, kRtkFromHandler),
    RtkRow(SPV_NEW_STATUS_IND, spc2_NewStatusInd, kStay),
    RtkRow(MOBI_SAP_RECORD_INCREASE_CNF, spc1_IncreaseCnf, kStay),
    RtkRow(MOBI_SAP_RECORD_INCREASE_ERR, spc1_IncreaseErr, kStay),
    RtkDefaultRow(Unexpected, kStay),
};

const RtkTransition s_spc_Init[] = {
    RtkContinueRow(s_spc_Common),
};

const RtkTransition s_spc_WaitEcc[] = {
    RtkRow(APPI_CALL_CHECK_EMERGENCY_REQ, spc2_CheckEmergency, kStay),
    RtkRow(APPI_CALL_EMERGENCY_NUMBERS_REQ, spc2_EmergencyNumbers, kStay),
    RtkRow(SPV_CALL_DISCONNECT_IND, spc1_ReleaseAll, kStay),
    RtkRow(MOBI_SAP_BINARY_READ_CNF, spc1_EccRead, s_spc_Ready),
    RtkRow(MOBI_SMM_BINARY_READ_CNF, spc1_EccRead, s_spc_Ready),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, spc1_EccReadErr, s_spc_Ready),
    RtkSaveRow(nullptr),
};

const RtkTransition s_spc_WaitAocRead[] = {
    RtkRow(APPI_CALL_CHECK_EMERGENCY_REQ, spc2_CheckEmergency, kStay),
    RtkRow(APPI_CALL_EMERGENCY_NUMBERS_REQ, spc2_EmergencyNumbers, kStay),
    RtkRow(SPV_CALL_DISCONNECT_IND, spc1_ReleaseAll, kStay),
    RtkRow(MOBI_SAP_RECORD_READ_CNF, spc1_AcmRead, kRtkFromHandler),
    RtkRow(MOBI_SAP_BINARY_READ_CNF, spc1_AcmMaxRead, s_spc_Ready),
    RtkRow(MOBI_SAP_RECORD_READ_ERR, spc1_AocReadErr, s_spc_Ready),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, spc1_AocReadErr, s_spc_Ready),
    RtkSaveRow(nullptr),
};

const RtkTransition s_spc_WaitAocUpdate[] = {
    RtkRow(APPI_CALL_CHECK_EMERGENCY_REQ, spc2_CheckEmergency, kStay),
    RtkRow(APPI_CALL_EMERGENCY_NUMBERS_REQ, spc2_EmergencyNumbers, kStay),
    RtkRow(SPV_CALL_DISCONNECT_IND, spc1_ReleaseAll, kStay),
    RtkRow(MOBI_SAP_RECORD_UPDATE_CNF, spc1_SaveCnf, s_spc_Ready),
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, spc1_SaveCnf, s_spc_Ready),
    RtkRow(MOBI_SAP_RECORD_INCREASE_CNF, spc1_IncreaseCnf, kStay),
    RtkRow(MOBI_SAP_RECORD_UPDATE_ERR, spc1_SaveErr, s_spc_Ready),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, spc1_SaveErr, s_spc_Ready),
    RtkRow(MOBI_SAP_RECORD_INCREASE_ERR, spc1_IncreaseErr, s_spc_Ready),
    RtkSaveRow(nullptr),
};

const RtkTransition s_spc_Ready[] = {
    RtkRow(APPI_CALL_MO_SETUP_REQ, spc2_MoSetupReq, s_spc_Voip),
    RtkRow(APPI_CALL_SETUP_IND, spc2_SetupInd, s_spc_Voip),
    RtkRow(APPI_CALL_USER_ALERT_IND, spc2_Relay, s_spc_Voip),
    RtkRow(APPI_CALL_SETUP_RSP, spc2_SetupRsp, kStay),
    RtkRow(APPI_CALL_SETUP_RJT, spc2_SetupRjt, kStay),
    RtkRow(APPI_CALL_ANSWER_REQ, spc2_NoAction, kStay),
    RtkRow(APPI_CALL_HOLD_REQ, spc2_HoldReq, kStay),
    RtkRow(APPI_CALL_RETRIEVE_REQ, spc2_RetrieveReq, kStay),
    RtkRow(APPI_CALL_SWAP_REQ, spc2_SwapReq, kStay),
    RtkRow(APPI_CALL_MPTY_REQ, spc2_MptyReq, kStay),
    RtkRow(APPI_CALL_ECT_REQ, spc2_EctReq, kStay),
    RtkRow(APPI_CALL_DTMF_REQ, spc2_DtmfReq, kStay),
    RtkRow(APPI_CALL_DTMF_SEND_REQ, spc2_DtmfReq, kStay),
    RtkRow(APPI_CALL_DISCONNECT_REQ, spc2_ReleaseReq, kStay),
    RtkRow(cpcall_info_ind, spc1_InfoInd, kStay),
    RtkRow(cpcall_setup_cnf, spc1_SetupCnf, kStay),
    RtkRow(cpcall_setup_ind, spc1_SetupInd, kStay),
    RtkRow(cpcall_connect_active_ind, spc1_ConnectInd, kStay),
    RtkRow(cpcall_hold_cnf, spc1_HoldCnf, kStay),
    RtkRow(cpcall_retrieve_cnf, spc1_RetrieveCnf, kStay),
    RtkRow(cpcall_cdur_suspend_ind, spc1_CdurSuspend, kStay),
    RtkRow(cpcall_cdur_resume_ind, spc1_CdurResume, kStay),
    RtkRow(cpcall_disconnect_ind, spc1_DisconnectInd, kStay),
    RtkRow(cpcall_disconnect_cnf, spc1_DisconnectInd, kStay),
    RtkRow(cpcall_dtmf_send_finish_ind, spc1_DtmfFinish, kStay),
    RtkRow(SPV_CHECK_RESTRICTION_CNF, spc2_NoAction, kStay),
    RtkRow(SPV_CHECK_RESTRICTION_ERR, spc1_RestrictionErr, kStay),
    RtkRow(RtkTimerMessage(SIM_INCREASE_TIMER), spc1_IncreaseTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_1), spc1_CdurTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_2), spc1_CdurTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_3), spc1_CdurTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_4), spc1_CdurTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_5), spc1_CdurTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_6), spc1_CdurTimer, kStay),
    RtkRow(RtkTimerMessage(CDUR_TIMER_7), spc1_CdurTimer, kStay),
    RtkContinueRow(s_spc_Common),
};

#define RELAY(id) RtkRow(id, spc2_Relay, kStay)
const RtkTransition s_spc_Voip[] = {
    RtkRow(APPI_CALL_CHECK_EMERGENCY_REQ, spc2_CheckEmergency, kStay),
    RtkRow(APPI_CALL_EMERGENCY_NUMBERS_REQ, spc2_EmergencyNumbers, kStay),
    RtkRow(APPI_CALL_SETUP_IND, spc2_SetupInd, kStay),
    RtkRow(APPI_CALL_DISCONNECT_CNF, spc2_DisconnectCnf, kStay),
    RtkRow(APPI_CALL_ASYNC_DISCONNECT_IND, spc2_AsyncDisconnectInd, kStay),
    RtkRow(APPI_CALL_MO_CONNECT_IND, spc2_MoConnectInd, kStay),
    RtkRow(APPI_CALL_MO_PROCEED_IND, spc2_MoProceedInd, kStay),
    RtkRow(APPI_CALL_MO_SETUP_CNF, spc2_MoSetupCnf, kStay),
    RtkRow(APPI_CALL_ANSWER_REQ, spc2_AnswerReq, kStay),
    RtkRow(APPI_CALL_DISCONNECT_REQ, spc2_DisconnectReq, kStay),
    RtkRow(APPI_CALL_MO_SETUP_REQ, spc2_MoSetupReq, s_spc_Voip),
    RtkRow(SPV_CALL_DISCONNECT_IND, spc2_VoipReleaseAll, kStay),
    RELAY(APPI_CALL_COM_START_IND), RELAY(APPI_CALL_DISCONNECT_IND), RELAY(APPI_CALL_HOLD_IND),
    RELAY(APPI_CALL_MO_SETUP_IND), RELAY(APPI_CALL_MPTY_IND), RELAY(APPI_CALL_RETRIEVE_IND),
    RELAY(APPI_CALL_SERVICES_IND), RELAY(APPI_CALL_SWAP_IND), RELAY(APPI_CALL_TEXT_INFO_IND),
    RELAY(APPI_CALL_ANSWER_CNF), RELAY(APPI_CALL_ANSWER_IND), RELAY(APPI_CALL_ANSWER_ERR),
    RELAY(APPI_CALL_BC_ACCEPT_IND), RELAY(APPI_CALL_BC_REJECT_IND), RELAY(APPI_CALL_COMPLETION_IND),
    RELAY(APPI_CALL_DISCONNECT_ERR), RELAY(APPI_CALL_ECT_CNF), RELAY(APPI_CALL_ECT_ERR), RELAY(APPI_CALL_ECT_IND),
    RELAY(APPI_CALL_HOLD_CNF), RELAY(APPI_CALL_HOLD_ERR), RELAY(APPI_CALL_MO_ALERT_IND),
    RELAY(APPI_CALL_MO_PROGRESS_IND), RELAY(APPI_CALL_MPTY_CNF),
    RtkRow(APPI_CALL_MO_SETUP_ERR, spc2_MoSetupErr, kStay),
    RELAY(APPI_CALL_MPTY_ERR), RELAY(APPI_CALL_NOTIFICATION_IND), RELAY(APPI_CALL_RETRIEVE_CNF),
    RELAY(APPI_CALL_RETRIEVE_ERR), RELAY(APPI_CALL_STATUS_CNF), RELAY(APPI_CALL_SWAP_CNF), RELAY(APPI_CALL_SWAP_ERR),
    RELAY(APPI_CALL_USER_ALERT_IND), RELAY(APPI_CALL_OP37_CNF), RELAY(APPI_CALL_OP37_ERR),
    RELAY(APPI_CALL_OP38_IND), RELAY(APPI_CALL_OP39_IND),
    RELAY(APPI_CALL_DTMF_REQ), RELAY(APPI_CALL_DTMF_SEND_REQ), RELAY(APPI_CALL_ECT_REQ),
    RELAY(APPI_CALL_HOLD_REQ), RELAY(APPI_CALL_MPTY_REQ),
    RELAY(APPI_CALL_READ_REQ), RELAY(APPI_CALL_RETRIEVE_REQ), RELAY(APPI_CALL_SAVE_REQ), RELAY(APPI_CALL_SETUP_RSP),
    RELAY(APPI_CALL_SETUP_RJT), RELAY(APPI_CALL_STATUS_REQ), RELAY(APPI_CALL_SWAP_REQ),
    RELAY(APPI_CALL_COMPLETION_RSP), RELAY(APPI_CALL_COMPLETION_RJT), RELAY(APPI_CALL_OP37_REQ),
    RELAY(APPI_CALL_OP38_RSP), RELAY(APPI_CALL_OP38_RJT),
    RtkDefaultRow(nullptr, kStay),
};
#undef RELAY

const RtkTransition* const a_spc_StateTable[] = {s_spc_Init, s_spc_WaitAocRead, s_spc_WaitEcc, s_spc_WaitAocUpdate,
                                                 s_spc_Ready, nullptr};

void spc_ResetData() {
  Data& d = D();
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    if (d.calls[i] != nullptr) spc3_KillCallInstance(i);
  }
  if (d.mo_request != nullptr) RtkReleaseMemory(d.mo_request);
  d = Data{};
  d.ecc[0][0] = 0x11;
  d.ecc[0][1] = 0xF2;
  d.ecc[0][2] = 0xFF;
  for (size_t i = 1; i < kSpcEccCount; ++i) std::memset(d.ecc[i], 0xFF, 3);
}

void spc0_CreateProcessInstance(void) {
  Trace("\n - SPC - Create instance process of SPV Call");
  spc_ResetData();
  upv0_4CreateInstance(kSpcPid);
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("disp_call", CmdDispCall, 0)};
  console_AddCommands(kCommands, 1);
}
