// The MMS transaction manager: a pushed notification becomes a stored
// entry fetched at once, later or never; retrievals stored part by part and
// answered; delivery reports; sends recorded in the message header; the
// read flag; the network brought up and down around each exchange.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/MM1/mm1.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"
#include "platform/msgcodecs/wap209.h"

// The module number of this layer's error values (bits 22 up).
inline constexpr uint32_t kTmModule = 5;
inline constexpr uint32_t ENullsForbidden = 2;
inline constexpr uint32_t EUnExpectedMessageType = 50;
inline constexpr uint32_t EUnExpectedTransactionId = 51;
inline constexpr uint32_t EFileSystemMemoryUnavailable = 52;
inline constexpr uint32_t EMessageRetrievedEarlier = 54;
inline constexpr uint32_t ENotifyNotProcessed = 55;
inline constexpr uint32_t ENotifyAlreadyProcessed = 56;
inline constexpr uint32_t EMsgReadEarlier = 57;
inline constexpr uint32_t ESendMMSFail = 500;
inline constexpr uint32_t ESendMMSFailUnspecified = 507;  // Response-Status 129; 130 to 136 follow
inline constexpr uint32_t EMsgMgrOpFailed = 708;
inline constexpr uint32_t EHeaderNotFound = 800;
inline constexpr uint32_t EHeaderUpdateFailed = 804;
inline constexpr uint32_t EWAPNetFail = 904;
inline constexpr uint32_t EWAPBadServerResponse = 907;
inline constexpr uint32_t EWAPDataError = 909;

inline constexpr uint32_t TmErrorValue(uint32_t status) { return kTmModule << 22 | (status & 0x7FFU); }

namespace tm_state {
inline constexpr uint32_t kIdle = 0;
inline constexpr uint32_t kNotification = 1;
inline constexpr uint32_t kRetrieving = 2;
inline constexpr uint32_t kNotifyResponse = 3;
inline constexpr uint32_t kAcknowledge = 4;
inline constexpr uint32_t kStoring = 5;
inline constexpr uint32_t kUpdating = 6;
inline constexpr uint32_t kSending = 7;
inline constexpr uint32_t kSent = 8;
inline constexpr uint32_t kReceiveFailed = 9;
inline constexpr uint32_t kSendFailed = 10;
}  // namespace tm_state

namespace tm_kind {
inline constexpr uint32_t kMarkRead = 0;
inline constexpr uint32_t kSend = 1;
inline constexpr uint32_t kRetrieve = 2;
}  // namespace tm_kind

struct TmDecoderContext {
  MmsRelease release;
  wap209::DecodeContext decoded;
};

struct TmTransaction {
  MmsRelease release;
  EngineRequest* caller;
  uint32_t state;
  uint32_t previousState;
  uint32_t kind;
  int32_t messageId;
  uint32_t received;
  uint32_t messageSize;
  uint32_t messageClass;
  uint32_t retrievalCondition;
  uint16_t chunks;
  wap209::DecoderState* decoder;
  TmDecoderContext* context;
  MSafeString transactionId;
  uint32_t key;
  uint32_t networkActive;
};

// The message manager's completion handle.
struct TmHandle {
  EngineCompletion complete;
  EngineRequest* owner;
  MmsRelease release;
  uint32_t key;
  uint8_t lastPart;
};

extern ObjectArena* ptmArena;

int TM_Initialize();
int TM_CloseDown();
uint32_t TM_MMSHandlePushMessageAsync(EngineRequest* caller, Mm1DataRecord* data);
uint32_t TM_GetMessageAsync(EngineRequest* caller, int32_t messageId);
uint32_t TM_SendMessageAsync(EngineRequest* caller, int32_t messageId);
uint32_t TM_ProcessAckForMessage(EngineRequest* caller, int32_t messageId);
uint32_t TM_MarkAsReadAsync(EngineRequest* caller, int32_t messageId);
uint32_t TM_ForwardMessageAsync(EngineRequest* caller, int32_t messageId);
uint32_t TM_SendMessageCancel(int32_t messageId);
uint32_t TM_GetMessageCancel(int32_t messageId);
uint32_t TM_EventHandler(uint32_t event, uint16_t param, DalValue value, void* data);

uint32_t TM_CopyMessageHeader(const MessageHeader* source, MessageHeader* destination);
uint32_t TM_DuplicateUCS2String(const uint16_t* text, uint16_t** copy);
void TM_FreeMessageHeader(void* header);
void TM_FreeMessagePart(void* part);
void TM_FreeDeliveryNotificationString(void* record);

// Fills the transaction manager's entries of the engine's layer table and
// hands the MM1 layer its push entry.
void tm_BindEngineLayer(MmsEngineLayers* layers);
