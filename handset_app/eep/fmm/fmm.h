// The flash writer FMM (process 14, task 8): the only code that touches
// the section files under /data/eep. It opens them at start, checks and
// loads the sections into the RAM image, keeps a flash mirror of each,
// writes dirty sections 250 ms after the last save, serves block reads and
// saves by message, runs the section resets and closes the files at
// switch-off. Every section file is replaced whole (temporary file, sync,
// rename), so a file is always the old or the new content. A section whose
// file is missing or blank (all 0xFF) starts from its defaults with one
// system-log line for the start; only a damaged file is reported as
// repaired.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

// Messages of FMM.
enum : RtkMessageId {
  MOBI_FMM_INIT_START_MODE_IND = 0x1C43,
  MOBI_FMM_INIT_PARAM_REQ = 0x1C48,
  MOBI_FMM_INIT_PARAM_CNF = 0x1C49,
  MOBI_FMM_READ_BLOCKNAME_REQ = 0x1C50,
  MOBI_FMM_READ_BLOCKNAME_CNF = 0x1C51,
  MOBI_FMM_READ_BLOCKNAME_ERR = 0x1C52,  // a refused read: bytes 8-9 the id, byte 10 the reason
  MOBI_FMM_SAVE_BLOCKNAME_REQ = 0x1C58,
  MOBI_FMM_SAVE_BLOCKNAME_CNF = 0x1C59,
  MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ = 0x1C60,
  MOBI_FMM_CLEAN_SECTOR_REQ = 0x1C68,
  MOBI_FMM_FREE_SPACE_REQ = 0x1C70,
  MOBI_FMM_FREE_SPACE_CNF = 0x1C71,
  MOBI_FMM_UPDATE_SECTION_REQ = 0x1C78,
  MOBI_FMM_UPDATE_SECTION_CNF = 0x1C79,
  MOBI_FMM_SWITCH_OFF_REQ = 0x1C80,
  MOBI_FMM_SWITCH_OFF_CNF = 0x1C81,
  MOBI_FMM_INIT_SPEECH_REQ = 0x1C88,
  MOBI_FMM_INIT_SPEECH_CNF = 0x1C89,
  MOBI_FMM_REPLACE_RECO1_REQ = 0x1C90,
  MOBI_FMM_START_READ_ONLY_REQ = 0x1CD0,
  MOBI_FMM_START_READ_ONLY_CNF = 0x1CD1,
  MOBI_FMM_END_READ_ONLY_IND = 0x1CDB,
  MOBI_FMM_RESET_SECTION_IN_FLASH_IND = 0x1CFB,
  MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND = 0x1D03,
  FMM_TIMER_SAVE_SECTIONS_IND = 0x1D16,
  FMM_TIMER_E2P_RESET_IND = 0x1D1E,
  MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND = 0x1D5B,
  MOBI_FMM_UPDATE_SIM_PROFILE_IND = 0x1D63,
  // Test-tool and production requests (fmm_tat.cpp).
  MOBI_FMM_TAT_UPDATE_SECTION_REQ = 0x1C00,
  MOBI_FMM_TAT_UPDATE_SECTION_CNF = 0x1C01,
  MOBI_FMM_TAT_CIPHERED_SECTION_REQ = 0x1C08,
  MOBI_FMM_TAT_CIPHERED_SECTION_CNF = 0x1C09,
  MOBI_FMM_TAT_CIPHERED_SECTION_ERR = 0x1C0A,
  MOBI_FMM_TAT_SAVE_BLOCKNAME_REQ = 0x1C10,
  MOBI_FMM_TAT_READ_BLOCKNAME_REQ = 0x1C18,
  MOBI_FMM_TAT_SAVE_REQ = 0x1C20,
  MOBI_FMM_TAT_SAVE_CNF = 0x1C21,
  MOBI_FMM_TAT_SAVE_ERR = 0x1C22,
  MOBI_FMM_TAT_READ_REQ = 0x1C28,
  MOBI_FMM_TAT_READ_CNF = 0x1C29,
  MOBI_FMM_TAT_STATUS_SECTION_REQ = 0x1C30,
  MOBI_FMM_TAT_STATUS_SECTION_CNF = 0x1C31,
  MOBI_FMM_TAT_RESET_SECTION_REQ = 0x1C38,
  MOBI_FMM_TAT_RESET_SECTION_CNF = 0x1C39,
  // Production requests; answers (_CNF +1, _ERR +2) go to process 70.
  MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_REQ = 0x1D68,
  MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_REQ = 0x1D70,
  MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_REQ = 0x1D78,
};

constexpr RtkTimerId kFmmSaveTimer = 0x000E1D16;
constexpr RtkTimerId kFmmE2pResetTimer = 0x000E1D1E;
constexpr uint32_t kFmmSaveTicks = 32;  // 250 ms

// FMM's states; its process record starts it in s_fmm_InitState.
extern const RtkTransition s_fmm_InitState[];
extern const RtkTransition s_fmm_IdleState[];
extern const RtkTransition s_fmm_ReadOnlyState[];
extern const RtkTransition s_fmm_TestIdleState[];
extern const RtkTransition s_fmm_CleanupState[];
extern const RtkTransition s_fmm_SwitchedOffState[];

extern "C" {

// Request functions of the engineering screens (they post to FMM).
void hfd_RequestSectionReset(void);
void hfd_RequestSettingsRestore(void);
void hfd_RequestE2pSectionReset(uint8_t mode);

// Start status of section s (0 good, 1 checksum, 2 version or length,
// 3 magic; 20 for a changed IMEI record).
uint8_t hfd_SectionStartStatus(uint8_t s);

}  // extern "C"
