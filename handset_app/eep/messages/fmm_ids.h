// The ids the settings store uses: FMM's messages and timers, and the
// processes and the task it talks to.
#pragma once

#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

// ---- Messages and timers of FMM ---------------------------------------------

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
constexpr uint8_t kFmmTask = kRtkProcessTask[PID_FMM];

}  // namespace eep
