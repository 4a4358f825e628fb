// Task 6 of the SAP-side tests as the program runs it: HSMC's instance and
// SAP's start, then the task's loop over descriptor D.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace sim_testing {

template <const RtkTaskDescriptor* D>
void* HsmcSapTask(void*) {
  uint8_t n;
  Rtk05_3CreateProcessInstance(PID_HSMC, &n);
  sap_InitProcess();
  RtkTaskLoop(D);
  return nullptr;
}

}  // namespace sim_testing
