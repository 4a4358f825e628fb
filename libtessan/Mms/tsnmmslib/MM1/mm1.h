// The MM1 layer: the m-send-req, m-notifyresp-ind and m-acknowledge-ind
// built with the WAP-209 codec and posted through the toolkit interface,
// the GET of a message, the PDU streamed out piece by piece when the HTTP
// client asks for body bytes, the response handed back to the transaction
// manager, pushes passed on, and cancels.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "platform/msgcodecs/wap209.h"

struct ObjectArena;
struct Mm1CancelCompletion;

// The module number of this layer's error values (bits 22 up).
inline constexpr uint32_t kMm1Module = 6;
inline constexpr uint32_t EUnExpectedStatus = 53;
inline constexpr uint32_t EInvalidMsgId = 707;
inline constexpr uint32_t EHeaderSaveFailed = 805;
inline constexpr uint32_t ESysBadConfig = 1030;
// The first transaction id after every start.
inline constexpr int32_t kMm1FirstTransactionId = 4660;

inline constexpr uint32_t Mm1ErrorValue(uint32_t status) { return kMm1Module << 22 | (status & 0x7FFU); }

namespace mm1_kind {
inline constexpr uint32_t kSend = 1;
inline constexpr uint32_t kRetrieve = 2;
inline constexpr uint32_t kAcknowledge = 3;
inline constexpr uint32_t kNotifyResponse = 4;
}  // namespace mm1_kind

namespace mm1_state {
inline constexpr uint32_t kCreated = 0;
inline constexpr uint32_t kPosted = 1;
inline constexpr uint32_t kGetPosted = 2;
inline constexpr uint32_t kCancelAsked = 3;
inline constexpr uint32_t kCancelSent = 5;
inline constexpr uint32_t kDataFailed = 6;
}  // namespace mm1_state

struct Mm1Transaction {
  EngineCompletion complete;
  void* tkRequest;
  MmsRelease release;
  uint32_t kind;
  uint32_t handle;
  EngineRequest* owner;
  uint32_t state;
  int32_t pduType;
  uint8_t headerCopied;
  uint8_t bodyCopied;
  uint32_t headerLeft;
  uint32_t partLeft;
  uint32_t copied;
  uint32_t total;
  uint32_t partIndex;
  uint32_t partCount;
  uint8_t* header;
  const uint8_t* copyPos;
  int32_t key;
  RetrievedMessage* message;
  MessagePartData** parts;
  TkCancelRequest* cancel;
  Mm1CancelCompletion* cancelDone;
  uint32_t cancelReason;
  uint32_t headerLength;
};

// The cancel record: the transport handle and its completion record.
struct Mm1CancelCompletion {
  EngineCompletion complete;
  int32_t messageId;
  uint32_t spare[3];
};

// A response piece handed to the owner, which then owns the bytes.
struct Mm1DataRecord {
  uint32_t length;
  uint32_t spare;
  uint8_t* bytes;
};

// The owner handle of the transaction manager (24 bytes on the target).
struct Mm1Handle {
  EngineCompletion complete;
  EngineRequest* owner;
  MmsRelease release;
  uint32_t key;
};

// The transaction manager's push entry: takes the data record in every case.
using Mm1PushHandler = uint32_t (*)(EngineRequest* handle, Mm1DataRecord* data);
void mm1_InstallPushHandler(Mm1PushHandler handler);

extern ObjectArena* pmm1Sessions;
// The next X-Mms-Transaction-ID.
extern int32_t gv_mm1TransactionId;

int MM1_Initialize();
void MM1_Uninitialize();
uint32_t MM1_SendMMSMessageAsync(EngineRequest* owner, int32_t messageId);
uint32_t MM1_RetrieveMMSMessageAsync(EngineRequest* owner, const uint16_t* contentLocation, int32_t messageId);
uint32_t MM1_SendMMSNotificationRespAsync(EngineRequest* owner, int32_t messageId, uint8_t status);
uint32_t MM1_SendAcknowledgeIndAsync(EngineRequest* owner, int32_t messageId);
uint32_t MM1_CancelTransaction(int32_t messageId, uint32_t reason);
uint32_t MM1_GetMessageTransactionState(int32_t messageId);
int MM1_EventHandler(uint32_t event, uint16_t param, DalValue value, void* data);

// The header set of a PDU of `type` from a message's header part; texts
// are borrowed (mm1ClearWAP209Header detaches them).
uint32_t mm1SetWAP209Headers(uint8_t type, wap209::PduHeaderSet* set, const MmsHeaderPart* header, uint8_t status);
uint32_t mm1ClearWAP209Header(wap209::PduHeaderSet* set);
void TMMM1_FreeMSafeString(MSafeString* string);

// The engine heap as the codec's allocator.
wsp::Allocator& mm1_CodecHeap();

// Fills the MM1 layer's entries of the engine's layer table.
void mm1_BindEngineLayer(MmsEngineLayers* layers);
