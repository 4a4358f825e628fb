// The media manager MEA (process 38, task 14): application paths, content
// types and sizes, directory sizes walked through the file server, the
// memory status of the file volume, its format and the switch-off of the
// applications and the volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/mea/mea_table.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/ids/message_ids.h"

constexpr uint8_t kMeaTask = kRtkProcessTask[PID_MEA];
constexpr uint8_t kMeaModule = 0xE5;

constexpr RtkMessageId kMeaContinueInit = 0x4C48;
constexpr RtkMessageId kMeaShutdownTimer = 0x4C08;  // expiry of the shutdown timer
constexpr uint32_t kMeaShutdownTicks = 768;

constexpr uint8_t kMeaEnvPid = PID_ENV;

constexpr RtkMessageId MeaCnf(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkCnf); }
constexpr RtkMessageId MeaErr(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkErr); }

// Step codes of an ERR answer (byte 9).
constexpr uint8_t kMeaStepOpenDir = 3, kMeaStepReadDir = 4, kMeaStepCloseDir = 5, kMeaStepStat = 6;
constexpr uint8_t kMeaStepVolume = 8, kMeaStepFormat = 9, kMeaStepShutdown = 10;
// Error codes of MAPI_MEA_SHUT_DOWN_ERR (byte 8).
constexpr uint8_t kMeaShutVolume = 8, kMeaShutUnfreeze = 10, kMeaShutClear = 7;

// Requests carrying a pointer: the pointer fields are widened here.
struct MeaApplicationIdReq {  // application path, application size
  RtkMessage head;
  uint16_t application_id;
};
struct MeaDirectorySizeReq {
  RtkMessage head;
  const char* path;
  uint8_t top_only;  // non-zero leaves subdirectories out
};
static_assert(offsetof(MeaDirectorySizeReq, path) == 8);
static_assert(offsetof(MeaDirectorySizeReq, top_only) == 16);

struct MeaPathCnf {
  RtkMessage head;
  char* path;  // a kernel block; the receiver frees it
};
static_assert(offsetof(MeaPathCnf, path) == 8);

struct MeaErrAnswer {
  RtkMessage head;
  uint8_t byte8, byte9;
};

struct MeaDirectorySizeCnf {
  RtkMessage head;
  uint32_t top_bytes;
  uint32_t all_bytes;
};
static_assert(offsetof(MeaDirectorySizeCnf, all_bytes) == 12);

struct MeaDetailItem {
  uint8_t reserved[8];
  uint16_t application_id;
  uint16_t files;
  uint32_t bytes;
};
static_assert(sizeof(MeaDetailItem) == 16);
static_assert(offsetof(MeaDetailItem, bytes) == 12);

struct MeaMemoryStatusCnf {
  RtkMessage head;
  uint8_t items;        // 33 with detail, 0 without
  uint8_t pad[3];
  uint32_t used_bytes;  // used with detail, total without
  uint32_t detail_bytes;
  uint32_t free_bytes;
  uint32_t free_bytes2;
  uint32_t pad2;
  MeaDetailItem* detail;  // a kernel block of 33 items; the receiver frees it
};
static_assert(offsetof(MeaMemoryStatusCnf, used_bytes) == 12);
static_assert(offsetof(MeaMemoryStatusCnf, free_bytes2) == 24);
static_assert(offsetof(MeaMemoryStatusCnf, detail) == 32);

struct MeaContentTypeCnf {
  RtkMessage head;
  uint32_t length;
  uint8_t list[1];  // length bytes
};
static_assert(offsetof(MeaContentTypeCnf, list) == 12);

// The process's states, in the order of the unexpected-event index.
extern const RtkTransition s_mea_Starting[];
extern const RtkTransition s_mea_Ready[];
extern const RtkTransition s_mea_DirectorySize[];
extern const RtkTransition s_mea_MemoryStatus[];
extern const RtkTransition s_mea_ShutdownApplications[];
extern const RtkTransition s_mea_ShutdownVolume[];
extern const RtkTransition* const kMeaStates[];

// Creates MEA's single instance (task start) and forgets any earlier walk.
void mea_Init();
