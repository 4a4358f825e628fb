/*
 * Brings the engine up and down and connects it to the device. The Portal's procedure slot holds
 * its phase: PortalStarting sets up the heap and the store, waits for the store's read, opens the
 * settings and pushes the Proxy, then gives way to PortalRunning, which on exit closes them and
 * waits for a final write if one began. The Proxy above it hands control records to the device,
 * and turns records from the device into a delivered answer or a pushed main menu. The Proxy lives
 * on the heap, so the heap must outlast it.
 */
#include "libtessan/Sms/tsnsmslib/entry/portal.h"

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/engine_error.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/settings.h"

const uint32_t prProxys[kProxyResources] = {kControlNone, kControlAsk, kControlMessagingClosed};

namespace {

Node gPortal;
// Set while the final store write of a shutdown is under way.
int gClosing = 0;

const TsnDeviceOps& Dev() { return tsn_DeviceOps(); }

// ---- Portal ----

EngineResult PortalRunning(Node* node, uint32_t type, uint32_t param, uintptr_t data);

// Expects the Portal to be the only node left, so that the pop empties the stack and posts
// nothing. The Portal is static, so its procedure can still return after the pop and the end of
// the heap.
EngineResult Finish() {
  gClosing = 0;
  Navigator_Pop(1);
  MemMgr_Terminate();
  return kEngineClosed;
}

// The settings, the store, the Proxy; then the Portal runs.
EngineResult Started(Node* node) {
  FS_Purge();
  g_dwRuntimeFlags = 0;
  EngineResult result = IniSettings_Initialise();
  if (result != kEngineOk) return result;
  // The flags can be read only once the settings are open; PortalRunning writes them back before
  // it closes the settings.
  g_dwSystemFlags = IniSettings_SystemFlags();
  result = PISettings_Initialise();
  if (result != kEngineOk) return result;
  result = Navigator_Push(kRowProxy, 0, 0);
  if (result != kEngineOk) return result;
  CheckNewMessageArrived();
  // Switched only after the push, whose covered notification PortalStarting ignores. If an earlier
  // step fails, the Portal stays in its starting phase.
  node->procedure = PortalRunning;
  node->state = kPortalRunning;
  return kEngineOk;
}

EngineResult PortalStarting(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  // A nonzero param is either the start notification or ignored, so the switch below sees plain
  // events only.
  if (param != 0) {
    if (type != kClientNotify || param != kNotifyStart) return kEngineOk;
    const auto* start = reinterpret_cast<const PortalStart*>(data);
    if (start == nullptr) return kEngineRefused;
    // Success is 1 here and kEngineStoreStarted for the store, not kEngineOk. The store's read is
    // still under way when this branch returns; the start goes on with kClientAsyncDone or
    // kClientAsyncFailed.
    if (MemMgr_Initialise(start->heap, start->heapSize) != 1) return kEngineRefused;
    if (FS_Initialise(start->store, start->storeSize, start->unused) != kEngineStoreStarted) return kEngineRefused;
    return kEngineOk;
  }
  switch (type) {
    case kClientExit:
      return kEngineClosed;
    case kClientAsyncDone:
      if (FS_InProgress() != kFsOpRead) return kEngineRefused;
      // Contents that cannot be read do not stop the start: the engine goes on with a blank store.
      if (FS_ReadFlash() != kEngineOk) FS_Blank();
      return Started(node);
    case kClientAsyncFailed:
      if (FS_InProgress() != kFsOpRead) return kEngineRefused;
      // The read is over: the store forgets it and starts blank.
      FS_ReadFlash();
      FS_Blank();
      return Started(node);
    default:
      return kEngineOk;
  }
}

EngineResult PortalRunning(Node*, uint32_t type, uint32_t param, uintptr_t) {
  if (param != 0) return kEngineOk;
  switch (type) {
    case kClientExit: {
      // A second exit during the final write is ignored, so that the settings and the store are
      // closed once.
      if (gClosing != 0) return kEngineOk;
      IniSettings_SetSystemFlags(g_dwSystemFlags);
      ResetStatics();
      PISettings_Terminate();
      IniSettings_Terminate();
      // This result means a write has begun, so Finish has to wait for its end to be reported;
      // with any other result there is nothing to wait for.
      if (FS_Terminate() == kEngineStoreStarted) {
        gClosing = 1;
        return kEngineOk;
      }
      return Finish();
    }
    case kClientAsyncDone:
      // Only the final write is waited for here.
      if (gClosing == 0) return kEngineOk;
      FS_WriteFlash();
      return Finish();
    case kClientAsyncFailed:
      if (gClosing == 0) return kEngineOk;
      // A failed write closes the engine just as a finished one does, with no second try.
      FS_WriteFlash();
      return Finish();
    default:
      return kEngineOk;
  }
}

// ---- Proxy ----

Proxy* AsProxy(Node* node) { return reinterpret_cast<Proxy*>(node); }

void PresetControl(ProxyControl* control) { *control = ProxyControl{kControlNone, 0, 0, kControlNoValue}; }

// The screen is cleared and the display released before DeviceNotify, so the controller is already
// the device when the record is passed on.
void HandToDevice(const ProxyControl* record) {
  Dev().DeviceClearOffscreenBuffer();
  Dev().DeviceRefreshScreen();
  Dev().DeviceReleaseDisplay(nullptr);
  Navigator_SetController(kControllerDevice);
  Dev().DeviceNotify(record);
}

void TakeDisplay() {
  Navigator_SetController(kControllerEngine);
  Dev().DeviceRequestDisplay(nullptr);
}

EngineResult ProxyProcedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Proxy* proxy = AsProxy(node);
  if (type == kClientNotify) {
    if (param == kNotifyNewMessage) {
      DetermineNewMessageIndicator();
    } else if (param == kNotifyToFront) {
      DetermineNewMessageIndicator();
      const EngineResult drawn = Node_Draw(node);
      if (drawn != kEngineOk) return drawn;
      // Nonzero means the Proxy was just pushed, so the request goes out, except for resource 1.
      // Zero means it came back to the front, so the result goes out: after a main menu opened by
      // Proxy_ControlChange that is kControlMessagingClosed.
      if (data != 0) {
        if (node->resource != 1) HandToDevice(&proxy->request);
      } else {
        HandToDevice(&proxy->result);
      }
    }
    return kEngineOk;
  }
  if (param != 0) return kEngineOk;
  switch (type) {
    case kClientStoreSegment:
      return PDU_ASM_StoreSMSPacket(reinterpret_cast<const SmsStreamPair*>(data), 1);
    case kClientControlChange:
      // This call and the exit below can pop and free the Proxy, so node must not be used after
      // them.
      return Proxy_ControlChange(node, reinterpret_cast<const ProxyControl*>(data));
    case kClientExit:
      return Node_Exit(node, data);
    default:
      return kEngineOk;
  }
}

Node* DeleteProxy(Node* node) {
  Proxy_Delete(node);
  return nullptr;
}

}  // namespace

EngineResult Portal_New(Node** node) {
  if (node == nullptr) return kEngineNothingToActOn;
  // One static node: a second Portal on the stack would link it to itself.
  for (const Node* on = Navigator_Foreground(); on != nullptr; on = on->next) {
    if (on == &gPortal) {
      *node = nullptr;
      return kEngineRefused;
    }
  }
  const EngineResult result = Portal_Reset(&gPortal);
  *node = result == kEngineOk ? &gPortal : nullptr;
  return result;
}

EngineResult Portal_Reset(Node* node) {
  Node_Preset(node);
  node->procedure = PortalStarting;
  node->del = Portal_Delete;
  node->state = kPortalStarting;
  node->load = Portal_Load;
  node->kind = kNodeKindPortal;
  node->draw = nullptr;
  // Lets a Portal that is built again after a shutdown accept an exit.
  gClosing = 0;
  return kEngineOk;
}

// Nothing to free, as the node is static.
Node* Portal_Delete(Node* node) { return node; }

EngineResult Portal_Load(Node* node, uint32_t row) { return Node_Load(node, row); }

int Portal_Closing() { return gClosing; }

EngineResult Proxy_New(Node** node) {
  if (node == nullptr) return kEngineNothingToActOn;
  *node = nullptr;
  // The block counts as raw memory until Proxy_Reset has filled the node and the four control
  // records.
  auto* proxy = static_cast<Proxy*>(MemMgr_Allocate(sizeof(Proxy)));
  if (proxy == nullptr) return kEngineOutOfMemory;
  Proxy_Reset(&proxy->node);
  *node = &proxy->node;
  return kEngineOk;
}

EngineResult Proxy_Delete(Node* node) {
  // The node is the first member of Proxy, so its address is that of the whole allocated block.
  if (node != nullptr) MemMgr_Deallocate(node);
  return kEngineOk;
}

EngineResult Proxy_Reset(Node* node) {
  Proxy* proxy = AsProxy(node);
  Node_Preset(node);
  node->kind = kNodeKindProxy;
  node->state = kNodeKindProxy + 1;  // the procedure table's row of HandleEngineProxy
  node->del = DeleteProxy;
  node->load = Proxy_Load;
  node->draw = nullptr;
  node->procedure = ProxyProcedure;
  PresetControl(&proxy->request);
  PresetControl(&proxy->answer);
  PresetControl(&proxy->incoming);
  PresetControl(&proxy->result);
  return kEngineOk;
}

EngineResult Proxy_Load(Node* node, uint32_t row) {
  const EngineResult loaded = Node_Load(node, row);
  if (loaded != kEngineOk) return loaded;
  // The resource indexes prProxys, so only 0 to 2 can be served.
  if (node->resource >= kProxyResources) return kEngineRowNotServed;
  Proxy* proxy = AsProxy(node);
  proxy->request.kind = prProxys[node->resource];
  // Resource 1 gives the request kControlAsk and the answer kControlAnswer; resource 2 gives
  // kControlMessagingClosed and no answer kind.
  proxy->answer.kind = proxy->request.kind == kControlAsk ? kControlAnswer : kControlNone;
  return kEngineOk;
}

// A nonzero answerPointer is the address of a uintptr_t of the caller, which must stay valid until
// the answer arrives or the Proxy is popped.
EngineResult Proxy_Initialise(Node* node, uintptr_t requestData, uintptr_t answerPointer) {
  Proxy* proxy = AsProxy(node);
  proxy->request.data = requestData;
  proxy->answer.data = answerPointer;
  node->terminate = Proxy_Terminate;
  return kEngineOk;
}

EngineResult Proxy_Terminate(Node*) { return kEngineOk; }

EngineResult Proxy_ControlChange(Node* node, const ProxyControl* control) {
  if (node == nullptr || control == nullptr) return kEngineNothingToActOn;
  Proxy* proxy = AsProxy(node);
  if (control->kind == proxy->answer.kind) {
    TakeDisplay();
    // The answer's data word is written to the caller before the pop, so it is in place when the
    // node below comes to the front.
    if (proxy->answer.data != 0) {
      proxy->answer.second = control->second;
      *reinterpret_cast<uintptr_t*>(proxy->answer.data) = control->data;
      proxy->answer.first = control->first;
    }
    return Navigator_Pop(1);  // the Proxy is gone after this
  }
  // The screen table has a screen for a request to open the messaging only.
  if (control->kind != kControlOpenMessaging) return kEngineRefused;
  TakeDisplay();
  // Copied because the menu is given a pointer to it: the copy lives in the Proxy, which stays on
  // the stack below the menu.
  proxy->incoming = *control;
  PresetControl(&proxy->result);
  proxy->result.kind = kControlMessagingClosed;
  return Navigator_Push(kRowMainMenu, reinterpret_cast<uintptr_t>(&proxy->incoming), proxy->result.data);
}
