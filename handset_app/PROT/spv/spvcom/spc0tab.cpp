// SPC's state tables and its process instance.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/console/console.h"

namespace spc {

const RtkTransition* Unexpected(RtkReceived* r) {
  Trace("\n - SPC - WARNING ... unexpected message received");
  upv0_70UnexpectedEvent(kSpcModule, kSpcPid, a_spc_StateTable, r);
  return nullptr;
}

}  // namespace spc

using namespace spc;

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
    RELAY(APPI_CALL_DTMF_REQ), RtkRow(APPI_CALL_DTMF_SEND_REQ, spc2_DtmfSendReq, kStay), RELAY(APPI_CALL_ECT_REQ),
    RtkRow(APPI_CALL_DTMF_SEND_FINISH_IND, spc2_DtmfSendFinishInd, kStay),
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
