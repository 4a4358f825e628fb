#include "libtessan/mmsctr/srce/settings/mms4eep.h"

#include "handset_app/ids/process_ids.h"

const uint16_t s_mmspci_Memorization[] = {kRtkIdDefault};

const RtkTransition a_mmspci_Idle[] = {
    RtkSaveRow(s_mmspci_Memorization),
    RtkDefaultRow(nullptr, nullptr),
};

void mmspci0_0Init() {
  uint8_t instance = 0;
  (void)Rtk05_3CreateProcessInstance(PID_MMSPCI, &instance);
}
