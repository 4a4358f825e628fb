// The WAP and MMS connection settings through their item ids: the five WAP
// and five MMS profiles (index 0..9), the ten bookmarks (index 0..9), the
// browser options and the push acceptance. The blocks' layout is in
// handset_app/eep/image/wap_blocks.h. Exported by the program: the
// messaging library binds to these by name.
#pragma once

#include <cstdint>

// Item ids (8-bit).
enum TpwItem : uint8_t {
  TPW_BOOKMARK_TITLE = 0,
  TPW_BOOKMARK_URL = 1,
  TPW_HOMEPAGE_URL = 4,
  TPW_ISP_NUMBER = 5,
  TPW_IP_ADDRESS = 6,
  TPW_IP_PORT = 7,
  TPW_LINE_TYPE = 8,
  TPW_ISP_LOGIN = 9,
  TPW_ISP_PASSWORD = 10,
  TPW_OPTION_14 = 14,
  TPW_PROFILE_OPTION = 16,
  TPW_APN = 18,
  TPW_GPRS_IP_ADDRESS = 19,
  TPW_GPRS_IP_PORT = 20,
  TPW_GPRS_LOGIN = 21,
  TPW_GPRS_PASSWORD = 22,
  TPW_CONNECTION_MODE = 23,
  TPW_QOS_FIRST = 24,
  TPW_QOS_MEAN = 28,
  TPW_QOS_MIN_FIRST = 29,
  TPW_QOS_MIN_MEAN = 33,
  TPW_PROFILE_NAME = 34,
  TPW_SELECTED_PROFILE = 35,
  TPW_BOOKMARK_RESET = 36,
  TPW_WAP_BEARER = 38,
  TPW_WAP_LOCK_DEFAULT_TEXT = 39,
  TPW_WAP_UNLOCK_DEFAULT_TEXT = 40,
  TPW_WAP_PUSH_MESSAGE = 41,
  TPW_PUSH_SMSC_NUMBER = 42,
  TPW_WAP_SET_PUSH_SUSPENDED = 47,
  TPW_WAP_RESET_PUSH_SUSPENDED = 48,
};

// Values of item 41.
enum : uint8_t { kWapPushAcceptAlways = 0, kWapPushNever = 1, kWapPushFromCentreOnly = 2 };

extern "C" {

// The item's value: a NUL-terminated copy of a text field, the address
// ("%d.%d.%d.%d") or port ("%d") text, or a byte holding a number. The
// buffers belong to the calling thread and are overwritten by its next
// call. An id without storage, or an index outside 0..9, reads as "".
// Reading an empty home page puts "http://" into the RAM image.
const char* wap1_0ReadEeprom(uint8_t item, uint8_t index);
// Stores the item from `data` (a text, or a number in its first byte) and
// saves the block. `flag` 1 sends items 24..28 to the minimum set 29..33.
// Ids without storage and indexes outside 0..9 are ignored.
void wap1_1WriteEeprom(uint8_t item, uint8_t index, const uint8_t* data, uint8_t flag);
// Item 42, or when it is empty the default push centre number (at most 22
// characters). The calling thread's buffer.
const char* wap_GetItem42Text(void);
// The packet-data gateway port of the current MMS profile: its decimal
// digits up to the first other character, at most 65535; 9201 when the
// text holds no digit.
uint16_t get_mms_as_port(void);

}  // extern "C"

// The default push centre number that wap_GetItem42Text gives while item
// 42 is empty (empty unless set).
void wap_SetDefaultPushCentre(const char* number);
