#include "libtessan/Mms/mmscommon/srce/mms_files.h"

#include <cstdio>
#include <cstring>

#include "handset_app/din/watchdog.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"

namespace {

constexpr uint8_t kTraceMedia = 44;

constexpr uint16_t kTfsOfId[kMmsDirectoryIds + 1] = {0,  11, 12, 13, 14, 15, 16, 17, 18, 19, 21,
                                                     22, 20, 23, 24, 25, 26, 27, 28, 10, 29, 30};

uint32_t Record(int status) {
  s_MmsInfo.gv_mmsmedia_Status = status;
  return mms_EngineResultOf(status);
}

struct NfsFileList {
  NfsFileInfo* first;
  NfsFileInfo* last;
};
NfsFileList* g_files = nullptr;

NfsFileInfo* Find(int32_t key) {
  for (NfsFileInfo* f = g_files == nullptr ? nullptr : g_files->first; f != nullptr; f = f->next) {
    if (f->key == key) return f;
  }
  return nullptr;
}

// The file's name: the key's decimal text, or for key 0 the caller's name
// ("Untitled" without one).
void NameOf(int32_t key, const uint16_t* name, uint16_t* out) {
  if (key != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(key));
    size_t k = 0;
    for (; digits[k] != '\0'; ++k) out[k] = static_cast<uint8_t>(digits[k]);
    out[k] = 0;
    return;
  }
  if (name == nullptr) {
    const char* untitled = "Untitled";
    size_t k = 0;
    for (; untitled[k] != '\0'; ++k) out[k] = static_cast<uint8_t>(untitled[k]);
    out[k] = 0;
    return;
  }
  size_t k = 0;
  for (; k + 1 < kNfsNameUnits && name[k] != 0; ++k) out[k] = name[k];
  out[k] = 0;
}

void Unlink(NfsFileInfo* f) {
  if (f->prev != nullptr) f->prev->next = f->next; else g_files->first = f->next;
  if (f->next != nullptr) f->next->prev = f->prev; else g_files->last = f->prev;
}

void Release(NfsFileInfo* f) {
  Unlink(f);
  if (f->data != nullptr) {
    RtkReleaseMemory(f->data);
  } else {
    upv2_1SpvTrace(kTraceMedia, "Illegal state in DeleteFileInfo");
  }
  RtkReleaseMemory(f);
}

NfsFileInfo* Add(int32_t key, uint32_t directoryId, const uint16_t* name, uint32_t mode, uint32_t size,
                 uint32_t capacity) {
  auto* f = static_cast<NfsFileInfo*>(RtkGetDynMemory(sizeof(NfsFileInfo)));
  if (f == nullptr) return nullptr;
  std::memset(f, 0, sizeof *f);
  const uint32_t room = capacity > size ? capacity : size;
  if (room > 0) {
    f->data = static_cast<uint8_t*>(RtkGetDynMemory(room));
    if (f->data == nullptr) {
      RtkReleaseMemory(f);
      return nullptr;
    }
    std::memset(f->data, 0, room);
  }
  f->key = key;
  f->directoryId = directoryId;
  std::memcpy(f->name, name, sizeof f->name);
  f->mode = mode;
  f->size = size;
  f->capacity = room;
  f->position = f->data == nullptr ? nullptr : (mode == kNfsAppend ? f->data + size : f->data);
  f->prev = g_files->last;
  if (g_files->last != nullptr) g_files->last->next = f; else g_files->first = f;
  g_files->last = f;
  return f;
}

}  // namespace

uint16_t mms_TfsDirOf(uint32_t directoryId) { return directoryId <= kMmsDirectoryIds ? kTfsOfId[directoryId] : 0; }

uint32_t mms_EngineResultOf(int s) {
  switch (s) {
    case 0: return ENoError;
    case 7: return EOutOfMemory;
    case 10: case 18: case 19: return EStorageFull;
    case 11: return EFileNotFound;
    case 20: return EFSCorrupt;
    default: return EInvalidArgument;
  }
}

uint32_t FFS_ReadFile(uint32_t directoryId, const uint16_t* name, void* buffer, uint32_t size) {
  const uint16_t dir = mms_TfsDirOf(directoryId);
  upv2_1SpvTrace(kTraceMedia, "FFS_ReadFile() aDirectory=%d, vl_ApplicationId=%d", static_cast<int>(directoryId), dir);
  const int s = mmscommon0_1TFSReadFile(dir, name, buffer, size, size + 1);
  const uint32_t r = Record(s);
  upv2_1SpvTrace(kTraceMedia, "FFS_ReadFile() => aSize=%d, eResult=%d , s_MmsInfo.gv_mmsmedia_Status=%d",
                 static_cast<int>(size), static_cast<int>(r), s);
  return r;
}

uint32_t FFS_CreateFile(uint32_t directoryId, const uint16_t* name, const void* data, uint32_t length) {
  return Record(mmscommon0_0TFSCreateFile(mms_TfsDirOf(directoryId), name, data, length));
}

uint32_t FFS_ModifyFile(uint32_t directoryId, const uint16_t* name, const void* data, uint32_t length) {
  return Record(mmscommon0_2TFSModifyFile(mms_TfsDirOf(directoryId), name, data, length));
}

uint32_t FFS_GetFreeFileSpace(uint32_t* size) { return Record(mmscommon0_8TFSGetFreeSize(size)); }

uint32_t FFS_DeleteFile(uint32_t directoryId, const uint16_t* name) {
  const uint32_t r = Record(mmscommon0_3TFSDeleteFile(mms_TfsDirOf(directoryId), name));
  din2_29StartWDTTimer();
  return r;
}

uint32_t FFS_GetFileSize(uint32_t directoryId, const uint16_t* name, uint32_t* size) {
  return Record(mmscommon0_7TFSGetFileSize(mms_TfsDirOf(directoryId), name, size));
}

uint32_t FFS_MoveFile(uint32_t oldDirectoryId, uint32_t newDirectoryId, const uint16_t* oldName,
                      const uint16_t* newName) {
  return Record(
      mmscommon0_4TFSRenameFile(mms_TfsDirOf(oldDirectoryId), mms_TfsDirOf(newDirectoryId), oldName, newName, 1));
}

uint32_t InitialiseFileSystem() {
  if (g_files != nullptr) return ENoError;
  g_files = static_cast<NfsFileList*>(RtkGetDynMemory(sizeof(NfsFileList)));
  if (g_files == nullptr) return EOutOfMemory;
  *g_files = NfsFileList{};
  return ENoError;
}

uint32_t NFS_OpenFile(int32_t key, uint32_t directoryId, const uint16_t* name, uint32_t mode, NfsFileInfo** record,
                      uint32_t capacity) {
  if (InitialiseFileSystem() != ENoError) return EOutOfMemory;
  if (NfsFileInfo* open = Find(key); open != nullptr) {
    open->mode = mode;
    if (record != nullptr) *record = open;
    return ENoError;
  }
  uint16_t file[kNfsNameUnits];
  NameOf(key, name, file);
  uint32_t size = 0;
  const uint32_t found = FFS_GetFileSize(directoryId, file, &size);
  NfsFileInfo* f = nullptr;
  if (found != ENoError) {
    if (mode != kNfsWrite && mode != kNfsAppend) return EInvalidArgument;
    f = Add(key, directoryId, file, mode, 0, capacity);
    if (f == nullptr) return EOutOfMemory;
    f->createOnClose = 1;
    f->dirty = 1;
  } else {
    if (mode == kNfsWrite) size = 0;
    f = Add(key, directoryId, file, mode, size, capacity);
    if (f == nullptr) return EOutOfMemory;
    if (size > 0) {
      const uint32_t r = FFS_ReadFile(directoryId, file, f->data, size);
      if (r != ENoError) {
        Release(f);
        return r;
      }
    }
  }
  if (record != nullptr) *record = f;
  return ENoError;
}

uint32_t NFS_CloseFileHandle(NfsFileInfo* f) {
  if (f == nullptr || g_files == nullptr) return EIdNotFound;
  uint32_t r = ENoError;
  if (f->mode != kNfsRead && f->dirty != 0) {
    r = f->createOnClose != 0 ? FFS_CreateFile(f->directoryId, f->name, f->data, f->size)
                              : FFS_ModifyFile(f->directoryId, f->name, f->data, f->size);
  }
  Release(f);
  return r;
}

uint32_t NFS_CloseFile(int32_t key) { return NFS_CloseFileHandle(Find(key)); }

uint32_t NFS_CloseFileAsync(EngineRequest* request, int32_t key) {
  const uint32_t r = NFS_CloseFile(key);
  upv2_1SpvTrace(kTraceMedia, "NFS_CloseFileAsync()");
  MMS_POST_EVENT(ETSN_FileOpDone, 1, r, request);
  return ENoError;
}

uint32_t NFS_ReadFileByHandle(NfsFileInfo* f, void* buffer, uint32_t length, uint32_t* count) {
  din2_29StartWDTTimer();
  if (buffer == nullptr || count == nullptr) return EBadArgument;
  *count = 0;
  if (f == nullptr) return EIdNotFound;
  if (f->mode == kNfsWrite || f->mode == kNfsAppend) return EFSOpenModeDiffer;
  const uint32_t at = f->data == nullptr ? 0 : static_cast<uint32_t>(f->position - f->data);
  const uint32_t left = at < f->size ? f->size - at : 0;
  const uint32_t n = left < length ? left : length;
  if (n > 0) {
    std::memcpy(buffer, f->position, n);
    f->position += n;
  }
  *count = n;
  return n < length ? EFSEndOfFile : ENoError;
}

uint32_t NFS_ReadFile(int32_t key, void* buffer, uint32_t length, uint32_t* count) {
  return NFS_ReadFileByHandle(Find(key), buffer, length, count);
}

uint32_t NFS_WriteFile(int32_t key, const void* data, uint32_t length, uint32_t* count) {
  if (data == nullptr || count == nullptr) return EBadArgument;
  *count = 0;
  NfsFileInfo* f = Find(key);
  if (f == nullptr) return EIdNotFound;
  if (f->mode == kNfsRead) return EFSOpenModeDiffer;
  if (f->data == nullptr) {
    f->data = static_cast<uint8_t*>(RtkGetDynMemory(length == 0 ? 1 : length));
    if (f->data == nullptr) return EOutOfMemory;
    f->capacity = length;
    f->position = f->data;
  }
  f->dirty = 1;
  const uint32_t at = static_cast<uint32_t>(f->position - f->data);
  if (at > f->capacity || f->capacity - at < length) return EOutOfMemory;
  std::memcpy(f->position, data, length);
  f->position += length;
  if (at + length > f->size) f->size = at + length;
  *count = length;
  return ENoError;
}

// A position past the size is refused.
uint32_t NFS_SetActivePos(int32_t key, uint32_t position) {
  NfsFileInfo* f = Find(key);
  if (f == nullptr) return EIdNotFound;
  if (position > f->size || f->data == nullptr) return position == 0 ? ENoError : EBadArgument;
  f->position = f->data + position;
  return ENoError;
}

uint32_t NFS_GetActivePos(int32_t key, uint32_t* position) {
  NfsFileInfo* f = Find(key);
  if (f == nullptr) return EIdNotFound;
  if (position != nullptr) *position = f->data == nullptr ? 0 : static_cast<uint32_t>(f->position - f->data);
  return ENoError;
}

uint32_t NFS_GetFileSize(int32_t key, uint32_t directoryId, const uint16_t* name, uint32_t* size) {
  if (NfsFileInfo* f = Find(key); f != nullptr) {
    if (size != nullptr) *size = f->size;
    return ENoError;
  }
  uint16_t file[kNfsNameUnits];
  NameOf(key, name, file);
  return FFS_GetFileSize(directoryId, file, size);
}

uint32_t NFS_DeleteFile(int32_t key, uint32_t directoryId, const uint16_t* name) {
  if (Find(key) != nullptr) return EFSAlreadyOpen;
  uint16_t file[kNfsNameUnits];
  NameOf(key, name, file);
  return FFS_DeleteFile(directoryId, file);
}

uint32_t NFS_MoveFile(int32_t key, uint32_t oldDirectoryId, uint32_t newDirectoryId) {
  if (Find(key) != nullptr) return EFSAlreadyOpen;
  uint16_t file[kNfsNameUnits];
  NameOf(key, nullptr, file);
  return FFS_MoveFile(oldDirectoryId, newDirectoryId, file, file);
}

uint32_t NFS_GetFreeFileSpace(uint32_t* size) {
  if (size == nullptr) return EBadArgument;
  return FFS_GetFreeFileSpace(size);
}
