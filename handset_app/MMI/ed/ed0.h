// The MMI's editor interface module ed (column 9 of the module table): the
// MMI's side of the editor process EDP and of the test-and-trace process
// MAT. It keeps what EDP's indications carried, forwards engineering
// actions to MAT and brings their result text to the edit buffer, and
// serves the engineering screens' tests and tasks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/rtk/rtk.h"

constexpr size_t kEdStringSize = 1001;
constexpr size_t kEdActionRecordSize = 48;
constexpr size_t kEdMatTextSize = 105;

// The module state (MMI task only).
struct EdState {
  uint8_t key = 0;
  uint8_t key_info = 0;
  uint8_t key_extra = 0;
  uint8_t activation = 0;
  int32_t debug_result = 2;
  uint8_t event_flag = 0;
  uint8_t action_record[kEdActionRecordSize] = {};
  char mat_text[kEdMatTextSize] = {};
  char string[kEdStringSize] = {};
  uint8_t string_kind = 0;
  uint8_t battery_screen = 0;
  uint8_t mapping_pending = 0;
  uint16_t perso_flag = 0;  // test 10
  uint16_t script_flag[2] = {0, 0};  // tests 11 and 12
  uint8_t action_start = 0;  // test 14
  uint8_t task75_flag = 0;   // test 18
  uint8_t text_box_flag[2] = {0, 0};
  uint8_t key_held = 0;
  uint8_t brightness = 0;
  uint8_t digit = 0;  // test 13's stored digit
  uint8_t melody_level[6] = {};  // entries 1..5
  uint16_t log_page = 0;         // the watchdog log's paging
  uint32_t log_count = 0, log_remain = 0;
  uint16_t list_count = 0;       // the scrolling list's items (rp 4)
  char log_text[kEdMatTextSize] = {};  // the log screen's seven lines of 15 bytes
  uint32_t vibration_ms[2] = {0, 0};   // the vibrator test's periods
};
EdState& ed_State();

// Levels 1..5 of `levels` (6 bits each) packed most significant first into
// bytes 0..3, the two low bits of byte 3 kept.
void ed_PackMelodyLevels(const uint8_t* levels, uint8_t* bytes);

void ed0_0init();
void ed0_1bs(const MccRecord* record);
void ed0_2rp(RtkMessage* message, uint8_t type_bit, const MccRecord* record);
void ed0_3ip(RtkMessage* message, const MccRecord* record);
uint8_t ed0_4if(RtkMessage* message, const MccRecord* record);
void ed0_5task(const MccRecord* record);

// Binds the module's entries and its init into the module table.
void ed_BindModule();
