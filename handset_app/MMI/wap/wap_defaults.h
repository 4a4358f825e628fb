// The least form of the MMI WAP module, which the program does not hold:
// what the look engine reads of it. Profile items read as empty texts.
#pragma once

#include <cstdint>

// A text form of item `item` of connection profile `profile` (never null).
const char* wap1_0ReadEeprom(uint8_t item, uint8_t profile);
// The script the context manager starts when a stored browser screen
// comes back.
constexpr const char* kWapReactivateBrowserScript = "mcc_wap_reactivate_browser";
