// The phonebook server SMPB (process 31, task 10): its states, its start-up
// and the MAPI_SMPB_ messages it serves. Kernel messages stay in memory, so
// integer fields are native; the smart record keeps its own byte form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/SMP/smpb/smpb.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_mapi_head.h"

constexpr uint8_t kSmbModule = 0xB8;
constexpr uint8_t kSmbErrorClass = 176;
constexpr uint16_t kSmbMaskContacts = 0x0001;
constexpr uint16_t kSmbMaskOwn = 0x0010;
constexpr uint8_t kSmbModeByPosition = 2;
constexpr uint8_t kSmbModeByLuid = 10;
constexpr size_t kSmbSearchTextSize = 42;
// Kind filters of a delete-all: the manual contacts, the others, or all.
constexpr uint8_t kSmbFilterOthers = 0;
constexpr uint8_t kSmbFilterManual = 1;
constexpr uint8_t kSmbFilterEveryContact = 5;

// Causes of the error answers.
constexpr uint8_t kSmbCauseMask = 1;
constexpr uint8_t kSmbCauseNotFound = 2;
constexpr uint8_t kSmbCauseFile = 3;
constexpr uint8_t kSmbCauseNoLine = 4;
constexpr uint8_t kSmbCauseNotReady = 5;
constexpr uint8_t kSmbCauseCheck = 6;
constexpr uint8_t kSmbCauseShutDown = 255;

extern const RtkTransition s_smb_Init[];
extern const RtkTransition s_smb_FolderScan[];
extern const RtkTransition s_smb_ScanDone[];
extern const RtkTransition s_smb_Idle[];
extern const RtkTransition s_smb_Read[];
extern const RtkTransition s_smb_Delete[];
extern const RtkTransition s_smb_Save[];
extern const RtkTransition s_smb_DeleteAll[];
extern const RtkTransition s_smb_End[];
extern const RtkTransition s_smb_OwnCard[];
extern const RtkTransition s_smb_CopyToPhone[];
extern const RtkTransition s_smb_CopyOwn[];
extern const RtkTransition s_smb_CompleteCopy[];
extern const RtkTransition s_smb_CopyToSim[];
extern const RtkTransition s_smb_CopyAllToSim[];
extern const RtkTransition* const a_smb_StateList[];

// Task 10's start-up of SMPB: finishes a staged import, then creates the
// two instances.
extern "C" void smb0_0InitInstance(void);

// The push inbox's rebuild, which the messaging-client step of the
// start-up runs after the own card is filed (installed by the program at
// task 10's start; none leaves the step without it).
void smb_SetPushInboxRebuild(void (*rebuild)());

// Asks SMPB, from the MMI, to delete every contact of list 0 (a delete-all
// by position 0, its answer MAPI_SMPB_DELETE_CNF or _ERR to the MMI).
void smb0_SendDeleteAllReq();

// The volume identifier of a contact's folder.
uint16_t smb_Volume(uint16_t file_number);

#pragma pack(push, 1)

using SmbHead = RtkMapiHead;

struct SmbReadReq {  // MAPI_SMPB_READ_REQ, _READ_NEXT_REQ, _READ_PREV_REQ
  SmbHead h;
  uint16_t mask;
  uint16_t position;  // 1-based, or the LUID in mode 10
  uint8_t mode;
  uint8_t coding;  // of the search text: 2 UCS-2, else 8-bit
  uint8_t text[kSmbSearchTextSize];
};
static_assert(offsetof(SmbReadReq, mode) == 16 && offsetof(SmbReadReq, text) == 18);
static_assert(sizeof(SmbReadReq) == 60);

struct SmbReadCnf {
  SmbHead h;
  SmartRecord record;
  uint16_t mask;
  uint16_t position;
  uint16_t found;
  uint16_t list;
  uint8_t mode;
  uint8_t pad;
  uint8_t text[kSmbSearchTextSize];
};
static_assert(offsetof(SmbReadCnf, mask) == 496 && offsetof(SmbReadCnf, found) == 500);
static_assert(offsetof(SmbReadCnf, mode) == 504 && offsetof(SmbReadCnf, text) == 506);
static_assert(sizeof(SmbReadCnf) == 548);

struct SmbReadErr {
  SmbHead h;
  uint16_t mask;
  uint16_t position;
  uint8_t unused2;
  uint8_t text[kSmbSearchTextSize];
  uint8_t error_class;
  uint8_t cause;
  uint8_t mode;
  uint8_t pad[2];
};
static_assert(offsetof(SmbReadErr, text) == 17 && offsetof(SmbReadErr, cause) == 60);
static_assert(offsetof(SmbReadErr, mode) == 61 && sizeof(SmbReadErr) == 64);

struct SmbSaveReq {
  SmbHead h;
  uint16_t mask;
  uint16_t position;  // 0: a new record; the LUID in mode 10
  SmartRecord record;
  uint8_t mode;       // 2 by position, 10 by LUID
  uint8_t pad;
};
static_assert(offsetof(SmbSaveReq, record) == 16 && offsetof(SmbSaveReq, mode) == 500);
static_assert(sizeof(SmbSaveReq) == 502);

struct SmbSaveCnf {
  SmbHead h;
  uint16_t mask;
  uint16_t luid;
  uint16_t position;  // after sorting, 1-based
  uint8_t mode;
  uint8_t pad;
};
static_assert(offsetof(SmbSaveCnf, mode) == 18 && sizeof(SmbSaveCnf) == 20);

struct SmbSaveErr {
  SmbHead h;
  uint16_t mask;
  uint16_t position;
  uint8_t error_class;
  uint8_t cause;
  uint8_t mode;
  uint8_t pad;
};
static_assert(offsetof(SmbSaveErr, cause) == 17 && offsetof(SmbSaveErr, mode) == 18);
static_assert(sizeof(SmbSaveErr) == 20);

struct SmbDeleteReq {
  SmbHead h;
  uint16_t mask;
  uint16_t position;  // the LUID in mode 10
  uint8_t mode;
  uint8_t filter;
  uint8_t pad[2];
};
static_assert(offsetof(SmbDeleteReq, mode) == 16 && sizeof(SmbDeleteReq) == 20);

struct SmbDeleteCnf {
  SmbHead h;
  uint16_t mask;
  uint16_t position;
  uint8_t mode;
  uint8_t pad[3];
};
static_assert(offsetof(SmbDeleteCnf, mode) == 16 && sizeof(SmbDeleteCnf) == 20);

struct SmbDeleteErr {
  SmbHead h;
  uint16_t mask;
  uint16_t position;
  uint8_t error_class;
  uint8_t cause;
  uint8_t mode;
  uint8_t pad;
};
static_assert(offsetof(SmbDeleteErr, cause) == 17 && sizeof(SmbDeleteErr) == 20);

struct SmbListStatusReq {
  SmbHead h;
  uint16_t mask;
  uint8_t pad[2];
};
static_assert(sizeof(SmbListStatusReq) == 16);

struct SmbListStatusCnf {  // also MAPI_SMPB_LIST_STATUS_IND
  SmbHead h;
  uint16_t mask;
  uint16_t count;
  uint16_t ucs2_count;
  uint16_t manual;
};
static_assert(offsetof(SmbListStatusCnf, manual) == 18 && sizeof(SmbListStatusCnf) == 20);

struct SmbListStatusErr {
  SmbHead h;
  uint16_t mask;
  uint8_t error_class;
  uint8_t cause;
};
static_assert(offsetof(SmbListStatusErr, cause) == 15 && sizeof(SmbListStatusErr) == 16);

struct SmbServicesCnf {  // also MAPI_SMPB_SERVICES_IND
  SmbHead h;
  uint8_t five;
  uint8_t services[6];
  uint8_t pad;
};
static_assert(sizeof(SmbServicesCnf) == 20);

struct SmbSynchroInd {  // MAPI_SMPB_SYNCHRO_CHANGE_RECORD_IND
  SmbHead h;
  uint16_t luid;
  uint16_t change;  // 0 created, 1 modified, 2 deleted
};
static_assert(sizeof(SmbSynchroInd) == 16);

struct SmbLastLuidCnf {  // MAPI_SMPB_LAST_LUID_USED_CNF
  SmbHead h;
  uint16_t luid;
  uint8_t pad[2];
};
static_assert(sizeof(SmbLastLuidCnf) == 16);

// MAPI_SMPB_SAVE_CL_REQ and MAPI_SMPB_DELETE_CL_REQ: the parameters these
// answers echo (the save's call record follows from byte 16).
struct SmbCallListReq {
  SmbHead h;
  uint16_t mask;
  uint16_t position;
};
static_assert(sizeof(SmbCallListReq) == 16);

// MAPI_SMPB_SAVE_CL_ERR and MAPI_SMPB_DELETE_CL_ERR.
struct SmbCallListErr {
  SmbHead h;
  uint16_t mask;
  uint8_t error_class;
  uint8_t cause;
  uint16_t position;
  uint8_t pad[2];
};
static_assert(offsetof(SmbCallListErr, cause) == 15 && offsetof(SmbCallListErr, position) == 16);
static_assert(sizeof(SmbCallListErr) == 20);

// MAPI_SMPB_READ_CL_REQ.
struct SmbReadCallReq {
  SmbHead h;
  uint16_t mask;
  uint16_t position;  // 1-based within the lists named
  uint8_t mode;
  uint8_t sub;
  uint8_t text[kSmbSearchTextSize];
};
static_assert(offsetof(SmbReadCallReq, mode) == 16 && offsetof(SmbReadCallReq, text) == 18);
static_assert(sizeof(SmbReadCallReq) == 60);

// MAPI_SMPB_READ_CL_ERR.
struct SmbReadCallErr {
  SmbHead h;
  uint16_t mask;
  uint16_t position;
  uint8_t error_class;
  uint8_t cause;
  uint8_t mode;
  uint8_t sub;
  uint8_t text[kSmbSearchTextSize];
  uint8_t pad[2];
};
static_assert(offsetof(SmbReadCallErr, cause) == 17 && offsetof(SmbReadCallErr, text) == 20);
static_assert(sizeof(SmbReadCallErr) == 64);

// MAPI_SMPB_COPY_TO_PHONE_REQ and _CNF: a SIM list (SPD's mask) and its
// entry (the card record number).
struct SmbCopyToPhoneReq {
  SmbHead h;
  uint16_t list;
  uint8_t entry;
  uint8_t pad;
};
static_assert(offsetof(SmbCopyToPhoneReq, entry) == 14 && sizeof(SmbCopyToPhoneReq) == 16);
using SmbCopyToPhoneCnf = SmbCopyToPhoneReq;

// MAPI_SMPB_COPY_TO_PHONE_ERR.
struct SmbCopyToPhoneErr {
  SmbHead h;
  uint16_t list;
  uint8_t error_class;  // 176, or 16 with SPD's cause
  uint8_t cause;
  uint8_t entry;
  uint8_t pad[3];
};
static_assert(offsetof(SmbCopyToPhoneErr, cause) == 15 && offsetof(SmbCopyToPhoneErr, entry) == 16);
static_assert(sizeof(SmbCopyToPhoneErr) == 20);

// MAPI_SMPB_COPY_OWN_ERR, _COMPLETE_COPY_ERR and _COMPLETE_COPY_SIM_ERR.
struct SmbCopyErr {
  SmbHead h;
  uint8_t error_class;  // 176, or 16 with SPD's cause
  uint8_t cause;
  uint8_t pad[2];
};
static_assert(offsetof(SmbCopyErr, cause) == 13 && sizeof(SmbCopyErr) == 16);

// MAPI_SMPB_COPY_TO_SIM_REQ.
struct SmbCopyToSimReq {
  SmbHead h;
  uint16_t position;  // 1-based in the list
  uint16_t mask;      // kSmbMaskContacts or kSmbMaskOwn
  uint8_t slot;       // number slot 0 to 4
  uint8_t pad[3];
};
static_assert(offsetof(SmbCopyToSimReq, mask) == 14 && offsetof(SmbCopyToSimReq, slot) == 16);
static_assert(sizeof(SmbCopyToSimReq) == 20);

// MAPI_SMPB_COPY_TO_SIM_CNF and _ERR (the confirm ends at the slot).
struct SmbCopyToSimAnswer {
  SmbHead h;
  uint16_t position;
  uint8_t echo;  // byte 15 of the request
  uint8_t pad;
  uint8_t slot;
  uint8_t error_class;
  uint8_t cause;
  uint8_t pad2;
};
static_assert(offsetof(SmbCopyToSimAnswer, echo) == 14 && offsetof(SmbCopyToSimAnswer, slot) == 16);
static_assert(offsetof(SmbCopyToSimAnswer, cause) == 18 && sizeof(SmbCopyToSimAnswer) == 20);

// MAPI_SMPB_COMPLETE_COPY_SIM_REQ.
struct SmbCompleteCopySimReq {
  SmbHead h;
  uint8_t filter;  // 1 manual contacts only, 0 the others only, else all
  uint8_t pad[3];
};
static_assert(sizeof(SmbCompleteCopySimReq) == 16);

// MAPI_SMPB_SYNCHRO_CHANGE_RECORD_LIST_IND: the addresses of the LUIDs and
// of their changes (widened to pointers) and their number; both arrays
// travel in the same block.
constexpr size_t kSmbChangeListMax = 30;
struct SmbChangeListInd {
  SmbHead h;
  const uint16_t* luids;
  const uint8_t* changes;
  uint8_t count;
  uint8_t pad;
  uint16_t luid_store[kSmbChangeListMax];
  uint8_t change_store[kSmbChangeListMax];
  uint8_t pad2[2];
};
static_assert(offsetof(SmbChangeListInd, luids) == 12 && offsetof(SmbChangeListInd, changes) == 20);
static_assert(offsetof(SmbChangeListInd, count) == 28 && offsetof(SmbChangeListInd, luid_store) == 30);
static_assert(sizeof(SmbChangeListInd) == 122);

#pragma pack(pop)

// The masks of the six call lists (list indexes 3 to 8).
constexpr uint16_t kSmbMaskCallFirst = 0x0100;
constexpr uint16_t kSmbMaskCallAll = 0x3F00;

// Defences of the read-next and read-previous requests out of range.
constexpr uint32_t kSmbDefReadPrevious = 0xB8010600;
constexpr uint32_t kSmbDefReadNext = 0xB8010700;
constexpr uint8_t kSmbChangeCreated = 0;
constexpr uint8_t kSmbChangeModified = 1;
constexpr uint8_t kSmbChangeDeleted = 2;
