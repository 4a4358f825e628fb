// The menu values of the settings this module owns, as the look engine's
// value providers show them.
#pragma once

#include <cstddef>
#include <cstdint>

// The text of menu value id `id` (groups 0x07, 0x08 from case 4, 0x0C and 0x40),
// NUL-terminated in `size` bytes (size > 0); empty for none.
void set0_GetMenuItemValue(uint16_t id, char* out, size_t size);
