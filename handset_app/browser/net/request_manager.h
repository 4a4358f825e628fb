// The request manager: its five queues run on event 82, bearer activation
// one at a time (events 123 and 124), the idle rule, request groups, the
// response side (statuses, redirects, retry contexts, stream and block
// delivery) and the action life calls that need the queues.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/auth_answer.h"
#include "handset_app/browser/net/auth_prompts.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/core/base/local_files.h"
#include "handset_app/browser/net/http_proxy.h"
#include "handset_app/browser/net/iproxy.h"
#include "handset_app/browser/net/cache_handover.h"
#include "handset_app/browser/net/proxy_select.h"
#include "handset_app/browser/net/request_action.h"
#include "handset_app/browser/net/request_defaults.h"

namespace reqman {

inline constexpr int32_t kModuleRequestQueue = 1103;
inline constexpr int32_t kModuleResponse = 1104;

inline constexpr uint16_t kEventReqManRun = 82;
inline constexpr uint16_t kEventActivationDone = 123;
inline constexpr uint16_t kEventConflictsClosed = 124;
inline constexpr uint16_t kEventDropDefaults = 9;
inline constexpr uint32_t kIdleActivationMs = 30000;
inline constexpr uint32_t kStreamCopyMax = 65536;

// The request manager's own statuses.
enum ReqStatus : uint32_t {
  kStatusNoProxy = 2,
  kStatusSuspended = 3,
  kStatusNoHomeProxy = 4,
  kStatusUnusable = 5,
  kStatusRequeue = 7,
  kStatusNoAddress = 8,
  kStatusDecodeFailed = 12,
  kStatusBadUrl = 14,
  kStatusTooManyRedirects = 19,
  kStatusNoLocation = 20,
  kStatusNotAcceptable = 21,
  kStatusStopped = 22,
  kStatusLocalFailed = 23,
  kStatusCancelled = 24,
  kStatusFileUnreadable = 38,
  kStatusOtherProxy = 43,
};

inline bool Status2xx(uint32_t status) {
  uint32_t s = status & 0x7fff;
  return s >= 200 && s <= 300;
}

// A growable array of action handles; it holds no uses.
struct RequestList {
  HZN32MID itemsMID;
  uint16_t items;
  uint16_t capacity;
  uint16_t locks;
};

void RequestListInit(RequestList* list);
void RequestListFree(RequestList* list);
int RequestListCount(const RequestList* list);
int RequestListAddHead(RequestList* list, HZN32MID action);
int RequestListAddTail(RequestList* list, HZN32MID action);
HZN32MID RequestListRemoveHead(RequestList* list);
HZN32MID RequestListPeekHead(const RequestList* list);
HZN32MID RequestListAt(const RequestList* list, int index);
bool RequestListHasAction(const RequestList* list, HZN32MID action);
int RequestListDelete(RequestList* list, HZN32MID action);
// Visits from the last to the first; tolerates removals during the walk;
// stops when fn returns 0.
void RequestListForEach(RequestList* list, int (*fn)(HZN32MID action, uintptr_t user), uintptr_t user);

struct RequestQueue {
  RequestList newQ;
  RequestList fgReadyQ;
  RequestList bgReadyQ;
  RequestList blockedQ;
  RequestList runningQ;
  IProxy* gActivating;
  HZN32MID activatingAction;
  uint32_t idleStamp;
  uint32_t idleTimer;
};
extern RequestQueue gRequestQueue;
extern uint8_t gReqGroup[4];

// The service-loading queue's restart (push.h).
void SlKick();

// Entries of layers not built here, each with its least default.
struct ReqManNeighbours {
  int (*EventPost)(uint16_t eventClass, uint32_t code);
  uint32_t (*Now)();
  // A proxy for a URL (one reference), with the "direct" criterion when asked.
  IProxy* (*FindForUrl)(const char* url, int direct) = ProxyFindForUrl;
  // A kit request answered inside the handset: 0 answered, -1 refused, 1 not
  // a local request. The least form answers "file:" addresses.
  int (*LocalRequest)(HZN32MID kitAction) = [](HZN32MID kitAction) { return LocalFileRequestOffer(kitAction); };
  // Another proxy for a failed one's criteria and the URL.
  IProxy* (*FindOther)(IProxy* failed, const char* url) = ProxyFindOther;
  // "device:home" and "proxy:download" rewrites (releases the URL, returns one use).
  HZN32MID (*UrlResolveHome)(HZN32MID url, IProxy* proxy) = ResolveHomeUse;
  // The taking of one new action (local answers, the cache, then dispatch).
  void (*TakeNew)(HZN32MID action) = RequestTakeNew;
  void (*AddCookies)(HZN32MID action) = [](HZN32MID) {};
  void (*TakeResponseCookies)(HZN32MID action, HZN32MID headers) = [](HZN32MID, HZN32MID) {};
  void (*AddStartPageCredentials)(HZN32MID action) = ActionStartPageCredentials;
  // Adds "Authorization" for a 401 challenge from stored credentials; 1 when it did.
  int (*AnswerAuthChallenge)(HZN32MID action, HZN32MID headers) = [](HZN32MID action, HZN32MID headers) {
    return AuthAnswerChallenge(action, headers, 0);
  };
  void (*WalletForgetLast)() = AuthWalletForgetLast;
  void (*WalletConfirmLast)() = AuthWalletConfirmLast;
  // Whether leaving the previous (secure) URL for the action's URL needs the user's yes.
  int (*NeedsSecurePrompt)(HZN32MID action, HZN32MID previousUrl) = ReqNeedsSecurePrompt;
  // Hands a 409 document to device management; 0 when it was not taken.
  int (*MmcTakeDocument)(HZN32MID action) = [](HZN32MID) { return 1; };
  // Device management forgets its pending request when it is this action.
  void (*MmcForgetRequest)(HZN32MID action) = [](HZN32MID) {};
  const ActionBlock* mmcStatusCallbacks = nullptr;
  int (*BrowserActive)() = [] { return 1; };
  void (*WakeDevice)() = [] {};
  // The response cache's offers of a received body and a 304's renewal.
  void (*CacheOffer)(HZN32MID action, HZN32MID body) = ActionOfferToCache;
  void (*CacheTouch)(HZN32MID action) = ActionCacheTouch;
  void (*DropDefaultHeaders)() = [] {};
  void (*RetryAfterClear)() = reqman::RetryAfterClear;
  void (*CookieJarInit)() = [] {};
  // Drops the requester's pending back request when it is this action.
  void (*ClearPendingPrev)(HZN32MID requester, HZN32MID action) = [](HZN32MID, HZN32MID) {};
  void (*ClearProxyChallenges)() = ReqClearProxyChallenges;
  void (*ClearCacheFlag6)() = [] {};
  void (*ResumePushFetches)() = SlKick;
  // The conversion of a whole received body (multipart documents); 0 when
  // it failed.
  int (*ConvertBody)(HZN32MID action, HZN32MID headers) = ActionConvertReceived;
  // A 503's "Retry-After": the status to go on with.
  uint32_t (*RetryAfter503)(HZN32MID action, HZN32MID headers) = ActionRetryAfter503Response;
  // The response headers' content encoding, when they arrive.
  void (*CheckContentEncoding)(HZN32MID action, HZN32MID headers) = ReqCheckContentEncoding;
  // The content decoder (gzip, x-gzip, deflate), called for every piece and
  // at the end (piece kNoMID): 0 with the piece to go on with in *out (one
  // use), 2 with the status in *error when decoding failed.
  int (*AppendBody)(HZN32MID action, HZN32MID piece, int last, HZN32MID* out, uint32_t* error) = ActionAppendPiece;
  ReqManNeighbours();
};
void ReqManInstallNeighbours(const ReqManNeighbours& neighbours);
const ReqManNeighbours& ReqManGetNeighbours();

// The manager.
void ReqManStart();
void ReqManStop();
int ReqManGetAvailable();
void ReqManRun();
int ReqManEvent(uint32_t code, uint32_t action);

// The queues.
void RequestQueueNew(HZN32MID action);
HZN32MID RequestQueueGet();
HZN32MID RequestQueuePeek();
void RequestDispatch(HZN32MID action, int atHead, int skipCheck);
void RequestBlock(HZN32MID action);
void RequestUnblock(HZN32MID action, int skipCheck);
void RequestRequeue(HZN32MID action);
void RequestSuspend(HZN32MID action);
void RequestSuspendAll();
void RequestResumeAll(int wait);
void RequestCancelAction(HZN32MID action, int notify, uint32_t status);
void RequestPreempt();
HZN32MID ActivationCandidate(int includeBackground);
void ActivationStart(HZN32MID action, IProxy* proxy);
void ActivationAbandon(HZN32MID action);
int RequestPushCount();

uint8_t ReqGroupNew();
void ReqGroupCancel(uint8_t id, int notify);
void ReqGroupFree(uint8_t id);

// Action life.
HZN32MID RequestSubmit(const Action& description);
int ActionSubmit(HZN32MID action);
void ActionPrepare(HZN32MID action);
void ActionCancel(HZN32MID action, int notify);
void ActionCancelWithStatus(HZN32MID action, int notify, uint32_t status);
void ActionRetry(HZN32MID action, int skipCheck);
void ActionRestart(HZN32MID action);

// The response side.
int ActionResponseStart(HZN32MID action, uint32_t status, HZN32MID headerMID, int32_t contentLength);
inline constexpr uint32_t kDataLast = 0x80;
int ActionResponseData(HZN32MID action, HZN32MID dataMID, uint32_t dataSize, uint32_t flags, int* consumed);
void ActionComplete(HZN32MID action, uint32_t status);
void RequestFinish(HZN32MID action, uint32_t status);
void ActionRequeue(HZN32MID action, uint32_t status, int restartable);
int ActionHandleStatus(HZN32MID action, uint32_t* status, HZN32MID headerMID);
void ActionSetFinalStatus(HZN32MID action, uint32_t status);
void ActionProxyDone(HZN32MID action);
int ActionRedirect(HZN32MID action, uint32_t status, HZN32MID locationMID);

// Content acceptability by the request's accept class, and the "Accept"
// header a class makes (one value, the types joined by ", ").
int ActionAcceptable(const ReqDesc& request, const ActionDocument& document);
HZN32MID AcceptHeaderBuild(uint8_t acceptClass, HZN32MID headers);

// Contexts.
int ContextPush(HZN32MID action, const ActionBlock* table, const ActionStream* stream, const ActionClient* client);
void ContextPop(HZN32MID action);
bool ContextPushed(HZN32MID action);
void ContextDeliverComplete(HZN32MID action, uint32_t status, HZN32MID headerMID);
void ContextDeliverFail(HZN32MID action, uint32_t status, HZN32MID headerMID);
void ContextSetTerminate(HZN32MID action, void (*fn)(HZN32MID action));
void ContextTerminate(HZN32MID action);

extern const ActionBlock gReqContinueCallbacks;
extern const ActionBlock gReqRetryCallbacks;
extern const ActionBlock gRequestMmcCallbacks;
extern const ActionClient kForwardClientCallbacks;

}  // namespace reqman
