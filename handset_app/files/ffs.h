// The flash file API: synchronous file calls on the handset's file tree,
// with an ffs result code instead of errno; the file-name table, the
// whole-file functions and the MMS clean-up. Paths are handset paths.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>

// ffs result codes.
constexpr int kFfsOk = 0;
constexpr int kFfsExists = 14;
constexpr int kFfsFailed = 21;

// Mode flags of ffsOpenFile and ffsCreateFile.
constexpr uint32_t kFfsOpenWrite = 0x4;
constexpr uint32_t kFfsCreateExclusive = 0x1;

// Entry types of the status record.
constexpr uint8_t kFfsTypeFile = 1;
constexpr uint8_t kFfsTypeOther = 2;

struct FfsStat {
  uint8_t type;
  uint8_t name_sum;  // the byte sum of the name as given, modulo 256
  uint32_t reserved;
  uint32_t mode;
  uint32_t mtime;
  uint32_t size;
};

constexpr size_t kFfsDirNameSize = 44;  // at most 43 bytes and the zero

struct FfsDirEntry {
  FfsStat stat;
  char name[kFfsDirNameSize];
};

struct FfsVolInfo {
  uint32_t total_blocks;
  uint32_t block_size;
  uint32_t free_blocks;
  uint32_t used_blocks;
  uint32_t open_files;
};

// Rows of the file-name table.
constexpr unsigned kFfsFileNameRows = 148;
constexpr unsigned kFfsSmsStoreRow = 145;
extern const char* const kFfsFileNames[kFfsFileNameRows];

// The path of a row of the file-name table, null past its end (process
// names come from RtkProcessName).
const char* ffsFileNameOfRow(unsigned row);

constexpr unsigned kTfsDirCount = 31;

extern "C" {

extern const char* const TFS3FsDirs[kTfsDirCount];

int ffsOpenFile(int* handle, const char* path, uint32_t mode);
int ffsCreateFile(int* handle, const char* path, uint32_t mode);
int ffsCloseFile(int handle);
int ffsReadFile(int handle, void* buffer, uint32_t size, uint32_t* count);
int ffsWriteFile(int handle, const void* data, uint32_t length);
int ffsRemoveFile(const char* path);
int ffsGetFileSize(const char* path, uint32_t* size);
// Writes the bytes beside the file and renames them over it, with the
// mode's permission bits: the old contents stay until the new are whole.
int ffsReplaceFile(const char* path, const void* data, uint32_t length, uint32_t mode);
int ffsReadStat(const char* path, FfsStat* stat);
int ffsChangeFileAttr(const char* path, uint32_t mode);
int ffsOpenDir(DIR** dir, const char* path);
int ffsReadDir(DIR* dir, FfsDirEntry* entry);
int ffsRewindDir(DIR* dir);
int ffsCloseDir(DIR* dir);
int ffsGetNumOfFiles(DIR* dir);
void ffsSyncVol(void);
int ffsGetVolInfo(const char* volume, FfsVolInfo* info);

int tfs_DeleteMmsFiles(void);
int tfs_DeleteMmsVoiceFiles(void);
int tfs_DeleteMmsImageFiles(void);
int tfs_DeleteMmsSoundFiles(void);

}  // extern "C"

// origin 0 start, 1 current, 2 end; *position the new offset from the start.
int ffsSeekFile(int handle, int origin, int32_t offset, uint32_t* position);

// Read or write the whole file of a row of the file-name table; failures
// are printed.
void ffsLoadNamedFile(unsigned row, void* buffer, uint32_t size);
void ffsSaveNamedFile(unsigned row, const void* data, uint32_t length);

// Files opened and not yet closed through this API.
int ffsOpenFileCount();
