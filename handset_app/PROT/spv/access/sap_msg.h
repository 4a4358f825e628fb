// Message layouts of the SIM access process SAP: the MOBI_SAP_ requests the
// supervisor processes send, SAP's confirmations and indications. Offsets
// count from the start of the block (bytes 0 to 7 are the kernel header);
// 16-bit and 32-bit fields are in native order. A confirmation has the
// request id plus 1; every error answer and MOBI_SAP_ERROR_IND is
// SapErrAnswerHead (upv/sap_messages.h); the file enquiry request is
// SapFileEnquireReq there. The card driver's TDA messages are HSMC's
// (hw/sim/hsmc.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/upv/sap_messages.h"
#include "handset_app/rtk/rtk.h"

// Data bytes of a read answer and of a toolkit command.
constexpr size_t kSapAnswerDataMax = 256;
// Bytes of a CHV or unblock code.
constexpr size_t kSapCodeLength = 8;
// Entries of a files-status request and answer.
constexpr size_t kSapFilesStatusMax = 64;
// Bytes of a file description in a file enquiry answer.
constexpr size_t kSapDescriptionMax = 34;
// Bytes of the service table that go to the MMI.
constexpr size_t kSapServiceTableIndBytes = 13;

// Error classes of SapErrAnswerHead.
constexpr uint8_t kSapCauseCard = 0x47;        // the card refused: SW1 SW2 follow
constexpr uint8_t kSapErrorIndClass = 0x40;    // MOBI_SAP_ERROR_IND {0x40, 0x48, cause, 0}
constexpr uint8_t kSapErrorIndValue = 0x48;
constexpr uint8_t kSapActivateErrClass = 0x4B; // MOBI_SAP_ACTIVATE_CARD_ERR {0x4B, 0x49, 0, 0}
constexpr uint8_t kSapActivateErrValue = 0x49;

#pragma pack(push, 1)

// A request or answer with one byte at +8: ACTIVATE_CARD (mode), BINARY_READ,
// FILE_INVALIDATE, FILE_REHABILITATE, FILL_SST (file index) and their
// answers, SIM_PRESENCE_DETECTION and SMART_CARD_AVAILABLE_INFO (1 on),
// SIM_SESSION_CNF (1 activated), TERMINAL_RESPONSE_CNF (SW1).
struct MobiSapByteMsg {
  RtkMessage header;
  uint8_t value;
  uint8_t pad[3];
};
static_assert(offsetof(MobiSapByteMsg, value) == 8 && sizeof(MobiSapByteMsg) == 12);

// MOBI_SAP_BINARY_READ_CNF.
struct MobiSapBinaryReadCnf {
  RtkMessage header;
  uint8_t file_index;
  uint8_t pad;
  uint16_t length;
  uint8_t data[kSapAnswerDataMax];
};
static_assert(offsetof(MobiSapBinaryReadCnf, length) == 10 && offsetof(MobiSapBinaryReadCnf, data) == 12);
static_assert(sizeof(MobiSapBinaryReadCnf) == 268);

// MOBI_SAP_BINARY_UPDATE_REQ.
struct MobiSapBinaryUpdateReq {
  RtkMessage header;
  uint8_t file_index;
  uint8_t pad;
  uint16_t length;
  uint8_t data[kSapAnswerDataMax];
};
static_assert(offsetof(MobiSapBinaryUpdateReq, length) == 10 && offsetof(MobiSapBinaryUpdateReq, data) == 12);
static_assert(sizeof(MobiSapBinaryUpdateReq) == 268);

// MOBI_SAP_RECORD_READ_REQ, and MOBI_SAP_RECORD_UPDATE_CNF (12 bytes).
struct MobiSapRecordReq {
  RtkMessage header;
  uint8_t file_index;
  uint8_t record;
  uint8_t pad[2];
};
static_assert(offsetof(MobiSapRecordReq, record) == 9 && sizeof(MobiSapRecordReq) == 12);

// MOBI_SAP_RECORD_READ_CNF and MOBI_SAP_RECORD_UPDATE_REQ.
struct MobiSapRecordData {
  RtkMessage header;
  uint8_t file_index;
  uint8_t record;
  uint8_t length;
  uint8_t data[255];
  uint8_t pad[2];
};
static_assert(offsetof(MobiSapRecordData, length) == 10 && offsetof(MobiSapRecordData, data) == 11);
static_assert(sizeof(MobiSapRecordData) == 268);

// MOBI_SAP_RECORD_INCREASE_REQ.
struct MobiSapRecordIncreaseReq {
  RtkMessage header;
  uint8_t file_index;
  uint8_t length;
  uint8_t value[3];
  uint8_t pad[3];
};
static_assert(offsetof(MobiSapRecordIncreaseReq, value) == 10 && sizeof(MobiSapRecordIncreaseReq) == 16);

// MOBI_SAP_RECORD_INCREASE_CNF.
struct MobiSapRecordIncreaseCnf {
  RtkMessage header;
  uint8_t file_index;
  uint8_t value_length;
  uint8_t value[3];
  uint8_t record_length;
  uint8_t record[6];
};
static_assert(offsetof(MobiSapRecordIncreaseCnf, record_length) == 13);
static_assert(offsetof(MobiSapRecordIncreaseCnf, record) == 14 && sizeof(MobiSapRecordIncreaseCnf) == 20);

// MOBI_SAP_FILE_ENQUIRE_CNF.
struct MobiSapFileEnquireCnf {
  RtkMessage header;
  uint8_t file_index;
  uint8_t length;
  uint8_t description[kSapDescriptionMax];
  uint8_t matches;
  uint8_t pad[3];
};
static_assert(offsetof(MobiSapFileEnquireCnf, description) == 10);
static_assert(offsetof(MobiSapFileEnquireCnf, matches) == 44 && sizeof(MobiSapFileEnquireCnf) == 48);

// MOBI_SAP_RUN_GSM_ALGO_REQ.
struct MobiSapRunGsmAlgoReq {
  RtkMessage header;
  uint8_t file_index;
  uint8_t rand[16];
  uint8_t key_sequence;
  uint8_t pad[2];
};
static_assert(offsetof(MobiSapRunGsmAlgoReq, key_sequence) == 25 && sizeof(MobiSapRunGsmAlgoReq) == 28);

// MOBI_SAP_RUN_GSM_ALGO_CNF.
struct MobiSapRunGsmAlgoCnf {
  RtkMessage header;
  uint8_t file_index;
  uint8_t sres[4];
  uint8_t kc[8];
  uint8_t key_sequence;
  uint8_t pad[2];
};
static_assert(offsetof(MobiSapRunGsmAlgoCnf, kc) == 13 && offsetof(MobiSapRunGsmAlgoCnf, key_sequence) == 21);
static_assert(sizeof(MobiSapRunGsmAlgoCnf) == 24);

// MOBI_SAP_PIN_VERIFY_REQ, _ENABLE_REQ, _DISABLE_REQ (code only),
// _CHANGE_REQ (old, new) and _UNBLOCK_REQ (unblock code, new): ASCII digits
// padded with 0xFF.
struct MobiSapPinReq {
  RtkMessage header;
  uint8_t chv;
  uint8_t code[kSapCodeLength];
  uint8_t new_code[kSapCodeLength];
  uint8_t pad[3];
};
static_assert(offsetof(MobiSapPinReq, code) == 9 && offsetof(MobiSapPinReq, new_code) == 17);
static_assert(sizeof(MobiSapPinReq) == 28);

// An entry of MOBI_SAP_FILES_STATUS_REQ.
struct MobiSapFilesStatusItem {
  uint8_t file_index;
  uint8_t details;  // non-zero: the answer wants the file's entry
  uint8_t unused[2];
};
static_assert(sizeof(MobiSapFilesStatusItem) == 4);

// MOBI_SAP_FILES_STATUS_REQ.
struct MobiSapFilesStatusReq {
  RtkMessage header;
  uint8_t count;
  uint8_t pad[3];
  MobiSapFilesStatusItem items[kSapFilesStatusMax];
};
static_assert(offsetof(MobiSapFilesStatusReq, items) == 12 && sizeof(MobiSapFilesStatusReq) == 268);

// Kinds of a files-status entry; 0xE0 | details byte: the file was not found.
constexpr uint8_t kSapKindTransparent = 1;
constexpr uint8_t kSapKindRecord = 2;
constexpr uint8_t kSapKindNotFound = 0xE0;

// An entry of MOBI_SAP_FILES_STATUS_CNF: a transparent file's size, a
// record file's record count and length, or a missing file's SW1 SW2.
struct MobiSapFileStatus {
  uint8_t file_index;
  uint8_t kind;
  uint8_t unused[2];
  union {
    uint16_t size;
    struct {
      uint8_t records;
      uint8_t record_length;
    } rec;
    struct {
      uint8_t sw1;
      uint8_t sw2;
    } sw;
  } u;
  uint8_t pad[2];
};
static_assert(offsetof(MobiSapFileStatus, u) == 4 && sizeof(MobiSapFileStatus) == 8);

// MOBI_SAP_FILES_STATUS_CNF.
struct MobiSapFilesStatusCnf {
  RtkMessage header;
  uint8_t count;
  uint8_t pad[3];
  MobiSapFileStatus entries[kSapFilesStatusMax];
};
static_assert(offsetof(MobiSapFilesStatusCnf, entries) == 12 && sizeof(MobiSapFilesStatusCnf) == 524);

// MOBI_SAP_PROACTIVE_POLLING_REQ: ticks of 1/128 s, 0 off.
struct MobiSapPollingReq {
  RtkMessage header;
  uint32_t interval;
};
static_assert(offsetof(MobiSapPollingReq, interval) == 8 && sizeof(MobiSapPollingReq) == 12);

// MOBI_SAP_TERMINAL_PROFILE_REQ, _ENVELOPE_REQ and _TERMINAL_RESPONSE_REQ.
struct MobiSapToolkitReq {
  RtkMessage header;
  uint8_t length;
  uint8_t data[255];
};
static_assert(offsetof(MobiSapToolkitReq, data) == 9 && sizeof(MobiSapToolkitReq) == 264);

// MOBI_SAP_ENVELOPE_CNF.
struct MobiSapEnvelopeCnf {
  RtkMessage header;
  uint8_t busy;  // 0x9E when the card first answered 9E xx
  uint8_t sw1;
  uint16_t length;
  uint8_t data[kSapAnswerDataMax];
};
static_assert(offsetof(MobiSapEnvelopeCnf, length) == 10 && offsetof(MobiSapEnvelopeCnf, data) == 12);
static_assert(sizeof(MobiSapEnvelopeCnf) == 268);

// MOBI_SAP_SIM_TOOLKIT_IND.
struct MobiSapSimToolkitInd {
  RtkMessage header;
  uint16_t length;  // 256 when the card said 0
  uint8_t command[kSapAnswerDataMax];
  uint8_t pad[2];
};
static_assert(offsetof(MobiSapSimToolkitInd, command) == 10 && sizeof(MobiSapSimToolkitInd) == 268);

// MOBI_SAP_SERVICE_TABLE_IND.
struct MobiSapServiceTableInd {
  RtkMessage header;
  uint8_t table[kSapServiceTableIndBytes];
  uint8_t pad[3];
};
static_assert(offsetof(MobiSapServiceTableInd, table) == 8 && sizeof(MobiSapServiceTableInd) == 24);

#pragma pack(pop)

