// The settings module, column 10 of the MMI module table: its init, its
// requests and their answers, its condition tests and its numbered tasks,
// with the module variables they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/settings/set0_small.h"

// ---- Module variables ------------------------------------------------------

inline constexpr size_t kSetDateTextSize = 15;
inline constexpr size_t kSetTimeTextSize = 6;
inline constexpr size_t kSetDateDisplaySize = 40;
inline constexpr size_t kSetTimeDisplaySize = 8;
inline constexpr size_t kSetGreetingSize = 97;
inline constexpr size_t kSetPendingNameSize = 64;
inline constexpr size_t kSetNameBufferSize = 65;

// The configuration access mode that opens every entry.
inline constexpr uint8_t kSetAccessFull = 2;
// The idle style (and idle image choice) of the calendar.
inline constexpr uint8_t kSetIdleStyleCalendar = 4;

struct SetModuleData {
  // Menu copies of settings indexes; the tests store what they read.
  uint8_t copy[37];
  uint8_t copy16b;  // the second copy of index 16
  uint8_t backlight_code;  // 0..5
  uint8_t light_flag;      // byte 14 of the light requests, 1 after init

  // Clock texts.
  char date_text[kSetDateTextSize];
  char time_text[kSetTimeTextSize];
  char compare_time_text[kSetTimeTextSize];
  char alarm_time_text[kSetTimeTextSize];
  char date_display[kSetDateDisplaySize];
  char time_display[kSetTimeDisplaySize];
  uint32_t stored_date_time;  // PackedDateTime kept by answer 2, kind 1
  uint8_t entry_error;
  uint8_t first_time_flag, second_time_flag, third_time_flag;
  uint8_t text_compare;

  // Task bytes the tests read.
  uint8_t reg_light_mode;      // tasks 10 (18), 122 to 124
  uint8_t reg_light_copy;
  uint8_t reg_light_seen;
  uint8_t date_entry_byte;     // tasks 45 to 47, 50, 55 (the entry error flag)
  uint8_t display_clock;       // task 208
  uint8_t new_wep_key;         // task 209
  uint8_t check_bits;          // tasks 220 to 222
  uint8_t option251;
  uint8_t option258;           // also set by the call module
  uint8_t option267, option268, option269, option302, option111;
  uint8_t usb_mode;            // task 309
  uint8_t backup_medium;       // task 313
  uint8_t cert_slot;           // task 315
  uint8_t task280;             // tasks 280, 281: the scan result selected
  uint8_t scan_second;         // task 282
  uint8_t net_byte;            // task 284 and the network module
  uint8_t bitfield0f06_byte2;  // test 47's copy

  // Profiles and slots under edit.
  uint8_t profile;      // 0..2
  uint16_t ssid_slot;
  uint8_t usb_start_cause;
  uint8_t language_to_save;
  uint8_t profile_choice;

  // Sound.
  uint8_t working_melody, working_volume;
  uint8_t stored_volume, stored_melody;
  uint8_t volume_kind3;
  uint8_t keytone_copy;     // task 62's working copy of index 6
  uint8_t alert_context;    // 11, 12, 13 while an alert menu is open
  uint8_t alert_state;
  uint8_t pending_melody;
  uint8_t melody_kind;      // 1: a mailbox melody
  uint8_t melody_group;
  uint8_t volume_saved;     // the volume screen's saved volume
  uint8_t volume_redraw;    // the volume screen's flag
  uint8_t melody_list_kind; // task 285
  uint8_t level_1_5;        // tasks 259, 260
  uint8_t alert_preview_melody;
  uint8_t melody_light;
  uint8_t melody_headers[16][32];

  // Display.
  uint8_t idle_style;
  uint8_t idle_image;
  uint16_t idle_text_style;
  char greeting[kSetGreetingSize];
  uint8_t contrast;
  uint8_t auto_timer_choice;
  uint8_t auto_timer_running;
  uint8_t option0f07;
  uint8_t option0f09;
  uint8_t value33;
  char pending_name[kSetPendingNameSize];

  // Network side.
  char own_number[43];     // task 216
  char network_text[64];   // task 226
  char profile_text[65];   // tasks 296, 297
  uint8_t country;         // task 305
  uint8_t profile_dns;     // task 295
  uint8_t name_server;     // task 271

  // Buffers cleared at init.
  uint8_t buffer63[63];
  uint8_t buffer65[kSetNameBufferSize];
};

extern SetModuleData gs_set;

extern uint8_t gv_FactoryResetStatus;
// gv_FactoryResetFileStatus is set0_small.h's.

// ---- Entries ---------------------------------------------------------------

void set0_0init();
void set0_1bs(const MccRecord* record);
void set0_2rp(RtkMessage* message, uint8_t confirm, const MccRecord* record);
void set0_3ip(RtkMessage* message, const MccRecord* record);
uint8_t set0_4if(RtkMessage* message, const MccRecord* record);
void set0_5task(const MccRecord* record);
// The idle style page `page` (0..4): its name between arrows as the title,
// "page+1/5" on the softkey bar; page 4 clears the screen and draws the
// calendar of today's month.
void set0_ShowCalendarPage(uint8_t page);

// Binds column 10 and set0_0init (the MMI's start).
void set_BindModule();

// The durations of the backlight time codes 0..5 (ms).
inline constexpr uint32_t kSetBacklightMs[6] = {15000, 30000, 60000, 180000, 600000, 0xFFFFFFFFu};
// The edit-buffer limits of test 109's kinds 0..7.
inline constexpr uint8_t kSetTextLimits[8] = {4, 9, 12, 25, 7, 63, 7, 31};

// Set when a stored server address, static address or the DHCP flag
// changes; 0 at init.
extern uint8_t gv_set_NetworkChanged;

// Restarts the system log with the levels (and the remote server) of
// block 0x2305; `remote_change` logs the remote side's switch-off too.
void set_ApplyLogging(bool remote_change);

// The MMI's melody level and live alert type (setting 7).
extern uint8_t mmi_melody_level;
extern uint8_t mmi_alert_type;
// The car-kit volume and the working copy of setting 1 that the volume
// keys step.
extern uint8_t gv_set_CarKitVolume;
extern uint8_t gv_set_Volume1Copy;
