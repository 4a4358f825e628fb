// The file server FSS (process 41, task 16): file operations by message,
// answered in place as CNF or ERR. The server keeps its own working
// directory (CHDIR and GETCWD change and read it, never the program's)
// and accepts only the file records and directory streams it gave out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/files/fss_messages.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kFssPid = PID_FSS;
constexpr uint8_t kFssTask = kRtkProcessTask[PID_FSS];
constexpr uint8_t kFssSequenceTasks = 26;

// The defence of a message the server does not serve.
constexpr uint32_t kFssDefBadRequest = 0x4C0A0200;

// Open modes of a file record.
constexpr uint8_t kFssModeWrite = 0x80;
constexpr uint8_t kFssModeRead = 0x40;
constexpr uint8_t kFssModeAppend = 0x20;
constexpr uint8_t kFssModeOpenedWrite = 0x10;
constexpr uint8_t kFssModeTruncated = 0x08;
// Directions of a file record.
constexpr uint8_t kFssDirNone = 0, kFssDirRead = 1, kFssDirWrite = 2;

// The open-file record FOPEN returns (a kernel block).
struct FssFile {
  int32_t position;
  int32_t size;
  uint8_t mode;
  int32_t fd;
  uint8_t direction;
  bool plus;  // opened with "+"
};

// Result records.
struct FssStatResult {
  uint32_t attributes;  // 0x1FF, plus 0x4000 for anything but a regular file
  uint32_t size;
};
struct FssVolInfoResult {
  uint32_t free_bytes;
  uint32_t total_bytes;
  uint32_t file_slots;
  uint32_t free_bytes2, free_bytes3, free_bytes4;
  uint8_t valid;
};
// A file's read-only mapping lasts for the program's life; the same file
// of the same length gives the same mapping every time.
struct FssFileMapping {
  const char* name;
  uintptr_t ranges;  // always 1
  const void* address;
  uintptr_t length;
};

// An opaque directory stream (OPENDIR).
struct FssDirStream;

// Serves one request in place: sets the error field (0 on success) and
// the results. Runs on the server's thread only.
void FssServe(FssRequest* request);

// The server's loop (task 16's thread body).
extern "C" void Fs10_00FileServer(void);

// The file-server start-up record.
struct FssStartRecord {
  uint16_t file_slots;     // 25
  uint16_t volume_slots;   // 1
  uint16_t task_contexts;  // 26
  uint8_t option;          // 4
};

// File-system start-up: makes /data/app and clears the sequence counters.
// The server's tables grow as needed, so the record's sizes bound nothing.
void Fs00_00FileSystemInit(const FssStartRecord* record = nullptr);

// Closes every file and stream and forgets the working directory (tests);
// the mappings stay.
void FssReset();

// Clients: each builds and posts one request and returns its sequence
// number (0xFFFFFFFF when no block could be had).
uint32_t FsSendRequest(uint8_t no_confirm, FssRequest* request, uint16_t operation_x8);
uint32_t FsFOpenReq(const char* path, const char* mode, int32_t size_hint);
uint32_t FsFCloseReq(uint8_t no_confirm, FssFile* file);
uint32_t FsRemoveReq(uint8_t no_confirm, const char* path);
uint32_t FsRenameReq(uint8_t no_confirm, const char* old_path, const char* new_path);
uint32_t FsFSeekReq(uint8_t no_confirm, FssFile* file, int32_t offset, int32_t origin);
uint32_t FsStatReq(const char* path, FssStatResult* result);
uint32_t FsFWriteReq(uint8_t no_confirm, const void* data, int32_t item_size, int32_t count, FssFile* file);
uint32_t FsFReadReq(void* buffer, int32_t item_size, int32_t count, FssFile* file);
uint32_t FsGetVolInfoReq(const char* path, FssVolInfoResult* result);
uint32_t FsClearAllVolObjReq(uint8_t no_confirm, const char* volume);
uint32_t FsFreezeVolReq(uint8_t no_confirm, const char* volume);
uint32_t FsUnfreezeVolReq(uint8_t no_confirm, const char* volume);
uint32_t FsMkDirReq(uint8_t no_confirm, const char* path, uint32_t permissions);
uint32_t FsChDirReq(uint8_t no_confirm, const char* path);
uint32_t FsOpenDirReq(const char* path);
uint32_t FsCloseDirReq(uint8_t no_confirm, FssDirStream* stream);
uint32_t FsReadDirReq(FssDirStream* stream);
uint32_t FsFormatVolReq(uint8_t no_confirm, const char* volume);
uint32_t FsGetFileAddrReq(const char* path);
uint32_t FsGetFilesAddrOfDirReq(FssDirStream* stream, int32_t most, FssFileMapping* array, uint32_t array_bytes);
