// Messages of the directory server SPD (the APPI_DIR_ family, its start-up
// messages with ACC) and the 116-byte directory record in which entries
// travel. Parameters start at byte 12 of the kernel message (bytes 8 to 11
// carry nothing). Kernel messages stay in memory, so multi-byte fields are
// in native order, as in every message family of this program; names and
// digit strings keep their byte forms. The static_asserts fix every offset
// and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_mapi_head.h"

constexpr RtkMessageId SpdCnf(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkCnf); }
constexpr RtkMessageId SpdErr(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkErr); }
constexpr RtkMessageId SpdInd(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkInd); }

// Sizes of the directory record's fields.
constexpr size_t kDirNumberSize = 41;      // at most 40 digits and the zero
constexpr size_t kDirCapabilitySize = 13;  // bearer capability bytes
constexpr size_t kDirNameSize = 51;        // PCC or UCS-2 form, zero-terminated
constexpr size_t kDirSearchKeySize = 42;

// Name codings of the directory record.
constexpr uint8_t kDirNameUcs2 = 2, kDirNamePcc = 4;

// Error classes and causes of SPD's error answers.
constexpr uint8_t kDirClassRefused = 0x10, kDirClassCard = 0x47;

// Restriction selectors of the mode and restriction requests.
constexpr uint8_t kDirFixedDialling = 0, kDirBarredDialling = 1;

// Read modes of DirReadQuery: one record by its number; with an empty key,
// the entry at a position of the alphabetical order.
constexpr uint8_t kDirModeRecord = 10, kDirModeAlphabetical = 4;

// Number of service bytes in APPI_DIR_SERVICES_CNF / _IND.
constexpr size_t kDirServiceCount = 15;

#pragma pack(push, 1)

// The directory record (116 bytes).
struct DirRecord {
  uint8_t call_data[4];  // first four bytes of a call-list flash record; 0xFF for card lists
  uint8_t ton_npi;
  uint8_t number_flag;  // 0xFF
  char number[kDirNumberSize];
  uint8_t spare;
  uint8_t capability_length;  // 0 = no capability
  uint8_t capability[kDirCapabilitySize];
  uint8_t pad[2];
  uint8_t name_coding;  // kDirNameUcs2 or kDirNamePcc
  uint8_t name[kDirNameSize];
};
static_assert(offsetof(DirRecord, ton_npi) == 4 && offsetof(DirRecord, number_flag) == 5);
static_assert(offsetof(DirRecord, number) == 6 && offsetof(DirRecord, capability_length) == 48);
static_assert(offsetof(DirRecord, capability) == 49 && offsetof(DirRecord, name_coding) == 64);
static_assert(offsetof(DirRecord, name) == 65 && sizeof(DirRecord) == 116);

// The head of every APPI_DIR_ message.
using DirHead = RtkMapiHead;

// APPI_DIR_SERVICES_REQ, APPI_DIR_ACTIVATION_REQ, APPI_DIR_ACTIVATION_CNF.
using DirNoParams = DirHead;

// APPI_DIR_SERVICES_CNF / APPI_DIR_SERVICES_IND.
struct DirServicesCnf {
  DirHead h;
  uint8_t zero;
  uint8_t services[kDirServiceCount];
  uint8_t pad[8];
};
static_assert(offsetof(DirServicesCnf, services) == 13 && sizeof(DirServicesCnf) == 36);

// APPI_DIR_LIST_STATUS_REQ.
struct DirListStatusReq {
  DirHead h;
  uint16_t list_mask;
};
static_assert(offsetof(DirListStatusReq, list_mask) == 12 && sizeof(DirListStatusReq) == 14);

// APPI_DIR_LIST_STATUS_CNF / APPI_DIR_LIST_STATUS_IND.
struct DirListStatusCnf {
  DirHead h;
  uint16_t list_mask;
  uint8_t kept;
  uint8_t records;
  uint8_t used;
  uint8_t used_wide;
  uint8_t number_length;
  uint8_t name_length;
  uint8_t capability;
  uint8_t first_used;
  uint8_t last_used;
  uint8_t first_free;
};
static_assert(offsetof(DirListStatusCnf, kept) == 14 && offsetof(DirListStatusCnf, number_length) == 18);
static_assert(offsetof(DirListStatusCnf, first_free) == 23 && sizeof(DirListStatusCnf) == 24);

// APPI_DIR_LIST_STATUS_ERR.
struct DirListStatusErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint16_t list_mask;
};
static_assert(offsetof(DirListStatusErr, list_mask) == 14 && sizeof(DirListStatusErr) == 16);

// The parameters of a read request, echoed in its answers (48 bytes).
struct DirReadQuery {
  uint16_t list_mask;
  uint16_t record;  // record number or position; 0xFFFF = none
  uint8_t option;   // echoed only
  uint8_t mode;     // search mode
  uint8_t key[kDirSearchKeySize];
};
static_assert(offsetof(DirReadQuery, option) == 4 && offsetof(DirReadQuery, key) == 6);
static_assert(sizeof(DirReadQuery) == 48);
// APPI_DIR_READ_REQ, APPI_DIR_READ_NEXT_REQ, APPI_DIR_READ_PREVIOUS_REQ.
struct DirReadReq {
  DirHead h;
  DirReadQuery query;
};
static_assert(sizeof(DirReadReq) == 60);
// APPI_DIR_READ_CNF.
struct DirReadCnf {
  DirHead h;
  DirReadQuery request;  // as the client sent it
  uint16_t position;     // alphabetical position in the asked lists; 0xFFFF = none
  uint16_t entry_list;   // mask of the list that holds the entry
  uint8_t entry_record;
  uint8_t result;
  uint8_t pad[2];
  DirRecord entry;
};
static_assert(offsetof(DirReadCnf, request) == 12 && offsetof(DirReadCnf, position) == 60);
static_assert(offsetof(DirReadCnf, entry_list) == 62 && offsetof(DirReadCnf, entry_record) == 64);
static_assert(offsetof(DirReadCnf, result) == 65 && offsetof(DirReadCnf, entry) == 68 && sizeof(DirReadCnf) == 184);
// APPI_DIR_READ_ERR.
struct DirReadErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  DirReadQuery request;
  uint8_t pad[2];
};
static_assert(offsetof(DirReadErr, request) == 14 && sizeof(DirReadErr) == 64);
// APPI_DIR_SAVE_REQ.
struct DirSaveReq {
  DirHead h;
  uint16_t list_mask;
  uint8_t record;  // 0 = first free record
  uint8_t pad;
  DirRecord entry;
};
static_assert(offsetof(DirSaveReq, record) == 14 && offsetof(DirSaveReq, entry) == 16);
static_assert(sizeof(DirSaveReq) == 132);

// APPI_DIR_SAVE_CNF.
struct DirSaveCnf {
  DirHead h;
  uint16_t list_mask;
  uint8_t record;  // 1 for a call list
  uint8_t pad;
  uint16_t position;
  uint16_t written_list;
};
static_assert(offsetof(DirSaveCnf, position) == 16 && offsetof(DirSaveCnf, written_list) == 18);
static_assert(sizeof(DirSaveCnf) == 20);

// APPI_DIR_SAVE_ERR and APPI_DIR_DELETE_ERR.
struct DirRecordErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint16_t list_mask;
  uint8_t record;
  uint8_t pad[3];
};
static_assert(offsetof(DirRecordErr, list_mask) == 14 && offsetof(DirRecordErr, record) == 16);
static_assert(sizeof(DirRecordErr) == 20);

// APPI_DIR_DELETE_REQ.
struct DirDeleteReq {
  DirHead h;
  uint16_t list_mask;
  uint8_t record;  // 0 with one call list = the whole call list
  uint8_t pad;
};
static_assert(offsetof(DirDeleteReq, record) == 14 && sizeof(DirDeleteReq) == 16);

// APPI_DIR_DELETE_CNF.
struct DirDeleteCnf {
  DirHead h;
  uint16_t list_mask;
  uint8_t record;
  uint8_t pad;
  uint16_t none;  // 0xFFFF
  uint8_t pad2[2];
};
static_assert(offsetof(DirDeleteCnf, none) == 16 && sizeof(DirDeleteCnf) == 20);

// APPI_DIR_CHANGE_MODE_REQ, _CNF and _IND.
struct DirChangeMode {
  DirHead h;
  uint8_t restriction;  // kDirFixedDialling or kDirBarredDialling
  uint8_t off;          // 0 = switch on, 1 = switch off
  uint8_t echo;
  uint8_t pad;
};
static_assert(offsetof(DirChangeMode, echo) == 14 && sizeof(DirChangeMode) == 16);

// APPI_DIR_CHANGE_MODE_ERR.
struct DirChangeModeErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t restriction;
  uint8_t off;
  uint8_t echo;
  uint8_t pad[3];
};
static_assert(offsetof(DirChangeModeErr, restriction) == 14 && sizeof(DirChangeModeErr) == 20);

// APPI_DIR_RESTRICTION_REQ.
struct DirRestrictionReq {
  DirHead h;
  uint8_t restriction;
};
static_assert(offsetof(DirRestrictionReq, restriction) == 12 && sizeof(DirRestrictionReq) == 13);

// APPI_DIR_RESTRICTION_CNF.
struct DirRestrictionCnf {
  DirHead h;
  uint8_t restriction;
  uint8_t state;  // 0 on, 1 off, 2 unknown restriction
  uint8_t pad[2];
};
static_assert(sizeof(DirRestrictionCnf) == 16);

// Number-check forms.
constexpr uint8_t kDirCheckRecord = 0, kDirCheckRecord1 = 1, kDirCheckFlagged = 2, kDirCheckRecordAt60 = 3;
constexpr size_t kDirCheckDataSize = 200;

// APPI_DIR_CHECK_PHONE_NUMBER_REQ and SPV_DIR_CHECK_PHONE_NUMBER_REQ.
struct DirCheckNumberReq {
  DirHead h;
  uint8_t form;
  uint8_t pad[3];
  uint8_t data[kDirCheckDataSize];  // the number in the form's layout
};
static_assert(offsetof(DirCheckNumberReq, data) == 16 && sizeof(DirCheckNumberReq) == 216);

// APPI_DIR_CHECK_PHONE_NUMBER_CNF (and SPV_DIR_CHECK_PHONE_NUMBER_CNF).
struct DirCheckNumberCnf {
  DirHead h;
  uint8_t form;
  uint8_t fdn_length;  // 255 when no FDN entry was needed
  uint8_t pad[2];
  uint8_t data[kDirCheckDataSize];
};
static_assert(offsetof(DirCheckNumberCnf, data) == 16 && sizeof(DirCheckNumberCnf) == 216);

// APPI_DIR_CHECK_PHONE_NUMBER_ERR (and SPV_DIR_CHECK_PHONE_NUMBER_ERR).
struct DirCheckNumberErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t form;
  uint8_t pad;
  uint8_t data[kDirCheckDataSize];
  uint8_t tail[3];  // 0, 4, 0
  uint8_t pad2[45];
};
static_assert(offsetof(DirCheckNumberErr, data) == 16 && offsetof(DirCheckNumberErr, tail) == 216);
static_assert(sizeof(DirCheckNumberErr) == 264);

// APPI_DIR_COMPAR_METHOD_READ_REQ, _CNF; APPI_DIR_COMPAR_METHOD_UPD_REQ, _CNF.
struct DirComparMethod {
  DirHead h;
  uint8_t record;  // barred-dialling record number, from 1
  uint8_t method;
  uint8_t pad[2];
};
static_assert(offsetof(DirComparMethod, method) == 13 && sizeof(DirComparMethod) == 16);

// APPI_DIR_COMPAR_METHOD_READ_ERR.
struct DirComparMethodReadErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t record;
  uint8_t pad;
};
static_assert(offsetof(DirComparMethodReadErr, record) == 14 && sizeof(DirComparMethodReadErr) == 16);

// APPI_DIR_COMPAR_METHOD_UPD_ERR.
struct DirComparMethodUpdErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t record;
  uint8_t method;
};
static_assert(offsetof(DirComparMethodUpdErr, method) == 15 && sizeof(DirComparMethodUpdErr) == 16);

// APPI_DIR_ACTIVATION_ERR and the generic class/cause answer.
struct DirClassCause {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t pad[2];
};
static_assert(sizeof(DirClassCause) == 16);

// SPV_DIR_START_INIT_ADN_REQ to SPV_DIR_START_INIT_CLIST_REQ.
struct DirStartInitReq {
  DirHead h;
  uint8_t list;
  uint8_t answer;  // 255 = send the profile confirmation or error
};
static_assert(offsetof(DirStartInitReq, answer) == 13 && sizeof(DirStartInitReq) == 14);

// APPI_ACC_START_INIT_PROFILE_CNF.
struct DirStartInitCnf {
  DirHead h;
  uint8_t list;
  uint8_t ff;
  uint8_t pad[2];
};
static_assert(sizeof(DirStartInitCnf) == 16);

// APPI_ACC_START_INIT_PROFILE_ERR.
struct DirStartInitErr {
  DirHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t list;
  uint8_t ff;
};
static_assert(offsetof(DirStartInitErr, list) == 14 && sizeof(DirStartInitErr) == 16);

// One entry of SPV_LIST_INFO_IND.
struct DirListInfoEntry {
  uint8_t file_code;
  uint8_t records;
  uint8_t record_length;
  uint8_t spare;
};
static_assert(sizeof(DirListInfoEntry) == 4);

// SPV_LIST_INFO_IND: n entries from byte 16.
struct DirListInfoInd {
  DirHead h;
  uint8_t count;
  uint8_t pad[3];
  DirListInfoEntry entries[1];
};
static_assert(offsetof(DirListInfoInd, entries) == 16);

#pragma pack(pop)
