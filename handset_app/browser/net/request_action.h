// The request manager's actions: request descriptions, the callback tables,
// the work record, use counts, request keys and action sets. Everything runs
// on the WAP control task.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

void ReqDecoderRelease(HZN32MID decoder);

struct IProxy;

inline constexpr int32_t kModuleRequestAction = 1101;

enum RequestType : int8_t {
  kRequestGet = 0,
  kRequestPost = 1,
  kRequestHead = 2,
  kRequestPut = 3,
  kRequestDelete = 4,
  kRequestPush = 5,
};
extern const char* const gRequestTypeNames[5];
// 0-4 for the five method names (exact comparison); any other name is 0.
int8_t RequestTypeFromName(const char* method);

// Cache flags of a request.
inline constexpr uint8_t kCacheBypass = 0x80;
inline constexpr uint8_t kCacheAskServer = 0x40;
inline constexpr uint8_t kCacheExpiredOk = 0x20;
inline constexpr uint8_t kCacheNoStore = 0x10;
inline constexpr uint8_t kCachePostOk = 0x08;
inline constexpr uint8_t kCacheAnyType = 0x04;

// Control flags (first byte, then second byte).
inline constexpr uint8_t kBearerP = 0x80;
inline constexpr uint8_t kForegroundP = 0x40;
inline constexpr uint8_t kNavRequestP = 0x04;
inline constexpr uint8_t kWakeP = 0x02;
inline constexpr uint8_t kDirectP = 0x80;
inline constexpr uint8_t kConvertDocP = 0x40;
inline constexpr uint8_t kConvertExtP = 0x20;
inline constexpr uint8_t kNoRedirectP = 0x08;
inline constexpr uint8_t kNoSuspendP = 0x04;

// Document flags.
inline constexpr uint8_t kMustRevalidateP = 0x80;
inline constexpr uint8_t kTrustedP = 0x40;
inline constexpr uint8_t kTruncatedP = 0x20;

// Records kept in kit handles, whose data is 4-byte aligned.
#pragma pack(push, 4)

using EntityReadFn = int32_t (*)(HZN32MID action, void* buffer, uint32_t offset, uint32_t maxLength);

struct ReqDesc {
  HZN32MID urlMID;
  HZN32MID headerMID;
  HZN32MID refererMID;
  EntityReadFn entityRead;
  HZN32MID bodyMID;
  int8_t requestType;
  uint8_t acceptClass;
  HZN32MID multipartMID;
  uint8_t cacheFlags;
};

using PreemptFn = void (*)(HZN32MID action);

struct ActionControl {
  PreemptFn preemptNotify;
  uint8_t groupId;
  uint8_t bearerId;
  uint8_t flags1;  // kBearerP, kForegroundP, kNavRequestP, kWakeP
  uint8_t flags2;  // kDirectP, kConvertDocP, kConvertExtP, kNoRedirectP, kNoSuspendP
};

struct ActionDocument {
  HZN32MID entityMID;
  uint16_t charset;
  HZN32MID responseUriMID;
  HZN32MID certificateMID;
  HZN32MID originalTypeMID;
  uint8_t type;
  uint8_t docFlags;
  uint32_t cacheInfo;
};

struct ActionBlock {
  void (*complete)(HZN32MID action, uint32_t status, HZN32MID headerMID);
  void (*fail)(HZN32MID action, uint32_t status, HZN32MID headerMID);
};

struct ActionStream {
  int (*start)(HZN32MID action, uint32_t status, HZN32MID headerMID);
  int (*data)(HZN32MID action, HZN32MID dataMID);
  void (*end)(HZN32MID action);
  uint32_t minChunk;
};

struct ActionClient {
  void (*started)(HZN32MID action);
  void (*second)(HZN32MID action);
  void (*third)(HZN32MID action);
  void (*redirected)(HZN32MID action, HZN32MID targetMID);
  void (*fifth)(HZN32MID action);
  int (*progress)(HZN32MID action, uint32_t bytesSoFar, int32_t expectedLength);
  uint32_t (*query)(HZN32MID action, uint32_t a, uint32_t b);
  void (*forwarded)(HZN32MID action);
  void (*done)(HZN32MID action, int ok);
  void (*blocked)(HZN32MID action);
};

extern const ActionStream swallowStream;
extern const ActionClient kNoClientCallbacks;

using NotifyFn = void (*)(HZN32MID action, uint32_t status);
using ReleaseFn = void (*)(HZN32MID mid);

struct Action {
  IProxy* proxy;
  ReqDesc request;
  ActionControl control;
  ActionDocument document;
  uint32_t status;
  NotifyFn notify;
  const ActionBlock* block;
  const ActionStream* stream;
  const ActionClient* client;
  HZN32MID requesterMID;
  HZN32MID streamData;
  ReleaseFn streamDataRelease;
  HZN32MID workMID;
  ReleaseFn workRelease;
};

// Work-record retry bits.
inline constexpr uint32_t kRetryProxyAuth = 1u << 31;
inline constexpr uint32_t kRetryAuth = 1u << 30;
inline constexpr uint32_t kRetrySession = 1u << 29;
inline constexpr uint32_t kRedirectShift = 26;
inline constexpr uint32_t kRedirectMask = 7u << kRedirectShift;

// Work state flags.
inline constexpr uint8_t kWorkStartDelivered = 0x80;
inline constexpr uint8_t kWorkActivating = 0x40;
inline constexpr uint8_t kWorkWaitingForProxy = 0x20;
inline constexpr uint8_t kWorkBlockedTold = 0x10;
inline constexpr uint8_t kWorkMarked = 0x08;

struct ReqDataCache {
  HZN32MID responseUriMID;
  HZN32MID headerMID;
  HZN32MID entityMID;
  HZN32MID certificatesMID;
  uint32_t word;
  uint32_t mustRevalidate;
};

struct ReqData {
  uint32_t retryFlags;
  ReqDataCache cache;
  uint32_t status;
  HZN32MID header;
  uint32_t received;
  uint32_t total;
  int32_t expectedLength;
  HZN32MID decoderMID;
  HZN32MID streamBufferMID;
  uint8_t encodingFlags;
  uint8_t stateFlags;
  uint8_t pendingProxies;
  HZN32MID blockedContextMID;
  void (*terminate)(HZN32MID action);
  uint32_t keep;
};

#pragma pack(pop)

// Records behind handles; null for an empty handle. Pointers are good until
// the next allocation.
Action* ActionRec(HZN32MID action);
ReqData* ReqDataRec(HZN32MID work);
ReqData* ActionWork(HZN32MID action);

HZN32MID ReqDataNew();
void ReqDataResetRetries(HZN32MID work);
void ReqDataReset(HZN32MID work);
void ReqDataRelease(HZN32MID work);
// Redirects still allowed (0-7).
uint32_t ReqDataRedirectsLeft(HZN32MID work);
// Counts one followed redirect (the count wraps modulo 8).
void ReqDataUseRedirect(HZN32MID work);

// The request key: type + CRC-32 of the URL + CRC-32 of the body, each over
// the handle's whole used size (any size) and left out for an empty handle.
uint32_t ReqDescHashParts(int8_t requestType, HZN32MID urlMID, HZN32MID bodyMID);
uint32_t ReqDescHash(const ReqDesc& request);
// The same request: type, URL bytes and body bytes.
bool ReqDescSame(const ReqDesc& a, const ReqDesc& b);

// Release functions of the neighbour layers the records hold.
struct ActionReleasers {
  void (*headerListRelease)(HZN32MID) = [](HZN32MID mid) { HZN32MemDecUseCount(mid); };
  void (*headerListAddUse)(HZN32MID) = [](HZN32MID mid) { HZN32MemIncUseCount(mid); };
  void (*multipartRelease)(HZN32MID) = [](HZN32MID mid) { HZN32MemDecUseCount(mid); };
  void (*multipartAddUse)(HZN32MID) = [](HZN32MID mid) { HZN32MemIncUseCount(mid); };
  void (*certRelease)(HZN32MID) = [](HZN32MID mid) { HZN32MemDecUseCount(mid); };
  void (*certAddUse)(HZN32MID) = [](HZN32MID mid) { HZN32MemIncUseCount(mid); };
  void (*decoderRelease)(HZN32MID) = ReqDecoderRelease;
};
void ActionInstallReleasers(const ActionReleasers& releasers);
const ActionReleasers& ActionGetReleasers();

void ReqDescAddUse(ReqDesc* request);
void ReqDescRelease(ReqDesc* request);
void ActionDocumentAddUse(ActionDocument* document);
void ActionDocumentRelease(ActionDocument* document);

// A zeroed description handle.
HZN32MID RequestDescNew();
// A new action handle holding a copy of the description, with one use.
HZN32MID ActionFromDesc(const Action& description);
void ActionIncUseCount(HZN32MID action);
void ActionDecUseCount(HZN32MID action);
IProxy* ActionGetProxy(HZN32MID action);
HZN32MID ActionSwapRequester(HZN32MID action, HZN32MID requester);
uint32_t ActionClientQuery(HZN32MID action, uint32_t a, uint32_t b);
void ActionMarkWork(HZN32MID action);
// Drops the document part (keeping the response URL) and resets the work
// record.
void ActionResetDocument(HZN32MID action);

// Action sets.
inline constexpr uint32_t kSetReplaced = 0x1;
inline constexpr uint32_t kSetResult = 0x2;
inline constexpr uint32_t kSetFinal = 0x4;

#pragma pack(push, 4)
struct ActionSetEntry {
  uint32_t key;
  HZN32MID actionMID;
  HZN32MID urlMID;
  HZN32MID resultMID;
  uint32_t resultInfo;
  uint32_t flags;
  uint16_t kind;
};

struct ActionSetResultEntry {
  HZN32MID urlMID;
  HZN32MID resultMID;
  uint32_t final;
};
#pragma pack(pop)

HZN32MID ActionSetNew();
uint32_t ActionSetCount(HZN32MID set);
const ActionSetEntry* ActionSetEntryAt(HZN32MID set, uint32_t index);
void ActionSetAddUse(HZN32MID set);
void ActionSetFree(HZN32MID set);
HZN32MID ActionSetAdd(HZN32MID set, int replaceFlag, uint32_t key, HZN32MID action);
HZN32MID ActionSetLookup(HZN32MID set, uint32_t key);
// The entry's action for the request: its key and the request itself match.
HZN32MID ActionSetFind(HZN32MID set, const ReqDesc& request);
int ActionSetSetResult(HZN32MID set, uint32_t key, HZN32MID resultMID, uint32_t info, int final);
void ActionSetClearResultFlag(HZN32MID set, uint32_t key);
void ActionSetRemove(HZN32MID set, uint32_t key);
int ActionSetRemoveCancelled(HZN32MID set);
void ActionSetRemoveByType(HZN32MID set, uint8_t type);
void ActionSetRemoveStreaming(HZN32MID set);
int ActionSetClear(HZN32MID set);
void ActionSetAppend(HZN32MID from, HZN32MID to);
HZN32MID ActionSetCollectResults(HZN32MID set, uint32_t* count);

}  // namespace reqman
