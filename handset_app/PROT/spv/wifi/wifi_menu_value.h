// The menu values of the Wi-Fi profile in use: its stored profile and its
// network record, each case in its shown form.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kWifiMenuValueCases = 15;

// The text of case `item` (1 to 15) of the profile in use, NUL-terminated
// in `size` bytes (size > 0); empty for no case, no profile in use, or a
// setting that has no shown form. Keys show one '*' a character.
void wifi_GetMenuItemValue(uint8_t item, char* out, size_t size);
