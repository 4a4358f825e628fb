// The organizer opcodes' hook into the organiser module.
#pragma once

#include <cstdint>

// The alert of a ringing organiser entry or of a finished countdown (the
// organiser module's org_StartAlarmAlert), installed by the module; none
// plays nothing.
extern void (*gp_lk_OrgStartAlarmAlert)(uint8_t tone, uint16_t entry);
