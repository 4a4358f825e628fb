// The UI texts and the settings module's menu values as the look engine's
// screens and opcode families read them: one table, whose entries a test
// may replace and put back. Without the settings module every menu value
// of its is empty.
#pragma once

#include <cstddef>
#include <cstdint>

struct LkTextServices {
  // UI texts: the text of an id in the language in force.
  const char* (*lk_get_text)(uint16_t text_id);
  // The menu values whose settings the settings module owns (group 0x08
  // from case 4, groups 0x0C and 0x40): the text of value id `id`,
  // NUL-terminated in `size` bytes (size > 0); empty for none.
  void (*set_GetMenuItemValue)(uint16_t id, char* out, size_t size);
};
extern LkTextServices gs_lk_TextServices;
