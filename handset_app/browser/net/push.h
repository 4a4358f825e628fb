// Push content: the handlers of the push dispatcher's content table (SI,
// SL, connectivity), the service-loading queue that fetches pushed URLs one
// at a time in the background, session-initiation pushes, the trusted-domain
// test and the push sessions of the kit's HTTP server. Everything runs on
// the WAP control task.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/iproxy.h"
#include "handset_app/browser/net/request_action.h"
#include "handset_app/browser/net/wdp_address.h"

struct SiDocument;

namespace reqman {

inline constexpr int32_t kModulePush = 1124;
inline constexpr uint32_t kPushAlertDelayMs = 2000;
inline constexpr uint32_t kPushAlertTimerFunc = 1;
inline constexpr uint32_t kPushSessionMs = 180000;
inline constexpr uint16_t kSlQueueRoom = 8;
inline constexpr uint16_t kSlQueueGrowth = 10;
inline constexpr uint32_t kSlQueueId = 0x534C5155;  // "SLQU"
inline constexpr int kPushActivateReason = 2;
inline constexpr uint32_t kSlStatusNetworkDown = 5;
inline constexpr size_t kPushOriginBytes = 32;
// Session starts at the contact points of session-initiation pushes.
inline constexpr const char* kPushStartUrl = "push:start";
inline constexpr int kPushContactPointKind = 2;  // an OTA-HTTP-TO push source
inline constexpr uint32_t kPushStartOpened = 9;  // the start's status once its session is open
inline constexpr int kProxyParamAutoSia = 5;
inline constexpr int kPushStartSessions = 4;

// A content handler: (push headers, body, origin or null) → 1 accepted, 0
// rejected. The body's use passes to the handler; the headers stay the
// caller's. The origin is the 32-byte sender address block of a push that
// came over the network; null for one taken by the HTTP server or found in
// a multipart push.
using PushContentHandler = int (*)(HZN32MID headers, HZN32MID body, const uint8_t* origin);
struct PushContentDefinition {
  const char* mimeType;
  PushContentHandler handler;
};
inline constexpr int kPushContentRows = 16;
// Row 0 the default handler, rows 1 to 15 sorted by name.
extern const PushContentDefinition gPushContentDefinitions[kPushContentRows];
// 1 to 15: the first row whose name equals the text ignoring case; 0 none.
int PushContentTypeIndex(const char* mimeType);

int PushSiHandler(HZN32MID headers, HZN32MID body, const uint8_t* origin);
int PushSlHandler(HZN32MID headers, HZN32MID body, const uint8_t* origin);
int PushConnectivityHandler(HZN32MID headers, HZN32MID body, const uint8_t* origin);

// One queued service loading, 12 bytes in the kit's queue.
#pragma pack(push, 4)
struct SlItem {
  HZN32MID url;       // one use held by the queue
  uint8_t autoLoad;   // loaded without asking
  uint8_t urgency;    // 'H' execute-high, 'L' execute-low, 'C' cache
  uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(SlItem) == 12, "SlItem is 12 bytes");

// < 0 when a ranks before b, 0 equal, > 0 after.
int SlCompare(const SlItem* a, const SlItem* b);
// Puts the item (its URL's use passes in) into the queue; see the README.
void SlQueueInsert(const SlItem& item, int beforeEquals);
void SlModuleInit();
void SlModuleStop();
void SlSuspend();
void SlResume();
void SlKick();
// The URL's use passes in.
void SlDispatch(HZN32MID url, uint8_t urgency);
void SlFetchNext();
// The page's title for the message, or the URL; an empty handle when
// there is none (one use for the caller).
HZN32MID SlPageTitle(HZN32MID action);
// The queue handle (tests and memory walks); kNoMID before init.
HZN32MID SlQueueHandle();
HZN32MID SlFetchInProgress();
int SlIsSuspended();

// Session-initiation pushes. A start finds the proxy of the contact point
// (an address of `kPushContactPointKind`) and, unless it is connected,
// submits a push request for `kPushStartUrl` through it; 1 when submitted.
// The application id list's use passes in.
int PushSessionStartAt(const uint8_t* address, uint8_t length, uint16_t port, uint8_t bearer,
                       const uint8_t* applicationIds, uint32_t idsLength);
int PushSessionStart(IProxy* proxy, HZN32MID applicationIds);
// The start's request callbacks: the status, the argument's release, the
// outcome (either way it releases the headers and the action).
void PushStartStatus(HZN32MID action, uint32_t status);
void PushStartRelease(HZN32MID applicationIds);
void PushStartDone(HZN32MID action, uint32_t status, HZN32MID headers);
// A start whose session opened: the session on its proxy, the notice.
void SiaSessionOpened(IProxy* proxy, HZN32MID action);
void SiaNotify(IProxy* proxy, uint32_t parameter);
void SiaStatusChanged(IProxy* proxy, int state, uintptr_t user, const void* record);
IProxy* SiaProxyHeld();

void PushAlertTimerRestart();

// Trusted domains.
int TrustedDomainMatch(const char* text, IProxy* proxy);
int UrlTrustedByCurrentProxy(const char* url);
int UrlTrustedByProxy(HZN32MID url, IProxy* proxy);
// Installs the trusted-domain test of the current proxy in the core's
// neighbour table (`UPTrustedDomain`).
void PushCallsInstall();

// Push sessions of the HTTP server (the server owns the records).
struct PushSession {
  uint8_t state;             // 0 none, 1 open, 2 closing
  uint8_t proxyCredentials;  // the proxy has parameter 13
  uint32_t timer;
  IProxy* proxy;
  PushSession* next;
};
void PushSessionOpen(PushSession* session);
void PushSessionSetTimer(PushSession* session, uint32_t delayMs);
int PushSessionsActive();
void PushSessionsEndAll();
void PushSessionsReset();
void PushServerListen(IProxy* proxy);
PushSession* PushSessionsHead();

// The layers push calls that are not built here; each entry has its least
// form in push_neighbours.cpp.
struct PushNeighbours {
  // The SI/SL layer's message store: keeps an indication or a loading's
  // message and restarts the alert timer; 1 when kept.
  int (*StoreIndication)(const SiDocument& si);
  int (*StoreMessage)(uint8_t urgency, const char* text, const char* link);
  // The content layer's connectivity handler (the body's use passes in).
  void (*ConnectivityContent)(HZN32MID headers, HZN32MID body);
  // The navigation's cache-operation, multipart and default handlers.
  PushContentHandler CacheOperation;
  PushContentHandler Multipart;
  PushContentHandler Default;
  // The request manager's submission and cancel.
  HZN32MID (*Submit)(const Action& description);
  void (*Cancel)(HZN32MID action);
  // The navigation's feedback callbacks for background fetches.
  const ActionClient* uiFeedback;
  // The HTTP proxy's host look-up (1 with an address) and the HTTP
  // server's listening and closing.
  int (*ResolveHost)(IProxy* proxy, uint32_t* address, uint16_t* port);
  void (*ServerListen)(uint32_t address, uint16_t port);
  void (*ServerClose)(PushSession* session);
  // The proxy selection for a contact point (one reference for the caller).
  IProxy* (*ProxyForContactPoint)(int kind, const WdpAddress* point);
  // The push action waiting on a proxy's connection, or none.
  HZN32MID (*WaitingPush)(IProxy* proxy);
  // The request manager's completion of an action.
  void (*Complete)(HZN32MID action, uint32_t status);
  PushNeighbours();
};
extern PushNeighbours gPushNeighbours;
void PushNeighboursReset();

}  // namespace reqman
