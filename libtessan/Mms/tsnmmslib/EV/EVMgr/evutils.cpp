// The editor's requests and timers, posting to the owner and the exported
// software timer table.
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

EditorRecord* pEditor = nullptr;
EditorRecord* pEditorContext = nullptr;
uint32_t g_TimerToBeIgnoredCount = 0;

EvRequest* EvNewRequest(EngineCompletion routine, EngineRequest* owner) {
  auto* b = static_cast<EvRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvRequest)));
  if (b == nullptr) return nullptr;
  b->complete = routine;
  b->owner = owner;
  return b;
}

void EvFreeRequest(EvRequest* block) {
  if (block != nullptr) MMS_MemMgr_Deallocate(block);
}

void EvPostToOwner(const EditorRecord* editor, uint32_t event, uint16_t param, DalValue value) {
  MMS_POST_EVENT(event, param, value, editor == nullptr ? nullptr : editor->owner);
}

void EvPostError(const EditorRecord* editor, uint32_t code) {
  EvPostToOwner(editor, ETSN_OpError, 0, EvErrorValue(code));
}

// ---- Timers ----

uint32_t CreateTimer(EditorTimerSlot* slot, uint32_t ms, uint8_t repeat, EvRequest* block) {
  slot->id = mms_DeviceOps().DeviceMMSCreateTimer(ms, repeat, reinterpret_cast<EngineRequest*>(block));
  if (slot->id == 0) return ETimerCreationFail;
  slot->block = block;
  return 0;
}

uint32_t EvStartTimer(EditorRecord* editor, int slot, uint32_t ms) {
  EvRequest* b = EvNewRequest(EVM_TimerHandler, editor->owner);
  if (b == nullptr) return EOutOfMemory;
  EditorTimerSlot& s = editor->timers[slot];
  const uint32_t r = CreateTimer(&s, ms, 0, b);
  if (r != 0) {
    EvFreeRequest(b);
    s.block = nullptr;
  }
  return r;
}

int StopTimer(uint32_t* id, int isScrollTimer) {
  const int r = mms_DeviceOps().DeviceMMSKillTimer(*id);
  // Its expiry is already on its way: the next one handled is dropped.
  if (r == 0 && isScrollTimer == 0) ++g_TimerToBeIgnoredCount;
  *id = 0;
  return r;
}

namespace {

void StopAndFree(EditorTimerSlot& s, bool scroll) {
  if (s.id != 0 && StopTimer(&s.id, scroll ? 1 : 0) == 1) {
    EvFreeRequest(s.block);
  }
  s.id = 0;
  s.block = nullptr;
}

void StopAndFreeMultiTap(EditorRecord* e) {
  if (e->multiTap.timerId != 0 && StopTimer(&e->multiTap.timerId, 0) == 1) EvFreeRequest(e->multiTap.timerBlock);
  e->multiTap.timerId = 0;
  e->multiTap.timerBlock = nullptr;
}

void StopAll(EditorRecord* e, bool keepAudioEndAndScroll) {
  StopAndFree(e->timers[kTimerCursor], false);
  StopAndFree(e->timers[kTimerAnimation], false);
  StopAndFree(e->timers[kTimerImageBegin], false);
  StopAndFree(e->timers[kTimerImageEnd], false);
  StopAndFree(e->timers[kTimerTextBegin], false);
  StopAndFree(e->timers[kTimerTextEnd], false);
  StopAndFree(e->timers[kTimerAudioBegin], false);
  if (!keepAudioEndAndScroll) StopAndFree(e->timers[kTimerAudioEnd], false);
  StopAndFreeMultiTap(e);
  StopAndFree(e->timers[kTimerSlide], false);
  if (!keepAudioEndAndScroll) StopAndFree(e->timers[kTimerScroll], true);
}

}  // namespace

void StopAndFreeAllTimers(EditorRecord* editor) { StopAll(editor, false); }
void StopAndFreeAllTimersButAudioEnd(EditorRecord* editor) { StopAll(editor, true); }

void FreeAllTimerEvtHandles(EditorRecord* editor) {
  for (int i = 0; i < kEvTimerSlots; ++i) {
    if (i == kTimerScroll) continue;
    EvFreeRequest(editor->timers[i].block);
    editor->timers[i].block = nullptr;
  }
  EvFreeRequest(editor->multiTap.timerBlock);
  editor->multiTap.timerBlock = nullptr;
}

uint32_t EVM_ExtendTimer(EditorRecord* editor, ImageTiming* timing, int slot) {
  EditorTimerSlot& s = editor->timers[slot];
  EvFreeRequest(s.block);
  s.block = nullptr;
  s.id = 0;
  uint32_t more = 0;
  if (timing->state == 1 && timing->delay > s.extended) {
    more = timing->delay - s.extended;
    s.extended = timing->delay;
  } else if (timing->state == 0) {
    const uint32_t now = mms_DeviceOps().DeviceGetSystemTick();
    const uint32_t since = now > timing->startTick ? now - timing->startTick : 0;
    if (since > s.extended) {
      more = since - s.extended;
      s.extended += more;
    }
  }
  if (more == 0) return ETimerComplete;
  const uint32_t r = EvStartTimer(editor, slot, more);
  return r != 0 ? r : ETimerExtended;
}

// ---- Software timer table ----

namespace {

struct TimEntry {
  uint32_t period;  // 0 free
  uint32_t elapsed;
  uint8_t repeat;
};
TimEntry g_tim[kTimTimers];

constexpr uint32_t kTimStepMs = 10;

}  // namespace

uint32_t TIM_CreateTimer(uint32_t periodMs, uint8_t repeat) {
  if (periodMs == 0) return 0;
  for (int i = 0; i < kTimTimers; ++i) {
    if (g_tim[i].period != 0) continue;
    g_tim[i] = TimEntry{periodMs, 0, repeat};
    return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

void TIM_KillTimer(uint32_t number) {
  if (number >= 1 && number <= kTimTimers) g_tim[number - 1] = TimEntry{};
}

uint32_t TIM_CheckTimers() {
  uint32_t first = 0;
  for (int i = 0; i < kTimTimers; ++i) {
    TimEntry& t = g_tim[i];
    if (t.period == 0) continue;
    t.elapsed += kTimStepMs;
  }
  for (int i = 0; i < kTimTimers && first == 0; ++i) {
    TimEntry& t = g_tim[i];
    if (t.period == 0 || t.elapsed < t.period) continue;
    first = static_cast<uint32_t>(i + 1);
    if (t.repeat != 0) {
      t.elapsed -= t.period;
    } else {
      t = TimEntry{};
    }
  }
  return first;
}

DmEditor* EvDm(EditorRecord* e) {
  DmEditor& d = e->dm;
  d.mode = e->mode;
  d.layoutType = e->layoutType;
  d.objectOrder = e->objectOrder;
  d.imageLayoutState = e->imageLayoutState;
  d.tree = e->tree;
  d.cursorSlide = e->mode == 0 ? EvCurrentSlide(e) : nullptr;
  d.display.playSlide = EvCurrentSlide(e);
  d.slideNumber = e->slideNumber;
  d.cursorPosition = e->cursor.position;
  d.lastEvent = e->lastEvent;
  d.selecting = e->selecting;
  d.selectionAnchor = e->anchor.position;
  d.playState = e->playState;
  d.textDrawState = static_cast<uint8_t>(e->textDrawState);
  d.imageDrawState = static_cast<uint8_t>(e->imageDrawState);
  d.offscreenCleared = e->offscreenCleared;
  d.clearBeforeDraw = e->clearBeforeDraw;
  d.cursorDrawMode = static_cast<uint8_t>(e->cursorDrawMode);
  d.suspended = static_cast<uint8_t>(e->suspended);
  d.titleUpdate = e->titleUpdate;
  d.hasSession = e->session != 0 && e->session != -1;
  d.session = static_cast<uint16_t>(e->session);
  d.display.title.slideNumber = e->slideNumber;
  d.display.title.messageSize = e->messageSize;
  if (e->tree != nullptr && e->tree->doc != nullptr) d.display.title.slideCount = static_cast<uint16_t>(e->tree->doc->slideCount);
  return &d;
}

void EvDmBack(EditorRecord* e) {
  const DmEditor& d = e->dm;
  e->textDrawState = d.textDrawState;
  e->imageDrawState = d.imageDrawState;
  e->offscreenCleared = d.offscreenCleared;
  e->clearBeforeDraw = d.clearBeforeDraw;
  e->titleUpdate = d.titleUpdate;
  e->layoutType = d.layoutType;
  e->imageLayoutState = d.imageLayoutState;
}

uint32_t EvDisplay(EditorRecord* e) {
  if (e->tree == nullptr) return 0;
  const uint32_t r = VM_DisplayMessage(EvDm(e));
  EvDmBack(e);
  return r;
}

uint32_t EvPlay(EditorRecord* e) {
  if (e->tree == nullptr) return 0;
  const uint32_t r = VM_PlayMessage(EvDm(e));
  EvDmBack(e);
  if (r != 0) return r;
  // After the render of an animated picture its next frame is due in the
  // frame's delay (hundredths of a second).
  if (e->animation != 0 && e->imageVisible == 1 && e->suspended == 0 && e->timers[kTimerAnimation].id == 0) {
    e->animation = 0;
    const uint32_t delay = e->dm.frameDelay == 0 ? 10 : e->dm.frameDelay * 10u;
    const uint32_t t = EvStartTimer(e, kTimerAnimation, delay);
    if (t != 0) return t;
  }
  return VM_PlayMelody(e);
}

uint32_t EvRebuildDisplay(EditorRecord* e) {
  if (e->tree == nullptr) return 0;
  const uint32_t r = DM_CreateDisplayInfo(EvDm(e));
  EvDmBack(e);
  return r;
}
