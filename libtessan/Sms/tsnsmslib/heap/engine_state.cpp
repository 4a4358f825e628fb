#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"

uint32_t gEngineState = 0;
