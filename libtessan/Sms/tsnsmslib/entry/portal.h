// The bottom of the engine's full application stack: the Portal (row 1),
// which starts the heap, the message store and the settings records and
// closes them again, and the Proxy (row 2) above it, through which the
// device opens the engine's screens and answers the controls the engine
// asks of it.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

// Portal states.
inline constexpr uint32_t kPortalStarting = 1;
inline constexpr uint32_t kPortalRunning = 2;

// The data of the start notification: the heap and the store image.
struct PortalStart {
  void* heap;
  uint32_t heapSize;
  void* store;
  uint32_t storeSize;
  uint32_t unused;  // handed to FS_Initialise
};

// Control kinds.
inline constexpr uint32_t kControlNone = 0;
inline constexpr uint32_t kControlAsk = 1;
inline constexpr uint32_t kControlAnswer = 2;
inline constexpr uint32_t kControlOpenMessaging = 3;
inline constexpr uint32_t kControlMessagingClosed = 6;
// The second value of a preset record.
inline constexpr uint16_t kControlNoValue = 0xFFFF;

inline constexpr uint32_t kProxyResources = 3;
// The control kind the Proxy asks for, by resource.
extern const uint32_t prProxys[kProxyResources];

// The row the Proxy opens for an incoming request to open the messaging.
inline constexpr uint32_t kRowMainMenu = 5;

struct Proxy {
  Node node;
  ProxyControl request;
  ProxyControl answer;
  ProxyControl incoming;
  ProxyControl result;
};

// ---- Portal ----
// The static node, preset; *node is set on success.
EngineResult Portal_New(Node** node);
EngineResult Portal_Reset(Node* node);
Node* Portal_Delete(Node* node);
EngineResult Portal_Load(Node* node, uint32_t row);
// 1 while the Portal waits for its final store write.
int Portal_Closing();

// ---- Proxy ----
EngineResult Proxy_New(Node** node);
EngineResult Proxy_Delete(Node* node);
EngineResult Proxy_Reset(Node* node);
// Node_Load; the request and answer kinds from the row's resource.
EngineResult Proxy_Load(Node* node, uint32_t row);
// The request's data word and where an answer's data word goes (may be
// null).
EngineResult Proxy_Initialise(Node* node, uintptr_t requestData, uintptr_t answerPointer);
EngineResult Proxy_Terminate(Node* node);
// A control record from the device: the answer the Proxy waits for (it
// closes), or a request to open the messaging; 60 for another kind.
EngineResult Proxy_ControlChange(Node* node, const ProxyControl* control);
