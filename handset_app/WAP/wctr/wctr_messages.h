// The parameters of the WAP control's and WAP network's messages, from
// byte 8 of the kernel message. Kernel messages stay in memory, so integer
// fields are in native order; the static_asserts fix every offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

// Start modes of MAPI_WCTR_ACTIVATE_HSER_REQ and the URL lengths modes 5
// and 6 take.
constexpr uint8_t kWctrStartModeMax = 6;
constexpr size_t kWctrStartUrlMax5 = 81;
constexpr size_t kWctrStartUrlMax6 = 293;
// The URL buffer of a start request: the longest URL and its NUL.
constexpr size_t kWctrUrlBuffer = kWctrStartUrlMax6 + 1;

#pragma pack(push, 1)

struct WctrActivateReq {
  RtkMessage h;
  uint8_t mode;
  char url[kWctrUrlBuffer];
  uint8_t pad[2];
};
static_assert(offsetof(WctrActivateReq, mode) == 8 && offsetof(WctrActivateReq, url) == 9);
static_assert(sizeof(WctrActivateReq) == 305);

struct WctrDeactivateReq {
  RtkMessage h;
  uint8_t exit_kind;
  uint8_t cause;
  uint8_t pad[2];
};
static_assert(offsetof(WctrDeactivateReq, cause) == 9 && sizeof(WctrDeactivateReq) == 12);

struct WctrParameterReq {
  RtkMessage h;
  uint8_t code;
  uint8_t pad[3];
};
static_assert(offsetof(WctrParameterReq, code) == 8 && sizeof(WctrParameterReq) == 12);

// MAPI_WCTR_ACTIVATE_HSER_ERR (byte 255) and MAPI_WCTR_DEACTIVATE_ASER_IND.
struct WctrByteInd {
  RtkMessage h;
  uint8_t value;
  uint8_t pad[3];
};
static_assert(offsetof(WctrByteInd, value) == 8 && sizeof(WctrByteInd) == 12);

struct WctrPostEventReq {
  RtkMessage h;
  int16_t event_class;
  int16_t code;
};
static_assert(offsetof(WctrPostEventReq, event_class) == 8 && offsetof(WctrPostEventReq, code) == 10);
static_assert(sizeof(WctrPostEventReq) == 12);

struct WnetBearerEntry {
  uint32_t bearer;
  uint8_t available;
  uint8_t up;
  uint8_t pad[2];
};
static_assert(sizeof(WnetBearerEntry) == 8);

struct WnetBearerStatusInd {
  RtkMessage h;
  WnetBearerEntry entries[2];
  uint8_t count;
  uint8_t pad[3];
};
static_assert(offsetof(WnetBearerStatusInd, entries) == 8 && offsetof(WnetBearerStatusInd, count) == 24);
static_assert(sizeof(WnetBearerStatusInd) == 28);

struct WnetDataArrivedInd {
  RtkMessage h;
  uint32_t bearer;
  uint16_t zero;
  uint8_t kind;  // 1 provisioning settings stored, 2 push queued
  uint8_t pad;
};
static_assert(offsetof(WnetDataArrivedInd, bearer) == 8 && offsetof(WnetDataArrivedInd, kind) == 14);
static_assert(sizeof(WnetDataArrivedInd) == 16);

// MOBI_CLK_EVENT_IND and MOBI_CLK_TIME_DATE_CNF.
struct WctrClockInd {
  RtkMessage h;
  uint32_t date_time;
};
static_assert(offsetof(WctrClockInd, date_time) == 8 && sizeof(WctrClockInd) == 12);

struct WnetMmsSessionReq {
  RtkMessage h;
  uint16_t type;  // 0 activation, 1 end
  uint8_t pad[2];
};
static_assert(offsetof(WnetMmsSessionReq, type) == 8 && sizeof(WnetMmsSessionReq) == 12);

constexpr size_t kWctrTokenField = 128;
struct WctrSipRecvReq {
  RtkMessage h;
  char token[kWctrTokenField];
  int32_t status;
};
static_assert(offsetof(WctrSipRecvReq, token) == 8 && offsetof(WctrSipRecvReq, status) == 136);
static_assert(sizeof(WctrSipRecvReq) == 140);

// WCTR_CALL_COUNTER_START_ASER_REQ and WCTR_CALL_COUNTER_END_ASER_REQ.
struct WctrCounterReq {
  RtkMessage h;
  uint32_t first;
  uint32_t second;
  uint8_t kind;
  uint8_t pad[3];
};
static_assert(offsetof(WctrCounterReq, first) == 8 && offsetof(WctrCounterReq, second) == 12);
static_assert(offsetof(WctrCounterReq, kind) == 16 && sizeof(WctrCounterReq) == 20);

// APPI_EDP_KEY_INFO_IND as the WAP UI reads it.
struct WctrKeyInfoInd {
  RtkMessage h;
  uint8_t pad[4];
  uint8_t type;
  uint8_t press;
  uint8_t value;
  uint8_t pad2;
};
static_assert(offsetof(WctrKeyInfoInd, type) == 12 && offsetof(WctrKeyInfoInd, press) == 13);
static_assert(offsetof(WctrKeyInfoInd, value) == 14 && sizeof(WctrKeyInfoInd) == 16);

// WNET_PPP_NOTIFICATION_IND.
struct WnetPppNotificationInd {
  RtkMessage h;
  int32_t socket;
  uint8_t pad[4];
  uint8_t type;
  uint8_t pad2[3];
};
static_assert(offsetof(WnetPppNotificationInd, socket) == 8 && offsetof(WnetPppNotificationInd, type) == 16);
static_assert(sizeof(WnetPppNotificationInd) == 20);

// WNET_NEXT_ACTION_IND.
struct WnetNextActionInd {
  RtkMessage h;
  uint32_t command;
};
static_assert(offsetof(WnetNextActionInd, command) == 8 && sizeof(WnetNextActionInd) == 12);

// WNET_COUNTER_CNF.
struct WnetCounterCnf {
  RtkMessage h;
  uint32_t sent;
  uint32_t received;
};
static_assert(offsetof(WnetCounterCnf, received) == 12 && sizeof(WnetCounterCnf) == 16);

#pragma pack(pop)
