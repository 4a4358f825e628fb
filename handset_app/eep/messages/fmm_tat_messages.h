// Parameters of the flash writer's test-tool requests. Address fields are
// widened to native width; the static_asserts fix the offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

namespace eep {

// MOBI_FMM_TAT_READ_REQ; the answer carries the length at 8 and the bytes
// from 12. Reads and writes are confined to the emulated flash region.
struct TatReadReq {
  RtkMessage header;
  uint64_t address;
  uint32_t length;
};
static_assert(offsetof(TatReadReq, address) == 8 && offsetof(TatReadReq, length) == 16);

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
};
static_assert(offsetof(TatStatusCnf, ram_image) == 16 && offsetof(TatStatusCnf, result) == 40);

// Section number of a test-tool index, 0xFFFF for an index without one.
uint16_t TatSection(uint16_t index);

}  // namespace eep
