// The message manager's records: headers, nodes, the message list, part
// lists, header lists and retrieved messages; the list flags and results.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

// Results.
inline constexpr uint32_t kMmOk = 0;
inline constexpr uint32_t kMmOutOfMemory = 1;
inline constexpr uint32_t kMmBadArgument = 16;
inline constexpr uint32_t kMmNoBody = 17;
inline constexpr uint32_t kMmIdMismatch = 18;
inline constexpr uint32_t kMmNoSuchMessage = 800;
inline constexpr uint32_t kMmNoUpdate = 804;
// A stored length that runs past the bytes left.
inline constexpr uint32_t kMmBadLength = 720;
// The error word of ETSN_OpError: this plus the code's low 11 bits.
inline constexpr uint32_t kMmErrorWord = 0x08C00000;

// Message types: 0 to 2 SMS, 3 to 8 MMS.
inline constexpr uint32_t kMmLastSmsType = 2;
inline constexpr uint32_t kMmLastMmsType = 8;

// Folders (engine directory ids).
inline constexpr uint32_t kMmFolderInbox = 1;
inline constexpr uint32_t kMmFolderOutbox = 2;
inline constexpr uint32_t kMmFolderDraft = 3;

// Update types.
inline constexpr uint32_t kMmUpdateCreated = 1;
inline constexpr uint32_t kMmUpdateBodyStored = 2;
inline constexpr uint32_t kMmUpdateHeaderChanged = 3;
inline constexpr uint32_t kMmUpdateDeleted = 4;

// The index: key 1 in the inbox, opened by this name.
inline constexpr int32_t kMmIndexKey = 1;
inline constexpr int32_t kMmFirstId = 2;

// List flag bits.
namespace mm_flag {
inline constexpr uint32_t kFolderBits = 0x3F;       // folders 1 to 6, one bit each
inline constexpr uint32_t kCarried = 0x40 | 0x80 | 0x8000 | 0x10000;
inline constexpr uint32_t kRead = 0x100;
inline constexpr uint32_t kUnread = 0x200;
inline constexpr uint32_t kComplete = 0x20000;
inline constexpr uint32_t kIncomplete = 0x400;
inline constexpr uint32_t kCreator = 0x800;
inline constexpr uint32_t kNotCreator = 0x1000;
inline constexpr uint32_t kDelivered = 0x2000;
inline constexpr uint32_t kNotDelivered = 0x4000;
inline constexpr uint32_t kSentStatus0 = 0x40000;  // .. status 4 at 0x400000
inline constexpr uint32_t kPendingAck = 0x1000000;
inline constexpr uint32_t kNoPendingAck = 0x800000;
inline constexpr uint32_t kRetrieved = 0x2000000;
inline constexpr uint32_t kNotRetrieved = 0x4000000;
}  // namespace mm_flag

struct MmsHeaderPart {
  uint16_t* transactionId;
  uint16_t* serverMessageId;
  uint32_t messageClass;
  uint16_t mmsVersion;
  uint8_t deliveryReport;
  uint8_t readReport;
  uint32_t messageSize;
  EngineDateTime expiry;
  EngineDateTime secondDate;
  uint32_t priority;
  uint16_t* contentType;
  uint16_t* from;
  uint16_t* to;
  uint16_t* cc;
  uint16_t* bcc;
  uint16_t* subject;
  uint16_t* contentLocation;
};

struct SmsHeaderPart {
  uint32_t word;
  uint32_t value;
  uint16_t* address;
  uint8_t bytes[4];  // [1] segments, [2] a segment number
};

struct MessageHeader {
  MmsRelease release;
  int32_t id;
  uint32_t type;
  EngineDateTime date;
  uint32_t folder;
  union {
    MmsHeaderPart mms;
    SmsHeaderPart sms;
  } part;
  uint8_t deferred;
  uint8_t rejected;
  uint8_t retrieved;
  uint8_t expired;
  uint8_t delivered;
  uint8_t readRemote;
  uint8_t spare0[2];
  uint32_t updateType;
  uint8_t pendingAck;
  uint8_t spare1[3];
  uint32_t retrievalCondition;
  uint32_t sentStatus;
  EngineDateTime downloadDate;
  uint32_t flags;
  uint16_t concatRef;
  uint8_t read;
  uint8_t complete;
  uint8_t creator;
  uint8_t spare2;
  uint16_t* displayName;
};

struct MessagePartData {
  uint32_t length;
  uint32_t word;
  uint8_t* data;
};

struct MessageBodyPartNode {
  MessageBodyPartNode* next;
  MessageBodyPartNode* prev;
  uint16_t number;
  MessagePartData* part;
};

struct MessageBodyPartList {
  int32_t owner;
  uint32_t count;
  MessageBodyPartNode* first;
  MessageBodyPartNode* last;
};

struct MessageNode {
  MessageNode* next;
  MessageNode* prev;
  MessageHeader header;
  int32_t bodyKey;  // 0: no body file; else the message id
  MessageBodyPartList* parts;
};

struct MessageList {
  uint32_t count;
  MessageNode* first;
  MessageNode* last;
};

struct MessageHeaderList {
  MmsRelease release;
  uint32_t count;
  MessageHeader* headers;
};

struct MessageBodyArray {
  uint32_t count;
  MessagePartData** parts;
};

struct RetrievedMessage {
  MmsRelease release;
  MessageHeader* header;
  MessageBodyArray* body;
};

// A deferred operation: itself a request record whose routine does the work.
struct MmPendingOp {
  EngineCompletion handler;
  EngineRequest* request;
  void* argument;
  uint32_t spare;
};

inline bool IsSMS(uint32_t type) { return type <= kMmLastSmsType; }
inline bool IsMMS(uint32_t type) { return type > kMmLastSmsType && type <= kMmLastMmsType; }
