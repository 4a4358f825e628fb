#include "libmerrow/h323/config/dsp_gain.h"

void dsp_SetGain() {}
