// The MMS module's binding to the look engine.
#pragma once

#include <cstdint>

// The MMS module's bytes shared with the look engine: the voice state
// (0 idle, 1 recording, 2 playing), the MMS alert setting and the MMS
// alert vibrations done.
extern uint8_t gv_MmsVoiceState;
extern uint8_t mms_AlertSetting;
extern uint8_t mmi_mms_vib_counter;
// The most bytes of a recorded voice clip (one minute of 16-byte frames).
extern uint32_t gv_AmrRecMaxSize;

// Binds the module's entries to column 19 of the look engine's module
// table and its bytes to the look engine's MMS table (the MMI's start,
// before any script runs). Entries the module does not have keep the
// tables' defaults.
void mms_BindMmiModule();
