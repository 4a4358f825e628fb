// The editor process EDP (process 29, task 10): up to four editors, the
// key events of the keypad handler applied to the current one, the echo of
// every change to the MMI, the dialled-sequence searches and the password
// and service requests. Message layouts are in edp_layouts.h.
#pragma once

#include <cstdint>

#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/rtk/rtk.h"

// The process's one state (18 rows and the default row).
extern const RtkTransition s_edp_State[];

extern "C" {
// Creates instance 0 and its process data (run once by task 10's start).
void edp0_0Init(void);
}

// What EDP reads of the MMI process, which runs on the same thread; the
// MMI installs it at its start. Every entry may stay null (no tone, 0).
struct EdpMmiHooks {
  void (*key_tone)(uint8_t tone) = nullptr;        // generate_key_tone
  uint8_t (*edit_screen)() = nullptr;              // the edit-screen flag
  uint8_t (*editor_type_code)() = nullptr;         // 'Y', 'E', 'K' or another type
  uint8_t (*script_key_flag)() = nullptr;          // the script engine's key flag
  // The calculator screen's result text (30 bytes) and result-shown flag.
  char* (*calculator_result)() = nullptr;
  uint8_t* (*calculator_result_shown)() = nullptr;
};
void edp_SetMmiHooks(const EdpMmiHooks& hooks);

// Key types of the keypad handler.
constexpr uint8_t kEdpKeyDigit = 3;
constexpr uint8_t kEdpKeyStar = 11;
constexpr uint8_t kEdpKeyHash = 12;
constexpr uint8_t kEdpKeyType18 = 18;
constexpr uint8_t kEdpKeyType18Edit = 14;

// Key tones.
constexpr uint8_t kEdpToneClick = 81;
constexpr uint8_t kEdpToneError = 110;

// The conversions of a key sent on to the MMI: bytes 12..15 of
// APPI_EDP_KEY_INFO_IND for a key information (type, press kind, digit
// value) with the not-taken flag, and bytes 12 and 13 of the pressed and
// released indications.
void edp_KeyInfoForMmi(uint8_t type, uint8_t press, uint8_t digit, uint8_t out[4], uint8_t not_taken = 1);
void edp_KeyForMmi(uint8_t type, uint8_t value, uint8_t out[2]);

// The access level last reported by MAT_ACC_LEV_IND (2 at start).
uint8_t edp_GetAccessLevel();

// The cursor of the editor the last init request opened, while it is open
// (0xFFFF when none).
uint16_t edp_GetCurrentCursor();
// Stores the cursor in that editor; returns the field position.
uint16_t edp_SetCurrentCursor(uint16_t cursor, uint16_t field_position);

// Calculator state: 0 operator pending, 1 operator position - 1 (6 for 0),
// 2 decimal point; any other value is returned unchanged.
uint8_t edp_GetCalculatorState(uint8_t which);
void edp_SetConversionKind(uint8_t kind);
void edp_SetConversionLock(uint8_t locked);

// The masked copy of a supplementary-service string (length characters of
// source): the password fields of the known procedures become '-'. The
// destination holds length + 1 bytes.
void edp_MatchSsCodePattern(char* destination, const char* source, uint16_t length);

// The current editor (tests and the look engine): its kind, text and
// slot; kind 26 and "" when none.
uint8_t edp_CurrentKind();
const char* edp_CurrentText();
int8_t edp_CurrentSlot();

// The two engineering flags: the engineering prefix was typed, and the
// service prefix *#5102*817.
uint8_t edp_EngineeringFlag(uint8_t which);
