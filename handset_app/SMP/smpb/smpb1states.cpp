// SMPB's state tables.

#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/SMP/smpb/smpb_server.h"

using namespace smpb_proc;

// Each table here lists the messages one state reacts to, a handler for each, and a third column
// that is either kResult or nullptr. This macro closes most tables: a save row, then a default row
// that sends what is left to smb_Unexpected. Some tables end with RtkContinueRow instead and take
// over another table's rows together with its ending. The last array gathers all the tables for
// the process.
#define SMB_BUSY_END RtkSaveRow(nullptr), RtkDefaultRow(smb_Unexpected, nullptr)
// Shutdown is a separate macro because not every state takes it. Folder scan, scan done and end
// leave it out, so a shutdown request there has no row of its own and falls to SMB_BUSY_END.
#define SMB_SHUT RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, smb1_ShutDownReq, kResult)

// SIM card in and card out share one handler here, while the idle table splits them. The folder
// scan is started by the INIT request and finished by its confirmation.
const RtkTransition s_smb_Init[] = {
    RtkRow(APPI_ACC_SIM_CARD_IN_IND, smb1_SimCardInd, nullptr),
    RtkRow(APPI_ACC_SIM_CARD_OUT_IND, smb1_SimCardInd, nullptr),
    RtkRow(MOBI_FMM_MGF_INIT_REQ, smb1_FolderScan, kResult),
    RtkRow(MOBI_FMM_MGF_INIT_CNF, smb1_ScanEnd, kResult),
    RtkRow(MAPI_SMPB_SERVICES_REQ, smb1_ServicesReq, nullptr),
    SMB_SHUT, SMB_BUSY_END,
};
// With no rows of its own, this state leaves each message to the busy ending, shutdown included.
const RtkTransition s_smb_FolderScan[] = {SMB_BUSY_END};
const RtkTransition s_smb_OwnCard[] = {
    RtkRow(MAPI_SPA_CREATE_CNF, smb0_6CreateOwnCardCnf, kResult),
    RtkRow(MAPI_SPA_CREATE_ERR, smb0_7CreateOwnCardErr, kResult),
    RtkRow(MAPI_SMPB_SERVICES_REQ, smb1_ServicesReq, nullptr),
    SMB_SHUT, SMB_BUSY_END,
};
// The two save answers end in debug handlers here, not in smb1_SaveCnf and smb1_SaveErr, which
// belong to the save state.
const RtkTransition s_smb_ScanDone[] = {
    RtkRow(MAPI_SMPB_SAVE_CNF, smb1_DebugSaveCnf, nullptr),
    RtkRow(MAPI_SMPB_SAVE_ERR, smb1_DebugSaveErr, nullptr),
    SMB_BUSY_END,
};
// This is the one table with a default row but no save row, so a message without a row goes
// straight to smb_Unexpected. A new request type therefore needs its row here to be served at all.
const RtkTransition s_smb_Idle[] = {
    RtkRow(MAPI_SMPB_SERVICES_REQ, smb1_ServicesReq, nullptr),
    RtkRow(MAPI_SMPB_LIST_STATUS_REQ, smb1_ListStatusReq, nullptr),
    RtkRow(MAPI_SMPB_READ_REQ, smb1_ReadReq, kResult),
    RtkRow(MAPI_SMPB_READ_PREV_REQ, smb1_ReadPrevReq, kResult),
    RtkRow(MAPI_SMPB_READ_NEXT_REQ, smb1_ReadNextReq, kResult),
    RtkRow(MAPI_SMPB_DELETE_REQ, smb1_DeleteStart, kResult),
    RtkRow(MAPI_SMPB_LAST_LUID_USED_REQ, smb1_LastLuidReq, nullptr),
    RtkRow(MAPI_SMPB_SAVE_REQ, smb1_SaveReq, kResult),
    RtkRow(MAPI_SMPB_LIST_STATUS_CL_REQ, smb1_CallListStatusReq, nullptr),
    RtkRow(MAPI_SMPB_SAVE_CL_REQ, smb1_CallListChangeReq, nullptr),
    RtkRow(MAPI_SMPB_DELETE_CL_REQ, smb1_CallListChangeReq, nullptr),
    RtkRow(MAPI_SMPB_READ_CL_REQ, smb1_ReadCallReq, nullptr),
    RtkRow(MAPI_SMPB_ACTIVATION_REQ, smb1_ActivationReq, nullptr),
    RtkRow(MAPI_SMPB_COPY_TO_PHONE_REQ, smb1_12CopyToPhoneReq, kResult),
    RtkRow(MAPI_SMPB_COPY_OWN_REQ, smb1_13CopyOwnReq, kResult),
    RtkRow(MAPI_SMPB_COMPLETE_COPY_REQ, smb1_14CompleteCopyReq, kResult),
    RtkRow(MAPI_SMPB_COPY_TO_SIM_REQ, smb1_15CopyToSimReq, kResult),
    RtkRow(MAPI_SMPB_COMPLETE_COPY_SIM_REQ, smb5_1CompleteCopySimReq, kResult),
    SMB_SHUT,
    RtkRow(APPI_ACC_SIM_CARD_IN_IND, smb1_SimCardInIdle, nullptr),
    RtkRow(APPI_ACC_SIM_CARD_OUT_IND, smb_Ignore, nullptr),
    RtkDefaultRow(smb_Unexpected, nullptr),
};
const RtkTransition s_smb_Read[] = {
    RtkRow(MAPI_SPA_READ_CNF, smb1_ReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smb1_ReadErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
// An abort of a delete-all can arrive while a single deletion runs. Its row drops the message;
// without it the abort would fall to the busy ending.
const RtkTransition s_smb_Delete[] = {
    RtkRow(MAPI_SPA_DELETE_CNF, smb1_DeleteCnf, kResult),
    RtkRow(MAPI_SPA_DELETE_ERR, smb1_DeleteErr, kResult),
    RtkRow(MAPI_SMPB_ABORT_DELETE_ALL_REQ, smb_Ignore, nullptr),
    SMB_SHUT, SMB_BUSY_END,
};
// Read errors share the delete error handler, while read confirmations are ignored. Unlike in the
// single deletion, the abort has a real handler here.
const RtkTransition s_smb_DeleteAll[] = {
    RtkRow(MAPI_SPA_DELETE_CNF, smb5_12DeleteAllCnf, kResult),
    RtkRow(MAPI_SPA_DELETE_ERR, smb5_DeleteAllErr, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smb5_DeleteAllErr, kResult),
    RtkRow(MAPI_SPA_READ_CNF, smb_Ignore, nullptr),
    RtkRow(MAPI_SMPB_ABORT_DELETE_ALL_REQ, smb5_AbortDeleteAllReq, nullptr),
    SMB_SHUT, SMB_BUSY_END,
};
// Creating and modifying a contact end in the same two handlers, so those handlers serve both
// kinds of save.
const RtkTransition s_smb_Save[] = {
    RtkRow(MAPI_SPA_CREATE_CNF, smb1_SaveCnf, kResult),
    RtkRow(MAPI_SPA_CREATE_ERR, smb1_SaveErr, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smb1_SaveCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smb1_SaveErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
const RtkTransition s_smb_End[] = {SMB_BUSY_END};
// s_smb_CopyOwn and s_smb_CompleteCopy continue into this table, so a row added or removed here
// changes three states. Its shutdown row and busy ending serve them too.
const RtkTransition s_smb_CopyToPhone[] = {
    RtkRow(APPI_DIR_READ_CNF, smb1_CopyDirReadCnf, kResult),
    RtkRow(APPI_DIR_READ_ERR, smb1_CopyDirErr, kResult),
    RtkRow(MAPI_SPA_CREATE_CNF, smb1_CopyCreateCnf, kResult),
    RtkRow(MAPI_SPA_CREATE_ERR, smb1_CopyCreateErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
// The own-number and complete copies read SIM entries and create contacts
// as the copy to the phone does, and take the list status first.
const RtkTransition s_smb_CopyOwn[] = {
    RtkRow(APPI_DIR_LIST_STATUS_CNF, smb1_CopyDirStatusCnf, kResult),
    RtkRow(APPI_DIR_LIST_STATUS_ERR, smb1_CopyDirErr, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smb1_CopyCreateCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smb1_CopyCreateErr, kResult),
    RtkContinueRow(s_smb_CopyToPhone),
};
// Only the abort row and the list status rows are added. The abort has no row in
// s_smb_CopyToPhone, so a plain copy to the phone does not react to it.
const RtkTransition s_smb_CompleteCopy[] = {
    RtkRow(APPI_DIR_LIST_STATUS_CNF, smb1_CopyDirStatusCnf, kResult),
    RtkRow(APPI_DIR_LIST_STATUS_ERR, smb1_CopyDirErr, kResult),
    RtkRow(MAPI_SMPB_ABORT_COMPLETE_COPY_REQ, smb1_AbortCompleteCopyReq, nullptr),
    RtkContinueRow(s_smb_CopyToPhone),
};
// Errors of the list status and of the SIM save share smb1_CopyDirErr, while a contact that cannot
// be read has its own handler. s_smb_CopyAllToSim continues into these rows.
const RtkTransition s_smb_CopyToSim[] = {
    RtkRow(APPI_DIR_LIST_STATUS_CNF, smb1_CopyDirStatusCnf, kResult),
    RtkRow(APPI_DIR_LIST_STATUS_ERR, smb1_CopyDirErr, kResult),
    RtkRow(MAPI_SPA_READ_CNF, smb1_CopyContactReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smb1_CopyContactReadErr, kResult),
    RtkRow(APPI_DIR_SAVE_CNF, smb1_CopyDirSaveCnf, kResult),
    RtkRow(APPI_DIR_SAVE_ERR, smb1_CopyDirErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
// The copy of all contacts: a copy to the SIM, one contact at a time.
const RtkTransition s_smb_CopyAllToSim[] = {
    RtkRow(MAPI_SMPB_ABORT_COMPLETE_COPY_REQ, smb1_AbortCompleteCopyReq, nullptr),
    RtkContinueRow(s_smb_CopyToSim),
};

// The order differs from the order of definition: s_smb_OwnCard is defined third but stands at
// position 9, after s_smb_End. Code that selects a table by position depends on this order, so a
// new table belongs just before the closing nullptr, which must stay last.
const RtkTransition* const a_smb_StateList[] = {
    s_smb_Init, s_smb_FolderScan, s_smb_ScanDone, s_smb_Idle, s_smb_Read, s_smb_Delete, s_smb_DeleteAll, s_smb_Save, s_smb_End, s_smb_OwnCard,
    s_smb_CopyToPhone, s_smb_CopyOwn, s_smb_CompleteCopy, s_smb_CopyToSim, s_smb_CopyAllToSim, nullptr,
};
