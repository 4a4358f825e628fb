// The DSP gains of the configuration handed to the audio device layer,
// which sits above the configuration and installs its entry (dsp_SetGain
// with the settings taken) at its start.
#pragma once

#include "libmerrow/h323/config/hal_config.h"

// The audio device layer's entry: takes the configuration's DSP settings
// and applies their gains to the endpoint device.
using DspGainCall = void (*)(const H323DspInfo& settings);
void mHAL_cfg_setDspGainCall(DspGainCall call);
// Hands `settings` to the installed entry; nothing before one is installed.
void mHAL_cfg_applyDspGain(const H323DspInfo& settings);
