#include "handset_app/MMI/wap/wap_defaults.h"

const char* wap1_0ReadEeprom(uint8_t, uint8_t) { return ""; }
