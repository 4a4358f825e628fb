#include "libtessan/Mms/mmscommon/srce/omwrapper.h"

#include <cstring>

#include "handset_app/trace/trace.h"
#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr uint8_t kTraceMms = 42;
constexpr uint32_t kNarrowedName = 44;

}  // namespace

uint32_t DeviceOM_GetAttribByName(uint32_t directoryId, const uint16_t* name, int32_t id, OmObjectAttrib** out) {
  *out = nullptr;
  uint32_t size = 0;
  uint32_t r = FFS_GetFileSize(directoryId, name, &size);
  if (r == ENoError) {
    auto* a = static_cast<OmObjectAttrib*>(MMS_MemMgr_Callocate(1, sizeof(OmObjectAttrib)));
    const uint32_t units = MMS_GetStringChars(name);
    char narrow[kNarrowedName + 1] = {};
    MMS_ConvertUcs2To8BitString(name, units < kNarrowedName ? units : kNarrowedName, narrow);
    if (a != nullptr && units > 0) a->name = MMS_CreateCopyString(name);
    if (a == nullptr || (units > 0 && a->name == nullptr)) {
      MMS_MemMgr_Deallocate(a);
      r = EOutOfMemory;
    } else {
      a->release = FreeObjectAttrib;
      a->id = id;
      a->type = GetObjectFileType(narrow);
      a->size = size;
      a->nameLength = static_cast<uint8_t>(units > 0xFF ? 0xFF : units);
      *out = a;
    }
  }
  upv2_1SpvTrace(kTraceMms, "DeviceOM_GetAttribByName() retStatus=%d", static_cast<int>(r));
  return r;
}

uint32_t DeviceOM_RetrieveObjectByName(uint32_t directoryId, const uint16_t* name, OmObjectItem** out) {
  *out = nullptr;
  uint32_t size = 0;
  uint32_t r = FFS_GetFileSize(directoryId, name, &size);
  if (r == ENoError) {
    auto* item = static_cast<OmObjectItem*>(MMS_MemMgr_Callocate(1, sizeof(OmObjectItem)));
    if (item != nullptr) item->release = FreeObjectItem;
    if (item != nullptr && size > 0) item->data = static_cast<uint8_t*>(MMS_MemMgr_Allocate(size));
    if (item == nullptr || (size > 0 && item->data == nullptr)) {
      r = EOutOfMemory;
    } else {
      item->size = size;
      if (size > 0) r = FFS_ReadFile(directoryId, name, item->data, size);
    }
    if (r == ENoError) {
      *out = item;
    } else if (item != nullptr) {
      FreeObjectItem(item);
    }
  }
  upv2_1SpvTrace(kTraceMms, "DeviceOM_RetrieveObjectByName() retStatus=%d", static_cast<int>(r));
  return r;
}

void FreeObjectAttrib(void* record) {
  if (record == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* a = static_cast<OmObjectAttrib*>(record);
  MMS_MemMgr_Deallocate(a->name);
  MMS_MemMgr_Deallocate(a);
}

void FreeObjectItem(void* record) {
  if (record == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* item = static_cast<OmObjectItem*>(record);
  MMS_MemMgr_Deallocate(item->data);
  MMS_MemMgr_Deallocate(item);
}

uint32_t GetObjectFileType(const char* name) {
  uint32_t type = 0;
  const char* dot = name == nullptr ? nullptr : std::strrchr(name, '.');
  if (dot != nullptr) {
    const char* ext = dot + 1;
    for (size_t k = 0; k < kObjectTypeRows; ++k) {
      const ObjectTypeRow& row = ObjectTypeTable[k];
      for (const char* e : {row.first, row.second}) {
        if (e != nullptr && mms_DeviceOps().mms3_201StriCmp(ext, e) == 0) type = row.type;
      }
    }
  }
  upv2_1SpvTrace(kTraceMms, "vl_ObjType =%d", static_cast<int>(type));
  return type;
}

void GetFileExtName(uint32_t type, char* out) {
  for (size_t k = 0; k < kObjectTypeRows; ++k) {
    const ObjectTypeRow& row = ObjectTypeTable[k];
    if (row.type != type) continue;
    if (row.first != nullptr && out != nullptr) {
      std::strcpy(out, row.first);
      upv2_1SpvTrace(kTraceMms, "File ext name : %s", out);
    }
    return;
  }
}
