#include "libtessan/Sms/tsnsmslib/entry/client.h"

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

uint16_t LastKeyID = 0xFFFF;
uint8_t gNodeRedrawAllowed = 1;
uint32_t gLastError = 0;

namespace {

// The foreground node's procedure.
EngineResult Forward(uint32_t type, uint32_t param, uintptr_t data) {
  Node* node = Navigator_Foreground();
  if (node == nullptr) return kEngineIdle;
  return node->procedure(node, type, param, data);
}

}  // namespace

EngineResult HandleEnginePortal(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineProxy(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineMenu(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineDialog(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineTextBox(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineEditor(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineGallery(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEngineAddressBook(uint32_t type, uint32_t param, uintptr_t data) {
  return Forward(type, param, data);
}
EngineResult HandleEngineProgress(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }
EngineResult HandleEnginePreview(uint32_t type, uint32_t param, uintptr_t data) { return Forward(type, param, data); }

const EngineProcedure EngineProcedureTable[kEngineStates] = {nullptr,
                                                             HandleEnginePortal,
                                                             HandleEnginePortal,
                                                             HandleEngineProxy,
                                                             HandleEngineMenu,
                                                             HandleEngineDialog,
                                                             HandleEngineTextBox,
                                                             HandleEngineEditor,
                                                             HandleEngineGallery,
                                                             HandleEngineAddressBook,
                                                             HandleEngineProgress,
                                                             HandleEnginePreview,
                                                             HandleEngineError};

void InitialiseStaticData() {
  LastKeyID = 0xFFFF;
  gEngineState = 0;
  gNodeRedrawAllowed = 1;
  gLastError = 0;
  // The parser's head forgets what it held: the heap starts afresh.
  gHeadTOp.first = nullptr;
  gHeadTOp.text = nullptr;
  gHeadTOp.nextQueue = nullptr;
}

EngineResult ClientInitApplication(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uint32_t heapSize, void* heap) {
  InitialiseStaticData();
  Navigator_Initialise();
  Navigator_SetPost(DevicePostMessage);
  FS_SetNewMessageHook([] { DevicePostMessage(kClientNotify, kNotifyNewMessage, 0); });
  return MemMgr_Initialise(heap, heapSize) == 1 ? kEngineOk : kEngineRefused;
}

EngineResult ClientProcessMessage(uint32_t type, uint32_t param, uintptr_t data) {
  switch (type) {
    case kClientShowReceived:
    case kClientEditReceived:
    case kClientOpenComposer:
    case kClientIsSmart:
    case kClientIsUserPrompt:
      return ClientContentMessage(type, param, data);
    default:
      break;
  }
  if (gEngineState == 0) {
    if (type != kClientDisplayMode) return kEngineIdle;
    if (data != 0) *reinterpret_cast<uint32_t*>(data) = 0;
    return kEngineOk;
  }
  const uint32_t state = gEngineState & 0xFFFFu;
  if (state >= kEngineStates || EngineProcedureTable[state] == nullptr) return kEngineRefused;
  return EngineProcedureTable[state](type, param, data);
}

EngineResult DevicePostMessage(uint32_t type, uint32_t param, uintptr_t data) {
  return ClientProcessMessage(type, param, data);
}
