// The editor process EDP (process 29) while no editor is open: the key
// events of the keypad handler go on to the MMI as the editor's key
// messages, with the conversions of a key no editor took (star and hash as
// digit keys 11 and 12, key type 18 as 14 while the MMI shows an edit
// screen, the not-taken flag set).
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

// EDP's state: the three key events forwarded, the access level kept,
// anything else reported as unexpected.
extern const RtkTransition s_edp_DefaultState[];

// Key types of the keypad handler.
constexpr uint8_t kEdpKeyDigit = 3;
constexpr uint8_t kEdpKeyStar = 11;
constexpr uint8_t kEdpKeyHash = 12;
constexpr uint8_t kEdpKeyType18 = 18;
constexpr uint8_t kEdpKeyType18Edit = 14;

// The MMI's edit-screen flag, asked through a hook the MMI installs
// (none: never set).
using EdpEditScreenQuery = uint8_t (*)();
void edp_SetEditScreenQuery(EdpEditScreenQuery query);

// The parameter bytes of APPI_EDP_KEY_INFO_IND (bytes 12..15) for a key
// information of the keypad handler (type, press kind, digit value) that
// no editor took.
void edp_KeyInfoForMmi(uint8_t type, uint8_t press, uint8_t digit, uint8_t out[4]);
// The bytes 12 and 13 of APPI_EDP_KEY_PRESSED_IND and _RELEASED_IND.
void edp_KeyForMmi(uint8_t type, uint8_t value, uint8_t out[2]);

// The access level last reported by MAT_ACC_LEV_IND (2 at start).
uint8_t edp_GetAccessLevel();
