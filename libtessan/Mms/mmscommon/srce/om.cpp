#include "libtessan/Mms/mmscommon/srce/om.h"

#include <cstring>

#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr uint8_t kTraceMms = 42;

OmState* s_OmState = nullptr;

OmObjectInfo* Find(int32_t id) {
  if (s_OmState == nullptr) return nullptr;
  for (OmObjectInfo* o = s_OmState->first; o != nullptr; o = o->next) {
    if (o->id == id) return o;
  }
  return nullptr;
}

bool SameName(const uint16_t* a, const uint16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

}  // namespace

uint32_t OM_Initialise() {
  if (s_OmState != nullptr) return EInvalidState;
  s_OmState = static_cast<OmState*>(MMS_MemMgr_Callocate(1, sizeof(OmState)));
  if (s_OmState == nullptr) return EOutOfMemory;
  s_OmState->nextId = kOmFirstId;
  return ENoError;
}

uint32_t OM_Closedown() {
  if (s_OmState == nullptr) return ENotActive;
  for (OmObjectInfo* o = s_OmState->first; o != nullptr;) {
    OmObjectInfo* next = o->next;
    MMS_MemMgr_Deallocate(o);
    o = next;
  }
  MMS_MemMgr_Deallocate(s_OmState);
  s_OmState = nullptr;
  return ENoError;
}

uint32_t EV_InsertObjectByName(uint32_t directoryId, const uint16_t* name) {
  if (s_OmState == nullptr) return ENotActive;
  uint32_t units = 0;
  while (name != nullptr && units < kNfsNameUnits && name[units] != 0) ++units;
  if (name == nullptr || units >= kNfsNameUnits) return EBadArgument;
  OmObjectInfo* found = nullptr;
  for (OmObjectInfo* o = s_OmState->first; o != nullptr && found == nullptr; o = o->next) {
    if (o->directoryId == directoryId && SameName(o->name, name)) found = o;
  }
  if (found == nullptr) {
    found = static_cast<OmObjectInfo*>(MMS_MemMgr_Callocate(1, sizeof(OmObjectInfo)));
    if (found == nullptr) return EOutOfMemory;
    found->directoryId = directoryId;
    std::memcpy(found->name, name, units * 2U);
    found->id = s_OmState->nextId++;
    found->prev = s_OmState->last;
    if (s_OmState->last != nullptr) s_OmState->last->next = found; else s_OmState->first = found;
    s_OmState->last = found;
  }
  upv2_1SpvTrace(kTraceMms, "EV_InsertObjectByName() aDirectoryId=%d , pObjInfo=0x%x", static_cast<int>(directoryId),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(found)));
  return static_cast<uint32_t>(
      MMS_POST_EVENT(ETSN_InsertObject, 0, static_cast<DalValue>(static_cast<uint32_t>(found->id)), nullptr));
}

uint32_t OM_GetAttrib(int32_t id, OmObjectAttrib** out) {
  upv2_1SpvTrace(kTraceMms, "OM_GetAttrib() aId=%d", static_cast<int>(id));
  if (out == nullptr) return EBadArgument;
  *out = nullptr;
  const OmObjectInfo* o = Find(id);
  if (o == nullptr) return EIdNotFound;
  return DeviceOM_GetAttribByName(o->directoryId, o->name, id, out);
}

uint32_t OM_RetrieveObject(OmObjectItem** out, int32_t id) {
  upv2_1SpvTrace(kTraceMms, "OM_RetrieveObject() aId=%d", static_cast<int>(id));
  if (out == nullptr) return EBadArgument;
  *out = nullptr;
  const OmObjectInfo* o = Find(id);
  const uint32_t r = o == nullptr ? EIdNotFound : DeviceOM_RetrieveObjectByName(o->directoryId, o->name, out);
  upv2_1SpvTrace(kTraceMms, "OM_RetrieveObject() retStatus=%d", static_cast<int>(r));
  return r;
}

uint32_t OM_StoreObjectAsync(EngineRequest*, void*, void*, void*) { return ENoError; }
uint32_t OM_ListObjectsByParam(void*, uint32_t) { return EObjectNotFound; }
uint32_t OM_DeleteObjectAsync(EngineRequest*, int32_t) { return EObjectNotFound; }
uint32_t OM_RetrieveEMSPredefinedObject(void*, uint32_t) { return EObjectNotFound; }

OmObjectInfo* OM_GetFileInfo(int32_t id) { return Find(id); }
