// The MMS file functions: files named by a directory of TFS3FsDirs and a
// UCS-2 name, over the flash file API, and the sorted in-memory listings of
// MMS directories that list screens read by position.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/files/ffs.h"

// Status codes, in the flash file API's numbering.
inline constexpr int kTfsSuccess = 0;
inline constexpr int kTfsMemoryError = 5;
inline constexpr int kTfsMemoryFull = 7;
inline constexpr int kTfsNotFound = 11;
inline constexpr int kTfsPermissionError = 13;
inline constexpr int kTfsFileExist = 14;
inline constexpr int kTfsInvalidPath = 15;
inline constexpr int kTfsError = 21;
inline constexpr int kTfsBufferFull = 22;
inline constexpr int kTfsErrorCodeCount = 24;
extern const char* const ga_TFSErrorCode[kTfsErrorCodeCount];

// The attribute word.
inline constexpr uint16_t kTfsAttrReadOnly = 0x100;
inline constexpr uint16_t kTfsAttrDrm = 0x400;
inline constexpr uint16_t kTfsAttrDefault = 0x180;

// The directories of the listings.
inline constexpr uint16_t kTfsDirMms = 10;
inline constexpr uint16_t kTfsDirInbox = 11;
inline constexpr uint16_t kTfsDirVoice = 16;
inline constexpr uint16_t kTfsDirMmsSound = 19;
inline constexpr uint16_t kTfsDirCameraImage = 21;
inline constexpr uint16_t kTfsDirAlbum1Image = 24;
inline constexpr uint16_t kTfsDirAlbum2Image = 27;

// Free space kept back from MMS, and the level at or below which MMS space
// counts as full.
inline constexpr uint32_t kMmsSpaceReserve = 0x80000;
inline constexpr uint32_t kMmsSpaceLow = 0x20000;

// The listing image: a 10-byte header (zero, count, total), then entries of a
// 44-byte name and a 32-bit size, big-endian.
inline constexpr uint32_t kDirListingHeader = 10;
inline constexpr uint32_t kDirListingEntry = 48;
inline constexpr uint32_t kDirListingName = 44;

struct MmsDirInfo {
  uint32_t totalSize;
  uint16_t fileCount;
  uint16_t directory;
  uint8_t* image;
  uint32_t reserved;
  uint32_t capacity;  // entries the image holds
};
extern MmsDirInfo gv_MmsDirInfo;
extern MmsDirInfo gv_MmsImageDirInfo;
extern MmsDirInfo gv_MmsSoundDirInfo;

// Written by the file calls of the MMI's and the MMS processes' tasks.
struct MmsInfo {
  std::atomic<int> gv_mmsmedia_Status{0};   // the raw status of the last file adapter call
  std::atomic<uint32_t> lastFileSize{0};    // mmscommon0_7TFSGetFileSize
  std::atomic<uint32_t> availableSpace{0};  // mmscommon0_8TFSGetFreeSize
  std::atomic<uint32_t> indexFileSize{0};   // the inbox's "1", seen by mmscommon0_37TFSGetDirSize
  std::atomic<uint32_t> fileCount{0};       // files counted by mmscommon0_37TFSGetDirSize
};
extern MmsInfo s_MmsInfo;
// The last file status read, one for each task.
extern thread_local FfsStat FileInfo;
extern FfsVolInfo VolInfo;
extern std::atomic<int> gv_TFSErrorStatus;

int mmscommon0_0TFSCreateFile(uint16_t dir, const uint16_t* name, const void* data, uint32_t length);
int mmscommon0_1TFSReadFile(uint16_t dir, const uint16_t* name, void* buffer, uint32_t length, uint32_t bufferSize);
int mmscommon0_2TFSModifyFile(uint16_t dir, const uint16_t* name, const void* data, uint32_t length);
int mmscommon0_3TFSDeleteFile(uint16_t dir, const uint16_t* name);
int mmscommon0_4TFSRenameFile(uint16_t sourceDir, uint16_t targetDir, const uint16_t* sourceName,
                              const uint16_t* targetName, uint8_t removeTarget);
int mmscommon0_5TFSGetFileStat(uint16_t dir, const uint16_t* name);
int mmscommon0_6TFSGetVolStat();
int mmscommon0_7TFSGetFileSize(uint16_t dir, const uint16_t* name, uint32_t* size);
int mmscommon0_8TFSGetFreeSize(uint32_t* size);
// The space MMS may use of `freeBytes` free, and 7 when it is low.
int mms_SpaceFromFree(uint64_t freeBytes, uint32_t* available);
void mmscommon0_20TFSErrManagement(int status);
int mmscommon0_22TFSGetTotalMemorySize(uint32_t* size);
// The path "dir/name" in a 256-byte buffer; 15 for a name that could
// leave the directory or holds a control character.
int mmscommon0_23TFSCreateFilePath(uint16_t dir, const uint16_t* name, char* path);
int mmscommon0_49TFSOffsetCopyFile(uint16_t sourceDir, const uint16_t* sourceName, uint16_t targetDir,
                                   const uint16_t* targetName, uint32_t offset, uint32_t length);
int mmscommon0_50TFSSetFileAttr(uint16_t dir, const uint16_t* name, uint16_t attributes);
uint16_t mmscommon0_51TFSGetFileAttr(uint16_t dir, const uint16_t* name);
int mmscommon0_52TFSReadOnlyCheck(uint16_t dir, const uint16_t* name);
int mmscommon0_53TFSDRMCheck(uint16_t dir, const uint16_t* name);
int mmscommon0_60TFSDeleteFileWithAttrib(uint16_t dir, const uint16_t* name, uint16_t attributes);
int mmscommon0_61TFSRenameFileWithAttrib(uint16_t sourceDir, uint16_t targetDir, const uint16_t* sourceName,
                                         const uint16_t* targetName, uint8_t removeTarget, uint16_t attributes);

void mmscommon0_31TFSInitDir(uint16_t dir);
int mmscommon0_32TFSReadDir(uint16_t dir, uint8_t reload);
int mmscommon0_33TFSReadImageDir(uint16_t dir, uint8_t reload);
int mmscommon0_48TFSReadSoundDir(uint16_t dir, uint8_t reload);
int mmscommon0_40TFSSetFileList(uint16_t dir);
void mmscommon0_38TFSAddFileName(uint16_t dir, const char* name, uint32_t size);
int mmscommon0_39TFSSearchAddPosition(uint16_t dir, uint16_t* position, const char* name);
uint16_t mmscommon0_42TFSGetNumOfFiles(uint16_t dir);
int mmscommon0_34TFSGetFileSize(uint16_t dir, uint16_t position, uint32_t* size);
int mmscommon0_35TFSGetAsciiFileName(uint16_t dir, uint16_t position, char* name);
int mmscommon0_36TFSGetUCS2FileName(uint16_t dir, uint16_t position, uint16_t* name);
int mmscommon0_44TFSGetFileIndexByAsciiName(uint16_t dir, const char* name, uint16_t* position);
int mmscommon0_45TFSSearchIndex(uint16_t dir, const char* name, uint16_t* position);
int mmscommon0_37TFSGetDirSize(uint16_t dir, uint32_t* space, uint32_t* bytes);
void mmscommon0_41TFSDeleteDir(uint16_t dir);
int mmscommon0_46TFSDeleteAllFilesInDirectory(uint16_t dir);
void mmscommon0_63TFSFreeSetFileList();
// The listing order: case-blind over the shorter name, then byte-wise.
int mmscommon0_47ReadDirStrCmp(const char* a, const char* b);
