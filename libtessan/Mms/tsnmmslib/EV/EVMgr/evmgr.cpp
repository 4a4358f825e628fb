// The editor and viewer's lifecycle: the record, opening, creating and
// closing a document, the routing of engine events, the completion
// routines and suspension.
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"

#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_pack.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

EngineCompletion competionRoutine[3];

namespace {

constexpr uint32_t kLateEvent = 0x0800003E;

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
  FreeDisplayInfo(&e->dm);
  MMS_MemMgr_Deallocate(e);
}

uint32_t EV_Initialize() {
  competionRoutine[0] = EVM_TimerHandler;
  competionRoutine[1] = EVM_OpenDocumentComplete;
  competionRoutine[2] = EVM_CreateMsgComplete;
  FsmInitialise();
  ev_InstallExtractHooks();
  auto* e = static_cast<EditorRecord*>(MMS_MemMgr_Callocate(1, sizeof(EditorRecord)));
  if (e == nullptr) return EInitFailure;
  const uint32_t d = InitDisplayInfo(&e->dm);
  if (d != 0) {
    MMS_MemMgr_Deallocate(e);
    return d;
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
  e->imageLayoutState = kDmImageLaidOut;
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
  FreeImageData(&e->dm);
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
    const uint32_t r = EvDisplay(e);
    if (r != 0) return r;
    return MTM_CreateCursor(e);
  }
  DmEditor* d = EvDm(e);
  if (d->display.scrollable != 0) {
    mms_DeviceOps().DeviceEnableScroll();
    VM_SetScrollBarInfo(d);
  } else {
    mms_DeviceOps().DeviceDisableScroll();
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
    return EMS_CreateDocument(e, kind);
  }
  if (kind != 4) return EInvalidMsgTreeType;
  r = MTM_SmilCreateDocument(e);
  if (r != 0) return r;
  e->messageSize = kMsgSizeNewSmil;
  return EVM_SuspendScreenDisplay(e);
}

uint32_t EVM_OpenMessage(EditorRecord* e, int32_t messageId) {
  EvRequest* b = EvNewRequest(EVM_OpenDocumentComplete, e->owner);
  if (b == nullptr) return EOutOfMemory;
  const uint32_t r = PP_OpenMessageAsync(reinterpret_cast<EngineRequest*>(b), messageId);
  if (r != 0) EvFreeRequest(b);
  return r;
}

uint32_t EV_OpenDocument(EngineRequest* owner, int32_t messageId, uint32_t storage) {
  Lock lock;
  if (pEditor != nullptr) return EClientBusy;
  const uint32_t r = EV_Initialize();
  if (r != 0) return r;
  pEditor->owner = owner;
  pEditor->storageValue = storage;
  pEditor->mode = 0;
  return EVM_OpenMessage(pEditor, messageId);
}

uint32_t EV_PlayMessage(EngineRequest* owner, int32_t messageId) {
  Lock lock;
  if (pEditor != nullptr) return EClientBusy;
  uint32_t r = EV_Initialize();
  if (r != 0) return r;
  EditorRecord* e = pEditor;
  e->owner = owner;
  e->playState = 5;
  r = MM_UtilGetMmsMessageSize(messageId, &e->messageSize);
  if (r != 0) return r;
  e->mode = 1;
  e->state = 5;
  return EVM_OpenMessage(e, messageId);
}

uint32_t EvmStartOpenedDocument(EditorRecord* e) {
  MsgTree* tree = nullptr;
  uint32_t r;
  if (e->session == -1) {
    r = PP_GetMessageDoc(static_cast<uint16_t>(e->session), 0xFFFF, &tree);
  } else {
    PPMimeObjectArray* list = nullptr;
    r = PP_ListMessageObjects(static_cast<uint16_t>(e->session), &list);
    if (r != 0) return r;
    uint32_t smil = 0xFFFF;
    for (uint16_t i = 0; list != nullptr && i < list->count; ++i) {
      if (list->items[i].objectType == pp_type::kSmil) {
        smil = list->items[i].objectId;
        break;
      }
    }
    if (list != nullptr) list->release(list);
    r = PP_GetMessageDoc(static_cast<uint16_t>(e->session), smil, &tree);
  }
  if (r != 0) return r;
  e->tree = tree;
  EvPostToOwner(e, ETSN_FileOpDone, 0, 0);
  if (tree->type == kMsgTreeSmil) {
    e->documentKind = 2;
  } else if (tree->type == 0) {
    e->documentKind = 0;
    return e->mode == 0 ? EMS_EditExistingMessage(e) : EMS_PlayMessage(e);
  } else {
    return EInvalidMsgTreeType;
  }
  if (tree->doc != nullptr) {
    MTM_ConvertPercentageToPixel(tree->doc);
    MTM_InitLayoutInfo(EvDm(e));
    e->objectOrder = e->dm.objectOrder;
    // The pictures are laid out at their measured (and scaled) sizes.
    DmEditor* dm = EvDm(e);
    DM_SetImageHeightWidth(dm);
    DM_TakeClientRect(&dm->display);
    DM_ApplyImageScalingRule(dm);
    EvDmBack(e);
  }
  if (e->mode == 0) {
    r = MTM_Initialize(e);
    if (r != 0) return r;
    OptimizeNewlineCharForAllSlide(e);
    r = EvRebuildDisplay(e);
    if (r != 0) return r;
    e->titleUpdate = 1;
    return EVM_SuspendScreenDisplay(e);
  }
  e->slideNumber = 1;
  e->cursor.slide = tree->doc == nullptr ? nullptr : tree->doc->slideList;
  OptimizeNewlineCharForAllSlide(e);
  r = EvRebuildDisplay(e);
  if (r != 0) return r;
  e->offscreenCleared = 0;
  e->suspended = 1;
  e->playState = 3;
  return EvPlay(e);
}

uint32_t EV_GetCurrentSlideInfo(CurrentSlideInfo* info, uint32_t* mask) {
  Lock lock;
  *info = CurrentSlideInfo{};
  *mask = 0;
  if (pEditor == nullptr) return 0;
  const SmilSlide* s = EvCurrentSlide(pEditor);
  if (s == nullptr) return 0;
  info->duration = s->duration;
  if (s->text != nullptr) {
    *mask |= 1;
    info->textBegin = s->text->begin;
    info->textEnd = s->text->end;
    info->textColour = s->text->foreground;
    if (pEditor->tree != nullptr && pEditor->tree->doc != nullptr) {
      info->backgroundColour = pEditor->tree->doc->backgroundColour;
    }
    info->textFormat = static_cast<uint8_t>((s->text->textSize == 2 ? 1 : s->text->textSize == 0 ? 2 : 0) << 2 |
                                            s->text->bold << 4 | s->text->italic << 5 | s->text->underline << 6 |
                                            s->text->strikethrough << 7);
  }
  if (s->image != nullptr) {
    *mask |= 2;
    info->imageBegin = s->image->begin;
    info->imageEnd = s->image->end;
  }
  if (s->sound != nullptr) {
    *mask |= 4;
    info->soundBegin = s->sound->begin;
    info->soundEnd = s->sound->end;
  }
  return 0;
}

uint32_t EV_SwitchTextAndImageRegions() {
  Lock lock;
  if (pEditor == nullptr) return EEditorUninitialised;
  EditorRecord* e = pEditor;
  const SmilSlide* s = EvCurrentSlide(e);
  if (s == nullptr || s->text == nullptr || s->image == nullptr) return 0;
  e->objectOrder = e->objectOrder == 1 ? 2 : 1;
  const uint32_t r = EvRebuildDisplay(e);
  if (r != 0) return r;
  e->textDrawState = 0;
  e->imageDrawState = 0;
  return VM_PlayMelody(e);
}

uint32_t EV_GetObjectOrder() { return pEditor == nullptr ? 0 : pEditor->objectOrder; }

uint32_t EvmEnterPreview(EditorRecord* e) {
  if (EvCurrentSlide(e) == nullptr) return ENoSlide;
  if (e->suspended != 0) {
    e->previewPending = 1;
    return 0;
  }
  FreeImageData(&e->dm);
  e->dm.imageFrame = 1;
  StopAndFreeAllTimers(e);
  DM_FreeSegments(&e->dm.display);
  if (StoreEditorContext(e) != 0) return EOutOfMemory;
  // The copy keeps the edit view's layout; the preview builds its own from
  // the top of the first slide.
  e->dm.display.segments = nullptr;
  ResetDisplayInfo(&e->dm);
  e->titleUpdate = 1;
  e->clearBeforeDraw = 1;
  e->playState = 5;
  e->mode = 2;
  e->slideNumber = 1;
  e->state = 5;
  e->playTiming = EvPlayTiming{};
  e->cursor.slide = e->tree->doc->slideList;
  uint32_t r = EvRebuildDisplay(e);
  if (r != 0) return r;
  r = EVM_InitPlay(e);
  if (r != 0) return r;
  return VM_PlayMelody(e);
}

uint32_t EvmLeavePreview(EditorRecord* e) {
  if (e->mode != 2) return 0;
  e->melodyRequest = 2;
  VM_PlayMelody(e);
  StopAndFreeAllTimers(e);
  FreeDisplayInfo(&e->dm);
  const uint32_t suspended = e->suspended;
  const EvMelodyState melody = e->melody;
  if (RetoreEditorContext(e) != 0) return EOutOfMemory;
  e->melody = melody;
  e->dm.display.segments = nullptr;
  e->dm.display.extractList = nullptr;
  if (suspended != 0) e->suspended = suspended;
  for (auto& t : e->timers) t = EditorTimerSlot{};
  e->multiTap.timerId = 0;
  e->multiTap.timerBlock = nullptr;
  if (e->suspended == 0) {
    const uint32_t r = MTM_CreateCursor(e);
    if (r != 0) return r;
  }
  e->titleUpdate = 1;
  e->clearBeforeDraw = 1;
  const SmilSlide* s = EvCurrentSlide(e);
  e->imageLayoutState = s != nullptr && s->image != nullptr ? kDmImagePresent : kDmImageLaidOut;
  return EvRebuildDisplay(e);
}

int EVM_OpenDocumentComplete(uint32_t event, uint16_t, DalValue value, EngineRequest* block) {
  if (pEditor == nullptr) {
    AnswerLate(block);
    return 0;
  }
  EvFreeRequest(reinterpret_cast<EvRequest*>(block));
  if (event == ETSN_FileOpDone) {
    pEditor->session = static_cast<int16_t>(value);
    const uint32_t r = EvmStartOpenedDocument(pEditor);
    if (r != 0) EvPostError(pEditor, r);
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
  if (e->documentKind == 0) {
    r = EMS_TimerHandler(e, id, b);
    EvFreeRequest(b);
  } else if (e->mode == 1 || e->mode == 2) {
    r = EvmHandlePlayTimer(e, id, b);
  } else if (e->mode == 0) {
    if (id != 0 && id == e->multiTap.timerId) {
      r = SetToFirstSlide(ETSN_MultiTapTimer, 0, 0);
    } else if (id != 0 && id == e->timers[kTimerCursor].id) {
      VM_DrawCursor(EvDm(e));
      EvDmBack(e);
      r = CreateTimer(&e->timers[kTimerCursor], kCursorBlinkMs, 0, b);
      VM_RefreshScreen(EvDm(e));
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
    case ETSN_Resume: {
      e->titleUpdate = 1;
      const bool pending = e->previewPending != 0;
      uint32_t r = EvmResumeScreenDisplay(e);
      if (r == 0 && pending && e->mode == 0) r = EvmEnterPreview(e);
      if (r == 0 && (e->mode == 1 || e->mode == 2) && e->playState == 0) r = EvPlay(e);
      if (r == 0 && pEditor != nullptr && e->titleUpdate != 0) {
        VM_UpdateTitleBar(EvDm(e));
        EvDmBack(e);
      }
      return r;
    }
    case ETSN_Preview:
      e->userScrolled = 0;
      e->scrollTick = 0;
      return EvmEnterPreview(e);
    case ETSN_Edit:
      return EvmLeavePreview(e);
    case ETSN_SaveMsg:
      return EvmSaveMessage(e, first);
    case ETSN_Refresh:
      VM_RefreshScreen(EvDm(e));
      return 0;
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
      uint32_t r = DM_UpdateScrollInfo(event, EvDm(e));
      if (r != 0) return r;
      const bool full = e->dm.display.fullRedraw != 0;
      if (full) {
        if (e->textDrawState == 1) e->textDrawState = 0;
        if (e->imageDrawState == 1) e->imageDrawState = 0;
        e->offscreenCleared = 0;
      }
      if (e->mode == 0) {
        r = EvDisplay(e);
      } else if (full) {
        r = EvPlay(e);
      } else if (e->playState == 3) {
        VM_RefreshScreen(EvDm(e));
        EvDmBack(e);
      }
      return r;
    }
    case ETSN_ResizeScreen:
      return EvmResizeScreen(e, static_cast<uint32_t>(first));
    case ETSN_GetMessageSize:
      DM_GetMessageSize(EvDm(e));
      return 0;
    case ETSN_CursorLeft:
    case ETSN_CursorRight:
    case ETSN_CursorUp:
    case ETSN_CursorDown:
      return EvmEditCursorEvent(event, first, second, e);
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
    r = EMS_EventHandler(e, event, first, reinterpret_cast<DalValue>(second));
    if (event == ETSN_Exit) EVM_EmsExit(e);
    if (r != 0 && pEditor != nullptr) EvPostError(pEditor, r);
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

void ev_BindEngineLayer(MmsEngineLayers* layers) { layers->ev_handler = EV_EventHandler; }

uint32_t EMS_EventHandler(EditorRecord*, uint32_t, DalValue, DalValue) { return 0; }
uint32_t EMS_TimerHandler(EditorRecord*, uint32_t, EvRequest*) { return 0; }
uint32_t EMS_CreateDocument(EditorRecord*, uint32_t) { return 0; }
uint32_t EMS_EditExistingMessage(EditorRecord*) { return 0; }
uint32_t EMS_PlayMessage(EditorRecord*) { return 0; }
uint32_t EMS_parse(EditorRecord*) { return 0; }
uint32_t EMS_PackMessage(EditorRecord*) { return 0; }
uint32_t EMS_ExtractableList(EditorRecord*, void*) { return 0; }
uint32_t EMS_ReadExtractableItem(EditorRecord*, uint32_t, void*) { return 0; }
void FreeEMSDoc(void* document) {
  if (document != nullptr) MMS_MemMgr_Deallocate(document);
}
