// Messages of the media manager MEA: its own ids, the step and error codes
// of its ERR answers, and the parameters of its requests and answers, laid
// out from byte 8 after the kernel's message header. Multi-byte fields are
// in native order; pointer fields are widened to native width. The
// static_asserts fix every offset and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

// The shutdown timer's expiry: its id is the directory-size request's.
constexpr RtkMessageId kMeaShutdownTimer = MAPI_MEA_GET_DIRECTORY_SIZE_REQ;

constexpr RtkMessageId MeaCnf(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkCnf); }
constexpr RtkMessageId MeaErr(RtkMessageId req) { return static_cast<RtkMessageId>(req + kRtkErr); }

// Step codes of an ERR answer (its `code`).
constexpr uint8_t kMeaStepOpenDir = 3, kMeaStepReadDir = 4, kMeaStepCloseDir = 5, kMeaStepStat = 6;
constexpr uint8_t kMeaStepVolume = 8, kMeaStepFormat = 9, kMeaStepShutdown = 10;
// Error codes of MAPI_MEA_SHUT_DOWN_ERR (its `cause`).
constexpr uint8_t kMeaShutVolume = 8, kMeaShutUnfreeze = 10, kMeaShutClear = 7;

#pragma pack(push, 1)

// MAPI_MEA_GET_APPLICATION_PATH_REQ and MAPI_MEA_GET_APPLICATION_SIZE_REQ.
struct MeaApplicationIdReq {
  RtkMessage head;
  uint16_t application_id;
};
static_assert(offsetof(MeaApplicationIdReq, application_id) == 8 && sizeof(MeaApplicationIdReq) == 10);

// MAPI_MEA_GET_DIRECTORY_SIZE_REQ: the path stays the sender's.
struct MeaDirectorySizeReq {
  RtkMessage head;
  const char* path;
  uint8_t top_only;  // non-zero leaves subdirectories out
  uint8_t pad[7];
};
static_assert(offsetof(MeaDirectorySizeReq, path) == 8);
static_assert(offsetof(MeaDirectorySizeReq, top_only) == 16);
static_assert(sizeof(MeaDirectorySizeReq) == 24);

// MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ.
struct MeaMemoryStatusReq {
  RtkMessage head;
  uint8_t detail;  // 1 asks for the detail items
};
static_assert(offsetof(MeaMemoryStatusReq, detail) == 8 && sizeof(MeaMemoryStatusReq) == 9);

// MAPI_MEA_GET_APPLICATION_PATH_CNF.
struct MeaPathCnf {
  RtkMessage head;
  char* path;  // a kernel block; the receiver frees it
};
static_assert(offsetof(MeaPathCnf, path) == 8 && sizeof(MeaPathCnf) == 16);

// Every ERR answer of MEA.
struct MeaErrAnswer {
  RtkMessage head;
  uint8_t cause;  // 0 a refused request, 1 a failed step; the shutdown's error code
  uint8_t code;   // the failed step, 1 for a refused request; 0 for the shutdown
};
static_assert(offsetof(MeaErrAnswer, cause) == 8 && offsetof(MeaErrAnswer, code) == 9);
static_assert(sizeof(MeaErrAnswer) == 10);

// MAPI_MEA_GET_DIRECTORY_SIZE_CNF and MAPI_MEA_GET_APPLICATION_SIZE_CNF.
struct MeaDirectorySizeCnf {
  RtkMessage head;
  uint32_t top_bytes;
  uint32_t all_bytes;
};
static_assert(offsetof(MeaDirectorySizeCnf, top_bytes) == 8);
static_assert(offsetof(MeaDirectorySizeCnf, all_bytes) == 12);
static_assert(sizeof(MeaDirectorySizeCnf) == 16);

// One item of the memory status's detail array, per application slot.
struct MeaDetailItem {
  uint8_t reserved[8];
  uint16_t application_id;
  uint16_t files;
  uint32_t bytes;
};
static_assert(offsetof(MeaDetailItem, application_id) == 8 && offsetof(MeaDetailItem, files) == 10);
static_assert(offsetof(MeaDetailItem, bytes) == 12 && sizeof(MeaDetailItem) == 16);

// MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_CNF.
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
static_assert(offsetof(MeaMemoryStatusCnf, items) == 8);
static_assert(offsetof(MeaMemoryStatusCnf, used_bytes) == 12);
static_assert(offsetof(MeaMemoryStatusCnf, detail_bytes) == 16);
static_assert(offsetof(MeaMemoryStatusCnf, free_bytes) == 20);
static_assert(offsetof(MeaMemoryStatusCnf, free_bytes2) == 24);
static_assert(offsetof(MeaMemoryStatusCnf, detail) == 32);
static_assert(sizeof(MeaMemoryStatusCnf) == 40);

// MAPI_MEA_GET_ALL_CONTENT_TYPE_CNF: `length` bytes of the list follow.
struct MeaContentTypeCnf {
  RtkMessage head;
  uint32_t length;
  uint8_t list[1];
};
static_assert(offsetof(MeaContentTypeCnf, length) == 8 && offsetof(MeaContentTypeCnf, list) == 12);

#pragma pack(pop)
