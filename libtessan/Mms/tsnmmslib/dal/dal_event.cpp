#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/din/din3_defense.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

int32_t queueBlockCount = 0;
DalEventSlot** queueBlockBase = nullptr;
int32_t firstFreeIdx = -1;
int32_t oldestEventIdx = -1;
int32_t newestEventIdx = -1;
int mms_tsn_trace = 0;

namespace {

MmsEngineLayers& Layers() {
  static MmsEngineLayers layers;
  return layers;
}

#define ENGINE_LOCK MmsEngineLock engine_lock_(__LINE__, __FILE__)

void Trace(const char* fmt, int a = 0) {
  if (mms_tsn_trace != 0) std::printf(fmt, a);
}

void TraceStep(const char* what, int line) {
  if (mms_tsn_trace != 0) std::printf("[TESSAN] %s %d %s\n", __FILE__, line, what);
}

int32_t SlotCount() { return queueBlockCount * kDalSlotsPerBlock; }

DalEventSlot* Slot(int32_t i) {
  if (queueBlockBase == nullptr || i < 0 || i >= SlotCount()) return nullptr;
  return &queueBlockBase[i >> 5][i & 31];
}

// The slot an index names (the oldest for a negative one); -1 when the queue
// is empty or the slot holds no event.
int32_t Resolve(int32_t i) {
  if (i < 0) return oldestEventIdx;
  const DalEventSlot* s = Slot(i);
  if (s == nullptr) return -1;
  // A slot on the free chain holds no event; its links say so only when it
  // is the queue's one event, so walk the chain.
  for (int32_t f = firstFreeIdx; f >= 0; f = Slot(f)->nextFree) {
    if (f == i) return -1;
  }
  return i;
}

const char* EventName(uint32_t event) {
  for (const EvtTraceEntry* e = evtTraceLookup; e->id != 0; ++e) {
    if (e->id == event) return e->name;
  }
  return "";
}

bool InRange(uint32_t e, uint32_t lo, uint32_t hi) { return e >= lo && e <= hi; }

}  // namespace

const MmsEngineLayers& mms_EngineLayers() { return Layers(); }
void mms_InstallEngineLayers(const MmsEngineLayers& layers) { Layers() = layers; }

int DAL_Initialise() {
  ENGINE_LOCK;
  oldestEventIdx = -1;
  newestEventIdx = -1;
  firstFreeIdx = 0;
  queueBlockCount = 1;
  queueBlockBase = static_cast<DalEventSlot**>(MMS_MemMgr_Callocate(1, sizeof(DalEventSlot*)));
  if (queueBlockBase == nullptr) {
    queueBlockCount = 0;
    firstFreeIdx = -1;
    return 1;
  }
  for (int32_t b = 0; b < queueBlockCount; ++b) {
    queueBlockBase[b] = static_cast<DalEventSlot*>(MMS_MemMgr_Callocate(kDalSlotsPerBlock, sizeof(DalEventSlot)));
    if (queueBlockBase[b] == nullptr) {
      DAL_UnInitialise();
      return 1;
    }
  }
  for (int32_t i = 0; i < SlotCount(); ++i) {
    DalEventSlot* s = Slot(i);
    s->nextFree = i + 1 < SlotCount() ? i + 1 : -1;
    s->newer = -1;
    s->older = -1;
  }
  return 0;
}

void DAL_UnInitialise() {
  ENGINE_LOCK;
  if (queueBlockBase != nullptr) {
    for (int32_t b = 0; b < queueBlockCount; ++b) MMS_MemMgr_Deallocate(queueBlockBase[b]);
    MMS_MemMgr_Deallocate(queueBlockBase);
  }
  queueBlockBase = nullptr;
  queueBlockCount = 0;
  firstFreeIdx = -1;
  oldestEventIdx = -1;
  newestEventIdx = -1;
}

int DAL_AddMessage(uint32_t event, uint32_t param, DalValue value, void* data, int32_t* slot) {
  ENGINE_LOCK;
  Trace("DAL_AddMessage: firstFreeIdx(%d) \n", firstFreeIdx);
  if (firstFreeIdx < 0 || Slot(firstFreeIdx) == nullptr) {
    Trace("DAL_AddMessage: No free slots");
    Trace("DAL_AddMessage: RETURN status(%d) \n", 1);
    return 1;
  }
  const int32_t i = firstFreeIdx;
  DalEventSlot* s = Slot(i);
  firstFreeIdx = s->nextFree;
  s->nextFree = -1;
  s->newer = -1;
  if (oldestEventIdx < 0) {
    s->older = -1;
    oldestEventIdx = i;
  } else {
    s->older = newestEventIdx;
    Slot(newestEventIdx)->newer = i;
  }
  newestEventIdx = i;
  s->event = event;
  s->param = param;
  s->value = value;
  s->data = data;
  s->line = 0;
  s->file[0] = '\0';
  if (slot != nullptr) *slot = i;
  Trace("DAL_AddMessage: ENoError");
  Trace("DAL_AddMessage: RETURN status(%d) \n", 0);
  return 0;
}

int DVT_TracePostMessage(uint32_t event, uint16_t param, DalValue value, void* data, int line, const char* file) {
  ENGINE_LOCK;
  int32_t i = -1;
  if (DAL_AddMessage(event, param, value, data, &i) != 0) {
    mms_DeviceOps().SimLog_AddEntry("DVT_TracePostMessage: the event queue is full", file, static_cast<uint16_t>(line),
                                   0, 0);
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDalQueueFullDefence);
    return 1;
  }
  DalEventSlot* s = Slot(i);
  s->line = static_cast<uint32_t>(line);
  if (file != nullptr) {
    std::strncpy(s->file, file, kDalPosterFileSize - 1);
    s->file[kDalPosterFileSize - 1] = '\0';
  }
  char text[192];
  if (event == ETSN_OpError || event == ETSN_OpProgress) {
    std::snprintf(text, sizeof text, "POSTING EVENT:%s(%d) amParam=%lu(0x%p)\n", EventName(event),
                  static_cast<int>(event), static_cast<unsigned long>(value), reinterpret_cast<void*>(value));
  } else {
    std::snprintf(text, sizeof text, "POSTING EVENT:%s(%d)\n", EventName(event), static_cast<int>(event));
  }
  mms_DeviceOps().SimLog_AddEntry(text, s->file, static_cast<uint16_t>(line), 0, 0);
  mms_DeviceOps().DevicePostRTOSMessage(i);
  return 0;
}

int DAL_ReadMessageQueue(int32_t slot, uint32_t* event) {
  // The network process peeks from its own task: the queue is read whole.
  ENGINE_LOCK;
  const int32_t i = Resolve(slot);
  if (i < 0) {
    if (event != nullptr) *event = 0;
    return 0;
  }
  if (event != nullptr) *event = Slot(i)->event;
  return 1;
}

int DAL_IsMMSEventForNetworkThread(int32_t slot) {
  ENGINE_LOCK;
  const int32_t i = Resolve(slot);
  if (i < 0) return 0;
  const uint32_t e = Slot(i)->event;
  for (size_t k = 0; k < kMmsNetworkEventCount; ++k) {
    if (kMmsNetworkEvents[k] == e) return 1;
  }
  return 0;
}

int DAL_ProcessRTOSMessage(int32_t slot) {
  ENGINE_LOCK;
  const int32_t i = Resolve(slot);
  if (i < 0) return 0;
  DalEventSlot* s = Slot(i);
  if (s->newer < 0) {
    newestEventIdx = s->older;
  } else {
    Slot(s->newer)->older = s->older;
  }
  if (s->older < 0) {
    oldestEventIdx = s->newer;
  } else {
    Slot(s->older)->newer = s->newer;
  }
  const uint32_t event = s->event;
  const auto param = static_cast<uint16_t>(s->param & 0xFFFFU);
  const DalValue value = s->value;
  void* data = s->data;
  s->newer = -1;
  s->older = -1;
  s->nextFree = firstFreeIdx;
  firstFreeIdx = i;
  DAL_ClientProcessMessage(event, param, value, data);
  return 1;
}

int DAL_ClientProcessMessage(uint32_t event, uint16_t param, DalValue value, void* data) {
  ENGINE_LOCK;
  if ((event & 0x8000U) == 0 || param == 1) {
    auto* request = static_cast<EngineRequest*>(data);
    if (request != nullptr && request->complete != nullptr) request->complete(event, param, value, request);
    return 0;
  }
  const MmsEngineLayers& l = Layers();
  const uint32_t e = event;
  if (InRange(e, ETSN_Preview, ETSN_PlayMode) || e == ETSN_GetPackedMessageSize || e == ETSN_OK ||
      InRange(e, ETSN_PageDown, ETSN_MsgRetrieveComplete) || InRange(e, ETSN_Character, ETSN_SetTextDefaultColours)) {
    return l.ev_handler(event, 0, value, data);
  }
  if (InRange(e, ETSN_OpenMessage, ETSN_PackMessageTree)) return l.pp_handler(event, 0, value, data);
  if (e == ETSN_MM1HandleMessageData || e == ETSN_MM1HandleMessageEnd ||
      InRange(e, ETSN_MM1HandlePushMsg, ETSN_MM1GetMessage) || e == ETSN_CancelOp) {
    return l.mm1_handler(event, 0, value, data);
  }
  if (InRange(e, ETSN_MM1UPMmsPostStart, ETSN_MM1UPMmsPostCancel)) return l.tk_handler(event, param, value, data);
  if (e == ETSN_NewSmsRecieved) return l.mm_store_part(data, value);
  return 0;
}

namespace {
int SyncroniserComplete(uint32_t event, uint16_t param, DalValue value, EngineRequest* request) {
  auto* sync = reinterpret_cast<DalSyncroniser*>(request);
  sync->event = event;
  sync->param = param;
  sync->value = value;
  sync->done = 1;
  return 0;
}
}  // namespace

void DAL_InitSyncroniser(DalSyncroniser* sync) {
  if (sync == nullptr) return;
  sync->complete = SyncroniserComplete;
  sync->cleared = 0;
  sync->done = 0;
}

int DAL_WaitForComplete(DalSyncroniser* sync) {
  ENGINE_LOCK;
  int idle = 0;
  while (sync != nullptr && sync->done == 0) {
    DAL_ProcessRTOSMessage(-1);
    idle = mms_DeviceOps().DeviceIdle();
  }
  return idle;
}

int DAL_ApplicationInitialise(void* heapBase, uint32_t heapSize) {
  if (mms_tsn_trace != 0) std::printf("[TESSAN] %s %d Entering DAL_ApplicationInitialise\n", __FILE__, __LINE__);
  const int made = mms_DeviceOps().DeviceCreateSyncObject(&evtQueueSync);
  if (made != 0) return made;
  ENGINE_LOCK;
  if (MMS_MemMgr_Initialise(heapBase, heapSize) == 0) {
    std::printf("DAL_ApplicationInitialise init mem failed\n");
    return 16;
  }
  const MmsEngineLayers& l = Layers();
  int result = DAL_Initialise();
  if (result != 0) {
    MMS_MemMgr_Terminate();
    return result;
  }
  // The layers in their start order; a failure stops those started before
  // it in reverse, then the queue and the heap.
  struct Step {
    const char* trace;
    int (*start)();
    void (*stop)();
  };
  const Step steps[] = {{"DAL_ApplicationInitialise init mm", l.mm_start, l.mm_stop},
                        {"DAL_ApplicationInitialise init tm", l.tm_start, l.tm_stop},
                        {"DAL_ApplicationInitialise init mm1", l.mm1_start, l.mm1_stop},
                        {"DAL_ApplicationInitialise init pp", l.pp_start, l.pp_stop},
                        {"DAL_ApplicationInitialise init m4", l.m4_start, l.m4_stop}};
  for (size_t k = 0; k < std::size(steps); ++k) {
    TraceStep(steps[k].trace, __LINE__);
    if ((result = steps[k].start()) == 0) continue;
    while (k-- > 0) steps[k].stop();
    DAL_UnInitialise();
    MMS_MemMgr_Terminate();
    return result;
  }
  return 0;
}

int DAL_ApplicationUnInitialise() {
  ENGINE_LOCK;
  TraceStep("Entering DAL_ApplicationUnInitialise", __LINE__);
  const MmsEngineLayers& l = Layers();
  DAL_UnInitialise();
  l.mm_stop();
  l.tm_stop();
  l.mm1_stop();
  l.pp_stop();
  l.m4_stop();
  MMS_MemMgr_Terminate();
  return 0;
}
