// Parameters of the requests the supervisors send to the SIM access
// process SAP and of its answers, laid out from byte 8 after the kernel's
// message header, 16-bit fields in native order. The requests keep the
// lengths SAP expects; the static_asserts fix every offset and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

// Data bytes a SIM update request carries.
constexpr size_t kSapDataMax = 255;
// Path bytes a file enquiry carries.
constexpr size_t kSapPathMax = 18;

#pragma pack(push, 1)

// MOBI_SAP_FILE_ENQUIRE_REQ.
struct SapFileEnquireReq {
  RtkMessage header;
  uint8_t byte;
  uint8_t path_length;
  uint8_t path[kSapPathMax];
};
static_assert(offsetof(SapFileEnquireReq, byte) == 8 && offsetof(SapFileEnquireReq, path_length) == 9);
static_assert(offsetof(SapFileEnquireReq, path) == 10 && sizeof(SapFileEnquireReq) == 28);

// A binary update: the data, then 0xFF up to the end of the block.
struct SapBinaryUpdateReq {
  RtkMessage header;
  uint16_t offset;
  uint16_t count;  // at most 255
  uint8_t data[kSapDataMax];
  uint8_t pad;
};
static_assert(offsetof(SapBinaryUpdateReq, offset) == 8 && offsetof(SapBinaryUpdateReq, count) == 10);
static_assert(offsetof(SapBinaryUpdateReq, data) == 12 && sizeof(SapBinaryUpdateReq) == 268);

// A record read.
struct SapRecordReadReq {
  RtkMessage header;
  uint8_t record;
  uint8_t mode;
  uint8_t pad[2];
};
static_assert(offsetof(SapRecordReadReq, record) == 8 && offsetof(SapRecordReadReq, mode) == 9);
static_assert(sizeof(SapRecordReadReq) == 12);

// A record update: the data, then 0xFF up to the end of the block.
struct SapRecordUpdateReq {
  RtkMessage header;
  uint8_t record;
  uint8_t mode;
  uint8_t byte;
  uint8_t data[kSapDataMax];
  uint8_t pad[2];
};
static_assert(offsetof(SapRecordUpdateReq, record) == 8 && offsetof(SapRecordUpdateReq, mode) == 9);
static_assert(offsetof(SapRecordUpdateReq, byte) == 10 && offsetof(SapRecordUpdateReq, data) == 11);
static_assert(sizeof(SapRecordUpdateReq) == 268);

// The head of an ERR answer of SAP: the file, the error class and, for a
// card error, the card's status words.
struct SapErrAnswerHead {
  RtkMessage header;
  uint8_t file_index;
  uint8_t error_class;  // 0x47: the card access failed
  uint8_t sw1;
  uint8_t sw2;
};
static_assert(offsetof(SapErrAnswerHead, file_index) == 8 && offsetof(SapErrAnswerHead, error_class) == 9);
static_assert(offsetof(SapErrAnswerHead, sw1) == 10 && offsetof(SapErrAnswerHead, sw2) == 11);
static_assert(sizeof(SapErrAnswerHead) == 12);

#pragma pack(pop)
