// The names of the process ids (the table is generated with the ids).
#include "handset_app/rtk/rtk.h"

const char* RtkProcessName(uint8_t pid) {
  return pid < kRtkNamedProcessCount ? gv_rtk_ProcessNames[pid] : "";
}
