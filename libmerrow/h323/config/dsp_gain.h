// The DSP gains of the configuration applied to the endpoint device; the
// endpoint device does not take them yet, so this does nothing.
#pragma once

void dsp_SetGain();
