// SMPB's process inside: the server's state, the helpers its jobs share,
// and the handlers the state tables name.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/SMP/smc/smc_process.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace smpb_proc {

constexpr uint8_t kPid = PID_SMPB;
constexpr auto kResult = kRtkFromHandler;

enum class Search { kPosition, kLuid, kAlpha, kDigit, kPhone };
struct DeleteAll {
  uint16_t total;
  uint16_t position;  // 1-based
  uint16_t deleted;
  uint8_t filter;     // 1 manual contacts only, 0 the others only, else all
  bool abort;
};
enum class CopyOp : uint8_t { kToPhone, kOwn, kComplete, kToSim, kAllToSim };
struct SimCopy {
  CopyOp op = CopyOp::kToPhone;
  uint16_t list = 0;   // SPD's list
  uint8_t entry = 0;   // copy to the phone: the SIM entry
  uint16_t count = 0;  // the SIM entries or contacts to walk
  uint16_t at = 0;     // 1-based, the one being copied
  uint8_t filter = 0;
  bool abort = false;
  uint8_t sim_entry = 0;  // the first free SIM entry
  SmbCopyToSimReq to_sim{};
  SmartRecord card{};     // the own card being built
  uint16_t luids[kSmbChangeListMax] = {};
  uint8_t listed = 0;
};
struct Server {
  UpvOrigin origin;
  SmbReadReq read;
  SmbDeleteReq del;
  SmbSaveReq save;
  uint8_t file[kSmbFileMaxSize];
  uint16_t file_length = 0;
  uint16_t luid = kSmbNone;
  bool create = false;
  uint16_t line = kSmbNone;
  uint16_t position = 0;  // 0-based position in the order index
  bool shut_down = false;
  // Set by SIM-in: the messaging client is to be started.
  bool mms_client = false;
  uint16_t highest_luid = 0;
  // The running read: the lists named, the one being searched, the search.
  uint8_t lists[9] = {};
  uint8_t list_count = 0;
  uint8_t at = 0;
  Search search = Search::kPosition;
  uint8_t matched[kSmbSlots] = {};
  DeleteAll all{};
  SimCopy copy{};
};
extern Server g;

void Trace(const char* name);
template <typename T>
T* New() {
  return smc_NewMessage<T>();
}
void Send(uint8_t instance, uint8_t pid, RtkMessageId id, void* block);
// To the sender of the request served.
void Answer(RtkMessageId id, void* block);
const RtkTransition* ConfirmShutDown();

// The line of a request: a 1-based position, or a LUID in mode 10.
uint16_t FindLine(uint16_t mask, uint16_t position, uint8_t mode, uint16_t* at);
// The LUID and file length of a line.
bool LineFile(uint16_t line, uint16_t* luid, uint16_t* length);
// A change announced to the synchronisation client.
void SendChange(uint16_t luid, uint8_t change);
void ListStatusInd(uint16_t mask);
// An even LUID that no line of the table uses.
uint16_t NewContactLuid();
// A new contact: no line yet, a fresh LUID in g.luid. 255, or the cause
// when the list or the table is full. Under smb_TableLock.
uint8_t NewContact();
// Encodes `record` into g.file as the file of `luid` and asks SPA to
// create it (`create`) or to modify it. 255, or the cause.
uint8_t WriteFile(SmartRecord* record, uint16_t luid, bool create);
// Files the record just written from g.file for g.luid (created when
// g.create): its line, the own card or the order index, and the counts;
// the contacts are sorted when `sort`. 255, or the cause of the failure;
// *position is the record's 1-based place.
uint8_t FileWritten(bool sort, uint16_t* position);

// Start-up and shut-down.
const RtkTransition* smb1_SimCardInd(RtkReceived*);
// SIM-in while idle: the messaging client is started at once.
const RtkTransition* smb1_SimCardInIdle(RtkReceived*);
// Starts the messaging client's engine when SIM-in asked for it, then
// rebuilds the push-message inbox menu.
void smb4_302InitializeMmsClient();
const RtkTransition* smb1_FolderScan(RtkReceived*);
const RtkTransition* smb1_ScanEnd(RtkReceived*);
const RtkTransition* smb0_6CreateOwnCardCnf(RtkReceived*);
const RtkTransition* smb0_7CreateOwnCardErr(RtkReceived*);
const RtkTransition* smb1_ShutDownReq(RtkReceived*);
const RtkTransition* smb1_DebugSaveCnf(RtkReceived* r);
const RtkTransition* smb1_DebugSaveErr(RtkReceived* r);
const RtkTransition* smb_Ignore(RtkReceived*);
const RtkTransition* smb_Unexpected(RtkReceived* r);

// Status, reads, deletes, saves and the call lists.
const RtkTransition* smb1_ServicesReq(RtkReceived* r);
const RtkTransition* smb1_ListStatusReq(RtkReceived* r);
const RtkTransition* smb1_ReadReq(RtkReceived* r);
const RtkTransition* smb1_ReadPrevReq(RtkReceived* r);
const RtkTransition* smb1_ReadNextReq(RtkReceived* r);
const RtkTransition* smb1_ReadCnf(RtkReceived* r);
const RtkTransition* smb1_ReadErr(RtkReceived*);
const RtkTransition* smb1_DeleteStart(RtkReceived* r);
const RtkTransition* smb1_DeleteCnf(RtkReceived*);
const RtkTransition* smb1_DeleteErr(RtkReceived*);
const RtkTransition* smb5_12DeleteAllCnf(RtkReceived*);
const RtkTransition* smb5_DeleteAllErr(RtkReceived*);
const RtkTransition* smb5_AbortDeleteAllReq(RtkReceived*);
const RtkTransition* smb1_LastLuidReq(RtkReceived*);
const RtkTransition* smb1_SaveReq(RtkReceived* r);
const RtkTransition* smb1_SaveCnf(RtkReceived*);
const RtkTransition* smb1_SaveErr(RtkReceived* r);
const RtkTransition* smb1_CallListStatusReq(RtkReceived* r);
const RtkTransition* smb1_CallListChangeReq(RtkReceived* r);
const RtkTransition* smb1_ReadCallReq(RtkReceived* r);
const RtkTransition* smb1_ActivationReq(RtkReceived*);

// SIM copies through SPD.
const RtkTransition* smb1_12CopyToPhoneReq(RtkReceived* r);
const RtkTransition* smb1_13CopyOwnReq(RtkReceived* r);
const RtkTransition* smb1_14CompleteCopyReq(RtkReceived* r);
const RtkTransition* smb1_15CopyToSimReq(RtkReceived* r);
const RtkTransition* smb5_1CompleteCopySimReq(RtkReceived* r);
const RtkTransition* smb1_AbortCompleteCopyReq(RtkReceived*);
const RtkTransition* smb1_CopyDirStatusCnf(RtkReceived* r);
const RtkTransition* smb1_CopyDirErr(RtkReceived* r);
const RtkTransition* smb1_CopyDirReadCnf(RtkReceived* r);
const RtkTransition* smb1_CopyCreateCnf(RtkReceived*);
const RtkTransition* smb1_CopyCreateErr(RtkReceived* r);
const RtkTransition* smb1_CopyContactReadCnf(RtkReceived* r);
const RtkTransition* smb1_CopyContactReadErr(RtkReceived*);
const RtkTransition* smb1_CopyDirSaveCnf(RtkReceived*);

}  // namespace smpb_proc
