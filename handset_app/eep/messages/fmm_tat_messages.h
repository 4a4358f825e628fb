// Parameters of the flash writer's test-tool and production requests and
// their answers. Address fields are widened to native width; the
// static_asserts fix the offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

namespace eep {

#pragma pack(push, 1)

// A test-tool request naming a section by its test-tool index:
// MOBI_FMM_TAT_STATUS_SECTION_REQ, _CIPHERED_SECTION_REQ, _RESET_SECTION_REQ.
struct TatIndexReq {
  RtkMessage header;
  uint16_t index;
  uint8_t pad[2];
};
static_assert(offsetof(TatIndexReq, index) == 8 && sizeof(TatIndexReq) == 12);

// MOBI_FMM_TAT_CIPHERED_SECTION_CNF and _ERR: the index.
using TatIndexCnf = TatIndexReq;

// MOBI_FMM_TAT_READ_REQ; the answer carries the length at 8 and the bytes
// from 12. Reads and writes are confined to the emulated flash region.
struct TatReadReq {
  RtkMessage header;
  uint64_t address;
  uint32_t length;
  uint8_t pad[4];
};
static_assert(offsetof(TatReadReq, address) == 8 && offsetof(TatReadReq, length) == 16);
static_assert(sizeof(TatReadReq) == 24);

// MOBI_FMM_TAT_READ_CNF: the bytes follow at 12.
struct TatReadCnf {
  RtkMessage header;
  uint32_t length;
};
static_assert(offsetof(TatReadCnf, length) == 8 && sizeof(TatReadCnf) == 12);

// MOBI_FMM_TAT_SAVE_REQ: the bytes follow at offset 24.
struct TatSaveReq {
  RtkMessage header;
  uint64_t address;
  uint32_t length;
  uint8_t data_flash;
  uint8_t pad[3];
};
static_assert(offsetof(TatSaveReq, data_flash) == 20 && sizeof(TatSaveReq) == 24);

// MOBI_FMM_TAT_STATUS_SECTION_CNF.
struct TatStatusCnf {
  RtkMessage header;
  uint16_t index;
  uint16_t size;
  uint32_t pad;
  uint64_t ram_image;
  uint64_t file_mapping;
  uint64_t default_image;
  uint8_t result;
  uint8_t checksum;
  uint8_t version;
  uint8_t plain;  // 0 for a ciphered section
  uint8_t pad2[4];
};
static_assert(offsetof(TatStatusCnf, ram_image) == 16 && offsetof(TatStatusCnf, result) == 40);
static_assert(sizeof(TatStatusCnf) == 48);

// MOBI_FMM_TAT_UPDATE_SECTION_REQ.
struct TatUpdateSectionReq {
  RtkMessage header;
  uint8_t index;
  uint8_t detail;
  uint8_t flash_sector;  // 1: the legacy flash-sector copy
  uint8_t pad;
};
static_assert(offsetof(TatUpdateSectionReq, flash_sector) == 10 && sizeof(TatUpdateSectionReq) == 12);

// MOBI_FMM_TAT_UPDATE_SECTION_CNF: the section's block name, or 207 for
// the refused IMEI section.
struct TatUpdateSectionCnf {
  RtkMessage header;
  uint16_t id;
  uint8_t pad[2];
};
static_assert(offsetof(TatUpdateSectionCnf, id) == 8 && sizeof(TatUpdateSectionCnf) == 12);

// The production requests (MOBI_FMM_TAT_IMEI_PROGRAM_*_REQ): the type and
// four parameter bytes p1..p4; a record may follow at 16.
struct ProductionReq {
  RtkMessage header;
  uint16_t type;
  uint8_t zero[2];
  uint8_t p[4];
};
static_assert(offsetof(ProductionReq, type) == 8 && offsetof(ProductionReq, p) == 12);
static_assert(sizeof(ProductionReq) == 16);

// Their confirmations: the type, 0 and p1..p4.
using ProductionCnf = ProductionReq;

// Their errors: the type, p1..p4 and a status.
struct ProductionErr {
  RtkMessage header;
  uint16_t type;
  uint8_t zero[2];
  uint8_t p[4];
  uint16_t status;
  uint8_t pad[2];
};
static_assert(offsetof(ProductionErr, status) == 16 && sizeof(ProductionErr) == 20);

#pragma pack(pop)

}  // namespace eep
