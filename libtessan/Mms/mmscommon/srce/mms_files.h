// The engine's file adapter: the FFS layer maps engine directory ids to
// TFS3FsDirs and file statuses to engine results; the NFS layer gives
// handles on files held whole in memory, keyed by number, written back to
// flash at close.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"

// Engine results of the file adapter.
inline constexpr uint32_t EFSCorrupt = 32;
inline constexpr uint32_t EStorageFull = 43;
inline constexpr uint32_t EIdNotFound = 728;
inline constexpr uint32_t EFSOpenModeDiffer = 730;
inline constexpr uint32_t EFSAlreadyOpen = 731;
inline constexpr uint32_t EFSEndOfFile = 732;

inline constexpr uint32_t kMmsDirectoryIds = 21;
// The TFS3FsDirs row of an engine directory id (1 to 21); 0 for another.
uint16_t mms_TfsDirOf(uint32_t directoryId);
uint32_t mms_EngineResultOf(int fileStatus);

uint32_t FFS_ReadFile(uint32_t directoryId, const uint16_t* name, void* buffer, uint32_t size);
uint32_t FFS_CreateFile(uint32_t directoryId, const uint16_t* name, const void* data, uint32_t length);
uint32_t FFS_ModifyFile(uint32_t directoryId, const uint16_t* name, const void* data, uint32_t length);
uint32_t FFS_GetFreeFileSpace(uint32_t* size);
uint32_t FFS_DeleteFile(uint32_t directoryId, const uint16_t* name);
uint32_t FFS_GetFileSize(uint32_t directoryId, const uint16_t* name, uint32_t* size);
uint32_t FFS_MoveFile(uint32_t oldDirectoryId, uint32_t newDirectoryId, const uint16_t* oldName,
                      const uint16_t* newName);

// Open modes.
inline constexpr uint32_t kNfsRead = 0;
inline constexpr uint32_t kNfsWrite = 1;       // truncates or creates
inline constexpr uint32_t kNfsReadWrite = 2;   // an existing file
inline constexpr uint32_t kNfsAppend = 3;      // from the end; creates
inline constexpr uint32_t kNfsNameUnits = 44;

struct NfsFileInfo {
  int32_t key;
  uint32_t directoryId;
  uint16_t name[kNfsNameUnits];
  uint8_t* data;
  uint8_t* position;
  uint32_t mode;
  uint8_t createOnClose;
  uint32_t size;
  uint32_t capacity;
  uint8_t dirty;
  NfsFileInfo* next;
  NfsFileInfo* prev;
};

uint32_t InitialiseFileSystem();
uint32_t NFS_OpenFile(int32_t key, uint32_t directoryId, const uint16_t* name, uint32_t mode, NfsFileInfo** record,
                      uint32_t capacity);
uint32_t NFS_CloseFile(int32_t key);
uint32_t NFS_CloseFileHandle(NfsFileInfo* record);
uint32_t NFS_CloseFileAsync(EngineRequest* request, int32_t key);
uint32_t NFS_ReadFile(int32_t key, void* buffer, uint32_t length, uint32_t* count);
uint32_t NFS_ReadFileByHandle(NfsFileInfo* record, void* buffer, uint32_t length, uint32_t* count);
uint32_t NFS_WriteFile(int32_t key, const void* data, uint32_t length, uint32_t* count);
uint32_t NFS_SetActivePos(int32_t key, uint32_t position);
uint32_t NFS_GetActivePos(int32_t key, uint32_t* position);
uint32_t NFS_GetFileSize(int32_t key, uint32_t directoryId, const uint16_t* name, uint32_t* size);
uint32_t NFS_DeleteFile(int32_t key, uint32_t directoryId, const uint16_t* name);
uint32_t NFS_MoveFile(int32_t key, uint32_t oldDirectoryId, uint32_t newDirectoryId);
uint32_t NFS_GetFreeFileSpace(uint32_t* size);
