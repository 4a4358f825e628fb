// Parameters of FMM's messages: requests, confirmations and indications
// of the flash writer, laid out after the kernel's 8-byte message header.
// Multi-byte fields are in native order; pointer fields are widened to
// native width. The static_asserts fix every offset.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "handset_app/rtk/rtk.h"

namespace eep {

class SaveCompletion;

// Data of a block read or saved by message: at most 240 bytes in a
// 252-byte block.
constexpr uint16_t kFmmBlockDataMax = 240;

#pragma pack(push, 1)

// MOBI_FMM_INIT_START_MODE_IND: 0 normal start, 1 test mode.
struct FmmStartModeInd {
  RtkMessage header;
  uint8_t mode;
  uint8_t pad[3];
};
static_assert(offsetof(FmmStartModeInd, mode) == 8 && sizeof(FmmStartModeInd) == 12);

// MOBI_FMM_INIT_PARAM_REQ and its confirmation: the sections to check and
// load, bit n for section n.
struct FmmInitParamMsg {
  RtkMessage header;
  uint32_t mask_high;  // sections 32..63
  uint32_t mask_low;   // sections 0..31
};
static_assert(offsetof(FmmInitParamMsg, mask_high) == 8 && offsetof(FmmInitParamMsg, mask_low) == 12);
static_assert(sizeof(FmmInitParamMsg) == 16);

// A request naming a block: MOBI_FMM_READ_BLOCKNAME_REQ and
// MOBI_FMM_UPDATE_SECTION_REQ (`confirm` 1 asks for the confirmation).
struct FmmBlockReq {
  RtkMessage header;
  uint16_t id;
  uint8_t confirm;
  uint8_t zero;
};
static_assert(offsetof(FmmBlockReq, id) == 8 && offsetof(FmmBlockReq, confirm) == 10);
static_assert(sizeof(FmmBlockReq) == 12);

// MOBI_FMM_SAVE_BLOCKNAME_REQ: the block's bytes follow at 12.
struct FmmSaveBlockReq {
  RtkMessage header;
  uint16_t id;
  uint8_t confirm;
  uint8_t zero;
};
static_assert(offsetof(FmmSaveBlockReq, confirm) == 10 && sizeof(FmmSaveBlockReq) == 12);

// MOBI_FMM_READ_BLOCKNAME_CNF and MOBI_FMM_SAVE_BLOCKNAME_CNF (the save's
// confirmation carries the id only).
struct FmmBlockCnf {
  RtkMessage header;
  uint16_t id;
  uint8_t pad[2];
  uint8_t bytes[kFmmBlockDataMax];
};
static_assert(offsetof(FmmBlockCnf, bytes) == 12 && sizeof(FmmBlockCnf) == 252);

// MOBI_FMM_READ_BLOCKNAME_ERR: 1 block 0, 2 ciphered, 3 unknown or too
// large, 4 no section in the file.
struct FmmReadBlockErr {
  RtkMessage header;
  uint16_t id;
  uint8_t reason;
  uint8_t pad;
};
static_assert(offsetof(FmmReadBlockErr, reason) == 10 && sizeof(FmmReadBlockErr) == 12);

// A confirmation carrying a block name: MOBI_FMM_UPDATE_SECTION_CNF.
struct FmmIdCnf {
  RtkMessage header;
  uint16_t id;
  uint8_t pad[2];
};
static_assert(offsetof(FmmIdCnf, id) == 8 && sizeof(FmmIdCnf) == 12);

// MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ: the copy pointer is widened and the
// waiting caller's completion follows it.
struct FmmSaveRamReq {
  RtkMessage header;
  uint16_t id;
  uint8_t sync;  // 1: a caller waits for the write
  uint8_t zero;
  uint32_t pad;
  uint8_t* copy;  // a kernel block of the block's size
  SaveCompletion* completion;
};
static_assert(offsetof(FmmSaveRamReq, id) == 8);
static_assert(offsetof(FmmSaveRamReq, sync) == 10);
static_assert(offsetof(FmmSaveRamReq, copy) == 16);
static_assert(offsetof(FmmSaveRamReq, completion) == 24);
static_assert(sizeof(FmmSaveRamReq) == 32);

// MOBI_FMM_FREE_SPACE_REQ and its confirmation.
struct FmmFreeSpaceReq {
  RtkMessage header;
  uint8_t tag;
  uint8_t pad[3];
};
static_assert(offsetof(FmmFreeSpaceReq, tag) == 8 && sizeof(FmmFreeSpaceReq) == 12);

struct FmmFreeSpaceCnf {
  RtkMessage header;
  uint32_t half_free_bytes;
  uint8_t tag;
  uint8_t pad[3];
};
static_assert(offsetof(FmmFreeSpaceCnf, tag) == 12 && sizeof(FmmFreeSpaceCnf) == 16);

// MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND: the engineering reset's mode.
struct FmmE2pResetInd {
  RtkMessage header;
  uint8_t mode;
  uint8_t pad[3];
};
static_assert(offsetof(FmmE2pResetInd, mode) == 8 && sizeof(FmmE2pResetInd) == 12);

// MOBI_FMM_UPDATE_SIM_PROFILE_IND: the Wi-Fi profile saved, 1..3.
struct FmmSimProfileInd {
  RtkMessage header;
  uint8_t profile;
  uint8_t pad[3];
};
static_assert(offsetof(FmmSimProfileInd, profile) == 8 && sizeof(FmmSimProfileInd) == 12);

// MOBI_FMM_INIT_SPEECH_CNF: an empty memo area.
struct FmmInitSpeechCnf {
  RtkMessage header;
  uint8_t memo_area[88];
};
static_assert(sizeof(FmmInitSpeechCnf) == 96);

#pragma pack(pop)

// The message as layout T: the bytes the message has, zeros past its
// length.
template <typename T>
T ReadMessage(const RtkMessage* m) {
  static_assert(std::is_trivially_copyable_v<T>);
  T t{};
  std::memcpy(&t, m, std::min<size_t>(m->length, sizeof(T)));
  return t;
}

// The message in place as layout T, or null when it is shorter than T.
template <typename T>
T* MessageAs(RtkMessage* m) {
  return m->length >= sizeof(T) ? reinterpret_cast<T*>(m) : nullptr;
}

}  // namespace eep
