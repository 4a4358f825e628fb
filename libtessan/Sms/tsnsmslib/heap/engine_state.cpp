/*
 * Defines the three engine-wide state words, all zero at start.
 */
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"

uint32_t gEngineState = 0;
uint32_t g_dwSystemFlags = 0;
uint32_t g_dwRuntimeFlags = 0;
