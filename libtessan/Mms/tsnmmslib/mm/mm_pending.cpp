/*
 * Carries the message manager's work through the event queue. mm_Defer wraps a handler, a request
 * and an argument in a heap record and posts it as the request of ETSN_MM_OpDone. MM_EventHandler
 * later takes such a record, posts the outcome to the request inside it and frees the record, so a
 * record given to it must not be touched again.
 */
#include "libtessan/Mms/tsnmmslib/mm/mm_pending.h"

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

// The mask keeps a code out of the base bits: kMmNoSuchMessage, 800 or 0x320, gives 0x08C00320.
DalValue ErrorWord(uint32_t code) { return kMmErrorWord + (code & 0x7FFU); }

}  // namespace

void mm_PostError(EngineRequest* request, uint32_t code) {
  MMS_POST_EVENT(ETSN_OpError, 1, ErrorWord(code), request);
}

MmPendingOp* mm_Pending(EngineCompletion handler, EngineRequest* request, void* argument) {
  auto* p = static_cast<MmPendingOp*>(MMS_MemMgr_Callocate(1, sizeof(MmPendingOp)));
  if (p == nullptr) return nullptr;
  p->handler = handler;
  p->request = request;
  p->argument = argument;
  return p;
}

MmPendingOp* mm_Completion(EngineRequest* request, bool withId, int32_t id) {
  int32_t* block = nullptr;
  if (withId) {
    block = static_cast<int32_t*>(MMS_MemMgr_Allocate(sizeof(int32_t)));
    if (block == nullptr) return nullptr;
    *block = id;
  }
  MmPendingOp* p = mm_Pending(MM_EventHandler, request, block);
  if (p == nullptr) MMS_MemMgr_Deallocate(block);
  return p;
}

void mm_FreeCompletion(MmPendingOp* p) {
  if (p == nullptr) return;
  MMS_MemMgr_Deallocate(p->argument);
  MMS_MemMgr_Deallocate(p);
}

void mm_Release(void* record) {
  if (record == nullptr) return;
  // The pointer is copied out first because the call may free the record that holds it.
  const MmsRelease release = *static_cast<MmsRelease*>(record);
  if (release != nullptr) release(record);
}

uint32_t mm_Defer(EngineCompletion handler, EngineRequest* request, void* argument) {
  MmPendingOp* p = mm_Pending(handler, request, argument);
  if (p == nullptr) return kMmOutOfMemory;
  if (MMS_POST_EVENT(ETSN_MM_OpDone, 1, 0, p) != 0) {
    // The queue did not take the record, so it is freed here; argument stays with the caller.
    MMS_MemMgr_Deallocate(p);
    return kMmOutOfMemory;
  }
  return kMmOk;
}

int MM_EventHandler(uint32_t event, uint16_t, DalValue value, EngineRequest* r) {
  auto* p = reinterpret_cast<MmPendingOp*>(r);
  if (event == ETSN_FileOpDone) {
    if (value == 0) {
      const auto* block = static_cast<const int32_t*>(p->argument);
      MMS_POST_EVENT(ETSN_FileOpDone, 1, block == nullptr ? 1 : static_cast<DalValue>(static_cast<uint32_t>(*block)),
                     p->request);
    } else {
      mm_PostError(p->request, static_cast<uint32_t>(value));
    }
  }
  mm_FreeCompletion(p);
  return 0;
}

int MM_MasterFileUpdateHandler(uint32_t event, uint16_t, DalValue, EngineRequest* r) {
  if (event == ETSN_FileOpDone) MMS_MemMgr_Deallocate(r);
  return 0;
}
