// The MAPI_MMSCTR_ requests of the MMI's MMS module to the MMS controller
// and their confirmations (request id + 1, the engine status in the first
// word). Pointers into the module's context are native width: each
// pointer-or-value slot is 8 bytes, and the lengths count them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

inline constexpr uint32_t kMmsCtrPostedEventsMark = 0;

#pragma pack(push, 1)
// Requests with one reserved word (templates, terminate).
struct MmsCtrWordReq {
  RtkMessage header;
  uint32_t reserved;
};
// MAPI_MMSCTR_DAL_POST_MSG: an engine event and its three parameters.
// The event kMmsCtrPostedEventsMark is no engine event: the controller
// answers it (the sync semaphore given back) once the events posted before
// it have been dispatched; param1 counts its passes through the queue.
struct MmsCtrDalPostMsg {
  RtkMessage header;
  uint32_t event;
  uint16_t param1;
  uint16_t reserved;
  uint64_t param2;
  uint64_t param3;
};
// Requests with one slot: the handle, a message id or a pointer.
struct MmsCtrSlotReq {
  RtkMessage header;
  uint64_t slot;
};
// Requests with two slots (extractable item and list, slide information,
// message header, create entry, modify, list, switch regions).
struct MmsCtrTwoSlotReq {
  RtkMessage header;
  uint64_t first;
  uint64_t second;
};
// MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ: the engine directory id and
// the name in big-endian UCS-2.
struct MmsCtrInsertObjectReq {
  RtkMessage header;
  uint16_t directory;
  uint8_t name[88];
  uint8_t reserved[2];
};
// The header-field requests: get (pointers) and set (values) forms.
struct MmsCtrHeaderFieldReq {
  RtkMessage header;
  uint32_t fieldType;
  uint32_t messageId;
  uint64_t folder;
  uint64_t messageClass;
  uint64_t text;
  uint64_t argument;
};
// Requests with three slots (the presentation's object requests).
struct MmsCtrThreeSlotReq {
  RtkMessage header;
  uint64_t first;
  uint64_t second;
  uint64_t third;
};
// Confirmations: the engine status.
struct MmsCtrCnf {
  RtkMessage header;
  uint32_t status;
};
// The status confirmation of most requests: the status and a spare word.
struct MmsCtrStatusCnf {
  RtkMessage header;
  int32_t status;
  uint32_t spare;
};
// The completion of an asynchronous request: the engine event, its value
// and amParam (the low 11 bits are the engine status), the request record
// (native width); the transaction requests add the status of a refused
// call (0 when the completion came from the engine).
struct MmsCtrCompletionCnf {
  RtkMessage header;
  uint32_t event;
  uint32_t value;
  int32_t amParam;
  uint64_t record;
  int32_t refusal;
};
// APPI_DIR_LIST_STATUS_REQ and APPI_DIR_READ_REQ to the directory server.
struct MmsDirListStatusReq {
  RtkMessage header;
  uint8_t reserved0[4];
  uint16_t list;
  uint8_t reserved1[2];
};
struct MmsDirReadReq {
  RtkMessage header;
  uint8_t reserved0[4];
  uint16_t list;
  uint16_t record;
  uint8_t mode;
  uint8_t reserved1[43];
};
// MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ to the WAP control process.
struct MmsWctrChangedParameterReq {
  RtkMessage header;
  uint16_t parameter;
  uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(MmsCtrWordReq) == 12);
static_assert(sizeof(MmsCtrDalPostMsg) == 32);
static_assert(offsetof(MmsCtrDalPostMsg, param1) == 12);
static_assert(offsetof(MmsCtrDalPostMsg, param2) == 16);
static_assert(offsetof(MmsCtrDalPostMsg, param3) == 24);
static_assert(sizeof(MmsCtrSlotReq) == 16);
static_assert(sizeof(MmsCtrTwoSlotReq) == 24);
static_assert(offsetof(MmsCtrTwoSlotReq, second) == 16);
static_assert(sizeof(MmsCtrInsertObjectReq) == 100);
static_assert(offsetof(MmsCtrInsertObjectReq, name) == 10);
static_assert(sizeof(MmsCtrHeaderFieldReq) == 48);
static_assert(offsetof(MmsCtrHeaderFieldReq, messageId) == 12);
static_assert(offsetof(MmsCtrHeaderFieldReq, folder) == 16);
static_assert(offsetof(MmsCtrHeaderFieldReq, messageClass) == 24);
static_assert(offsetof(MmsCtrHeaderFieldReq, text) == 32);
static_assert(offsetof(MmsCtrHeaderFieldReq, argument) == 40);
static_assert(sizeof(MmsCtrThreeSlotReq) == 32);
static_assert(sizeof(MmsCtrCnf) == 12);
static_assert(sizeof(MmsCtrStatusCnf) == 16);
static_assert(offsetof(MmsCtrCompletionCnf, event) == 8);
static_assert(offsetof(MmsCtrCompletionCnf, value) == 12);
static_assert(offsetof(MmsCtrCompletionCnf, amParam) == 16);
static_assert(offsetof(MmsCtrCompletionCnf, record) == 20);
static_assert(offsetof(MmsCtrCompletionCnf, refusal) == 28);
static_assert(sizeof(MmsCtrCompletionCnf) == 32);
// The completion without the refusal's word, and the play's.
inline constexpr uint16_t kMmsCtrCompletionBytes = offsetof(MmsCtrCompletionCnf, refusal);
static_assert(sizeof(MmsDirListStatusReq) == 16);
static_assert(offsetof(MmsDirListStatusReq, list) == 12);
static_assert(sizeof(MmsDirReadReq) == 60);
static_assert(offsetof(MmsDirReadReq, record) == 14);
static_assert(offsetof(MmsDirReadReq, mode) == 16);
static_assert(sizeof(MmsWctrChangedParameterReq) == 12);

// The requests of the MMI (0x5410 to 0x55D0 in steps of 8).
inline constexpr bool MmsCtrIsMmiRequest(uint16_t id) {
  return id >= 0x5410 && id <= 0x55D0 && (id & 7) == 0;
}
// The requests the MMI waits for: the controller gives semaphore 26 when
// it has carried one out. The current slide's information is one of them,
// so that the MMI reads it only once it is written.
inline constexpr bool MmsCtrIsSyncRequest(uint16_t id) {
  switch (id) {
    case 0x5470:  // read extractable item
    case 0x5478:  // get extractable list
    case 0x5498:  // get current slide information
    case 0x54A8:  // retrieve message header
    case 0x54B8:  // modify message params
    case 0x54C0:  // list messages
    case 0x54C8:  // delete message
    case 0x54D0:  // begin update header
    case 0x54D8:  // commit update header
    case 0x54E8:  // set header field
      return true;
    default:
      return false;
  }
}

#pragma pack(push, 1)
// MAPI_MMSCTR_STORAGE_REQ (42 to SIPRX, asking a request's token): the
// content-type name from byte 8.
struct MmsCtrStorageReq {
  RtkMessage header;
  char contentType[128];
};
// MAPI_MMSCTR_SIP_RECV_REQ (the token answer): the token from byte 8, the
// status at 136.
inline constexpr int kSrTokenBytes = 128;
struct MmsCtrSipRecvReq {
  RtkMessage header;
  char token[kSrTokenBytes];
  int32_t status;
};
#pragma pack(pop)
static_assert(sizeof(MmsCtrStorageReq) == 136);
static_assert(sizeof(MmsCtrSipRecvReq) == 140);
static_assert(offsetof(MmsCtrSipRecvReq, status) == 136);
