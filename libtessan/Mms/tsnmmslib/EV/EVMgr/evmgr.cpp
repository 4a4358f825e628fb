// The editor and viewer's lifecycle: the record, opening, creating and
// closing a document, the routing of engine events, the completion
// routines and suspension.
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"

#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_pack.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

EngineCompletion competionRoutine[3];

namespace {

constexpr uint32_t kLateEvent = 0x0800003E;
constexpr int16_t kMinClientWidth = 13;

// Holds the engine lock for a scope.
struct Lock : MmsEngineLock {
  Lock() : MmsEngineLock(__LINE__, __FILE__) {}
};

void AnswerLate(EngineRequest* block) {
  auto* b = reinterpret_cast<EvRequest*>(block);
  MMS_POST_EVENT(ETSN_OpError, 0, kLateEvent, b == nullptr ? nullptr : b->owner);
  EvFreeRequest(b);
}

}  // namespace

void FreeEditor(void* record) {
  auto* e = static_cast<EditorRecord*>(record);
  if (e == nullptr) return;
  if (e->tree != nullptr && e->tree->release != nullptr) e->tree->release(e->tree);
  e->tree = nullptr;
  for (auto& t : e->timers) t.id = 0;
  e->multiTap.timerId = 0;
  FreeAllTimerEvtHandles(e);
  EvFreeRequest(e->timers[kTimerScroll].block);
  EvFreeMelodies(e);
  DM_FreeSegments(&e->dm.display);
  DM_ReleaseExtractList(&e->dm.display);
  MMS_MemMgr_Deallocate(e);
}

uint32_t EV_Initialize() {
  competionRoutine[0] = EVM_TimerHandler;
  competionRoutine[1] = EVM_OpenDocumentComplete;
  competionRoutine[2] = EVM_CreateMsgComplete;
  FsmInitialise();
  auto* e = static_cast<EditorRecord*>(MMS_MemMgr_Callocate(1, sizeof(EditorRecord)));
  if (e == nullptr) return EInitFailure;
  MmsDeviceRect client{};
  mms_DeviceOps().DeviceMMSGetClientRect(&client);
  if (client.right - client.left + 1 < kMinClientWidth) {
    MMS_MemMgr_Deallocate(e);
    return ESmallScreenWidth;
  }
  mms_DeviceOps().DeviceMMSRequestDisplay();
  e->release = FreeEditor;
  e->documentKind = 2;
  e->mode = 0;
  e->state = 0;
  e->owner = nullptr;
  e->titleUpdate = 0;
  e->clearBeforeDraw = 1;
  e->slideNumber = 0;
  e->session = 0;
  e->lastEvent = ETSN_CursorUp;
  e->tree = nullptr;
  e->textDrawState = 1;
  e->imageDrawState = 1;
  e->layoutType = 1;
  ResetCursor(e);
  ResetSelectAnchor(e);
  ResetMultiTapInfo(e);
  e->selecting = 0;
  e->hasText = 0;
  e->imageLayoutState = 3;
  e->cursorDrawMode = 1;
  e->suspended = 0;
  e->storageValue = 0;
  e->objectOrder = 0;
  int rule = 0;
  mms_DeviceOps().DeviceGetImageScalingRules(&rule);
  e->imageScalingRule = static_cast<uint32_t>(rule);
  e->melodyRequest = 1;
  e->playState = 5;
  e->imageTiming = ImageTiming{0, 0, 3};
  pEditor = e;
  return 0;
}

void EVM_Exit(EditorRecord* e) {
  StopAndFreeAllTimers(e);
  mms_DeviceOps().DeviceMMSClearOffscreenBuffer();
  mms_DeviceOps().DeviceSetBackgroundColour(-1);
  if (e->mode == 1 || e->mode == 2) {
    e->melodyRequest = 2;
    VM_PlayMelody(e);
  }
  if (e->session != 0 && e->session != -1) PP_CloseMessageSession(static_cast<uint16_t>(e->session));
  mms_DeviceOps().DeviceMMSReleaseDisplay();
  EvPostToOwner(e, ETSN_End, 0, 0);
  pEditor = nullptr;
  e->release(e);
  FreeEditorContext();
}

void EVM_EmsExit(EditorRecord* e) {
  mms_DeviceOps().DeviceMMSReleaseDisplay();
  pEditor = nullptr;
  e->release(e);
}

uint32_t EV_Uninitialize() {
  Lock lock;
  if (pEditor == nullptr) return EEditorUninitialised;
  EVM_Exit(pEditor);
  return 0;
}

uint32_t EVM_SuspendScreenDisplay(EditorRecord* e) {
  if (e->tree == nullptr) return ENoMsgTree;
  e->melodyRequest = 2;
  if (e->mode == 1 || e->mode == 2) {
    e->suspended = 1;
    return 0;
  }
  EditorTimerSlot& c = e->timers[kTimerCursor];
  if (c.id != 0 && StopTimer(&c.id, 0) == 1) EvFreeRequest(c.block);
  c = EditorTimerSlot{};
  e->suspended = 1;
  e->textDrawState = 0;
  e->cursorDrawMode = 2;
  return 0;
}

uint32_t EvmResumeScreenDisplay(EditorRecord* e) {
  if (e->tree == nullptr) return ENoMsgTree;
  if (e->suspended == 0) return 0;
  e->suspended = 0;
  e->titleUpdate = 1;
  if (e->mode == 0) {
    if (e->previewPending != 0) {
      e->previewPending = 0;
      return 0;
    }
    return MTM_CreateCursor(e);
  }
  return 0;
}

uint32_t EV_CreateDocument(EngineRequest* owner, uint32_t kind, uint32_t storage) {
  Lock lock;
  if (pEditor != nullptr) return EClientBusy;
  uint32_t r = EV_Initialize();
  if (r != 0) return r;
  EditorRecord* e = pEditor;
  e->owner = owner;
  e->storageValue = storage;
  e->mode = 0;
  if (kind <= 2) {
    e->documentKind = 0;
    return 0;
  }
  if (kind != 4) return EInvalidMsgTreeType;
  r = MTM_SmilCreateDocument(e);
  if (r != 0) return r;
  e->messageSize = kMsgSizeNewSmil;
  return EVM_SuspendScreenDisplay(e);
}

int EVM_OpenDocumentComplete(uint32_t event, uint16_t, DalValue value, EngineRequest* block) {
  if (pEditor == nullptr) {
    AnswerLate(block);
    return 0;
  }
  EvFreeRequest(reinterpret_cast<EvRequest*>(block));
  if (event == ETSN_FileOpDone) {
    pEditor->session = static_cast<int16_t>(value);
  } else if (event == ETSN_OpError) {
    EvPostToOwner(pEditor, ETSN_OpError, 0, value);
  }
  return 0;
}

int EVM_CreateMsgComplete(uint32_t event, uint16_t param, DalValue value, EngineRequest* block) {
  auto* b = reinterpret_cast<EvRequest*>(block);
  if (pEditor == nullptr) {
    AnswerLate(block);
    return 0;
  }
  if (event == ETSN_PackDone) {
    MMS_POST_EVENT(ETSN_FileOpDone, param, 0, b->owner);
    EvFreeRequest(b);
  } else if (event == ETSN_OpError) {
    MMS_POST_EVENT(ETSN_OpError, 0, value, b->owner);
    EvFreeRequest(b);
  } else if (event == ETSN_OpProgress) {
    MMS_POST_EVENT(ETSN_OpProgress, param, value, b->owner);
  }
  return 0;
}

uint32_t EvmSaveMessage(EditorRecord* e, DalValue first) {
  if (e->tree == nullptr) return ENoMsgTree;
  const uint32_t r = EvmDispatchToStateTable(ETSN_SaveMsg, first, 0);
  if (r != 0) return r;
  EvRequest* b = EvNewRequest(EVM_CreateMsgComplete, e->owner);
  if (b == nullptr) return EOutOfMemory;
  const uint32_t p = PP_CreateMessageAsync(reinterpret_cast<EngineRequest*>(b), e->tree,
                                           static_cast<int32_t>(e->storageValue));
  if (p != 0) EvFreeRequest(b);
  return p;
}

int EVM_TimerHandler(uint32_t, uint16_t, DalValue timerId, EngineRequest* block) {
  auto* b = reinterpret_cast<EvRequest*>(block);
  if (pEditor == nullptr) {
    if (g_TimerToBeIgnoredCount > 0) {
      --g_TimerToBeIgnoredCount;
      EvFreeRequest(b);
    } else {
      AnswerLate(block);
    }
    return 0;
  }
  EditorRecord* e = pEditor;
  if (g_TimerToBeIgnoredCount > 0) {
    --g_TimerToBeIgnoredCount;
    EvFreeRequest(b);
    return 0;
  }
  const auto id = static_cast<uint32_t>(timerId);
  uint32_t r = 0;
  if (e->mode == 1 || e->mode == 2) {
    r = EvmHandlePlayTimer(e, id, b);
  } else if (e->mode == 0) {
    if (id != 0 && id == e->multiTap.timerId) {
      r = SetToFirstSlide(ETSN_MultiTapTimer, 0, 0);
    } else if (id != 0 && id == e->timers[kTimerCursor].id) {
      r = CreateTimer(&e->timers[kTimerCursor], kCursorBlinkMs, 0, b);
      if (r != 0) {
        EvFreeRequest(b);
        e->timers[kTimerCursor] = EditorTimerSlot{};
      }
    } else {
      EvFreeRequest(b);
    }
  } else {
    EvFreeRequest(b);
  }
  if (r != 0) EvPostError(e, r);
  return 0;
}

uint32_t EVM_SmilEventHandler(uint32_t event, DalValue first, DalValue second) {
  EditorRecord* e = pEditor;
  // A stopped viewer scrolls with the cursor keys.
  if (e->mode == 1 && e->playState == 3) {
    if (event == ETSN_CursorRight || event == ETSN_CursorDown) event = ETSN_ScrollDown;
    if (event == ETSN_CursorLeft || event == ETSN_CursorUp) event = ETSN_ScrollUp;
  }
  switch (event) {
    case ETSN_Exit:
      EVM_Exit(e);
      return 0;
    case ETSN_Suspend:
      return EVM_SuspendScreenDisplay(e);
    case ETSN_Resume:
      e->titleUpdate = 1;
      return EvmResumeScreenDisplay(e);
    case ETSN_SaveMsg:
      return EvmSaveMessage(e, first);
    case ETSN_PlayMode:
      return EvmSetPlayMode(e, static_cast<uint32_t>(first));
    case ETSN_ScrollDown:
    case ETSN_ScrollUp:
    case ETSN_ScrollRight:
    case ETSN_ScrollLeft: {
      if (e->userScrolled == 0 && e->scrollTick == 0) {
        e->userScrolled = 1;
        StopAndFreeAllTimers(e);
      }
      e->scrollTick = 0;
      const uint32_t r = DM_UpdateScrollInfo(event, EvDm(e));
      if (r == 0 && e->dm.display.fullRedraw != 0) {
        if (e->textDrawState == 1) e->textDrawState = 0;
        if (e->imageDrawState == 1) e->imageDrawState = 0;
      }
      return r;
    }
    case ETSN_CursorLeft:
    case ETSN_CursorRight:
    case ETSN_CursorUp:
    case ETSN_CursorDown: {
      if (e->mode != 0) return 0;
      const uint32_t r = EvmDispatchToStateTable(event, first, second);
      if (r == 0) e->lastEvent = event;
      return r;
    }
    case ETSN_PreviousSlide:
    case ETSN_NextSlide:
      e->userScrolled = 1;
      return EvmDispatchToStateTable(event, first, second);
    default: {
      e->lastEvent = event;
      const uint32_t r = EvmDispatchToStateTable(event, first, second);
      if (r == 0 && e->userScrolled != 0 && pEditor != nullptr) return EvmResumePlay(e);
      return r;
    }
  }
}

int EV_EventHandler(uint32_t event, uint16_t, DalValue first, void* second) {
  Lock lock;
  EditorRecord* e = pEditor;
  if (e == nullptr) return static_cast<int>(EEditorUninitialised);
  uint32_t r = 0;
  if (e->documentKind == 0) {
    if (event == ETSN_Exit) EVM_EmsExit(e);
    return 0;
  }
  if (e->documentKind != 2) {
    EvPostError(e, EInvalidEditor);
    return 0;
  }
  r = EVM_SmilEventHandler(event, first, reinterpret_cast<DalValue>(second));
  if (r != 0 && pEditor != nullptr) EvPostError(pEditor, r);
  return 0;
}
