// SPM's own data and the helpers its handlers share. Everything here is
// touched only by task 9, one message at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace spm {

// SIM file codes.
inline constexpr uint8_t kFileMessages = 11;
inline constexpr uint8_t kFileReports = 14;
inline constexpr uint8_t kFileParameters = 21;
inline constexpr uint8_t kFileStatus = 22;
inline constexpr uint8_t kFileVoiceIndicator = 46;

// Access tests of the services.
inline constexpr uint16_t kTestReadMessages = 11;
inline constexpr uint16_t kTestWriteMessages = 0x800B;
inline constexpr uint16_t kTestStatus = 0x8016;
inline constexpr uint16_t kTestReadParameters = 21;
inline constexpr uint16_t kTestWriteParameters = 0x8015;
inline constexpr uint16_t kTestReports = 0x800E;
inline constexpr uint16_t kTestIndicator = 46;
inline constexpr uint16_t kTestWriteIndicator = 0x802E;
inline constexpr uint16_t kToolkitActivation = 66;

// Start status codes.
inline constexpr uint8_t kNotStarted = 0, kDescribed = 1, kDone = 2, kFailed = 3;

// Actions.
enum Action : uint8_t {
  kStoreReceived = 0,
  kStoreReport = 1,
  kStartStatus = 2,
  kStartMessages = 3,
  kStartReports = 4,
  kStartParameters = 5,
  kReadMessage = 7,
  kReadMessagePdu = 8,
  kSaveMessage = 10,
  kSaveMessagePdu = 11,
  kReadParameter = 12,
  kDeleteParameter = 13,
  kSaveParameter = 14,
  kSendMessage = 15,
  kSendMessagePdu = 16,
  kMarkRead = 18,
  kSearchParameter = 19,
  kNoAction = 255,
};

// Causes of SPM's own refusals.
inline constexpr uint8_t kClassSpm = 16;
inline constexpr uint8_t kCauseNoService = 1;
inline constexpr uint8_t kCauseRange = 6;
inline constexpr uint8_t kCauseNotFound = 77;
inline constexpr uint8_t kCauseNoPosition = 90;
inline constexpr uint8_t kCauseNoFree = 91;
inline constexpr uint8_t kCauseNoCentre = 93;
inline constexpr uint8_t kCauseBadCentre = 94;
inline constexpr uint8_t kAvailable = 2;

// Acknowledgement results and causes.
inline constexpr uint8_t kAckOk = 0, kAckError = 69;
inline constexpr uint8_t kCauseMemoryFull = 22, kCauseNotReady = 111;

inline constexpr size_t kParameterEntries = 50;
inline constexpr size_t kSmspFixedSize = 28;

struct ParameterEntry {
  uint8_t destination[12];
  uint8_t indicator;  // 0xFF: empty record
  uint8_t spare[3];
};

struct SpmData {
  uint8_t action = kNoAction;
  uint8_t saved_action = kNoAction;
  UpvOrigin contexts[3];
  uint8_t init_status = 0;
  uint8_t vmwi_status = 0;
  uint8_t access_byte = 0;
  uint8_t answer_wanted = 0;
  uint8_t message_reference = 0;
  uint8_t status_file_length = 0;
  uint8_t last_bearer = 0;
  uint8_t vmwi_file_length = 0;
  uint8_t voice_indicator[2] = {0x55, 0x55};
  // The current request's selection.
  uint8_t position = 0, special_filter = 0, list_filter = 0, record = 0, is_default = 0;
  // The parameter image.
  uint8_t parameter_count = 0;
  uint8_t alpha_length = 0;
  uint8_t free_parameters = 0;
  ParameterEntry parameters[kParameterEntries];
  // Blocks held across a SIM or network answer.
  uint8_t request[512] = {};   // the pending request's block
  size_t request_size = 0;
  SmsDecodedRecord pending{};  // the record being saved or sent
  uint8_t saved_copy[kSmsEncodedSize] = {};
  uint8_t pending_record[kSimSmsRecordSize] = {};  // a PDU record being saved
  uint8_t smsp[256] = {};                          // a parameter record being saved
  // Marking as read.
  uint16_t mark_list[12] = {};
  uint8_t mark_next = 0;
  uint16_t mark_store_index = 0xFFFF;
  SmsPhoneNumber mark_destination{};
  uint8_t mark_concatenated = 0;
  // Reception.
  uint8_t received[512] = {};
  size_t received_size = 0;
  uint8_t bearer_type = 0;
  SmsDecodedRecord decoded{};
  uint8_t storage_type = 0;
  uint8_t replaced = 0;
  uint8_t concat_summary[4] = {};
  const RtkTransition* received_state = nullptr;  // where a received message's wait returns
};

SpmData& S();
// A copy of the links installed.
SpmLinks Links();

// The request context and action registers.
void InitializeRecepContext(const RtkReceived* r);
const RtkTransition* GetBackRecepContext();
void InitializeCurrentAction(uint8_t action);
void GetBackCurrentAction();
const RtkTransition* GetBack();
const RtkTransition* CurrentState();
const UpvOrigin& Requester();

// Services 0..5: the status, 2 when available in its low nibble.
uint8_t ServiceStatus(uint8_t service);
inline bool Available(uint8_t status) { return (status & 0x0F) == kAvailable; }

// A zeroed block of `size` bytes (header included), or null.
uint8_t* NewBlock(uint16_t size);
// Sends to the requester, to the MMI, or directly to a process.
void Reply(RtkMessageId id, uint8_t* block);
void ToMmi(RtkMessageId id, uint8_t* block);
void Direct(uint8_t pid, RtkMessageId id, uint8_t* block);
// Short answers: {class, cause, b14, b15} at 12 in a 16-byte block, and
// the 20-byte list error.
void ReplyShort(RtkMessageId id, uint8_t error_class, uint8_t cause, uint8_t b14 = 0, uint8_t b15 = 0);
void ReplyListError(RtkMessageId id, uint8_t error_class, uint8_t cause);

// Message bytes of a received block (0 beyond its size).
uint8_t Byte(const RtkMessage* m, size_t at);
size_t BlockSize(const RtkMessage* m);

// The SMS status file: the flag written with the message reference.
void UpdateSmssFile(uint8_t flag);
void UpdateMsgRef();

void SendServicesInd();
void SendStatusListInd();

// Parameter image and default record.
void ClearParameterImage();
uint8_t DefaultParameterRecord();
// Reads the default parameter record for a PDU save or send (action
// already set): the state that waits for it, or the request's state after
// refusing it.
const RtkTransition* ReadDefaultParameters();
void ReplyPendingError(uint8_t action, uint8_t error_class, uint8_t cause);

// Handlers shared between the files.
const RtkTransition* spm1_27SimRecordReadCnfSmsp(RtkReceived* r);
const RtkTransition* ContinueSaveMsgPdu();
const RtkTransition* ContinueSendMsgPdu();
// A record update answer on the message file that belongs to a deletion
// (confirmed at once): consumed, an error reported to the MMI.
bool TakeDeleteAnswer(const RtkMessage* m);

}  // namespace spm

// Transition handlers.
const RtkTransition* spm1_04CapiSmsReceiveInd(RtkReceived* r);
const RtkTransition* spm1_33AppiSmsPpDownloadRsp(RtkReceived* r);
const RtkTransition* spm1_34AppiSmsPpDownloadRjt(RtkReceived* r);
const RtkTransition* spm1_37SpvDepersonnalisationCnf(RtkReceived* r);
const RtkTransition* spm1_03AppiSmsSendMsgReq(RtkReceived* r);
const RtkTransition* spm1_35AppiSmsSendMsgPduReq(RtkReceived* r);
const RtkTransition* spm1_11CapiSmsTransmitCnf(RtkReceived* r);
const RtkTransition* spm1_39CheckRestrictionCnf(RtkReceived* r);
const RtkTransition* spm1_40CheckRestrictionErr(RtkReceived* r);
const RtkTransition* spm1_62AppiSmsAbortReq(RtkReceived* r);
const RtkTransition* spm1_14AppiSmsReadMsgReq(RtkReceived* r);
const RtkTransition* spm1_21AppiSmsReadNextPrevMsgReq(RtkReceived* r);
const RtkTransition* spm1_15AppiSmsDeleteMsgReq(RtkReceived* r);
const RtkTransition* spm1_16AppiSmsSaveMsgReq(RtkReceived* r);
const RtkTransition* spm1_41AppiSmsSaveMsgPduReq(RtkReceived* r);
const RtkTransition* spm1_20AppiSmsStatusMsgListReq(RtkReceived* r);
const RtkTransition* spm1_51AppiSmsSetNewMsgToStatusReadReq(RtkReceived* r);
const RtkTransition* spm1_22AppiSmsReadParamReq(RtkReceived* r);
const RtkTransition* spm1_23AppiSmsReadNextPrevParamReq(RtkReceived* r);
const RtkTransition* spm1_24AppiSmsDeleteParamReq(RtkReceived* r);
const RtkTransition* spm1_25AppiSmsSaveParamReq(RtkReceived* r);
const RtkTransition* spm1_26AppiSmsStatusParamListReq(RtkReceived* r);
const RtkTransition* spm1_52AppiSmsSearchRecordSmspReq(RtkReceived* r);
const RtkTransition* spm1_13SimRecordUpdateCnfSms(RtkReceived* r);
const RtkTransition* spm1_18SimRecordReadCnfSms(RtkReceived* r);
const RtkTransition* spm1_28SimRecordUpdateCnfSmsp(RtkReceived* r);
const RtkTransition* spm1_17UnusedSapCnfOnVmwi(RtkReceived* r);
