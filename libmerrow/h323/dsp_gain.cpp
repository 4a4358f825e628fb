#include "libmerrow/h323/dsp_gain.h"

void dsp_SetGain() {}
