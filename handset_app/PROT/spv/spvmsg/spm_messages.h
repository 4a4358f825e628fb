// The parameter layouts of the SMS supervisor's messages: the shared SMS
// structures, the MMI requests and answers, the call-server carriage, the
// supervisor and SIM access messages. Every layout counts from the start of
// the kernel block; multi-byte values are big-endian byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spm {

// A big-endian 16-bit value as it lies in a block.
struct Be16 {
  uint8_t b[2];
  uint16_t get() const { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
  void set(uint16_t v) {
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
  }
};
static_assert(sizeof(Be16) == 2);

#pragma pack(push, 1)

// ---- Shared structures -----------------------------------------------------

inline constexpr size_t kSmsNumberTextSize = 22;  // 21 characters and NUL
inline constexpr size_t kSmsUserDataSize = 161;   // length byte and 160 octets
inline constexpr size_t kSmsEncodedSize = 177;    // length byte and 176 bytes
inline constexpr size_t kSmsAddressFieldMax = 12; // service-centre field octets
inline constexpr size_t kSmsTimeSize = 24;
inline constexpr uint8_t kSmsFormatAlpha = 0xFF;

struct SmsPhoneNumber {
  uint8_t ton_npi;
  uint8_t format;
  char text[kSmsNumberTextSize];
};
static_assert(sizeof(SmsPhoneNumber) == 24);

// The decoded TPDU; a STATUS-REPORT lays its times and status over the
// PID, DCS, time, concatenation and user-data fields.
struct SmsDecodedTpdu {
  uint8_t flags[4];  // first octet without its type bits in byte 0
  uint8_t reference;
  uint8_t spare1[3];
  SmsPhoneNumber address;
  union {
    struct {
      uint8_t pid[2];  // {message type, telematic device}
      uint8_t spare2[2];
      uint8_t dcs[2];  // {alphabet, class}
      uint8_t spare3[2];
      uint8_t time[kSmsTimeSize];  // time stamp or validity period
      uint8_t concat[4];           // {concatenated, reference, total, sequence}
      uint8_t user_data[kSmsUserDataSize];
      uint8_t spare4[3];
    } msg;
    struct {
      uint8_t scts[kSmsTimeSize];
      uint8_t discharge[kSmsTimeSize];
      uint8_t status;
      uint8_t spare[151];
    } report;
  };
};
static_assert(sizeof(SmsDecodedTpdu) == 232);
static_assert(offsetof(SmsDecodedTpdu, msg.pid) == 32 && offsetof(SmsDecodedTpdu, msg.dcs) == 36 &&
              offsetof(SmsDecodedTpdu, msg.time) == 40 &&
              offsetof(SmsDecodedTpdu, msg.concat) == 64 &&
              offsetof(SmsDecodedTpdu, msg.user_data) == 68);
static_assert(offsetof(SmsDecodedTpdu, report.discharge) == 56 &&
              offsetof(SmsDecodedTpdu, report.status) == 80);

// Message status values of a record.
inline constexpr uint8_t kSmsStatusFree = 0;
inline constexpr uint8_t kSmsStatusRead = 1;
inline constexpr uint8_t kSmsStatusUnread = 3;
inline constexpr uint8_t kSmsStatusSent = 5;
inline constexpr uint8_t kSmsStatusToSend = 7;
inline constexpr uint8_t kSmsStatusReportRead = 25;
inline constexpr uint8_t kSmsStatusReportUnread = 27;

struct SmsDecodedRecord {
  uint8_t status;
  uint8_t spare[3];
  SmsPhoneNumber service_centre;
  SmsDecodedTpdu tpdu;
};
static_assert(sizeof(SmsDecodedRecord) == 260);
static_assert(offsetof(SmsDecodedRecord, tpdu) == 28);

// {n, service-centre field, TPDU}, 0xFF after the n bytes.
struct SmsEncodedMessage {
  uint8_t length;
  uint8_t bytes[kSmsEncodedSize - 1];
};
static_assert(sizeof(SmsEncodedMessage) == kSmsEncodedSize);

struct SmsDecodedParameters {
  uint8_t bytes[136];
};
static_assert(sizeof(SmsDecodedParameters) == 136);
// Its layout: alpha coding and text, the indicators (a set bit: the field
// is absent), the destination and service-centre SmsPhoneNumbers, the
// decoded PID, DCS and relative validity.
inline constexpr uint8_t kParamsCodingUcs2 = 2, kParamsCodingGsm = 4;
inline constexpr size_t kParamsAlphaAt = 1, kParamsAlphaMax = 51;
inline constexpr size_t kParamsIndicatorsAt = 52, kParamsDestinationAt = 56, kParamsCentreAt = 80;
inline constexpr size_t kParamsPidAt = 104, kParamsDcsAt = 108, kParamsValidityAt = 112;
inline constexpr uint8_t kIndDestination = 0x01, kIndCentre = 0x02, kIndPid = 0x04, kIndDcs = 0x08,
                         kIndValidity = 0x10;
inline constexpr uint8_t kIndAll = 0x1F;

// ---- Headers ---------------------------------------------------------------

struct SmsKernelHeader {
  Be16 length;
  Be16 sender;
  Be16 receiver;
  Be16 id;
};
static_assert(sizeof(SmsKernelHeader) == 8);

// Kernel header and the router's four bytes.
struct SmsAppiHeader {
  SmsKernelHeader kernel;
  uint8_t router[4];
};
static_assert(sizeof(SmsAppiHeader) == 12);

// ---- Call-server carriage (CAPI_SMS_) --------------------------------------

struct CapiSmsTransmitReq {
  SmsKernelHeader h;
  uint8_t bearer;  // 0 normal, 99 cancel
  SmsEncodedMessage message;
};
static_assert(offsetof(CapiSmsTransmitReq, message) == 9);

struct CapiSmsTransmitCnf {
  SmsKernelHeader h;
  uint8_t reference;
  uint8_t error_class;
  uint8_t cause;
};

struct CapiSmsReceiveInd {
  SmsKernelHeader h;
  uint8_t bearer_type;  // 0 a short message, else an upgrade notice
  uint8_t length;
  uint8_t data[502];
};
static_assert(sizeof(CapiSmsReceiveInd) == 512);

struct CapiSmsReceiveRsp {
  SmsKernelHeader h;
  uint8_t result;  // 0 acknowledge, 69 error
  uint8_t cause;   // 0, 22 memory full, 111 protocol error
  uint8_t report_length;
  uint8_t report[255];
};
static_assert(offsetof(CapiSmsReceiveRsp, report_length) == 10);

struct CapiSmsMemoryAvailReq {
  SmsKernelHeader h;
  uint8_t bearer;
};
static_assert(sizeof(CapiSmsMemoryAvailReq) == 9);

// ---- MMI requests (APPI_SMS_) ----------------------------------------------

struct AppiSmsSendMsgReq {
  SmsAppiHeader h;
  uint8_t spare[2];
  uint8_t request_reference;
  uint8_t bearer;
  SmsDecodedRecord record;
};
static_assert(offsetof(AppiSmsSendMsgReq, record) == 16 && sizeof(AppiSmsSendMsgReq) == 276);

struct AppiSmsSendMsgPduReq {
  SmsAppiHeader h;
  uint8_t check_class;
  uint8_t bearer;
  SmsEncodedMessage message;
};
static_assert(offsetof(AppiSmsSendMsgPduReq, message) == 14 && sizeof(AppiSmsSendMsgPduReq) == 191);

// READ_MSG, READ_MSG_PDU, READ_NEXT_MSG and READ_PREVIOUS_MSG.
struct AppiSmsReadMsgReq {
  SmsAppiHeader h;
  uint8_t position;
  uint8_t special_filter;
  uint8_t list_filter;
  uint8_t spare[2];
  uint8_t record;  // 0: the message at the list position
};
static_assert(offsetof(AppiSmsReadMsgReq, record) == 17);

// DELETE_MSG, READ_NEXT_PARAM, READ_PREVIOUS_PARAM and DELETE_PARAM.
struct AppiSmsRecordReq {
  SmsAppiHeader h;
  uint8_t record;
};

struct AppiSmsSaveMsgReq {
  SmsAppiHeader h;
  uint8_t record;  // 0: first free
  uint8_t spare[3];
  SmsDecodedRecord message;
};
static_assert(offsetof(AppiSmsSaveMsgReq, message) == 16 && sizeof(AppiSmsSaveMsgReq) == 276);

inline constexpr size_t kSimSmsRecordSize = 176;  // status and 175 bytes

struct AppiSmsSaveMsgPduReq {
  SmsAppiHeader h;
  uint8_t record;  // 0: first free
  uint8_t sim_record[kSimSmsRecordSize];
};
static_assert(offsetof(AppiSmsSaveMsgPduReq, sim_record) == 13 && sizeof(AppiSmsSaveMsgPduReq) == 189);

struct AppiSmsStatusMsgListReq {
  SmsAppiHeader h;
  uint8_t special_filter;
  uint8_t list_filter;
};

struct AppiSmsReadParamReq {
  SmsAppiHeader h;
  uint8_t record;
  uint8_t options;  // bit 0: the default record
};

struct AppiSmsSaveParamReq {
  SmsAppiHeader h;
  uint8_t record;   // 0: first free
  uint8_t options;  // bit 0: make it the default record
  uint8_t spare[2];
  SmsDecodedParameters parameters;
};
static_assert(offsetof(AppiSmsSaveParamReq, parameters) == 16 && sizeof(AppiSmsSaveParamReq) == 152);

struct AppiSmsSearchRecordSmspReq {
  SmsAppiHeader h;
  SmsPhoneNumber service_centre;
};
static_assert(sizeof(AppiSmsSearchRecordSmspReq) == 36);

struct AppiSmsSetNewMsgToStatusReadReq {
  SmsAppiHeader h;
  uint8_t record;
  uint8_t spare;
  Be16 store_index;
  SmsPhoneNumber destination;
  Be16 further[12];  // 0xFFFF for none
};
static_assert(offsetof(AppiSmsSetNewMsgToStatusReadReq, destination) == 16 &&
              sizeof(AppiSmsSetNewMsgToStatusReadReq) == 64);

struct AppiSmsPpDataDownloadRsp {
  SmsAppiHeader h;
  uint8_t length;
  uint8_t user_data[175];
};

struct AppiSmsPpDataDownloadRjt {
  SmsAppiHeader h;
  uint8_t error_flag;
  uint8_t cause;
  uint8_t spare[2];
  uint8_t length;
  uint8_t user_data[175];
};
static_assert(offsetof(AppiSmsPpDataDownloadRjt, length) == 16);

// ---- SPM's answers and indications -----------------------------------------

inline constexpr size_t kSmsExtraDataSize = 48;

struct AppiSmsServices {  // SERVICES_CNF and SERVICES_IND
  SmsAppiHeader h;
  uint8_t one;
  uint8_t status[6];
  uint8_t spare[17];
  uint8_t zeros[136];
};
static_assert(offsetof(AppiSmsServices, zeros) == 36 && sizeof(AppiSmsServices) == 172);

struct AppiSmsSendMsgCnf {
  SmsAppiHeader h;
  uint8_t request_reference;
  uint8_t spare1[3];
  uint8_t reference;
  uint8_t status;
  uint8_t spare2[2];
  SmsPhoneNumber service_centre;
  SmsDecodedTpdu tpdu;
};
static_assert(offsetof(AppiSmsSendMsgCnf, service_centre) == 20 && sizeof(AppiSmsSendMsgCnf) == 276);

struct AppiSmsSendMsgErr {
  SmsAppiHeader h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t spare1[2];
  uint8_t bearer;  // the message reference for a network refusal
  uint8_t spare2[259];
  uint8_t extra[kSmsExtraDataSize];
};
static_assert(offsetof(AppiSmsSendMsgErr, extra) == 276 && sizeof(AppiSmsSendMsgErr) == 324);

struct AppiSmsSendMsgPduCnf {
  SmsAppiHeader h;
  uint8_t reference;
  SmsEncodedMessage message;
  uint8_t spare[2];
};
static_assert(sizeof(AppiSmsSendMsgPduCnf) == 192);

struct AppiSmsSendMsgPduErr {
  SmsAppiHeader h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t bearer;
  SmsEncodedMessage message;
  uint8_t extra[kSmsExtraDataSize];
};
static_assert(offsetof(AppiSmsSendMsgPduErr, extra) == 192 && sizeof(AppiSmsSendMsgPduErr) == 240);

struct AppiSmsReceiveMsgInd {
  SmsAppiHeader h;
  uint8_t bearer_type;
  uint8_t storage;  // 1 stored, 3 memory full
  uint8_t record;
  uint8_t status;
  uint8_t replaced;
  uint8_t spare[3];
  SmsPhoneNumber service_centre;
  SmsDecodedTpdu tpdu;
};
static_assert(offsetof(AppiSmsReceiveMsgInd, tpdu) == 44 && sizeof(AppiSmsReceiveMsgInd) == 276);

struct AppiSmsReceiveMsgPduInd {
  SmsAppiHeader h;
  uint8_t bearer_type;
  uint8_t record;
  uint8_t status;
  SmsEncodedMessage message;
};
static_assert(sizeof(AppiSmsReceiveMsgPduInd) == 192);

struct AppiSmsWaitingInd {
  SmsAppiHeader h;
  uint8_t record;
  uint8_t type;  // 0 voice, 1 fax, 2 e-mail, 3 other
  uint8_t count;
  uint8_t line;
  uint8_t icon;
  uint8_t one;
  uint8_t action;  // 1 set, 2 reset
  uint8_t spare;
};
static_assert(sizeof(AppiSmsWaitingInd) == 20);

struct AppiSmsReadMsgCnf {
  SmsAppiHeader h;
  uint8_t position;
  uint8_t special_filter;
  uint8_t list_filter;
  uint8_t record;
  uint8_t status;
  uint8_t spare[3];
  SmsPhoneNumber service_centre;
  SmsDecodedTpdu tpdu;
};
static_assert(sizeof(AppiSmsReadMsgCnf) == 276);

struct AppiSmsReadMsgPduCnf {
  SmsAppiHeader h;
  uint8_t position;
  uint8_t special_filter;
  uint8_t list_filter;
  uint8_t record;
  uint8_t sim_record[kSimSmsRecordSize];
  uint8_t spare[4];
};
static_assert(offsetof(AppiSmsReadMsgPduCnf, sim_record) == 16 && sizeof(AppiSmsReadMsgPduCnf) == 196);

struct AppiSmsListErr {  // READ_MSG_ERR, READ_MSG_PDU_ERR
  SmsAppiHeader h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t position;
  uint8_t special_filter;
  uint8_t list_filter;
  uint8_t spare[3];
};
static_assert(sizeof(AppiSmsListErr) == 20);

// SAVE_MSG_CNF, SAVE_MSG_PDU_CNF, DELETE_PARAM_CNF, DELETE_MSG_CNF,
// SAVE_PARAM_CNF (byte 13 the default flag).
struct AppiSmsPositionCnf {
  SmsAppiHeader h;
  uint8_t record;
  uint8_t is_default;
  uint8_t spare[2];
};
static_assert(sizeof(AppiSmsPositionCnf) == 16);

// Position, delete and parameter errors, short errors.
struct AppiSmsPositionErr {
  SmsAppiHeader h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t record;
  uint8_t is_default;
};
static_assert(sizeof(AppiSmsPositionErr) == 16);

struct AppiSmsStatusMsgListCnf {
  SmsAppiHeader h;
  uint8_t special_filter;
  uint8_t list_filter;
  uint8_t count;
  uint8_t spare;
};
static_assert(sizeof(AppiSmsStatusMsgListCnf) == 16);

struct AppiSmsStatusMsgListErr {
  SmsAppiHeader h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t special_filter;
  uint8_t list_filter;
};
static_assert(sizeof(AppiSmsStatusMsgListErr) == 16);

struct AppiSmsStatusMsgListInd {
  SmsAppiHeader h;
  uint8_t free_records;
  uint8_t records;
  uint8_t zero;
  uint8_t unread;
  uint8_t read;
  uint8_t to_send;
  uint8_t sent;
  uint8_t spare;
};
static_assert(sizeof(AppiSmsStatusMsgListInd) == 20);

struct AppiSmsReadParamCnf {  // also SEARCH_RECORD_SMSP_CNF
  SmsAppiHeader h;
  uint8_t record;
  uint8_t is_default;
  uint8_t spare[2];
  SmsDecodedParameters parameters;
};
static_assert(sizeof(AppiSmsReadParamCnf) == 152);

struct AppiSmsStatusParamListCnf {
  SmsAppiHeader h;
  uint8_t alpha_length;
  uint8_t free_records;
  uint8_t records;
  uint8_t spare;
};
static_assert(sizeof(AppiSmsStatusParamListCnf) == 16);

struct AppiSmsSetNewMsgToStatusReadCnf {
  SmsAppiHeader h;
  uint8_t record;
  uint8_t spare[51];
};
static_assert(sizeof(AppiSmsSetNewMsgToStatusReadCnf) == 64);

struct AppiSmsPpDataDownloadInd {
  SmsAppiHeader h;
  uint8_t length;
  uint8_t message[175];
};
static_assert(sizeof(AppiSmsPpDataDownloadInd) == 188);

struct AppiSmsReceiveMsgWapInd {
  SmsAppiHeader h;
  uint8_t length;
  uint8_t user_data[160];
  uint8_t spare[3];
};
static_assert(sizeof(AppiSmsReceiveMsgWapInd) == 176);

// ---- SIM access and supervisor messages --------------------------------------

struct AppiAccStartInitProfileCnf {
  SmsAppiHeader h;
  uint8_t answer;  // 22 messages, 23 status file, 24 parameters, 25 reports, 26 indicator
  uint8_t ff;
  uint8_t spare[2];
};
static_assert(sizeof(AppiAccStartInitProfileCnf) == 16);

struct AppiAccStartInitProfileErr {
  SmsAppiHeader h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t answer;
  uint8_t ff;
};
static_assert(sizeof(AppiAccStartInitProfileErr) == 16);

struct SpvSmsStartInitReq {  // the five SPV_SMS_START_INIT_ requests
  SmsAppiHeader h;
  uint8_t spare;
  uint8_t answer_wanted;  // 1
};
static_assert(offsetof(SpvSmsStartInitReq, answer_wanted) == 13);

struct SpvListInfoEntry {
  uint8_t file_code;
  uint8_t records;
  uint8_t record_length;
  uint8_t spare;
};

struct SpvListInfoInd {
  SmsAppiHeader h;
  uint8_t count;
  uint8_t spare[3];
  SpvListInfoEntry entries[1];
};
static_assert(offsetof(SpvListInfoInd, entries) == 16);

struct SpvCheckRestrictionReq {
  SmsAppiHeader h;
  uint8_t three;
  uint8_t check_class;
  uint8_t spare1[2];
  SmsPhoneNumber service_centre;
  uint8_t spare2[20];
  SmsPhoneNumber destination;
  uint8_t spare3[132];
};
static_assert(offsetof(SpvCheckRestrictionReq, destination) == 60 && sizeof(SpvCheckRestrictionReq) == 216);

struct SpvCheckRestrictionErr {
  SmsAppiHeader h;
  uint8_t error_class;  // 71: the SIM changed the numbers
  uint8_t cause;
  uint8_t spare1[2];
  SmsPhoneNumber service_centre;
  SmsPhoneNumber destination;
  uint8_t spare2[152];
  uint8_t extra[kSmsExtraDataSize];
};
static_assert(offsetof(SpvCheckRestrictionErr, extra) == 216 && sizeof(SpvCheckRestrictionErr) == 264);

struct SpvSmsDepersonnalisationReq {
  SmsAppiHeader h;
  uint8_t user_data[kSmsExtraDataSize];
  uint8_t spare[32];
};
static_assert(sizeof(SpvSmsDepersonnalisationReq) == 92);

struct SpvSmsDepersonnalisationCnf {
  SmsAppiHeader h;
  char text[20];
};

// A SIM record or binary answer.
struct MobiSimAnswer {
  SmsKernelHeader h;
  uint8_t spare;
  uint8_t file_or_record;
  uint8_t spare2;
  uint8_t data[kSimSmsRecordSize];
};
static_assert(offsetof(MobiSimAnswer, data) == 11);

#pragma pack(pop)

}  // namespace spm
