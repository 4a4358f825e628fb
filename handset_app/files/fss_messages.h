// Messages of the file server FSS: the operations, their message ids, the
// error codes of an ERR answer and the request block that travels to the
// server and comes back as its answer. The argument words carry pointers,
// so they are pointer-wide here; the static_asserts fix every offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

enum FssOperation : uint8_t {
  FSS_FOPEN = 0, FSS_FCLOSE, FSS_REMOVE, FSS_RENAME, FSS_SETVBUFF, FSS_FTELL, FSS_FSEEK,
  FSS_REWIND, FSS_STAT, FSS_FFLUSH, FSS_FEOF, FSS_FWRITE, FSS_FREAD, FSS_GETVOLINFO,
  FSS_CLEARALLVOLOBJ, FSS_FREEZEVOL, FSS_UNFREEZEVOL, FSS_MKDIR, FSS_RMDIR, FSS_CHDIR,
  FSS_GETCWD, FSS_OPENDIR, FSS_CLOSEDIR, FSS_READDIR, FSS_REWINDDIR, FSS_FORMATVOL,
  FSS_GETFILEADDR, FSS_GARBAGEVOL, FSS_GETFILESADDROFDIR,
  FSS_OPERATION_COUNT,
};

// FSS_OPTYPE message ids: the first one + operation * 8 + kind.
constexpr RtkMessageId FssOpType(uint8_t operation, uint8_t kind) {
  return static_cast<RtkMessageId>(FSS_OPTYPE_FOPEN_REQ + operation * 8 + kind);
}
static_assert(FssOpType(FSS_GETFILESADDROFDIR, kRtkErr) == FSS_OPTYPE_GETFILESADDROFDIR_ERR);
// The operation of an FSS_OPTYPE message id.
constexpr uint8_t FssOperationOf(RtkMessageId id) { return static_cast<uint8_t>((id >> 3) & 0x3F); }

// Error codes of an ERR answer.
constexpr uint32_t kFssErrDirExists = 6;
constexpr uint32_t kFssErrFailed = 9;
constexpr uint32_t kFssErrStat = 15;
constexpr uint32_t kFssErrVolume = 20;
constexpr uint32_t kFssErrDirection = 103;

#pragma pack(push, 1)

// The request block, answered in place: the server sets `error` (0 on
// success) and the results, which stand in argument words or in `result`.
struct FssRequest {
  RtkMessage head;       // length, TX, RX, OP
  uint32_t sequence;
  uint32_t error;
  uint8_t reserved0;
  uint8_t no_confirm;
  uint16_t reserved1;
  uint32_t reserved2;
  uintptr_t arg[4];      // arguments, or results in their place
  uintptr_t result;
};
static_assert(offsetof(FssRequest, sequence) == 8);
static_assert(offsetof(FssRequest, error) == 12);
static_assert(offsetof(FssRequest, no_confirm) == 17);
static_assert(offsetof(FssRequest, arg) == 24);
static_assert(offsetof(FssRequest, result) == 56);
static_assert(sizeof(FssRequest) == 64);

#pragma pack(pop)
