/*
 * Turns engine events into transport calls and transport callbacks back into engine events, with
 * one TKSession per running request linking the two. TKInterface_EvtHandler starts or cancels a
 * request; the session is stored in the shared arena ptkSessionObjects, first under an arena id
 * and then under the handle the transport returned. The callbacks installed by
 * M4_InterfaceInitialise look the session up by that handle and report to its owner. A session
 * ends on a failed start, a failed message start, a cancel, the message end or shutdown, and later
 * reports for its handle then find nothing and return 0.
 */
#include "libtessan/Mms/tsnmmslib/network/netif.h"

#include <cstring>

#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

ObjectArena* ptkSessionObjects = nullptr;
EngineRequest defaultHandle{nullptr};

namespace {

int DefaultComplete(uint32_t event, uint16_t param, DalValue value, EngineRequest* request) {
  return TKInterface_EvtHandler(event, param, value, request);
}

// `to` names the request that receives the event: a session's owner, the `done` request of a
// cancel, or defaultHandle when no session is involved.
void Post(uint32_t event, uint16_t param, DalValue value, EngineRequest* to) {
  MMS_POST_EVENT(event, param, value, to);
}

// The record whose key is the handle value.
TKSession* Find(uint32_t handle) {
  return ptkSessionObjects == nullptr ? nullptr : static_cast<TKSession*>(M4_GetObject(ptkSessionObjects, handle));
}

void ProcessUPMmsGet(TkGetRequest* r) {
  uint32_t key = 0;
  // The session is built before the transport is asked, so running out of memory is reported while
  // no transfer is running yet.
  TKSession* s = TKSessionConstructor(&key);
  if (s == nullptr) {
    Post(ETSN_MM1UpMmsGetDone, 1, EOutOfMemory, r->owner);
    return;
  }
  s->owner = r->owner;
  const uint32_t status = DeviceGetRequest(r->handle, r->url);
  if (status != 0) {
    Post(ETSN_MM1UpMmsGetDone, 1, status, r->owner);
    TKSessionDestructor(s);
    return;
  }
  // Until here the session sits under its arena id. The transport's callbacks know only the
  // handle, so without this change of key Find would miss the session and every report for it
  // would be ignored.
  M4_SetObjectRef(ptkSessionObjects, key, s, *r->handle);
  s->key = *r->handle;
  Post(ETSN_MM1UpMmsGetDone, 1, 0, r->owner);
}

void ProcessUPMmsPostStart(TkPostStartRequest* r) {
  uint32_t key = 0;
  TKSession* s = TKSessionConstructor(&key);
  if (s == nullptr) {
    Post(ETSN_MM1UpMmsPostStartDone, 1, EOutOfMemory, r->owner);
    return;
  }
  s->pduSize = r->pduSize;
  s->owner = r->owner;
  const uint32_t status = DevicePostRequest(r->handle, r->serverUrl, r->contentTypeName, r->pduSize);
  if (status != 0) {
    Post(ETSN_MM1UpMmsPostStartDone, 1, status, r->owner);
    TKSessionDestructor(s);
    return;
  }
  M4_SetObjectRef(ptkSessionObjects, key, s, *r->handle);
  s->key = *r->handle;
  DAL_ClientProcessMessage(ETSN_MM1UpMmsPostStartDone, 1, 0, r->owner);
}

void ProcessUPMmsPostCancel(TkCancelRequest* r) {
  TKSession* s = Find(r->handle);
  if (s == nullptr) {
    // An unknown handle means the transfer has already ended, or never got a session, and the
    // canceller is told so with ETransactionCancelled.
    Post(ETSN_MM1MmsPostCancelDone, 1, ETransactionCancelled, r->done);
  } else {
    DeviceCancelRequest(r->handle);
    TKSessionDestructor(s);
    Post(ETSN_MM1MmsPostCancelDone, 1, 0, r->done);
  }
  // The cancel request is freed here on both paths; the GET and POST handlers leave their request
  // records alone.
  MMS_MemMgr_Deallocate(r);
}

}  // namespace

int M4_InterfaceInitialise() {
  defaultHandle.complete = DefaultComplete;
  // The arena must exist before the callbacks are installed, since each lookup goes through it. A
  // result of 1 means it could not be made, and then no callback is installed.
  ptkSessionObjects = M4_InitialiseObjectArena();
  if (ptkSessionObjects == nullptr) return 1;
  MmsToolkitCalls calls;
  calls.HandlePushMsg = M4_MmsHandlePushMsg;
  calls.HandleMsgStart = M4_MmsHandleMsgStart;
  calls.HandleMsgData = M4_MmsHandleMsgData;
  calls.HandleMsgEnd = M4_MmsHandleMsgEnd;
  calls.RequestPostData = M4_MmsRequestPostData;
  mms_InstallToolkitCalls(calls);
  return 0;
}

void M4_InterfaceUninitialise() {
  if (ptkSessionObjects == nullptr) return;
  // Each pass must shorten the list or the loop would not end: TKSessionDestructor takes its
  // holder out of the arena, and a holder without an object is removed by hand.
  while (ptkSessionObjects->first != nullptr) {
    auto* s = static_cast<TKSession*>(ptkSessionObjects->first->object);
    if (s == nullptr) {
      M4_RemoveObject(ptkSessionObjects, ptkSessionObjects->first->id);
      continue;
    }
    TKSessionDestructor(s);
  }
  if (ptkSessionObjects->release != nullptr) {
    ptkSessionObjects->release(ptkSessionObjects);
  } else {
    MMS_MemMgr_Deallocate(ptkSessionObjects);
  }
  ptkSessionObjects = nullptr;
}

void m4_BindEngineLayer(MmsEngineLayers* layers) {
  if (layers == nullptr) return;
  layers->m4_start = M4_InterfaceInitialise;
  layers->m4_stop = M4_InterfaceUninitialise;
  layers->tk_handler = TKInterface_EvtHandler;
}

int TKInterface_EvtHandler(uint32_t event, uint16_t, DalValue value, void* data) {
  switch (event) {
    case ETSN_MM1UPMmsPostStart:
      ProcessUPMmsPostStart(reinterpret_cast<TkPostStartRequest*>(value));
      return 0;
    case ETSN_MM1UPMmsGet:
      ProcessUPMmsGet(reinterpret_cast<TkGetRequest*>(value));
      return 0;
    case ETSN_MM1UPMmsPostCancel:
      ProcessUPMmsPostCancel(reinterpret_cast<TkCancelRequest*>(value));
      return 0;
    case ETSN_OpError:
      mms_DeviceOps().DevicePostError(0, static_cast<int>(value));
      return 0;
    default:
      // An event with no case here has its `data` freed, except for defaultHandle, which is a
      // static object and not heap memory.
      if (data != &defaultHandle) MMS_MemMgr_Deallocate(data);
      return static_cast<int>(EInvalidArgument);
  }
}

TKSession* TKSessionConstructor(uint32_t* key) {
  if (ptkSessionObjects == nullptr) return nullptr;
  auto* s = static_cast<TKSession*>(MMS_MemMgr_Callocate(1, sizeof(TKSession)));
  if (s == nullptr) return nullptr;
  // The start, post and end records are allocated with the session, so reporting the start or end
  // of a message later cannot fail for lack of memory.
  s->start = static_cast<TkStatusRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkStatusRecord)));
  s->postData = static_cast<TkPostDataRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkPostDataRecord)));
  s->end = static_cast<TkStatusRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkStatusRecord)));
  const int32_t id = s->start == nullptr || s->postData == nullptr || s->end == nullptr
                         ? -1
                         : M4_InsertObject(ptkSessionObjects, s);
  // An id of -1 stands for both a failed record allocation and a failed insertion, so one cleanup
  // serves both and nothing stays in the arena.
  if (id == -1) {
    MMS_MemMgr_Deallocate(s->start);
    MMS_MemMgr_Deallocate(s->postData);
    MMS_MemMgr_Deallocate(s->end);
    MMS_MemMgr_Deallocate(s);
    return nullptr;
  }
  s->key = static_cast<uint32_t>(id);
  if (key != nullptr) *key = s->key;
  return s;
}

void TKSessionDestructor(TKSession* s) {
  if (s == nullptr) return;
  if (ptkSessionObjects != nullptr) {
    // The holder is searched by object pointer and not by key, so this works both before and after
    // the session has moved to the transport's handle.
    for (ObjectHolder* h = ptkSessionObjects->first; h != nullptr; h = h->next) {
      if (h->object == s) {
        M4_RemoveObject(ptkSessionObjects, h->id);
        break;
      }
    }
  }
  MMS_MemMgr_Deallocate(s->start);
  MMS_MemMgr_Deallocate(s->postData);
  MMS_MemMgr_Deallocate(s->end);
  MMS_MemMgr_Deallocate(s);
}

int M4_MmsHandlePushMsg(const uint8_t* bytes, uint32_t length) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (bytes == nullptr) return 0;
  auto* push = static_cast<TkPushRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkPushRecord)));
  // An empty push still asks for one byte, so a null result can only mean that memory ran out.
  auto* copy = static_cast<uint8_t*>(MMS_MemMgr_Allocate(length == 0 ? 1 : length));
  if (push == nullptr || copy == nullptr) {
    MMS_MemMgr_Deallocate(push);
    MMS_MemMgr_Deallocate(copy);
    // The module number goes above bit 22 and the error below it: 7 << 22 is 29360128, and with
    // 902 the value is 29361030. The ETSN_OpError case of TKInterface_EvtHandler passes it to
    // DevicePostError.
    Post(ETSN_OpError, 1, kTkModule << 22 | EWAPRequestFail, &defaultHandle);
    return 0;
  }
  std::memcpy(copy, bytes, length);
  *push = TkPushRecord{copy, length};
  Post(ETSN_MM1HandlePushMsg, 2, reinterpret_cast<DalValue>(push), &defaultHandle);
  return 1;
}

int M4_MmsHandleMsgStart(uint32_t handle, uint32_t status) {
  TKSession* s = Find(handle);
  if (s == nullptr) return 0;
  const uint32_t maximum = mms_DeviceOps().DeviceMaxReceivedMMSMessageSize();
  // The session starts zeroed, so `maximum` is 0 until this report, and any data arriving earlier
  // would count as past the limit.
  s->maximum = maximum == 0 ? kMmsMaxReceivedMessage : maximum;
  TkStatusRecord* start = s->start;
  // The posted record no longer belongs to the session; clearing the pointer keeps the destructor
  // from freeing it while the event is under way. A second start report finds null and posts
  // nothing.
  s->start = nullptr;
  if (start != nullptr) {
    *start = TkStatusRecord{handle, status};
    Post(ETSN_MM1HandleMessageStart, 1, reinterpret_cast<DalValue>(start), s->owner);
  }
  if (status != 0) TKSessionDestructor(s);
  return status == 0 ? 1 : 0;
}

int M4_MmsHandleMsgData(uint32_t handle, const uint8_t* bytes, uint32_t length) {
  TKSession* s = Find(handle);
  if (s == nullptr || bytes == nullptr || length == 0) return 0;
  // The count grows even for dropped pieces. With a maximum of 102400 and 100000 bytes received, a
  // piece of 3000 makes 103000 and is dropped whole, yet the transport gets 1 as for a copied
  // piece.
  s->received += length;
  // Past the maximum, this piece and every later one are dropped.
  if (s->received > s->maximum) return 1;
  auto* record = static_cast<TkDataRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkDataRecord)));
  int copied = 0;
  if (record != nullptr) {
    record->handle = handle;
    record->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(length));
    if (record->bytes != nullptr) {
      std::memcpy(record->bytes, bytes, length);
      record->length = length;
      copied = 1;
    } else {
      // The record is still posted, with `failed` set and a length of 0, so the owner learns that
      // a piece is missing.
      record->failed = 1;
    }
  }
  Post(ETSN_MM1HandleMessageData, 1, reinterpret_cast<DalValue>(record), s->owner);
  return copied;
}

int M4_MmsHandleMsgEnd(uint32_t handle, uint32_t status) {
  TKSession* s = Find(handle);
  if (s == nullptr) return 0;
  // A response cut at the maximum is no whole message: it fails.
  if (status == 0 && s->maximum != 0 && s->received > s->maximum) status = EOutOfMemory;
  TkStatusRecord* end = s->end;
  // Ownership passes to the event as with the start record, so the destructor call below does not
  // free it.
  s->end = nullptr;
  if (end != nullptr) {
    *end = TkStatusRecord{handle, status};
    Post(ETSN_MM1HandleMessageEnd, 1, reinterpret_cast<DalValue>(end), s->owner);
  }
  TKSessionDestructor(s);
  return 1;
}

uint32_t M4_MmsRequestPostData(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t offset) {
  TKSession* s = Find(handle);
  if (s == nullptr) return 0;
  // A null buffer asks only for the total size of the message to send; the owner is not called.
  if (buffer == nullptr) return s->pduSize;
  *s->postData = TkPostDataRecord{handle, buffer, size, offset};
  // The owner must fill the buffer and set `size` in the record before this call returns, as the
  // result is read from it right after. For a buffer of 512 bytes, a size of 300 returns 300 and a
  // size of 600 is cut to 512.
  DAL_ClientProcessMessage(ETSN_MM1RequestPostData, 1, reinterpret_cast<DalValue>(s->postData), s->owner);
  return s->postData->size > size ? size : s->postData->size;
}
