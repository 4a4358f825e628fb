// The requests set0_1bs sends, as their receivers read them (offsets from
// the start of the message, header included).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

#pragma pack(push, 1)

struct SetHeaderOnlyReq {
  RtkMessage h;
};
static_assert(sizeof(SetHeaderOnlyReq) == 8);

// MOBI_CYC_ACTIVE_MAINLIGHT_REQ and MOBI_CYC_ACTIVE_BACKLIGHT_REQ.
struct SetLightReq {
  RtkMessage h;
  uint32_t duration_ms;
  uint16_t zero;
  uint16_t flag;
};
static_assert(sizeof(SetLightReq) == 16 && offsetof(SetLightReq, flag) == 14);

struct SetMainLightReq {
  SetLightReq light;
  uint8_t pad[4];
};
static_assert(sizeof(SetMainLightReq) == 20);

// MOBI_CLK_TIME_DATE_SETUP_REQ.
struct SetClockSetupReq {
  RtkMessage h;
  uint32_t date_time;  // PackedDateTime
  uint8_t zero[4];
};
static_assert(sizeof(SetClockSetupReq) == 16 && offsetof(SetClockSetupReq, date_time) == 8);

// MOBI_CLK_ALARM_SETUP_REQ.
struct SetAlarmSetupReq {
  RtkMessage h;
  uint32_t date_time;
};
static_assert(sizeof(SetAlarmSetupReq) == 12);

// APPI_PAP_SAVE_LANGUAGE_REQ.
struct SetSaveLanguageReq {
  RtkMessage h;
  uint8_t spv[4];
  uint8_t one;
  uint8_t pad1[3];
  uint8_t code;
  uint8_t pad2[27];
};
static_assert(sizeof(SetSaveLanguageReq) == 44 && offsetof(SetSaveLanguageReq, one) == 12 &&
              offsetof(SetSaveLanguageReq, code) == 16);

// The provisioning and profile requests with one byte at 12.
struct SetByteReq {
  RtkMessage h;
  uint8_t spv[4];
  uint8_t value;
  uint8_t pad[3];
};
static_assert(sizeof(SetByteReq) == 16 && offsetof(SetByteReq, value) == 12);


#pragma pack(pop)
