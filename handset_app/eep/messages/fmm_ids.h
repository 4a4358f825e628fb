// The ids the settings store uses: FMM's messages and timers, and the
// processes and the task it talks to.
#pragma once

#include <cstdint>

#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

// ---- Messages and timers of FMM ---------------------------------------------

inline constexpr uint16_t MOBI_FMM_TAT_UPDATE_SECTION_REQ = 0x1C00;
inline constexpr uint16_t MOBI_FMM_TAT_UPDATE_SECTION_CNF = 0x1C01;
inline constexpr uint16_t MOBI_FMM_TAT_CIPHERED_SECTION_REQ = 0x1C08;
inline constexpr uint16_t MOBI_FMM_TAT_CIPHERED_SECTION_CNF = 0x1C09;
inline constexpr uint16_t MOBI_FMM_TAT_CIPHERED_SECTION_ERR = 0x1C0A;
inline constexpr uint16_t MOBI_FMM_TAT_SAVE_BLOCKNAME_REQ = 0x1C10;
inline constexpr uint16_t MOBI_FMM_TAT_READ_BLOCKNAME_REQ = 0x1C18;
inline constexpr uint16_t MOBI_FMM_TAT_SAVE_REQ = 0x1C20;
inline constexpr uint16_t MOBI_FMM_TAT_SAVE_CNF = 0x1C21;
inline constexpr uint16_t MOBI_FMM_TAT_SAVE_ERR = 0x1C22;
inline constexpr uint16_t MOBI_FMM_TAT_READ_REQ = 0x1C28;
inline constexpr uint16_t MOBI_FMM_TAT_READ_CNF = 0x1C29;
inline constexpr uint16_t MOBI_FMM_TAT_STATUS_SECTION_REQ = 0x1C30;
inline constexpr uint16_t MOBI_FMM_TAT_STATUS_SECTION_CNF = 0x1C31;
inline constexpr uint16_t MOBI_FMM_TAT_RESET_SECTION_REQ = 0x1C38;
inline constexpr uint16_t MOBI_FMM_TAT_RESET_SECTION_CNF = 0x1C39;
inline constexpr uint16_t MOBI_FMM_INIT_START_MODE_IND = 0x1C43;
inline constexpr uint16_t MOBI_FMM_INIT_PARAM_REQ = 0x1C48;
inline constexpr uint16_t MOBI_FMM_INIT_PARAM_CNF = 0x1C49;
inline constexpr uint16_t MOBI_FMM_READ_BLOCKNAME_REQ = 0x1C50;
inline constexpr uint16_t MOBI_FMM_READ_BLOCKNAME_CNF = 0x1C51;
inline constexpr uint16_t MOBI_FMM_SAVE_BLOCKNAME_REQ = 0x1C58;
inline constexpr uint16_t MOBI_FMM_SAVE_BLOCKNAME_CNF = 0x1C59;
inline constexpr uint16_t MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ = 0x1C60;
inline constexpr uint16_t MOBI_FMM_CLEAN_SECTOR_REQ = 0x1C68;
inline constexpr uint16_t MOBI_FMM_FREE_SPACE_REQ = 0x1C70;
inline constexpr uint16_t MOBI_FMM_FREE_SPACE_CNF = 0x1C71;
inline constexpr uint16_t MOBI_FMM_UPDATE_SECTION_REQ = 0x1C78;
inline constexpr uint16_t MOBI_FMM_UPDATE_SECTION_CNF = 0x1C79;
inline constexpr uint16_t MOBI_FMM_SWITCH_OFF_REQ = 0x1C80;
inline constexpr uint16_t MOBI_FMM_SWITCH_OFF_CNF = 0x1C81;
inline constexpr uint16_t MOBI_FMM_INIT_SPEECH_REQ = 0x1C88;
inline constexpr uint16_t MOBI_FMM_INIT_SPEECH_CNF = 0x1C89;
inline constexpr uint16_t MOBI_FMM_REPLACE_RECO1_REQ = 0x1C90;
inline constexpr uint16_t MOBI_FMM_START_READ_ONLY_REQ = 0x1CD0;
inline constexpr uint16_t MOBI_FMM_START_READ_ONLY_CNF = 0x1CD1;
inline constexpr uint16_t MOBI_FMM_END_READ_ONLY_IND = 0x1CDB;
inline constexpr uint16_t MOBI_FMM_RESET_SECTION_IN_FLASH_IND = 0x1CFB;
inline constexpr uint16_t MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND = 0x1D03;
inline constexpr uint16_t MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND = 0x1D5B;
inline constexpr uint16_t MOBI_FMM_UPDATE_SIM_PROFILE_IND = 0x1D63;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_REQ = 0x1D68;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_CNF = 0x1D69;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_ERR = 0x1D6A;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_REQ = 0x1D70;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_CNF = 0x1D71;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_ERR = 0x1D72;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_REQ = 0x1D78;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_CNF = 0x1D79;
inline constexpr uint16_t MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_ERR = 0x1D7A;
// The save timer (250 ms after the last save) and the reset-request timer.
inline constexpr uint32_t FMM_TIMER_WAIT_FOR_FLASH_WRITE = 0xE1D16;
inline constexpr uint32_t FMM_TIMER_WAIT_FOR_EEPROM_UPDATE = 0xE1D1E;

// FMM's ids that the system's message-name table does not list.
inline constexpr uint16_t MOBI_FMM_READ_BLOCKNAME_ERR = 0x1C52;  // id at 8, reason at 10
inline constexpr uint16_t FMM_TIMER_SAVE_SECTIONS_IND = RtkTimerMessage(FMM_TIMER_WAIT_FOR_FLASH_WRITE);
inline constexpr uint16_t FMM_TIMER_E2P_RESET_IND = RtkTimerMessage(FMM_TIMER_WAIT_FOR_EEPROM_UPDATE);

// ---- Processes and tasks -------------------------------------------------------

namespace eep {

constexpr uint8_t kPidEnv = PID_ENV;
constexpr uint8_t kPidFmm = PID_FMM;
constexpr uint8_t kPidSpi = PID_SPI;
constexpr uint8_t kPidProduction = PID_TAT5060X;  // the production tool, named only
constexpr uint8_t kFmmTask = 8;                   // FMM's task in the process table

}  // namespace eep
