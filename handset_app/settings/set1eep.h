// The numbered view of the user's phone settings (settings index 0 to 36)
// over the settings blocks, the tokenizer of the settings module, the UI
// language chosen from the country, and the restart reason.
//
// The accessors run in the caller's thread. Each thread has its own result
// cell, text buffers and tokenizer position, so a returned pointer stays
// valid until the same thread calls again; writes to the blocks are
// serialised with one lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/mel/mel.h"

namespace set1 {

// The blocks behind the settings indexes.
inline constexpr BlockName kImeiSection = 0x0100;          // HEE_IMEI_SECTION
inline constexpr BlockName kSoundsetBits = eep::block::HEE_SOUNDSET_BITFIELDS;
inline constexpr BlockName kSettingsBits = eep::block::HEE_SETTINGS_BITFIELD;
inline constexpr BlockName kSettingsBits1 = eep::block::HEE_SETTINGS_BITFIELD1;
inline constexpr BlockName kSettingsPhone = eep::block::HEE_SETTINGS_PHONE;
inline constexpr BlockName kQuickBits = eep::block::HEE_SETTINGS_QUICKBITFIELD;
inline constexpr BlockName kAccessoriesBits = eep::block::HEE_SETTINGS_ACCESSORIESBITFIELD;
inline constexpr BlockName kSmspRecord1 = eep::block::HEE_SETTINGS_SMSP_RECORD_1;
inline constexpr BlockName kImsiBlock = eep::block::HEE_SETTINGS_IMSI;
inline constexpr BlockName kLcdBlock = eep::block::HEE_SETTINGS_LCD;
inline constexpr BlockName kGprsFeatures = eep::block::HEE_GPRS_APPLI_USER_FEATURES;
inline constexpr BlockName kCallSettings = eep::block::HEE_ORVEX_CALL_SETTINGS;
inline constexpr BlockName kScreenSettings = eep::block::HEE_ORVEX_SCREEN_SETTINGS;
inline constexpr BlockName kSoundSettings = eep::block::HEE_ORVEX_SOUND_SETTINGS;

inline constexpr uint8_t kSettingsIndexCount = 37;
inline constexpr uint8_t kIndexTextLanguage = 12;
inline constexpr uint8_t kIndexUiLanguage = 13;
inline constexpr size_t kSerialTextSize = 23;
inline constexpr size_t kVersionTextSize = 128;
// Defence code of a refused write: this plus the index.
inline constexpr uint32_t kRefusedWriteDefence = 0x8A010100;

// Restart reasons of set1_SaveBootReason that others test.
inline constexpr uint8_t kBootReasonRestart = 2;

// The settings module's state that the accessors use.
extern std::atomic<uint8_t> gv_set_BackupPending;   // idle screen: send a backup request
extern std::atomic<uint8_t> gv_set_MelodySlot;      // 1, 2 or 3
extern std::atomic<uint8_t> gv_set_MelodyKind;      // 0 or 1
extern std::atomic<uint8_t> gv_set_QuietAlertCopy;  // last value written to index 25

}  // namespace set1

extern "C" {

// Quiet mode (mmi_quiet_mode_onoff, the melody process's) is settings
// index 26.

// The setting `index` as a byte (a cell) or, for 3, 4 and 5, a text. Never
// null; indexes without a setting give a cell holding 0.
const uint8_t* set1_0read_eeprom(uint8_t index);
// Stores the first byte of `value` as setting `index` and saves its block.
// Indexes 3, 4, 5, 8, 9 and above 36 are refused with a defence.
void set1_1write_eeprom(uint8_t index, const uint8_t* value);
// Splits `s` (null: continue the calling thread's text) at the characters
// of `delimiters`; the next token or null.
char* set1_2strtok(char* s, const char* delimiters);

void set1_AutoSelectLanguage(void);
void set1_ManualSelectLanguage(void);
void set1_ApplyLanguageMatch(uint8_t language, uint8_t preference);
int set1_SendSaveLanguage(uint8_t code);

void set1_SaveBootReason(uint8_t reason);
uint8_t set1_ReadBootReason(void);

}  // extern "C"
